// Curve actions, the drawn curve and the curve display; the peak meters'
// reset. While the plug-in is inactive they apply at once, while active
// they wait for the next block.
#include <cmath>

#include <vector>

#include "effect_fixture.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using Rawnfield::Types::kResetCurve;

double entry(const Harshbloom& plug, int chain, int i) {
  return plug.getDistoFx().chains[chain].distortion.getLutValue(static_cast<unsigned short>(i));
}

double ramp(int i) {
  return -1.0 + 2.0 * i / 511.0;
}

// A curve unlike the ramp in every chain.
void bend(Harshbloom& plug) {
  setParam(plug, Tags::kDistortionType, 20.0 / 42.0);
  ASSERT_NE(entry(plug, 0, 300), ramp(300));
}

void block(Harshbloom& plug, int n = 64) {
  Block in(n, 0.1, 0.1);
  runBlock(plug, in);
}

}  // namespace

// The linear ramp at once in all three curves, and in the curve the
// displays show.
TEST(CurveActions, InactiveActionAppliesAtOnceToAllChains) {
  auto plug = makeEffect();
  bend(*plug);
  const uint32_t drawing = plug->readCurve(std::vector<double>(512).data());
  plug->distoCurveAction(kResetCurve);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 512; i += 7)
      EXPECT_NEAR(entry(*plug, c, i), ramp(i), 1e-12) << c << " " << i;
  std::vector<double> shown(512);
  EXPECT_NE(plug->readCurve(shown.data()), drawing);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(shown[i], entry(*plug, 0, i)) << i;
  EXPECT_EQ(plug->getPendingCurveAction(), Rawnfield::Types::kNoCurveAction);
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kCurveEditor));
  EXPECT_EQ(plug->displays().curveView(), Harshbloom::kDistortionView);
}

TEST(CurveActions, ActiveActionWaitsForTheNextBlockAndAppliesOnce) {
  auto plug = makeEffect();
  bend(*plug);
  const double before = entry(*plug, 1, 300);
  plug->OnActivate(true);
  plug->distoCurveAction(kResetCurve);
  EXPECT_EQ(entry(*plug, 0, 300), before);
  EXPECT_EQ(entry(*plug, 1, 300), before);
  EXPECT_EQ(plug->getPendingCurveAction(), kResetCurve);
  block(*plug);
  EXPECT_EQ(plug->getPendingCurveAction(), Rawnfield::Types::kNoCurveAction);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(entry(*plug, c, 300), ramp(300), 1e-12);
  // Once: a curve changed after the block (another type, which the next
  // block takes) stays changed.
  setParam(*plug, Tags::kDistortionType, 33.0 / 42.0);
  block(*plug);
  const double after = entry(*plug, 0, 300);
  EXPECT_NE(after, ramp(300));
  block(*plug);
  EXPECT_EQ(entry(*plug, 0, 300), after);
}

// A request left when the stream stops is applied then, not forgotten.
TEST(CurveActions, DeactivationAppliesWhatIsLeft) {
  auto plug = makeEffect();
  bend(*plug);
  plug->OnActivate(true);
  plug->distoCurveAction(kResetCurve);
  plug->OnActivate(false);
  EXPECT_NEAR(entry(*plug, 2, 300), ramp(300), 1e-12);
  EXPECT_EQ(plug->getPendingCurveAction(), Rawnfield::Types::kNoCurveAction);
}

TEST(CurveActions, ActionSixChangesNothingButRefreshesTheDisplays) {
  auto plug = makeEffect();
  bend(*plug);
  const std::string before = stateOf(*plug);
  plug->takeDirty(Harshbloom::kCurveEditor);
  plug->takeDirty(Harshbloom::kCurvePreview);
  plug->distoCurveAction(static_cast<Rawnfield::Types::eDistoCurveAction>(6));
  EXPECT_TRUE(sameBytes(stateOf(*plug), before));
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kCurveEditor));
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kCurvePreview));
}

// A drawn curve reaches all three curves: at once while inactive, by the
// next block while active; the displays' drawing number stays, so the
// editor does not draw its own curve back over the drawing.
TEST(DrawnValues, ReachAllThreeCurves) {
  for (bool active : {false, true}) {
    SCOPED_TRACE(active);
    auto plug = makeEffect();
    const std::vector<double> drawn(512, -0.5);
    std::vector<double> shown(512);
    const uint32_t drawing = plug->readCurve(shown.data());
    if (active) plug->OnActivate(true);
    plug->setCurve(drawn.data());
    if (active) {
      // Handed to the block: none of the chains has it before.
      for (int c = 0; c < 3; ++c) EXPECT_NE(entry(*plug, c, 100), -0.5) << c;
      block(*plug);
    }
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 512; i += 9) EXPECT_EQ(entry(*plug, c, i), -0.5) << c << " " << i;
    EXPECT_EQ(plug->readCurve(shown.data()), drawing);
  }
}

// While the effect units are bypassed the drawn values wait.
TEST(DrawnValues, WaitWhileTheEffectUnitsAreBypassed) {
  auto plug = makeEffect();
  plug->OnActivate(true);
  setParam(*plug, Tags::kBypassFX, 1.0);
  for (int i = 0; i < 4; ++i) block(*plug, 512);
  const double before = entry(*plug, 0, 100);
  const std::vector<double> drawn(512, -0.25);
  plug->setCurve(drawn.data());
  for (int i = 0; i < 3; ++i) block(*plug);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(entry(*plug, c, 100), before) << c;
  setParam(*plug, Tags::kBypassFX, 0.0);
  block(*plug, 512);  // the gain falls below the limit during this block
  block(*plug);
  EXPECT_EQ(entry(*plug, 0, 100), -0.25);
}

TEST(PeakMeters, ResetAtOnceWhileInactiveAndByTheBlockWhileActive) {
  auto plug = makeEffect();
  Block loud(256, 0.9, -0.6);
  runBlock(*plug, loud);
  ASSERT_GT(plug->displays().maxSampleValue(), 0.5);
  plug->ResetMaxLevels();
  EXPECT_EQ(plug->displays().maxSampleValue(), 0.0);

  runBlock(*plug, loud);
  const double peak = plug->displays().maxSampleValue();
  plug->OnActivate(true);
  plug->ResetMaxLevels();
  EXPECT_EQ(plug->displays().maxSampleValue(), peak);
  Block quiet(64);
  runBlock(*plug, quiet);
  EXPECT_EQ(plug->displays().maxSampleValue(), 0.0);
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kMaxLevelText));
}
