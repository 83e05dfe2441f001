// The shelf that makes up an oversampled pass's top-end loss: with the
// real pass in front of it the response is flat to 20 kHz at 44.1 kHz, and
// neither a NaN nor a dying tail leaves anything behind in its memory.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "Oversampler.h"
#include "PassEmphasis.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::complex<double> responseAt(const std::vector<double>& h, double fraction) {
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < h.size(); ++n)
    sum += h[n] * std::polar(1.0, -2.0 * kPi * fraction * static_cast<double>(n));
  return sum;
}

// An impulse through one pass of the oversampler (a linear stage), then
// optionally the shelf: the left channel's answer.
std::vector<double> passResponse(bool shelf) {
  const int n = 2048;
  Rawnfield::Oversampler o;
  o.setBlockSize(n);
  o.reset();
  std::vector<double> l(n, 0.0), r(n, 0.0);
  l[0] = 1.0;
  double* io[2] = {l.data(), r.data()};
  o.run(io, n, [](double**, int) {});
  if (shelf) {
    PassEmphasis e;
    e.design();
    e.process(io, n);
  }
  return l;
}

// Fractions of the rate up to 20 kHz at 44.1 kHz: the pass alone loses
// more than half a decibel at the top; with the shelf it stays within a
// few hundredths, and its phase stays within a degree or two of the
// pass's whole frame of delay.
TEST(PassEmphasis, MakesUpThePassLossToTwentyKilohertzAt44k) {
  const std::vector<double> bare = passResponse(false), made = passResponse(true);
  EXPECT_LT(20.0 * std::log10(std::abs(responseAt(bare, 20000.0 / 44100.0))), -0.5);
  PassEmphasis e;
  e.design();
  for (double f = 20.0; f <= 20000.0 * 1.0001; f *= std::pow(1000.0, 1.0 / 60.0)) {
    const double fraction = f / 44100.0;
    const std::complex<double> h = responseAt(made, fraction);
    SCOPED_TRACE(f);
    EXPECT_NEAR(20.0 * std::log10(std::abs(h)), 0.0, 0.02);
    const double lead = std::arg(h * std::polar(1.0, 2.0 * kPi * fraction)) * 180.0 / kPi;
    EXPECT_NEAR(lead, 0.0, 2.0);
    // The shelf's own gain, worked out from its coefficients, is what the
    // pass loses.
    EXPECT_NEAR(e.gainAt(fraction) * std::abs(responseAt(bare, fraction)), 1.0, 0.003);
  }
}

TEST(PassEmphasis, NanAndTailsLeaveNothingBehind) {
  PassEmphasis e;
  e.design();
  std::vector<double> l(256, 0.0), r(256, 0.0);
  double* io[2] = {l.data(), r.data()};
  l[10] = std::nan("");
  r[10] = 0.5;
  e.process(io, 256);
  // The next block is finite, and a silent one after sound dies away to
  // exact zeros without passing through the denormal range.
  std::fill(l.begin(), l.end(), 0.0);
  std::fill(r.begin(), r.end(), 0.0);
  l[0] = r[0] = 1e-3;
  e.process(io, 256);
  for (int c = 0; c < 2; ++c)
    for (double v : {io[c][0], io[c][1], io[c][100], io[c][255]}) EXPECT_TRUE(std::isfinite(v));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 256; ++i) EXPECT_NE(std::fpclassify(io[c][i]), FP_SUBNORMAL) << i;
  EXPECT_EQ(l[255], 0.0);
  EXPECT_EQ(r[255], 0.0);
  std::fill(l.begin(), l.end(), 0.0);
  std::fill(r.begin(), r.end(), 0.0);
  e.process(io, 256);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 256; ++i) EXPECT_EQ(io[c][i], 0.0);
}

}  // namespace
