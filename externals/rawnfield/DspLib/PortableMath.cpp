#include "PortableMath.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ExactSums.h"

// Every expression here is evaluated as written: the library is built with -ffp-contract=off
// and without fast-math, so no multiply and add fuse and nothing is reordered. A power of two
// scales by a product, which rounds once like scalbn would.

namespace Dsp {
namespace Portable {

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isSignalingNaN(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint64_t quiet = std::uint64_t(1) << 51;
  return std::isnan(v) && (bits & quiet) == 0;
}

// hypot's thresholds: above kLarge the parts are scaled down by kScale, below kTiny up by its
// inverse; a part under kEps times the other is lost in the sum.
const double kScale = 0x1p-600;
const double kLarge = 0x1p+511;
const double kTiny = 0x1p-459;
const double kEps = 0x1p-54;

// sqrt(ax^2 + ay^2) for ax >= ay >= 0 whose squares and difference neither overflow nor
// underflow: the rounded square root, then one correction step from the rounding errors of the
// squares, which it recovers without a fused multiply-add.
double hypotKernel(double ax, double ay) {
  double h = std::sqrt(ax * ax + ay * ay);
  double t1, t2;
  if (h <= 2.0 * ay) {
    const double delta = h - ay;
    t1 = ax * (2.0 * delta - ax);
    t2 = (delta - 2.0 * (ax - ay)) * delta;
  } else {
    const double delta = h - ax;
    t1 = 2.0 * delta * (ax - 2.0 * ay);
    t2 = (4.0 * delta - ay) * ay + delta * delta;
  }
  h -= (t1 + t2) / (2.0 * h);
  return h;
}

// The quotient's scaling, before Smith's formulas, by the divisor's part of the larger
// magnitude: near the largest double all four parts are halved; a tiny divisor, or a tiny
// dividend part beside moderate others, has them all multiplied by 2^52 (1: left as they are).
const double kBig = DBL_MAX / 2;
const double kMin = DBL_MIN;
const double kMin2 = DBL_EPSILON;
const double kMinScale = 1 / DBL_EPSILON;
const double kMax2 = kBig * kMin2;

double quotientScale(double a, double b, double larger) {
  const double l = std::fabs(larger);
  if (l >= kBig) return 0.5;
  if (l < kMin2) return kMinScale;
  if ((std::fabs(a) < kMin && std::fabs(b) < kMax2 && l < kMax2) ||
      (std::fabs(b) < kMin && std::fabs(a) < kMax2 && l < kMax2))
    return kMinScale;
  return 1;
}

// Twofold precision for exp2 (see ExactSums.h).
using Exact::exactProduct;
using Exact::exactSum;
using Exact::orderedSum;
using Exact::Twofold;

Twofold plus(Twofold a, Twofold b) {
  Twofold s = exactSum(a.hi, b.hi);
  const Twofold t = exactSum(a.lo, b.lo);
  s.lo = s.lo + t.hi;
  s = orderedSum(s.hi, s.lo);
  s.lo = s.lo + t.lo;
  return orderedSum(s.hi, s.lo);
}

Twofold times(Twofold a, Twofold b) {
  Twofold p = exactProduct(a.hi, b.hi);
  p.lo = p.lo + (a.hi * b.lo + a.lo * b.hi);
  return orderedSum(p.hi, p.lo);
}

// a / k for a small whole k.
Twofold over(Twofold a, double k) {
  const double q = a.hi / k;
  const Twofold back = exactProduct(q, k);
  const double rest = ((a.hi - back.hi) - back.lo) + a.lo;
  return orderedSum(q, rest / k);
}

// ln 2 to twofold precision.
const Twofold kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

// e^r for |r| < 1/2 to about 100 bits: the series of e^(r/16) to its 16th power of r/16
// (whose next term is below 2^-110), squared four times.
Twofold expKernel(Twofold r) {
  const Twofold s = {r.hi * 0x1p-4, r.lo * 0x1p-4};
  Twofold t = {1.0, 0.0};
  for (int k = 16; k >= 1; --k) t = plus({1.0, 0.0}, over(times(s, t), k));
  for (int i = 0; i < 4; ++i) t = times(t, t);
  return t;
}

}  // namespace

double hypot(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    if ((std::isinf(x) || std::isinf(y)) && !isSignalingNaN(x) && !isSignalingNaN(y)) return kInf;
    return x + y;
  }
  x = std::fabs(x);
  y = std::fabs(y);
  const double ax = x < y ? y : x;
  const double ay = x < y ? x : y;
  if (ax > kLarge) {
    if (ay <= ax * kEps) return ax + ay;
    return hypotKernel(ax * kScale, ay * kScale) / kScale;
  }
  if (ay < kTiny) {
    if (ax >= ay / kEps) return ax + ay;
    return hypotKernel(ax / kScale, ay / kScale) * kScale;
  }
  if (ay <= ax * kEps) return ax + ay;
  return hypotKernel(ax, ay);
}

double exp2(double x) {
  if (std::isnan(x)) return x + x;
  if (x >= 1024.0) return kInf;
  if (x < -1080.0) return 0.0;
  // x = n + f with n the nearest whole number and |f| <= 1/2, both exact (x and n are within
  // a factor of two of each other, or n is 0); 2^f = e^(f ln 2).
  const double n = std::round(x);
  const double f = x - n;
  if (f == 0.0) return std::ldexp(1.0, static_cast<int>(n));
  const Twofold r = plus(exactProduct(f, kLn2.hi), {f * kLn2.lo, 0.0});
  const Twofold p = expKernel(r);
  // hi is p rounded to a double; scaling by 2^n is exact unless the result is subnormal.
  return std::ldexp(p.hi, static_cast<int>(n));
}

complex_t sqrt(const complex_t& z) {
  double re = z.real(), im = z.imag();

  if (!std::isfinite(re) || !std::isfinite(im)) {
    if (std::isinf(im)) return complex_t(kInf, im);
    if (std::isinf(re)) {
      if (re < 0) return complex_t(std::isnan(im) ? kNaN : 0, std::copysign(kInf, im));
      return complex_t(re, std::isnan(im) ? kNaN : std::copysign(0.0, im));
    }
    return complex_t(kNaN, kNaN);
  }

  if (im == 0) {
    if (re < 0) return complex_t(0, std::copysign(std::sqrt(-re), im));
    return complex_t(std::fabs(std::sqrt(re)), std::copysign(0.0, im));
  }
  if (re == 0) {
    const double r = std::fabs(im) >= 2 * DBL_MIN ? std::sqrt(0.5 * std::fabs(im))
                                                  : 0.5 * std::sqrt(2 * std::fabs(im));
    return complex_t(r, std::copysign(r, im));
  }

  // Away from the ends of the range: parts near the largest double are divided by 4 (the root
  // then comes out halved), parts both near the smallest normal multiplied by 2^54.
  int scale = 0;
  if (std::fabs(re) > DBL_MAX / 4) {
    scale = 1;
    re = re * 0.25;
    im = im * 0.25;
  } else if (std::fabs(im) > DBL_MAX / 4) {
    scale = 1;
    re = std::fabs(re) >= 4 * DBL_MIN ? re * 0.25 : 0;
    im = im * 0.25;
  } else if (std::fabs(re) < 2 * DBL_MIN && std::fabs(im) < 2 * DBL_MIN) {
    scale = -27;
    re = re * 0x1p54;
    im = im * 0x1p54;
  }

  // The larger of the root's parts from d + |re|, the other from 2 Re Im = im, which avoids
  // the cancellation in d - |re|.
  const double d = hypot(re, im);
  double r, s;
  if (re > 0) {
    r = std::sqrt(0.5 * (d + re));
    if (scale == 1 && std::fabs(im) < 1) {
      s = im / r;  // halving s would underflow once it is scaled back
      r = r * 2;
      scale = 0;
    } else {
      s = 0.5 * (im / r);
    }
  } else {
    s = std::sqrt(0.5 * (d - re));
    if (scale == 1 && std::fabs(im) < 1) {
      r = std::fabs(im / s);
      s = s * 2;
      scale = 0;
    } else {
      r = std::fabs(0.5 * (im / s));
    }
  }
  if (scale == 1) {
    r = r * 2;
    s = s * 2;
  } else if (scale != 0) {
    r = r * 0x1p-27;
    s = s * 0x1p-27;
  }
  return complex_t(r, std::copysign(s, im));
}

complex_t detail::recoverProduct(double a, double b, double c, double d) {
  // Only called when both parts of a c - b d + i (a d + b c) came out NaN. An infinite factor
  // is "boxed" to its direction (its parts 0 or +-1, a NaN part of the other factor 0); with
  // neither factor infinite, a product that overflowed counts the same way.
  const double ac = a * c, bd = b * d, ad = a * d, bc = b * c;
  auto box = [](double v) { return std::copysign(std::isinf(v) ? 1.0 : 0.0, v); };
  auto zeroNaN = [](double& v) {
    if (std::isnan(v)) v = std::copysign(0.0, v);
  };
  bool recalc = false;
  if (std::isinf(a) || std::isinf(b)) {
    a = box(a);
    b = box(b);
    zeroNaN(c);
    zeroNaN(d);
    recalc = true;
  }
  if (std::isinf(c) || std::isinf(d)) {
    c = box(c);
    d = box(d);
    zeroNaN(a);
    zeroNaN(b);
    recalc = true;
  }
  if (!recalc && (std::isinf(ac) || std::isinf(bd) || std::isinf(ad) || std::isinf(bc))) {
    zeroNaN(a);
    zeroNaN(b);
    zeroNaN(c);
    zeroNaN(d);
    recalc = true;
  }
  if (!recalc) return complex_t(kNaN, kNaN);
  return complex_t(kInf * (a * c - b * d), kInf * (a * d + b * c));
}

complex_t div(const complex_t& p, const complex_t& q) {
  double a = p.real(), b = p.imag(), c = q.real(), d = q.imag();
  const bool dLarger = std::fabs(c) < std::fabs(d);
  const double scale = quotientScale(a, b, dLarger ? d : c);
  if (scale != 1) {
    a = a * scale;
    b = b * scale;
    c = c * scale;
    d = d * scale;
  }
  double x, y;
  if (dLarger) {
    const double ratio = c / d;
    const double denom = (c * ratio) + d;
    if (std::fabs(ratio) > kMin) {
      x = ((a * ratio) + b) / denom;
      y = ((b * ratio) - a) / denom;
    } else {
      // The ratio is subnormal: a / d and b / d keep what it would lose.
      x = ((c * (a / d)) + b) / denom;
      y = ((c * (b / d)) - a) / denom;
    }
  } else {
    const double ratio = d / c;
    const double denom = (d * ratio) + c;
    if (std::fabs(ratio) > kMin) {
      x = ((b * ratio) + a) / denom;
      y = (b - (a * ratio)) / denom;
    } else {
      x = (a + (d * (b / c))) / denom;
      y = (b - (d * (a / c))) / denom;
    }
  }

  // NaN in both parts: a nonzero value over 0, an infinite value over a finite one, or a finite
  // value over an infinite one, whose results are infinite, infinite and zero.
  if (std::isnan(x) && std::isnan(y)) {
    if (c == 0.0 && d == 0.0 && (!std::isnan(a) || !std::isnan(b))) {
      x = std::copysign(kInf, c) * a;
      y = std::copysign(kInf, c) * b;
    } else if ((std::isinf(a) || std::isinf(b)) && std::isfinite(c) && std::isfinite(d)) {
      a = std::copysign(std::isinf(a) ? 1.0 : 0.0, a);
      b = std::copysign(std::isinf(b) ? 1.0 : 0.0, b);
      x = kInf * (a * c + b * d);
      y = kInf * (b * c - a * d);
    } else if ((std::isinf(c) || std::isinf(d)) && std::isfinite(a) && std::isfinite(b)) {
      c = std::copysign(std::isinf(c) ? 1.0 : 0.0, c);
      d = std::copysign(std::isinf(d) ? 1.0 : 0.0, d);
      x = 0.0 * (a * c + b * d);
      y = 0.0 * (b * c - a * d);
    }
  }
  return complex_t(x, y);
}

}  // namespace Portable
}  // namespace Dsp
