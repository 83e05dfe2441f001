/*
 * Tests for the saturator. After init, a unit holds a 512-point curve loaded from the provider for
 * its type (a straight -1..1 line for unknown types), a dry/wet threshold of 0.5, smoother
 * coefficients and mode 1 with factor 5.0. Process reads each sample through the curve and scales
 * it by the smoothed factor and amount. It clips the result to ±1 and, below the threshold, mixes
 * it with the dry sample. The helpers build these expected outputs straight from the stored curve.
 */
#include "Saturator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "block.h"
#include "test_provider.h"

using Rawnfield::DistortionDataProvider;
using Rawnfield::Saturator;

namespace {

double clampUnit(double v) {
  // Models the ±1 clip applied after the drive, so expectations match the unit's output range.
  return std::min(1.0, std::max(-1.0, v));
}

// A saturator after init whose smoothers sit at (amount, factor), so the
// next frame runs with s = amount and g = factor (up to rounding).
Saturator* settled(Saturator& s, double amount) {
  // Init runs first so the smoother states written below are the ones the next frame starts from.
  s.init(testProvider());
  s.amount = amount;
  s.amountSmoother.state = amount;
  s.factorSmoother.state = Saturator::kStdSaturationFactor;
  return &s;
}

double curveAt(const Saturator& s, double x) {
  // Reads through the unit's own curve and interpolation, so expectations share its rounding;
  // inputs past ±1 read the end points.
  return s.curve.read(s.curve.base.data, x);
}

TEST(Saturator, InitLoadsTheTypeCurveAndRunningSettings) {
  struct Case {
    Rawnfield::eSaturatorType type;
    int curve;  // provider curve, -1: identity
  };
  const Case cases[] = {
      {Rawnfield::kOutputSaturation, DistortionDataProvider::kOutputSaturationCurve},
      {Rawnfield::kFuzzyFilterDrive, DistortionDataProvider::kFuzzyFilterDriveCurve},
      {static_cast<Rawnfield::eSaturatorType>(2), -1}};
  for (const Case& c : cases) {
    Saturator s(c.type);
    s.setDryWetThreshold(0.25);  // overwritten by init
    s.init(testProvider());
    EXPECT_EQ(s.dryWetThreshold, 0.5);
    EXPECT_EQ(s.inverseThreshold, 2.0);
    EXPECT_EQ(s.curve.interpolation, Rawnfield::Types::kLinearInterpolation);
    EXPECT_EQ(s.amountSmoother.a, 0.9777);
    // One minus 0.9777, carrying its floating-point rounding, hence the exact long literal.
    EXPECT_EQ(s.amountSmoother.b, 0.022299999999999986);
    EXPECT_EQ(s.factorSmoother.a, 0.9777);
    EXPECT_EQ(s.factorSmoother.b, 0.022299999999999986);
    EXPECT_EQ(s.saturationFactor, 5.0);
    EXPECT_EQ(s.mode, 1u);
    ASSERT_EQ(s.curve.size, 512);
    const double* src = c.curve >= 0 ? testProvider().getCurveData(c.curve) : nullptr;
    for (int i = 0; i < 512; ++i) {
      const double expect =
          src ? clampUnit(std::isfinite(src[i]) ? src[i] : 0.0) : -1.0 + i * (2.0 / 511.0);
      ASSERT_EQ(s.curve.base.data[i], expect) << c.type << " " << i;
    }
  }
}

TEST(Saturator, ThresholdSetAfterInitHolds) {
  Saturator s(Rawnfield::kOutputSaturation);
  s.init(testProvider());
  s.setDryWetThreshold(Saturator::kFastDryWetThreshold);
  EXPECT_EQ(s.dryWetThreshold, 0.25);
  EXPECT_EQ(s.inverseThreshold, 4.0);
}

TEST(Saturator, ConstructionDefaults) {
  Saturator s(Rawnfield::kFuzzyFilterDrive);
  EXPECT_EQ(s.type, Rawnfield::kFuzzyFilterDrive);
  EXPECT_EQ(s.amount, 0.0);
  EXPECT_EQ(s.amountSmoother.a, 0.99);
  EXPECT_EQ(s.amountSmoother.b, 0.010000000000000009);
  EXPECT_EQ(s.scratchLeft.capacity, 1024);
  EXPECT_EQ(s.scratchRight.capacity, 1024);
  EXPECT_EQ(Saturator::kHardSaturationFactor, 10.777);
  EXPECT_EQ(Saturator::kWarmSaturationFactor, 2.5);
  s.saturationFactor = 1.0;
  // A setting of 0.3 lands on mode 1 and factor 5.0, overwriting the 1.0 set just before.
  s.setMode(0.3);
  EXPECT_EQ(s.saturationFactor, 5.0);
  EXPECT_EQ(s.mode, 1u);
}

TEST(Saturator, AmountZeroLeavesTheBlockAndTheSmoothers) {
  Saturator s(Rawnfield::kOutputSaturation);
  s.init(testProvider());
  s.amountSmoother.state = 0.3;
  Block b({0.5, -2.0, 0.1}, {0.9, 0.0, -0.25});
  const Block before = b;
  s.process(b.io, 3);
  EXPECT_EQ(b.l, before.l);
  EXPECT_EQ(b.r, before.r);
  EXPECT_EQ(s.amountSmoother.state, 0.3);
  // With amount zero nothing advances: the factor smoother keeps the 0.0 it has after init.
  EXPECT_EQ(s.factorSmoother.state, 0.0);
}

// With threshold 0.5 a smoothed amount of 0.25 mixes half and half.
TEST(Saturator, BelowTheThresholdMixesInProportionToTheAmount) {
  Saturator s(Rawnfield::kOutputSaturation);
  settled(s, 0.25);
  const std::vector<double> xs = {0.05, -0.1, 0.4, -0.9};
  Block b(xs, xs);
  s.process(b.io, 4);
  for (int i = 0; i < 4; ++i) {
    // The wet weight is amount × inverseThreshold = 0.25 × 2 = 0.5, so each output is half curve
    // and half dry input.
    const double y = clampUnit(curveAt(s, xs[i]) * 5.0 * 0.25);
    EXPECT_NEAR(b.l[i], 0.5 * y + 0.5 * xs[i], 1e-14) << i;
    EXPECT_NEAR(b.r[i], b.l[i], 0) << i;
  }
}

TEST(Saturator, AtOrAboveTheThresholdGivesTheClippedCurveAlone) {
  Saturator s(Rawnfield::kOutputSaturation);
  settled(s, 0.8);
  const std::vector<double> xs = {0.05, -0.1, 0.4, -0.9, 3.0, -7.0};
  Block b(xs, xs);
  s.process(b.io, 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(b.l[i], clampUnit(curveAt(s, xs[i]) * 5.0 * 0.8), 1e-14) << i;
  // Inputs beyond +-1 read the curve's end points, then clip after the drive.
  EXPECT_EQ(b.l[4], clampUnit(s.curve.base.data[511] * 5.0 * 0.8));
  EXPECT_EQ(b.l[5], clampUnit(s.curve.base.data[0] * 5.0 * 0.8));
}

TEST(Saturator, IdentityCurveForUnknownType) {
  Saturator s(static_cast<Rawnfield::eSaturatorType>(7));
  settled(s, 0.1);
  Block b(1, 0.5, -0.5);
  s.process(b.io, 1);
  // The curve is the identity line, so curve(0.5) = 0.5 and y = 0.25. The weight is 0.2, giving
  // 0.2·0.25 + 0.8·0.5 = 0.45; the right input of -0.5 mirrors this to -0.45.
  const double y = clampUnit(0.5 * 5.0 * 0.1), w = 0.1 * 2.0;
  EXPECT_NEAR(b.l[0], w * y + (1.0 - w) * 0.5, 1e-14);
  EXPECT_NEAR(b.r[0], -b.l[0], 1e-15);
}

TEST(Saturator, RaisingTheAmountGlidesFromTheLastValue) {
  Saturator s(Rawnfield::kOutputSaturation);
  s.init(testProvider());
  s.amount = 1.0;
  Block warm(100, 0.1, 0.1);
  s.process(warm.io, 100);
  const double reached = s.amountSmoother.state;
  // Starting from 0 with a = 0.9777, each frame closes 2.23% of the gap, so 100 frames leave 1 -
  // 0.9777^100.
  EXPECT_NEAR(reached, 1.0 - std::pow(0.9777, 100), 1e-12);
  s.amount = 0.0;
  s.process(warm.io, 100);
  // A zero amount freezes the smoother, so a later rise starts from the held value and not from 0.
  EXPECT_EQ(s.amountSmoother.state, reached);
  s.amount = 1.0;
  Block one(1, 0.1, 0.1);
  s.process(one.io, 1);
  EXPECT_EQ(s.amountSmoother.state, 0.9777 * reached + (1.0 - 0.9777) * 1.0);
}

TEST(Saturator, BypassHasNoEffect) {
  Saturator a(Rawnfield::kOutputSaturation), b(Rawnfield::kOutputSaturation);
  settled(a, 0.3);
  settled(b, 0.3);
  b.setBypass(true);
  // Both units are settled identically, so any difference could only come from the bypass flag.
  Block x(700, 0.3, -0.6), y = x;
  a.process(x.io, 700);
  b.process(y.io, 700);
  EXPECT_EQ(x.l, y.l);
  EXPECT_EQ(x.r, y.r);
}

TEST(Saturator, LongBlocksAreProcessedInPiecesWithTheSameResult) {
  Saturator small(Rawnfield::kOutputSaturation), big(Rawnfield::kOutputSaturation);
  small.init(testProvider());
  big.init(testProvider());
  big.setBlockSize(4096);
  // The scratch stops at the piece limit, whatever the block.
  EXPECT_EQ(big.scratchLeft.capacity, Rawnfield::WorkBuffer::kPieceLimit);
  small.amount = big.amount = 0.6;
  Block a(3000), b(3000);
  for (int i = 0; i < 3000; ++i) a.l[i] = a.r[i] = b.l[i] = b.r[i] = std::sin(i * 0.01);
  // 3000 frames run as 1024, 1024 and 952 here, and as 2048 and 952 below, because scratch
  // capacity is capped at kPieceLimit.
  small.process(a.io, 3000);  // pieces of 1024 frames
  big.process(b.io, 3000);    // of 2048
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
}

TEST(Saturator, NonFiniteAmountDoesNotPoisonTheSmoother) {
  Saturator s(Rawnfield::kOutputSaturation);
  settled(s, 0.5);
  // A NaN target must not enter the smoother state, or every later frame would turn NaN too.
  s.amount = std::nan("");
  Block b(64, 0.3, 0.3);
  s.process(b.io, 64);
  EXPECT_TRUE(std::isfinite(s.amountSmoother.state));
  for (double v : b.l) EXPECT_TRUE(std::isfinite(v));
  s.amount = 0.5;
  s.process(b.io, 64);
  EXPECT_TRUE(std::isfinite(b.l[63]));
}

}  // namespace
