#include "RateBridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../DspLib/Lanes.h"
#include "../DspLib/WideLanes.h"

namespace Rawnfield {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The low-pass: its cut-off midway between the passband's 20 kHz and the
// 22.05 kHz from which it must stop what would fold back, and the length
// its Kaiser window needs for kAttenuation dB there.
constexpr double kCutoff = 21025.0;
constexpr double kTransition = 2050.0;
constexpr double kAttenuation = 70.0;

int64_t gcd(int64_t a, int64_t b) {
  while (b != 0) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int i = 1; i < 300; ++i) {
    term *= q / (static_cast<double>(i) * i);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

double halfWidthSeconds() {
  const double taps = (kAttenuation - 7.95) / (2.285 * 2.0 * kPi * kTransition);
  return taps / 2.0;
}

// The weighted sums of one output frame over taps taps (a multiple of
// eight) of both channels: eight running sums per channel, tap i in sum
// i mod 8, added up as ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7))
// pairwise; the wider forms below add in the same order.
void bridgeSums(const double* w, const double* xl, const double* xr, int taps, double* l,
                double* r) {
  using namespace Dsp;
  Lanes l0 = splat(0.0), l1 = l0, l2 = l0, l3 = l0, r0 = l0, r1 = l0, r2 = l0, r3 = l0;
  for (int i = 0; i < taps; i += 8) {
    const Lanes g0 = loadLanes(w + i), g1 = loadLanes(w + i + 2);
    const Lanes g2 = loadLanes(w + i + 4), g3 = loadLanes(w + i + 6);
    l0 = l0 + g0 * loadLanes(xl + i);
    l1 = l1 + g1 * loadLanes(xl + i + 2);
    l2 = l2 + g2 * loadLanes(xl + i + 4);
    l3 = l3 + g3 * loadLanes(xl + i + 6);
    r0 = r0 + g0 * loadLanes(xr + i);
    r1 = r1 + g1 * loadLanes(xr + i + 2);
    r2 = r2 + g2 * loadLanes(xr + i + 4);
    r3 = r3 + g3 * loadLanes(xr + i + 6);
  }
  const Lanes sl = (l0 + l1) + (l2 + l3), sr = (r0 + r1) + (r2 + r3);
  *l = lane0(sl) + lane1(sl);
  *r = lane0(sr) + lane1(sr);
}

#if defined(DSP_WIDE_LANES)
DSP_WIDE void bridgeSumsWide(const double* w, const double* xl, const double* xr, int taps,
                             double* l, double* r) {
  __m256d la = _mm256_setzero_pd(), lb = la, ra = la, rb = la;
  for (int i = 0; i < taps; i += 8) {
    const __m256d ga = _mm256_loadu_pd(w + i), gb = _mm256_loadu_pd(w + i + 4);
    la = _mm256_add_pd(la, _mm256_mul_pd(ga, _mm256_loadu_pd(xl + i)));
    lb = _mm256_add_pd(lb, _mm256_mul_pd(gb, _mm256_loadu_pd(xl + i + 4)));
    ra = _mm256_add_pd(ra, _mm256_mul_pd(ga, _mm256_loadu_pd(xr + i)));
    rb = _mm256_add_pd(rb, _mm256_mul_pd(gb, _mm256_loadu_pd(xr + i + 4)));
  }
  using namespace Dsp;
  const Lanes sl = (lowHalf(la) + highHalf(la)) + (lowHalf(lb) + highHalf(lb));
  const Lanes sr = (lowHalf(ra) + highHalf(ra)) + (lowHalf(rb) + highHalf(rb));
  *l = lane0(sl) + lane1(sl);
  *r = lane0(sr) + lane1(sr);
}

DSP_WIDEST void bridgeSumsWidest(const double* w, const double* xl, const double* xr, int taps,
                                 double* l, double* r) {
  __m512d a = _mm512_setzero_pd(), b = a;
  for (int i = 0; i < taps; i += 8) {
    const __m512d g = _mm512_loadu_pd(w + i);
    a = _mm512_add_pd(a, _mm512_mul_pd(g, _mm512_loadu_pd(xl + i)));
    b = _mm512_add_pd(b, _mm512_mul_pd(g, _mm512_loadu_pd(xr + i)));
  }
  using namespace Dsp;
  alignas(64) double sa[8], sb[8];
  _mm512_store_pd(sa, a);
  _mm512_store_pd(sb, b);
  const Lanes sl = (loadLanes(sa) + loadLanes(sa + 2)) + (loadLanes(sa + 4) + loadLanes(sa + 6));
  const Lanes sr = (loadLanes(sb) + loadLanes(sb + 2)) + (loadLanes(sb + 4) + loadLanes(sb + 6));
  *l = lane0(sl) + lane1(sl);
  *r = lane0(sr) + lane1(sr);
}
#endif

bool whole(double rate) {
  return rate >= 8000.0 && rate <= 768000.0 && rate == std::floor(rate);
}

}  // namespace

int64_t RateBridge::gridRate(double from, double to) {
  if (!whole(from) || !whole(to)) return 0;
  const auto a = static_cast<int64_t>(from), b = static_cast<int64_t>(to);
  return a / gcd(a, b) * b;
}

int64_t RateBridge::halfWidthTicks(double from, double to) {
  return static_cast<int64_t>(std::ceil(halfWidthSeconds() * static_cast<double>(gridRate(from, to))));
}

bool RateBridge::canBridge(double from, double to) {
  const int64_t grid = gridRate(from, to);
  return grid > 0 && halfWidthTicks(from, to) <= 4000000;
}

void RateBridge::prepare(double from, double to, int maxIn, int64_t delay) {
  // The same converter again (an owner's reset): only the memory is
  // cleared, and nothing is allocated or worked out.
  if (from == mFrom && to == mTo && maxIn == mMaxIn && delay == mAskedDelay && !mTable.empty()) {
    reset();
    return;
  }
  mFrom = from;
  mTo = to;
  mMaxIn = maxIn;
  mAskedDelay = delay;
  const int64_t grid = gridRate(from, to);
  mInTicks = grid / static_cast<int64_t>(from);
  mOutTicks = grid / static_cast<int64_t>(to);
  mHalf = halfWidthTicks(from, to);
  mDelay = std::max(delay, mHalf);
  mTable.assign(static_cast<size_t>(mHalf + 1), 0.0);
  const double beta = 0.1102 * (kAttenuation - 8.7);
  const double i0 = besselI0(beta);
  const double g = static_cast<double>(grid);
  const double wc = 2.0 * kCutoff;
  // Each input frame stands for 1/from seconds of the signal.
  const double scale = wc / from;
  for (int64_t d = 0; d < mHalf; ++d) {
    const double t = static_cast<double>(d) / g;
    const double x = kPi * wc * t;
    const double sinc = d == 0 ? 1.0 : std::sin(x) / x;
    const double r = static_cast<double>(d) / static_cast<double>(mHalf);
    mTable[static_cast<size_t>(d)] = scale * sinc * besselI0(beta * std::sqrt(1.0 - r * r)) / i0;
  }
  // The weights laid out per phase: output frames whose first input frame
  // lies the same number of ticks past t - half share one row.
  mTaps = static_cast<int>(2 * mHalf / mInTicks + 2);
  mTaps = (mTaps + 7) / 8 * 8;  // whole groups of eight for the sums
  mPhases.assign(static_cast<size_t>(mInTicks) * static_cast<size_t>(mTaps), 0.0);
  for (int64_t p = 0; p < mInTicks; ++p) {
    // First input frame at tick offset o = p + 1 - half from t.
    const int64_t o = p + 1 - mHalf;
    for (int i = 0; i < mTaps; ++i) {
      const int64_t d = o + i * mInTicks;
      const int64_t a = d < 0 ? -d : d;
      if (a < mHalf) mPhases[static_cast<size_t>(p * mTaps + i)] = mTable[static_cast<size_t>(a)];
    }
  }
  mKeep = mTaps + 4;
  for (auto& h : mHistory) h.assign(static_cast<size_t>(mKeep + std::max(1, maxIn) + mTaps), 0.0);
  reset();
}

void RateBridge::reset() {
  for (auto& h : mHistory) std::fill(h.begin(), h.end(), 0.0);
  mBase = -mKeep;
  mInCount = 0;
  mOutCount = 0;
  mLastLoud = -1 - 2 * static_cast<int64_t>(mKeep);
}

int RateBridge::maxOutFor(int n) const {
  return static_cast<int>((static_cast<int64_t>(n) * mInTicks) / mOutTicks) + 2;
}

int RateBridge::process(const double* const* in, int n, double* const* out, int maxOut) {
  if (mTable.empty()) return 0;
  // The new input after the kept frames.
  const int64_t held = mInCount - mBase;
  for (int c = 0; c < 2; ++c)
    std::memcpy(mHistory[c].data() + held, in[c], sizeof(double) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    if (in[0][i] != 0.0 || in[1][i] != 0.0) mLastLoud = mInCount + i;
  mInCount += n;
  // An output frame is ready once every input frame strictly within half a
  // width of it has come: those before tick end.
  const int64_t end = mInCount * mInTicks;
  int made = 0;
  const int width = Dsp::laneWidth();
  while (made < maxOut) {
    const int64_t t = mOutCount * mOutTicks - mDelay;
    if (t + mHalf > end) break;
    // Input frames strictly within the half width of t.
    const int64_t from = t - mHalf;
    const int64_t below = from >= 0 ? from / mInTicks : -((-from + mInTicks - 1) / mInTicks);
    const int64_t lo = below + 1;  // the first frame after t - half
    if (lo > mLastLoud) {
      // Nothing but zeros within the filter's reach.
      out[0][made] = out[1][made] = 0.0;
    } else {
      const double* w = mPhases.data() + (lo * mInTicks - t + mHalf - 1) * mTaps;
      const size_t at = static_cast<size_t>(lo - mBase);
      const double* xl = mHistory[0].data() + at;
      const double* xr = mHistory[1].data() + at;
      double* l = out[0] + made;
      double* r = out[1] + made;
#if defined(DSP_WIDE_LANES)
      if (width >= Dsp::kWidestLanes)
        bridgeSumsWidest(w, xl, xr, mTaps, l, r);
      else if (width >= Dsp::kWideLanes)
        bridgeSumsWide(w, xl, xr, mTaps, l, r);
      else
#endif
        bridgeSums(w, xl, xr, mTaps, l, r);
    }
    ++mOutCount;
    ++made;
  }
#if defined(DSP_WIDE_LANES)
  if (width >= Dsp::kWideLanes) Dsp::leaveWideLanes();
#endif
  // Keep the last mKeep frames for the next call.
  const int64_t total = mInCount - mBase;
  const int64_t drop = total - mKeep;
  if (drop > 0) {
    for (auto& h : mHistory)
      std::memmove(h.data(), h.data() + drop, sizeof(double) * static_cast<size_t>(mKeep));
    mBase += drop;
  }
  return made;
}

}  // namespace Rawnfield
