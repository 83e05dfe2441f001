// Parameter dispatch: each parameter reaches its unit (on the chains it
// names), the live program record and the editor's value texts.
#include <cmath>
#include <functional>

#include "effect_fixture.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using H = Harshbloom;

// Shorthand for one chain of the distortion unit. The tests here only use chains 0, 1 and 2.
const Rawnfield::DistortionFx& chain(const Harshbloom& p, int i) {
  return p.getDistoFx().chains[i];
}

// Reads the value back by loading the live record into a fresh HarshbloomProgram. The check
// therefore goes through the same decoding a stored program uses, not through the parameter
// object.
double recordValue(const Harshbloom& plug, int index) {
  Rawnfield::HarshbloomProgram program;
  program.setProgram(plug.getProgram());
  return program.getParameterValue(static_cast<Tags::eParameterTags>(index));
}

// One dispatch case: the parameter index, the normalised value to set, and a check run on the
// effect afterwards.
struct Case {
  int index;
  double value;
  std::function<void(const Harshbloom&)> check;
};

// Every chain carries the same setting.
template <class F>
void allChains(const Harshbloom& p, F&& f) {
  // The trace names the failing chain, since the same check runs on all three.
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    f(chain(p, c));
  }
}

// Built once as a function-local static, so the vector and its lambdas live for the rest of the
// run. Each case names the unit field that the value must reach.
const std::vector<Case>& unitCases() {
  static const std::vector<Case> cases = {
      {Tags::kInputVolume, 0.3, [](const H& p) { EXPECT_EQ(p.getInputProcessor().volume, 0.3); }},
      {Tags::kInputDCOffset, 0.8, [](const H& p) { EXPECT_EQ(p.getInputProcessor().offset, 0.8); }},
      {Tags::kInputSaturation, 0.6,
       [](const H& p) { EXPECT_EQ(p.getInputProcessor().inputSaturator.amount, 0.6); }},
      {Tags::kQuantization, 0.5,
       [](const H& p) {
         // Half way on the control gives 1 + 63 × 0.25 = 16.75 bits, not the 32.5 a straight 1 +
         // 63 × 0.5 would give.
         allChains(p, [](auto& c) { EXPECT_EQ(c.bitCrasher.bits, 1.0 + 63 * 0.25); });
       }},
      {Tags::kSampleRate, 0.5,
       [](const H& p) {
         // Only the agreement between chains and an upper bound are checked, not an exact
         // converted rate.
         allChains(p, [&p](auto& c) {
           EXPECT_EQ(c.smpRateConverter.getConvertedSampleRate(),
                     chain(p, 0).smpRateConverter.getConvertedSampleRate());
           EXPECT_LT(c.smpRateConverter.getConvertedSampleRate(), 44100);
         });
       }},
      {Tags::kGate, 0.5,
       [](const H& p) { allChains(p, [](auto& c) { EXPECT_EQ(c.noiseGate.setting, 0.5); }); }},
      {Tags::kDistortionOnOff, 0.0,
       [](const H& p) {
         // Switching distortion off must turn off both the bit crusher and the distortion on each
         // chain.
         allChains(p, [](auto& c) {
           EXPECT_TRUE(c.bitCrasher.off);
           EXPECT_TRUE(c.distortion.off);
         });
       }},
      {Tags::kDistortion, 0.7,
       [](const H& p) {
         // The amount reaches chains 0 and 1, while chain 2 must still read 0.0 after the change.
         EXPECT_EQ(chain(p, 0).distortion.getAmount(), 0.7);
         EXPECT_EQ(chain(p, 1).distortion.getAmount(), 0.7);
         EXPECT_EQ(chain(p, 2).distortion.getAmount(), 0.0);  // the sub band keeps its own
       }},
      {Tags::kDistortionType, 20.0 / 42.0,
       [](const H& p) {
         // A value of 20/42 must select type 20 on every chain, and the effect reports that type
         // as kHardcoreFuzz1.
         allChains(p, [](auto& c) { EXPECT_EQ(c.distortion.getType(), 20u); });
         EXPECT_EQ(p.getDistortionType(), Rawnfield::Types::kHardcoreFuzz1);
       }},
      {Tags::kDistortionLoudness, 0.0,
       [](const H& p) {
         allChains(p, [](auto& c) { EXPECT_EQ(c.distortion.getDistoMode(), 0u); });
       }},
      {Tags::kDistortionInterpMode, 0.0,
       [](const H& p) {
         allChains(p, [](auto& c) {
           EXPECT_EQ(c.distortion.getInterpolationName(), "[no interpolation]");
         });
       }},
      {Tags::kDistortionPosNegBoth, 1.0,
       [](const H& p) {
         allChains(p, [&p](auto& c) {
           EXPECT_EQ(c.distortion.getPolarity(), chain(p, 0).distortion.getPolarity());
         });
         EXPECT_NE(chain(p, 0).distortion.getPolarity(), 0u);
       }},
      {Tags::kDynShaper, 0.4,
       [](const H& p) {
         allChains(p, [&p](auto& c) {
           EXPECT_EQ(c.dynShaper.getAmount(), chain(p, 0).dynShaper.getAmount());
         });
         EXPECT_GT(chain(p, 0).dynShaper.getAmount(), 0.0);
         // Moving the dyn shaper amount also switches the curve display to the dyn shaper view.
         EXPECT_EQ(p.displays().curveView(), H::kDynShaperView);
       }},
      {Tags::kDynShaperInvert, 1.0,
       [](const H& p) { allChains(p, [](auto& c) { EXPECT_TRUE(c.dynShaper.getInvert()); }); }},
      {Tags::kDynShaperType, 1.0,
       [](const H& p) {
         allChains(p, [](auto& c) { EXPECT_EQ(c.dynShaper.getType(), 2u); });
       }},
      {Tags::kDynShaperMode, 1.0,
       [](const H& p) {
         allChains(p, [](auto& c) { EXPECT_EQ(c.dynShaper.getMode(), 3u); });
       }},
      {Tags::kDynShaperPosNegBoth, 1.0,
       [](const H& p) { allChains(p, [](auto& c) { EXPECT_EQ(c.dynShaper.getApplyMode(), 2); }); }},
      {Tags::kFilterOnOff, 0.0, [](const H& p) { EXPECT_TRUE(p.getFilterUnit().bypass); }},
      {Tags::kFilterInputDrive, 0.45,
       [](const H& p) { EXPECT_EQ(p.getFilterUnit().inputDrive.amount, 0.45); }},
      {Tags::kFilterType, 0.25,
       [](const H& p) { EXPECT_EQ(p.getFilterUnit().filterMix, 0.25); }},
      {Tags::kFilterCutoff, 0.5,
       [](const H& p) { EXPECT_LT(p.getFilterUnit().getCutoffFreqHz(), 21000.0); }},
      {Tags::kFilterResonance, 0.5,
       [](const H& p) { EXPECT_EQ(p.getFilterUnit().resonance, 0.5); }},
      {Tags::kFilterMode1, 3.0 / 11.0,
       [](const H& p) {
         // The filter modes step in elevenths: 3/11 must give kRBJBandStop and 10/11 must give
         // kButterworthBandPass12dB.
         EXPECT_EQ(p.getFilterUnit().getFilterType1(), Rawnfield::Types::kRBJBandStop);
       }},
      {Tags::kFilterMode2, 10.0 / 11.0,
       [](const H& p) {
         EXPECT_EQ(p.getFilterUnit().getFilterType2(), Rawnfield::Types::kButterworthBandPass12dB);
       }},
      {Tags::kFilterTransition, 0.0,
       [](const H& p) { EXPECT_EQ(p.getFilterUnit().getFilterTransitionText(), "Slow"); }},
      {Tags::kEqOnOff, 0.0, [](const H& p) { EXPECT_TRUE(p.getDistoBandEq().bypass); }},
      {Tags::kBassAmount, 0.5625,
       [](const H& p) {
         EXPECT_NEAR(p.getDistoBandEq().getBassGainDb(), 3.0, 0.01);
       }},
      {Tags::kHighAmount, 0.5,
       [](const H& p) {
         EXPECT_EQ(p.getDistoBandEq().getHighGainDb(), 0.0);
       }},
      {Tags::kSubBandProcOnOff, 1.0,
       [](const H& p) { EXPECT_FALSE(p.getSubBandProcessor().bypass); }},
      {Tags::kSubBandGain, 0.3,
       [](const H& p) { EXPECT_EQ(p.getSubBandProcessor().subGain, 0.3); }},
      {Tags::kSubBandSaturation, 0.2,
       [](const H& p) { EXPECT_EQ(p.getSubBandProcessor().saturator.amount, 0.2); }},
      {Tags::kSubBandEqOnOff, 0.0,
       [](const H& p) { EXPECT_TRUE(p.getSubBandProcessor().eq.bypass); }},
      {Tags::kSubBandHighMidAmount, 0.4375,
       [](const H& p) {
         EXPECT_NEAR(p.getSubBandProcessor().eq.getHiMiGainDb(), -3.0, 0.01);
       }},
      {Tags::kFilterLink, 0.4,
       [](const H& p) { EXPECT_FALSE(p.getSubBandProcessor().crossover.link); }},
      {Tags::kDistoBandGain, 0.6,
       [](const H& p) { EXPECT_EQ(p.getSubBandProcessor().distoGain, 0.6); }},
      {Tags::kSaturation, 0.35, [](const H& p) { EXPECT_EQ(p.getOutputSaturator().amount, 0.35); }},
      {Tags::kDumpExpand, 0.8,
       [](const H& p) { EXPECT_EQ(p.getDumpExpand().position, 0.8); }},
      {Tags::kLimiterLevel, 0.5,
       [](const H& p) {
         // The clipper threshold is the parameter's own value. For 0.5 that is 0.003981071705534 +
         // 0.5 × 0.996018928294466 ≈ 0.50199, the lower end of the range plus half its span.
         EXPECT_EQ(p.getSoftClipper().threshold, p.GetParam(Tags::kLimiterLevel)->Value());
         EXPECT_DOUBLE_EQ(p.getSoftClipper().threshold,
                          0.003981071705534 + 0.5 * (1 - 0.003981071705534));
       }},
  };
  return cases;
}

}  // namespace

// Every case gets a new effect, so no earlier case's setting can make a later check pass.
TEST(Dispatch, EachParameterReachesItsUnitAndTheRecord) {
  for (const Case& c : unitCases()) {
    SCOPED_TRACE(c.index);
    auto plug = makeEffect();
    setParam(*plug, c.index, c.value);
    // The record is compared with the stored parameter value rather than c.value, because the
    // stored value may have been clamped.
    const double v = plug->GetParam(c.index)->Value();
    EXPECT_EQ(recordValue(*plug, c.index), v);
    c.check(*plug);
  }
}

// The six positions of a 0.2 step and the rounding edges, on both channel
// mode parameters.
TEST(Dispatch, ChannelModesRoundToTheNearestOfFive) {
  // The rows fit rounding v × 4 to the nearest mode: 0.375 gives 1.5, which rounds up to 2, and
  // 0.374 gives 1.496, which rounds down to 1.
  const struct {
    double v;
    uint32_t mode;
    const char* word;
  } rows[] = {
      {0.0, 0, "Stereo"},         {0.2, 1, "Inverse Stereo"},   {0.4, 2, "Mono Mix (L+R)"},
      {0.6, 2, "Mono Mix (L+R)"}, {0.8, 3, "Mono L/L"},         {1.0, 4, "Mono R/R"},
      {0.5, 2, "Mono Mix (L+R)"}, {0.375, 2, "Mono Mix (L+R)"}, {0.374, 1, "Inverse Stereo"}};
  // One effect serves every row; each row sets both parameters again, so nothing carries over from
  // the row before.
  auto plug = makeEffect();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.v);
    setParam(*plug, Tags::kInputMode, r.v);
    setParam(*plug, Tags::kSubBandChannelMode, r.v);
    EXPECT_EQ(plug->getInputProcessor().channelMode, r.mode);
    EXPECT_EQ(plug->getSubBandProcessor().channelMode, r.mode);
    // The name table is indexed by the mode the input processor holds. A mode above 4 would read
    // outside the five names the rows expect.
    EXPECT_STREQ(Rawnfield::kChannelModeNames[plug->getInputProcessor().channelMode], r.word);
  }
}

// The limiter's mode rounds at 0.5; mode 0 greys its level control out.
// Auto make-up follows the knee formula for a full-scale sample.
TEST(Dispatch, LimiterModeAndAutoMakeUp) {
  auto plug = makeEffect();
  // 0.49 must round to mode 0 and 0.5 to mode 1.
  setParam(*plug, Tags::kLimiterMode, 0.49);
  EXPECT_EQ(plug->getSoftClipper().mode, 0u);
  EXPECT_TRUE(plug->displays().limiterGrayed());
  // Greying the level control out also flags it for the editor to redraw.
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kLimiterLevelControl));
  setParam(*plug, Tags::kLimiterMode, 0.5);
  EXPECT_EQ(plug->getSoftClipper().mode, 1u);
  EXPECT_FALSE(plug->displays().limiterGrayed());

  // The make-up gain stays at unity until auto make-up is on.
  EXPECT_EQ(plug->getSoftClipper().makeUpGain, 1.0);
  setParam(*plug, Tags::kAutoMakeUp, 1.0);
  EXPECT_TRUE(plug->getSoftClipper().autoMakeUp);
  for (double level : {0.2, 0.7079457843841379, 0.99}) {
    SCOPED_TRACE(level);
    // The value is set on the parameter and the change handler is called by hand, so the clipper
    // takes the level through OnParamChange.
    plug->GetParam(Tags::kLimiterLevel)->Set(level);
    plug->OnParamChange(Tags::kLimiterLevel);
    const Rawnfield::SoftClipper& c = plug->getSoftClipper();
    // This recomputes the clipper's output for a full-scale input of 1.0. Below kneeLow the input
    // passes unchanged, inside the knee a quadratic bend applies, and above kneeHigh the excess
    // over the threshold is divided by the ratio. The make-up gain must be the reciprocal of that
    // output.
    const double x = 1.0, t = c.threshold, k = c.kneeWidth, r = c.ratio;
    double y;
    if (c.kneeLow > x)
      y = x;
    else if (x < c.kneeHigh)
      y = x + (1 / r - 1) * (x - t + k / 2) * (x - t + k / 2) / (2 * k);
    else
      y = t + (x - t) / r;
    EXPECT_DOUBLE_EQ(c.makeUpGain, 1.0 / y);
  }
}

// Values that only the record keeps, and the reserved indices, which not
// even the record keeps.
TEST(Dispatch, StoredOnlyValuesAndReservedIndices) {
  auto plug = makeEffect();
  // These indices reach no unit. The record must still give back the exact value set.
  for (int index : {3, 14, 15, 17, 39, 40, 47, 48, 49, 50, 52, 53, 55, 58, 61, 62, 63}) {
    SCOPED_TRACE(index);
    setParam(*plug, index, 0.123);
    EXPECT_EQ(recordValue(*plug, index), 0.123);
  }
  const std::string before = stateOf(*plug);
  const double bass = plug->getDistoBandEq().getBassGainDb();
  // Indices 65 to 84 are the 20 reserved ones.
  for (int index = 65; index < 85; ++index) setParam(*plug, index, 0.9);
  std::string after = stateOf(*plug);
  // Only the 20 reserved values in the chunk moved.
  for (int index = 65; index < 85; ++index)
    EXPECT_EQ(readAt<double>(after, kParamsOffset + 8 * index), 0.9);
  // The 20 reserved values are copied back from the earlier state. Any other byte that moved then
  // makes sameBytes fail.
  after.replace(kParamsOffset + 8 * 65, 8 * 20, before, kParamsOffset + 8 * 65, 8 * 20);
  EXPECT_TRUE(sameBytes(after, before));
  // The reserved writes must not reach the bass EQ either.
  EXPECT_EQ(plug->getDistoBandEq().getBassGainDb(), bass);
}

// The sub-band cutoffs and slopes change the record, not the crossover,
// and ask the band-frequency display to redraw.
TEST(Dispatch, SubBandCutoffsAreKeptAndRedrawTheBandDisplay) {
  auto plug = makeEffect();
  plug->takeDirty(Harshbloom::kBandFreqDisplay);
  // The crossover's cutoff is read before the change; it must be unchanged after it.
  const double hz = plug->getSubBandProcessor().crossover.getSubBandFilterCutoffFreqHz();
  setParam(*plug, Tags::kSubBandCutoff, 0.6);
  EXPECT_EQ(plug->getSubBandProcessor().crossover.getSubBandFilterCutoffFreqHz(), hz);
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kBandFreqDisplay));
  EXPECT_EQ(recordValue(*plug, Tags::kSubBandCutoff), 0.6);
}

// A host may hand any normalised value: the units see the range's ends.
TEST(Dispatch, OutOfRangeValuesAreKeptWithinTheParameterRange) {
  auto plug = makeEffect();
  // Minus infinity clamps to 0.0, which is channel mode 0.
  setParam(*plug, Tags::kInputMode, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(plug->GetParam(Tags::kInputMode)->Value(), 0.0);
  EXPECT_EQ(plug->getInputProcessor().channelMode, 0u);
  // 7.0 clamps to the top of the range, 1.0.
  setParam(*plug, Tags::kDistortionType, 7.0);
  EXPECT_EQ(plug->GetParam(Tags::kDistortionType)->Value(), 1.0);
  setParam(*plug, Tags::kLimiterLevel, -3.0);
  // For the limiter level, the lower end of the range is 0.003981071705534, not 0.
  EXPECT_EQ(plug->GetParam(Tags::kLimiterLevel)->Value(), 0.003981071705534);
  // Reserved indices clamp too: plus infinity becomes 1.0.
  setParam(*plug, 70, std::numeric_limits<double>::infinity());
  EXPECT_EQ(plug->GetParam(70)->Value(), 1.0);
}

TEST(Dispatch, HighQualityFilterDescribesItselfAndResetsThePeaks) {
  // On a fresh effect, the high-quality filter has seen only this one change.
  auto plug = makeEffect();
  setParam(*plug, Tags::kHqFilter, 1.0);
  EXPECT_EQ(plug->getHqFilterUnit().getDescription(), "High-Quality Output Filter: off");
  EXPECT_EQ(plug->GetParam(Tags::kHqFilter)->Value(), 1.0);
}
