// The host's audio devices and its duplex stream: the plug-in runs in
// sub-blocks of the signal vector size, after a muted start and a fade-in.

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "IFxStandalone.h"
#include "app_main.h"
#include "platform/audio_server.h"

const char* const kIOVSOptions[] = {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"};
const int kNumIOVSOptions = sizeof kIOVSOptions / sizeof kIOVSOptions[0];
const char* const kSIGVSOptions[] = {"16", "32", "64", "128", "256", "512", "1024"};
const int kNumSIGVSOptions = sizeof kSIGVSOptions / sizeof kSIGVSOptions[0];

IFxBase* gPluginInstance = nullptr;
RtAudio* gDAC = nullptr;
std::vector<unsigned int> gAudioInputDevs;
std::vector<unsigned int> gAudioOutputDevs;
std::vector<std::string> gAudioIDDevNames;
std::vector<RtAudio::DeviceInfo> gAudioDevInfos;
unsigned int gIOVS = 512;
unsigned int gSigVS = 32;
unsigned int gBufIndex = 0;
std::atomic<unsigned int> gVecElapsed{0};
double gFadeMult = 0.0;
std::atomic<unsigned int> gUnderflows{0};
std::atomic<unsigned int> gCallbackBeats{0};

namespace {

// Which stream's callbacks play: the one opened last. One left to a call
// that was given up plays nothing. 0, no user data, always plays.
std::atomic<uintptr_t> gStreamGeneration{1};

void ReplaceGivenUpAudioObject();

const unsigned int kMutedCallbacks = 51;

// The fade-out before a stop: asked for by the main thread, done by the
// callbacks, which then play silence until the stream stops.
const int kFadeNone = 0, kFadeRequested = 1, kFadeDone = 2;
std::atomic<int> gFadeOut{kFadeNone};
double gFadeOutMult = 1.0;  // the audio thread's
// Over some 6 ms at 44.1 kHz.
const unsigned int kFadeOutFrames = 256;
const double kOutputGain = 0.25;

std::vector<RtAudio::Api> DriverApis() {
  std::vector<RtAudio::Api> compiled, apis;
  RtAudio::getCompiledApi(compiled);
  for (RtAudio::Api api : compiled)
    if (api != RtAudio::RTAUDIO_DUMMY) apis.push_back(api);
  return apis;
}

// A decimal number, or 0 when the text is not one.
unsigned int ParseUnsigned(const char* text) {
  if (!text || *text < '0' || *text > '9') return 0;
  char* end = nullptr;
  const unsigned long v = strtoul(text, &end, 10);
  return *end || v > 0xFFFFFFFFul ? 0 : static_cast<unsigned int>(v);
}

bool IsSigVSOption(unsigned int v) {
  for (int i = 0; i < kNumSIGVSOptions; ++i)
    if (v == ParseUnsigned(kSIGVSOptions[i])) return true;
  return false;
}

// The audio system of an audio object, as the bounded calls tell them apart.
int SystemOf(RtAudio* dac) {
  const RtAudio::Api api = dac->getCurrentApi();
  return api == RtAudio::UNIX_JACK ? plat::kJackSystem : 2 + static_cast<int>(api);
}

// Set when a call found the audio server not answering, until the next
// look at the devices or the next stream: the reasons given then say so.
std::string gUnanswered;

std::string NoAnswerReason(RtAudio* dac) {
  return "the " + RtAudio::getApiDisplayName(dac->getCurrentApi()) + " server does not answer";
}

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

// Runs `call` (which touches nothing but the audio object and what it
// captured) within the bound of one call. Anything but kAnswered: the
// server does not answer. kGivenUp: the object is the call's from now on.
template <class Call>
plat::AudioCall Ask(RtAudio* dac, Call call, bool evenWhileStuck = false) {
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

// The library's own answer about a device (a round trip to the server);
// called inside a bounded call.
bool LibraryInfo(RtAudio* dac, unsigned int id, RtAudio::DeviceInfo* info) {
  try {
    if (id >= dac->getDeviceCount()) return false;
    *info = dac->getDeviceInfo(id);
    return info->probed;
  } catch (const RtAudioError&) {
    return false;
  }
}

bool Info(RtAudio* dac, unsigned int id, RtAudio::DeviceInfo* info) {
  // The audio object's devices as last listed: asking again costs a round
  // trip to the server (a new JACK client) each time.
  if (dac == gDAC && id < gAudioDevInfos.size()) {
    *info = gAudioDevInfos[id];
    return info->probed;
  }
  auto answer = std::make_shared<std::pair<bool, RtAudio::DeviceInfo>>();
  const plat::AudioCall asked =
      Ask(dac, [dac, id, answer] { answer->first = LibraryInfo(dac, id, &answer->second); });
  if (asked == plat::AudioCall::kGivenUp && dac == gDAC) ReplaceGivenUpAudioObject();
  if (asked != plat::AudioCall::kAnswered) return false;
  *info = answer->second;
  return answer->first;
}

bool StreamRunning();

// Whether the audio object's JACK server runs: the program's stream plays
// on it, or something listens at its socket. A server that went away is
// never waited for.
bool JackServerKnownToRun(RtAudio* dac) {
  return dac->getCurrentApi() == RtAudio::UNIX_JACK &&
         ((dac == gDAC && StreamRunning()) || plat::audioServerListening());
}

// Waits, the window drawing meanwhile (the wait hook of the audio calls).
void PauseDrawing(std::chrono::milliseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  for (auto now = std::chrono::steady_clock::now(); now < until;
       now = std::chrono::steady_clock::now()) {
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        until - now, std::chrono::milliseconds(20)));
    plat::runAudioWaitHook();
  }
}

// A JACK server too busy to answer at once refuses the new client that the
// audio library opens to count the devices, or to describe one of them.
// `ask(last)` asks the audio object and says whether it was answered; while
// its JACK server is known to run, it is asked again a few times, a short
// wait apart, all within a bound that keeps the window responsive. `last`
// tells it that it is not asked again.
template <class Ask>
void AskWithRetries(RtAudio* dac, Ask ask) {
  const int kTries = 4;
  const auto kWait = std::chrono::milliseconds(150);
  const auto kRetryFor = std::chrono::milliseconds(900);
  const auto start = std::chrono::steady_clock::now();
  for (int attempt = 1;; ++attempt) {
    // A server that did not answer is not asked again.
    const bool last = attempt == kTries || std::chrono::steady_clock::now() - start > kRetryFor ||
                      !JackServerKnownToRun(dac) || plat::audioSystemStuck(SystemOf(dac));
    if (ask(last) || last) return;
    PauseDrawing(kWait);
  }
}

// The driver's default input and output when both can carry two channels.
// False when the server did not answer: the object is then given up.
bool DefaultDuplexPair(RtAudio* dac, bool* pair) {
  *pair = false;
  bool lost = false;
  AskWithRetries(dac, [&](bool) {
    if (lost) return true;
    // Answered; a pair.
    auto result = std::make_shared<std::pair<bool, bool>>(false, false);
    const plat::AudioCall asked = Ask(dac, [dac, result] {
      unsigned int in, out;
      try {
        if (!dac->getDeviceCount()) return;
        in = dac->getDefaultInputDevice();
        out = dac->getDefaultOutputDevice();
      } catch (const RtAudioError&) {
        return;
      }
      RtAudio::DeviceInfo inInfo, outInfo;
      result->first = LibraryInfo(dac, in, &inInfo) && LibraryInfo(dac, out, &outInfo);
      result->second = result->first && inInfo.inputChannels >= 2 && outInfo.outputChannels >= 2;
    });
    lost = asked == plat::AudioCall::kGivenUp;
    // A call not answered may still write its result.
    if (asked != plat::AudioCall::kAnswered) return false;
    *pair = result->second;
    return result->first;
  });
  return !lost;
}

// The first driver whose default devices can play and record two channels,
// or -1.
int FirstDriverWithDuplexPair() {
  const std::vector<RtAudio::Api> apis = DriverApis();
  for (size_t i = 0; i < apis.size(); ++i) {
    RtAudio* dac = nullptr;
    try {
      dac = new RtAudio(apis[i]);
      KeepAudioServerGuard();
      dac->showWarnings(false);
    } catch (const RtAudioError&) {
      continue;
    }
    bool pair = false;
    // One given up belongs to its call.
    if (DefaultDuplexPair(dac, &pair)) delete dac;
    if (pair) return static_cast<int>(i);
  }
  return -1;
}

// On the first start: the first driver with a usable duplex pair, so that a
// desktop without a JACK server still plays. The saved type stays when none
// has one.
void ChooseFirstStartDriver() {
  const int driver = FirstDriverWithDuplexPair();
  if (driver >= 0) gState->mAudioDriverType = static_cast<uint16_t>(driver);
}

// The audio object's default input or output device (0 when it cannot say).
// Each question is a round trip to the server: asked only when needed.
unsigned int DefaultDevice(bool input) {
  RtAudio* const dac = gDAC;
  auto id = std::make_shared<unsigned int>(0);
  const plat::AudioCall asked = Ask(dac, [dac, input, id] {
    try {
      *id = input ? dac->getDefaultInputDevice() : dac->getDefaultOutputDevice();
    } catch (const RtAudioError&) {
    }
  });
  if (asked == plat::AudioCall::kGivenUp) ReplaceGivenUpAudioObject();
  return asked == plat::AudioCall::kAnswered ? *id : 0;
}

bool Listed(const std::vector<unsigned int>& ids, unsigned int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The default device for a placeholder name, else the first listed one.
bool ResolvePlaceholder(std::string& field, const char* placeholder,
                        const std::vector<unsigned int>& listed, bool input) {
  if (field != placeholder || listed.empty()) return false;
  const unsigned int defaultId = DefaultDevice(input);
  const unsigned int id = Listed(listed, defaultId) ? defaultId : listed.front();
  SetAppStateText(field, GetAudioDeviceName(id).c_str());
  return true;
}

// A sample rate both devices offer: the saved one, else the output's
// preferred one, else the first they share.
void FitSampleRate() {
  RtAudio::DeviceInfo in, out;
  const int inId = GetAudioDeviceID(gState->mAudioInDev.c_str()),
            outId = GetAudioDeviceID(gState->mAudioOutDev.c_str());
  if (inId < 0 || outId < 0 || !Info(gDAC, static_cast<unsigned>(inId), &in) ||
      !Info(gDAC, static_cast<unsigned>(outId), &out))
    return;
  auto both = [&](unsigned int rate) {
    return Listed(in.sampleRates, rate) && Listed(out.sampleRates, rate);
  };
  unsigned int rate = ParseUnsigned(gState->mAudioSR);
  if (!both(rate)) {
    rate = 0;
    if (both(out.preferredSampleRate)) {
      rate = out.preferredSampleRate;
    } else {
      for (unsigned int r : in.sampleRates)
        if (both(r)) {
          rate = r;
          break;
        }
    }
  }
  if (!rate) return;
  char text[16];
  snprintf(text, sizeof text, "%u", rate);
  SetAppStateText(gState->mAudioSR, text);
}

void ResolvePlaceholderDevices() {
  bool changed = ResolvePlaceholder(gState->mAudioInDev, kDefaultAudioInDev, gAudioInputDevs, true);
  changed |= ResolvePlaceholder(gState->mAudioOutDev, kDefaultAudioOutDev, gAudioOutputDevs, false);
  if (!changed) return;
  FitSampleRate();
  UpdateINI();
}

// The first error RtAudio reported for the stream, kept until the main
// thread takes it. RtAudio calls StreamError on whichever thread met the
// error, the audio thread included: it only copies the text into place.
plat::FirstMessage gStreamError;

void StreamError(RtAudioError::Type type, const std::string& text) {
  if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
  gStreamError.offer(text.c_str());
}

// The error reported since the last call, or "".
std::string TakeStreamError() { return gStreamError.take(); }

// What the main thread knows of the stream: never started (or stopped on
// purpose), playing, lost (it stopped by itself and is tried again), or
// unavailable (it could not be started, and is tried again).
enum class StreamWatch { kIdle, kPlaying, kLost, kUnavailable };
StreamWatch gWatch = StreamWatch::kIdle;
std::string gStoppedReason;
double gNextRetry = 0.0;
const double kRetrySeconds = 2.0;
// Whether a JACK server listened at the last look while waiting, and until
// when retries come quicker after one appeared.
bool gServerListened = true;
double gQuickRetriesUntil = 0.0;
const double kQuickRetrySeconds = 3.0, kQuickRetryEvery = 0.5;
// A stream that played was ended (by its server, or by the program for a
// choice in Preferences) and has not played since: its return is said.
bool gInterrupted = false;
// Set while the stream is ended to be started again at once.
bool gRestarting = false;

// The connections of the stream's JACK ports to other programs' ports, made
// again when the stream starts anew; noted this often while it plays.
plat::AudioClientLinks gLinks;
double gNextNote = 0.0;
const double kNoteSeconds = 1.0;

// plat::audioClientsDeleted() when the open stream's client was opened.
unsigned gStreamClientsMark = 0;

// Whether the JACK library deleted the open stream's client (as it does
// with every client of the process once a server went away, when the
// process opens another): every call of the audio object would then use
// the deleted client, its destructor's included.
bool StreamClientDeleted() {
  try {
    return gDAC && gDAC->isStreamOpen() && plat::audioClientsDeleted() != gStreamClientsMark;
  } catch (const RtAudioError&) {
    return false;
  }
}

// A new audio object of the same system takes the place of one set aside.
void NewAudioObjectInPlace() {
  const RtAudio::Api api = gDAC->getCurrentApi();
  // Callbacks of the old object's stream, if it still runs, play nothing.
  gStreamGeneration.fetch_add(1);
  gDAC = nullptr;
  try {
    gDAC = new RtAudio(api);
    KeepAudioServerGuard();
  } catch (const RtAudioError& e) {
    e.printMessage();
  }
}

// An audio object whose stream's client was deleted is kept, untouched, to
// the end of the process, and a new one of the same audio system takes its
// place.
void SetAudioObjectAside() {
  gSetAside->push_back(gDAC);
  NewAudioObjectInPlace();
}

void ReplaceGivenUpAudioObject() { NewAudioObjectInPlace(); }

// The watch on the stream's callbacks, kept by the main thread: the beat
// count as last seen, when it last moved, whether the stream has run one
// callback yet, and the length of its period in seconds.
unsigned gSeenBeats = 0;
std::chrono::steady_clock::time_point gBeatsMovedAt;
bool gBeatsCame = false;
double gStreamPeriodSeconds = 512.0 / 44100.0;

void NoteStreamStarted(unsigned int frames, unsigned int sampleRate) {
  gSeenBeats = gCallbackBeats.load(std::memory_order_relaxed);
  gBeatsMovedAt = std::chrono::steady_clock::now();
  gBeatsCame = false;
  gStreamPeriodSeconds = static_cast<double>(frames) / (sampleRate ? sampleRate : 44100);
}

// How long the stream may go without a callback before it counts as
// silent: some periods, never less than a floor that a loaded machine's
// scheduling does not reach; until the first callback, the server's own
// start (its graph taking the new client in) has a while more.
double CallbackSilenceBound() {
  const double kFloorSeconds = 1.5, kStartSeconds = 2.0;
  const double kPeriods = 10.0;
  const double bound = std::max(kFloorSeconds, kPeriods * gStreamPeriodSeconds);
  return gBeatsCame ? bound : bound + kStartSeconds;
}

// Whether the stream's callbacks still come: a server that stopped (or
// hangs, or lost the program's client from its cycle) runs none, though
// the audio library still counts its stream as running.
bool CallbacksArrive() {
  const unsigned seen = gCallbackBeats.load(std::memory_order_relaxed);
  const auto now = std::chrono::steady_clock::now();
  if (seen != gSeenBeats) {
    gSeenBeats = seen;
    gBeatsMovedAt = now;
    gBeatsCame = true;
    return true;
  }
  return std::chrono::duration<double>(now - gBeatsMovedAt).count() < CallbackSilenceBound();
}

// Whether the audio library runs the stream, callbacks or not.
bool StreamStarted() {
  if (!gDAC) return false;
  try {
    return gDAC->isStreamRunning() && !plat::streamServerGone() && !StreamClientDeleted();
  } catch (const RtAudioError&) {
    return false;
  }
}

// A stream whose server went away runs no more, though the audio object
// still counts it as running until the program closes it; nor does one
// whose server does not run its callbacks.
bool StreamRunning() { return StreamStarted() && CallbacksArrive(); }

bool OnJack() {
  try {
    return gDAC && gDAC->getCurrentApi() == RtAudio::UNIX_JACK;
  } catch (const RtAudioError&) {
    return false;
  }
}

// Has the callbacks fade the sound out and waits until they did: a stream
// cut off at full level clicks. Waits a few periods at most, and not at
// all for a stream whose callbacks no longer come.
void FadeOut() {
  if (gFadeOut.load() == kFadeDone || StreamClientDeleted() || !StreamRunning()) return;
  gFadeOut.store(kFadeRequested, std::memory_order_release);
  const unsigned sr = gActiveState ? ParseUnsigned(gActiveState->mAudioSR) : 0;
  const double period = static_cast<double>(gIOVS) / (sr ? sr : 44100);
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(std::min(0.1 + 5 * period, 1.0));
  auto waitUntil = [&until](const std::function<bool()>& done) {
    for (int step = 1; !done() && std::chrono::steady_clock::now() < until; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (step % 40 == 0) plat::runAudioWaitHook();
    }
  };
  waitUntil([] { return gFadeOut.load(std::memory_order_acquire) == kFadeDone; });
  // A client that reads the stream's output a period late (as the server
  // orders them) still hears the end of the fade: two silent periods more.
  const unsigned doneAt = gVecElapsed.load();
  waitUntil([doneAt] { return gVecElapsed.load() - doneAt >= 2; });
}

// Stops the running stream, leaving it open, after a fade. A JACK stream is
// never drained: the drain waits, with no end, for callbacks that a server
// going away meanwhile no longer runs. A server that does not answer keeps
// the audio object: a new one takes its place.
void HaltStream(bool abort) {
  if (StreamClientDeleted()) return;
  bool running = false;
  try {
    running = gDAC->isStreamRunning();
  } catch (const RtAudioError&) {
  }
  if (!running) return;
  FadeOut();
  RtAudio* const dac = gDAC;
  const bool drain = !abort && !OnJack();
  auto error = std::make_shared<std::string>();
  plat::AudioClientEnd* const stream = plat::currentStreamRecord();
  const plat::AudioCall asked = Ask(
      dac,
      [dac, drain, error, stream] {
        plat::closeAudioClient(stream, [&] {
          try {
            if (drain)
              dac->stopStream();
            else
              dac->abortStream();
          } catch (const RtAudioError& e) {
            *error = e.getMessage();
          }
        });
      },
      true);
  if (asked == plat::AudioCall::kGivenUp) ReplaceGivenUpAudioObject();
  if (asked == plat::AudioCall::kAnswered && !error->empty())
    std::cerr << '\n' << *error << "\n\n";
}

// Closes the open stream; a server that does not answer keeps the audio
// object, and a new one takes its place.
void CloseStream() {
  RtAudio* const dac = gDAC;
  auto error = std::make_shared<std::string>();
  plat::AudioClientEnd* const stream = plat::currentStreamRecord();
  const plat::AudioCall asked = Ask(
      dac,
      [dac, error, stream] {
        plat::closeAudioClient(stream, [&] {
          try {
            if (dac->isStreamOpen()) dac->closeStream();
          } catch (const RtAudioError& e) {
            *error = e.getMessage();
          }
        });
      },
      true);
  if (asked == plat::AudioCall::kGivenUp) ReplaceGivenUpAudioObject();
  if (asked == plat::AudioCall::kAnswered && !error->empty())
    std::cerr << '\n' << *error << "\n\n";
}

// The devices and first channels of the stream that runs (or just started).
plat::AudioStreamDevices StreamDevices() {
  plat::AudioStreamDevices d;
  if (!gActiveState) return d;
  d.input = gActiveState->mAudioInDev;
  d.output = gActiveState->mAudioOutDev;
  d.inputFirst = gActiveState->mAudioInChanL ? gActiveState->mAudioInChanL - 1u : 0u;
  d.outputFirst = gActiveState->mAudioOutChanL ? gActiveState->mAudioOutChanL - 1u : 0u;
  return d;
}

// Ends the stream, if any, and tells the plug-in that no block runs. The
// program ends it itself: no loss to report or to retry.
void EndStream(bool abort) {
  if (!gDAC) return;
  // Before anything else the server sees of it.
  FadeOut();
  if (gWatch == StreamWatch::kPlaying) gWatch = StreamWatch::kIdle;
  if (StreamRunning()) {
    if (!gRestarting) gInterrupted = true;
    // What the user connected to it, as it is at the very end.
    if (OnJack()) gLinks.note(APP_PRODUCT_NAME, StreamDevices());
  }
  // The links' client goes with the stream, before anything opens another.
  gLinks.disconnect();
  // Only an open stream has a client left to close (a retry has none).
  if (gDAC->isStreamOpen()) plat::awaitGoneStreamSettled();
  if (StreamClientDeleted()) {
    SetAudioObjectAside();
  } else {
    HaltStream(abort);
    if (gDAC && gDAC->isStreamOpen()) CloseStream();
  }
  if (gPluginInstance) gPluginInstance->OnActivate(false);
}

}  // namespace

int NumAudioDrivers() { return static_cast<int>(DriverApis().size()); }

std::string GetAudioDriverName(int index) {
  const std::vector<RtAudio::Api> apis = DriverApis();
  if (index < 0 || index >= static_cast<int>(apis.size())) return std::string();
  return RtAudio::getApiDisplayName(apis[static_cast<size_t>(index)]);
}

bool TryToChangeAudioDriverType() {
  if (gDAC) {
    EndStream(true);
    delete gDAC;
    gDAC = nullptr;
  }
  gAudioDevInfos.clear();
  if (!gState) return false;
  if (gFirstStart) {
    gFirstStart = false;
    ChooseFirstStartDriver();
    UpdateINI();
  }
  const std::vector<RtAudio::Api> apis = DriverApis();
  if (gState->mAudioDriverType >= apis.size()) return false;
  try {
    gDAC = new RtAudio(apis[gState->mAudioDriverType]);
    KeepAudioServerGuard();
  } catch (const RtAudioError& e) {
    e.printMessage();
    return false;
  }
  return true;
}

namespace {

// Why the last probe missed devices, in its own words ("" when it missed
// none, or said nothing).
std::string gProbeWords;
// What the ALSA library said during the last look, if anything.
std::string gAlsaWords;

// The text of the audio library's last warning, which it keeps to itself
// (the one of a device it could not probe).
struct LastAudioWarning : RtAudio {
  struct Api : RtApi {
    static std::string RtApi::*Text() { return &Api::errorText_; }
  };
  static std::string Of(RtAudio* dac) { return (dac->*&LastAudioWarning::rtapi_)->*Api::Text(); }
};

void ForgetDevices() {
  gAudioInputDevs.clear();
  gAudioOutputDevs.clear();
  gAudioIDDevNames.clear();
  gAudioDevInfos.clear();
  gProbeWords.clear();
}

// What the audio library answered about every device, asked on the
// thread of a bounded call.
struct DeviceAnswers {
  std::vector<RtAudio::DeviceInfo> infos;
  std::vector<std::string> words;  // the library's warning for each
  std::string errors;              // as its errors print themselves
};

void AskDevices(RtAudio* dac, DeviceAnswers* answers) {
  unsigned int count = 0;
  try {
    count = dac->getDeviceCount();
  } catch (const RtAudioError& e) {
    answers->errors += std::string("\n") + e.what() + "\n\n";
  }
  for (unsigned int i = 0; i < count; ++i) {
    RtAudio::DeviceInfo info;
    info.probed = false;
    try {
      info = dac->getDeviceInfo(i);
    } catch (const RtAudioError& e) {
      answers->errors += std::string("\n") + e.what() + "\n\n";
    }
    answers->infos.push_back(info);
    answers->words.push_back(info.probed ? std::string() : LastAudioWarning::Of(dac));
  }
}

// One pass over the devices; true when every one of them (at least one)
// was probed. Devices that were not are said on standard output when
// `sayUnprobed`.
bool ProbeOnce(bool sayUnprobed) {
  ForgetDevices();
  RtAudio* const dac = gDAC;
  auto answers = std::make_shared<DeviceAnswers>();
  const plat::AudioCall asked = Ask(dac, [dac, answers] { AskDevices(dac, answers.get()); });
  if (asked != plat::AudioCall::kAnswered) {
    if (asked == plat::AudioCall::kGivenUp) ReplaceGivenUpAudioObject();
    gProbeWords = NoAnswerReason(dac);
    return false;
  }
  std::cerr << answers->errors;
  const unsigned int count = static_cast<unsigned int>(answers->infos.size());
  bool complete = count > 0;
  for (unsigned int i = 0; i < count; ++i) {
    const RtAudio::DeviceInfo& info = answers->infos[i];
    if (!info.probed) {
      complete = false;
      gProbeWords = answers->words[i];
    }
    std::string name = info.name;
    const size_t colon = name.rfind(": ");
    if (colon != std::string::npos && name.size() >= 2) name = name.substr(colon + 2);
    gAudioIDDevNames.push_back(name);
    gAudioDevInfos.push_back(info);
    if (info.probed && name != "Generic Low Latency ASIO Driver") {
      if (info.inputChannels) gAudioInputDevs.push_back(i);
      if (info.outputChannels) gAudioOutputDevs.push_back(i);
    } else if (sayUnprobed) {
      printf("%s: Probe Status = Unsuccessful\n", name.c_str());
    }
  }
  return complete;
}

}  // namespace

void ProbeAudioIO() {
  ForgetDevices();
  gUnanswered.clear();
  if (!gDAC) return;
  plat::takeAlsaWords();  // older words are not about this look
  AskWithRetries(gDAC, ProbeOnce);
  // ALSA has no server: what it found is said in its own words.
  gAlsaWords = gDAC && gDAC->getCurrentApi() == RtAudio::LINUX_ALSA ? plat::takeAlsaWords()
                                                                    : std::string();
}

std::string AudioDevicesMissingReason() {
  if (!gDAC) return "no audio system could be opened";
  if (!gProbeWords.empty()) return gProbeWords;
  if (!gAudioInputDevs.empty() && !gAudioOutputDevs.empty()) return std::string();
  const std::string driver = gState ? GetAudioDriverName(gState->mAudioDriverType) : std::string();
  const std::string missing =
      driver + " offers no " + (gAudioOutputDevs.empty() ? "output" : "input") + " device";
  if (gDAC->getCurrentApi() == RtAudio::LINUX_ALSA)
    return gAlsaWords.empty() ? missing : missing + " (" + gAlsaWords + ")";
  return missing + " (is its server running?)";
}

std::string GetAudioDeviceName(unsigned int id) {
  return id < gAudioIDDevNames.size() ? gAudioIDDevNames[id] : std::string();
}

int GetAudioDeviceID(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < gAudioIDDevNames.size(); ++i)
    if (gAudioIDDevNames[i] == name) return static_cast<int>(i);
  return -1;
}

bool GetAudioDeviceInfo(unsigned int id, RtAudio::DeviceInfo* info) {
  return gDAC && info && Info(gDAC, id, info);
}

bool FallBackToWorkingDriver() {
  if (!gState || (gDAC && !gAudioInputDevs.empty() && !gAudioOutputDevs.empty())) return false;
  const int driver = FirstDriverWithDuplexPair();
  if (driver < 0 || driver == gState->mAudioDriverType) return false;
  fprintf(stderr, "The audio system %s offers no devices; using %s for this run.\n",
          GetAudioDriverName(gState->mAudioDriverType).c_str(), GetAudioDriverName(driver).c_str());
  gState->mAudioDriverType = static_cast<uint16_t>(driver);
  TryToChangeAudioDriverType();
  ProbeAudioIO();
  return true;
}

void FitSavedDevicesToDriver() {
  if (!gDAC || !gState) return;
  // Placeholder names are resolved, and written back, when the stream starts.
  auto fitDevice = [&](std::string& field, const char* placeholder,
                       const std::vector<unsigned int>& listed, bool input, const char* side) {
    if (field == placeholder || listed.empty()) return;
    const int id = GetAudioDeviceID(field.c_str());
    if (id >= 0 && Listed(listed, static_cast<unsigned>(id))) return;
    const unsigned int defId = DefaultDevice(input);
    const std::string name = GetAudioDeviceName(Listed(listed, defId) ? defId : listed.front());
    fprintf(stderr, "The audio %s device \"%s\" is not available; using \"%s\".\n", side,
            field.c_str(), name.c_str());
    field = name;
  };
  fitDevice(gState->mAudioInDev, kDefaultAudioInDev, gAudioInputDevs, true, "input");
  fitDevice(gState->mAudioOutDev, kDefaultAudioOutDev, gAudioOutputDevs, false, "output");

  auto fitChannels = [&](const std::string& device, bool input, uint16_t* left, uint16_t* right) {
    const char* name = device.c_str();
    const int id = GetAudioDeviceID(name);
    RtAudio::DeviceInfo info;
    if (id < 0 || !Info(gDAC, static_cast<unsigned>(id), &info)) return;
    const unsigned int count = input ? info.inputChannels : info.outputChannels;
    if (*left >= 1 && *left + 1u <= count) return;
    fprintf(stderr, "The audio %s device \"%s\" has no channels %u and %u; using 1 and 2.\n",
            input ? "input" : "output", name, static_cast<unsigned>(*left),
            static_cast<unsigned>(*left) + 1u);
    *left = 1;
    *right = 2;
  };
  fitChannels(gState->mAudioInDev, true, &gState->mAudioInChanL, &gState->mAudioInChanR);
  fitChannels(gState->mAudioOutDev, false, &gState->mAudioOutChanL, &gState->mAudioOutChanR);

  // A change is said with the saved rate, the user's choice: the one that
  // ran before may have been fitted to the devices already. A return to the
  // saved rate needs no word.
  char rate[100];
  memcpy(rate, gState->mAudioSR, sizeof rate);
  FitSampleRate();
  const char* saved = SavedSettings().mAudioSR;
  if (strcmp(rate, gState->mAudioSR) && strcmp(saved, gState->mAudioSR))
    fprintf(stderr, "The devices do not offer %s Hz; using %s Hz.\n", saved, gState->mAudioSR);
}

bool TryToChangeAudio() {
  if (!gDAC || !gState || gAudioIDDevNames.empty()) return false;
  ResolvePlaceholderDevices();
  const int inId = GetAudioDeviceID(gState->mAudioInDev.c_str());
  const int outId = GetAudioDeviceID(gState->mAudioOutDev.c_str());
  if (inId < 0 || outId < 0) return false;
  const unsigned int sr = ParseUnsigned(gState->mAudioSR);
  const unsigned int iovs = ParseUnsigned(gState->mAudioIOVS);
  if (!sr || !iovs) {
    printf("invalid sample rate \"%s\" or IO vector size \"%s\"\n", gState->mAudioSR,
           gState->mAudioIOVS);
    return false;
  }
  // Channel 0 does not exist: the first channel stands in for it.
  const unsigned int inFirst = gState->mAudioInChanL ? gState->mAudioInChanL - 1u : 0u;
  const unsigned int outFirst = gState->mAudioOutChanL ? gState->mAudioOutChanL - 1u : 0u;
  return InitialiseAudio(static_cast<unsigned>(inId), static_cast<unsigned>(outId), sr, iovs, 2,
                         inFirst, outFirst);
}

bool InitialiseAudio(unsigned int inId, unsigned int outId, unsigned int sampleRate,
                     unsigned int iovs, unsigned int channels, unsigned int inFirst,
                     unsigned int outFirst) {
  if (!gDAC || !gState) return false;
  // A restart is no break in the sound unless the new stream fails.
  const bool wasInterrupted = gInterrupted, wasRunning = StreamRunning();
  EndStream(true);
  gInterrupted = wasInterrupted || wasRunning;
  if (!gDAC) return false;  // its replacement could not be made

  // Only the offered sizes reach the audio thread.
  const unsigned int sigvs = ParseUnsigned(gState->mAudioSigVS);
  if (!IsSigVSOption(sigvs)) {
    printf("invalid signal vector size \"%s\"\n", gState->mAudioSigVS);
    return false;
  }
  RtAudio::StreamParameters outParams, inParams;
  outParams.deviceId = outId;
  outParams.nChannels = channels;
  outParams.firstChannel = outFirst;
  inParams.deviceId = inId;
  inParams.nChannels = channels;
  inParams.firstChannel = inFirst;
  gIOVS = iovs;
  gSigVS = sigvs;

  printf("trying to start audio stream @ %i sr, %i iovs, %i sigvs\nindev = %i:%s\noutdev = %i:%s\n",
         static_cast<int>(sampleRate), static_cast<int>(iovs), static_cast<int>(sigvs),
         static_cast<int>(inId), GetAudioDeviceName(inId).c_str(), static_cast<int>(outId),
         GetAudioDeviceName(outId).c_str());

  RtAudio::StreamOptions options;
  options.flags = RTAUDIO_NONINTERLEAVED;
  // The client name other programs (a JACK patchbay) show for the stream.
  options.streamName = APP_PRODUCT_NAME;
  TakeStreamError();  // an old stream's error is not this one's
  gBufIndex = 0;
  gVecElapsed = 0;
  gFadeMult = 0.0;
  if (gPluginInstance) {
    gPluginInstance->SetBlockSize(static_cast<int>(gSigVS));
    gPluginInstance->SetSampleRate(sampleRate);
    gPluginInstance->Reset();
    // From here on blocks may run.
    gPluginInstance->OnActivate(true);
  }
  gFadeOutMult = 1.0;
  gFadeOut.store(kFadeNone);
  gUnanswered.clear();
  // This stream's callbacks play; any earlier one's no longer.
  const uintptr_t generation = gStreamGeneration.fetch_add(1) + 1;
  bool started = false;
  // A server lost under an earlier stream is no longer this stream's (the
  // opening, below, takes its shutdown over on its thread).
  plat::AudioClientEnd* const stream = plat::newStreamRecord();
  // Which clients of the stream's name are other programs' (another copy
  // of this one): the stream's own is the one that comes with it.
  if (OnJack()) gLinks.prepare(APP_PRODUCT_NAME);
  // Opening, the audio library counts the devices again: a busy server is
  // asked again, as the probe asks it.
  RtAudio* const dac = gDAC;
  auto size = std::make_shared<unsigned int>(gIOVS);
  auto error = std::make_shared<std::string>();
  plat::AudioCall asked = plat::AudioCall::kAnswered;
  AskWithRetries(dac, [&](bool last) {
    auto opened = std::make_shared<bool>(false);
    asked = Ask(dac, [=] {
      // When its server goes away, the stream is closed by the program, not
      // by a thread of the audio library's.
      plat::StreamShutdownTakeover takeover(stream);
      RtAudio::StreamParameters out = outParams, in = inParams;
      RtAudio::StreamOptions opts = options;
      try {
        dac->openStream(&out, &in, RTAUDIO_FLOAT64, sampleRate, size.get(), AudioCallback,
                        reinterpret_cast<void*>(generation), &opts, StreamError);
        *opened = true;
        error->clear();
      } catch (const RtAudioError& e) {
        if (last) *error = std::string("\n") + e.what() + "\n\n";
      }
    });
    return asked != plat::AudioCall::kAnswered || *opened;
  });
  if (asked == plat::AudioCall::kAnswered) {
    gIOVS = *size;
    // A deletion while the library opened the client came before it.
    gStreamClientsMark = plat::audioClientsDeleted();
    // With an error callback RtAudio may report a failure there instead of
    // throwing: what counts is whether the stream runs.
    if (dac->isStreamOpen())
      asked = Ask(dac, [dac, error] {
        try {
          dac->startStream();
        } catch (const RtAudioError& e) {
          *error = std::string("\n") + e.what() + "\n\n";
        }
      });
  }
  if (asked == plat::AudioCall::kGivenUp) ReplaceGivenUpAudioObject();
  if (asked == plat::AudioCall::kAnswered) {
    std::cerr << *error;
    NoteStreamStarted(gIOVS, sampleRate);
    started = StreamRunning();
  }
  if (!started) {
    const std::string error = TakeStreamError();
    if (!error.empty()) fprintf(stderr, "%s\n", error.c_str());
    // A lost or unavailable stream is still tried again.
    EndStream(true);
    return false;
  }
  if (gActiveState) *gActiveState = *gState;
  if (OnJack()) gLinks.restore(APP_PRODUCT_NAME, StreamDevices());
  if (wasInterrupted)
    fprintf(stderr, "Audio plays again (%s Hz).\n", gState->mAudioSR);
  else if (gWatch == StreamWatch::kUnavailable)
    fprintf(stderr, "Audio plays now (%s Hz).\n", gState->mAudioSR);
  gInterrupted = false;
  gWatch = StreamWatch::kPlaying;
  gStoppedReason.clear();
  return true;
}

namespace {
// The fade-out over this block: a linear ramp down from where it is, then
// silence; done once it reached nothing.
void FadeOutBlock(double* outL, double* outR, unsigned int frames) {
  const double step = 1.0 / kFadeOutFrames;
  for (unsigned int k = 0; k < frames; ++k) {
    gFadeOutMult = std::max(gFadeOutMult - step, 0.0);
    outL[k] *= gFadeOutMult;
    outR[k] *= gFadeOutMult;
  }
  if (gFadeOutMult <= 0.0) gFadeOut.store(kFadeDone, std::memory_order_release);
}

int RenderCallback(double* out, double* in, unsigned int frames, RtAudioStreamStatus status,
                   uintptr_t generation) {
  if (!out) return 0;
  // A stream left to a call that was given up: silence, and nothing shared.
  if (generation && generation != gStreamGeneration.load(std::memory_order_relaxed)) {
    memset(out, 0, 2 * static_cast<size_t>(frames) * sizeof(double));
    return 0;
  }
  // The main thread's watch on the stream: the one thing it needs from here.
  gCallbackBeats.fetch_add(1, std::memory_order_relaxed);
  // Counted only: the main thread says so (ReportUnderflows). Any write here
  // could block the audio thread on a full pipe.
  if (status) gUnderflows.fetch_add(1, std::memory_order_relaxed);
  const unsigned int elapsed = gVecElapsed.load(std::memory_order_relaxed);
  if (elapsed < 0xFFFFFFFFu) gVecElapsed.store(elapsed + 1, std::memory_order_relaxed);
  const unsigned int sigvs = gSigVS;
  // Read once: the main thread may let go of the plug-in meanwhile.
  IFxBase* const plug = __atomic_load_n(&gPluginInstance, __ATOMIC_ACQUIRE);
  const int fade = gFadeOut.load(std::memory_order_acquire);
  if (elapsed < kMutedCallbacks || !in || !plug || !sigvs || fade == kFadeDone) {
    memset(out, 0, 2 * static_cast<size_t>(frames) * sizeof(double));
    if (fade == kFadeRequested) gFadeOut.store(kFadeDone, std::memory_order_release);
    return 0;
  }
  const bool mono = gState && __atomic_load_n(&gState->mAudioInIsMono, __ATOMIC_RELAXED);
  double* inR = mono ? in : in + frames;
  double* outR = out + frames;
  const double step = 1.0 / frames;
  // Sub-blocks never cross the end of the callback's buffers: when frames is
  // not a multiple of the signal vector size the last one is shorter.
  for (unsigned int s = 0; s < frames;) {
    const unsigned int n = std::min(sigvs, frames - s);
    double* ins[2] = {in + s, inR + s};
    double* outs[2] = {out + s, outR + s};
    gBufIndex = 0;
    // The effect's block takes no lock: what the other threads change
    // reaches it through its own hand-overs.
    plug->ProcessDoubleReplacing(ins, outs, static_cast<int>(n));
    for (unsigned int k = s; k < s + n; ++k) {
      if (gFadeMult < 1.0) gFadeMult = std::min(gFadeMult + step, 1.0);
      out[k] *= gFadeMult;
      out[k] *= kOutputGain;
      outR[k] *= gFadeMult;
      outR[k] *= kOutputGain;
      ++gBufIndex;
    }
    s += n;
  }
  if (fade == kFadeRequested) FadeOutBlock(out, outR, frames);
  return 0;
}
}  // namespace

int AudioCallback(void* output, void* input, unsigned int frames, double, RtAudioStreamStatus status,
                  void* userData) {
  // When the server goes away the JACK client library cancels this thread
  // asynchronously, at whatever instruction it is on. Stopped inside a block
  // it could leave the plug-in lock held or end the program, so a cancel
  // waits until the block is done and is honoured here, on the way out.
  // None of these calls can block.
  int cancelState = PTHREAD_CANCEL_ENABLE;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
  const int result = RenderCallback(static_cast<double*>(output), static_cast<double*>(input),
                                    frames, status, reinterpret_cast<uintptr_t>(userData));
  pthread_setcancelstate(cancelState, nullptr);
  pthread_testcancel();
  return result;
}

void StopAudio() { EndStream(false); }

void StopAudioStream() {
  // Stopped on purpose: its callbacks are no longer waited for.
  if (gWatch == StreamWatch::kPlaying) gWatch = StreamWatch::kIdle;
  if (gDAC) HaltStream(false);
}

bool AudioStreamRunning() { return StreamRunning(); }

namespace {

// Runs `start`, which ends the stream and starts one anew: a stream that
// played before and plays after had no break to speak of; one that no longer
// plays had.
template <class Start>
bool AsRestart(Start start) {
  const bool wasInterrupted = gInterrupted, wasRunning = StreamRunning();
  gRestarting = true;
  const bool ok = start();
  gRestarting = false;
  gInterrupted = !ok && (wasInterrupted || wasRunning);
  return ok;
}

}  // namespace

bool RestartAudio() {
  return AsRestart([] {
    TryToChangeAudioDriverType();
    ProbeAudioIO();
    if (gAudioInputDevs.empty() || gAudioOutputDevs.empty()) return false;
    FitSavedDevicesToDriver();
    return TryToChangeAudio();
  });
}

bool RestoreAudio(const AppState& settings) {
  return AsRestart([&settings] {
    // No block reads the settings while they are put back.
    StopAudio();
    if (gState) *gState = settings;
    TryToChangeAudioDriverType();
    ProbeAudioIO();
    return TryToChangeAudio();
  });
}

bool WatchAudio(double now, bool mayRetry) {
  const std::string error = TakeStreamError();
  if (gWatch == StreamWatch::kPlaying && !StreamRunning()) {
    gWatch = StreamWatch::kLost;
    gInterrupted = true;
    const std::string driver = gState ? GetAudioDriverName(gState->mAudioDriverType) : "audio";
    // A stream the library still runs lost its callbacks: its server hangs.
    gStoppedReason = !error.empty() ? error
                     : StreamStarted() ? NoAnswerReason(gDAC)
                                       : driver + " server or device gone";
    fprintf(stderr, "Audio stopped: %s. Trying again every %g seconds.\n", gStoppedReason.c_str(),
            kRetrySeconds);
    gLinks.disconnect();  // that server is gone; what was connected stays noted
    if (plat::streamServerGone() || StreamClientDeleted()) {
      // The program closes a JACK stream itself, at once: until then the
      // client library keeps its client, and deletes it, under the audio
      // object's feet, at the next client the process opens.
      EndStream(true);
    } else if (gPluginInstance) {
      // A stream the audio library ended itself, which may still be at
      // work closing it: the audio object is left alone until the retry.
      gPluginInstance->OnActivate(false);
    }
    gNextRetry = now + kRetrySeconds;
    return true;
  }
  if (gWatch == StreamWatch::kPlaying && now >= gNextNote) {
    gNextNote = now + kNoteSeconds;
    if (OnJack()) gLinks.note(APP_PRODUCT_NAME, StreamDevices());
  }
  const bool waiting = gWatch == StreamWatch::kLost || gWatch == StreamWatch::kUnavailable;
  // A JACK server that starts (again) under the name is tried at once, and
  // then more often for a while, as it may take a moment to take clients.
  const bool listening = waiting && OnJack() && plat::audioServerListening();
  if (listening && !gServerListened) {
    gNextRetry = std::min(gNextRetry, now);
    gQuickRetriesUntil = now + kQuickRetrySeconds;
  }
  gServerListened = listening;
  if (!waiting || !mayRetry || now < gNextRetry) return false;
  gNextRetry = now + (now < gQuickRetriesUntil ? kQuickRetryEvery : kRetrySeconds);
  return RestartAudio();
}

std::string AudioUnavailableReason() {
  if (!gUnanswered.empty()) return gUnanswered;
  if (!gDAC || gAudioInputDevs.empty() || gAudioOutputDevs.empty()) return AudioDevicesMissingReason();
  const std::string driver = gState ? GetAudioDriverName(gState->mAudioDriverType) : std::string();
  return "the stream could not be started on " + driver;
}

void WaitForAudio(double now) {
  if (gWatch != StreamWatch::kIdle || StreamRunning()) return;
  gWatch = StreamWatch::kUnavailable;
  gStoppedReason = AudioUnavailableReason();
  gNextRetry = now + kRetrySeconds;
  fprintf(stderr,
          "Audio is unavailable: %s. Trying again every %g seconds; or choose a device in "
          "Preferences.\n",
          gStoppedReason.c_str(), kRetrySeconds);
}

std::string AudioStoppedReason() {
  return gWatch == StreamWatch::kLost || gWatch == StreamWatch::kUnavailable ? gStoppedReason
                                                                               : std::string();
}

std::string AudioStateForTitle() {
  if (gWatch == StreamWatch::kLost) return "audio stopped: " + gStoppedReason + " (retrying)";
  if (gWatch == StreamWatch::kUnavailable)
    return "audio unavailable: " + gStoppedReason + " (retrying)";
  return std::string();
}

std::vector<std::string> NotedAudioLinks() { return gLinks.describe(); }

void ForgetAudioWatch() {
  gWatch = StreamWatch::kIdle;
  gStoppedReason.clear();
  gNextRetry = gNextNote = gQuickRetriesUntil = 0.0;
  gServerListened = true;
  gInterrupted = false;
  gLinks.forget();
  TakeStreamError();
}

bool ReportUnderflows(double now) {
  static double lastReport = -1e300;
  if (now - lastReport < 1.0 || !gUnderflows.load(std::memory_order_relaxed)) return false;
  const unsigned int count = gUnderflows.exchange(0, std::memory_order_relaxed);
  lastReport = now;
  if (count > 1)
    printf("Stream underflow detected! (%u times)\n", count);
  else
    printf("Stream underflow detected!\n");
  fflush(stdout);
  return true;
}
