#pragma once

#include <cstdint>
#include <vector>

namespace Rawnfield {

// A stereo stream from one sample rate to another, both whole numbers of
// hertz, through a Kaiser-windowed sinc low-pass flat to 20 kHz and closed
// from 22.05 kHz on. Both streams are laid on one grid of "ticks", the
// least common multiple of the two rates, so every output frame falls on a
// tick and its weights come from one table of the filter at tick spacing.
//
// Output frame k is the input signal at tick k x outTicks() - delayTicks():
// the delay is a whole number of ticks that the owner may lengthen past the
// filter's half width (to make a round trip a whole number of frames).
// Each process() call takes the new input and puts out every frame whose
// filter span the input has reached.
//
// prepare() allocates; process() allocates nothing. An output frame whose
// filter span holds only exact zeros is an exact zero, without summing.
class RateBridge {
public:
  // Whether two rates can be bridged (whole positive numbers whose grid and
  // filter table stay of a sensible size).
  static bool canBridge(double from, double to);
  // The half width of the filter in ticks on the grid of the two rates.
  static int64_t halfWidthTicks(double from, double to);
  static int64_t gridRate(double from, double to);

  // maxIn: the most input frames one process() call takes. delay: at least
  // halfWidthTicks().
  void prepare(double from, double to, int maxIn, int64_t delay);
  void reset();
  // Takes n frames of input, writes at most maxOut frames into out and
  // returns how many it wrote.
  int process(const double* const* in, int n, double* const* out, int maxOut);

  int64_t inTicks() const { return mInTicks; }
  int64_t outTicks() const { return mOutTicks; }
  int64_t delayTicks() const { return mDelay; }
  // The most output frames n input frames can give at once.
  int maxOutFor(int n) const;

private:
  int64_t mInTicks = 1, mOutTicks = 1, mHalf = 0, mDelay = 0;
  double mFrom = 0.0, mTo = 0.0;
  int mMaxIn = 0;
  int64_t mAskedDelay = -1;
  std::vector<double> mTable;  // the filter at tick distance 0..mHalf
  std::vector<double> mPhases; // per phase, mTaps weights of successive input frames
  int mTaps = 0;
  std::vector<double> mHistory[2];
  int mKeep = 0;        // input frames kept from one call to the next
  int64_t mBase = 0;    // input index of mHistory[c][0]
  int64_t mInCount = 0; // input frames taken so far
  int64_t mOutCount = 0;
  int64_t mLastLoud = 0; // the last input frame that was not exactly zero
};

}  // namespace Rawnfield
