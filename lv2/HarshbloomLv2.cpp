#include "HarshbloomLv2.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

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

// The program a state or a file holds, and what of the live program it
// changes when taken in.
class Program : public IFxLv2Program {
public:
  bool ReadState(const void* data, size_t size, std::string* why) override {
    HarshbloomState read = mState;
    size_t used = 0;
    if (!read.read(static_cast<const unsigned char*>(data), size, &used, why)) return false;
    if (used != size) {
      *why = "it holds " + std::to_string(size - used) + " bytes more than a state";
      return false;
    }
    read.setName(mState.name);
    mState = read;
    mParts = kWhole;
    return true;
  }

  bool WriteState(ByteChunk* chunk) const override { return mState.write(chunk); }

  bool ReadFile(int kind, const char* path, std::string* reason) override {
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
      outcome = Harshbloom::readCurveFile(p, ext == "wav", mState.curve);
      if (outcome.done) {
        if (Rawnfield::PlugConfig::textFits(p))
          mState.config.setText(Rawnfield::PlugConfig::kLastCurveFile, p);
        mParts = kCurve;
      }
    } else if (kind == kProgramFile) {
      std::unique_ptr<Harshbloom::ProgramFile> file(new Harshbloom::ProgramFile);
      outcome = Harshbloom::readProgramFile(p, mState.config, file.get());
      if (outcome.done) {
        for (int i = 0; i < Harshbloom::kNumParams; ++i)
          mState.values[i] =
              file->program.getParameterValue(static_cast<Tags::eParameterTags>(i));
        if (file->hasCurve) memcpy(mState.curve, file->curve, sizeof mState.curve);
        mState.config = file->config;
        mState.setName(file->program.getProgramName().c_str());
        mParts = kWhole;
      }
    } else {
      return false;
    }
    if (outcome.done) return true;
    *reason = !outcome.message.empty()  ? outcome.message
              : !outcome.reason.empty() ? outcome.reason
                                        : "\"" + p + "\" is not a file of this kind.";
    return false;
  }

  void Capture(IFxBase* plug) override {
    static_cast<Harshbloom*>(plug)->captureState(&mState);
    mParts = kWhole;
  }

  void CaptureValues(IFxBase* plug) override {
    for (int i = 0; i < Harshbloom::kNumParams; ++i) mState.values[i] = plug->GetParam(i)->Value();
  }

  // As in the standalone program: a preset, a session's state or a program
  // file taken while the host plays is settled before it is heard, the
  // blocks holding their output meanwhile; a curve file changes the curve at
  // once, as the editor's state does. The configuration goes in at once; the
  // values, the curve and the settling on the worker when it may, on the
  // next blocks otherwise.
  bool TakeInto(IFxBase* plug, int source, bool playing, bool mayLend) const override {
    Harshbloom* h = static_cast<Harshbloom*>(plug);
    if (mParts == kCurve) {
      h->takeState(mState, Harshbloom::kCurveAndLastCurveFile, Harshbloom::kAtOnce);
      return false;
    }
    const bool change = playing && source != kCurveFile && source != IFxLv2::kEditorSource;
    if (change && mayLend) {
      h->takeConfig(mState.config);
      if (h->lendChain()) return true;
    }
    h->takeState(mState, Harshbloom::kWholeState,
                 change ? Harshbloom::kSettledByBlocks : Harshbloom::kAtOnce);
    return false;
  }

  void SettleInto(IFxBase* plug) const override {
    static_cast<Harshbloom*>(plug)->settleLentChain(mState, Harshbloom::kProgramOnly);
  }

  void CopyFrom(const IFxLv2Program& other) override {
    const Program& o = static_cast<const Program&>(other);
    mState = o.mState;
    mParts = o.mParts;
  }

  const char* Name() const override { return mState.name; }
  void SetName(const char* name) override { mState.setName(name); }

private:
  // What taking it in changes: the whole state, or a curve file's curve and
  // the file's path.
  enum Parts { kWhole, kCurve };
  HarshbloomState mState;
  Parts mParts = kWhole;
};

IFxLv2Program* newProgram() {
  return new (std::nothrow) Program;
}

const char* lastFile(IFxBase* plug, int kind) {
  const Rawnfield::PlugConfig& config = static_cast<Harshbloom*>(plug)->getConfig();
  return config.getText(kind == kCurveFile ? Rawnfield::PlugConfig::kLastCurveFile
                                           : Rawnfield::PlugConfig::kLastProgramFile);
}

int latency(IFxBase* plug) {
  const IParam* os = plug->GetParam(Tags::kOversampling);
  return os && os->Value() > 0.5 ? kLatencyOversampled : kLatencyPlain;
}

const char* const kFileProperties[kNumFileKinds] = {kCurveFileUri, kProgramFileUri};

int meters(IFxBase* plug, uint16_t* cursor, float* out, int capacity) {
  return static_cast<Harshbloom*>(plug)->readMeters(cursor, out, capacity);
}

void resetMeters(IFxBase* plug) {
  static_cast<Harshbloom*>(plug)->ResetMaxLevels();
}

const IFxLv2Plug kPlug = {
    kControls.rows, kNumControls, make,     newProgram, lastFile,  kFileProperties, kNumFileKinds,
    kMessageUri,    kStateUri,    kNameUri, latency,    kPortsUri, kMetersUri,      meters,
    resetMeters,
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
