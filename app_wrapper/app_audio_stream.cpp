// The host's audio stream: opened, started, faded out, stopped and closed
// on the audio object of the chosen driver, and watched while it plays.
// What its callback shares with the rest of the program is the one
// AudioStream object.

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

#include "IFxStandalone.h"
#include "app_audio_parts.h"

AudioStream::AudioStream() : mKey(&mKeys.emplace_back()) { mKey->stream = this; }

AudioStream& HostStream() {
  // Never freed: see app_audio_stream.h.
  static AudioStream* const stream = new AudioStream;
  return *stream;
}

void AudioStream::RetireCallbackData() {
  CallbackKey* const next = &mKeys.emplace_back();
  next->stream = this;
  mKey->plays.store(false, std::memory_order_relaxed);
  mKey = next;
}

void AudioStream::PrepareStart(unsigned frames) {
  sigvs.store(frames, std::memory_order_relaxed);
  elapsed.store(0);
  fadeInLevel = 0.0;
  fadeOutLevel = 1.0;
  fadeOut.store(kFadeNone);
}

void AudioStream::NoteStarted(unsigned frames, unsigned sampleRate) {
  mSeenBeats = beats.load(std::memory_order_relaxed);
  mBeatsMovedAt = std::chrono::steady_clock::now();
  mBeatsCame = false;
  mPeriodSeconds = static_cast<double>(frames) / (sampleRate ? sampleRate : 44100);
}

bool AudioStream::CallbacksArrive() {
  const unsigned seen = beats.load(std::memory_order_relaxed);
  const auto now = std::chrono::steady_clock::now();
  if (seen != mSeenBeats) {
    mSeenBeats = seen;
    mBeatsMovedAt = now;
    mBeatsCame = true;
    return true;
  }
  // How long the stream may go without a callback before it counts as
  // silent: some periods, never less than a floor that a loaded machine's
  // scheduling does not reach; until the first callback, the server's own
  // start (its graph taking the new client in) has a while more.
  const double kFloorSeconds = 1.5, kStartSeconds = 2.0;
  const double kPeriods = 10.0;
  const double bound = std::max(kFloorSeconds, kPeriods * mPeriodSeconds);
  const double silence = mBeatsCame ? bound : bound + kStartSeconds;
  return std::chrono::duration<double>(now - mBeatsMovedAt).count() < silence;
}

namespace app_audio {

namespace {

// RtAudio calls it on whichever thread met the error, the audio thread
// included.
void StreamError(RtAudioError::Type type, const std::string& text) {
  if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
  HostStream().error.offer(text.c_str());
}

}  // namespace

std::string TakeStreamError() { return HostStream().error.take(); }

// Whether the JACK library deleted the open stream's client (as it does
// with every client of the process once a server went away, when the
// process opens another): every call of the audio object would then use
// the deleted client, its destructor's included.
bool StreamClientDeleted() {
  try {
    return gDAC && gDAC->isStreamOpen() && plat::audioClientsDeleted() != HostStream().clientsMark;
  } catch (const RtAudioError&) {
    return false;
  }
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
bool StreamRunning() { return StreamStarted() && HostStream().CallbacksArrive(); }

bool OnJack() {
  try {
    return gDAC && gDAC->getCurrentApi() == RtAudio::UNIX_JACK;
  } catch (const RtAudioError&) {
    return false;
  }
}

namespace {

// Has the callbacks fade the sound out and waits until they did: a stream
// cut off at full level clicks. Waits a few periods at most, and not at
// all for a stream whose callbacks no longer come.
void FadeOut() {
  AudioStream& s = HostStream();
  if (s.fadeOut.load() == AudioStream::kFadeDone || StreamClientDeleted() || !StreamRunning())
    return;
  s.fadeOut.store(AudioStream::kFadeRequested, std::memory_order_release);
  const unsigned sr = gActiveState ? ParseUnsigned(gActiveState->mAudioSR) : 0;
  const double period = static_cast<double>(s.iovs) / (sr ? sr : 44100);
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(std::min(0.1 + 5 * period, 1.0));
  auto waitUntil = [&until](const std::function<bool()>& done) {
    for (int step = 1; !done() && std::chrono::steady_clock::now() < until; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (step % 40 == 0) plat::runAudioWaitHook();
    }
  };
  waitUntil([&s] { return s.fadeOut.load(std::memory_order_acquire) == AudioStream::kFadeDone; });
  // A client that reads the stream's output a period late (as the server
  // orders them) still hears the end of the fade: two silent periods more.
  const unsigned doneAt = s.elapsed.load();
  waitUntil([&s, doneAt] { return s.elapsed.load() - doneAt >= 2; });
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

}  // namespace

void EndStream(bool abort) {
  if (!gDAC) return;
  // Before anything else the server sees of it.
  FadeOut();
  AudioStream& s = HostStream();
  if (s.watch == AudioStream::Watch::kPlaying) s.watch = AudioStream::Watch::kIdle;
  if (StreamRunning()) {
    if (!s.restarting) s.interrupted = true;
    // What the user connected to it, as it is at the very end.
    if (OnJack()) NoteLinks();
  }
  // The links' client goes with the stream, before anything opens another.
  DisconnectLinks();
  // Only an open stream has a client left to close (a retry has none).
  if (gDAC->isStreamOpen()) plat::awaitGoneStreamSettled();
  if (StreamClientDeleted()) {
    SetAudioObjectAside();
  } else {
    HaltStream(abort);
    if (gDAC && gDAC->isStreamOpen()) CloseStream();
  }
  if (IFxBase* const effect = s.effect.load()) effect->OnActivate(false);
}


}  // namespace app_audio

using namespace app_audio;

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
  AudioStream& s = HostStream();
  const bool wasInterrupted = s.interrupted, wasRunning = StreamRunning();
  EndStream(true);
  s.interrupted = wasInterrupted || wasRunning;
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
  s.iovs = iovs;

  printf("trying to start audio stream @ %i sr, %i iovs, %i sigvs\nindev = %i:%s\noutdev = %i:%s\n",
         static_cast<int>(sampleRate), static_cast<int>(iovs), static_cast<int>(sigvs),
         static_cast<int>(inId), GetAudioDeviceName(inId).c_str(), static_cast<int>(outId),
         GetAudioDeviceName(outId).c_str());

  RtAudio::StreamOptions options;
  options.flags = RTAUDIO_NONINTERLEAVED;
  // The client name other programs (a JACK patchbay) show for the stream.
  options.streamName = APP_PRODUCT_NAME;
  TakeStreamError();  // an old stream's error is not this one's
  // The counters and fades at their start. The current audio object runs no
  // stream now; callbacks of one left to a call that was given up play
  // nothing and touch none of it.
  s.PrepareStart(sigvs);
  s.monoInput.store(gState->mAudioInIsMono != 0, std::memory_order_relaxed);
  if (IFxBase* const effect = s.effect.load()) {
    effect->SetBlockSize(static_cast<int>(sigvs));
    effect->SetSampleRate(sampleRate);
    effect->Reset();
    // From here on blocks may run.
    effect->OnActivate(true);
  }
  gUnanswered.clear();
  // The callbacks of this stream get the stream through their user data.
  void* const callbackData = s.CallbackData();
  bool started = false;
  // A server lost under an earlier stream is no longer this stream's (the
  // opening, below, takes its shutdown over on its thread).
  plat::AudioClientEnd* const stream = plat::newStreamRecord();
  // Which clients of the stream's name are other programs' (another copy
  // of this one): the stream's own is the one that comes with it.
  if (OnJack()) PrepareLinks();
  // Opening, the audio library counts the devices again: a busy server is
  // asked again, as the probe asks it.
  RtAudio* const dac = gDAC;
  auto size = std::make_shared<unsigned int>(s.iovs);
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
                        callbackData, &opts, StreamError);
        *opened = true;
        error->clear();
      } catch (const RtAudioError& e) {
        if (last) *error = std::string("\n") + e.what() + "\n\n";
      }
    });
    return asked != plat::AudioCall::kAnswered || *opened;
  });
  if (asked == plat::AudioCall::kAnswered) {
    s.iovs = *size;
    // A deletion while the library opened the client came before it.
    s.clientsMark = plat::audioClientsDeleted();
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
    s.NoteStarted(s.iovs, sampleRate);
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
  if (OnJack()) RestoreLinks();
  if (wasInterrupted)
    fprintf(stderr, "Audio plays again (%s Hz).\n", gState->mAudioSR);
  else if (s.watch == AudioStream::Watch::kUnavailable)
    fprintf(stderr, "Audio plays now (%s Hz).\n", gState->mAudioSR);
  s.interrupted = false;
  s.watch = AudioStream::Watch::kPlaying;
  s.stoppedReason.clear();
  return true;
}

void StopAudio() { EndStream(false); }

void StopAudioStream() {
  // Stopped on purpose: its callbacks are no longer waited for.
  AudioStream& s = HostStream();
  if (s.watch == AudioStream::Watch::kPlaying) s.watch = AudioStream::Watch::kIdle;
  if (gDAC) HaltStream(false);
}

bool AudioStreamRunning() { return StreamRunning(); }

bool ReportUnderflows(double now) {
  static double lastReport = -1e300;
  std::atomic<unsigned>& underflows = HostStream().underflows;
  if (now - lastReport < 1.0 || !underflows.load(std::memory_order_relaxed)) return false;
  const unsigned int count = underflows.exchange(0, std::memory_order_relaxed);
  lastReport = now;
  if (count > 1)
    printf("Stream underflow detected! (%u times)\n", count);
  else
    printf("Stream underflow detected!\n");
  fflush(stdout);
  return true;
}
