#pragma once

#include "BesselFilterCoeffs.h"
#include "OversamplerDesign.h"
#include "WorkBuffer.h"

namespace Rawnfield {

// Runs a nonlinear stage at eight times the sample rate. upsample() stuffs
// seven zeros after every input frame and low-pass filters the result into
// the unit's own up buffers; the owner processes those in place;
// downsample() filters them with the same low-pass, keeps every eighth
// sample and scales it into the down buffers, which the owner copies back.
// run() performs that whole sequence for one block.
//
// The low-pass is the eighth-order Bessel filter with its cut-off at the
// base rate's Nyquist frequency. Images of the base rate that it lets
// through fold back on decimation, so a settled constant does not come out
// at exactly the output gain: 1.0 in gives about 1.00027 out.
//
// Call order: setBlockSize (the largest block at the base rate), reset(),
// then blocks. The filters' memory carries over from block to block.
//
// The filter runs in polyphase form (see OversamplerDesign): a short
// recursion at the base rate and plain weighted sums, both channels side
// by side and, where the processor has them, eight or four outputs at
// once. It agrees with the step-by-step recurrence y = c0 x + c1 y[-1] +
// ... + c8 y[-8] to within its rounding (closer to the exact result than
// that recurrence is), and gives the same bits on every processor,
// whichever registers it offers. Recursion values and kept outputs below
// 2^-54 become 0, so a silent input leaves exact zeros behind the last
// sound and nothing reaches the denormal range. A non-finite input sample
// gives 0 at its own position and enters the filter as 0; the memory
// stays finite.
class Oversampler {
public:
  static constexpr int kFactor = OversamplerDesign::kFactor;
  static constexpr int kDefaultBlockSize = 1024;
  static constexpr double kOutputGain = 0.907123536140837;
  static constexpr int kOrder = OversamplerDesign::kOrder;
  // Base-rate frames of input the down filter keeps from one block to the
  // next.
  static constexpr int kHeldFrames = kOrder - 1;
  // The longest piece the buffers are made for: its oversampled length is
  // the units' piece limit.
  static constexpr int kMaxPieceFrames = WorkBuffer::kPieceLimit / kFactor;

  Oversampler();
  Oversampler(const Oversampler&) = delete;
  Oversampler& operator=(const Oversampler&) = delete;

  // Grows the up buffers to n x factor and the down buffers to n frames,
  // n at most kMaxPieceFrames (never shrinks; large enough buffers keep
  // their contents). run() takes longer blocks in pieces.
  void setBlockSize(int n);
  // Designs the low-pass for the factor and clears the filters' memory.
  void reset();
  // What one pass (upsample, then downsample) delays a signal by at low
  // frequencies, in frames of the base rate: the two filters' group delay
  // at zero frequency (about 1.027). The low-pass is designed as a fraction
  // of the rate it runs at, so the delay is the same at every rate; it
  // hardly changes up to the base rate's Nyquist frequency.
  static double passDelayFrames();
  // n base-rate frames from in -> n x factor frames in up. `out` is not
  // used. Frames beyond the up buffers are not processed.
  void upsample(double** in, double** out, int n);
  // n oversampled frames from in (normally up) -> the frames at 0, 8, 16...
  // into down, scaled by the output gain. `out` is not used. Results that
  // would fall beyond the down buffers are dropped. A count that is not a
  // multiple of the factor is taken as if padded with zeros to one.
  void downsample(double** in, double** out, int n);

  // The owner's sequence for a stereo block in place: upsample, stage(up,
  // n x factor) on the up buffers, downsample, copy back. A block longer
  // than the buffers is taken in pieces.
  template <class Stage>
  void run(double** io, int n, Stage&& stage) {
    if (!io || !io[0] || !io[1]) return;
    const int fit = upCapacity() / factor;
    const int piece = fit < downCapacity() ? fit : downCapacity();
    if (piece < 1) return;
    for (int done = 0; done < n;) {
      const int m = n - done < piece ? n - done : piece;
      double* in[2] = {io[0] + done, io[1] + done};
      upsample(in, nullptr, m);
      stage(up, m * factor);
      decimate(up, m * factor, in, m);
      done += m;
    }
  }

  int upCapacity() const {
    return upLeft.capacity < upRight.capacity ? upLeft.capacity : upRight.capacity;
  }
  int downCapacity() const {
    return downLeft.capacity < downRight.capacity ? downLeft.capacity : downRight.capacity;
  }
  // Whether the filters' memory is all zeros (after reset(), or once
  // silence has followed the last sound long enough).
  bool atRest() const;

  // The channel arrays of the up-sampled and the decimated block.
  double* up[2] = {nullptr, nullptr};
  double* down[2] = {nullptr, nullptr};
  double sampleRate = 44100.0;  // kept for the owner; the filter does not use it
  int blockSize = kDefaultBlockSize;
  static constexpr int factor = kFactor;
  // The all-pole form the polyphase filter is derived from, and the gain of
  // the decimated output: reset() designs the filter for them.
  KIT_BesselFilterCoeffs coefficients;
  double outputGain = kOutputGain;

  // The filters' memory, per channel (left, right), newest first: the up
  // filter's base-rate recursion, the down filter's kept outputs (scaled),
  // and the down filter's last input frames (oldest first).
  double upState[2][kOrder] = {};
  double downState[2][kOrder] = {};
  double downHeld[2][kHeldFrames * kFactor] = {};

private:
  // downsample() into the given channel arrays, of which the first `kept`
  // frames are written.
  void decimate(double** in, int n, double** to, int kept);
  OversamplerDesign design;
  WorkBuffer upLeft, upRight, downLeft, downRight;
};

}  // namespace Rawnfield
