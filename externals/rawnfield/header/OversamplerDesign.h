#pragma once

#include "BesselFilterCoeffs.h"

namespace Rawnfield {

// The oversampler's low-pass in polyphase form, derived from its all-pole
// coefficients c0 ... c8 and its output gain.
//
// With A(z) = 1 - c1 z^-1 - ... - c8 z^-8 and poles p1 ... p8, the filter
// c0 / A(z) equals c0 N(z) / D(z^8), where D has the poles p^8 (all well
// inside the unit circle: |p^8| < 0.07) and N = D(z^8) / A(z) is a
// polynomial of degree 56. At eight times the rate that splits each
// direction into a short recursion at the base rate and a plain weighted
// sum:
// - up: v[m] = x[m] + sum_j feedback[j-1] v[m-j]; the oversampled output
//   8m + r is sum_j up[j][r] v[m-j];
// - down: the kept output o[m] = sum_{j,r} down[j][r] x[8(m-j) + r] +
//   sum_j feedback[j-1] o[m-j].
// The recursions run eight frames at a time: the next eight values are
// weighted sums of the last eight and of the eight inputs (`history`,
// `impulse`), so no frame waits on the one before. The recursion's poles
// are small, so these weights are too, and the rounding stays near that of
// a single sum.
//
// Every table is made in double-double arithmetic from the coefficients as
// they are (the poles are found by Newton's method on A itself), then
// rounded once: the same bits on every processor.
struct OversamplerDesign {
  static constexpr int kFactor = 8;
  static constexpr int kOrder = KIT_BesselFilterCoeffs::kOrder;
  // Degree of N.
  static constexpr int kNumeratorDegree = kOrder * (kFactor - 1);

  // up[j][r]: the weight of v[m - j] in oversampled output 8m + r, times
  // the factor (which restores the level lost to the inserted zeros).
  alignas(64) double up[kOrder][kFactor] = {};
  // down[j][r]: the weight of input sample 8(m - j) + r in kept output m,
  // times the output gain; row 0 has only r = 0.
  alignas(64) double down[kOrder][kFactor] = {};
  // feedback[j - 1]: the weight of the recursion value j frames back.
  double feedback[kOrder] = {};
  // The recursion eight frames at a time: history[j][k] is the weight of
  // the value j + 1 frames before the first in the value k frames after
  // it, impulse[i][k] the weight of input i (0 for i > k).
  alignas(64) double history[kOrder][kFactor] = {};
  alignas(64) double impulse[kFactor][kFactor] = {};
  // The coefficients c0 ... c8 and the output gain it was made from.
  double madeFrom[kOrder + 2] = {};

  bool madeFor(const KIT_BesselFilterCoeffs& c, double outputGain) const;
  // The design for these coefficients and gain: a copy of the one shared
  // by the whole process for the usual ones (made on first use, from any
  // thread), made here for others.
  static void make(const KIT_BesselFilterCoeffs& c, double outputGain, OversamplerDesign& out);

private:
  static void compute(const KIT_BesselFilterCoeffs& c, double outputGain, OversamplerDesign& out);
};

}  // namespace Rawnfield
