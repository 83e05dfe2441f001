/*
 * Builds the weight tables the oversampler runs on from a filter's recursion coefficients and an
 * output gain. findPoles finds the eight roots of the recursion's polynomial; compute raises each
 * to the eighth power to form the base-rate recursion D, divides D(z^8) by the original recursion
 * to get the up and down weights, and runs the rounded recursion from unit starts to fill the
 * eight-step history and impulse tables. All of this is in double-double arithmetic. make hands
 * out one cached design for the usual coefficients and computes any other on demand.
 */
#include "OversamplerDesign.h"

#include <cstring>

#include "Oversampler.h"
#include "../DspLib/ExactSums.h"

namespace Rawnfield {

namespace {

// Double-double numbers (see ExactSums.h): about 32 significant digits from
// plain double operations, so the results do not depend on the processor's
// extended formats.
using DD = Dsp::Exact::Twofold;

DD quickTwoSum(double a, double b) { return Dsp::Exact::orderedSum(a, b); }
DD twoSum(double a, double b) { return Dsp::Exact::exactSum(a, b); }
DD twoProd(double a, double b) { return Dsp::Exact::exactProduct(a, b); }

// The high parts are added exactly; both low parts join the rounding error, and the pair is
// renormalized.
DD operator+(DD a, DD b) {
  DD s = twoSum(a.hi, b.hi);
  s.lo += a.lo + b.lo;
  return quickTwoSum(s.hi, s.lo);
}

DD operator-(DD a) {
  return {-a.hi, -a.lo};
}

DD operator-(DD a, DD b) {
  return a + -b;
}

DD operator*(DD a, DD b) {
  DD p = twoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quickTwoSum(p.hi, p.lo);
}

// Three quotient digits, each the current remainder's high part divided by b.hi, with the
// remainder recomputed after the first two.
DD operator/(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = a - b * DD{q1, 0.0};
  const double q2 = r.hi / b.hi;
  r = r - b * DD{q2, 0.0};
  const double q3 = r.hi / b.hi;
  return DD{q1, 0.0} + quickTwoSum(q2, q3);
}

DD dd(double x) {
  return {x, 0.0};
}

struct Complex {
  DD re, im;
};

Complex operator+(const Complex& a, const Complex& b) {
  return {a.re + b.re, a.im + b.im};
}
Complex operator-(const Complex& a, const Complex& b) {
  return {a.re - b.re, a.im - b.im};
}
Complex operator*(const Complex& a, const Complex& b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
Complex operator/(const Complex& a, const Complex& b) {
  const DD norm = b.re * b.re + b.im * b.im;
  return {(a.re * b.re + a.im * b.im) / norm, (a.im * b.re - a.re * b.im) / norm};
}

constexpr int kOrder = OversamplerDesign::kOrder;

// The roots of z^8 - c1 z^7 - ... - c8: all eight at once by the
// Weierstrass iteration in plain doubles (no library functions, so the
// same steps everywhere), then each polished by Newton's method in
// double-double arithmetic.
void findPoles(const double* c, Complex* poles) {
  struct Plain {
    double re, im;
  };
  const auto mul = [](Plain a, Plain b) {
    return Plain{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
  };
  const auto div = [](Plain a, Plain b) {
    const double norm = b.re * b.re + b.im * b.im;
    return Plain{(a.re * b.re + a.im * b.im) / norm, (a.im * b.re - a.re * b.im) / norm};
  };
  // Horner's rule for z^8 - c[1] z^7 - ... - c[8].
  const auto value = [&](Plain z) {
    Plain p{1.0, 0.0};
    for (int k = 1; k <= kOrder; ++k) {
      p = mul(p, z);
      p.re -= c[k];
    }
    return p;
  };
  Plain z[kOrder];
  // The seeds are successive powers of a non-real point of magnitude below 1 (sqrt 0.97), so no
  // two start equal and no difference in the product below is 0.
  const Plain seed{0.4, 0.9};
  z[0] = seed;
  for (int i = 1; i < kOrder; ++i) z[i] = mul(z[i - 1], seed);
  for (int round = 0; round < 400; ++round) {
    for (int i = 0; i < kOrder; ++i) {
      Plain d{1.0, 0.0};
      for (int j = 0; j < kOrder; ++j)
        if (j != i) d = mul(d, Plain{z[i].re - z[j].re, z[i].im - z[j].im});
      const Plain step = div(value(z[i]), d);
      z[i].re -= step.re;
      z[i].im -= step.im;
    }
  }
  for (int i = 0; i < kOrder; ++i) {
    Complex x{dd(z[i].re), dd(z[i].im)};
    for (int round = 0; round < 8; ++round) {
      Complex p{dd(1.0), dd(0.0)}, slope{dd(0.0), dd(0.0)};
      // Horner's rule for the value and its derivative together: the slope takes p before p is
      // advanced.
      for (int k = 1; k <= kOrder; ++k) {
        slope = slope * x + p;
        p = p * x - Complex{dd(c[k]), dd(0.0)};
      }
      // A zero slope would divide by zero; the root is kept as it stands.
      if (slope.re.hi == 0.0 && slope.im.hi == 0.0) break;
      x = x - p / slope;
    }
    poles[i] = x;
  }
}

}  // namespace

// Compares bytes, so 0.0 and -0.0 count as different inputs.
bool OversamplerDesign::madeFor(const KIT_BesselFilterCoeffs& c, double outputGain) const {
  double key[kOrder + 2];
  std::memcpy(key, c.c, sizeof c.c);
  key[kOrder + 1] = outputGain;
  return std::memcmp(key, madeFrom, sizeof key) == 0;
}

void OversamplerDesign::compute(const KIT_BesselFilterCoeffs& c, double outputGain,
                                OversamplerDesign& out) {
  Complex poles[kOrder];
  findPoles(c.c, poles);

  // D(w) = (1 - p1^8 / w) ... (1 - p8^8 / w); d[j] is the weight of w^-j.
  Complex d[kOrder + 1];
  d[0] = {dd(1.0), dd(0.0)};
  for (int i = 0; i < kOrder; ++i) {
    // Three squarings give the pole's eighth power.
    Complex q = poles[i] * poles[i];
    q = q * q;
    q = q * q;
    // Multiplies d by (1 - q / w) in place; j runs downward so d[j - 1] is still the old weight
    // when d[j] reads it.
    for (int j = i + 1; j > 0; --j) d[j] = d[j] - q * d[j - 1];
  }

  // N = D(z^8) / A(z) by long division: the first 57 terms of D(z^8)'s
  // response through 1 / A.
  DD n[kNumeratorDegree + 1];
  for (int k = 0; k <= kNumeratorDegree; ++k) {
    // D(z^8) has terms only at multiples of eight, and term k is then D's weight k / 8.
    DD s = k % kFactor == 0 ? d[k / kFactor].re : dd(0.0);
    for (int j = 1; j <= kOrder && j <= k; ++j) s = s + dd(c.c[j]) * n[k - j];
    n[k] = s;
  }

  const DD upScale = dd(c.c[0]) * dd(static_cast<double>(kFactor));
  const DD downScale = dd(c.c[0]) * dd(outputGain);
  for (int j = 0; j < kOrder; ++j)
    for (int r = 0; r < kFactor; ++r) {
      const int k = kFactor * j + r;
      // Phase r of lag j uses numerator term 8j + r; terms past kNumeratorDegree give 0.
      out.up[j][r] = k <= kNumeratorDegree ? (upScale * n[k]).hi : 0.0;
      const int back = kFactor * j - r;
      // The down weights read the numerator backwards: lag 1, phase 3 uses n[5]; lag 0 has only
      // phase 0.
      out.down[j][r] = back >= 0 && (j > 0 || r == 0) ? (downScale * n[back]).hi : 0.0;
    }
  // D's weights are 1 + d[1]/w + ..., so the recursion adds -d[j] times the value j frames back.
  for (int j = 1; j <= kOrder; ++j) out.feedback[j - 1] = (-d[j].re).hi;

  // The recursion with these (rounded) weights run from each unit history
  // and each unit input.
  for (int unit = 0; unit < kOrder + kFactor; ++unit) {
    // Units 0 to 7 set the value unit + 1 frames before the stretch to 1 (unit 0 sets s[7], the
    // value just before); units 8 to 15 feed 1 in at step unit - 8.
    DD s[kOrder + kFactor] = {};  // s[kOrder + k]: the value k frames on
    if (unit < kOrder) s[kOrder - 1 - unit] = dd(1.0);
    for (int k = 0; k < kFactor; ++k) {
      DD v = unit == kOrder + k ? dd(1.0) : dd(0.0);
      // Uses the already rounded feedback weights, so the tables follow the same recursion as the
      // one-step form.
      for (int j = 1; j <= kOrder; ++j) v = v + dd(out.feedback[j - 1]) * s[kOrder + k - j];
      s[kOrder + k] = v;
      if (unit < kOrder)
        out.history[unit][k] = v.hi;
      else
        out.impulse[unit - kOrder][k] = v.hi;
    }
  }
  // The inputs are kept as the key madeFor compares against.
  std::memcpy(out.madeFrom, c.c, sizeof c.c);
  out.madeFrom[kOrder + 1] = outputGain;
}

void OversamplerDesign::make(const KIT_BesselFilterCoeffs& c, double outputGain,
                             OversamplerDesign& out) {
  // Computed once, on first use, for the usual coefficients and gain.
  static const OversamplerDesign usual = [] {
    OversamplerDesign d;
    compute(KIT_BesselFilterCoeffs::Calc(0.5 / kFactor), Oversampler::kOutputGain, d);
    return d;
  }();
  if (usual.madeFor(c, outputGain))
    out = usual;
  else
    compute(c, outputGain, out);
}

}  // namespace Rawnfield
