#pragma once

// Twofold precision: a value as the unevaluated sum hi + lo, |lo| at most
// half an ulp of hi, about 106 significant bits from plain double
// operations, so that results do not depend on the processor (no extended
// formats, no fused multiply-add). The building blocks recover the rounding
// error of one sum or product exactly (Knuth's and Dekker's), with
// Veltkamp's split for products. Callers build their own sums and products
// of twofold values on these, each with the rounding its use was checked
// with.

namespace Dsp {
namespace Exact {

struct Twofold {
  double hi = 0.0, lo = 0.0;
};

// a + b with |a| >= |b| (or a zero).
inline Twofold orderedSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a + b, either larger.
inline Twofold exactSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a as 26 and 27 significant bits (|a| far below the overflow threshold).
inline void splitHalves(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

// a * b and its rounding error.
inline Twofold exactProduct(double a, double b) {
  const double p = a * b;
  double ah, al, bh, bl;
  splitHalves(a, ah, al);
  splitHalves(b, bh, bl);
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

}  // namespace Exact
}  // namespace Dsp
