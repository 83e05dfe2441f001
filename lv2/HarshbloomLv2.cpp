#include "HarshbloomLv2.h"

#include <cctype>
#include <iterator>
#include <new>

#include "Harshbloom.h"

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

struct ControlTable {
  IFxLv2Control rows[kNumControls];
  ControlTable() {
    for (int i = 0; i < kNumControls; ++i) rows[i] = {i, stepsOf(i)};
  }
};
const ControlTable kControls;

IFxBase* make() {
  Harshbloom* plug = new (std::nothrow) Harshbloom(false);
  // As the standalone host starts it: on the first factory program.
  if (plug) plug->RestorePreset(0);
  return plug;
}

bool loadFile(IFxBase* plug, int kind, const char* path, std::string* reason) {
  Harshbloom* h = static_cast<Harshbloom*>(plug);
  const std::string p = path;
  Harshbloom::FileOutcome outcome;
  if (kind == kCurveFile) {
    const size_t dot = p.rfind('.');
    std::string ext = dot == std::string::npos ? "" : p.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != "csv" && ext != "wav") {
      *reason = "A curve file's name ends in .csv or .wav: \"" + p + "\" was not read.";
      return false;
    }
    outcome = h->importCurveFile(p, ext == "wav");
  } else if (kind == kProgramFile) {
    outcome = h->loadProgramFile(p);
  } else {
    return false;
  }
  if (outcome.done) return true;
  *reason = !outcome.message.empty()  ? outcome.message
            : !outcome.reason.empty() ? outcome.reason
                                      : "\"" + p + "\" is not a file of this kind.";
  return false;
}

const char* lastFile(IFxBase* plug, int kind) {
  const Rawnfield::PlugConfig& config = static_cast<Harshbloom*>(plug)->getConfig();
  return config.getText(kind == kCurveFile ? Rawnfield::PlugConfig::kLastCurveFile
                                           : Rawnfield::PlugConfig::kLastProgramFile);
}

// As in the standalone program: a preset, a session's state or a program
// file taken while the host plays is settled before it is heard; a curve
// file changes the curve at once.
int applyState(IFxBase* plug, ByteChunk* chunk, int source, bool playing) {
  return static_cast<Harshbloom*>(plug)->loadState(
      chunk, playing && source != kCurveFile && source != IFxLv2::kEditorSource);
}

int latency(IFxBase* plug) {
  const IParam* os = plug->GetParam(Tags::kOversampling);
  return os && os->Value() > 0.5 ? kLatencyOversampled : kLatencyPlain;
}

const char* const kFileProperties[kNumFileKinds] = {kCurveFileUri, kProgramFileUri};

// A curve file changes the curve and the file remembered as the last
// curve, nothing else: their places in the state chunk (the configuration
// block's length, its nine numbers and its texts; the count, the curve and
// the parameters).
using Rawnfield::PlugConfig;
constexpr int kTextSize = static_cast<int>(PlugConfig::kTextSize);
constexpr int kTextsOffset = 4 + 8 * 9;
constexpr int kCurveOffset = 4 + Harshbloom::kConfigBlockSize + 4;
static_assert(8 * 9 + PlugConfig::kNumTexts * kTextSize == Harshbloom::kConfigBlockSize,
              "the configuration block is nine numbers and the texts");
static_assert(kCurveOffset + 8 * Harshbloom::kStateValueCount == Harshbloom::kStateChunkSize,
              "the curve opens the values");
const IFxLv2Span kCurveFileSpans[] = {
    {kTextsOffset + PlugConfig::kLastCurveFile * kTextSize, kTextSize},
    {kCurveOffset, 8 * Harshbloom::kCurveSize},
};
// A program file is a whole program.
const IFxLv2Span* const kFileSpans[kNumFileKinds] = {kCurveFileSpans, nullptr};
const int kNumFileSpans[kNumFileKinds] = {static_cast<int>(std::size(kCurveFileSpans)), 0};

int meters(IFxBase* plug, uint16_t* cursor, float* out, int capacity) {
  return static_cast<Harshbloom*>(plug)->readMeters(cursor, out, capacity);
}

void resetMeters(IFxBase* plug) {
  static_cast<Harshbloom*>(plug)->ResetMaxLevels();
}

const IFxLv2Plug kPlug = {
    kControls.rows,  kNumControls,  make,        loadFile,      lastFile,
    kFileProperties, kNumFileKinds, kMessageUri, kStateUri,     kNameUri,
    applyState,      latency,       kFileSpans,  kNumFileSpans, kPortsUri,
    kMetersUri,      meters,        resetMeters,
};

}  // namespace

const IFxLv2Control* controls() {
  return kControls.rows;
}

const IFxLv2Plug& plug() {
  return kPlug;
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

}  // namespace HarshbloomLv2
