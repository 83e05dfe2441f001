#pragma once

// The program's audio stream as one object. Its callback is handed the
// object (through the user data of the stream it opened) and reads or
// writes nothing else; the rest of the program reaches the stream through
// it too. There is one, made at its first use and never freed: a callback
// of a stream left to an audio call that was given up may still come at
// any time, to the end of the process.

#include <RtAudio.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <string>

#include "platform/audio_server.h"

class IFxBase;

class AudioStream {
public:
  AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // ---- Shared with the callback ----

  // The effect that plays; not owned. The callback reads it once per
  // callback: the main thread may let go of it meanwhile.
  std::atomic<IFxBase*> effect{nullptr};
  // Frames per effect call, one of the offered sizes; set before a stream
  // starts.
  std::atomic<unsigned> sigvs{32};
  // Callbacks since the stream started; it stays at its largest value.
  std::atomic<unsigned> elapsed{0};
  // Callbacks that reported an underflow (or overflow) since the last report.
  std::atomic<unsigned> underflows{0};
  // Callbacks of the stream that plays, counted on and on (it wraps): the
  // main thread watches it move.
  std::atomic<unsigned> beats{0};
  // The left input feeds both effect inputs; changes while the stream plays.
  std::atomic<bool> monoInput{false};
  // The fade-out before a stop: asked for by the main thread, done by the
  // callbacks, which then play silence until the stream stops.
  enum { kFadeNone = 0, kFadeRequested = 1, kFadeDone = 2 };
  std::atomic<int> fadeOut{kFadeNone};
  // The callbacks' own levels: the fade-in after the muted start and the
  // fade-out. The main thread sets them only while no stream of the current
  // audio object runs.
  double fadeInLevel = 0.0;
  double fadeOutLevel = 1.0;

  // Callbacks muted after each start; the effect runs from the next one on.
  static constexpr unsigned kMutedCallbacks = 51;

  // What a stream's callback is handed: the object, and whether the audio
  // object the stream was opened on is still the program's. A stream left
  // to a call that was given up plays silence and touches nothing shared.
  struct CallbackKey {
    AudioStream* stream = nullptr;
    std::atomic<bool> plays{true};
  };
  // The user data for a stream opened on the current audio object.
  void* CallbackData() { return mKey; }
  // A new audio object takes the current one's place: callbacks of the old
  // one's stream, if it still runs, play nothing from now on.
  void RetireCallbackData();

  // Just before a stream opens: the counters and the fades at their start,
  // `sigvs` frames per effect call.
  void PrepareStart(unsigned frames);

  // ---- Main thread ----

  // Frames per callback of the stream opened last.
  unsigned iovs = 512;

  // The watch on the callbacks: a server that stopped (or hangs, or lost
  // the program's client from its cycle) runs none, though the audio
  // library still counts its stream as running.
  void NoteStarted(unsigned frames, unsigned sampleRate);
  // Whether the callbacks still come.
  bool CallbacksArrive();

  // What the main thread knows of the stream: never started (or stopped on
  // purpose), playing, lost (it stopped by itself and is tried again), or
  // unavailable (it could not be started, and is tried again).
  enum class Watch { kIdle, kPlaying, kLost, kUnavailable };
  Watch watch = Watch::kIdle;
  std::string stoppedReason;
  double nextRetry = 0.0;
  // Whether a JACK server listened at the last look while waiting, and until
  // when retries come quicker after one appeared.
  bool serverListened = true;
  double quickRetriesUntil = 0.0;
  // A stream that played was ended (by its server, or by the program for a
  // choice in Preferences) and has not played since: its return is said.
  bool interrupted = false;
  // Set while the stream is ended to be started again at once.
  bool restarting = false;

  // plat::audioClientsDeleted() when the open stream's client was opened.
  unsigned clientsMark = 0;

  // The first error the audio library reported for the stream, kept until
  // the main thread takes it. The library reports on whichever thread met
  // the error, the audio thread included: it is only copied into place.
  plat::FirstMessage error;

private:
  // The callback's user data, one per audio object, never freed.
  std::deque<CallbackKey> mKeys;
  CallbackKey* mKey = nullptr;

  // The beat count as last seen, when it last moved, whether the stream has
  // run one callback yet, and the length of its period in seconds.
  unsigned mSeenBeats = 0;
  std::chrono::steady_clock::time_point mBeatsMovedAt;
  bool mBeatsCame = false;
  double mPeriodSeconds = 512.0 / 44100.0;
};

// The program's stream.
AudioStream& HostStream();

// The stream's callback (the device's audio thread); `userData` is
// HostStream().CallbackData() as it was when the stream opened.
int AudioCallback(void* output, void* input, unsigned int frames, double streamTime,
                  RtAudioStreamStatus status, void* userData);
