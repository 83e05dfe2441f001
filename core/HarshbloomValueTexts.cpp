// Each text works out what the unit behind it makes of its value with the
// unit's own helpers and constants (UnitFilters.h, the units' headers), and
// writes it as the editor shows it.

#include "HarshbloomValueTexts.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "BandSplitFilter.h"
#include "BitCrasher.h"
#include "CurveMath.h"
#include "DumpExpand.h"
#include "FilterUnit.h"
#include "HarshbloomParams.h"
#include "IFxUtil.h"
#include "InputProcessor.h"
#include "SmpRateConverter.h"
#include "UnitFilters.h"
#include "programs/ParameterTags.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using Texts = HarshbloomValueTexts;

// The parameter each text shows, in text order.
constexpr int kShown[Texts::kNumValueTexts] = {
    Tags::kQuantization,        Tags::kSampleRate,        Tags::kGate,
    Tags::kDistortionInterpMode, Tags::kDynShaperType,    Tags::kDynShaperMode,
    Tags::kFilterType,          Tags::kFilterCutoff,      Tags::kFilterTransition,
    Tags::kBassAmount,          Tags::kLowMidAmount,      Tags::kHighMidAmount,
    Tags::kHighAmount,          Tags::kSubBandBassAmount, Tags::kSubBandLowMidAmount,
    Tags::kSubBandHighMidAmount, Tags::kSubBandHighAmount, -1,
    -1,                         Tags::kDumpExpand,        Tags::kInputMode,
    Tags::kSubBandChannelMode,  -1,                       -1,
};

// Words of the settings that pick one of a few, by what the unit picks.
const char* const kInterpolationWords[] = {"[no interpolation]", "[linear interpolation]",
                                           "[cosine interpolation]"};
const char* const kShaperWaveWords[] = {"Sine", "Triangle", "Pulse"};
const char* const kShaperModeWords[] = {"Shaper", "Sat.Shaper", "Boost Shaper",
                                        "Boost+Sat.Shaper"};
const char* const kTransitionWords[] = {"Slow", "Medium", "Fast"};

std::string format(const char* pattern, double v) {
  char text[128];
  snprintf(text, sizeof text, pattern, v);
  return text;
}

// floor(k min(v, 1) + 0.5), 0 for a negative (or NaN) value: the dynamic
// shaper's choice among k + 1.
unsigned shaperChoice(double v, int k) {
  const double c = v < 1.0 ? v : 1.0;
  if (!(c >= 0.0)) return 0;
  return static_cast<unsigned>(std::floor(k * c + 0.5));
}

// The channel mode's name, Stereo for anything beyond the five.
std::string channelMode(const char* what, double v) {
  const double mode = std::floor(4.0 * v + 0.5);
  const bool named = mode >= 0.0 && mode < Rawnfield::kNumChannelModes;
  return std::string(what) + ": " +
         Rawnfield::kChannelModeNames[named ? static_cast<int>(mode) : int(Rawnfield::kStereo)];
}

std::string hertz(double hz) {
  return format("%.1lfHz", hz);
}

std::string bitDepth(double v) {
  using Rawnfield::BitCrasher;
  const double q = v * v;
  return format("%2.1fbit",
                q == 1.0 ? BitCrasher::kMaxBit
                         : BitCrasher::kStartBit + (BitCrasher::kMaxBit - BitCrasher::kStartBit) * q);
}

// The rate the reducer keeps: m of every `frames` samples, m = v^3 frames
// truncated and at least the minimum, the full rate while it keeps all.
std::string reducedRate(double v, const Texts::Context& c) {
  const double ratio = v * v * v;
  const int frames = c.reducerFrames;
  int64_t rate = static_cast<int64_t>(c.sampleRate);
  if (ratio < 1.0 && frames >= 1) {
    int64_t kept = ratio > 0.0 ? static_cast<int64_t>(ratio * frames) : 0;
    if (kept < Rawnfield::SmpRateConverter::kMinimumSampleRate)
      kept = Rawnfield::SmpRateConverter::kMinimumSampleRate;
    rate = static_cast<int64_t>(static_cast<double>(kept) / frames * c.sampleRate);
  }
  char text[64];
  snprintf(text, sizeof text, "%lldHz", static_cast<long long>(rate));
  return text;
}

// The gate's threshold is the fourth power of its value.
std::string gate(double v) {
  if (!(v > 0.0)) return "-oodB";
  double threshold = std::isfinite(v) ? v * v * v * v : 0.0;
  if (!std::isfinite(threshold)) threshold = 0.0;
  return format("%3.1fdB", 20.0 * std::log10(threshold));
}

std::string interpolation(double v) {
  const double code = std::floor(2.0 * v + 0.5);
  // NaN picks the first, as the curve tables' code does.
  if (std::isnan(code)) return kInterpolationWords[0];
  return code >= 0.0 && code <= 2.0 ? kInterpolationWords[static_cast<int>(code)]
                                    : "[unknown interpolation]";
}

std::string transition(double v) {
  const double c = v > 1.0 ? 1.0 : v;
  const int i = c > 0.0 ? IFxTruncToInt(std::floor(2.0 * c + 0.5)) : 0;
  return kTransitionWords[i >= 0 && i <= 1 ? i : 2];
}

std::string gain(double db) {
  return format(std::fabs(db) < 1e-6 ? "%.2f dB" : "%+.2f dB", db);
}

// The filter's cutoff as its designs take it: within the unit's range, held
// below half the rate.
std::string filterCutoff(double v, double rate) {
  using namespace Rawnfield::UnitFilters;
  using Rawnfield::FilterUnit;
  double hz = clampHz(controlToHz(v), FilterUnit::kMinCutoffHz, FilterUnit::kMaxCutoffHz);
  if (!(hz > FilterUnit::kMinCutoffHz)) hz = FilterUnit::kMinCutoffHz;
  return hertz(limitToRate(hz, rate));
}

// The crossover keeps both sides at its starting frequency.
std::string crossover(double rate) {
  using namespace Rawnfield::UnitFilters;
  using Rawnfield::BandSplitFilter;
  const double hz = clampHz(controlToHz(BandSplitFilter::kDefaultSubBandCutOffControlValue),
                            BandSplitFilter::kMinCutoffHz, BandSplitFilter::kMaxCutoffHz);
  return hertz(limitToRate(hz, rate));
}

// The output sweep's active side: the low-pass opening over the lower half
// of the value, the high-pass closing in over the upper half.
std::string sweep(double v, double rate) {
  using namespace Rawnfield::UnitFilters;
  using Rawnfield::DumpExpand;
  const double p = Rawnfield::CurveMath::clampPosition(v);
  const double control =
      p >= 0.5 ? Rawnfield::CurveMath::clampPosition(2.0 * p - 1.0) : (2.0 * p < 1.0 ? 2.0 * p : 1.0);
  double hz = controlToHz(control);
  if (rate <= DumpExpand::kUnclampedAboveRate) hz = clampHz(hz, DumpExpand::kMinHz, DumpExpand::kMaxHz);
  char text[64];
  snprintf(text, sizeof text, "%d Hz", IFxTruncToInt(limitToRate(hz, rate)));
  return text;
}

}  // namespace

std::string HarshbloomValueTexts::text(eValueText which, const double* values,
                                       const Context& context) {
  if (which < 0 || which >= kNumValueTexts) return std::string();
  const int param = kShown[which];
  const double v = param >= 0 && values ? values[param] : 0.0;
  const double rate = context.sampleRate;
  switch (which) {
    case kBitDepthText: return bitDepth(v);
    case kSampleRateText: return reducedRate(v, context);
    case kGateText: return gate(v);
    case kInterpolationText: return interpolation(v);
    case kShaperTypeText: {
      const unsigned k = shaperChoice(v, 2);
      return kShaperWaveWords[k <= 2 ? k : 0];
    }
    case kShaperModeText: {
      const unsigned k = shaperChoice(v, 3);
      return kShaperModeWords[k <= 3 ? k : 0];
    }
    case kFilterBalanceText: {
      char text[64];
      snprintf(text, sizeof text, "%3.1f%% / %3.1f%%", (1.0 - v) * 100.0, v * 100.0);
      return text;
    }
    case kFilterCutoffText: return filterCutoff(v, rate);
    case kFilterTransitionText: return transition(v);
    case kEqBassText:
    case kEqLowMidText:
    case kEqHighMidText:
    case kEqHighText:
    case kSubEqBassText:
    case kSubEqLowMidText:
    case kSubEqHighMidText:
    case kSubEqHighText: return gain(HarshbloomParams::plainOf(param, v));
    case kSubBandCutoffText:
    case kDistoBandCutoffText: return crossover(rate);
    case kSweepText: return sweep(v, rate);
    case kInputModeTip: return channelMode("Input Channel Mode", v);
    case kSubBandModeTip: return channelMode("Sub-Band Channel Mode", v);
    case kHqFilterTip: return "High-Quality Output Filter: off";
    case kHostOsInfoText:
      return context.host.empty() ? std::string()
                                  : "Standalone Plugin Host: " + context.host + " (Linux 64-bit)";
    case kNumValueTexts: break;
  }
  return std::string();
}

int HarshbloomValueTexts::parameterOf(eValueText which) {
  return which >= 0 && which < kNumValueTexts ? kShown[which] : -1;
}

bool HarshbloomValueTexts::isToolTip(eValueText which) {
  return which == kInputModeTip || which == kSubBandModeTip || which == kHqFilterTip;
}
