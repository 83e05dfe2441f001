/*
 * Adds a shaped bump to each sample's magnitude and keeps its sign, reshaping the level curve
 * inside a window of width peakWidth. The amount e places that window at lower edge (1-e)(1-w): at
 * e = 1 it covers 0..w, at e = 0 it covers 1-w..1, and the bump height grows with e. process
 * smooths the amount frame by frame while it or the fade moves, or while modulation is given. It
 * then handles the settled rest two samples at a time through LaneShape, which repeats shape lane
 * by lane.
 */
#include "DynShaper.h"

#include <algorithm>
#include <cmath>

#include "../DspLib/Lanes.h"
#include "CurveMath.h"
#include "Settling.h"

namespace Rawnfield {

namespace {

// floor(k x min(v, 1) + 0.5), 0 for negative (or NaN) settings.
uint32_t selection(double v, int k) {
  // For example, v = 0.6 with k = 2 gives floor(1.7) = 1, and v = 0.75 gives 2; values above 1
  // count as 1.
  const double c = std::min(v, 1.0);
  if (!(c >= 0.0)) return 0;
  return static_cast<uint32_t>(std::floor(k * c + 0.5));
}

// sin(pi p) for p in [0, 1] as cos(pi (p - 1/2)), by its series up to the
// 14th power: the first term left out is below 7e-11 at the ends.
constexpr double kCosSeries[8] = {
    1.0,           -1.0 / 2.0,       1.0 / 24.0,        -1.0 / 720.0,
    1.0 / 40320.0, -1.0 / 3628800.0, 1.0 / 479001600.0, -1.0 / 87178291200.0};

template <class T>
T quickSinPi(T p, T half, T pi) {
  // Horner's scheme on v² evaluates the even series from the 14th power down; p = 0.5 gives v = 0
  // and exactly 1.
  const T v = (p - half) * pi;
  const T v2 = v * v;
  T sum = v2 * kCosSeries[7] + kCosSeries[6];
  for (int i = 5; i >= 0; --i) sum = sum * v2 + kCosSeries[i];
  return sum;
}

bool saturates(uint32_t mode) {
  return mode == kShaperSaturated || mode == kShaperBoostSaturated;
}

bool boosts(uint32_t mode) {
  return mode == kShaperBoost || mode == kShaperBoostSaturated;
}

}  // namespace

DynShaper::~DynShaper() {}

void DynShaper::setAmount(double v) {
  // The control is squared, so 0.5 gives 0.25; a non-finite value sets 0, which process treats as
  // off.
  amount = std::isfinite(v) ? v * v : 0.0;
}

void DynShaper::setType(double v) {
  type = selection(v, 2);
}

void DynShaper::setMode(double v) {
  mode = selection(v, 3);
}

void DynShaper::setApplyMode(double v) {
  applyMode = static_cast<int32_t>(selection(v, 2));
}

const char* DynShaper::getShaperText() const {
  switch (type) {
    case kShaperTriangle:
      return "Triangle";
    case kShaperPulse:
      return "Pulse";
    default:
      return "Sine";
  }
}

const char* DynShaper::getModeText() const {
  switch (mode) {
    case kShaperSaturated:
      return "Sat.Shaper";
    case kShaperBoost:
      return "Boost Shaper";
    case kShaperBoostSaturated:
      return "Boost+Sat.Shaper";
    default:
      return "Shaper";
  }
}

double DynShaper::shape(double x, double e) const {
  const double w = peakWidth;
  // A zero amount or width returns the input unchanged, as do samples on a side that applyMode
  // excludes.
  if (e == 0.0 || w == 0.0) return x;
  if (x < 0.0 && applyMode == kApplyPositive) return x;
  if (x >= 0.0 && applyMode == kApplyNegative) return x;
  const double a = std::fabs(x);
  const double s = UnitMath::signOf(x);
  // Example: w = 0.5 and e = 1 give lo = 0 and hi = 0.5; a = 0.25 then has p = 0.5, where the sine
  // profile peaks at 1.
  const double mid = w / 2.0 + (1.0 - e) * (1.0 - w);
  const double lo = mid - w / 2.0;
  const double hi = mid + w / 2.0;
  // Outside the window p is 0, which makes every profile 0 there, so no bump is added.
  const double p = lo < a && a < hi ? (a - lo) / w : 0.0;
  double profile;
  switch (type) {
    case kShaperSine:
      if (!quickSine)
        profile = std::sin(CurveMath::kPi * p);
      else
        profile = lo < a && a < hi ? quickSinPi(p, 0.5, CurveMath::kPi) : 0.0;
      break;
    case kShaperTriangle:
      // The triangle rises to 1 at p = 0.5 and falls back: p = 0.25 and p = 0.75 both give 0.5.
      profile = p < 0.5 ? 2.0 * p : (p - 0.5) * -2.0 + 1.0;
      break;
    case kShaperPulse:
      // The pulse is 1 on the first half of the window only.
      profile = 0.0 < p && p < 0.5 ? 1.0 : 0.0;
      break;
    default:
      profile = 0.0;
      break;
  }
  double bump = e * kShapeGain * profile;
  if (invert) bump = -bump;
  if (saturates(mode)) {
    // Limited from above only: an inverted bump passes as it is.
    const double limited = e * kMaxShapeSat * bump;
    bump = limited < 1.0 ? limited : 1.0;
  }
  return s * (a + bump);
}

namespace {

using namespace Dsp;

// DynShaper::shape for two samples of one channel at a fixed amount e: the
// same operations lane by lane, the sine taken only where a lane is inside
// the window.
struct LaneShape {
  // The window edges and flags are fixed per block, as the vector path uses one amount for every
  // frame it handles.
  LaneShape(const DynShaper& d, double amount)
      : e(amount),
        w(d.peakWidth),
        pass(e == 0.0 || w == 0.0),
        type(d.type),
        invert(d.invert),
        saturate(saturates(d.mode)),
        applyMode(d.applyMode),
        quick(d.quickSine) {
    const double mid = w / 2.0 + (1.0 - e) * (1.0 - w);
    lo = mid - w / 2.0;
    hi = mid + w / 2.0;
  }

  Lanes operator()(Lanes x) const {
    if (pass) return x;
    const Lanes zero = splat(0.0), one = splat(1.0);
    const Lanes a = absLanes(x);
    // Zero counts as positive here.
    const Lanes sign = select(lessThan(x, zero), splat(-1.0), one);
    const LaneMask inside = maskAnd(lessThan(splat(lo), a), lessThan(a, splat(hi)));
    Lanes profile = zero;
    // When neither lane is inside the window, no profile is computed and the bump stays 0.
    if (anyLane(inside)) {
      const Lanes p = select(inside, (a - splat(lo)) / splat(w), zero);
      switch (type) {
        case kShaperSine:
          if (!quick)
            profile =
                lanes(std::sin(CurveMath::kPi * lane0(p)), std::sin(CurveMath::kPi * lane1(p)));
          else
            profile = select(inside, quickSinPi(p, splat(0.5), splat(CurveMath::kPi)), zero);
          break;
        case kShaperTriangle:
          profile =
              select(lessThan(p, splat(0.5)), splat(2.0) * p, (p - splat(0.5)) * splat(-2.0) + one);
          break;
        case kShaperPulse:
          profile = select(maskAnd(lessThan(zero, p), lessThan(p, splat(0.5))), one, zero);
          break;
        default:
          break;
      }
    }
    Lanes bump = splat(e * DynShaper::kShapeGain) * profile;
    if (invert) bump = -bump;
    if (saturate) {
      const Lanes limited = splat(e * DynShaper::kMaxShapeSat) * bump;
      bump = select(lessThan(limited, one), limited, one);
    }
    const Lanes y = sign * (a + bump);
    // Excluded sides are restored after the full computation with a select, which gives the same
    // result as shape's early returns.
    if (applyMode == DynShaper::kApplyPositive) return select(lessThan(x, zero), x, y);
    if (applyMode == DynShaper::kApplyNegative) return select(greaterEqual(x, zero), x, y);
    return y;
  }

  double e, w, lo, hi;
  bool pass;
  uint32_t type;
  bool invert, saturate;
  int32_t applyMode;
  bool quick;
};

}  // namespace

void DynShaper::process(double** io, double* mod, int n) {
  if (isFadedOut() || amount == 0.0 || n < 1) return;
  if (!UnitMath::isBlock(io, n)) return;
  const bool boost = boosts(mode);
  double* left = io[0];
  double* right = io[1];
  // Frame by frame while the amount or the switching ramp moves, or with a
  // modulation. The frame whose step leaves the amount unchanged already
  // goes with the rest of the block: it takes the same value there.
  int i = 0;
  while (i < n) {
    const double last = amountSmoother.state;
    // ramp is true only while fadeGain lies strictly between 0 and 1.
    const bool ramp = fadeGain != 0.0 && fadeGain != 1.0;
    const double smoothed = amountSmoother.next(amount);
    if (!mod && !ramp && Settling::sameBits(smoothed, last)) break;
    double e = smoothed * fadeGain;
    if (mod) e = e * mod[i];
    if (boost) {
      const double g = e * kMaxBoostGain;
      left[i] = CurveMath::clampUnit(left[i] * g);
      right[i] = CurveMath::clampUnit(right[i] * g);
    }
    left[i] = shape(left[i], e);
    right[i] = shape(right[i], e);
    advanceFade();
    ++i;
  }
  // Every frame went one by one, as happens whenever mod is given, so nothing is left for the
  // vector path.
  if (i >= n) return;
  // From here the smoother has settled and the fade is not ramping, so one e and one LaneShape
  // serve every remaining frame, and the fade need not advance.
  const double e = amountSmoother.state * fadeGain;
  const LaneShape shapeTwo(*this, e);
  const Lanes g = splat(e * kMaxBoostGain);
  const Lanes lo = splat(-1.0), hi = splat(1.0);
  for (double* x : {left, right}) {
    int k = i;
    // Frames go two at a time; an odd last frame goes through the scalar shape.
    for (; k + 2 <= n; k += 2) {
      Lanes v = loadLanes(x + k);
      // clampUnit lane by lane, NaN passing.
      if (boost) v = minLanes(hi, maxLanes(lo, v * g));
      storeLanes(x + k, shapeTwo(v));
    }
    if (k < n) {
      if (boost) x[k] = CurveMath::clampUnit(x[k] * (e * kMaxBoostGain));
      x[k] = shape(x[k], e);
    }
  }
}

void DynShaper::updateGUIData(double* curve, int nCurve, double* wave, int nWave) const {
  // The GUI draws with the target amount rather than the smoothed one, and with no boost gain or
  // fade.
  const double e = amount;
  // x runs from -1 at i = 0 up to just below +1.
  if (curve)
    for (int i = 0; i < nCurve; ++i)
      curve[i] = shape((static_cast<double>(i) / nCurve - 0.5) * 2.0, e);
  // One full sine cycle spans the nWave points.
  if (wave)
    for (int j = 0; j < nWave; ++j) wave[j] = shape(std::sin(CurveMath::kTwoPi * j / nWave), e);
}

}  // namespace Rawnfield
