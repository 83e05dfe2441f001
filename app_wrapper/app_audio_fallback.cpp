// When the host has no audio: a driver that offers no devices gives way to
// one that does, a stream that stopped by itself or could not start is said
// once and tried again every few seconds, and the reasons are kept for the
// window's title.

#include <stdio.h>

#include <algorithm>

#include "IFxStandalone.h"
#include "app_audio_parts.h"

using namespace app_audio;

namespace {

const double kRetrySeconds = 2.0;
const double kQuickRetrySeconds = 3.0, kQuickRetryEvery = 0.5;
// A JACK call held this long while a new server listens under the name
// (the one it waited for is gone): what does not answer is no longer the
// server but the JACK client library in this process (a close it was given waits for a lock that a thread it
// cancelled left taken, and holds every later client of the process): no
// retry gets through until the program starts again.
const double kLibraryStuckSeconds = 10.0;
const char kLibraryStuck[] = "the JACK client library is stuck in this program (quit and start it again)";

}  // namespace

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

namespace {

// Runs `start`, which ends the stream and starts one anew: a stream that
// played before and plays after had no break to speak of; one that no longer
// plays had.
template <class Start>
bool AsRestart(Start start) {
  AudioStream& s = HostStream();
  const bool wasInterrupted = s.interrupted, wasRunning = StreamRunning();
  s.restarting = true;
  const bool ok = start();
  s.restarting = false;
  s.interrupted = !ok && (wasInterrupted || wasRunning);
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
  AudioStream& s = HostStream();
  const std::string error = TakeStreamError();
  if (s.watch == AudioStream::Watch::kPlaying && !StreamRunning()) {
    s.watch = AudioStream::Watch::kLost;
    s.interrupted = true;
    const std::string driver = gState ? GetAudioDriverName(gState->mAudioDriverType) : "audio";
    // A stream the library still runs lost its callbacks: its server hangs.
    s.stoppedReason = !error.empty() ? error
                      : StreamStarted() ? NoAnswerReason(gDAC)
                                        : driver + " server or device gone";
    fprintf(stderr, "Audio stopped: %s. Trying again every %g seconds.\n", s.stoppedReason.c_str(),
            kRetrySeconds);
    DisconnectLinks();  // that server is gone; what was connected stays noted
    if (plat::streamServerGone() || StreamClientDeleted()) {
      // The program closes a JACK stream itself, at once: until then the
      // client library keeps its client, and deletes it, under the audio
      // object's feet, at the next client the process opens.
      EndStream(true);
    } else if (IFxBase* const effect = s.effect.load()) {
      // A stream the audio library ended itself, which may still be at
      // work closing it: the audio object is left alone until the retry.
      effect->OnActivate(false);
    }
    s.nextRetry = now + kRetrySeconds;
    return true;
  }
  if (s.watch == AudioStream::Watch::kPlaying) NoteLinksNow(now);
  const bool waiting =
      s.watch == AudioStream::Watch::kLost || s.watch == AudioStream::Watch::kUnavailable;
  // A JACK server that starts (again) under the name is tried at once, and
  // then more often for a while, as it may take a moment to take clients.
  const bool listening = waiting && OnJack() && plat::audioServerListening();
  if (listening && !s.serverListened) {
    s.nextRetry = std::min(s.nextRetry, now);
    s.quickRetriesUntil = now + kQuickRetrySeconds;
  }
  s.serverListened = listening;
  if (listening && s.stoppedReason != kLibraryStuck &&
      plat::audioSystemStuckSeconds(plat::kJackSystem) >= kLibraryStuckSeconds &&
      plat::jackServerStartedSinceStuck()) {
    // Said once, in the title from now on; the retries go on all the same.
    s.stoppedReason = kLibraryStuck;
    fprintf(stderr,
            "Audio stopped: %s: a call to it has not returned for %g seconds, though the Jack "
            "server it waited for is gone and another one runs. Quit Harshbloom and start it "
            "again to play on Jack, or choose another audio system in Preferences.\n",
            kLibraryStuck, kLibraryStuckSeconds);
    return false;
  }
  if (!waiting || !mayRetry || now < s.nextRetry) return false;
  s.nextRetry = now + (now < s.quickRetriesUntil ? kQuickRetryEvery : kRetrySeconds);
  return RestartAudio();
}

namespace {

std::string AudioUnavailableReason() {
  if (!gUnanswered.empty()) return gUnanswered;
  if (!gDAC || gAudioInputDevs.empty() || gAudioOutputDevs.empty()) return AudioDevicesMissingReason();
  const std::string driver = gState ? GetAudioDriverName(gState->mAudioDriverType) : std::string();
  return "the stream could not be started on " + driver;
}

}  // namespace

void WaitForAudio(double now) {
  AudioStream& s = HostStream();
  if (s.watch != AudioStream::Watch::kIdle || StreamRunning()) return;
  s.watch = AudioStream::Watch::kUnavailable;
  s.stoppedReason = AudioUnavailableReason();
  s.nextRetry = now + kRetrySeconds;
  fprintf(stderr,
          "Audio is unavailable: %s. Trying again every %g seconds; or choose a device in "
          "Preferences.\n",
          s.stoppedReason.c_str(), kRetrySeconds);
}

std::string AudioStoppedReason() {
  const AudioStream& s = HostStream();
  return s.watch == AudioStream::Watch::kLost || s.watch == AudioStream::Watch::kUnavailable
             ? s.stoppedReason
             : std::string();
}

std::string AudioStateForTitle() {
  const AudioStream& s = HostStream();
  if (s.watch == AudioStream::Watch::kLost) return "audio stopped: " + s.stoppedReason + " (retrying)";
  if (s.watch == AudioStream::Watch::kUnavailable)
    return "audio unavailable: " + s.stoppedReason + " (retrying)";
  return std::string();
}

void ForgetAudioWatch() {
  AudioStream& s = HostStream();
  s.watch = AudioStream::Watch::kIdle;
  s.stoppedReason.clear();
  s.nextRetry = s.quickRetriesUntil = 0.0;
  s.serverListened = true;
  s.interrupted = false;
  ForgetLinks();
  TakeStreamError();
}
