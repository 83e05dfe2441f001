// The host's calls to its audio object, each within a bound: a server that
// does not answer keeps the call (and the object) and the program goes on
// with a new object of the same audio system.

#include <algorithm>
#include <thread>

#include "app_audio_parts.h"

namespace app_audio {

std::string gUnanswered;

namespace {

// Audio objects given up with a call that did not end: kept, untouched by
// the program, to the end of the process.
std::vector<RtAudio*>* const gSetAside = new std::vector<RtAudio*>;

// After a call given up ends, on its thread: the stream it may have left
// open goes, unless the client library deleted the client meanwhile. The
// stream's client is closed as every other close of it is: once its server
// went away, only when it is settled. The deletion is looked for again
// after that wait, just before the close: a clean-up that outlasts its
// bound no longer holds back the program's next client, whose opening may
// delete this one.
void LetGoAfterCall(RtAudio* dac, unsigned clientsDeletedMark, plat::AudioClientEnd* stream) {
  auto deleted = [clientsDeletedMark] { return plat::audioClientsDeleted() != clientsDeletedMark; };
  if (deleted()) return;
  plat::closeAudioClient(
      stream,
      [dac, deleted] {
        if (deleted()) return;
        try {
          if (dac->isStreamRunning()) dac->abortStream();
          if (dac->isStreamOpen()) dac->closeStream();
        } catch (const RtAudioError&) {
        }
      },
      plat::kCleanUpGraceSeconds);
}

// A new audio object of the same system takes the place of one set aside.
void NewAudioObjectInPlace() {
  const RtAudio::Api api = gDAC->getCurrentApi();
  // Callbacks of the old object's stream, if it still runs, play nothing.
  HostStream().RetireCallbackData();
  gDAC = nullptr;
  try {
    gDAC = new RtAudio(api);
    KeepAudioServerGuard();
  } catch (const RtAudioError& e) {
    e.printMessage();
  }
}

}  // namespace

int SystemOf(RtAudio* dac) {
  const RtAudio::Api api = dac->getCurrentApi();
  return api == RtAudio::UNIX_JACK ? plat::kJackSystem : 2 + static_cast<int>(api);
}

std::string NoAnswerReason(RtAudio* dac) {
  return "the " + RtAudio::getApiDisplayName(dac->getCurrentApi()) + " server does not answer";
}

plat::AudioCall Ask(RtAudio* dac, const std::function<void()>& call, bool evenWhileStuck) {
  const unsigned mark = plat::audioClientsDeleted();
  // The record of the object's stream, if it has one: the one opened last.
  plat::AudioClientEnd* const stream = plat::currentStreamRecord();
  const plat::AudioCall asked = plat::boundedAudioCall(
      SystemOf(dac), call, [dac, mark, stream] { LetGoAfterCall(dac, mark, stream); },
      plat::kAudioCallSeconds, evenWhileStuck);
  if (asked != plat::AudioCall::kAnswered) gUnanswered = NoAnswerReason(dac);
  if (asked == plat::AudioCall::kGivenUp) gSetAside->push_back(dac);
  return asked;
}

bool JackServerKnownToRun(RtAudio* dac) {
  return dac->getCurrentApi() == RtAudio::UNIX_JACK &&
         ((dac == gDAC && StreamRunning()) || plat::audioServerListening());
}

void PauseDrawing(std::chrono::milliseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        until - now, std::chrono::milliseconds(20)));
    plat::runAudioWaitHook();
  }
}

void ReplaceGivenUpAudioObject() { NewAudioObjectInPlace(); }

void SetAudioObjectAside() {
  gSetAside->push_back(gDAC);
  NewAudioObjectInPlace();
}

}  // namespace app_audio
