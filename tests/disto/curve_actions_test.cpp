/*
 * Exercises the curve actions that dataAction applies to the current type's table, and the curve
 * and wave pictures drawn by updateGUIData. Each test starts from an initialised unit set to type
 * 27, whose 512-point built-in curve is provider curve 43. The fixture's fill helper makes the
 * curve editable and resizes it, so tests can try any length and any values. Results are read
 * straight from the table's base array, and compared either with worked values or with a copy
 * taken before the action.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "Distortion.h"
#include "alloc_hook.h"
#include "test_provider.h"

using Rawnfield::Distortion;
using Rawnfield::DistortionDataProvider;
namespace Types = Rawnfield::Types;

namespace {

constexpr double kPi = 3.141592653589793;

class CurveActions : public ::testing::Test {
protected:
  // The type setting is a fraction of 42, so 27.0 / 42 selects type position 27.
  void SetUp() override {
    unit = std::make_unique<Distortion>(testProvider());
    unit->init();
    unit->setType(27.0 / 42);  // "Rawnfield-Drive3"
  }
  // Points at the base array of the type's table, the one the actions rewrite; the other tests
  // read it through this pointer.
  double* base() { return unit->current->base.data; }
  std::vector<double> curve() { return std::vector<double>(base(), base() + unit->current->size); }
  // editableCurve runs before the resize, so the copy lands in this unit's own curve and not in
  // the built-in one. The size is cast to unsigned short, so a vector longer than 65535 points
  // would wrap.
  void fill(const std::vector<double>& v) {
    unit->editableCurve();
    unit->current->allocateMem(static_cast<unsigned short>(v.size()));
    std::copy(v.begin(), v.end(), base());
  }
  // The cast lets any int through, including codes outside the enum such as 1000 and -1.
  void act(int code) { unit->dataAction(static_cast<Types::eDistoCurveAction>(code)); }

  std::unique_ptr<Distortion> unit;
};

// The reset and the noise together make the curve differ from the original. A restore must then
// return all 512 points, bit for bit, to provider curve 43.
TEST_F(CurveActions, RestoreBringsBackTheBuiltInCurve) {
  const std::vector<double> original = curve();
  act(Types::kResetCurve);
  act(Types::kAddNoise);
  ASSERT_NE(curve(), original);
  act(Types::kRestoreCurve);
  EXPECT_EQ(curve(), original);
  EXPECT_EQ(memcmp(base(), testProvider().getCurveData(43), 512 * sizeof(double)), 0);
}

// A 100-point curve does not match the built-in 512-point length, so the restore keeps every one
// of its values.
TEST_F(CurveActions, RestoreNeedsACurveOfTheBuiltInLength) {
  fill(std::vector<double>(100, 0.5));
  act(Types::kRestoreCurve);
  EXPECT_EQ(curve(), std::vector<double>(100, 0.5));
}

// The peak magnitude is 0.5: the sine part never goes beyond 0.5, and v[100] is set to -0.5.
// Normalising therefore doubles every point, and v[100] becomes exactly -1. A second run finds a
// peak of 1 already and changes no bit.
TEST_F(CurveActions, NormaliseScalesToPeakOne) {
  std::vector<double> v(512);
  for (int i = 0; i < 512; ++i) v[i] = 0.5 * std::sin(i * 0.03);
  v[100] = -0.5;
  fill(v);
  act(Types::kNormalizeCurve);
  EXPECT_EQ(base()[100], -1.0);
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(base()[i], v[i] * 2.0, 1e-15) << i;
  const std::vector<double> once = curve();
  act(Types::kNormalizeCurve);  // already at peak 1
  EXPECT_EQ(curve(), once);
}

// Curves whose only non-zero point is 0, about 2.2e-16 or -1e-17 stay exactly as they were,
// whatever the sign.
TEST_F(CurveActions, NormaliseLeavesSilentCurvesAlone) {
  for (double level : {0.0, 2.220446049250313e-16, -1e-17}) {
    std::vector<double> v(512, 0.0);
    v[3] = level;
    fill(v);
    act(Types::kNormalizeCurve);
    EXPECT_EQ(curve(), v) << level;
  }
}

// Worked through for {1, 0, 0, 0}. The forward pass averages each point with the one before it,
// giving 1, 0.5, 0.25, 0.125. The backward pass then averages each point with the one after it,
// giving 0.671875, 0.34375, 0.1875, 0.125. A constant curve comes out unchanged.
TEST_F(CurveActions, SmoothAveragesForwardThenBack) {
  fill({1.0, 0.0, 0.0, 0.0});
  act(Types::kSmoothCurve);
  EXPECT_EQ(curve(), (std::vector<double>{0.671875, 0.34375, 0.1875, 0.125}));
  fill(std::vector<double>(512, -0.3));
  act(Types::kSmoothCurve);
  EXPECT_EQ(curve(), std::vector<double>(512, -0.3));
  fill({0.7});
  act(Types::kSmoothCurve);  // fewer than two points
  EXPECT_EQ(curve(), std::vector<double>{0.7});
}

// Entries 255 and 256 sit either side of input zero and become 0. Only entries 248 to 263 may
// change. The outermost ones, seven away from the centre pair, keep 0.875 of their value.
TEST_F(CurveActions, SmoothZeroCrossingTouchesOnlyTheCentre) {
  const std::vector<double> before = curve();
  act(Types::kSmoothZeroCrossing);
  EXPECT_EQ(base()[255], 0.0);
  EXPECT_EQ(base()[256], 0.0);
  for (int i = 0; i < 512; ++i) {
    if (i < 248 || i > 263) {
      ASSERT_EQ(base()[i], before[i]) << i;
    }
  }
  EXPECT_EQ(base()[248], before[248] * 0.875);
  EXPECT_EQ(base()[263], before[263] * 0.875);
}

// Each point moves by at most 0.0777, plus 1e-15 of slack, and stays within [-1, 1]. At least one
// point must move.
TEST_F(CurveActions, AddNoiseStaysWithinItsDepthAndRange) {
  const std::vector<double> before = curve();
  Rawnfield::Distortion::seedNoise(77);
  act(Types::kAddNoise);
  const std::vector<double> first = curve();
  bool moved = false;
  for (int i = 0; i < 512; ++i) {
    ASSERT_LE(std::fabs(first[i] - before[i]), 0.0777 + 1e-15) << i;
    ASSERT_GE(first[i], -1.0);
    ASSERT_LE(first[i], 1.0);
    moved = moved || first[i] != before[i];
  }
  EXPECT_TRUE(moved);
  // The same seed gives the same noise; the next call draws new values.
  unit->dataAction(Types::kRestoreCurve);
  Rawnfield::Distortion::seedNoise(77);
  act(Types::kAddNoise);
  EXPECT_EQ(curve(), first);
  // This time there is no reseed: the generator carries on from where it stopped, so the noise
  // differs.
  unit->dataAction(Types::kRestoreCurve);
  act(Types::kAddNoise);
  EXPECT_NE(curve(), first);
}

// 512 points in runs of 32 make 16 runs. Every point takes the value of the first point of its
// run, for example point 45 takes point 32's value.
TEST_F(CurveActions, QuantiseMakesSixteenRunsOf32) {
  const std::vector<double> before = curve();
  act(Types::kQuantizeCurve);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(base()[i], before[i / 32 * 32]) << i;
  // A 15-point curve is shorter than one run of 32, so quantising leaves it alone.
  fill(std::vector<double>(15, 0.1));
  base()[3] = 0.9;
  act(Types::kQuantizeCurve);  // too short: unchanged
  EXPECT_EQ(base()[3], 0.9);
}

// editSecond changes the second table first, to show that the reset rewrites it too. The line
// rises from -1 in steps of 2/511, so no point is exactly 0. Entry 255 is -1/511 and entry 256 is
// +1/511.
TEST_F(CurveActions, ResetRestoresTheStraightLineInAllTables) {
  unit->current->editSecond()[3] = 0.5;
  act(Types::kResetCurve);
  for (const double* t : {base(), unit->current->second.data, unit->current->working.data}) {
    EXPECT_EQ(t[0], -1.0);
    EXPECT_EQ(t[511], 1.0);
    EXPECT_EQ(t[3], 3 * (2.0 / 511) - 1.0);
    EXPECT_LT(t[255], 0.0);
    EXPECT_GT(t[256], 0.0);
    EXPECT_NEAR(t[255], -t[256], 1e-15);
  }
}

// Codes 6, 8 and 9 do nothing, just as out-of-range codes do. A unit that was never initialised
// has no current table, and the actions must leave it null.
TEST_F(CurveActions, UnknownCodesAndMissingCurveChangeNothing) {
  const std::vector<double> before = curve();
  for (int code : {6, 8, 9, 1000, -1}) act(code);
  EXPECT_EQ(curve(), before);
  Distortion fresh(testProvider());  // not initialised: no current curve
  fresh.dataAction(Types::kResetCurve);
  fresh.dataAction(Types::kAddNoise);
  EXPECT_EQ(fresh.current, nullptr);
}

TEST_F(CurveActions, ActionsKeepSizeNameInterpolationAndPolarity) {
  unit->setInterpolation(0.5);
  unit->setPolarity(1.0);
  for (int code : {0, 1, 2, 3, 4, 5, 7}) act(code);
  EXPECT_EQ(unit->current->size, 512);
  EXPECT_EQ(unit->current->name, "Rawnfield-Drive3");
  EXPECT_EQ(unit->current->interpolation, 1u);
  EXPECT_EQ(unit->current->polarity, 2u);
}

// Picture point i stands for input i * 2 / 132 - 1. Input 0 falls at table position (0 + 1) / 2 *
// 511 = 255.5, midway between entries 255 and 256.
TEST_F(CurveActions, CurvePictureSpansTheInputRange) {
  std::vector<double> pic(133);
  unit->updateGUIData(pic.data(), 133, nullptr, 0);
  EXPECT_EQ(pic[0], base()[0]);
  EXPECT_EQ(pic[132], base()[511]);
  // Point 66 is input 0: halfway between entries 255 and 256 (cosine).
  EXPECT_NEAR(pic[66], 0.5 * base()[255] + 0.5 * base()[256], 1e-15);
}

// With stored polarity 1, negative inputs read the second table, which the reset left straight,
// and positive inputs read the base table, set to 0.25. Point 66, at input 0 exactly, sits on the
// border and is not checked.
TEST_F(CurveActions, CurvePictureFollowsPolarity) {
  act(Types::kResetCurve);
  for (int i = 0; i < 512; ++i) base()[i] = 0.25;  // second stays straight
  unit->setPolarity(0.5);                          // negative half from second
  unit->setInterpolation(0.5);
  std::vector<double> pic(133);
  unit->updateGUIData(pic.data(), 133, nullptr, 0);
  for (int i = 0; i < 66; ++i) ASSERT_NEAR(pic[i], i * (2.0 / 132) - 1.0, 1e-12) << i;
  for (int i = 67; i < 133; ++i) ASSERT_EQ(pic[i], 0.25) << i;
}

// At amount 0 the picture must equal the sine itself, bit for bit. With an amount set,
// updateGUIData must match what distort produces. It must also advance the amount smoother exactly
// as distort does, at block sizes from 120 up to 3000.
TEST_F(CurveActions, WavePictureIsOneSinePeriodThroughTheUnit) {
  std::vector<double> wave(120);
  unit->updateGUIData(nullptr, 0, wave.data(), 120);  // amount 0: the plain sine
  for (int j = 0; j < 120; ++j) ASSERT_EQ(wave[j], std::sin(2.0 * kPi * j / 120)) << j;

  // With an amount, the picture is what distort() makes of the same sine,
  // including the smoother's progress.
  Distortion twin(testProvider());
  twin.init();
  for (Distortion* d : {unit.get(), &twin}) {
    d->setType(27.0 / 42);
    d->setAmount(0.9);
    d->setDistoMode(1.0);
  }
  for (int n : {120, 700, 3000}) {
    std::vector<double> pic(n), l(n), r(n);
    for (int j = 0; j < n; ++j) l[j] = r[j] = std::sin(2.0 * kPi * j / n);
    twin.setBlockSize(n);
    double* io[2] = {l.data(), r.data()};
    twin.distort(io, nullptr, n);
    unit->updateGUIData(nullptr, 0, pic.data(), static_cast<unsigned short>(n));
    EXPECT_EQ(pic, l) << n;
    EXPECT_EQ(unit->amountSmoother.state, twin.amountSmoother.state) << n;
  }
}

// AllocationCounter counts heap allocations while it exists. All nine codes, both pictures and a
// 64-frame distort must run without a single one.
TEST_F(CurveActions, PicturesAndActionsAllocateNothing) {
  unit->setAmount(0.6);
  std::vector<double> pic(133), wave(120);
  AllocationCounter counter;
  for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8}) act(code);
  unit->updateGUIData(pic.data(), 133, wave.data(), 120);
  double l[64] = {}, r[64] = {};
  double* io[2] = {l, r};
  unit->distort(io, nullptr, 64);
  EXPECT_EQ(counter.count(), 0);
}

}  // namespace
