#pragma once

// Spectral measurements of the engine's output for the quality tests and
// the aliasing plot: a tone through a factory program, its largest
// component away from every harmonic, and small-signal gains.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "HarshbloomEngine.h"
#include "HarshbloomPrograms.h"

namespace AliasMeasure {

inline bool take(HarshbloomEngine& e, int program) {
  const HarshbloomState* s = HarshbloomPrograms::factory(program);
  if (!s) return false;
  for (int i = 0; i < HarshbloomEngine::kNumParams; ++i) e.setValue(i, s->values[i]);
  e.setCurve(s->curve);
  return true;
}

// In-place radix-2 transform (size a power of two).
inline void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2.0 * M_PI / static_cast<double>(len);
    const std::complex<double> w(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wn(1.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wn *= w;
      }
    }
  }
}

// Magnitudes of a Blackman-Harris (four-term) windowed transform, bins
// 0..n/2.
inline std::vector<double> spectrum(const double* x, size_t n) {
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) -
                     0.01168 * std::cos(3 * t);
    a[i] = x[i] * w;
  }
  fft(a);
  std::vector<double> m(n / 2 + 1);
  for (size_t i = 0; i <= n / 2; ++i) m[i] = std::abs(a[i]);
  return m;
}

struct ToneResult {
  double fundamental = 0.0;  // linear magnitude (window units)
  double aliasDbc = -300.0;  // largest component off every harmonic
  double aliasHz = 0.0;
  std::vector<double> harmonicDbc;  // harmonics 2.. below Nyquist, dBc
};

// Plays `hz` at `dbfs` through `program` (quality q, rate), settles, and
// analyses n frames of the left output.
inline ToneResult tone(int program, int quality, double rate, double hz, double dbfs = -6.0,
                       size_t n = 16384) {
  HarshbloomEngine e;
  e.setQuality(quality);
  take(e, program);
  const int block = 256;
  e.prepare(rate, block);
  const double amp = std::pow(10.0, dbfs / 20.0);
  const long settle = static_cast<long>(rate * 0.6);
  const long total = settle + static_cast<long>(n);
  std::vector<double> out;
  out.reserve(static_cast<size_t>(total));
  std::vector<double> in(block), l(block), r(block);
  for (long at = 0; at < total; at += block) {
    for (int i = 0; i < block; ++i)
      in[static_cast<size_t>(i)] = amp * std::sin(2.0 * M_PI * hz * static_cast<double>(at + i) / rate);
    e.process(in.data(), in.data(), l.data(), r.data(), block);
    out.insert(out.end(), l.begin(), l.end());
  }
  const auto mag = spectrum(out.data() + settle, n);
  const double binHz = rate / static_cast<double>(n);
  ToneResult res;
  const auto nearHarmonic = [&](size_t bin, int* which) {
    const double f = static_cast<double>(bin) * binHz;
    const double k = std::round(f / hz);
    if (which) *which = static_cast<int>(k);
    return std::fabs(f - k * hz) <= 6.0 * binHz;
  };
  // A component's level from the power of its main lobe, which does not
  // depend on where it falls between two bins.
  const auto lobe = [&](size_t c) {
    double p = 0.0;
    for (size_t b = c - 4; b <= c + 4 && b < mag.size(); ++b) p += mag[b] * mag[b];
    return std::sqrt(p);
  };
  const size_t f0 = static_cast<size_t>(std::lround(hz / binHz));
  res.fundamental = lobe(f0);
  double worst = 0.0;
  size_t worstBin = 0;
  // From 20 Hz up; the lowest bins hold what the window leaves of DC.
  for (size_t b = static_cast<size_t>(20.0 / binHz) + 1; b < mag.size(); ++b) {
    if (nearHarmonic(b, nullptr)) continue;
    if (mag[b] > worst) worst = mag[b], worstBin = b;
  }
  // A single bin against the lobe: what the window's peak gives of a lone
  // component lies 0.8 dB or less below its lobe's.
  res.aliasDbc = 20.0 * std::log10(std::max(worst, 1e-300) / res.fundamental);
  res.aliasHz = static_cast<double>(worstBin) * binHz;
  for (int k = 2; k * hz < rate / 2.0 - 6.0 * binHz; ++k) {
    const size_t c = static_cast<size_t>(std::lround(k * hz / binHz));
    const double h = lobe(c);
    res.harmonicDbc.push_back(20.0 * std::log10(std::max(h, 1e-300) / res.fundamental));
  }
  return res;
}

}  // namespace AliasMeasure

namespace AliasMeasure {

// Gains (dB) at the given frequencies, each measured on an exact bin of a
// 32768-frame transform of the output to a sum of sines at `dbfs` each
// (after the chain has settled); frequencies come back as played (the
// nearest bin).
struct Response {
  std::vector<double> hz, db;
};

inline Response smallSignal(HarshbloomEngine& e, double rate, const std::vector<double>& freqs,
                            double dbfs) {
  const size_t n = 32768;
  const double binHz = rate / static_cast<double>(n);
  Response res;
  std::vector<long> bins;
  for (double f : freqs) {
    const long b = std::lround(f / binHz);
    bins.push_back(b);
    res.hz.push_back(static_cast<double>(b) * binHz);
  }
  const double amp = std::pow(10.0, dbfs / 20.0);
  const int block = 512;
  const long settle = static_cast<long>(rate * 0.75) / block * block;
  const long total = settle + static_cast<long>(n);
  std::vector<double> in(block), l(block), r(block), out;
  out.reserve(static_cast<size_t>(total));
  for (long at = 0; at < total; at += block) {
    for (int i = 0; i < block; ++i) {
      double x = 0.0;
      for (size_t k = 0; k < bins.size(); ++k)
        x += std::sin(2.0 * M_PI * static_cast<double>(bins[k]) * static_cast<double>(at + i) /
                          static_cast<double>(n) + 0.7 * static_cast<double>(k * k));
      in[static_cast<size_t>(i)] = amp * x;
    }
    e.process(in.data(), in.data(), l.data(), r.data(), block);
    out.insert(out.end(), l.begin(), l.end());
  }
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) a[i] = out[static_cast<size_t>(settle) + i];
  fft(a);
  for (long b : bins) {
    const double m = 2.0 * std::abs(a[static_cast<size_t>(b)]) / static_cast<double>(n);
    res.db.push_back(20.0 * std::log10(std::max(m, 1e-300) / amp));
  }
  return res;
}

}  // namespace AliasMeasure
