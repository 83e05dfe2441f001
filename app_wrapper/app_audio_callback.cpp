// The stream's callback, on the device's audio thread: the effect runs in
// sub-blocks of the signal vector size, after a muted start and a fade-in,
// and fades out when the main thread asks. Everything it reads or writes
// is in the AudioStream it is handed; it takes no lock, allocates nothing
// and makes no system call.

#include <pthread.h>
#include <string.h>

#include <algorithm>

#include "IFxStandalone.h"
#include "app_audio_stream.h"

namespace {

// Over some 6 ms at 44.1 kHz.
const unsigned int kFadeOutFrames = 256;
const double kOutputGain = 0.25;

void Silence(double* out, unsigned int frames) {
  memset(out, 0, 2 * static_cast<size_t>(frames) * sizeof(double));
}

// The fade-out over this block: a linear ramp down from where it is, then
// silence; done once it reached nothing.
void FadeOutBlock(AudioStream& s, double* outL, double* outR, unsigned int frames) {
  const double step = 1.0 / kFadeOutFrames;
  for (unsigned int k = 0; k < frames; ++k) {
    s.fadeOutLevel = std::max(s.fadeOutLevel - step, 0.0);
    outL[k] *= s.fadeOutLevel;
    outR[k] *= s.fadeOutLevel;
  }
  if (s.fadeOutLevel <= 0.0) s.fadeOut.store(AudioStream::kFadeDone, std::memory_order_release);
}

int RenderCallback(double* out, double* in, unsigned int frames, RtAudioStreamStatus status,
                   const AudioStream::CallbackKey* key) {
  if (!out) return 0;
  // A stream left to a call that was given up: silence, and nothing shared.
  if (!key || !key->plays.load(std::memory_order_relaxed)) {
    Silence(out, frames);
    return 0;
  }
  AudioStream& s = *key->stream;
  // The main thread's watch on the stream: the one thing it needs from here.
  s.beats.fetch_add(1, std::memory_order_relaxed);
  // Counted only: the main thread says so (ReportUnderflows). Any write here
  // could block the audio thread on a full pipe.
  if (status) s.underflows.fetch_add(1, std::memory_order_relaxed);
  const unsigned int elapsed = s.elapsed.load(std::memory_order_relaxed);
  if (elapsed < 0xFFFFFFFFu) s.elapsed.store(elapsed + 1, std::memory_order_relaxed);
  const unsigned int sigvs = s.sigvs.load(std::memory_order_relaxed);
  // Read once: the main thread may let go of the effect meanwhile.
  IFxBase* const plug = s.effect.load(std::memory_order_acquire);
  const int fade = s.fadeOut.load(std::memory_order_acquire);
  if (elapsed < AudioStream::kMutedCallbacks || !in || !plug || !sigvs ||
      fade == AudioStream::kFadeDone) {
    Silence(out, frames);
    if (fade == AudioStream::kFadeRequested)
      s.fadeOut.store(AudioStream::kFadeDone, std::memory_order_release);
    return 0;
  }
  const bool mono = s.monoInput.load(std::memory_order_relaxed);
  double* inR = mono ? in : in + frames;
  double* outR = out + frames;
  const double step = 1.0 / frames;
  // Sub-blocks never cross the end of the callback's buffers: when frames is
  // not a multiple of the signal vector size the last one is shorter.
  for (unsigned int b = 0; b < frames;) {
    const unsigned int n = std::min(sigvs, frames - b);
    double* ins[2] = {in + b, inR + b};
    double* outs[2] = {out + b, outR + b};
    // The effect's block takes no lock: what the other threads change
    // reaches it through its own hand-overs.
    plug->ProcessDoubleReplacing(ins, outs, static_cast<int>(n));
    for (unsigned int k = b; k < b + n; ++k) {
      if (s.fadeInLevel < 1.0) s.fadeInLevel = std::min(s.fadeInLevel + step, 1.0);
      out[k] *= s.fadeInLevel;
      out[k] *= kOutputGain;
      outR[k] *= s.fadeInLevel;
      outR[k] *= kOutputGain;
    }
    b += n;
  }
  if (fade == AudioStream::kFadeRequested) FadeOutBlock(s, out, outR, frames);
  return 0;
}

}  // namespace

int AudioCallback(void* output, void* input, unsigned int frames, double, RtAudioStreamStatus status,
                  void* userData) {
  // When the server goes away the JACK client library cancels this thread
  // asynchronously, at whatever instruction it is on. Stopped inside a block
  // it could leave the effect half done or end the program, so a cancel
  // waits until the block is done and is honoured here, on the way out.
  // None of these calls can block.
  int cancelState = PTHREAD_CANCEL_ENABLE;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
  const int result =
      RenderCallback(static_cast<double*>(output), static_cast<double*>(input), frames, status,
                     static_cast<const AudioStream::CallbackKey*>(userData));
  pthread_setcancelstate(cancelState, nullptr);
  pthread_testcancel();
  return result;
}
