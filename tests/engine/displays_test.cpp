// What the blocks measure for an editor is what the displays say is
// wanted, in plain flags, and nothing else; measuring never moves the
// sound. The blocks draw no picture: they publish what the pictures are
// drawn from, and HarshbloomPictures draws them elsewhere, as the engine's
// own units would.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "HarshbloomDisplays.h"
#include "HarshbloomChanges.h"
#include "HarshbloomEngine.h"
#include "HarshbloomPictures.h"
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

// pictures: the displays show the curve pictures, drawn from what the
// engine published between every two blocks.
Played play(int wanted, bool pictures = false) {
  HarshbloomDisplays displays(pictures);
  HarshbloomPictures drawer;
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
    if (pictures) drawer.draw(displays, true);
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

// Drawing the pictures leaves the sound as it is, bit for bit.
TEST(Displays, DrawingThePicturesLeavesTheSoundAsItIs) {
  const Played plain = play(HarshbloomDisplays::kWantNothing);
  const Played drawn = play(HarshbloomDisplays::kWantNothing, true);
  ASSERT_EQ(plain.out.size(), drawn.out.size());
  EXPECT_EQ(0, std::memcmp(plain.out.data(), drawn.out.data(), plain.out.size() * sizeof(double)));
}

namespace Tags = Rawnfield::Harshbloom;

uint32_t pictureVersions(const HarshbloomDisplays& d) {
  return d.distoCurve.version() | d.distoPreview.version() | d.shaperCurve.version() |
         d.shaperPreview.version() | d.bands.version();
}

// Blocks that take values, a curve and a curve action, with every picture
// shown and asked for, write no picture; what they publish is drawn after.
TEST(Displays, TheBlocksDrawNoPicture) {
  HarshbloomDisplays displays(true);
  HarshbloomEngine e(&displays);
  HarshbloomChanges changes(e);
  e.prepare(kRate, kBlock);
  ASSERT_EQ(pictureVersions(displays), 0u);
  changes.start();
  std::vector<double> in(kBlock, 0.25), outL(kBlock), outR(kBlock);
  const HarshbloomState* s = HarshbloomPrograms::factory(12);
  for (int b = 0; b < 12; ++b) {
    const uint32_t inputs = displays.pictureInputs.version();
    const uint32_t curve = displays.curve.version();
    displays.askPictures(HarshbloomDisplays::kAllPictures);
    switch (b % 4) {
      case 0: changes.setValue(Tags::kDistortion, 0.1 * b / 2); break;
      case 1: changes.setValue(Tags::kDynShaper, 0.05 * b); break;
      case 2: changes.askCurveAction(Rawnfield::Types::kQuantizeCurve); break;
      case 3: changes.askCurve(s->curve, b % 8 == 3); break;
    }
    changes.process(in.data(), in.data(), outL.data(), outR.data(), kBlock);
    EXPECT_EQ(pictureVersions(displays), 0u) << "block " << b;
    // What the pictures are drawn from went out.
    EXPECT_TRUE(b % 4 >= 2 ? displays.curve.version() != curve
                           : displays.pictureInputs.version() != inputs)
        << "block " << b;
  }
  changes.stop();
  HarshbloomPictures drawer;
  EXPECT_TRUE(drawer.draw(displays));
  EXPECT_NE(displays.distoCurve.version(), 0u);
  EXPECT_NE(displays.bands.version(), 0u);
  // Nothing changed since: nothing to draw.
  EXPECT_FALSE(drawer.draw(displays));
}

// The pictures drawn from what an engine published are those its own units
// draw (the preview from a settled drive), for programs, curve actions,
// moved controls and rates.
TEST(Displays, ThePicturesAreThoseOfTheEnginesUnits) {
  struct Case {
    const char* name;
    int program;
    double rate;
    void (*change)(HarshbloomEngine& e);
  };
  const Case cases[] = {
      {"program 0", 0, 44100.0, nullptr},
      {"program 37 at 96 kHz", 37, 96000.0, nullptr},
      {"program 74, smoothed curve", 74, 48000.0,
       [](HarshbloomEngine& e) { e.curveAction(Rawnfield::Types::kSmoothCurve); }},
      {"program 20, another type", 20, 48000.0,
       [](HarshbloomEngine& e) { e.setValue(Tags::kDistortionType, 0.6); }},
      {"program 5, shaper and interpolation moved", 5, 44100.0,
       [](HarshbloomEngine& e) {
         e.setValue(Tags::kDynShaper, 0.7);
         e.setValue(Tags::kDynShaperType, 0.5);
         e.setValue(Tags::kDistortionInterpMode, 1.0);
         e.setValue(Tags::kDistortion, 0.35);
       }},
      {"program 60, bands unlinked", 60, 48000.0,
       [](HarshbloomEngine& e) { e.setValue(Tags::kFilterLink, 0.0); }},
  };
  HarshbloomPictures drawer;  // one for all: what it drew before leaves no trace
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarshbloomDisplays displays(true);
    HarshbloomEngine e(&displays);
    const HarshbloomState* s = HarshbloomPrograms::factory(c.program);
    for (int i = 0; i < HarshbloomEngine::kNumParams; ++i) e.setValue(i, s->values[i]);
    e.setCurve(s->curve);
    e.prepare(c.rate, kBlock);
    if (c.change) c.change(e);
    ASSERT_TRUE(drawer.draw(displays));

    double curve[HarshbloomViews::kCurvePicturePoints], preview[HarshbloomViews::kPreviewPicturePoints];
    double gotCurve[HarshbloomViews::kCurvePicturePoints], gotPreview[HarshbloomViews::kPreviewPicturePoints];
    Rawnfield::Distortion& m = e.distoFx().master().distortion;
    m.amountSmoother.state = m.amount;
    e.distoFx().updateDistoGuiData(curve, HarshbloomViews::kCurvePicturePoints, preview,
                                   HarshbloomViews::kPreviewPicturePoints);
    displays.distoCurve.read(gotCurve);
    displays.distoPreview.read(gotPreview);
    EXPECT_EQ(0, std::memcmp(curve, gotCurve, sizeof curve));
    EXPECT_EQ(0, std::memcmp(preview, gotPreview, sizeof preview));

    e.distoFx().updateDynShaperGuiData(curve, HarshbloomViews::kCurvePicturePoints, preview,
                                       HarshbloomViews::kPreviewPicturePoints);
    displays.shaperCurve.read(gotCurve);
    displays.shaperPreview.read(gotPreview);
    EXPECT_EQ(0, std::memcmp(curve, gotCurve, sizeof curve));
    EXPECT_EQ(0, std::memcmp(preview, gotPreview, sizeof preview));

    double bands[1 + 2 * HarshbloomViews::kMaxBandPoints];
    displays.bands.read(bands);
    const int n = HarshbloomViews::kBandCurvePoints;
    ASSERT_EQ(bands[0], n);
    const Rawnfield::BandSplitFilter& crossover = e.subBandUnit().crossover;
    for (int i = 0; i < n; ++i) {
      const double r = static_cast<double>(i) / n, f = r * r * 0.5;
      ASSERT_EQ(bands[1 + i], crossover.getSubBandFilterFreqResponse(f)) << i;
      ASSERT_EQ(bands[1 + n + i], crossover.getDistoBandFilterFreqResponse(f)) << i;
    }
  }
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
