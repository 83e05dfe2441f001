#include "LookUp.h"

#include <cmath>
#include <cstring>

#include "../DspLib/WideLanes.h"
#include "CurveLanes.h"

namespace Rawnfield {

const double LookUp::kSmoothLut[8] = {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875};

namespace {

constexpr int kRampSize = 512;

// The 512-entry ramp, and its spare entry, that every unedited `second`
// reads. Never written.
double* sharedRamp() {
  static double* const ramp = [] {
    static double r[kRampSize + 1];
    CurveMath::fillRamp(r, kRampSize);
    r[kRampSize] = r[kRampSize - 1];
    return r;
  }();
  return ramp;
}

void release(LookUp::Table& t) {
  if (t.owned) delete[] t.data;
  t.data = nullptr;
  t.capacity = t.length = 0;
  t.owned = true;
  t.fixed = false;
}

// One entry more than asked for: buildWorking repeats the last point of
// the working table there, so that a read can always take the entry after
// the one below its input. A shared table that is too small is replaced by
// an array of the curve's own.
void growTable(LookUp::Table& t, unsigned short size) {
  if (t.capacity >= size) return;
  release(t);
  t.data = new double[size + 1]();
  t.capacity = t.length = size;
}

void shareRamp(LookUp::Table& t) {
  release(t);
  t.data = sharedRamp();
  t.capacity = t.length = kRampSize;
  t.owned = false;
}

template <uint32_t Mode>
void shapeBlock(const LookUp& lut, const double* T, double** io, int n) {
  for (int c = 0; c < 2; ++c)
    if (io[c]) CurveLanes::shape<Mode>(lut, T, io[c], n);
}

}  // namespace

const double* LookUp::ramp() {
  return sharedRamp();
}

LookUp::LookUp(unsigned short n) {
  try {
    if (n == kRampSize) shareRamp(second);
    allocateMem(n);
  } catch (...) {
    // The destructor does not run for a half-built object.
    for (Table* t : {&base, &second, &working}) release(*t);
    throw;
  }
  if (n > 0) resetToRamp();
}

LookUp::~LookUp() {
  for (Table* t : {&base, &second, &working}) release(*t);
}

bool LookUp::secondIsSharedRamp() const {
  return !second.owned && second.data == sharedRamp();
}

double* LookUp::editSecond() {
  if (second.owned) return second.data;
  Table own;
  own.data = new double[second.capacity + 1];
  std::memcpy(own.data, second.data, sizeof(double) * (second.capacity + 1));
  own.capacity = second.capacity;
  own.length = second.length;
  second = own;
  return second.data;
}

void LookUp::copySecond(const LookUp& src) {
  if (secondIsSharedRamp() && src.secondIsSharedRamp()) return;
  const int n = src.size < second.capacity ? src.size : second.capacity;
  if (n > 0) std::memcpy(editSecond(), src.second.data, sizeof(double) * n);
}

void LookUp::shareWorking(const Table& shared) {
  release(working);
  working = shared;
  working.owned = false;
}

void LookUp::shareFixed(const double* data, unsigned short n) {
  release(base);
  base.data = const_cast<double*>(data);
  base.capacity = base.length = n;
  base.owned = false;
  base.fixed = true;
  if (!second.data) {
    if (n == kRampSize) {
      shareRamp(second);
    } else {
      growTable(second, n);
      CurveMath::fillRamp(second.data, n);
    }
  }
  size = n;
  sizeMinusOne = static_cast<double>(n) - 1.0;
}

void LookUp::useBase(double* data, unsigned short n) {
  release(base);
  base.data = data;
  base.capacity = base.length = n;
  base.owned = false;
  size = n;
  sizeMinusOne = static_cast<double>(n) - 1.0;
}

void LookUp::allocateMem(unsigned short n) {
  // The shared ramp is a 512-entry one: a curve of another length gets a
  // second of its own (holding the ramp, as a table large enough keeps its
  // contents).
  if (secondIsSharedRamp() && n != kRampSize) editSecond();
  growTable(base, n);
  growTable(second, n);
  growTable(working, n);
  size = n;
  sizeMinusOne = static_cast<double>(n) - 1.0;
}

void LookUp::resetToRamp() {
  CurveMath::fillRamp(base.data, size);
  // The shared ramp is already one; a second of the curve's own is filled
  // (no allocation or release here: this runs on the audio path).
  if (!secondIsSharedRamp()) CurveMath::fillRamp(second.data, size);
  CurveMath::fillRamp(working.data, size);
}

void LookUp::buildWorking() {
  if (!working.data || !base.data) return;
  memcpy(working.data, base.data, sizeof(double) * size);
  const int half = size / 2;
  if (polarity == Types::kPolaritySecondNegative)
    memcpy(working.data, second.data, sizeof(double) * half);
  else if (polarity == Types::kPolaritySecondPositive)
    memcpy(working.data + half, second.data + half, sizeof(double) * half);
  if (size > 0) working.data[size] = working.data[size - 1];
}

const double* LookUp::tableForReading() {
  if (!working.data || !base.data) return nullptr;
  if (polarity == Types::kPolaritySecondNegative || polarity == Types::kPolaritySecondPositive) {
    buildWorking();
    return working.data;
  }
  // Only the spare entry after a full-length table is free to write: below
  // the capacity, the entries past the length still hold the longer curve.
  // A fixed table's spare entry repeats its last already.
  if (size == 0 || size != base.capacity) {
    buildWorking();
    return working.data;
  }
  if (!base.fixed) base.data[size] = base.data[size - 1];
  return base.data;
}

void LookUp::process(double** io, int n) {
  if (!io || n < 1) return;
  const double* T = tableForReading();
  if (!T || size == 0) {
    for (int c = 0; c < 2; ++c)
      if (io[c]) memset(io[c], 0, sizeof(double) * n);
    return;
  }
  switch (interpolation) {
    case Types::kNoInterpolation:
      shapeBlock<Types::kNoInterpolation>(*this, T, io, n);
      break;
    case Types::kCosineInterpolation:
      shapeBlock<Types::kCosineInterpolation>(*this, T, io, n);
      break;
    default:
      shapeBlock<Types::kLinearInterpolation>(*this, T, io, n);
      break;
  }
}

void LookUp::smoothZeroCrossing(double* d, int n) {
  if (!d || n < 4) return;
  const int h = n / 2;
  const int k = h < 8 ? h : 8;
  for (int j = 0; j < k; ++j) {
    d[h - 1 - j] *= kSmoothLut[j];
    d[h + j] *= kSmoothLut[j];
  }
}

namespace {

#if defined(DSP_WIDE_LANES)
using Shape = LookUp::SettledShape;

// Shape::integral and Shape::value for eight finite samples, lane by lane
// with the same operations.
struct SettledOct {
  const Shape& s;
  __m512d h = _mm512_set1_pd(2.0 / Shape::kFine);
  __m512d one = _mm512_set1_pd(1.0), minusOne = _mm512_set1_pd(-1.0);
  __m512d steps = _mm512_set1_pd(Shape::kSteps), half = _mm512_set1_pd(0.5);

  DSP_WIDEST explicit SettledOct(const Shape& shape) : s(shape) {}

  // The masked forms: GCC 12's unmasked ones warn inside its own header.
  DSP_WIDEST static __m512d gather(__m256i k, const double* from) {
    return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xff, k, from, 8);
  }

  // The fine grid's entry k (0..kFine - 1) at x, and how far past it.
  DSP_WIDEST void place(__m512d x, __m256i* k, __m512d* t) const {
    const __m512d pos = _mm512_mul_pd(_mm512_add_pd(x, one), steps);
    __m256i i = Dsp::truncOct(pos);
    i = _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(Shape::kFine - 1));
    *k = i;
    *t = _mm512_sub_pd(pos, Dsp::toOct(i));
  }

  DSP_WIDEST __m512d integral(__m512d x) const {
    __m256i k;
    __m512d t;
    place(x, &k, &t);
    const __m512d vk = gather(k, s.values);
    const __m512d vk1 = gather(k, s.values + 1);
    const __m512d sk = gather(k, s.sums);
    const __m512d inside = _mm512_add_pd(
        sk, _mm512_mul_pd(_mm512_mul_pd(h, t),
                          _mm512_add_pd(vk, _mm512_mul_pd(_mm512_mul_pd(half, t), _mm512_sub_pd(vk1, vk)))));
    const __m512d below = _mm512_mul_pd(_mm512_add_pd(x, one), _mm512_set1_pd(s.values[0]));
    const __m512d above = _mm512_add_pd(_mm512_set1_pd(s.sums[Shape::kFine]),
                                        _mm512_mul_pd(_mm512_sub_pd(x, one), _mm512_set1_pd(s.values[Shape::kFine])));
    const __mmask8 low = _mm512_cmp_pd_mask(x, minusOne, _CMP_NGT_UQ);
    const __mmask8 high = _mm512_cmp_pd_mask(x, one, _CMP_GE_OQ);
    return _mm512_mask_blend_pd(low, _mm512_mask_blend_pd(high, inside, above), below);
  }

  DSP_WIDEST __m512d value(__m512d x) const {
    __m256i k;
    __m512d t;
    place(x, &k, &t);
    const __m512d vk = gather(k, s.values);
    const __m512d vk1 = gather(k, s.values + 1);
    const __m512d inside = _mm512_add_pd(vk, _mm512_mul_pd(t, _mm512_sub_pd(vk1, vk)));
    const __mmask8 low = _mm512_cmp_pd_mask(x, minusOne, _CMP_NGT_UQ);
    const __mmask8 high = _mm512_cmp_pd_mask(x, one, _CMP_GE_OQ);
    return _mm512_mask_blend_pd(low, _mm512_mask_blend_pd(high, inside, _mm512_set1_pd(s.values[Shape::kFine])),
                                _mm512_set1_pd(s.values[0]));
  }
};

// Returns how many samples it took (whole groups of eight).
DSP_WIDEST int meansWidest(const Shape& shape, double* x, int n, double& p, double& ap, bool mix,
                           double w) {
  const SettledOct o(shape);
  const __m512d zero = _mm512_setzero_pd(), tiny = _mm512_set1_pd(1e-9);
  const __m512d wet = _mm512_set1_pd(w), dry = _mm512_set1_pd(1.0 - w);
  const __m512i absBits = _mm512_set1_epi64(INT64_MAX);
  __m512d last = _mm512_set1_pd(p), lastIntegral = _mm512_set1_pd(ap);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d raw = _mm512_loadu_pd(x + i);
    // Finite: x - x is 0 (NaN for an infinity or a NaN).
    const __mmask8 finite = _mm512_cmp_pd_mask(_mm512_sub_pd(raw, raw), zero, _CMP_EQ_OQ);
    const __m512d v = _mm512_mask_blend_pd(finite, zero, raw);
    const __m512d a = o.integral(v);
    // The step's start: the sample before each (the last of the group
    // before for the first).
    const __m512d before = _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(v), _mm512_castpd_si512(last), 7));
    const __m512d beforeIntegral = _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(a), _mm512_castpd_si512(lastIntegral), 7));
    const __m512d d = _mm512_sub_pd(v, before);
    __m512d y = _mm512_div_pd(_mm512_sub_pd(a, beforeIntegral), d);
    const __m512d size = _mm512_castsi512_pd(_mm512_and_epi64(_mm512_castpd_si512(d), absBits));
    const __mmask8 small = _mm512_cmp_pd_mask(size, tiny, _CMP_LT_OQ);
    if (small) y = _mm512_mask_blend_pd(small, y, o.value(_mm512_mul_pd(_mm512_set1_pd(0.5), _mm512_add_pd(v, before))));
    if (mix) y = _mm512_add_pd(_mm512_mul_pd(wet, y), _mm512_mul_pd(dry, raw));
    _mm512_storeu_pd(x + i, y);
    last = v;
    lastIntegral = a;
  }
  if (i > 0) {
    alignas(64) double v[8], a[8];
    _mm512_store_pd(v, last);
    _mm512_store_pd(a, lastIntegral);
    p = v[7];
    ap = a[7];
  }
  Dsp::leaveWideLanes();
  return i;
}
#endif

}  // namespace

void LookUp::SettledShape::means(double* x, int n, double& p, double& ap, bool mix, double w) const {
  int i = 0;
#if defined(DSP_WIDE_LANES)
  if (Dsp::hasWidestLanes()) i = meansWidest(*this, x, n, p, ap, mix, w);
#endif
  for (; i < n; ++i) {
    double v = x[i];
    if (!std::isfinite(v)) v = 0.0;
    const double y = mean(v, p, &ap);
    x[i] = mix ? w * y + (1.0 - w) * x[i] : y;
    p = v;
  }
}

}  // namespace Rawnfield
