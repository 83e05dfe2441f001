#include "RateBridge.h"

#include "../DspLib/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Rawnfield {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The low-pass: its cut-off midway between the passband's 20 kHz and the
// 22.05 kHz from which it must stop what would fold back, and the length
// its Kaiser window needs for kAttenuation dB there.
constexpr double kCutoff = 21025.0;
constexpr double kTransition = 2050.0;
constexpr double kAttenuation = 100.0;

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
  mTaps += mTaps & 1;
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
      using namespace Dsp;
      Lanes sl = splat(0.0), sr = splat(0.0);
      for (int i = 0; i < mTaps; i += 2) {
        const Lanes g = loadLanes(w + i);
        sl = sl + g * loadLanes(xl + i);
        sr = sr + g * loadLanes(xr + i);
      }
      out[0][made] = lane0(sl) + lane1(sl);
      out[1][made] = lane0(sr) + lane1(sr);
    }
    ++mOutCount;
    ++made;
  }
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
