#pragma once

// The few numeric operations of the designs that the C library and the compiler's runtime
// would otherwise supply: hypot, the magnitude and the square root of a complex value, and the
// product and quotient of two complex values; and the power of two the bit crusher's grid
// takes from a fractional bit depth. Their system versions are built differently per
// processor (arm64's fuse multiplies and adds) and round differently in rare cases, which
// would give a design different coefficients on different processors. These are plain IEEE
// operations in a fixed order, built without contraction like the rest of the library, so they
// give the same results everywhere; the order is that of x86-64's system versions, whose
// results they reproduce bit for bit (NaN payloads aside).
//
// The designs call these for every hypot, std::abs and std::sqrt of a complex_t, and for every
// * and / whose operands are both complex, a real divided by a complex value included. A
// complex value times or over a real one is a product or quotient per part and stays as it is.

#include <cmath>

#include "Common.h"

namespace Dsp {
namespace Portable {

// sqrt(x^2 + y^2) within an ulp, without intermediate overflow or underflow: Borges' corrected
// square root of the sum of squares, with the parts scaled away from the ends of the range.
// Infinity when either argument is infinite, even with the other NaN.
double hypot(double x, double y);

// |z|.
inline double abs(const complex_t& z) {
  return hypot(z.real(), z.imag());
}

// The principal square root: its real part is never negative, its imaginary part has the sign
// of z's (a negative real with a -0 imaginary part gives the root below the axis).
complex_t sqrt(const complex_t& z);

namespace detail {
complex_t recoverProduct(double a, double b, double c, double d);
}

// a * b. When both parts come out NaN, an infinite factor or an overflowed product gives the
// infinite result C99 asks for.
inline complex_t mul(const complex_t& x, const complex_t& y) {
  const double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
  const double re = a * c - b * d;
  const double im = a * d + b * c;
  if (std::isnan(re) && std::isnan(im)) return detail::recoverProduct(a, b, c, d);
  return complex_t(re, im);
}

// 2^x, correctly rounded (bar inputs whose power lies within 2^-90 of a rounding boundary,
// and subnormal results, within an ulp). Exact for whole x; +inf from 1024 on, +0 below
// -1075, NaN for NaN. x86-64's C library rounds most fractional x the same way; arm64's, and
// x86-64's without fused multiply-add, differ from it in the last bit for a few percent of
// them, which is why the bit crusher takes this one.
double exp2(double x);

// a / b by Smith's ratio of the divisor's smaller part to its larger, with the parts first
// scaled away from overflow and underflow; division by 0 and infinite operands give the
// infinite or zero results C99 asks for.
complex_t div(const complex_t& a, const complex_t& b);

}  // namespace Portable
}  // namespace Dsp
