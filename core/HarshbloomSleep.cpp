/*
 * Decides when the engine may sleep and when it must wake. prepare() sets the tail length from the
 * rate. ranPiece() gathers one block's silence, quietness and last outputs across its pieces, and
 * endBlock() adds them to the running counts, falling asleep once both counts reach the tail.
 * While asleep, staysAsleep() keeps the sleep going on silent input and calls stir() on anything
 * else.
 */
#include "HarshbloomSleep.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "DspLib/Lanes.h"

void HarshbloomSleep::prepare(double rate, double inputLimit) {
  // At 48000 Hz, 0.1 s is 4800 frames, above 4096, so the tail is 4800. At 22050 Hz, 2205 falls
  // back to 4096, as does a bad rate.
  const double seconds = std::isfinite(rate) && rate > 0.0 ? kTailSeconds * rate : 0.0;
  mTail = seconds > kTailFrames ? static_cast<long>(std::ceil(seconds)) : kTailFrames;
  mInputLimit = inputLimit;
  stir();
}

// No sample above -200 dBFS that the engine would take in as it is.
bool HarshbloomSleep::silent(const double* x, int n) const {
  using namespace Dsp;
  // Digital silence, the common case, first: every sample +0 or -0.
  uint64_t bits = 0;
  for (int i = 0; i < n; ++i) {
    uint64_t b;
    std::memcpy(&b, x + i, sizeof b);
    // Shifting out the sign bit makes +0 and -0 both zero, so bits stays 0 only when every sample
    // is a signed zero.
    bits |= b << 1;
  }
  if (bits == 0) return true;
  const Lanes floor = splat(kSilentInput), limit = splat(mInputLimit);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    LaneMask loud = splatMask(0);
    for (int k = 0; k < 8; k += 2) {
      const Lanes a = absLanes(loadLanes(x + i + k));
      // Loud means above the floor and at most the limit. A NaN fails both comparisons, so it
      // counts as silent, as does anything beyond the limit.
      loud = maskOr(loud, maskAnd(greaterThan(a, floor), lessEqual(a, limit)));
    }
    if (anyLane(loud)) return false;
  }
  for (; i < n; ++i) {
    const double a = std::fabs(x[i]);
    if (a > kSilentInput && a <= mInputLimit) return false;
  }
  return true;
}

// Nothing but the guards' tone, and that below the floor (the output is
// finite: the engine clamps it).
bool HarshbloomSleep::quiet(const double* x, int n, double before) {
  double prev = before;
  for (int i = 0; i < n; ++i) {
    // The guards' tone alternates in sign, so a sample plus its neighbour cancels it. A NaN fails
    // the test and makes the output not quiet.
    if (!(std::fabs(x[i]) < kFloorOutput && std::fabs(x[i] + prev) < 2.0 * kQuietOutput))
      return false;
    prev = x[i];
  }
  return true;
}

bool HarshbloomSleep::staysAsleep(const double* inL, const double* inR, int n) {
  if (!mAsleep) return false;
  // A mono block, where inR is inL, is checked once.
  if (silent(inL, n) && (inR == inL || silent(inR, n))) {
    mSleptFrames += n;
    return true;
  }
  stir();
  return false;
}

void HarshbloomSleep::ranPiece(const double* const* in, const double* const* out, int n) {
  if (n < 1) return;
  // The first piece of a block starts the flags fresh and takes the previous block's last outputs
  // as its neighbours.
  if (mBlockFrames == 0) {
    mBlockSilent = mBlockQuiet = true;
    mBlockLast[0] = mLastOut[0];
    mBlockLast[1] = mLastOut[1];
  }
  mBlockFrames += n;
  mBlockSilent = mBlockSilent && silent(in[0], n) && silent(in[1], n);
  mBlockQuiet = mBlockQuiet && quiet(out[0], n, mBlockLast[0]) && quiet(out[1], n, mBlockLast[1]);
  // The last sample is kept so the next piece's first neighbour sum spans the boundary.
  mBlockLast[0] = out[0][n - 1];
  mBlockLast[1] = out[1][n - 1];
}

void HarshbloomSleep::endBlock(bool steady) {
  const long n = mBlockFrames;
  mBlockFrames = 0;
  // An unsteady block throws away both counts and any sleep.
  if (!steady) {
    stir();
    return;
  }
  if (n < 1) return;
  mSilentFrames = mBlockSilent ? mSilentFrames + n : 0;
  mQuietFrames = mBlockQuiet ? mQuietFrames + n : 0;
  mLastOut[0] = mBlockLast[0];
  mLastOut[1] = mBlockLast[1];
  if (mAllowed && mSilentFrames >= mTail && mQuietFrames >= mTail) mAsleep = true;
}
