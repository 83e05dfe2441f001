/*
 * Builds the control-port table for parameters 0..kNumControls-1 once, during static
 * initialization, and hands it out through controls(). Each row takes its step count from
 * stepsOf(), is inverted only for the bypass parameter, and takes its range from
 * HarshbloomParams's row. Rows with fewer than two steps also get HarshbloomParams's plain/value
 * conversions. symbolOf() separately turns a parameter name into a port symbol.
 */
#include "HarshbloomLv2.h"

#include <cctype>
#include <string>

#include "Distortion.h"
#include "FilterTypes.h"
#include "HarshbloomParams.h"
#include "InputProcessor.h"
#include "programs/ParameterTags.h"

namespace HarshbloomLv2 {

namespace {

namespace Tags = Rawnfield::Harshbloom;

// Steps of the stepped parameters the editor names, and the on/off ones;
// every other parameter shows its plain value.
int stepsOf(int param) {
  // Parameters not listed fall to 0 steps and so are shown as plain values.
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
static_assert(kNumControls == HarshbloomParams::kFirstReserved,
              "a port for each parameter the editor shows, none for the reserved ones");

struct ControlTable {
  IFxLv2Control rows[kNumControls];
  ControlTable() {
    for (int i = 0; i < kNumControls; ++i) {
      rows[i] = {i, stepsOf(i)};
      // The host's bypass switch is the effect's own, on when enabled is off.
      rows[i].inverted = i == kEnabledParam;
      // Switches (2 steps) and stepped controls keep no conversion functions; only plain-valued
      // rows get HarshbloomParams's pair.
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
// The table is filled before main(); controls() returns its rows, which stay valid for the
// program's life.
const ControlTable kControls;

}  // namespace

const IFxLv2Control* controls() {
  return kControls.rows;
}

std::string symbolOf(const std::string& name) {
  std::string out;
  bool gap = false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The u < 128 test keeps only ASCII letters and digits, whatever the locale's isalnum()
    // accepts.
    if (std::isalnum(u) && u < 128) {
      // The "_" is written only before a kept character, which is why no run leaves one at either
      // end. For example, "Input Gain (dB)" gives "input_gain_db".
      if (gap && !out.empty()) out += '_';
      gap = false;
      out += static_cast<char>(std::tolower(u));
    } else {
      gap = true;
    }
  }
  return out;
}

}  // namespace HarshbloomLv2
