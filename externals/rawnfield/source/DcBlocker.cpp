/*
 * Removes DC from both channels with a one-pole, one-zero high-pass, keeping each channel's last
 * input and output between blocks.
 */
#include "DcBlocker.h"

#include <cmath>

#include "UnitMath.h"

namespace Rawnfield {

void DcBlocker::setSampleRate(double rate) {
  if (!(rate > 0.0) || !std::isfinite(rate)) return;
  // With these coefficients, z = -1 gives g * 2 / (1 + p) = 1, so half the sample rate passes at
  // unit gain while DC is removed. A rate that is not positive and finite keeps the old
  // coefficients.
  mPole = std::exp(-2.0 * M_PI * kCornerHz / rate);
  mGain = (1.0 + mPole) / 2.0;
}

void DcBlocker::reset() {
  mLastIn[0] = mLastIn[1] = 0.0;
  mLastOut[0] = mLastOut[1] = 0.0;
}

void DcBlocker::process(double** io, int n) {
  const double p = mPole, g = mGain;
  for (int c = 0; c < 2; ++c) {
    double* x = io[c];
    double x1 = mLastIn[c], y1 = mLastOut[c];
    for (int i = 0; i < n; ++i) {
      const double in = x[i];
      const double y = g * (in - x1) + p * y1;
      if (std::isfinite(y)) {
        x1 = in;
        y1 = UnitMath::flushTiny(y);
        x[i] = y1;
      } else {
        // A non-finite sample (or one that overflowed the difference)
        // would stay in the state for good.
        x1 = y1 = 0.0;
        x[i] = 0.0;
      }
    }
    mLastIn[c] = x1;
    mLastOut[c] = y1;
  }
}

}  // namespace Rawnfield
