#pragma once

#include <cmath>

// A gentle high shelf at the base rate that makes up for the top-end loss
// of one oversampled pass (the up and down low-pass together lose about
// half a decibel at 0.42 of the rate). The pass's filters are designed as
// a fraction of the rate they run at, so the loss, and this shelf, are the
// same at every rate when frequencies are taken as fractions of it.
//
// Shelf: +0.54 dB above about 0.26 of the rate, Q 0.52. With one pass it
// leaves the response within about 0.01 dB of flat up to 0.4535 of the
// rate (20 kHz at 44.1 kHz). Its phase (under 2 degrees) nearly cancels
// the pass's own departure from a whole frame's delay, so a dry signal
// delayed by that frame stays in step with the corrected wet one.
//
// Stereo, transposed direct form II. design() runs off the audio thread;
// process() allocates nothing. A state that is tiny becomes 0, and one
// that is not finite is cleared at the end of the block, so neither
// denormals nor a NaN linger.
class PassEmphasis {
public:
  static constexpr double kCornerFraction = 0.26;  // of the base rate
  static constexpr double kGainDb = 0.54;
  static constexpr double kQ = 0.52;

  // The coefficients for the shelf, the same at every rate.
  void design() {
    const double pi = 3.141592653589793;
    const double a = std::pow(10.0, kGainDb / 40.0);
    const double w0 = 2.0 * pi * kCornerFraction;
    const double c = std::cos(w0), s = std::sin(w0);
    const double sa = 2.0 * std::sqrt(a) * (s / (2.0 * kQ));
    const double a0 = (a + 1.0) - (a - 1.0) * c + sa;
    mB0 = a * ((a + 1.0) + (a - 1.0) * c + sa) / a0;
    mB1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0;
    mB2 = a * ((a + 1.0) + (a - 1.0) * c - sa) / a0;
    mA1 = 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0;
    mA2 = ((a + 1.0) - (a - 1.0) * c - sa) / a0;
    clear();
  }

  void clear() {
    for (double* s : mState) s[0] = s[1] = 0.0;
  }

  // n frames of both channels in place.
  void process(double** io, int n) {
    for (int c = 0; c < 2; ++c) {
      double* x = io[c];
      double s1 = mState[c][0], s2 = mState[c][1];
      for (int i = 0; i < n; ++i) {
        const double in = x[i];
        const double y = mB0 * in + s1;
        s1 = mB1 * in - mA1 * y + s2;
        s2 = mB2 * in - mA2 * y;
        // The shelf's memory dies away within a few frames of silence;
        // its tail is cut off before it reaches the denormal range.
        s1 = std::fabs(s1) < kTiny ? 0.0 : s1;
        s2 = std::fabs(s2) < kTiny ? 0.0 : s2;
        x[i] = y;
      }
      mState[c][0] = settled(s1);
      mState[c][1] = settled(s2);
    }
  }

  // The shelf's response at a frequency given as a fraction of the rate.
  double gainAt(double fraction) const {
    const double w = 2.0 * 3.141592653589793 * fraction;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
    const double nr = mB0 + mB1 * c1 + mB2 * c2, ni = -(mB1 * s1 + mB2 * s2);
    const double dr = 1.0 + mA1 * c1 + mA2 * c2, di = -(mA1 * s1 + mA2 * s2);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
  }

private:
  static constexpr double kTiny = 1e-30;
  static double settled(double s) { return std::isfinite(s) ? s : 0.0; }

  double mB0 = 1.0, mB1 = 0.0, mB2 = 0.0, mA1 = 0.0, mA2 = 0.0;
  double mState[2][2] = {};
};
