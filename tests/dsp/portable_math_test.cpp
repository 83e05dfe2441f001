// The library's own hypot, complex magnitude, square root, product and quotient against the
// system's (the C library's hypot, cabs and csqrt, the compiler runtime's __muldc3 and
// __divdc3) on this processor, bit for bit, over millions of inputs: random bit patterns over
// the whole range, the values the designs meet (poles near the unit circle, prototype poles,
// responses near a zero), every threshold where the algorithms change course, and every
// combination of zeros, signed zeros, infinities, NaN, subnormals and the extremes. Built for
// x86-64, this proves that the designs' coefficients are what they were with the system's
// versions; other processors then get the same ones. Elsewhere those comparisons are skipped:
// the system versions there are the ones that round differently.
//
// The power of two has an independent reference instead, the same on every processor: the C
// library's long double exp2l, rounded to double where that rounding cannot be in doubt.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "DspLib/PortableMath.h"

extern "C" __complex__ double __muldc3(double, double, double, double);
extern "C" __complex__ double __divdc3(double, double, double, double);

namespace {

using Dsp::complex_t;
namespace Portable = Dsp::Portable;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.141592653589793;

double fromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::uint64_t bitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Equal bit for bit; any NaN equals any NaN (no design reads a payload).
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return bitsOf(a) == bitsOf(b);
}

// SplitMix64: quick, and its 64-bit outputs cover every bit pattern.
struct Random {
  std::uint64_t state;
  std::uint64_t operator()() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
};

// Where the inputs of one class come from: a generator of doubles that the cases draw two or
// four of at a time (real and imaginary parts, or two complex operands).
struct Source {
  const char* name;
  long count;  // draws of one operation's arguments
  double (*draw)(Random&);
};

double uniform(Random& g, double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(g() >> 11) * 0x1p-53);
}

double withSign(Random& g, double v) {
  return (g() & 1) ? -v : v;
}

// Any double at all: every exponent equally likely, NaNs and infinities among them.
double anyBits(Random& g) {
  return fromBits(g());
}

// Values a design's arithmetic works on: parts of poles near the unit circle, of analog
// prototypes, of responses and their products, down to a part that is exactly 0.
double designValue(Random& g) {
  switch (g() % 6) {
    case 0: {  // a part of a pole r e^(i theta), r just inside the unit circle
      const double r = 1 - std::ldexp(uniform(g, 0.5, 1), -static_cast<int>(g() % 44));
      const double theta = uniform(g, 0, 2 * kPi);
      return (g() & 1) ? r * std::cos(theta) : r * std::sin(theta);
    }
    case 1:  // analog prototype poles and zeros, transformed by tan(pi fc)
      return uniform(g, -3, 3) * std::ldexp(1.0, static_cast<int>(g() % 30) - 15);
    case 2:  // near 1 and -1, where (1 + c) / (1 - c) cancels
      return withSign(g, 1 + std::ldexp(uniform(g, -1, 1), -static_cast<int>(g() % 53)));
    case 3:  // magnitudes from 1e-30 to 1e30
      return withSign(g, std::pow(10.0, uniform(g, -30, 30)));
    case 4:  // small integers, halves and exact zeros: exact products, cancellations
      return (g() % 4 == 0) ? withSign(g, 0.0)
                            : static_cast<double>(static_cast<int>(g() % 9) - 4) / 2;
    default:  // a perturbed copy of a fixed part, so that two draws can nearly cancel
      return withSign(g, 0.7071067811865476 * (1 + std::ldexp(uniform(g, -1, 1), -40)));
  }
}

// Values close to the points where the algorithms change course: hypot's scaling bounds
// (2^511, 2^-459) and its lost-part ratio (2^-54), the quotient's (half the largest double,
// the epsilon, the smallest normal and their product), the square root's (a quarter of the
// largest double, 2 and 4 times the smallest normal), and the extremes, times a random
// power of two near 1 or the ratio itself, so that pairs straddle a bound.
double thresholdValue(Random& g) {
  static const double bounds[] = {0x1p511,
                                  0x1p-459,
                                  0x1p-54,
                                  0x1p-600,
                                  DBL_MAX / 2,
                                  DBL_EPSILON,
                                  DBL_MIN,
                                  DBL_MAX / 2 * DBL_EPSILON,
                                  DBL_MAX / 4,
                                  2 * DBL_MIN,
                                  4 * DBL_MIN,
                                  DBL_MAX,
                                  std::numeric_limits<double>::denorm_min(),
                                  1.0,
                                  0x1p-1022 * 0x1p-30};
  const double b = bounds[g() % (sizeof bounds / sizeof bounds[0])];
  double v;
  switch (g() % 4) {
    case 0:  // just around the bound
      v = b * (1 + std::ldexp(uniform(g, -1, 1), -static_cast<int>(g() % 53)));
      break;
    case 1:  // the nearest doubles
      v = std::nextafter(b, (g() & 1) ? kInf : 0.0);
      break;
    case 2:  // a few powers of two off
      v = std::ldexp(b * uniform(g, 1, 2), static_cast<int>(g() % 9) - 4);
      break;
    default:
      v = b;
  }
  return withSign(g, v);
}

// The special values, for exhaustive combinations.
std::vector<double> specials() {
  std::vector<double> v;
  for (double x : {0.0, kInf, DBL_MIN, std::numeric_limits<double>::denorm_min(), DBL_MAX, 1.0, 0.5,
                   3 * DBL_MIN, 1e-300, 1e300, DBL_MAX / 2, DBL_EPSILON, 0x1p511, 0x1p-459}) {
    v.push_back(x);
    v.push_back(-x);
  }
  v.push_back(kNaN);
  v.push_back(-kNaN);
  return v;
}

const std::vector<Source>& sources() {
  static const std::vector<Source> list = {
      {"random bit patterns", 4'000'000, anyBits},
      {"the designs' values", 4'000'000, designValue},
      {"near the thresholds", 2'000'000, thresholdValue},
  };
  return list;
}

std::string hex(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// The system versions the library reproduces are x86-64's.
#if defined(__x86_64__)
const char* const kNotReproduced = nullptr;
#else
const char* const kNotReproduced =
    "the library reproduces x86-64's system versions; this processor's round differently";
#endif

// Runs one operation of two or four inputs (two doubles, or two complex values) over every
// source and every combination of the specials, and reports the first disagreements.
template <class Check>
void compareAll(int arity, Check check) {
  Random g{20240611};
  for (const Source& s : sources()) {
    long differ = 0;
    std::string first;
    double in[4];
    for (long n = 0; n < s.count; ++n) {
      for (int k = 0; k < arity; ++k) in[k] = s.draw(g);
      std::string said;
      if (!check(in, said) && differ++ == 0) first = said;
    }
    EXPECT_EQ(differ, 0) << s.name << ", " << s.count << " inputs; first: " << first;
  }
  const std::vector<double> sp = specials();
  const size_t n = sp.size();
  long combos = 1, differ = 0;
  for (int k = 0; k < arity; ++k) combos *= static_cast<long>(n);
  std::string first;
  for (long i = 0; i < combos; ++i) {
    double in[4];
    long rest = i;
    for (int k = 0; k < arity; ++k, rest /= static_cast<long>(n)) in[k] = sp[rest % n];
    std::string said;
    if (!check(in, said) && differ++ == 0) first = said;
  }
  EXPECT_EQ(differ, 0) << "special values, " << combos << " combinations; first: " << first;
}

std::string describe(const char* what, const double* in, int arity, complex_t mine,
                     complex_t system) {
  std::string s = what;
  s += "(";
  for (int k = 0; k < arity; ++k) s += (k ? ", " : "") + hex(in[k]);
  s += ") = " + hex(mine.real()) + " " + hex(mine.imag()) + ", system " + hex(system.real()) + " " +
       hex(system.imag());
  return s;
}

TEST(PortableMath, HypotAndMagnitudeAreTheCLibrarys) {
  if (kNotReproduced) GTEST_SKIP() << kNotReproduced;
  compareAll(2, [](const double* in, std::string& said) {
    const double mine = Portable::hypot(in[0], in[1]);
    const double system = std::hypot(in[0], in[1]);
    const double mag = Portable::abs(complex_t(in[0], in[1]));
    const double cabs = std::abs(std::complex<double>(in[0], in[1]));
    if (same(mine, system) && same(mag, cabs)) return true;
    said = describe("hypot", in, 2, complex_t(mine, mag), complex_t(system, cabs));
    return false;
  });
}

TEST(PortableMath, SquareRootIsTheCLibrarys) {
  if (kNotReproduced) GTEST_SKIP() << kNotReproduced;
  compareAll(2, [](const double* in, std::string& said) {
    const complex_t mine = Portable::sqrt(complex_t(in[0], in[1]));
    const std::complex<double> system = std::sqrt(std::complex<double>(in[0], in[1]));
    if (same(mine.real(), system.real()) && same(mine.imag(), system.imag())) return true;
    said = describe("sqrt", in, 2, mine, system);
    return false;
  });
}

TEST(PortableMath, ProductIsTheRuntimes) {
  if (kNotReproduced) GTEST_SKIP() << kNotReproduced;
  compareAll(4, [](const double* in, std::string& said) {
    const complex_t mine = Portable::mul(complex_t(in[0], in[1]), complex_t(in[2], in[3]));
    const std::complex<double> system(__muldc3(in[0], in[1], in[2], in[3]));
    if (same(mine.real(), system.real()) && same(mine.imag(), system.imag())) return true;
    said = describe("mul", in, 4, mine, system);
    return false;
  });
}

TEST(PortableMath, QuotientIsTheRuntimes) {
  if (kNotReproduced) GTEST_SKIP() << kNotReproduced;
  compareAll(4, [](const double* in, std::string& said) {
    const complex_t mine = Portable::div(complex_t(in[0], in[1]), complex_t(in[2], in[3]));
    const std::complex<double> system(__divdc3(in[0], in[1], in[2], in[3]));
    if (same(mine.real(), system.real()) && same(mine.imag(), system.imag())) return true;
    said = describe("div", in, 4, mine, system);
    return false;
  });
}

// The results C99 fixes where the general formulas give NaN or lose a sign, independently of
// any system version: a check that the recoveries are there at all, on any processor.
TEST(PortableMath, SpecialResultsFollowC99) {
  struct Case {
    const char* what;
    complex_t got, want;
  };
  const Case cases[] = {
      {"sqrt(-4 + 0i)", Portable::sqrt({-4, 0.0}), {0, 2}},
      {"sqrt(-4 - 0i)", Portable::sqrt({-4, -0.0}), {0, -2}},
      {"sqrt(0 - 0i)", Portable::sqrt({0.0, -0.0}), {0, -0.0}},
      {"sqrt(-inf + 1i)", Portable::sqrt({-kInf, 1}), {0, kInf}},
      {"sqrt(1 + inf i)", Portable::sqrt({1, kInf}), {kInf, kInf}},
      {"sqrt(2i)", Portable::sqrt({0, 2}), {1, 1}},
      {"sqrt(3 + 4i)", Portable::sqrt({3, 4}), {2, 1}},
      {"(inf + 0i)(1 + 1i)", Portable::mul({kInf, 0}, {1, 1}), {kInf, kInf}},
      {"(inf + inf i)(0 + 1i)", Portable::mul({kInf, kInf}, {0, 1}), {-kInf, kInf}},
      {"(1e300 + 1e300i)(1e300 + 1e300i)",
       Portable::mul({1e300, 1e300}, {1e300, 1e300}),
       {kNaN, kInf}},
      {"(1 + 1i) / 0", Portable::div({1, 1}, {0.0, 0.0}), {kInf, kInf}},
      {"(1 + 1i) / -0", Portable::div({1, 1}, {-0.0, 0.0}), {-kInf, -kInf}},
      {"(inf + 0i) / (1 + 1i)", Portable::div({kInf, 0}, {1, 1}), {kInf, -kInf}},
      {"(1 + 1i) / (inf + 0i)", Portable::div({1, 1}, {kInf, 0}), {0, 0}},
      // Subnormal divisor parts, whose squares the plain formula would lose.
      {"2^-1000 / (2^-1060 + 2^-1060 i)",
       Portable::div({0x1p-1000, 0}, {0x1p-1060, 0x1p-1060}),
       {0x1p59, -0x1p59}},
      {"hypot(inf, NaN)", {Portable::hypot(kInf, kNaN), 0}, {kInf, 0}},
      {"hypot(3 2^1000, 4 2^1000)", {Portable::hypot(0x3p1000, 0x4p1000), 0}, {0x5p1000, 0}},
      {"hypot(3e-320, 4e-320)", {Portable::hypot(3e-320, 4e-320), 0}, {5e-320, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(same(c.got.real(), c.want.real())) << hex(c.got.real());
    EXPECT_TRUE(same(c.got.imag(), c.want.imag())) << hex(c.got.imag());
  }
}

// 2^x against exp2l rounded to double, where exp2l's own error (an ulp or so of a long double,
// at least 11 bits beyond a double's) cannot move the rounding: cases closer than 2^-8 of an
// ulp to a halfway point are left out, and there are few of them. Whole x must give the power
// exactly; the bit crusher's depths (1 to 64 bits) are drawn most.
TEST(PortableMath, PowerOfTwoIsCorrectlyRounded) {
  struct Range {
    const char* name;
    double lo, hi;
    long count;
  };
  const Range ranges[] = {
      {"bit depths", 1, 64, 300'000},
      {"fractions", -1, 1, 100'000},
      {"tiny", -1e-10, 1e-10, 20'000},
      {"normal results", -1021, 1023.999, 100'000},
  };
  Random g{20261214};
  for (const Range& r : ranges) {
    long differ = 0, doubtful = 0;
    std::string first;
    for (long n = 0; n < r.count; ++n) {
      const double x = uniform(g, r.lo, r.hi);
      const long double ref = exp2l(static_cast<long double>(x));
      const double want = static_cast<double>(ref);
      // Where ref lies between the doubles around it, in their spacing.
      const double other = ref > want ? std::nextafter(want, kInf) : std::nextafter(want, -kInf);
      const long double offset = (ref - want) / (static_cast<long double>(other) - want);
      if (offset > 0.5L - 0x1p-8L) {
        ++doubtful;
        continue;
      }
      const double got = Portable::exp2(x);
      if (!same(got, want) && differ++ == 0)
        first = "exp2(" + hex(x) + ") = " + hex(got) + ", exp2l gives " + hex(want);
    }
    EXPECT_EQ(differ, 0) << r.name << ", " << r.count << " inputs; first: " << first;
    EXPECT_LT(doubtful, r.count / 100) << r.name;
  }
}

TEST(PortableMath, PowerOfTwoExactAndSpecialValues) {
  for (int n = -1074; n <= 1023; ++n) {
    ASSERT_TRUE(same(Portable::exp2(n), std::ldexp(1.0, n))) << n;
  }
  struct Case {
    double x, want;
  };
  const Case cases[] = {
      // Square roots are correctly rounded everywhere.
      {0.5, std::sqrt(2.0)},
      {-0.5, std::sqrt(0.5)},
      {10.5, 1024 * std::sqrt(2.0)},
      // Typed bit depths whose grids differed between processors.
      {1.4414, 0x1.5ba0bd0845abp+1},
      {2.4944, 0x1.68a2d74df85ddp+2},
      {0x1.fffffffffffffp+5, 0x1.fffffffffffd4p+63},
      {0x1.fffffffffffffp+9, 0x1.ffffffffffd3ap+1023},
      {1024, kInf},
      {1e300, kInf},
      {kInf, kInf},
      {-kInf, 0},
      {-1075, 0},
      {-1074.5, 0x1p-1074},
      {-1e-17, 1},
      {1e-300, 1},
      {0.0, 1},
      {-0.0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(Portable::exp2(c.x), c.want))
        << "exp2(" << hex(c.x) << ") = " << hex(Portable::exp2(c.x)) << ", not " << hex(c.want);
  }
  EXPECT_TRUE(std::isnan(Portable::exp2(kNaN)));
  EXPECT_TRUE(std::isnan(Portable::exp2(-kNaN)));
}

}  // namespace
