/*
 * Turns an analog prototype layout into a digital pole/zero layout. Each transform's constructor
 * empties the digital layout, derives its coefficients from the cutoff or the band edges, and
 * pushes every analog root through its transform() with a shared mapping helper. Low-pass and
 * high-pass map one root to one root; band-pass and band-stop map one root to two. Each
 * constructor then sets the frequency and gain at which the resulting cascade is normalised.
 */
#include "PoleFilter.h"

#include <cmath>

#include "PortableMath.h"

namespace Dsp {

namespace {

// Band edges stay strictly inside (0, pi).
const double kMinBandEdge = 1e-8;
// This is pi minus 1e-8, so the upper edge keeps the same margin from pi that kMinBandEdge keeps
// from 0.
const double kMaxBandEdge = 3.141592643589793;

}  // namespace

std::vector<PoleZeroPair> PoleFilterBase2::getPoleZeros() const {
  std::vector<PoleZeroPair> result;
  // Rounds up so that an odd trailing single pole still counts as a pair: 3 poles give 2 pairs.
  const int pairs = (m_digitalProto.getNumPoles() + 1) / 2;
  for (int i = 0; i < pairs; ++i) result.push_back(m_digitalProto[i]);
  return result;
}

//------------------------------------------------------------------------------

namespace {

// Maps every analog pole and zero to one digital pole and zero: conjugate pairs first, then
// the single real pole of an odd order.
template <class Transform>
void mapOneToOne(const Transform& t, LayoutBase& digital, const LayoutBase& analog) {
  const int numPoles = analog.getNumPoles();
  // Only the first root of each pair is transformed, because addConjugatePairs supplies the
  // conjugate. For example, 5 poles give conjugate pairs 0 and 1, plus the single pole in
  // analog[2].
  const int pairs = numPoles / 2;
  for (int i = 0; i < pairs; ++i) {
    const PoleZeroPair& pair = analog[i];
    digital.addConjugatePairs(t.transform(pair.poles.first), t.transform(pair.zeros.first));
  }
  if (numPoles & 1) {
    const PoleZeroPair& pair = analog[pairs];
    digital.addSingle(t.transform(pair.poles.first), t.transform(pair.zeros.first));
  }
}

}  // namespace

LowPassTransform::LowPassTransform(double fc, LayoutBase& digital, const LayoutBase& analog) {
  digital.reset();

  // Prewarps the cutoff: fc = 0.25 gives f = 1.
  f = std::tan(kPi * fc);

  mapOneToOne(*this, digital, analog);

  digital.setNormal(analog.getNormalW(), analog.getNormalGain());
}

complex_t LowPassTransform::transform(complex_t c) const {
  // Zeros at infinity land at z = -1, which is the Nyquist frequency.
  if (isInfinity(c)) return complex_t(-1, 0);
  c = f * c;
  // Bilinear map. With f = 1, the pole s = -1 goes to 0 / 2 = 0.
  return Portable::div(1. + c, 1. - c);
}

//------------------------------------------------------------------------------

HighPassTransform::HighPassTransform(double fc, LayoutBase& digital, const LayoutBase& analog) {
  digital.reset();

  // Takes the reciprocal of the low-pass factor, so fc = 0.25 again gives f = 1.
  f = 1. / std::tan(kPi * fc);

  mapOneToOne(*this, digital, analog);

  // Mirrors the normalisation frequency: analog w = 0 becomes pi.
  digital.setNormal(kPi - analog.getNormalW(), analog.getNormalGain());
}

complex_t HighPassTransform::transform(complex_t c) const {
  // Zeros at infinity land at z = +1, which is DC.
  if (isInfinity(c)) return complex_t(1, 0);
  c = f * c;
  return Portable::div(-(1. + c), 1. - c);
}

//------------------------------------------------------------------------------

namespace {

// Maps every analog pole and zero to two digital ones. With separateEqualZeros, two identical
// zeros of a pair become a conjugate pair rather than a real double zero. The single real
// pole of an odd order maps to a pair as it is.
template <class Transform>
void mapOneToTwo(const Transform& t, LayoutBase& digital, const LayoutBase& analog,
                 bool separateEqualZeros) {
  const int numPoles = analog.getNumPoles();
  const int pairs = numPoles / 2;
  for (int i = 0; i < pairs; ++i) {
    const PoleZeroPair& pair = analog[i];
    const RootPair p = t.transform(pair.poles.first);
    RootPair z = t.transform(pair.zeros.first);
    if (separateEqualZeros && z.second == z.first) z.second = std::conj(z.first);
    digital.addConjugatePairs(p.first, z.first);
    digital.addConjugatePairs(p.second, z.second);
  }
  if (numPoles & 1)
    digital.addPairs(t.transform(analog[pairs].poles.first),
                     t.transform(analog[pairs].zeros.first));
}

// The band edges in radians per sample, held inside (0, pi).
void bandEdges(double fc, double fw, double& wl, double& wu) {
  // For fc = 0.1 and fw = 0.05, ww is 0.1pi, wl is 0.15pi and wu is 0.25pi. wu is taken from the
  // unclamped wl.
  const double ww = kTwoPi * fw;
  wl = -0.5 * ww + kTwoPi * fc;
  wu = wl + ww;
  if (wl < kMinBandEdge) wl = kMinBandEdge;
  if (wu > kMaxBandEdge) wu = kMaxBandEdge;
}

}  // namespace

BandPassTransform::BandPassTransform(double fc, double fw, LayoutBase& digital,
                                     const LayoutBase& analog) {
  digital.reset();

  bandEdges(fc, fw, wl, wu);

  // a is the cosine of the center over the cosine of half the width, and b is the cotangent of
  // half the width. With the edges above, a ≈ 0.809 / 0.988 ≈ 0.819 and b ≈ 6.31.
  a = std::cos((wu + wl) * 0.5) / std::cos((wu - wl) * 0.5);
  b = 1 / std::tan((wu - wl) * 0.5);
  a2 = a * a;
  b2 = b * b;
  ab = a * b;
  twoAb = 2 * ab;

  mapOneToTwo(*this, digital, analog, false);

  const double wn = analog.getNormalW();
  // The normalisation frequency is the tan-domain geometric mean of the edges, each shifted by the
  // analog normal frequency.
  digital.setNormal(2 * std::atan(std::sqrt(std::tan((wu + wn) * 0.5) * std::tan((wl + wn) * 0.5))),
                    analog.getNormalGain());
}

RootPair BandPassTransform::transform(complex_t c) const {
  // A zero at infinity splits into one zero at Nyquist and one at DC.
  if (isInfinity(c)) return RootPair(complex_t(-1, 0), complex_t(1, 0));

  c = Portable::div(1. + c, 1. - c);

  complex_t v(0, 0);
  const double k = 4 * (b2 * (a2 - 1) + 1);
  v = k * c;
  v += 8 * (b2 * (a2 - 1) - 1);
  v = Portable::mul(v, c);
  v += k;
  // This is the square root of the quadratic's discriminant. The two roots below differ only in
  // its sign.
  v = Portable::sqrt(v);

  complex_t u = -v;
  u += twoAb * c;
  u += twoAb;
  v += twoAb * c;
  v += twoAb;

  complex_t d(0, 0);
  d = 2 * (b - 1) * c;
  d += 2 * (1 + b);

  return RootPair(Portable::div(u, d), Portable::div(v, d));
}

//------------------------------------------------------------------------------

BandStopTransform::BandStopTransform(double fc, double fw, LayoutBase& digital,
                                     const LayoutBase& analog) {
  digital.reset();

  bandEdges(fc, fw, wl, wu);

  a = std::cos((wu + wl) * 0.5) / std::cos((wu - wl) * 0.5);
  b = std::tan((wu - wl) * 0.5);
  a2 = a * a;
  b2 = b * b;

  mapOneToTwo(*this, digital, analog, true);

  // Normalises at whichever end of the spectrum lies farther from the notch.
  if (fc < 0.25)
    digital.setNormal(kPi, analog.getNormalGain());
  else
    digital.setNormal(0, analog.getNormalGain());
}

RootPair BandStopTransform::transform(complex_t c) const {
  // Unlike the band-pass transform, infinity is not returned early: it is fed through the same
  // quadratic as c = -1.
  if (isInfinity(c))
    c = complex_t(-1, 0);
  else
    c = Portable::div(1. + c, 1. - c);

  complex_t u(0, 0);
  const double k = 4 * (b2 + a2 - 1);
  u = k * c;
  u += 8 * (b2 - a2 + 1);
  u = Portable::mul(u, c);
  u += k;
  u = Portable::sqrt(u);

  complex_t v = u * -.5;
  v += a;
  v -= a * c;

  u *= .5;
  u += a;
  u -= a * c;

  // The shared denominator is (b + 1) + (b - 1)c, where b here is the tangent of the half-width,
  // not its reciprocal.
  complex_t d(b + 1, 0);
  d += (b - 1) * c;

  return RootPair(Portable::div(u, d), Portable::div(v, d));
}

}  // namespace Dsp
