// The value texts worked out from parameter values alone, against what the
// effect's units hold once they have taken the same values, written as the
// editor has always written it: every factory program at rates and block
// sizes from the smallest to the largest a host uses, each text's value
// over its whole range, and the host line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Harshbloom.h"
#include "HarshbloomValueTexts.h"
#include "InputProcessor.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using Texts = HarshbloomValueTexts;

// One decimal place and no space before the unit, so a cutoff of 200 reads "200.0Hz"; the sweep
// text at 211 is formatted differently.
std::string hertz(double hz) {
  char text[64];
  snprintf(text, sizeof text, "%.1lfHz", hz);
  return text;
}

// Values within 1e-6 of zero print without a sign, so 0 reads "0.00 dB" rather than "+0.00 dB" or
// "-0.00 dB". Any other value carries its sign: 3 gives "+3.00 dB" and -3 gives "-3.00 dB".
std::string gain(double db) {
  char text[64];
  snprintf(text, sizeof text, std::fabs(db) < 1e-6 ? "%.2f dB" : "%+.2f dB", db);
  return text;
}

// A mode at or past kNumChannelModes falls back to the name at index 0, so the text is never read
// out of range.
std::string channelMode(const char* what, uint32_t mode) {
  return std::string(what) + ": " +
         Rawnfield::kChannelModeNames[mode < Rawnfield::kNumChannelModes ? mode : 0];
}

// The reference: the text from the state of the unit behind it.
std::string unitText(Harshbloom& fx, Texts::eValueText which) {
  // Every distortion text is read from chains[0] alone.
  const Rawnfield::DistortionFx& master = fx.getDistoFx().chains[0];
  const Rawnfield::BandSplitFilter& crossover = fx.getSubBandProcessor().crossover;
  const Rawnfield::Eq4Band& distoEq = fx.getDistoBandEq();
  const Rawnfield::Eq4Band& subEq = fx.getSubBandProcessor().eq;
  char text[128];
  switch (which) {
    case Texts::kBitDepthText:
      snprintf(text, sizeof text, "%2.1fbit", master.bitCrasher.bits);
      return text;
    case Texts::kSampleRateText:
      // The converted rate is cast to long long so that it matches %lld; the text is a whole
      // number of hertz.
      snprintf(text, sizeof text, "%lldHz",
               static_cast<long long>(master.smpRateConverter.getConvertedSampleRate()));
      return text;
    case Texts::kGateText:
      // The negated comparison sends 0, negative values and NaN to "-oodB". Only a value above
      // zero reaches the dB figure.
      if (!(fx.GetParam(Tags::kGate)->Value() > 0.0)) return "-oodB";
      // The threshold is a linear amplitude turned into dB. With the rule at the known-values
      // table, v = 0.5 gives 0.0625, which is -24.08 dB and prints as "-24.1dB".
      snprintf(text, sizeof text, "%3.1fdB", 20.0 * std::log10(master.noiseGate.threshold));
      return text;
    case Texts::kInterpolationText: return master.distortion.getInterpolationName();
    case Texts::kShaperTypeText: return master.dynShaper.getShaperText();
    case Texts::kShaperModeText: return master.dynShaper.getModeText();
    case Texts::kFilterBalanceText: {
      const double v = fx.getFilterUnit().filterMix;
      // The left figure is 1 - v and the right is v: a filterMix of 0.25 reads "75.0% / 25.0%".
      snprintf(text, sizeof text, "%3.1f%% / %3.1f%%", (1.0 - v) * 100.0, v * 100.0);
      return text;
    }
    case Texts::kFilterCutoffText: return hertz(fx.getFilterUnit().getCutoffFreqHz());
    case Texts::kFilterTransitionText: return fx.getFilterUnit().getFilterTransitionText();
    case Texts::kEqBassText: return gain(distoEq.getBassGainDb());
    case Texts::kEqLowMidText: return gain(distoEq.getLoMiGainDb());
    case Texts::kEqHighMidText: return gain(distoEq.getHiMiGainDb());
    case Texts::kEqHighText: return gain(distoEq.getHighGainDb());
    case Texts::kSubEqBassText: return gain(subEq.getBassGainDb());
    case Texts::kSubEqLowMidText: return gain(subEq.getLoMiGainDb());
    case Texts::kSubEqHighMidText: return gain(subEq.getHiMiGainDb());
    case Texts::kSubEqHighText: return gain(subEq.getHighGainDb());
    case Texts::kSubBandCutoffText: return hertz(crossover.getSubBandFilterCutoffFreqHz());
    case Texts::kDistoBandCutoffText: return hertz(crossover.getDistoBandFilterCutoffFreqHz());
    case Texts::kSweepText:
      // The sweep frequency goes through IFxTruncToInt and prints as an integer followed by a
      // space and "Hz". This differs from hertz(), which prints one decimal and no space.
      snprintf(text, sizeof text, "%d Hz", IFxTruncToInt(fx.getDumpExpand().getDumpExpandFreq()));
      return text;
    case Texts::kInputModeTip:
      return channelMode("Input Channel Mode", fx.getInputProcessor().channelMode);
    case Texts::kSubBandModeTip:
      return channelMode("Sub-Band Channel Mode", fx.getSubBandProcessor().channelMode);
    case Texts::kHqFilterTip: return fx.getHqFilterUnit().getDescription();
    case Texts::kHostOsInfoText: {
      // The about page's line as it has always read: "Standalone" for the
      // kind of host, then the host's name.
      if (fx.GetHost() == kHostUninit) return std::string();
      char host[kMaxHostNameLen];
      GetHostNameStr(fx.GetHost(), host);
      return std::string("Standalone") + " Plugin Host: " + host + " (" + "Linux" + " " + "64-bit" + ")";
    }
    // kNumValueTexts only counts the texts. It falls through to "?", but the loops stop before it,
    // so this reference is never compared at that index.
    case Texts::kNumValueTexts: break;
  }
  return "?";
}

// What the texts are worked out from: the values and the configuration.
std::vector<double> valuesOf(Harshbloom& fx) {
  // The values are read in parameter index order, so Texts::text can index the array by parameter
  // tag.
  std::vector<double> values(Harshbloom::kNumParams);
  for (int i = 0; i < Harshbloom::kNumParams; ++i) values[i] = fx.GetParam(i)->Value();
  return values;
}

Texts::Context contextOf(Harshbloom& fx) {
  Texts::Context c;
  // The context carries only the rate, the reducer's frame count and, once the host is known, its
  // name.
  c.sampleRate = fx.GetSampleRate();
  c.reducerFrames = fx.engine().reducerFrames();
  if (fx.GetHost() != kHostUninit) {
    char host[kMaxHostNameLen];
    GetHostNameStr(fx.GetHost(), host);
    c.host = host;
  }
  return c;
}

// Every text below kNumValueTexts is compared, and each failure names the index of its text.
void expectAllTextsMatch(Harshbloom& fx) {
  const std::vector<double> values = valuesOf(fx);
  const Texts::Context context = contextOf(fx);
  for (int t = 0; t < Texts::kNumValueTexts; ++t) {
    const auto which = static_cast<Texts::eValueText>(t);
    EXPECT_EQ(Texts::text(which, values.data(), context), unitText(fx, which)) << "text " << t;
  }
}

// The block size and rate are set first and Reset comes last, so the units are reset under the new
// configuration.
std::unique_ptr<Harshbloom> effectAt(double rate, int block) {
  std::unique_ptr<Harshbloom> fx(MakePlug());
  fx->SetBlockSize(block);
  fx->SetSampleRate(rate);
  fx->Reset();
  return fx;
}

// The rates run from 8 kHz to 384 kHz.
const double kRates[] = {8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0};

TEST(ValueTexts, EveryProgramAtEveryRateAndBlockShowsWhatItsUnitsHold) {
  for (double rate : kRates) {
    for (int block : {16, 1024, 8192}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, blocks of " << block);
      std::unique_ptr<Harshbloom> fx = effectAt(rate, block);
      for (int p = 0; p < fx->NPresets(); ++p) {
        SCOPED_TRACE(testing::Message() << "program " << p);
        // ASSERT ends the test if a program cannot be restored, since no later comparison would
        // mean anything.
        ASSERT_TRUE(fx->RestorePreset(p));
        expectAllTextsMatch(*fx);
        // The test stops at the first program with a mismatch, rather than repeating the same
        // failure for every rate and block size after it.
        if (HasFailure()) return;
      }
    }
  }
}

// Values across each range: a fine grid, the ends, and both sides of every
// point where a choice among 2, 3, 4, 5 or 11 changes.
std::vector<double> valuesToTry() {
  std::vector<double> values;
  // 1001 grid points from 0 to 1 in steps of 0.001.
  for (int k = 0; k <= 1000; ++k) values.push_back(k / 1000.0);
  // 1e-12 and 1 - 1e-12 sit just inside the ends of the range.
  for (double v : {1e-12, 1e-6, 1.0 - 1e-12, 0.01, 0.001}) values.push_back(v);
  for (int n : {2, 3, 4, 5, 11, 42}) {
    for (int j = 0; j < n; ++j) {
      // Each edge is the midpoint (j + 0.5) / n. For n = 4 this gives 0.125, 0.375, 0.625 and
      // 0.875; 0.375 is where the known-values table sees the input mode turn from Inverse Stereo
      // to Mono Mix.
      const double edge = (j + 0.5) / n;
      values.push_back(edge);
      // nextafter gives the nearest doubles below and above each edge, so a boundary is probed at
      // adjacent representable values.
      values.push_back(std::nextafter(edge, 0.0));
      values.push_back(std::nextafter(edge, 1.0));
    }
  }
  return values;
}

// One parameter is moved at a time through the GUI path, and all texts are compared after each
// move. A parameter keeps its last value, 1.0, while later texts are tried.
TEST(ValueTexts, EachTextFollowsItsParameterOverItsRange) {
  const std::vector<double> values = valuesToTry();
  for (double rate : {8000.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    std::unique_ptr<Harshbloom> fx = effectAt(rate, 512);
    for (int t = 0; t < Texts::kNumValueTexts; ++t) {
      const auto which = static_cast<Texts::eValueText>(t);
      const int param = Texts::parameterOf(which);
      // parameterOf gives a negative index for texts with no parameter, such as the host line, and
      // those are skipped here.
      if (param < 0) continue;
      for (double v : values) {
        fx->SetParameterFromGUI(param, v);
        // The values are read back from the effect rather than taking v itself, so both sides work
        // from what the parameter actually stores.
        const std::vector<double> now = valuesOf(*fx);
        ASSERT_EQ(Texts::text(which, now.data(), contextOf(*fx)), unitText(*fx, which))
            << "text " << t << ", parameter " << param << " at " << v;
      }
    }
  }
}

// Values whose texts are known figure for figure.
TEST(ValueTexts, KnownValuesGiveTheirTexts) {
  // Each row names a text, the value of its parameter and the exact string expected.
  const struct {
    Texts::eValueText text;
    double value;
    const char* shown;
  } rows[] = {
      {Texts::kBitDepthText, 0.5, "16.8bit"},  // 1 + 63 / 4 bits
      {Texts::kBitDepthText, 1.0, "64.0bit"},
      {Texts::kSampleRateText, 1.0, "44100Hz"},
      {Texts::kSampleRateText, 0.5, "5512Hz"},  // 1024 of 8192 frames kept
      {Texts::kGateText, 0.0, "-oodB"},
      {Texts::kGateText, 0.5, "-24.1dB"},  // the threshold is v^4
      {Texts::kInterpolationText, 0.0, "[no interpolation]"},
      {Texts::kInterpolationText, 0.5, "[linear interpolation]"},
      {Texts::kInterpolationText, 1.0, "[cosine interpolation]"},
      {Texts::kShaperTypeText, 0.5, "Triangle"},
      {Texts::kShaperModeText, 1.0, "Boost+Sat.Shaper"},
      {Texts::kFilterBalanceText, 0.25, "75.0% / 25.0%"},
      {Texts::kFilterCutoffText, 0.0, "20.0Hz"},   // 10 Hz held at the unit's lowest
      {Texts::kFilterCutoffText, 1.0, "21000.0Hz"},
      {Texts::kFilterTransitionText, 0.0, "Slow"},
      {Texts::kFilterTransitionText, 0.5, "Medium"},
      {Texts::kFilterTransitionText, 1.0, "Fast"},
      {Texts::kEqBassText, 0.5625, "+3.00 dB"},
      {Texts::kEqHighText, 0.5, "0.00 dB"},
      {Texts::kSubEqHighMidText, 0.4375, "-3.00 dB"},
      {Texts::kSubBandCutoffText, 0.0, "200.0Hz"},
      {Texts::kDistoBandCutoffText, 0.0, "200.0Hz"},
      {Texts::kSweepText, 0.0, "20 Hz"},
      {Texts::kSweepText, 1.0, "21000 Hz"},
      {Texts::kInputModeTip, 0.0, "Input Channel Mode: Stereo"},
      {Texts::kInputModeTip, 0.2, "Input Channel Mode: Inverse Stereo"},
      {Texts::kInputModeTip, 0.4, "Input Channel Mode: Mono Mix (L+R)"},
      {Texts::kInputModeTip, 0.5, "Input Channel Mode: Mono Mix (L+R)"},
      {Texts::kInputModeTip, 0.6, "Input Channel Mode: Mono Mix (L+R)"},
      {Texts::kInputModeTip, 0.374, "Input Channel Mode: Inverse Stereo"},
      {Texts::kInputModeTip, 0.375, "Input Channel Mode: Mono Mix (L+R)"},
      {Texts::kInputModeTip, 0.8, "Input Channel Mode: Mono L/L"},
      {Texts::kSubBandModeTip, 1.0, "Sub-Band Channel Mode: Mono R/R"},
  };
  Texts::Context c;  // 44100 Hz, 8192 frames
  for (const auto& r : rows) {
    // Every other parameter is held at 0, so each row depends only on its own parameter and the
    // default context.
    std::vector<double> values(Harshbloom::kNumParams, 0.0);
    const int param = Texts::parameterOf(r.text);
    // A text without a parameter sees all zeros.
    if (param >= 0) values[param] = r.value;
    EXPECT_EQ(Texts::text(r.text, values.data(), c), r.shown) << r.text << " at " << r.value;
  }
}

// The texts without a parameter, and the context they read.
TEST(ValueTexts, TheHostLineWaitsForTheHostAndTheOthersForNothing) {
  // A fresh effect has no host, so the host line must come out empty.
  std::unique_ptr<Harshbloom> fx = effectAt(48000.0, 256);
  const std::vector<double> values = valuesOf(*fx);
  EXPECT_EQ(Texts::text(Texts::kHostOsInfoText, values.data(), contextOf(*fx)), "");
  const struct {
    const char* host;
    const char* line;
  } hosts[] = {{"standalone", "Standalone Plugin Host: Standalone (Linux 64-bit)"},
               {"Reaper", "Standalone Plugin Host: Reaper (Linux 64-bit)"},
               {"no such host", "Standalone Plugin Host: Unknown (Linux 64-bit)"}};
  for (const auto& h : hosts) {
    // A name that is not recognised gives "Unknown", as the third row shows.
    fx->SetHost(h.host, 0);
    EXPECT_EQ(Texts::text(Texts::kHostOsInfoText, values.data(), contextOf(*fx)), h.line);
    EXPECT_EQ(unitText(*fx, Texts::kHostOsInfoText), h.line);
  }
  // Here an empty context and the fresh effect's values are enough to give the filter tip.
  EXPECT_EQ(Texts::text(Texts::kHqFilterTip, values.data(), {}),
            "High-Quality Output Filter: off");
  // The crossover keeps its frequency whatever its parameters say.
  for (double v : {0.0, 1.0}) {
    // All crossover parameters are pushed to one end and then the other; the crossover texts must
    // still match the units each time.
    for (int p : {Tags::kFilterLink, Tags::kSubBandCutoff, Tags::kSubBandFilterSlope,
                  Tags::kDistoBandCutoff, Tags::kDistoBandFilterSlope})
      fx->SetParameterFromGUI(p, v);
    expectAllTextsMatch(*fx);
  }
  // Past the last text, Texts::text gives an empty string and parameterOf gives -1.
  EXPECT_EQ(Texts::text(Texts::kNumValueTexts, values.data(), {}), "");
  EXPECT_EQ(Texts::parameterOf(Texts::kNumValueTexts), -1);
}

}  // namespace
