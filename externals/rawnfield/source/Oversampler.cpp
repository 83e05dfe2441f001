#include "Oversampler.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "../DspLib/Lanes.h"
#include "../DspLib/WideLanes.h"
#include "UnitMath.h"

#if defined(__GNUC__)
#define HB_UNROLL _Pragma("GCC unroll 8")
#define HB_INLINE inline __attribute__((always_inline))
#else
#define HB_UNROLL
#define HB_INLINE inline
#endif

namespace Rawnfield {

using namespace Dsp;

namespace {

constexpr int kOrder = OversamplerDesign::kOrder;
constexpr int kSteps = OversamplerDesign::kFactor;
static_assert(kOrder == 8 && kSteps == 8, "the kernels are written for eight steps of order 8");
// Input samples the down filter keeps, and the samples one kept output
// reads: its own frame and the seven before.
constexpr int kHeld = Oversampler::kHeldFrames * kSteps;
constexpr int kWindow = kHeld + kSteps;

// Recursion values and kept outputs below this magnitude become 0, which
// keeps silence exactly silent and the recursions out of the denormal
// range. The up-sampled outputs need no such rule: each is a sum of
// products of weights and recursion values that are 0 or above 2^-54, so
// it is 0 or far above the denormal range. Only the careful form flushes
// them (of infinities), with the limit times the factor they carry.
constexpr double kTiny = 0x1p-54;
constexpr double kUpTiny = kTiny * kSteps;
// While the recursions stay below this, no weighted sum of them can
// overflow; a value above it (or not finite) sends the block to the
// careful form.
constexpr double kLargest = 1e300;
// Frames of recursion values kept on the stack at once.
constexpr int kChunk = 64;

// ---------------------------------------------------------------------------
// What every width shares (two lanes: left and right side by side).

// Whole frames of samples (fixed-size copies, which the compiler inlines).
HB_INLINE void copyFrames(double* to, const double* from, int frames) {
  for (int f = 0; f < frames; ++f) std::memcpy(to + kSteps * f, from + kSteps * f, sizeof(double) * kSteps);
}

// The balanced sum every form uses, so that all of them round alike (one
// definition per lane type: wide vectors are not passed to functions
// without their target).
HB_INLINE Lanes sum8(const Lanes* t) {
  return ((t[0] + t[1]) + (t[2] + t[3])) + ((t[4] + t[5]) + (t[6] + t[7]));
}

// (a0, b0) and (a1, b1).
HB_INLINE Lanes lowPair(Lanes a, Lanes b) {
  return lanes(lane0(a), lane0(b));
}
HB_INLINE Lanes highPair(Lanes a, Lanes b) {
  return lanes(lane1(a), lane1(b));
}

// Magnitudes below `tiny` (and NaN) become +0.
HB_INLINE Lanes flushBelow(Lanes v, double tiny) {
  return keepWhere(greaterEqual(absLanes(v), splat(tiny)), v);
}
// The same, and infinities become +0 as well.
HB_INLINE Lanes flushAll(Lanes v, double tiny) {
  const Lanes a = absLanes(v);
  return keepWhere(maskAnd(greaterEqual(a, splat(tiny)), lessEqual(a, splat(DBL_MAX))), v);
}
HB_INLINE LaneMask tameLanes(Lanes v) {
  return lessEqual(absLanes(v), splat(kLargest));
}

// A recursion's values (the up filter's v, the down filter's kept outputs)
// for a stretch of up to kChunk frames, per channel, with the eight before
// the stretch in front.
struct Ring {
  static constexpr int kFront = kOrder;
  // From the oversampler's memory (newest first).
  void load(const double (*memory)[kOrder]) {
    for (int c = 0; c < 2; ++c)
      for (int j = 0; j < kOrder; ++j) v[c][kFront - 1 - j] = memory[c][j];
  }
  // The last eight values after `frames` frames of the stretch.
  void save(double (*memory)[kOrder], int frames) const {
    for (int c = 0; c < 2; ++c)
      for (int j = 0; j < kOrder; ++j) memory[c][j] = v[c][kFront + frames - 1 - j];
  }
  // The next stretch follows `frames` frames of this one.
  void advance(int frames) {
    for (int c = 0; c < 2; ++c) std::memmove(v[c], v[c] + frames, sizeof(double) * kFront);
  }
  // Value m of the stretch (m from -8 on), both channels.
  HB_INLINE Lanes pair(int m) const { return lanes(v[0][kFront + m], v[1][kFront + m]); }
  HB_INLINE void put(int m, Lanes s) {
    v[0][kFront + m] = lane0(s);
    v[1][kFront + m] = lane1(s);
  }
  double v[2][kFront + kChunk];
};

// One step of the recursion: value m from its input e and the eight before.
// The newest enters last.
struct Step {
  explicit Step(const OversamplerDesign& d) {
    for (int j = 0; j < kOrder; ++j) f[j] = splat(d.feedback[j]);
  }
  HB_INLINE Lanes next(Lanes e, const Ring& r, int m) const {
    Lanes acc = e + f[7] * r.pair(m - 8);
    HB_UNROLL
    for (int j = 7; j >= 2; --j) acc = acc + f[j - 1] * r.pair(m - j);
    return acc + f[0] * r.pair(m - 1);
  }
  Lanes f[kOrder];
};

// Eight steps at once: values m0 ... m0 + 7 from their inputs e and the
// eight before, kept in the ring (flushed); `tame` notes any value not so.
HB_INLINE void eightSteps(const OversamplerDesign& d, Ring& r, int m0, const Lanes* e,
                          LaneMask& tame) {
  Lanes h[kOrder];
  HB_UNROLL
  for (int j = 0; j < kOrder; ++j) h[j] = r.pair(m0 - 1 - j);
  HB_UNROLL
  for (int k = 0; k < kSteps; ++k) {
    Lanes t[kOrder], u[kSteps];
    HB_UNROLL
    for (int j = 0; j < kOrder; ++j) t[j] = splat(d.history[j][k]) * h[j];
    HB_UNROLL
    for (int i = 0; i < kSteps; ++i) u[i] = splat(d.impulse[i][k]) * e[i];
    const Lanes s = sum8(t) + sum8(u);
    tame = maskAnd(tame, tameLanes(s));
    r.put(m0 + k, flushBelow(s, kTiny));
  }
}

// One step, as the eight-step form leaves its values.
HB_INLINE void oneStep(const Step& step, Ring& r, int m, Lanes e, LaneMask& tame) {
  const Lanes s = step.next(e, r, m);
  tame = maskAnd(tame, tameLanes(s));
  r.put(m, flushBelow(s, kTiny));
}

// ---------------------------------------------------------------------------
// Up: per base-rate frame one recursion value v, and per output phase r a
// weighted sum of the last eight.

// The eight outputs of frame m (its recursion value in the ring), left and
// right side by side, one phase after the other; stored as two rows.
HB_INLINE void upFrame(const Lanes (*taps)[kSteps], const Ring& r, int m, double* ul, double* ur,
                       bool careful = false) {
  Lanes v[kOrder];
  HB_UNROLL
  for (int j = 0; j < kOrder; ++j) v[j] = r.pair(m - j);
  Lanes y[kSteps];
  HB_UNROLL
  for (int p = 0; p < kSteps; ++p) {
    Lanes t[kOrder];
    HB_UNROLL
    for (int j = 0; j < kOrder; ++j) t[j] = taps[j][p] * v[j];
    y[p] = careful ? flushAll(sum8(t), kUpTiny) : sum8(t);
  }
  HB_UNROLL
  for (int p = 0; p < kSteps; p += 2) {
    storeLanes(ul + kSteps * m + p, lowPair(y[p], y[p + 1]));
    storeLanes(ur + kSteps * m + p, highPair(y[p], y[p + 1]));
  }
}

struct UpTaps {
  explicit UpTaps(const OversamplerDesign& d) {
    for (int j = 0; j < kOrder; ++j)
      for (int p = 0; p < kSteps; ++p) t[j][p] = splat(d.up[j][p]);
  }
  Lanes t[kOrder][kSteps];
};

// A stretch of `frames` frames; false when a recursion value was not tame.
bool upNarrow(const OversamplerDesign& d, Ring& r, const double* il, const double* ir,
              double* ul, double* ur, int frames) {
  const UpTaps taps(d);
  const Step step(d);
  LaneMask tame = splatMask(-1);
  const int whole = frames / kSteps * kSteps;
  for (int m0 = 0; m0 < whole; m0 += kSteps) {
    Lanes e[kSteps];
    for (int i = 0; i < kSteps; ++i) e[i] = lanes(il[m0 + i], ir[m0 + i]);
    eightSteps(d, r, m0, e, tame);
    for (int i = 0; i < kSteps; ++i) upFrame(taps.t, r, m0 + i, ul, ur);
  }
  for (int m = whole; m < frames; ++m) {
    oneStep(step, r, m, lanes(il[m], ir[m]), tame);
    upFrame(taps.t, r, m, ul, ur);
  }
  return allLanes(tame);
}

// The careful form, for a block with a non-finite or overflowing value:
// step by step, a non-finite input enters as 0 and gives 0 at its own
// position, and every value is flushed of infinities too.
void upCareful(const OversamplerDesign& d, Ring& r, const double* il, const double* ir,
               double* ul, double* ur, int frames) {
  const UpTaps taps(d);
  const Step step(d);
  for (int m = 0; m < frames; ++m) {
    const bool finiteL = std::isfinite(il[m]), finiteR = std::isfinite(ir[m]);
    const Lanes e = lanes(finiteL ? il[m] : 0.0, finiteR ? ir[m] : 0.0);
    r.put(m, flushAll(step.next(e, r, m), kTiny));
    upFrame(taps.t, r, m, ul, ur, true);
    if (!finiteL) ul[kSteps * m] = 0.0;
    if (!finiteR) ur[kSteps * m] = 0.0;
  }
}

// ---------------------------------------------------------------------------
// Down: per kept output a weighted sum of the 64 input samples of its
// frame and the seven before (summed per phase over the frames, then over
// the phases), then the recursion.

// Where the kept outputs read their input: output m reads, for each lag
// j = 0 ... 7, the eight samples of input frame m - j. Frames before the
// block's first are the held ones. The first seven outputs reach back into
// them (EdgeRows); the rest read the block alone (BlockRows); a window of
// eight frames in one array serves the part frame and the careful form.
struct DownInput {
  // Input frame f (from -7 on) of channel c.
  HB_INLINE const double* frame(int c, int f) const {
    return f < 0 ? held[c] + kSteps * (f + Oversampler::kHeldFrames) : in[c] + kSteps * f;
  }
  const double* in[2];
  const double* held[2];
};
struct EdgeRows {
  HB_INLINE const double* row(int c, int m, int j) const { return input.frame(c, m - j); }
  const DownInput& input;
};
struct BlockRows {
  HB_INLINE const double* row(int c, int m, int j) const {
    return input.in[c] + kSteps * (m - j);
  }
  const DownInput& input;
};
struct WindowRows {
  HB_INLINE const double* row(int c, int, int j) const {
    return window[c] + kSteps * (kOrder - 1 - j);
  }
  const double* window[2];
};

// The weighted sum of kept output m for both channels, left and right side
// by side: phase p's sum over the frames, then the balanced sum of the
// eight phases.
template <class Rows>
HB_INLINE Lanes downSum(const OversamplerDesign& d, const Rows& rows, int m) {
  Lanes part[2];
  for (int c = 0; c < 2; ++c) {
    Lanes a[kSteps / 2];
    HB_UNROLL
    for (int p = 0; p < kSteps / 2; ++p) {
      Lanes t[kOrder];
      HB_UNROLL
      for (int j = 0; j < kOrder; ++j)
        t[j] = loadLanes(d.down[j] + 2 * p) * loadLanes(rows.row(c, m, j) + 2 * p);
      a[p] = sum8(t);
    }
    const Lanes low = lowPair(a[0], a[1]) + highPair(a[0], a[1]);
    const Lanes high = lowPair(a[2], a[3]) + highPair(a[2], a[3]);
    part[c] = lowPair(low, high) + highPair(low, high);
  }
  return lowPair(part[0], part[1]) + highPair(part[0], part[1]);
}
HB_INLINE Lanes downSum(const OversamplerDesign& d, const DownInput& input, int m) {
  return m < Oversampler::kHeldFrames ? downSum(d, EdgeRows{input}, m)
                                      : downSum(d, BlockRows{input}, m);
}

// Kept output m of the block (value m - first of the stretch), stored
// while there is room.
HB_INLINE void keep(const Ring& r, int first, int m, double* dl, double* dr, int kept) {
  if (m >= kept) return;
  dl[m] = r.v[0][Ring::kFront + m - first];
  dr[m] = r.v[1][Ring::kFront + m - first];
}

// Outputs first ... first + frames - 1 of the block.
bool downNarrow(const OversamplerDesign& d, Ring& r, const DownInput& input, int first,
                int frames, double* dl, double* dr, int kept) {
  const Step step(d);
  LaneMask tame = splatMask(-1);
  const int whole = frames / kSteps * kSteps;
  for (int m0 = 0; m0 < whole; m0 += kSteps) {
    Lanes w[kSteps];
    for (int i = 0; i < kSteps; ++i) w[i] = downSum(d, input, first + m0 + i);
    eightSteps(d, r, m0, w, tame);
    for (int i = 0; i < kSteps; ++i) keep(r, first, first + m0 + i, dl, dr, kept);
  }
  for (int m = whole; m < frames; ++m) {
    oneStep(step, r, m, downSum(d, input, first + m), tame);
    keep(r, first, first + m, dl, dr, kept);
  }
  return allLanes(tame);
}

// The careful form: the input read through a sliding window in which
// non-finite samples are 0 (and a part frame at the end is padded with
// zeros), step by step, an output whose own sample was not finite is 0,
// and every value is flushed of infinities too. `held` is the kept input,
// updated.
void downCareful(const OversamplerDesign& d, Ring& r, double (*held)[kHeld],
                 const double* const* in, int n, double* dl, double* dr, int kept) {
  const Step step(d);
  double window[2][kWindow];
  for (int c = 0; c < 2; ++c) std::memcpy(window[c], held[c], sizeof held[c]);
  const int frames = (n + kSteps - 1) / kSteps;
  for (int first = 0; first < frames; first += kChunk) {
    const int stretch = frames - first < kChunk ? frames - first : kChunk;
    for (int i = 0; i < stretch; ++i) {
      const int m = first + i;
      bool own[2];
      for (int c = 0; c < 2; ++c) {
        for (int p = 0; p < kSteps; ++p) {
          const int at = m * kSteps + p;
          const double x = at < n ? in[c][at] : 0.0;
          window[c][kHeld + p] = std::isfinite(x) ? x : 0.0;
        }
        own[c] = std::isfinite(in[c][m * kSteps]);
      }
      const Lanes o = step.next(downSum(d, WindowRows{{window[0], window[1]}}, 0), r, i);
      r.put(i, flushAll(lanes(own[0] ? lane0(o) : 0.0, own[1] ? lane1(o) : 0.0), kTiny));
      keep(r, first, m, dl, dr, kept);
      for (int c = 0; c < 2; ++c) std::memmove(window[c], window[c] + kSteps, sizeof held[c]);
    }
    r.advance(stretch);
  }
  for (int c = 0; c < 2; ++c) std::memcpy(held[c], window[c], sizeof held[c]);
}

// ---------------------------------------------------------------------------
// The same kernels for four and eight lanes: the operations of the
// two-lane forms, the outputs of one channel side by side in the lanes.
#if defined(DSP_WIDE_LANES)

#define HB_WIDE DSP_WIDE
#define HB_WIDEST DSP_WIDEST

HB_WIDE HB_INLINE Quad sum8(const Quad* t) {
  return ((t[0] + t[1]) + (t[2] + t[3])) + ((t[4] + t[5]) + (t[6] + t[7]));
}
HB_WIDE HB_INLINE Quad flushQuad(Quad y, Quad tiny) {
  return _mm256_and_pd(y, _mm256_cmp_pd(absQuad(y), tiny, _CMP_GE_OQ));
}

// eightSteps for one channel: `ring` points at value m0, e at the inputs.
HB_WIDE HB_INLINE void eightStepsWide(const OversamplerDesign& w, double* ring, const double* e,
                                      __m256d& tame) {
  const Quad largest = splat4(kLargest), tiny = splat4(kTiny);
  for (int q = 0; q < 2; ++q) {
    Quad t[kOrder], u[kSteps];
    HB_UNROLL
    for (int j = 0; j < kOrder; ++j) t[j] = _mm256_load_pd(w.history[j] + 4 * q) * splat4(ring[-1 - j]);
    HB_UNROLL
    for (int i = 0; i < kSteps; ++i) u[i] = _mm256_load_pd(w.impulse[i] + 4 * q) * splat4(e[i]);
    const Quad s = sum8(t) + sum8(u);
    tame = _mm256_and_pd(tame, _mm256_cmp_pd(absQuad(s), largest, _CMP_LE_OQ));
    _mm256_storeu_pd(ring + 4 * q, flushQuad(s, tiny));
  }
}

HB_WIDE HB_INLINE void upFrameWide(const OversamplerDesign& w, const Ring& r, int m, double* ul,
                                   double* ur) {
  for (int c = 0; c < 2; ++c) {
    const double* v = r.v[c] + Ring::kFront + m;
    double* out = (c == 0 ? ul : ur) + kSteps * m;
    HB_UNROLL
    for (int q = 0; q < 2; ++q) {
      Quad t[kOrder];
      HB_UNROLL
      for (int j = 0; j < kOrder; ++j) t[j] = _mm256_load_pd(w.up[j] + 4 * q) * splat4(v[-j]);
      _mm256_storeu_pd(out + 4 * q, sum8(t));
    }
  }
}

HB_WIDE bool upWide(const OversamplerDesign& d, Ring& r, const double* il, const double* ir,
                    double* ul, double* ur, int frames) {
  const Step step(d);
  __m256d tame = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  LaneMask tail = splatMask(-1);
  const int whole = frames / kSteps * kSteps;
  for (int m0 = 0; m0 < whole; m0 += kSteps) {
    eightStepsWide(d, r.v[0] + Ring::kFront + m0, il + m0, tame);
    eightStepsWide(d, r.v[1] + Ring::kFront + m0, ir + m0, tame);
    for (int i = 0; i < kSteps; ++i) upFrameWide(d, r, m0 + i, ul, ur);
  }
  for (int m = whole; m < frames; ++m) {
    oneStep(step, r, m, lanes(il[m], ir[m]), tail);
    upFrameWide(d, r, m, ul, ur);
  }
  return _mm256_movemask_pd(tame) == 0xf && allLanes(tail);
}

// Eight accumulators of four phases each (lo: phases 0-3, hi: 4-7 of four
// outputs) summed over the phases as the two-lane form sums them.
HB_WIDE HB_INLINE Quad phaseSums(const Quad* lo, const Quad* hi) {
  const Quad a01 = _mm256_unpacklo_pd(lo[0], lo[1]) + _mm256_unpackhi_pd(lo[0], lo[1]);
  const Quad a23 = _mm256_unpacklo_pd(lo[2], lo[3]) + _mm256_unpackhi_pd(lo[2], lo[3]);
  const Quad b01 = _mm256_unpacklo_pd(hi[0], hi[1]) + _mm256_unpackhi_pd(hi[0], hi[1]);
  const Quad b23 = _mm256_unpacklo_pd(hi[2], hi[3]) + _mm256_unpackhi_pd(hi[2], hi[3]);
  // Phases 0+1 and 2+3 of outputs 0-3 (a), 4+5 and 6+7 (b).
  const Quad low = _mm256_permute2f128_pd(a01, a23, 0x20) + _mm256_permute2f128_pd(a01, a23, 0x31);
  const Quad high =
      _mm256_permute2f128_pd(b01, b23, 0x20) + _mm256_permute2f128_pd(b01, b23, 0x31);
  return low + high;
}

// The weighted sums of kept outputs m0 ... m0 + 7 of channel c.
template <class Rows>
HB_WIDE HB_INLINE void downSumsWide(const OversamplerDesign& w, const Rows& rows, int c, int m0,
                                    double* sums) {
  for (int half = 0; half < 2; ++half) {
    Quad lo[4], hi[4];
    HB_UNROLL
    for (int i = 0; i < 4; ++i) {
      Quad t[kOrder], u[kOrder];
      HB_UNROLL
      for (int j = 0; j < kOrder; ++j) {
        const double* row = rows.row(c, m0 + 4 * half + i, j);
        t[j] = _mm256_load_pd(w.down[j]) * _mm256_loadu_pd(row);
        u[j] = _mm256_load_pd(w.down[j] + 4) * _mm256_loadu_pd(row + 4);
      }
      lo[i] = sum8(t);
      hi[i] = sum8(u);
    }
    _mm256_store_pd(sums + 4 * half, phaseSums(lo, hi));
  }
}

HB_WIDE bool downWide(const OversamplerDesign& d, Ring& r, const DownInput& input, int first,
                      int frames, double* dl, double* dr, int kept) {
  const Step step(d);
  __m256d tame = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  LaneMask tail = splatMask(-1);
  const int whole = frames / kSteps * kSteps;
  for (int m0 = 0; m0 < whole; m0 += kSteps) {
    for (int c = 0; c < 2; ++c) {
      alignas(32) double sums[kSteps];
      if (first + m0 < Oversampler::kHeldFrames)
        downSumsWide(d, EdgeRows{input}, c, first + m0, sums);
      else
        downSumsWide(d, BlockRows{input}, c, first + m0, sums);
      eightStepsWide(d, r.v[c] + Ring::kFront + m0, sums, tame);
    }
    for (int i = 0; i < kSteps; ++i) keep(r, first, first + m0 + i, dl, dr, kept);
  }
  for (int m = whole; m < frames; ++m) {
    oneStep(step, r, m, downSum(d, input, first + m), tail);
    keep(r, first, first + m, dl, dr, kept);
  }
  return _mm256_movemask_pd(tame) == 0xf && allLanes(tail);
}

HB_WIDEST HB_INLINE Oct sum8(const Oct* t) {
  return ((t[0] + t[1]) + (t[2] + t[3])) + ((t[4] + t[5]) + (t[6] + t[7]));
}

// GCC 12's unmasked forms of these warn inside its own header; the masked
// forms with every lane chosen are the same instructions.
HB_WIDEST HB_INLINE Oct lowPairs(Oct a, Oct b) {
  return _mm512_maskz_unpacklo_pd(0xff, a, b);
}
HB_WIDEST HB_INLINE Oct highPairs(Oct a, Oct b) {
  return _mm512_maskz_unpackhi_pd(0xff, a, b);
}
// 128-bit parts 0 and 2 of a, then of b; and parts 1 and 3.
HB_WIDEST HB_INLINE Oct evenParts(Oct a, Oct b) {
  return _mm512_maskz_shuffle_f64x2(0xff, a, b, 0x88);
}
HB_WIDEST HB_INLINE Oct oddParts(Oct a, Oct b) {
  return _mm512_maskz_shuffle_f64x2(0xff, a, b, 0xdd);
}

HB_WIDEST HB_INLINE void eightStepsWidest(const OversamplerDesign& w, double* ring, const double* e,
                                          __mmask8& tame) {
  Oct t[kOrder], u[kSteps];
  HB_UNROLL
  for (int j = 0; j < kOrder; ++j) t[j] = _mm512_load_pd(w.history[j]) * splat8(ring[-1 - j]);
  HB_UNROLL
  for (int i = 0; i < kSteps; ++i) u[i] = _mm512_load_pd(w.impulse[i]) * splat8(e[i]);
  const Oct s = sum8(t) + sum8(u);
  const Oct a = absOct(s);
  tame &= _mm512_cmp_pd_mask(a, splat8(kLargest), _CMP_LE_OQ);
  _mm512_storeu_pd(ring, _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(a, splat8(kTiny), _CMP_GE_OQ), s));
}

HB_WIDEST HB_INLINE void upFrameWidest(const OversamplerDesign& w, const Ring& r, int m, double* ul,
                                       double* ur) {
  const double* vl = r.v[0] + Ring::kFront + m;
  const double* vr = r.v[1] + Ring::kFront + m;
  Oct t[kOrder], u[kOrder];
  HB_UNROLL
  for (int j = 0; j < kOrder; ++j) {
    t[j] = _mm512_load_pd(w.up[j]) * splat8(vl[-j]);
    u[j] = _mm512_load_pd(w.up[j]) * splat8(vr[-j]);
  }
  _mm512_storeu_pd(ul + kSteps * m, sum8(t));
  _mm512_storeu_pd(ur + kSteps * m, sum8(u));
}

HB_WIDEST bool upWidest(const OversamplerDesign& d, Ring& r, const double* il, const double* ir,
                        double* ul, double* ur, int frames) {
  const Step step(d);
  __mmask8 tame = 0xff;
  LaneMask tail = splatMask(-1);
  const int whole = frames / kSteps * kSteps;
  for (int m0 = 0; m0 < whole; m0 += kSteps) {
    eightStepsWidest(d, r.v[0] + Ring::kFront + m0, il + m0, tame);
    eightStepsWidest(d, r.v[1] + Ring::kFront + m0, ir + m0, tame);
    for (int i = 0; i < kSteps; ++i) upFrameWidest(d, r, m0 + i, ul, ur);
  }
  for (int m = whole; m < frames; ++m) {
    oneStep(step, r, m, lanes(il[m], ir[m]), tail);
    upFrameWidest(d, r, m, ul, ur);
  }
  return tame == 0xff && allLanes(tail);
}

// Eight accumulators (one per output, one phase per lane) summed over the
// phases as the two-lane form sums them: lane i of the result is output i.
HB_WIDEST HB_INLINE Oct phaseSums(const Oct* a) {
  Oct b[4];
  HB_UNROLL
  for (int k = 0; k < 4; ++k)
    b[k] = lowPairs(a[2 * k], a[2 * k + 1]) + highPairs(a[2 * k], a[2 * k + 1]);
  const Oct c0 = evenParts(b[0], b[1]) + oddParts(b[0], b[1]);
  const Oct c1 = evenParts(b[2], b[3]) + oddParts(b[2], b[3]);
  return evenParts(c0, c1) + oddParts(c0, c1);
}

// The weighted sums of kept outputs m0 ... m0 + 7 of channel c.
template <class Rows>
HB_WIDEST HB_INLINE Oct downSumsWidest(const OversamplerDesign& w, const Rows& rows, int c,
                                       int m0) {
  Oct a[kSteps];
  HB_UNROLL
  for (int i = 0; i < kSteps; ++i) {
    Oct t[kOrder];
    HB_UNROLL
    for (int j = 0; j < kOrder; ++j)
      t[j] = _mm512_load_pd(w.down[j]) * _mm512_loadu_pd(rows.row(c, m0 + i, j));
    a[i] = sum8(t);
  }
  return phaseSums(a);
}

HB_WIDEST bool downWidest(const OversamplerDesign& d, Ring& r, const DownInput& input, int first,
                          int frames, double* dl, double* dr, int kept) {
  const Step step(d);
  __mmask8 tame = 0xff;
  LaneMask tail = splatMask(-1);
  const int whole = frames / kSteps * kSteps;
  for (int m0 = 0; m0 < whole; m0 += kSteps) {
    for (int c = 0; c < 2; ++c) {
      alignas(64) double sums[kSteps];
      _mm512_store_pd(sums, first + m0 < Oversampler::kHeldFrames
                                ? downSumsWidest(d, EdgeRows{input}, c, first + m0)
                                : downSumsWidest(d, BlockRows{input}, c, first + m0));
      double* ring = r.v[c] + Ring::kFront + m0;
      eightStepsWidest(d, ring, sums, tame);
      const int room = kept - (first + m0);
      if (room >= kSteps)
        _mm512_storeu_pd((c == 0 ? dl : dr) + first + m0, _mm512_loadu_pd(ring));
      else if (room > 0)
        _mm512_mask_storeu_pd((c == 0 ? dl : dr) + first + m0,
                              static_cast<__mmask8>((1u << room) - 1u), _mm512_loadu_pd(ring));
    }
  }
  for (int m = whole; m < frames; ++m) {
    oneStep(step, r, m, downSum(d, input, first + m), tail);
    keep(r, first, first + m, dl, dr, kept);
  }
  return tame == 0xff && allLanes(tail);
}

#endif

}  // namespace

Oversampler::Oversampler() {
  // Usable even before the owner's reset: a designed filter, clear memory.
  reset();
}

void Oversampler::setBlockSize(int n) {
  blockSize = n;
  const int frames = n < kMaxPieceFrames ? n : kMaxPieceFrames;
  upLeft.grow(frames * factor);
  upRight.grow(frames * factor);
  downLeft.grow(frames);
  downRight.grow(frames);
  up[0] = upLeft.data;
  up[1] = upRight.data;
  down[0] = downLeft.data;
  down[1] = downRight.data;
}

void Oversampler::reset() {
  coefficients = KIT_BesselFilterCoeffs::Calc(0.5 / factor);
  OversamplerDesign::make(coefficients, outputGain, design);
  std::memset(upState, 0, sizeof upState);
  std::memset(downState, 0, sizeof downState);
  std::memset(downHeld, 0, sizeof downHeld);
}

double Oversampler::passDelayFrames() {
  // The pass as a filter at the base rate: every eighth sample of the
  // low-pass applied twice to an impulse. Its centroid is its group delay
  // at zero frequency, the images that fold back on decimation included
  // (they make it a little shorter than twice the low-pass's own delay).
  static const double frames = [] {
    const KIT_BesselFilterCoeffs c = KIT_BesselFilterCoeffs::Calc(0.5 / kFactor);
    constexpr int kFrames = 256;
    std::vector<double> y(kFrames * kFactor, 0.0);
    y[0] = 1.0;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t n = 0; n < y.size(); ++n) {
        double sum = c.c[0] * y[n];
        for (int k = 1; k <= kOrder && k <= static_cast<int>(n); ++k) sum += c.c[k] * y[n - k];
        y[n] = sum;
      }
    double weight = 0.0, moment = 0.0;
    for (int m = 0; m < kFrames; ++m) {
      weight += y[static_cast<size_t>(m) * kFactor];
      moment += m * y[static_cast<size_t>(m) * kFactor];
    }
    return moment / weight;
  }();
  return frames;
}

bool Oversampler::atRest() const {
  for (int c = 0; c < 2; ++c) {
    for (int j = 0; j < kOrder; ++j)
      if (upState[c][j] != 0.0 || downState[c][j] != 0.0) return false;
    for (double x : downHeld[c])
      if (x != 0.0) return false;
  }
  return true;
}

void Oversampler::upsample(double** in, double**, int n) {
  if (n < 1 || !in || !in[0] || !in[1]) return;
  const int room = upCapacity() / factor;
  if (n > room) n = room;
  if (n < 1) return;
  const OversamplerDesign& d = design;
  Ring r;
  const auto pass = [&](bool careful) {
    r.load(upState);
    bool tame = true;
    int stretch = 0;
    for (int done = 0; done < n; done += stretch) {
      stretch = n - done < kChunk ? n - done : kChunk;
      if (done > 0) r.advance(kChunk);
      const double* il = in[0] + done;
      const double* ir = in[1] + done;
      double* ul = up[0] + done * kSteps;
      double* ur = up[1] + done * kSteps;
      if (careful) {
        upCareful(d, r, il, ir, ul, ur, stretch);
        continue;
      }
#if defined(DSP_WIDE_LANES)
      if (hasWidestLanes()) {
        tame = upWidest(d, r, il, ir, ul, ur, stretch) && tame;
        leaveWideLanes();
        continue;
      }
      if (hasWideLanes()) {
        tame = upWide(d, r, il, ir, ul, ur, stretch) && tame;
        leaveWideLanes();
        continue;
      }
#endif
      tame = upNarrow(d, r, il, ir, ul, ur, stretch) && tame;
    }
    return tame ? stretch : -1;
  };
  int last = pass(false);
  // A non-finite or overflowing value on the way: the block again, the
  // careful way, from the memory it started with.
  if (last < 0) last = pass(true);
  r.save(upState, last);
}

void Oversampler::downsample(double** in, double**, int n) {
  decimate(in, n, down, downCapacity());
}

void Oversampler::decimate(double** in, int n, double** to, int kept) {
  if (n < 1 || !in || !in[0] || !in[1]) return;
  const OversamplerDesign& d = design;
  const int frames = n / kSteps;
  const int part = n - frames * kSteps;
  const DownInput input{{in[0], in[1]}, {downHeld[0], downHeld[1]}};

  Ring r;
  r.load(downState);
  bool tame = true;
  int stretch = 0;
  for (int done = 0; done < frames; done += stretch) {
    stretch = frames - done < kChunk ? frames - done : kChunk;
    if (done > 0) r.advance(kChunk);
#if defined(DSP_WIDE_LANES)
    if (hasWidestLanes()) {
      tame = downWidest(d, r, input, done, stretch, to[0], to[1], kept) && tame;
      leaveWideLanes();
      continue;
    }
    if (hasWideLanes()) {
      tame = downWide(d, r, input, done, stretch, to[0], to[1], kept) && tame;
      leaveWideLanes();
      continue;
    }
#endif
    tame = downNarrow(d, r, input, done, stretch, to[0], to[1], kept) && tame;
  }

  // The eight frames that end the block, the last a part frame padded with
  // zeros when there is one (its own output needs only its first sample and
  // the frames before it); the last seven are held for the next block. A
  // block of whole frames, seven or more, holds its own last seven.
  double last[2][kWindow];
  if (part > 0 || frames < kHeldFrames) {
    for (int c = 0; c < 2; ++c) {
      const int from = part > 0 ? frames - kHeldFrames : frames - kSteps;
      for (int f = part > 0 ? 0 : 1; f < kSteps; ++f) {
        if (part > 0 && f == kSteps - 1) break;
        copyFrames(last[c] + kSteps * f, input.frame(c, from + f), 1);
      }
      if (part > 0) {
        double* padded = last[c] + kHeld;
        for (int p = 0; p < kSteps; ++p) padded[p] = p < part ? in[c][frames * kSteps + p] : 0.0;
      }
    }
  }
  if (part > 0) {
    if (stretch == kChunk) {
      r.advance(kChunk);
      stretch = 0;
    }
    LaneMask partTame = splatMask(-1);
    oneStep(Step(d), r, stretch, downSum(d, WindowRows{{last[0], last[1]}}, 0), partTame);
    keep(r, frames - stretch, frames, to[0], to[1], kept);
    tame = tame && allLanes(partTame);
    ++stretch;
  }

  if (tame) {
    for (int c = 0; c < 2; ++c)
      copyFrames(downHeld[c],
                 part == 0 && frames >= kHeldFrames ? in[c] + kSteps * (frames - kHeldFrames)
                                                    : last[c] + kSteps,
                 kHeldFrames);
    r.save(downState, stretch);
    return;
  }
  // A non-finite input, or a sum that overflowed: the block again, the
  // careful way, from the memory it started with.
  r.load(downState);
  downCareful(d, r, downHeld, in, n, to[0], to[1], kept);
  r.save(downState, 0);
}

}  // namespace Rawnfield
