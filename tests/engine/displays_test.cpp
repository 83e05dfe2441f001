// What the blocks measure for an editor is what the displays say is
// wanted, in plain flags, and nothing else; measuring never moves the
// sound.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "HarshbloomDisplays.h"
#include "HarshbloomEngine.h"
#include "HarshbloomPrograms.h"
#include "programs/ParameterTags.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kBlocks = 40;

struct Played {
  std::vector<double> out;
  double level[2];
  uint16_t scopeWrites;
  bool scopeDirty, levelsDirty;
};

// pictures: the displays show the curve pictures, drawn between every two
// blocks besides as the values and curves that change them go in.
Played play(int wanted, bool pictures = false) {
  HarshbloomDisplays displays(pictures);
  displays.setWanted(wanted);
  HarshbloomEngine e(&displays);
  const HarshbloomState* s = HarshbloomPrograms::factory(5);
  for (int i = 0; i < HarshbloomEngine::kNumParams; ++i) e.setValue(i, s->values[i]);
  e.setCurve(s->curve);
  e.prepare(kRate, kBlock);
  Played run;
  std::vector<double> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  for (int b = 0; b < kBlocks; ++b) {
    // The same moves in every run: the drive, the shaper, a curve action.
    if (b == 10) e.setValue(Rawnfield::Harshbloom::kDistortion, 0.8);
    if (b == 15) e.setValue(Rawnfield::Harshbloom::kDynShaper, 0.6);
    if (b == 20) e.curveAction(Rawnfield::Types::kSmoothCurve);
    if (pictures) e.drawPictures(HarshbloomDisplays::kAllPictures);
    for (int i = 0; i < kBlock; ++i) {
      const double t = (b * kBlock + i) / kRate;
      inL[i] = 0.7 * std::sin(2 * M_PI * 220 * t);
      inR[i] = 0.4 * std::sin(2 * M_PI * 330 * t);
    }
    e.process(inL.data(), inR.data(), outL.data(), outR.data(), kBlock);
    run.out.insert(run.out.end(), outL.begin(), outL.end());
    run.out.insert(run.out.end(), outR.begin(), outR.end());
  }
  run.level[0] = displays.level(0);
  run.level[1] = displays.level(1);
  run.scopeWrites = displays.scope().writeCounter();
  run.scopeDirty = displays.takeDirty(HarshbloomViews::kScopeDisplay);
  run.levelsDirty = displays.takeDirty(HarshbloomViews::kLevelDisplays);
  return run;
}

TEST(Displays, TheBlocksMeasureWhatIsWantedAndTheSoundStaysTheSame) {
  struct Case {
    const char* name;
    int wanted;
    bool levels, scope;
  };
  const Case cases[] = {
      {"nothing", HarshbloomDisplays::kWantNothing, false, false},
      {"levels", HarshbloomDisplays::kWantLevels, true, false},
      {"scope", HarshbloomDisplays::kWantScope, false, true},
      {"both", HarshbloomDisplays::kWantLevels | HarshbloomDisplays::kWantScope, true, true},
  };
  const Played quiet = play(HarshbloomDisplays::kWantNothing);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played run = play(c.wanted);
    ASSERT_EQ(run.out.size(), quiet.out.size());
    EXPECT_EQ(0, std::memcmp(run.out.data(), quiet.out.data(), run.out.size() * sizeof(double)));
    EXPECT_EQ(run.levelsDirty, c.levels);
    EXPECT_EQ(run.level[0] > 0.05 && run.level[1] > 0.05, c.levels)
        << run.level[0] << " " << run.level[1];
    if (!c.levels) {
      EXPECT_EQ(run.level[0] + run.level[1], 0.0);
    }
    EXPECT_EQ(run.scopeDirty, c.scope);
    // One entry every rate / 601 samples at zoom 100: 79 at 48 kHz.
    const int entries = (kBlocks * kBlock + 78) / 79;
    EXPECT_EQ(run.scopeWrites, c.scope ? entries : 0);
  }
}

// The curve pictures are drawn from the units, but drawing them leaves the
// sound as it is, bit for bit.
TEST(Displays, DrawingThePicturesLeavesTheSoundAsItIs) {
  const Played plain = play(HarshbloomDisplays::kWantNothing);
  const Played drawn = play(HarshbloomDisplays::kWantNothing, true);
  ASSERT_EQ(plain.out.size(), drawn.out.size());
  EXPECT_EQ(0, std::memcmp(plain.out.data(), drawn.out.data(), plain.out.size() * sizeof(double)));
}

// The pages an editor shows ask for their measurements by these flags.
TEST(Displays, EachPageWantsItsOwnMeasurements) {
  EXPECT_EQ(HarshbloomDisplays::wantedOnPage(HarshbloomViews::kPlugPage),
            HarshbloomDisplays::kWantNothing);
  EXPECT_EQ(HarshbloomDisplays::wantedOnPage(HarshbloomViews::kScopePage),
            HarshbloomDisplays::kWantScope);
  EXPECT_EQ(HarshbloomDisplays::wantedOnPage(HarshbloomViews::kAboutPage),
            HarshbloomDisplays::kWantLevels);
  EXPECT_EQ(HarshbloomDisplays::wantedOnPage(7), HarshbloomDisplays::kWantNothing);
}

}  // namespace
