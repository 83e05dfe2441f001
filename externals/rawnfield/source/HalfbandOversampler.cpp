#include "HalfbandOversampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "../DspLib/Lanes.h"
#include "../DspLib/WideLanes.h"

namespace Rawnfield {

namespace {

// The zeroth-order modified Bessel function of the first kind, by its
// series (converges quickly for the window's arguments).
double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  const double q = x * x / 4.0;
  for (int i = 1; i < 200; ++i) {
    term *= q / (static_cast<double>(i) * i);
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// Side taps of a half-band low-pass of 4k - 1 taps, Kaiser window beta,
// scaled for unit gain at zero frequency (centre tap 1/2).
std::vector<double> halfbandTaps(int k, double beta) {
  const int half = 2 * k - 1;  // the centre's distance from either end
  std::vector<double> g(static_cast<size_t>(k));
  const double pi = 3.14159265358979323846;
  double sum = 0.0;
  for (int j = 1; j <= k; ++j) {
    const double n = 2.0 * j - 1.0;
    const double sinc = std::sin(pi * n / 2.0) / (pi * n / 2.0);
    const double r = n / half;
    const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(beta);
    g[static_cast<size_t>(j - 1)] = 0.5 * sinc * w;
    sum += g[static_cast<size_t>(j - 1)];
  }
  for (double& t : g) t *= 0.25 / sum;
  return g;
}

}  // namespace

namespace {

// The side taps per stage (up and down) and the delay the filters add, in
// samples at the top rate.
struct Plan {
  int k[HalfbandOversampler::kMaxStages] = {};
  int downK[HalfbandOversampler::kMaxStages] = {};
  long topSamples = 0;
};

int sideTaps(double attenuation, double width) {
  const double pi = 3.14159265358979323846;
  const int taps = static_cast<int>(std::ceil((attenuation - 7.95) / (2.285 * 2.0 * pi * width))) + 1;
  return std::max(2, (taps + 1 + 3) / 4);
}

Plan plan(int stages, double attenuation, double firstDownStop) {
  // Passband edge and the first image's edge, as fractions of the base rate.
  const double pass = 20000.0 / 44100.0, stop = 1.0 - pass;
  Plan p;
  for (int i = 1; i <= stages; ++i) {
    const double rate = static_cast<double>(1 << i);
    // Transition width as a fraction of the stage's own rate: the first
    // octave keeps the base band; the later ones only remove images.
    const double width = i == 1 ? (stop - pass) / rate : ((1 << (i - 1)) - 2.0 * stop) / rate;
    p.k[i - 1] = p.downK[i - 1] = sideTaps(attenuation, width);
    if (i == 1 && firstDownStop > 22050.0 && firstDownStop < 44100.0 - 20000.0) {
      const double s = firstDownStop / 44100.0;
      p.downK[0] = sideTaps(attenuation, (2.0 * s - 1.0) / rate);
    }
    // Up and down each delay by the centre tap's 2k - 1 samples at this
    // stage's rate.
    p.topSamples += static_cast<long>(2 * p.k[i - 1] - 1 + 2 * p.downK[i - 1] - 1) << (stages - i);
  }
  return p;
}

int clampStages(int stages) {
  return std::max(1, std::min(HalfbandOversampler::kMaxStages, stages));
}

}  // namespace

int HalfbandOversampler::delayFor(int stages, double attenuation, double firstDownStop) {
  stages = clampStages(stages);
  const long top = 1L << stages;
  return static_cast<int>((plan(stages, attenuation, firstDownStop).topSamples + top - 1) / top);
}

void HalfbandOversampler::prepare(int stages, int maxPiece, double attenuation, int minDelay,
                                  double firstDownStop) {
  // The same design again (an owner's reset): only the memory is cleared,
  // and nothing is allocated.
  if (mStages == clampStages(stages) && mMaxPiece == std::max(1, maxPiece) &&
      mAttenuation == attenuation && mMinDelay == minDelay && mFirstDownStop == firstDownStop) {
    reset();
    return;
  }
  mAttenuation = attenuation;
  mMinDelay = minDelay;
  mFirstDownStop = firstDownStop;
  mStages = clampStages(stages);
  mMaxPiece = std::max(1, maxPiece);
  const double beta = 0.1102 * (attenuation - 8.7);
  const Plan p = plan(mStages, attenuation, firstDownStop);
  for (int i = 1; i <= mStages; ++i) {
    Stage& s = mStage[i - 1];
    s.k = p.k[i - 1];
    s.taps = halfbandTaps(s.k, beta);
    s.downK = p.downK[i - 1];
    s.downTaps = s.downK == s.k ? s.taps : halfbandTaps(s.downK, beta);
    s.upHistory = 2 * s.k;
    s.downHistory = 2 * s.downK;
    const int inFrames = mMaxPiece << (i - 1);
    for (int c = 0; c < 2; ++c) {
      s.upIn[c].assign(static_cast<size_t>(s.upHistory + inFrames), 0.0);
      s.downIn[c].assign(static_cast<size_t>(s.downHistory + inFrames), 0.0);
      s.downOdd[c].assign(static_cast<size_t>(s.downHistory + inFrames), 0.0);
    }
  }
  const long top = 1L << mStages;
  const long topSamples = p.topSamples;
  mDelayFrames = static_cast<int>((topSamples + top - 1) / top);
  if (mDelayFrames < minDelay) mDelayFrames = minDelay;
  mTopDelay = static_cast<int>(mDelayFrames * top - topSamples);
  mSums.assign(static_cast<size_t>(mMaxPiece << mStages), 0.0);
  for (int l = 0; l <= mStages; ++l)
    for (int c = 0; c < 2; ++c) mLevel[l][c].assign(static_cast<size_t>(mMaxPiece << l), 0.0);
  for (int c = 0; c < 2; ++c) mTopHeld[c].assign(static_cast<size_t>(mTopDelay), 0.0);
  mCarry.assign(static_cast<size_t>(mTopDelay), 0.0);
  reset();
}

void HalfbandOversampler::reset() {
  for (int i = 0; i < mStages; ++i)
    for (int c = 0; c < 2; ++c) {
      std::fill(mStage[i].upIn[c].begin(), mStage[i].upIn[c].end(), 0.0);
      std::fill(mStage[i].downIn[c].begin(), mStage[i].downIn[c].end(), 0.0);
      std::fill(mStage[i].downOdd[c].begin(), mStage[i].downOdd[c].end(), 0.0);
    }
  for (int c = 0; c < 2; ++c) std::fill(mTopHeld[c].begin(), mTopHeld[c].end(), 0.0);
}

namespace {

// The half-band sum of outputs m = 0..n-1 over a history-led array:
// out[m] = sum g_j (x[m - k + j] + x[m - k + 1 - j]), with x[i] at
// at[i], two outputs side by side (each output's terms in the order of j,
// so the result does not depend on the pairing).
// The narrow form from output m on; the wider forms below take the first
// outputs in groups and leave the rest to it.
void halfbandSumsFrom(const double* g, int k, const double* at, int m, int n, double* out) {
  using namespace Dsp;
  for (; m + 4 <= n; m += 4) {
    const double* x = at + m - k;
    Lanes a = splat(0.0), b = splat(0.0);
    for (int j = 1; j <= k; ++j) {
      const Lanes w = splat(g[j - 1]);
      a = a + w * (loadLanes(x + j) + loadLanes(x + 1 - j));
      b = b + w * (loadLanes(x + 2 + j) + loadLanes(x + 3 - j));
    }
    storeLanes(out + m, a);
    storeLanes(out + m + 2, b);
  }
  for (; m < n; ++m) {
    const double* x = at + m - k;
    double sum = 0.0;
    for (int j = 1; j <= k; ++j) sum = sum + g[j - 1] * (x[j] + x[1 - j]);
    out[m] = sum;
  }
}

#if defined(DSP_WIDE_LANES)
// Sixteen outputs at a time in two eight-lane accumulators (eight with
// four lanes), each output's terms in the same order as the narrow form.
DSP_WIDEST int halfbandSumsWidest(const double* g, int k, const double* at, int n, double* out) {
  int m = 0;
  for (; m + 16 <= n; m += 16) {
    const double* x = at + m - k;
    __m512d a = _mm512_setzero_pd(), b = _mm512_setzero_pd();
    for (int j = 1; j <= k; ++j) {
      const __m512d w = _mm512_set1_pd(g[j - 1]);
      a = _mm512_add_pd(
          a, _mm512_mul_pd(w, _mm512_add_pd(_mm512_loadu_pd(x + j), _mm512_loadu_pd(x + 1 - j))));
      b = _mm512_add_pd(b, _mm512_mul_pd(w, _mm512_add_pd(_mm512_loadu_pd(x + 8 + j),
                                                          _mm512_loadu_pd(x + 9 - j))));
    }
    _mm512_storeu_pd(out + m, a);
    _mm512_storeu_pd(out + m + 8, b);
  }
  Dsp::leaveWideLanes();
  return m;
}

DSP_WIDE int halfbandSumsWide(const double* g, int k, const double* at, int n, double* out) {
  int m = 0;
  for (; m + 8 <= n; m += 8) {
    const double* x = at + m - k;
    __m256d a = _mm256_setzero_pd(), b = _mm256_setzero_pd();
    for (int j = 1; j <= k; ++j) {
      const __m256d w = _mm256_set1_pd(g[j - 1]);
      a = _mm256_add_pd(
          a, _mm256_mul_pd(w, _mm256_add_pd(_mm256_loadu_pd(x + j), _mm256_loadu_pd(x + 1 - j))));
      b = _mm256_add_pd(b, _mm256_mul_pd(w, _mm256_add_pd(_mm256_loadu_pd(x + 4 + j),
                                                          _mm256_loadu_pd(x + 5 - j))));
    }
    _mm256_storeu_pd(out + m, a);
    _mm256_storeu_pd(out + m + 4, b);
  }
  Dsp::leaveWideLanes();
  return m;
}
#endif

void halfbandSums(const double* g, int k, const double* at, int n, double* out) {
  int m = 0;
#if defined(DSP_WIDE_LANES)
  if (Dsp::hasWidestLanes())
    m = halfbandSumsWidest(g, k, at, n, out);
  else if (Dsp::hasWideLanes())
    m = halfbandSumsWide(g, k, at, n, out);
#endif
  halfbandSumsFrom(g, k, at, m, n, out);
}

}  // namespace

// y[2m] = 2 sum g_j (x[m-k+j] + x[m-k+1-j]), y[2m+1] = x[m-k+1].
void HalfbandOversampler::upStage(Stage& s, const double* in, int n, double* out, int c) {
  double* x = s.upIn[c].data();
  const int h = s.upHistory, k = s.k;
  std::memcpy(x + h, in, sizeof(double) * static_cast<size_t>(n));
  double* sums = mSums.data();
  halfbandSums(s.taps.data(), k, x + h, n, sums);
  const double* centre = x + h - k + 1;
  for (int m = 0; m < n; ++m) {
    out[2 * m] = 2.0 * sums[m];
    out[2 * m + 1] = centre[m];
  }
  std::memmove(x, x + n, sizeof(double) * static_cast<size_t>(h));
}

// With c = 2k - 1 the taps fall on the even input samples and the centre
// on the odd ones: y[m] = u_odd[m-k] / 2 + sum g_j (u_even[m-k+j] +
// u_even[m-k+1-j]), u_even[i] = u[2i] and u_odd[i] = u[2i+1].
void HalfbandOversampler::downStage(Stage& s, const double* in, int n, double* out, int c) {
  double* even = s.downIn[c].data();
  double* odd = s.downOdd[c].data();
  const int h = s.downHistory, k = s.downK;
  for (int i = 0; i < n; ++i) {
    even[h + i] = in[2 * i];
    odd[h + i] = in[2 * i + 1];
  }
  halfbandSums(s.downTaps.data(), k, even + h, n, out);
  const double* centre = odd + h - k;
  for (int m = 0; m < n; ++m) out[m] = 0.5 * centre[m] + out[m];
  std::memmove(even, even + n, sizeof(double) * static_cast<size_t>(h));
  std::memmove(odd, odd + n, sizeof(double) * static_cast<size_t>(h));
}

double** HalfbandOversampler::up(double** io, int m) {
  for (int c = 0; c < 2; ++c) {
    const double* from = io[c];
    for (int i = 1; i <= mStages; ++i) {
      double* to = mLevel[i][c].data();
      upStage(mStage[i - 1], from, m << (i - 1), to, c);
      from = to;
    }
    mTop[c] = mLevel[mStages][c].data();
    // The delay that makes the pass whole, on the top-rate block.
    const int d = mTopDelay;
    if (d > 0) {
      const int len = m << mStages;
      double* top = mTop[c];
      double* held = mTopHeld[c].data();
      double* carry = mCarry.data();
      if (d <= len) {
        std::memcpy(carry, top + len - d, sizeof(double) * static_cast<size_t>(d));
        std::memmove(top + d, top, sizeof(double) * static_cast<size_t>(len - d));
        std::memcpy(top, held, sizeof(double) * static_cast<size_t>(d));
        std::memcpy(held, carry, sizeof(double) * static_cast<size_t>(d));
      } else {
        // A delay longer than the block: the block goes to the held line's
        // end, its start comes out.
        std::memcpy(carry, held, sizeof(double) * static_cast<size_t>(len));
        std::memmove(held, held + len, sizeof(double) * static_cast<size_t>(d - len));
        std::memcpy(held + d - len, top, sizeof(double) * static_cast<size_t>(len));
        std::memcpy(top, carry, sizeof(double) * static_cast<size_t>(len));
      }
    }
  }
  return mTop;
}

void HalfbandOversampler::down(double** io, int m) {
  for (int c = 0; c < 2; ++c) {
    for (int i = mStages; i >= 1; --i) {
      double* to = i == 1 ? io[c] : mLevel[i - 1][c].data();
      downStage(mStage[i - 1], mLevel[i][c].data(), m << (i - 1), to, c);
    }
  }
}

}  // namespace Rawnfield
