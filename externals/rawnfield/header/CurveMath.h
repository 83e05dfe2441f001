#pragma once

#include <cfloat>
#include <cmath>
#include <cstring>

#include "../DspLib/WideLanes.h"

#if defined(__GNUC__)
#define RN_INLINE inline __attribute__((always_inline))
#else
#define RN_INLINE inline
#endif

// Small value rules shared by everything that stores distortion curves.
namespace Rawnfield {
namespace CurveMath {

constexpr double kPi = 3.141592653589793;
// Multiples of pi as the curve formulas write them out (not computed, so the
// curves stay bit-exact).
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kFourPi = 12.566370614359172;
constexpr double kEightPi = 25.132741228718345;

// Limits v to [-1, 1]; NaN passes through (callers sanitise first).
inline double clampUnit(double v) {
  return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

// clampUnit as its mean over the step from p to u: the difference of its
// antiderivative (v^2 / 2 within, |v| - 1/2 beyond) over the step, or,
// where the step is too short for that difference to be exact, clampUnit
// of the midpoint. Run sample by sample, its corners spray far fewer
// harmonics than clampUnit's (it lags by half a sample).
inline double limitedMean(double u, double p) {
  const auto integral = [](double v) {
    const double a = std::fabs(v);
    return a <= 1.0 ? 0.5 * v * v : a - 0.5;
  };
  const double d = u - p;
  if (std::fabs(d) < 1e-6) return clampUnit(0.5 * (u + p));
  const double y = (integral(u) - integral(p)) / d;
  return std::isfinite(y) ? y : clampUnit(u);
}

// NaN and infinities become 0, everything else is kept.
inline double finiteOrZero(double v) {
  return std::isfinite(v) ? v : 0.0;
}

// Limits v to [0, 1]; NaN becomes 0 so it can safely pick an index.
inline double clampPosition(double v) {
  if (!(v >= 0.0)) return 0.0;
  return v > 1.0 ? 1.0 : v;
}

// The straight line from -1 to +1 over n points: entry i = i * (2/(n-1)) - 1.
// A single point holds -1 (there is no step to take).
inline void fillRamp(double* d, int n) {
  const double step = n > 1 ? 2.0 / (n - 1) : 0.0;
  for (int i = 0; i < n; ++i) d[i] = static_cast<double>(i) * step + (-1.0);
}

// Copies n values with NaN and infinities made 0, then clamped to [-1, 1]:
// how whole curves enter a table.
inline void loadClamped(double* dst, const double* src, int n) {
  using namespace Dsp;
  // Two at a time, the same values: non-finite lanes to +0, then
  // max(v, -1) and min(v, 1) as clampUnit compares.
  const Lanes lo = splat(-1.0), hi = splat(1.0), largest = splat(DBL_MAX);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const Lanes v = loadLanes(src + i);
    const Lanes finite = keepWhere(lessEqual(absLanes(v), largest), v);
    storeLanes(dst + i, minLanes(maxLanes(finite, lo), hi));
  }
  for (; i < n; ++i) dst[i] = clampUnit(finiteOrZero(src[i]));
}

// Scales the curve to peak 1 (clamped); a curve of no height stays.
inline void normalise(double* t, int n) {
  constexpr double kEpsilon = 2.220446049250313e-16;
  double peak = 0.0;
  for (int i = 0; i < n; ++i) peak = std::fabs(t[i]) > peak ? std::fabs(t[i]) : peak;
  if (peak <= kEpsilon) return;
  const double g = 1.0 / peak;
  for (int i = 0; i < n; ++i) t[i] = clampUnit(t[i] * g);
}

// cos at every lane width: the library's, lane by lane, so that the wide
// loops give the bits of the one-sample paths.
inline double cosine(double x) {
  return std::cos(x);
}

// x by reference: a wide vector passed by value to a function built for
// narrower registers would change the calling convention.
template <double (*f)(double), class V>
RN_INLINE void eachLane(V& x) {
  constexpr int kLanes = sizeof(V) / sizeof(double);
  double v[kLanes];
  std::memcpy(v, &x, sizeof v);
  for (int i = 0; i < kLanes; ++i) v[i] = f(v[i]);
  std::memcpy(&x, v, sizeof x);
}

RN_INLINE Dsp::Lanes cosine(Dsp::Lanes x) {
  eachLane<cosine>(x);
  return x;
}

#if defined(DSP_WIDE_LANES)
RN_INLINE DSP_WIDE Dsp::Quad cosine(Dsp::Quad x) {
  eachLane<cosine>(x);
  return x;
}
RN_INLINE DSP_WIDEST Dsp::Oct cosine(Dsp::Oct x) {
  eachLane<cosine>(x);
  return x;
}
#endif

}  // namespace CurveMath
}  // namespace Rawnfield
