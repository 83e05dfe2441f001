/*
 * Converts a second-order section between its coefficient form and its factored pole/zero form,
 * and evaluates its frequency response. setPoleZeroPair expands roots into coefficients that
 * setCoefficients stores normalised by a0. setPoleZeroForm then scales the numerator by the gain.
 * BiquadPoleState reverses this by solving each quadratic.
 */
#include "Biquad.h"

#include <cmath>

#include "PortableMath.h"

namespace Dsp {

namespace {

// |p|^2, except along an infinite part, where the finite part would turn it into NaN.
double normOf(const complex_t& p) {
  if (std::isinf(p.real())) return std::fabs(p.real());
  if (std::isinf(p.imag())) return std::fabs(p.imag());
  return p.real() * p.real() + p.imag() * p.imag();
}

// (1 - r1 z^-1)(1 - r2 z^-1) = 1 + c1 z^-1 + c2 z^-2. A complex r1 stands for a conjugate
// pair (a NaN imaginary part counts as complex); r2 is read only when r1 is real.
void expandRoots(const complex_t& r1, const complex_t& r2, double& c1, double& c2) {
  // Example: r1 = 0.5+0.5i gives c1 = -1 and c2 = 0.25+0.25 = 0.5.
  if (r1.imag() != 0) {
    c1 = -2 * r1.real();
    c2 = normOf(r1);
  } else {
    c1 = -(r1.real() + r2.real());
    c2 = r1.real() * r2.real();
  }
}

}  // namespace

complex_t BiquadBase::response(double normalizedFrequency) const {
  const double w = kTwoPi * normalizedFrequency;
  // czn1 is e^{-iw} and czn2 is e^{-2iw}, so at frequency 0 both are 1 and the result is the DC
  // gain (b0+b1+b2)/(1+a1+a2).
  const complex_t czn1(std::cos(w), std::sin(-w));
  const complex_t czn2(std::cos(-2 * w), std::sin(-2 * w));
  complex_t ct(m_b0, 0);
  complex_t cb(1, 0);
  ct += m_b1 * czn1;
  ct += m_b2 * czn2;
  cb += m_a1 * czn1;
  cb += m_a2 * czn2;
  return Portable::div(ct, cb);
}

std::vector<PoleZeroPair> BiquadBase::getPoleZeros() const {
  std::vector<PoleZeroPair> result;
  // BiquadPoleState derives from PoleZeroPair, so pushing it copies only the pair and drops the
  // gain.
  const BiquadPoleState bps(*this);
  result.push_back(bps);
  return result;
}

// The a0 term is implicitly 1 afterwards, while m_a0 keeps the undivided value so BiquadPoleState
// can rebuild the original coefficients.
void BiquadBase::setCoefficients(double a0, double a1, double a2, double b0, double b1, double b2) {
  m_a0 = a0;
  m_a1 = a1 / a0;
  m_a2 = a2 / a0;
  m_b0 = b0 / a0;
  m_b1 = b1 / a0;
  m_b2 = b2 / a0;
}

void BiquadBase::setOnePole(complex_t pole, complex_t zero) {
  const double a0 = 1;
  const double a1 = -pole.real();
  const double a2 = 0;
  // BiquadPoleState's single-pole branch inverts this: -a1 gives Re(pole), and -b0/b1 gives
  // Re(zero).
  const double b0 = -zero.real();
  const double b1 = 1;
  const double b2 = 0;
  setCoefficients(a0, a1, a2, b0, b1, b2);
}

void BiquadBase::setTwoPole(complex_t pole1, complex_t zero1, complex_t pole2, complex_t zero2) {
  double a1;
  double a2;
  double b1;
  double b2;
  expandRoots(pole1, pole2, a1, a2);
  expandRoots(zero1, zero2, b1, b2);
  // Both expansions are monic, so b0 is 1 and any overall gain has to come from applyScale
  // afterwards.
  setCoefficients(1, a1, a2, 1, b1, b2);
}

void BiquadBase::setPoleZeroPair(const PoleZeroPair& pair) {
  if (pair.isSinglePole())
    setOnePole(pair.poles.first, pair.zeros.first);
  else
    setTwoPole(pair.poles.first, pair.zeros.first, pair.poles.second, pair.zeros.second);
}

void BiquadBase::setPoleZeroForm(const BiquadPoleState& bps) {
  setPoleZeroPair(bps);
  // The gain must come after setPoleZeroPair, which overwrites b0..b2.
  applyScale(bps.gain);
}

// Only the numerator is scaled, so the response is multiplied by scale at every frequency and the
// poles stay where they are.
void BiquadBase::applyScale(double scale) {
  m_b0 *= scale;
  m_b1 *= scale;
  m_b2 *= scale;
}

void BiquadBase::setIdentity() {
  setCoefficients(1, 0, 0, 1, 0, 0);
}

BiquadPoleState::BiquadPoleState(const BiquadBase& s) {
  poles = RootPair(complex_t(0, 0), complex_t(0, 0));
  zeros = RootPair(complex_t(0, 0), complex_t(0, 0));

  // Rebuild the undivided coefficients.
  const double a0 = s.getA0();
  // The getters return values divided by a0, so multiplying by a0 gives back the arguments of
  // setCoefficients, up to rounding.
  const double a1 = s.getA1() * a0;
  const double a2 = s.getA2() * a0;
  const double b0 = s.getB0() * a0;
  const double b1 = s.getB1() * a0;
  const double b2 = s.getB2() * a0;

  // Example: setOnePole(0.9, 0.5) stores a1 = -0.9, b0 = -0.5, b1 = 1, giving a pole at 0.9 and a
  // zero at 0.5.
  if (a2 == 0 && b2 == 0) {
    // A single pole and zero, in the form setOnePole writes.
    poles.first = complex_t(-a1, 0);
    zeros.first = complex_t(-b0 / b1, 0);
  } else {
    {
      // The poles are the roots in z of a0 z^2 + a1 z + a2. Example: a1 = -1, a2 = 0.5 gives
      // discriminant -1 and poles 0.5±0.5i.
      const complex_t c = Portable::sqrt(complex_t(a1 * a1 - 4 * a0 * a2, 0));
      const double d = 2. * a0;
      poles.first = -(a1 + c) / d;
      poles.second = (c - a1) / d;
    }
    {
      const complex_t c = Portable::sqrt(complex_t(b1 * b1 - 4 * b0 * b2, 0));
      const double d = 2. * b0;
      zeros.first = -(b1 + c) / d;
      zeros.second = (c - b1) / d;
    }
  }

  // For a section built by setTwoPole, b0/a0 is exactly the gain applied after the monic
  // expansion.
  gain = b0 / a0;
}

}  // namespace Dsp
