#include "HarshbloomLv2.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "Harshbloom.h"
#include "HarshbloomParams.h"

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
    }
  }
};
const ControlTable kControls;

// The effect as the plug-in runs it: without displays, with a drawn curve
// of its own through which the editor's curve goes in, as the editor's
// drawing goes into the effect the standalone program runs.
class LiveEffect : public Harshbloom {
public:
  LiveEffect() : Harshbloom(false) { setCurveEditor(&mDrawn); }
  ~LiveEffect() override { setCurveEditor(nullptr); }
  Rawnfield::DrawnCurve mDrawn{kCurveSize};
};

IFxBase* make() {
  LiveEffect* plug = new (std::nothrow) LiveEffect();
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
    if (outcome.done) {
      // What a file read in part lacked.
      *reason = outcome.message;
      return true;
    }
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
  // once. The configuration goes in at once; the values, the curve and the
  // settling on the worker when it may, on the next blocks otherwise. One of
  // the plug-in's own programs leaves the configuration as it is.
  bool TakeInto(IFxBase* plug, int source, bool playing, bool mayLend) const override {
    Harshbloom* h = static_cast<Harshbloom*>(plug);
    if (mParts == kCurve) {
      h->takeState(mState, Harshbloom::kCurveAndLastCurveFile, Harshbloom::kAtOnce);
      return false;
    }
    const bool change = playing && source != kCurveFile;
    const Harshbloom::eStateParts parts =
        mParts == kPreset ? Harshbloom::kProgramOnly : Harshbloom::kWholeState;
    if (change && mayLend) {
      if (parts == Harshbloom::kWholeState) h->takeConfig(mState.config);
      if (h->lendChain()) return true;
    }
    h->takeState(mState, parts, change ? Harshbloom::kSettledByBlocks : Harshbloom::kAtOnce);
    return false;
  }

  void SettleInto(IFxBase* plug) const override {
    static_cast<Harshbloom*>(plug)->settleLentChain(mState, Harshbloom::kProgramOnly);
  }

  bool ReadPreset(IFxBase* plug, int index) override {
    const IPreset* preset = index >= 0 && index < plug->NPresets() ? plug->GetPreset(index) : nullptr;
    if (!preset || !preset->mInitialized || !mState.read(preset->mChunk, 0, nullptr, nullptr))
      return false;
    // The editor's settings and the files last read stay as they are.
    mState.config = static_cast<Harshbloom*>(plug)->getConfig();
    mState.setName(preset->mName);
    mParts = kPreset;
    return true;
  }

  void CopyFrom(const IFxLv2Program& other) override {
    const Program& o = static_cast<const Program&>(other);
    mState = o.mState;
    mParts = o.mParts;
  }

  const char* Name() const override { return mState.name; }
  void SetName(const char* name) override { mState.setName(name); }

  const char* File(int kind) const override { return mState.config.getText(fileText(kind)); }
  void SetFile(int kind, const char* path) override {
    // A path that does not fit whole would name another file.
    const size_t n = strnlen(path, Rawnfield::PlugConfig::kTextSize);
    if (n >= Rawnfield::PlugConfig::kTextSize) return;
    char* field = mState.config.texts[fileText(kind)];
    memcpy(field, path, n);
    memset(field + n, 0, Rawnfield::PlugConfig::kTextSize - n);
  }

private:
  static Rawnfield::PlugConfig::eText fileText(int kind) {
    return kind == kCurveFile ? Rawnfield::PlugConfig::kLastCurveFile
                              : Rawnfield::PlugConfig::kLastProgramFile;
  }
  // What taking it in changes: the whole state, or a curve file's curve and
  // the file's path.
  enum Parts { kWhole, kCurve, kPreset };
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

// The editor's curve: the values the effect's curve takes, as its drawing
// leaves them there (the drawn curve holds them the other way up), taken
// now, between two blocks.
void setCurve(IFxBase* plug, const double* values, int count) {
  LiveEffect* fx = static_cast<LiveEffect*>(plug);
  for (int i = 0; i < count; ++i) {
    const double v = values[i];
    fx->mDrawn.setCurveValue(i, -(v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v)));
  }
  fx->takeDrawnCurve();
}

bool curveAction(IFxBase* plug, int action) {
  using Rawnfield::Types::eDistoCurveAction;
  // The actions the editor's curve menu offers.
  if (action < Rawnfield::Types::kRestoreCurve || action >= Rawnfield::Types::kNoCurveAction ||
      !Rawnfield::Types::kDistoCurveActionNames[action])
    return false;
  static_cast<Harshbloom*>(plug)->distoCurveAction(static_cast<eDistoCurveAction>(action));
  return true;
}

// The editor's view: page, scope draw mode, input, output and zoom.
constexpr int kViewSize = 5;
bool setView(IFxBase* plug, const double* v, int count) {
  Harshbloom* fx = static_cast<Harshbloom*>(plug);
  const double page = v[0], mode = v[1];
  if (count != kViewSize || page < 0 || page >= Harshbloom::kNumPages || page != std::floor(page) ||
      mode < 0 || mode > Rawnfield::PlugConfig::kMaxTabOrMode || mode != std::floor(mode))
    return false;
  fx->setVisibleTab(static_cast<Harshbloom::ePage>(page));
  fx->setDrawMode(static_cast<Rawnfield::eRnScopeDrawMode>(static_cast<int>(mode)));
  fx->setDrawInputSignal(v[2] == 1.0 ? 1.0 : 0.0);
  fx->setDrawOutputSignal(v[3] == 1.0 ? 1.0 : 0.0);
  const double zoom = fx->getScopeZoom();
  if (v[4] != zoom) fx->zoomScope(v[4] > zoom, std::fabs(v[4] - zoom) / 10.0);
  return true;
}

IFxLv2Plug describe() {
  IFxLv2Plug d = {};
  d.controls = kControls.rows;
  d.nControls = kNumControls;
  d.make = make;
  d.newProgram = newProgram;
  d.lastFile = lastFile;
  d.fileProperties = kFileProperties;
  d.nFileKinds = kNumFileKinds;
  d.messageProperty = kMessageUri;
  d.stateKey = kStateUri;
  d.nameKey = kNameUri;
  d.programEvent = kProgramEventUri;
  d.metersEvent = kMetersEventUri;
  d.latency = latency;
  d.portsKey = kPortsUri;
  d.oldPortsKey = kOldPortsUri;
  d.metersProperty = kMetersUri;
  d.meters = meters;
  d.resetMetersProperty = kPeakResetUri;
  d.resetMeters = resetMeters;
  d.editorOpenProperty = kEditorOpenUri;
  d.curveProperty = kCurveUri;
  d.curveSize = Harshbloom::kCurveSize;
  d.setCurve = setCurve;
  d.curveActionProperty = kCurveActionUri;
  d.curveAction = curveAction;
  d.programProperty = kProgramUri;
  d.viewProperty = kViewUri;
  d.viewSize = kViewSize;
  d.setView = setView;
  return d;
}

const IFxLv2Plug kPlug = describe();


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
