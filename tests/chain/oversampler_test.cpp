#include "Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BesselFilterCoeffs.h"
#include "OversamplerDesign.h"
#include "UnitMath.h"
#include "block.h"

using Rawnfield::Oversampler;

namespace {

// data/oversampler_ref.txt, written by gen_oversampler_ref.py with scipy:
// one named list of numbers per line.
std::map<std::string, std::vector<double>> loadReference() {
  std::map<std::string, std::vector<double>> ref;
  std::ifstream in(HB_TEST_DATA_DIR "/oversampler_ref.txt");
  in.imbue(std::locale::classic());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    words.imbue(std::locale::classic());
    std::string key;
    words >> key;
    double v;
    while (words >> v) ref[key].push_back(v);
  }
  return ref;
}

const std::map<std::string, std::vector<double>>& reference() {
  static const auto ref = loadReference();
  return ref;
}

// An oversampler prepared the way the owner does it.
struct Prepared : Oversampler {
  explicit Prepared(int block) {
    setBlockSize(block);
    reset();
  }
};

TEST(BesselFilterCoeffs, PoleTableLayout) {
  const auto& p = KIT_BesselFilterCoeffs::mPoles;
  EXPECT_EQ(p[0][0], -0.9999999999999998);
  EXPECT_EQ(p[0][1], 0.0);
  EXPECT_EQ(p[1][0], -1.1016013305921748);
  EXPECT_EQ(p[1][1], 0.636009824757042);
  const double order8[4][2] = {{-1.7574084004017807, 0.272867575102548},
                               {-1.636939418126819, 0.8227956251396226},
                               {-1.3738412176373478, 1.3883565758775174},
                               {-0.8928697188471307, 1.9983258436412903}};
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(p[16 + e][0], order8[e][0]);
    EXPECT_EQ(p[16 + e][1], order8[e][1]);
  }
}

// Every order's poles form a prototype that is 3 dB down at 1 rad/s, with
// its poles in the left half plane, one real pole for odd orders.
TEST(BesselFilterCoeffs, EveryOrderIsThreeDecibelsDownAtOneRadian) {
  int at = 0;
  for (int order = 1; order <= 10; ++order) {
    const int entries = (order + 1) / 2;
    std::complex<double> denomAtOne = 1.0, denomAtZero = 1.0;
    int reals = 0;
    for (int e = 0; e < entries; ++e) {
      const double* pole = KIT_BesselFilterCoeffs::mPoles[at + e];
      EXPECT_LT(pole[0], 0.0);
      EXPECT_GE(pole[1], 0.0);
      const std::complex<double> s(pole[0], pole[1]);
      const std::complex<double> j(0.0, 1.0);
      if (pole[1] == 0.0) {
        ++reals;
        denomAtOne *= j - s;
        denomAtZero *= -s;
      } else {
        denomAtOne *= (j - s) * (j - std::conj(s));
        denomAtZero *= s * std::conj(s);
      }
    }
    EXPECT_EQ(reals, order % 2) << order;
    const double magnitude = std::abs(denomAtZero / denomAtOne);
    EXPECT_NEAR(magnitude, std::sqrt(0.5), 1e-12) << order;
    at += entries;
  }
  EXPECT_EQ(at, KIT_BesselFilterCoeffs::kNumPoles);
}

TEST(BesselFilterCoeffs, MatchesTheReferenceDesign) {
  const std::vector<double>& ref = reference().at("coefficients");
  ASSERT_EQ(ref.size(), 9u);
  const KIT_BesselFilterCoeffs c = KIT_BesselFilterCoeffs::Calc(1.0 / 16.0);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(c.c[k], ref[k], 1e-12 * std::fabs(ref[k])) << k;
  // The rounded figures the design is known by.
  EXPECT_NEAR(c.c[0], 0.0121587, 5e-8);
  const double rounded[8] = {3.98808, -7.32817,  8.04388,  -5.73507,
                             2.70675, -0.822619, 0.146709, -0.0117232};
  for (int k = 1; k <= 8; ++k)
    EXPECT_NEAR(c.c[k], rounded[k - 1], 5e-6 * std::fabs(rounded[k - 1]) + 1e-7) << k;
}

TEST(BesselFilterCoeffs, UnitGainAtZeroFrequency) {
  const KIT_BesselFilterCoeffs c = KIT_BesselFilterCoeffs::Calc(1.0 / 16.0);
  double den = 1.0;
  for (int k = 1; k <= 8; ++k) den -= c.c[k];
  EXPECT_NEAR(c.c[0] / den, 1.0, 1e-9);
}

TEST(Oversampler, Defaults) {
  Oversampler o;
  EXPECT_EQ(o.factor, 8);
  EXPECT_EQ(o.blockSize, 1024);
  EXPECT_EQ(o.sampleRate, 44100.0);
  EXPECT_EQ(o.outputGain, 0.907123536140837);
  EXPECT_EQ(o.upCapacity(), 0);
  EXPECT_EQ(o.up[0], nullptr);
}

TEST(Oversampler, BuffersGrowOnlyAndKeepTheirContents) {
  Oversampler o;
  o.setBlockSize(16);
  EXPECT_EQ(o.upCapacity(), 128);
  EXPECT_EQ(o.downCapacity(), 16);
  o.up[0][5] = 3.0;
  o.setBlockSize(8);
  EXPECT_EQ(o.blockSize, 8);
  EXPECT_EQ(o.upCapacity(), 128);
  EXPECT_EQ(o.up[0][5], 3.0);
  o.setBlockSize(32);
  EXPECT_EQ(o.upCapacity(), 256);
  EXPECT_EQ(o.up[0][5], 0.0);
}

TEST(Oversampler, UnitImpulseGivesTheFilterResponseTimesEight) {
  const std::vector<double>& ref = reference().at("upsampled_impulse");
  ASSERT_EQ(ref.size(), 64u);
  Prepared o(8);
  Block in(8);
  in.l[0] = 1.0;
  in.r[0] = -1.0;
  o.upsample(in.io, nullptr, 8);
  for (int k = 0; k < 64; ++k) {
    EXPECT_NEAR(o.up[0][k], ref[k], 1e-13) << k;
    EXPECT_NEAR(o.up[1][k], -ref[k], 1e-13) << k;
  }
}

TEST(Oversampler, DownsampleKeepsEveryEighthFilteredSample) {
  const std::vector<double>& ref = reference().at("upsampled_impulse");
  Prepared o(8);
  // An impulse at index 0 of 64 oversampled frames: the filter's impulse
  // response read at 0, 8, ..., 56, scaled by the output gain.
  Block in(64);
  in.l[0] = 1.0;
  in.r[0] = 2.0;
  o.downsample(in.io, nullptr, 64);
  for (int j = 0; j < 8; ++j) {
    const double h = ref[8 * j] / 8.0;
    EXPECT_NEAR(o.down[0][j], h * o.outputGain, 1e-14) << j;
    EXPECT_NEAR(o.down[1][j], 2.0 * h * o.outputGain, 1e-14) << j;
  }
}

TEST(Oversampler, EightNFramesInGiveExactlyNFramesOut) {
  Prepared o(4);
  for (int k = 0; k < o.downCapacity(); ++k) o.down[0][k] = o.down[1][k] = 42.0;
  Block in(24, 0.5, 0.5);
  o.downsample(in.io, nullptr, 24);  // 3 frames out of 24
  EXPECT_NE(o.down[0][2], 42.0);
  EXPECT_EQ(o.down[0][3], 42.0);
}

// Every value the filters remember, for both channels.
std::vector<double> memory(const Oversampler& o) {
  std::vector<double> m;
  for (int c = 0; c < 2; ++c) {
    m.insert(m.end(), std::begin(o.upState[c]), std::end(o.upState[c]));
    m.insert(m.end(), std::begin(o.downState[c]), std::end(o.downState[c]));
    m.insert(m.end(), std::begin(o.downHeld[c]), std::end(o.downHeld[c]));
  }
  return m;
}

TEST(Oversampler, ZeroInputKeepsClearHistoriesExactlyZero) {
  Prepared o(64);
  EXPECT_TRUE(o.atRest());
  Block silence(64);
  for (int b = 0; b < 4; ++b) {
    o.upsample(silence.io, nullptr, 64);
    o.downsample(o.up, nullptr, 512);
  }
  EXPECT_TRUE(o.atRest());
  for (double v : memory(o)) EXPECT_EQ(v, 0.0);
  for (int k = 0; k < 512; ++k) EXPECT_EQ(o.up[0][k], 0.0);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(o.down[1][k], 0.0);
}

// After a signal stops, the flush rule keeps the recursions out of the
// denormal range: what the filters remember and keep is either 0 or at
// least 2^-54, nothing they give is denormal, and once the silence has
// passed through, the memory is exactly zero and so is the output.
TEST(Oversampler, TailAfterASignalNeverGoesDenormal) {
  Prepared o(64);
  Block impulse(64);
  impulse.l[60] = impulse.r[60] = 1.0;
  o.upsample(impulse.io, nullptr, 64);
  o.downsample(o.up, nullptr, 512);
  EXPECT_FALSE(o.atRest());
  Block silence(64);
  const double smallest = std::ldexp(1.0, -54);
  for (int b = 0; b < 4; ++b) {
    o.upsample(silence.io, nullptr, 64);
    o.downsample(o.up, nullptr, 512);
    for (double v : memory(o)) ASSERT_TRUE(v == 0.0 || std::fabs(v) >= smallest) << v;
    for (int k = 0; k < 512; ++k)
      ASSERT_TRUE(o.up[0][k] == 0.0 || std::isnormal(o.up[0][k])) << o.up[0][k];
    for (int k = 0; k < 64; ++k)
      ASSERT_TRUE(o.down[0][k] == 0.0 || std::fabs(o.down[0][k]) >= smallest) << o.down[0][k];
  }
  EXPECT_TRUE(o.atRest());
  for (int k = 0; k < 512; ++k) EXPECT_EQ(o.up[0][k], 0.0);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(o.down[0][k], 0.0);
}

TEST(Oversampler, NonFiniteSamplesGiveZeroAndLeaveTheHistoriesFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double bad : {nan, inf, -inf, 1e308}) {
    Prepared o(4);
    Block in({bad, 0.5, 0.5, 0.5}, {0.5, bad, 0.5, 0.5});
    o.upsample(in.io, nullptr, 4);
    if (!std::isfinite(bad)) {
      EXPECT_EQ(o.up[0][0], 0.0) << bad;
      EXPECT_EQ(o.up[1][8], 0.0) << bad;
    }
    for (int k = 0; k < 32; ++k) {
      EXPECT_TRUE(std::isfinite(o.up[0][k])) << bad;
      EXPECT_TRUE(std::isfinite(o.up[1][k])) << bad;
    }
    o.up[0][8] = bad;
    o.downsample(o.up, nullptr, 32);
    if (!std::isfinite(bad)) {
      EXPECT_EQ(o.down[0][1], 0.0) << bad;
    }
    for (double v : memory(o)) EXPECT_TRUE(std::isfinite(v)) << bad;
    for (int j = 0; j < 4; ++j) {
      EXPECT_TRUE(std::isfinite(o.down[0][j])) << bad;
      EXPECT_TRUE(std::isfinite(o.down[1][j])) << bad;
    }
    // Later blocks run as usual again.
    Block tone(4, 0.25, -0.25);
    o.upsample(tone.io, nullptr, 4);
    o.downsample(o.up, nullptr, 32);
    for (double v : memory(o)) EXPECT_TRUE(std::isfinite(v)) << bad;
  }
}

// Images of the base rate that pass the low-pass fold back onto DC when the
// result is decimated, so a settled 1.0 comes out at about 1.00027, not at
// the output gain of 0.907.
TEST(Oversampler, SettledConstantThroughUpIdentityDown) {
  const double expect = reference().at("settled_constant").at(0);
  EXPECT_NEAR(expect, 1.00027, 5e-6);
  Prepared o(64);
  Block one(64, 1.0, 1.0);
  for (int b = 0; b < 64; ++b) {
    o.upsample(one.io, nullptr, 64);
    o.downsample(o.up, nullptr, 512);
  }
  for (int j = 0; j < 64; ++j) {
    EXPECT_NEAR(o.down[0][j], expect, 1e-12) << j;
    EXPECT_NEAR(o.down[1][j], expect, 1e-12) << j;
  }
}

TEST(Oversampler, FlushRule) {
  using Rawnfield::UnitMath::flushTiny;
  const double tiny = std::ldexp(1.0, -54);
  EXPECT_EQ(flushTiny(tiny), tiny);
  EXPECT_EQ(flushTiny(-tiny), -tiny);
  EXPECT_EQ(flushTiny(std::nextafter(tiny, 0.0)), 0.0);
  EXPECT_EQ(flushTiny(1e-300), 0.0);
  EXPECT_EQ(flushTiny(std::numeric_limits<double>::denorm_min()), 0.0);
  EXPECT_EQ(flushTiny(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(flushTiny(-std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(flushTiny(std::nan("")), 0.0);
  EXPECT_EQ(flushTiny(std::numeric_limits<double>::max()), std::numeric_limits<double>::max());
  EXPECT_EQ(flushTiny(-0.75), -0.75);
}

// Two samples at once give the same bits as one at a time, in either lane.
TEST(Oversampler, FlushRuleTwoAtOnce) {
  using Rawnfield::UnitMath::flushTiny;
  using Rawnfield::UnitMath::flushTinyLanes;
  const double tiny = std::ldexp(1.0, -54);
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,
                           -0.0,
                           tiny,
                           -tiny,
                           std::nextafter(tiny, 0.0),
                           -std::nextafter(tiny, 0.0),
                           std::nextafter(tiny, 1.0),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           1e-300,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           inf,
                           -inf,
                           std::nan(""),
                           -std::nan("7"),
                           1.0,
                           -0.75,
                           1e300};
  const auto bits = [](double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
  };
  for (double a : values)
    for (double b : {a, 0.5, -std::numeric_limits<double>::quiet_NaN()}) {
      const Dsp::Lanes y = flushTinyLanes(Dsp::lanes(a, b));
      EXPECT_EQ(bits(Dsp::lane0(y)), bits(flushTiny(a))) << a;
      EXPECT_EQ(bits(Dsp::lane1(y)), bits(flushTiny(b))) << b;
      const Dsp::Lanes z = flushTinyLanes(Dsp::lanes(b, a));
      EXPECT_EQ(bits(Dsp::lane1(z)), bits(flushTiny(a))) << a;
    }
}

// The polyphase tables stand for the all-pole filter c0 / A(z) they were
// made from, whatever its coefficients: the up and down weights with their
// recursion give its impulse response (times the factor, and times the
// output gain at the kept samples), and the eight-frame weights give what
// eight steps of the recursion give. The reference runs the recurrence in
// extended precision.
TEST(OversamplerDesign, TablesGiveTheAllPoleResponse) {
  struct Case {
    double alpha, gain;
  };
  for (const Case& k : {Case{1.0 / 16.0, Oversampler::kOutputGain}, Case{0.1, 1.0},
                        Case{0.03, 0.5}}) {
    SCOPED_TRACE(k.alpha);
    const KIT_BesselFilterCoeffs c = KIT_BesselFilterCoeffs::Calc(k.alpha);
    Rawnfield::OversamplerDesign d;
    Rawnfield::OversamplerDesign::make(c, k.gain, d);
    EXPECT_TRUE(d.madeFor(c, k.gain));

    // h[t]: the impulse response of c0 / A(z).
    const int kLength = 256;
    std::vector<long double> h(kLength);
    for (int t = 0; t < kLength; ++t) {
      long double y = t == 0 ? c.c[0] : 0.0L;
      for (int j = 1; j <= 8 && j <= t; ++j) y += static_cast<long double>(c.c[j]) * h[t - j];
      h[t] = y;
    }
    const long double scale = 1.0L;
    // Up: v[m] = x[m] + sum feedback v[m - j], y[8m + r] = sum up[j][r] v[m - j].
    std::vector<double> v(kLength / 8, 0.0);
    for (int m = 0; m < kLength / 8; ++m) {
      double s = m == 0 ? 1.0 : 0.0;
      for (int j = 1; j <= 8 && j <= m; ++j) s += d.feedback[j - 1] * v[m - j];
      v[m] = s;
      for (int r = 0; r < 8; ++r) {
        double y = 0.0;
        for (int j = 0; j < 8 && j <= m; ++j) y += d.up[j][r] * v[m - j];
        ASSERT_NEAR(y, static_cast<double>(8.0L * h[8 * m + r]), 1e-14 * scale) << m << " " << r;
      }
    }
    // Down, for an impulse at each phase: o[m] = gain h[8m - at].
    for (int at = 0; at < 8; ++at) {
      std::vector<double> o(kLength / 8, 0.0);
      for (int m = 1; m < kLength / 8; ++m) {
        double s = 0.0;
        for (int j = 0; j < 8; ++j)
          for (int r = 0; r < 8; ++r)
            if (8 * (m - j) + r == 8 + at) s += d.down[j][r];
        for (int j = 1; j <= 8 && j < m; ++j) s += d.feedback[j - 1] * o[m - j];
        o[m] = s;
        const int t = 8 * m - 8 - at;
        const long double want = t >= 0 ? k.gain * h[t] : 0.0L;
        ASSERT_NEAR(o[m], static_cast<double>(want), 1e-14) << at << " " << m;
      }
    }
    // Eight steps at once.
    for (int unit = 0; unit < 16; ++unit) {
      double s[16] = {};
      if (unit < 8) s[7 - unit] = 1.0;
      for (int step = 0; step < 8; ++step) {
        double x = unit == 8 + step ? 1.0 : 0.0;
        for (int j = 1; j <= 8; ++j) x += d.feedback[j - 1] * s[8 + step - j];
        s[8 + step] = x;
        const double got = unit < 8 ? d.history[unit][step] : d.impulse[unit - 8][step];
        ASSERT_NEAR(got, x, 1e-15) << unit << " " << step;
      }
    }
  }
}

// The usual design is made once and shared; asking for it again, from
// another oversampler, gives the same tables.
TEST(OversamplerDesign, UsualDesignIsTheSameEveryTime) {
  const KIT_BesselFilterCoeffs c = KIT_BesselFilterCoeffs::Calc(1.0 / 16.0);
  Rawnfield::OversamplerDesign a, b;
  Rawnfield::OversamplerDesign::make(c, Oversampler::kOutputGain, a);
  Rawnfield::OversamplerDesign::make(c, Oversampler::kOutputGain, b);
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
  EXPECT_FALSE(a.madeFor(c, 0.5));
}

// A downsample count that is not a multiple of eight is taken as if padded
// with zeros to the next one: the same outputs and the same memory for the
// blocks after it (to rounding: the part frame takes a step on its own
// where whole frames go eight at a time).
TEST(Oversampler, PartFrameIsPaddedWithZeros) {
  for (int n : {3, 20, 61, 100}) {
    SCOPED_TRACE(n);
    Prepared a(16), b(16);
    const int padded = (n + 7) / 8 * 8;
    Block x(padded), y(padded);
    for (int i = 0; i < n; ++i) {
      x.l[i] = y.l[i] = std::sin(0.11 * i);
      x.r[i] = y.r[i] = std::cos(0.07 * i);
    }
    a.downsample(x.io, nullptr, n);
    b.downsample(y.io, nullptr, padded);
    for (int j = 0; j < padded / 8; ++j) {
      EXPECT_NEAR(a.down[0][j], b.down[0][j], 1e-14) << j;
      EXPECT_NEAR(a.down[1][j], b.down[1][j], 1e-14) << j;
    }
    const std::vector<double> ma = memory(a), mb = memory(b);
    for (size_t k = 0; k < ma.size(); ++k) EXPECT_NEAR(ma[k], mb[k], 1e-14) << k;
    Block more(128, 0.3, -0.2), same(128, 0.3, -0.2);
    a.downsample(more.io, nullptr, 128);
    b.downsample(same.io, nullptr, 128);
    for (int j = 0; j < 16; ++j) EXPECT_NEAR(a.down[0][j], b.down[0][j], 1e-14) << j;
  }
}

TEST(Oversampler, ResetClearsTheHistories) {
  Prepared a(8), b(8);
  Block x(8, 0.7, -0.2);
  a.upsample(x.io, nullptr, 8);
  a.downsample(a.up, nullptr, 64);
  a.reset();
  a.upsample(x.io, nullptr, 8);
  b.upsample(x.io, nullptr, 8);
  EXPECT_EQ(std::vector<double>(a.up[0], a.up[0] + 64), std::vector<double>(b.up[0], b.up[0] + 64));
}

// run() is the owner's sequence: up, stage on the up buffers, down, copy.
TEST(Oversampler, RunMatchesTheOwnerSequence) {
  Prepared a(32), b(32);
  Block x(32), y(32);
  for (int i = 0; i < 32; ++i) x.l[i] = y.l[i] = x.r[i] = y.r[i] = std::sin(0.3 * i);
  auto square = [](double** io, int n) {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) io[c][i] *= io[c][i];
  };
  int seen = 0;
  a.run(x.io, 32, [&](double** io, int n) {
    seen = n;
    square(io, n);
  });
  EXPECT_EQ(seen, 256);
  b.upsample(y.io, nullptr, 32);
  square(b.up, 256);
  b.downsample(b.up, nullptr, 256);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(x.l[i], b.down[0][i]);
    EXPECT_EQ(x.r[i], b.down[1][i]);
  }
}

TEST(Oversampler, BlocksLongerThanTheBuffersAreSafe) {
  Prepared a(16), b(16);
  Block x(40, 0.25, -0.25), y = x;
  int calls = 0;
  a.run(x.io, 40, [&](double**, int n) {
    EXPECT_LE(n, 128);
    ++calls;
  });
  EXPECT_EQ(calls, 3);  // 16 + 16 + 8 frames
  for (int done = 0; done < 40; done += 16) {
    const int m = 40 - done < 16 ? 40 - done : 16;
    double* io[2] = {y.io[0] + done, y.io[1] + done};
    b.upsample(io, nullptr, m);
    b.downsample(b.up, nullptr, m * 8);
    for (int i = 0; i < m; ++i) {
      EXPECT_EQ(x.l[done + i], b.down[0][i]);
    }
  }
  // Without the buffers prepared nothing is touched.
  Oversampler none;
  Block z(4, 0.5, 0.5);
  none.upsample(z.io, nullptr, 4);
  none.downsample(z.io, nullptr, 4);
  none.run(z.io, 4, [](double**, int) { FAIL(); });
  EXPECT_EQ(z.l, std::vector<double>(4, 0.5));
}

}  // namespace

// The delay a pass reports is the one a signal meets: the centroid of the
// pass's answer to an impulse (its group delay at zero frequency), and the
// phase of a low tone through it, in frames of the base rate. It lies
// within a frame's twentieth of one, so the dry signal beside a pass may
// wait one whole frame.
TEST(Oversampler, PassDelayIsTheDelayAnImpulseMeets) {
  Rawnfield::Oversampler o;
  const int n = 1024;
  o.setBlockSize(n);
  o.reset();
  std::vector<double> l(n, 0.0), r(n, 0.0);
  l[0] = r[0] = 1.0;
  double* io[2] = {l.data(), r.data()};
  o.run(io, n, [](double**, int) {});
  double weight = 0.0, moment = 0.0;
  std::complex<double> tone = 0.0;
  const double w = 2.0 * M_PI / 200.0;  // 240 Hz at 48 kHz
  for (int i = 0; i < n; ++i) {
    weight += l[i];
    moment += i * l[i];
    tone += l[i] * std::polar(1.0, -w * i);
  }
  const double delay = Rawnfield::Oversampler::passDelayFrames();
  EXPECT_NEAR(delay, moment / weight, 1e-9);
  EXPECT_NEAR(delay, -std::arg(tone) / w, 1e-4);
  EXPECT_NEAR(delay, 1.0, 0.05);
}
