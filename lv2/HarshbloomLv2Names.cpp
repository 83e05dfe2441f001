#include "HarshbloomLv2.h"

// The names of steps and of program headings: apart from the port table, so
// that what links the table alone (the editor's module) does not take the
// effect in with them.

#include <string>

#include "FilterTypes.h"
#include "HarshbloomPrograms.h"
#include "Harshbloom.h"
#include "InputProcessor.h"
#include "programs/ParameterTags.h"

namespace HarshbloomLv2 {

namespace {

namespace Tags = Rawnfield::Harshbloom;

const char* const kDistortionModeWords[] = {"SCALE", "DRIVE", "SINE"};
const char* const kPolarityWords[] = {"BOTH", "NEG", "POS"};
const char* const kSlopeWords[] = {"6 dB", "12 dB", "24 dB", "48 dB"};

}  // namespace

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
  return HarshbloomPrograms::isHeading(name.c_str());
}

std::string categoryLabel(const std::string& name) {
  return HarshbloomPrograms::headingLabel(name);
}

}  // namespace HarshbloomLv2
