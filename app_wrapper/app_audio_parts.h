#pragma once

// What the audio files of the host share among themselves (main thread
// only): the bounded calls to the audio object (app_audio_calls.cpp), the
// devices (app_audio_devices.cpp), the stream's opening and ending
// (app_audio_stream.cpp) and the connections kept of its JACK ports
// (app_audio_links.cpp), which the fallbacks and retries
// (app_audio_fallback.cpp) use too. The callback (app_audio_callback.cpp)
// needs none of it: it has its AudioStream.

#include <RtAudio.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app_main.h"
#include "platform/audio_server.h"

namespace app_audio {

// ---- Bounded calls ----

// The audio system of an audio object, as the bounded calls tell them apart.
int SystemOf(RtAudio* dac);
std::string NoAnswerReason(RtAudio* dac);
// Set when a call found the audio server not answering, until the next
// look at the devices or the next stream: the reasons given then say so.
extern std::string gUnanswered;

// Runs `call` (which touches nothing but the audio object and what it
// captured) within the bound of one call. Anything but kAnswered: the
// server does not answer. kGivenUp: the object is the call's from now on.
plat::AudioCall Ask(RtAudio* dac, const std::function<void()>& call, bool evenWhileStuck = false);

// Whether the audio object's JACK server runs: the program's stream plays
// on it, or something listens at its socket. A server that went away is
// never waited for.
bool JackServerKnownToRun(RtAudio* dac);
// Waits, the window drawing meanwhile (the wait hook of the audio calls).
void PauseDrawing(std::chrono::milliseconds pause);

// A JACK server too busy to answer at once refuses the new client that the
// audio library opens to count the devices, or to describe one of them.
// `ask(last)` asks the audio object and says whether it was answered; while
// its JACK server is known to run, it is asked again a few times, a short
// wait apart, all within a bound that keeps the window responsive. `last`
// tells it that it is not asked again.
template <class AskOnce>
void AskWithRetries(RtAudio* dac, AskOnce ask) {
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

// A new audio object of the same system takes the place of one a call was
// given up with (it stays the call's).
void ReplaceGivenUpAudioObject();
// An audio object whose stream's client was deleted is kept, untouched, to
// the end of the process, and a new one of the same audio system takes its
// place.
void SetAudioObjectAside();

// ---- Devices ----

// A decimal number, or 0 when the text is not one.
unsigned int ParseUnsigned(const char* text);
bool IsSigVSOption(unsigned int v);
// The audio object's answer about a device: for the current object the
// devices as last listed, else asked within a bounded call.
bool Info(RtAudio* dac, unsigned int id, RtAudio::DeviceInfo* info);
// The first driver whose default devices can play and record two channels,
// or -1.
int FirstDriverWithDuplexPair();
// The placeholder device names of gState replaced by the driver's default
// devices (with a sample rate both offer), and written back.
void ResolvePlaceholderDevices();

// ---- The stream ----

// Whether the audio library runs the stream, callbacks or not.
bool StreamStarted();
// Whether the stream runs and its callbacks come.
bool StreamRunning();
// Whether the JACK library deleted the open stream's client.
bool StreamClientDeleted();
bool OnJack();
// Ends the stream, if any, and tells the effect that no block runs. The
// program ends it itself: no loss to report or to retry.
void EndStream(bool abort);
// The error the audio library reported since the last call, or "".
std::string TakeStreamError();

// ---- The connections of the stream's JACK ports ----

// Just before a stream opens on JACK.
void PrepareLinks();
// Notes the connections as they are now (a stream on JACK).
void NoteLinks();
// Right after a stream started on JACK: the noted connections made again.
void RestoreLinks();
// Lets go of the server, keeping what was noted.
void DisconnectLinks();
// While the stream plays: the connections noted every second or so.
void NoteLinksNow(double now);
// Back to nothing noted.
void ForgetLinks();

}  // namespace app_audio
