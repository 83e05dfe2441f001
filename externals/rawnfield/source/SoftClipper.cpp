/*
 * Applies an odd soft-clipping curve to stereo samples: identity below kneeLow, a quadratic knee
 * up to kneeHigh, then a line of slope 1/ratio through the threshold. process chooses a path.
 * Antialiased blocks replace each sample by the curve's mean between it and the previous input,
 * using the curve's antiderivative and a per-channel lastIn. Overlapping buffers go frame by
 * frame. Otherwise the limiter's smoothed threshold is stepped per frame until it stops moving,
 * and the rest runs several samples at a time on the widest lanes available. Make-up gain, times a
 * headroom factor, scales the finished samples.
 */
#include "SoftClipper.h"

#include <cmath>

#include "../DspLib/Lanes.h"
#include "../DspLib/WideLanes.h"
#include "Settling.h"

namespace Rawnfield {

namespace {

using namespace Dsp;

// SoftClipper::curve for two magnitudes with fixed settings. The divisions
// run only when a lane needs them (the knee is narrow and often empty).
struct LaneCurve {
  // Copies the settings once, so it holds the knee bounds current when it is built; process builds
  // it only after the limiter's glide loop has set them.
  explicit LaneCurve(const SoftClipper& c)
      : low(splat(c.kneeLow)),
        high(splat(c.kneeHigh)),
        threshold(splat(c.threshold)),
        ratio(splat(c.ratio)),
        halfWidth(splat(c.kneeWidth / 2.0)),
        twiceWidth(splat(2.0 * c.kneeWidth)),
        slope(splat(1.0 / c.ratio - 1.0)) {}

  // A NaN fails both comparisons and lands in the line branch, which keeps it NaN, as curveWith
  // does. With a knee width of zero no lane satisfies low <= a < high, so the knee's division by
  // twiceWidth is never selected.
  Lanes operator()(Lanes a) const {
    const LaneMask below = lessThan(a, low);
    const LaneMask knee = maskAnd(lessEqual(low, a), lessThan(a, high));
    // Above the knee, and NaN.
    const LaneMask above = maskNot(maskOr(below, knee));
    Lanes y = a;
    if (anyLane(above)) y = select(above, threshold + (a - threshold) / ratio, y);
    if (anyLane(knee)) {
      const Lanes d = (a - threshold) + halfWidth;
      y = select(knee, a + slope * d * d / twiceWidth, y);
    }
    return y;
  }

  Lanes low, high, threshold, ratio, halfWidth, twiceWidth, slope;
};

#if defined(DSP_WIDE_LANES)
// Four samples of one channel at a time, from..n, with LaneCurve's
// operations in the same order. Returns where it stopped.
DSP_WIDE int clipWide(const SoftClipper& c, const double* x, double* y, int from, int n,
                      bool makeUp, double gain) {
  const Quad low = splat4(c.kneeLow), high = splat4(c.kneeHigh), threshold = splat4(c.threshold);
  const Quad ratio = splat4(c.ratio), halfWidth = splat4(c.kneeWidth / 2.0);
  const Quad twiceWidth = splat4(2.0 * c.kneeWidth), slope = splat4(1.0 / c.ratio - 1.0);
  const Quad g = splat4(gain), zero = _mm256_setzero_pd();
  const Quad minus = splat4(-1.0), plus = splat4(1.0);
  int k = from;
  for (; k + 4 <= n; k += 4) {
    const Quad v = _mm256_loadu_pd(x + k);
    const Quad a = absQuad(v);
    const Quad below = _mm256_cmp_pd(a, low, _CMP_LT_OQ);
    const Quad knee =
        _mm256_and_pd(_mm256_cmp_pd(low, a, _CMP_LE_OQ), _mm256_cmp_pd(a, high, _CMP_LT_OQ));
    // XOR with all-ones bits negates the mask, so NaN lanes again take the line branch.
    const Quad above =
        _mm256_xor_pd(_mm256_or_pd(below, knee), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
    Quad r = a;
    if (anyQuad(above)) r = blendQuad(above, threshold + (a - threshold) / ratio, r);
    if (anyQuad(knee)) {
      const Quad d = (a - threshold) + halfWidth;
      r = blendQuad(knee, a + slope * d * d / twiceWidth, r);
    }
    // The sign comes from v < 0, so -0.0 and NaN inputs are multiplied by +1.
    r = blendQuad(_mm256_cmp_pd(v, zero, _CMP_LT_OQ), minus, plus) * r;
    _mm256_storeu_pd(y + k, makeUp ? r * g : r);
  }
  return k;
}

// The same eight samples at a time, the masks in mask registers.
DSP_WIDEST int clipWidest(const SoftClipper& c, const double* x, double* y, int from, int n,
                          bool makeUp, double gain) {
  const Oct low = splat8(c.kneeLow), high = splat8(c.kneeHigh), threshold = splat8(c.threshold);
  const Oct ratio = splat8(c.ratio), halfWidth = splat8(c.kneeWidth / 2.0);
  const Oct twiceWidth = splat8(2.0 * c.kneeWidth), slope = splat8(1.0 / c.ratio - 1.0);
  const Oct g = splat8(gain), zero = _mm512_setzero_pd();
  const Oct minus = splat8(-1.0), plus = splat8(1.0);
  int k = from;
  for (; k + 8 <= n; k += 8) {
    const Oct v = _mm512_loadu_pd(x + k);
    const Oct a = absOct(v);
    const __mmask8 below = _mm512_cmp_pd_mask(a, low, _CMP_LT_OQ);
    const __mmask8 knee =
        _mm512_cmp_pd_mask(low, a, _CMP_LE_OQ) & _mm512_cmp_pd_mask(a, high, _CMP_LT_OQ);
    const __mmask8 above = static_cast<__mmask8>(~(below | knee));
    Oct r = a;
    // _mm512_mask_blend_pd takes its second value where the mask bit is set, hence r first; the
    // sign blend below likewise puts minus second.
    if (above) r = _mm512_mask_blend_pd(above, r, threshold + (a - threshold) / ratio);
    if (knee) {
      const Oct d = (a - threshold) + halfWidth;
      r = _mm512_mask_blend_pd(knee, r, a + slope * d * d / twiceWidth);
    }
    r = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(v, zero, _CMP_LT_OQ), plus, minus) * r;
    _mm512_storeu_pd(y + k, makeUp ? r * g : r);
  }
  return k;
}
#endif

}  // namespace

// NaN leaves the threshold as it was; anything else is clamped to [kMinThreshold, kMaxThreshold].
void SoftClipper::setThreshold(double t) {
  if (std::isnan(t)) return;
  threshold = t < kMinThreshold ? kMinThreshold : (t > kMaxThreshold ? kMaxThreshold : t);
  if (autoMakeUp) updateMakeUpGain();
}

// The gain is the reciprocal of what the curve makes of kMaxAutoMakeUpSampleValue, so that value
// comes out at 1 before the headroom factor. The limiter at its default ratio measures against the
// curve settled on the threshold, not the present one, which may still be gliding.
void SoftClipper::updateMakeUpGain() {
  const double m = kMaxAutoMakeUpSampleValue;
  const bool limiterRan = mode == kModeLimiter && ratio == kDefaultLimiterRatio;
  const double top = limiterRan ? settledFullScale(threshold) : curve(std::fabs(m));
  makeUpGain = 1.0 / (UnitMath::signOf(m) * top);
}

double SoftClipper::curve(double a) const { return curveWith(a, threshold); }

double SoftClipper::curveWith(double a, double t) const {
  if (a < kneeLow) return a;
  if (kneeLow <= a && a < kneeHigh) {
    const double d = a - t + kneeWidth / 2.0;
    return a + (1.0 / ratio - 1.0) * d * d / (2.0 * kneeWidth);
  }
  return t + (a - t) / ratio;
}

// A fresh default clipper with only the threshold and limiter bounds set, so neither the present
// knee nor the smoother's state changes the full-scale value.
double SoftClipper::settledFullScale(double t) {
  SoftClipper settled;
  settled.threshold = t;
  settled.setLimiterBounds(t);
  return settled.curve(std::fabs(kMaxAutoMakeUpSampleValue));
}

// Centres the knee on s with the default width, narrowed to s when s is smaller: then the knee
// runs from s/2 to 3s/2, so for s >= 0 kneeLow never goes negative.
void SoftClipper::setLimiterBounds(double s) {
  ratio = kDefaultLimiterRatio;
  kneeWidth = kDefaultLimiterKneeWidth < s ? kDefaultLimiterKneeWidth : s;
  kneeLow = s - kneeWidth / 2.0;
  kneeHigh = s + kneeWidth / 2.0;
}

// Relies on setLimiterBounds(s) having just been called, since curveWith reads the knee fields.
void SoftClipper::glideFrame(double** in, double** out, int i, double s, bool makeUp,
                             double fullScale) {
  // The make-up of the curve settled on s, scaled as the set one is to the
  // curve settled on the threshold: where the glide ends the two meet.
  const double gain =
      makeUp ? makeUpGain * (fullScale / curveWith(std::fabs(kMaxAutoMakeUpSampleValue), s)) *
                   kMakeUpHeadRoomGainFactor
             : 1.0;
  for (int c = 0; c < 2; ++c) {
    const double x = in[c][i];
    const double y = UnitMath::signOf(x) * curveWith(std::fabs(x), s);
    out[c][i] = makeUp ? y * gain : y;
  }
}

void SoftClipper::processFrames(double** in, double** out, int n) {
  const bool limiter = mode == kModeLimiter;
  const bool makeUp = autoMakeUp;
  const double gain = makeUpGain * kMakeUpHeadRoomGainFactor;
  const double fullScale = limiter && makeUp ? settledFullScale(threshold) : 1.0;
  // The smoother advances once per frame; a frame where it moved goes through glideFrame, and once
  // it returns its previous state bit for bit the plain curve and fixed gain apply.
  for (int i = 0; i < n; ++i) {
    if (limiter) {
      const double last = thresholdSmoother.state;
      const double s = thresholdSmoother.next(threshold);
      setLimiterBounds(s);
      if (!Settling::sameBits(s, last)) {
        glideFrame(in, out, i, s, makeUp, fullScale);
        continue;
      }
    }
    for (int c = 0; c < 2; ++c) {
      const double x = in[c][i];
      const double y = UnitMath::signOf(x) * curve(std::fabs(x));
      out[c][i] = makeUp ? y * gain : y;
    }
  }
}

// Antiderivative from 0 of curveWith at magnitude a: a*a/2 below the knee (the knee formula also
// gives lo*lo/2 at a = lo), the knee's square plus c * (d1^3 - d0^3) / 3 inside it, then the
// knee's total plus the line's area. The curve being odd, F(|x|) serves negative x too.
double SoftClipper::integralWith(double a, double t) const {
  const double k = kneeWidth, lo = kneeLow, hi = kneeHigh;
  const double c = (1.0 / ratio - 1.0) / (2.0 * k);
  const auto knee = [&](double x) {
    const double d0 = lo - t + k / 2.0, d1 = x - t + k / 2.0;
    return 0.5 * x * x + c * (d1 * d1 * d1 - d0 * d0 * d0) / 3.0;
  };
  if (a < lo) return 0.5 * a * a;
  if (a < hi) return knee(a);
  // With kneeLow equal to kneeHigh, c is not finite, so the knee's total is taken as hi*hi/2
  // instead.
  const double top = lo < hi ? knee(hi) : 0.5 * hi * hi;
  return top + t * (a - hi) + ((a - t) * (a - t) - (hi - t) * (hi - t)) / (2.0 * ratio);
}

#if defined(DSP_WIDE_LANES)
// SoftClipper::integralWith, curveWith and processAntialiased's step for
// eight finite samples, lane by lane with the same operations.
struct ClipMeans {
  // Everything independent of the sample is broadcast once per call, including d0 cubed and the
  // integral up to kneeHigh from the scalar integralWith.
  __m512d t, k, lo, hi, ratio, c, d0Cubed, top, half, zero;
  DSP_WIDEST ClipMeans(const SoftClipper& s, double threshold) {
    const double kw = s.kneeWidth, l = s.kneeLow, h = s.kneeHigh;
    const double cc = (1.0 / s.ratio - 1.0) / (2.0 * kw);
    const double d0 = l - threshold + kw / 2.0;
    t = _mm512_set1_pd(threshold);
    k = _mm512_set1_pd(kw);
    lo = _mm512_set1_pd(l);
    hi = _mm512_set1_pd(h);
    ratio = _mm512_set1_pd(s.ratio);
    c = _mm512_set1_pd(cc);
    d0Cubed = _mm512_set1_pd(d0 * d0 * d0);
    top = _mm512_set1_pd(l < h ? s.integralWith(h, threshold) : 0.5 * h * h);
    half = _mm512_set1_pd(0.5);
    zero = _mm512_setzero_pd();
  }
  DSP_WIDEST __m512d integral(__m512d a) const {
    const __m512d square = _mm512_mul_pd(_mm512_mul_pd(half, a), a);
    const __m512d d1 = _mm512_add_pd(_mm512_sub_pd(a, t), _mm512_div_pd(k, _mm512_set1_pd(2.0)));
    const __m512d cube = _mm512_mul_pd(_mm512_mul_pd(d1, d1), d1);
    const __m512d knee = _mm512_add_pd(
        square, _mm512_div_pd(_mm512_mul_pd(c, _mm512_sub_pd(cube, d0Cubed)), _mm512_set1_pd(3.0)));
    const __m512d at = _mm512_sub_pd(a, t), ht = _mm512_sub_pd(hi, t);
    const __m512d above = _mm512_add_pd(
        _mm512_add_pd(top, _mm512_mul_pd(t, _mm512_sub_pd(a, hi))),
        _mm512_div_pd(_mm512_sub_pd(_mm512_mul_pd(at, at), _mm512_mul_pd(ht, ht)),
                      _mm512_mul_pd(_mm512_set1_pd(2.0), ratio)));
    const __mmask8 below = _mm512_cmp_pd_mask(a, lo, _CMP_LT_OQ);
    // Only a < hi is tested because the outer blend gives lanes below kneeLow the square anyway;
    // all three branches are computed in every lane.
    const __mmask8 inKnee = _mm512_cmp_pd_mask(a, hi, _CMP_LT_OQ);
    return _mm512_mask_blend_pd(below, _mm512_mask_blend_pd(inKnee, above, knee), square);
  }
  DSP_WIDEST __m512d curve(__m512d a) const {
    const __m512d d = _mm512_add_pd(_mm512_sub_pd(a, t), _mm512_div_pd(k, _mm512_set1_pd(2.0)));
    const __m512d slope = _mm512_sub_pd(_mm512_div_pd(_mm512_set1_pd(1.0), ratio), _mm512_set1_pd(1.0));
    const __m512d knee = _mm512_add_pd(
        a, _mm512_div_pd(_mm512_mul_pd(_mm512_mul_pd(slope, d), d), _mm512_mul_pd(_mm512_set1_pd(2.0), k)));
    const __m512d above = _mm512_add_pd(t, _mm512_div_pd(_mm512_sub_pd(a, t), ratio));
    const __mmask8 below = _mm512_cmp_pd_mask(a, lo, _CMP_LT_OQ);
    const __mmask8 inKnee = _mm512_cmp_pd_mask(a, hi, _CMP_LT_OQ) & _mm512_cmp_pd_mask(lo, a, _CMP_LE_OQ);
    return _mm512_mask_blend_pd(below, _mm512_mask_blend_pd(inKnee, above, knee), a);
  }
};

namespace {

DSP_WIDEST inline __m512d absOf(__m512d v) {
  return _mm512_castsi512_pd(
      _mm512_and_epi64(_mm512_castpd_si512(v), _mm512_set1_epi64(INT64_MAX)));
}

// Eight steps at a time from `from`; returns where it stopped.
DSP_WIDEST int clipMeansWidest(const SoftClipper& s, const double* in, double* out, int from, int n,
                               double t, bool makeUp, double gain, double* last, double* lastAt) {
  const ClipMeans m(s, t);
  const __m512d zero = _mm512_setzero_pd(), near = _mm512_set1_pd(1e-6), g = _mm512_set1_pd(gain);
  const __m512d minus = _mm512_set1_pd(-1.0), plus = _mm512_set1_pd(1.0);
  __m512d before = _mm512_set1_pd(*last), beforeAt = _mm512_set1_pd(*lastAt);
  int i = from;
  for (; i + 8 <= n; i += 8) {
    const __m512d raw = _mm512_loadu_pd(in + i);
    // x - x is zero only for finite x (infinity and NaN give NaN), so non-finite inputs become 0,
    // as in meanStep.
    const __mmask8 finite = _mm512_cmp_pd_mask(_mm512_sub_pd(raw, raw), zero, _CMP_EQ_OQ);
    const __m512d x = _mm512_mask_blend_pd(finite, zero, raw);
    const __m512d at = m.integral(absOf(x));
    // alignr over (x, before) by seven lanes yields before's lane 7 then x's lanes 0 to 6: each
    // lane's previous input, and below its previous integral, so each integral is computed once.
    const __m512d p = _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(x), _mm512_castpd_si512(before), 7));
    const __m512d pAt = _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(at), _mm512_castpd_si512(beforeAt), 7));
    const __m512d d = _mm512_sub_pd(x, p);
    __m512d y = _mm512_div_pd(_mm512_sub_pd(at, pAt), d);
    // Inputs under 1e-6 apart make the quotient unreliable, so those lanes take the signed curve
    // at the midpoint; the division still ran but is discarded.
    const __mmask8 close = _mm512_cmp_pd_mask(absOf(d), near, _CMP_LT_OQ);
    if (close) {
      const __m512d mid = _mm512_mul_pd(_mm512_set1_pd(0.5), _mm512_add_pd(x, p));
      const __m512d sign = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(mid, zero, _CMP_LT_OQ), plus, minus);
      y = _mm512_mask_blend_pd(close, y, _mm512_mul_pd(sign, m.curve(absOf(mid))));
    }
    if (makeUp) y = _mm512_mul_pd(y, g);
    _mm512_storeu_pd(out + i, y);
    before = x;
    beforeAt = at;
  }
  // The last input and its integral go back through the pointers so the scalar steps that follow
  // continue the chain.
  if (i > from) {
    alignas(64) double x[8], a[8];
    _mm512_store_pd(x, before);
    _mm512_store_pd(a, beforeAt);
    *last = x[7];
    *lastAt = a[7];
  }
  Dsp::leaveWideLanes();
  return i;
}

}  // namespace
#endif

void SoftClipper::meansFrom(const double* in, double* out, int from, int n, int c, double t,
                            bool makeUp, double gain, double* at, bool* known) {
  int i = from;
#if defined(DSP_WIDE_LANES)
  // Needs eight samples; it always leaves an integral for its last input, so known becomes true.
  if (Dsp::hasWidestLanes() && n - from >= 8) {
    double p = lastIn[c];
    double pAt = *known ? *at : integralWith(std::fabs(p), t);
    i = clipMeansWidest(*this, in, out, from, n, t, makeUp, gain, &p, &pAt);
    lastIn[c] = p;
    *at = pAt;
    *known = true;
  }
#endif
  for (; i < n; ++i) {
    const double y = meanStep(c, in[i], t, at, known);
    out[i] = makeUp ? y * gain : y;
  }
}

double SoftClipper::meanStep(int c, double x, double t, double* at, bool* known) {
  if (!std::isfinite(x)) x = 0.0;
  const double p = lastIn[c];
  lastIn[c] = x;
  // No integral is computed here, so the cache is marked stale and the next step recomputes its
  // start from lastIn.
  if (std::fabs(x - p) < 1e-6) {
    const double m = 0.5 * (x + p);
    *known = false;
    return UnitMath::signOf(m) * curveWith(std::fabs(m), t);
  }
  // Example: with both inputs below kneeLow the integral is a*a/2, so p = -0.1, x = 0.3 gives
  // (0.045 - 0.005) / 0.4 = 0.1, their mean.
  const double start = *known ? *at : integralWith(std::fabs(p), t);
  *at = integralWith(std::fabs(x), t);
  *known = true;
  return (*at - start) / (x - p);
}

void SoftClipper::processAntialiased(double** in, double** out, int n) {
  const bool limiter = mode == kModeLimiter;
  const bool makeUp = autoMakeUp;
  const double fullScale = limiter && makeUp ? settledFullScale(threshold) : 1.0;
  double t = threshold;
  double gain = makeUp ? makeUpGain * kMakeUpHeadRoomGainFactor : 1.0;
  // Each channel's integral at its last input, on the present curve: each
  // step then works out one integral, not two. The limiter's curve and
  // gain are worked out again only when its smoothed threshold moves; once
  // a step leaves it where it was it stays, and the rest of the block runs
  // one channel at a time.
  double at[2] = {0.0, 0.0};
  bool known[2] = {false, false};
  // Bulk per-channel work is allowed only when no output overwrites the other channel's input or
  // output.
  const bool apart = !UnitMath::overlaps(in[0], out[1], n) && !UnitMath::overlaps(in[1], out[0], n) &&
                     !UnitMath::overlaps(out[0], out[1], n);
  for (int i = 0; i < n; ++i) {
    bool settled = !limiter;
    if (limiter) {
      const double before = thresholdSmoother.state;
      const double s = thresholdSmoother.next(threshold);
      // A new t changes the curve, so cached integrals no longer match and are recomputed from
      // lastIn; the gain is worked out as glideFrame does.
      if (i == 0 || !Settling::sameBits(s, t)) {
        t = s;
        setLimiterBounds(t);
        if (makeUp)
          gain = makeUpGain * (fullScale / curveWith(std::fabs(kMaxAutoMakeUpSampleValue), t)) *
                 kMakeUpHeadRoomGainFactor;
        known[0] = known[1] = false;
      }
      settled = Settling::sameBits(s, before);
    }
    // Once the smoother stops moving, or with no limiter, frames i onward run per channel without
    // stepping the smoother again this block.
    if (settled && apart) {
      for (int c = 0; c < 2; ++c) meansFrom(in[c], out[c], i, n, c, t, makeUp, gain, &at[c], &known[c]);
      return;
    }
    for (int c = 0; c < 2; ++c) {
      const double y = meanStep(c, in[c][i], t, &at[c], &known[c]);
      out[c][i] = makeUp ? y * gain : y;
    }
  }
}

void SoftClipper::process(double** in, double** out, int n) {
  // Mode off writes nothing, leaving out as it was.
  if (mode == kModeOff) return;
  if (!UnitMath::isBlock(in, n) || !UnitMath::isBlock(out, n)) return;
  if (antialiased) {
    processAntialiased(in, out, n);
    return;
  }
  const bool limiter = mode == kModeLimiter;
  if (UnitMath::overlaps(in[0], out[1], n) || UnitMath::overlaps(in[1], out[0], n) ||
      UnitMath::overlaps(out[0], out[1], n)) {
    processFrames(in, out, n);
    return;
  }
  // The make-up gain multiplies each finished sample, as a pass of its own
  // over the block would.
  const bool makeUp = autoMakeUp;
  const double gain = makeUpGain * kMakeUpHeadRoomGainFactor;
  // The limiter's curve follows the smoothed threshold frame by frame
  // until a step leaves it unchanged; from that frame on it stays put, and
  // the rest of the block runs several samples at a time.
  int i = 0;
  if (limiter) {
    const double fullScale = makeUp ? settledFullScale(threshold) : 1.0;
    for (; i < n; ++i) {
      const double last = thresholdSmoother.state;
      const double s = thresholdSmoother.next(threshold);
      setLimiterBounds(s);
      // The frame where the smoother stops moving is not glided; it and the rest use the fixed
      // curve below.
      if (Settling::sameBits(s, last)) break;
      glideFrame(in, out, i, s, makeUp, fullScale);
    }
  }
  if (i >= n) return;
  const LaneCurve shape(*this);
  const Lanes g = splat(gain);
  const Lanes zero = splat(0.0), minus = splat(-1.0), plus = splat(1.0);
  for (int c = 0; c < 2; ++c) {
    const double* x = in[c];
    double* y = out[c];
    int k = i;
#if defined(DSP_WIDE_LANES)
    if (hasWidestLanes()) {
      k = clipWidest(*this, x, y, k, n, makeUp, gain);
      leaveWideLanes();
    } else if (hasWideLanes()) {
      k = clipWide(*this, x, y, k, n, makeUp, gain);
      leaveWideLanes();
    }
#endif
    // What the wide lanes left runs two at a time, then an odd last sample through the scalar
    // curve.
    for (; k + 2 <= n; k += 2) {
      const Lanes v = loadLanes(x + k);
      const Lanes r = select(lessThan(v, zero), minus, plus) * shape(absLanes(v));
      storeLanes(y + k, makeUp ? r * g : r);
    }
    for (; k < n; ++k) {
      const double r = UnitMath::signOf(x[k]) * curve(std::fabs(x[k]));
      y[k] = makeUp ? r * gain : r;
    }
  }
}

}  // namespace Rawnfield
