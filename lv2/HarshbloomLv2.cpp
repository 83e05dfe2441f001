#include "HarshbloomLv2.h"

#include <cctype>
#include <string>

#include "Distortion.h"
#include "FilterTypes.h"
#include "Harshbloom.h"
#include "HarshbloomParams.h"
#include "InputProcessor.h"
#include "programs/ParameterTags.h"

namespace HarshbloomLv2 {

namespace {

namespace Tags = Rawnfield::Harshbloom;

// Steps of the stepped parameters the editor names, and the on/off ones;
// every other parameter shows its plain value.
int stepsOf(int param) {
  switch (param) {
    case Tags::kInputMode:
    case Tags::kSubBandChannelMode:
      return Rawnfield::kNumChannelModes;
    case Tags::kDistortionType:
      return Rawnfield::Distortion::kTypePositions;
    case Tags::kDistortionInterpMode:
    case Tags::kDistortionLoudness:
    case Tags::kDistortionPosNegBoth:
    case Tags::kDynShaperPosNegBoth:
    case Tags::kDynShaperType:
    case Tags::kFilterTransition:
      return 3;
    case Tags::kSubBandFilterSlope:
    case Tags::kDistoBandFilterSlope:
    case Tags::kDynShaperMode:
      return 4;
    case Tags::kFilterMode1:
    case Tags::kFilterMode2:
      return Rawnfield::Types::kNumFilterTypes;
    case Tags::kDistortionOnOff:
    case Tags::kDynShaperInvert:
    case Tags::kFilterOnOff:
    case Tags::kEqOnOff:
    case Tags::kSubBandProcOnOff:
    case Tags::kSubBandEqOnOff:
    case Tags::kFilterLink:
    case Tags::kBypassFX:
    case Tags::kLimiterMode:
    case Tags::kOversampling:
    case Tags::kAutoMakeUp:
      return 2;
    default:
      return 0;
  }
}

static_assert(kEnabledParam == Tags::kBypassFX, "the host's bypass is the effect's");

struct ControlTable {
  IFxLv2Control rows[kNumControls];
  ControlTable() {
    for (int i = 0; i < kNumControls; ++i) {
      rows[i] = {i, stepsOf(i)};
      // The host's bypass switch is the effect's own, on when enabled is off.
      rows[i].inverted = i == kEnabledParam;
      if (rows[i].steps < 2) {
        rows[i].plainOf = HarshbloomParams::plainOf;
        rows[i].valueOf = HarshbloomParams::valueOf;
      }
      const HarshbloomParams::Row* row = HarshbloomParams::row(i);
      rows[i].lo = row->min;
      rows[i].hi = row->max;
    }
  }
};
const ControlTable kControls;

const char* const kDistortionModeWords[] = {"SCALE", "DRIVE", "SINE"};
const char* const kPolarityWords[] = {"BOTH", "NEG", "POS"};
const char* const kSlopeWords[] = {"6 dB", "12 dB", "24 dB", "48 dB"};

}  // namespace

const IFxLv2Control* controls() {
  return kControls.rows;
}

std::string symbolOf(const std::string& name) {
  std::string out;
  bool gap = false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 128) {
      if (gap && !out.empty()) out += '_';
      gap = false;
      out += static_cast<char>(std::tolower(u));
    } else {
      gap = true;
    }
  }
  return out;
}

std::string stepName(Harshbloom* plug, int param, int s, int steps) {
  if (steps == 2) return s ? "on" : "off";
  {
    KIT_MutexLock lock(plug->GetMutex());
    plug->GetParam(param)->Set(static_cast<double>(s) / (steps - 1));
    plug->OnParamChange(param);
  }
  const Rawnfield::DistortionFx& master = plug->getDistoFx().chains[0];
  switch (param) {
    case Tags::kInputMode:
    case Tags::kSubBandChannelMode:
      return Rawnfield::kChannelModeNames[s];
    case Tags::kDistortionType: {
      const int t = static_cast<int>(plug->getDistortionType());
      return Rawnfield::Types::kDistortionTypeNames[t < Rawnfield::Types::kNumDistortionTypes
                                                        ? t
                                                        : Rawnfield::Types::kHardOverload];
    }
    case Tags::kDistortionInterpMode:
      return master.distortion.getInterpolationName();
    case Tags::kDynShaperType:
      return master.dynShaper.getShaperText();
    case Tags::kDynShaperMode:
      return master.dynShaper.getModeText();
    case Tags::kFilterMode1:
    case Tags::kFilterMode2:
      // The type the filter unit takes from the value.
      return Rawnfield::FilterUti::getFilterModeText(
          Rawnfield::FilterUti::typeOf(plug->GetParam(param)->Value()));
    case Tags::kFilterTransition:
      return plug->getFilterUnit().getFilterTransitionText();
    // The words on the editor's switches.
    case Tags::kDistortionLoudness:
      return kDistortionModeWords[s];
    case Tags::kDistortionPosNegBoth:
    case Tags::kDynShaperPosNegBoth:
      return kPolarityWords[s];
    case Tags::kSubBandFilterSlope:
    case Tags::kDistoBandFilterSlope:
      return kSlopeWords[s];
    default:
      return std::string();
  }
}

bool isCategory(const std::string& name) {
  return name.find('#') != std::string::npos;
}

std::string categoryLabel(const std::string& name) {
  const size_t first = name.find_first_not_of("# ");
  const size_t last = name.find_last_not_of("# ");
  return first == std::string::npos ? name : name.substr(first, last - first + 1);
}

}  // namespace HarshbloomLv2
