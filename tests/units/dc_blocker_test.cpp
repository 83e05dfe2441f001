#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "DcBlocker.h"
#include "block.h"
#include "measure.h"

using Rawnfield::DcBlocker;

namespace {

const double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};

// The gain a first-order high-pass with its corner at fc Hz has at f Hz,
// with unit gain at the Nyquist frequency: g (1 - 1/z) / (1 - p/z).
double highPassGain(double f, double fc, double rate) {
  const double p = std::exp(-2.0 * measure::kPi * fc / rate);
  const std::complex<double> zi = std::polar(1.0, -2.0 * measure::kPi * f / rate);
  return std::abs((1.0 + p) / 2.0 * (1.0 - zi) / (1.0 - p * zi));
}

DcBlocker at(double rate) {
  DcBlocker b;
  b.setSampleRate(rate);
  return b;
}

// From 20 Hz up the sound is as it was (within 0.1 dB, the blocker's own
// response within 0.001 dB of the design), at every rate; the corner sits
// at the same 2 Hz everywhere (-3 dB there).
TEST(DcBlocker, ResponseFrom20HzUpAndTheCornerInHz) {
  for (double rate : kRates) {
    SCOPED_TRACE(rate);
    for (double f : {20.0, 25.0, 40.0, 100.0, 1000.0, 10000.0, 20000.0}) {
      SCOPED_TRACE(f);
      DcBlocker b = at(rate);
      const double g = measure::gainAt([&](double** io, int n) { b.process(io, n); }, f, rate,
                                       static_cast<int>(rate), 16384);
      EXPECT_NEAR(measure::dB(g), 0.0, 0.1);
      EXPECT_NEAR(measure::dB(g), measure::dB(highPassGain(f, 2.0, rate)), 0.001);
    }
    DcBlocker b = at(rate);
    const double corner = measure::gainAt([&](double** io, int n) { b.process(io, n); }, 2.0,
                                          rate, static_cast<int>(rate * 3), static_cast<int>(rate));
    EXPECT_NEAR(measure::dB(corner), -3.01, 0.05);
  }
}

// A constant part is gone after a few tenths of a second, whatever rides
// on it.
TEST(DcBlocker, TakesOutAnOffset) {
  for (double rate : kRates) {
    SCOPED_TRACE(rate);
    DcBlocker b = at(rate);
    const int n = static_cast<int>(rate);  // 1 s, a whole number of periods
    double sum[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
      Block x(n);
      for (int i = 0; i < n; ++i) {
        x.l[i] = 0.5 + 0.3 * std::sin(2.0 * measure::kPi * 100.0 * (k * n + i) / rate);
        x.r[i] = -0.02;
      }
      b.process(x.io, n);
      if (k == 1)
        for (int i = 0; i < n; ++i) sum[0] += x.l[i], sum[1] += x.r[i];
    }
    EXPECT_LT(std::fabs(sum[0] / n), 1e-6);  // -120 dBFS
    EXPECT_LT(std::fabs(sum[1] / n), 1e-6);
  }
}

// A non-finite sample leaves as 0 and the channel goes on from silence (the
// other channel untouched); a tail decays to exact zeros, not denormals.
TEST(DcBlocker, PoisonAndSilence) {
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double v : bad) {
    DcBlocker b = at(48000.0), clean = at(48000.0);
    Block x(4, 0.25, 0.25), ref(4, 0.25, 0.25);
    x.l[1] = v;
    b.process(x.io, 4);
    clean.process(ref.io, 4);
    EXPECT_EQ(x.l[1], 0.0);
    EXPECT_EQ(x.r, ref.r);
    // From silence: as a new blocker fed the rest.
    DcBlocker fresh = at(48000.0);
    Block rest({0.25, 0.25}, {0.0, 0.0});
    fresh.process(rest.io, 2);
    EXPECT_EQ(x.l[2], rest.l[0]);
    EXPECT_EQ(x.l[3], rest.l[1]);
  }
  DcBlocker b = at(44100.0);
  Block loud(64, 1.0, -1.0);
  b.process(loud.io, 64);
  Block quiet(44100 * 3);
  b.process(quiet.io, quiet.size());
  for (double* c : quiet.io) {
    const double last = c[quiet.size() - 1];
    EXPECT_EQ(last, 0.0);
    for (int i = 0; i < quiet.size(); ++i)
      ASSERT_TRUE(c[i] == 0.0 || std::fabs(c[i]) >= 0x1p-54) << i;
  }
}

// reset() forgets the past; a rate that is no rate keeps the corner.
TEST(DcBlocker, ResetAndBadRates) {
  DcBlocker used = at(96000.0), fresh = at(96000.0);
  Block past(500, 0.7, -0.4);
  used.process(past.io, 500);
  used.reset();
  Block a(300, 0.1, 0.2), b(300, 0.1, 0.2);
  used.process(a.io, 300);
  fresh.process(b.io, 300);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  const double pole = used.pole();
  EXPECT_EQ(pole, std::exp(-2.0 * measure::kPi * 2.0 / 96000.0));
  for (double rate : {0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    used.setSampleRate(rate);
    EXPECT_EQ(used.pole(), pole);
  }
}

}  // namespace
