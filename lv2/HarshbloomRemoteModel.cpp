#include "HarshbloomRemoteModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CurveMath.h"
#include "DrawnCurve.h"
#include "HarshbloomPrograms.h"
// The effect's name, numbers and identity, which the parameters carry too.
#include "Harshbloom.h"
#include "HarshbloomFiles.h"
#include "HarshbloomParams.h"
#include "programs/HarshbloomProgram.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
constexpr int kNumParams = HarshbloomState::kNumParams;

// The distortion type a type value picks: floor(42 v + 0.5) of the value
// held within 0..1.
int distortionTypeOf(double v) {
  return static_cast<int>(
      std::floor(Rawnfield::Types::kNumDistortionTypes * Rawnfield::CurveMath::clampPosition(v) + 0.5));
}

}  // namespace

// The parameters and the programs as the plug-in has them, without the
// effect: the factory programs' values and names (their curves are the
// plug-in's to make), the values the host and the plug-in say.
class HarshbloomRemoteModel::Params : public IFxBase {
public:
  explicit Params(HarshbloomRemoteModel& model)
      : IFxBase(kNumParams, "1-1 2-2", Harshbloom::kNumPresets, "Harshbloom 1.1", "", "Rawnfield",
                Harshbloom::kVendorVersion, Harshbloom::kUniqueID, Harshbloom::kMfrID, 0, false,
                true, false, kAPIStandalone),
        mModel(model) {
    const double* defaults = HarshbloomState::defaults();
    for (int i = 0; i < kNumParams; ++i) HarshbloomParams::initParam(GetParam(i), i, defaults[i]);
    const std::vector<Rawnfield::HarshbloomProgram> programs =
        Rawnfield::HarshbloomProgram::getFactoryPrograms();
    HarshbloomState state;
    for (const Rawnfield::HarshbloomProgram& program : programs) {
      for (int i = 0; i < kNumParams; ++i)
        state.values[i] = program.getParameterValue(static_cast<Tags::eParameterTags>(i));
      ByteChunk chunk;
      if (state.write(&chunk)) MakePresetFromChunk(program.getProgramName().c_str(), &chunk);
    }
  }

  void OnParamChange(int param) override { mModel.valueChanged(param); }

  // The program the editor shows.
  bool SerializeState(ByteChunk* chunk) override {
    HarshbloomState state;
    mModel.programOf(&state);
    return state.write(chunk);
  }

  // A program slot's values; the configuration and the curve stay (the
  // plug-in sends the curve of what it takes).
  int UnserializeState(ByteChunk* chunk, int startPos) override {
    HarshbloomState state;
    int end = startPos;
    if (!chunk || !state.read(*chunk, startPos, &end, nullptr)) return -1;
    takeValues(state.values);
    return end;
  }

  // Values as a state holds them: within their ranges, the high-quality
  // filter's default NaN the only NaN.
  void takeValues(const double* values) {
    for (int i = 0; i < kNumParams; ++i) {
      IParam* param = GetParam(i);
      const double v = values[i];
      if (std::isnan(v)) {
        if (i == Tags::kHqFilter) HarshbloomParams::initParam(param, i, v);
      } else {
        param->Set(v < param->GetMin() ? param->GetMin() : (v > param->GetMax() ? param->GetMax() : v));
      }
      OnParamChange(i);
    }
  }

private:
  HarshbloomRemoteModel& mModel;
};

HarshbloomRemoteModel::HarshbloomRemoteModel(Sink* sink)
    : mSink(sink),
      mConfig(Rawnfield::VersionInfo::mMajor, Rawnfield::VersionInfo::mMinor,
              Rawnfield::VersionInfo::mBuild, Rawnfield::VersionInfo::mRevision) {
  const HarshbloomState start;
  memcpy(mCurve, start.curve, sizeof mCurve);
  mScope.resize(kScopeSize);
  viewOf(mViewSent);
  mParams.reset(new Params(*this));
  for (int i = 0; i < kNumParams; ++i) mHeld[i] = mParams->GetParam(i)->Value();
  // As the plug-in starts: on the first factory program.
  mParams->RestorePreset(0);
  for (int d = 0; d < kNumDisplays; ++d) mDirty[d] = true;
}

HarshbloomRemoteModel::~HarshbloomRemoteModel() {}

IFxBase& HarshbloomRemoteModel::plug() {
  return *mParams;
}

// ---- What the host and the plug-in tell

void HarshbloomRemoteModel::takeValue(int param, double value) {
  IParam* p = mParams->GetParam(param);
  if (!p || std::isnan(value)) return;
  p->Set(value);
  valueChanged(param);
}

void HarshbloomRemoteModel::valueChanged(int param) {
  IParam* p = mParams->GetParam(param);
  if (!p) return;
  // A host may set any value; what is shown is the parameter's range, as
  // the plug-in takes it.
  double v = p->Value();
  if (v < p->GetMin() || v > p->GetMax()) {
    v = v < p->GetMin() ? p->GetMin() : p->GetMax();
    p->Set(v);
  }
  const bool newType = param == Tags::kDistortionType &&
                       distortionTypeOf(v) != distortionTypeOf(mHeld[param]);
  mHeld[param] = v;
  // The plug-in's curve follows the type: what the user draws next starts
  // from it.
  if (newType && !mTakingProgram) mSink->askProgram();
  switch (param) {
    case Tags::kDistortion:
    case Tags::kDistortionType:
    case Tags::kDistortionInterpMode: showCurveView(kDistortionView); break;
    case Tags::kDynShaper:
    case Tags::kDynShaperInvert:
    case Tags::kDynShaperType:
    case Tags::kDynShaperMode:
    case Tags::kDynShaperPosNegBoth: showCurveView(kDynShaperView); break;
    case Tags::kFilterMode1: markDirty(kFilter1TypeMenu); break;
    case Tags::kFilterMode2: markDirty(kFilter2TypeMenu); break;
    case Tags::kHqFilter:
    case Tags::kLimiterMode: markDirty(kLimiterLevelControl); break;
    default: break;
  }
  if (IFxParamView* view = mParams->GetParamView()) view->SetParameterFromPlug(param, v, false);
}

bool HarshbloomRemoteModel::takeProgram(const unsigned char* chunk, size_t size, const char* name,
                                        double rate) {
  HarshbloomState state;
  size_t used = 0;
  if (!state.read(chunk, size, &used, nullptr)) return false;
  if (std::isfinite(rate) && rate > 0 && rate != mParams->GetSampleRate()) {
    mParams->SetSampleRate(rate);
    markDirty(kHostInfoText);
    markDirty(kBandFreqDisplay);
  }
  // The program's place among the factory programs, for a name that is one
  // of theirs (a preset the host chose), before its values.
  const int factory = name ? factoryProgram(name) : -1;
  mTakingProgram = true;
  if (factory >= 0 && factory != mParams->GetCurrentPresetIdx()) mParams->RestorePreset(factory);
  mParams->takeValues(state.values);
  mTakingProgram = false;
  memcpy(mCurve, state.curve, sizeof mCurve);
  // Where the editor stands is the editor's: a program from the plug-in
  // does not move it back, once the editor has its own.
  const Rawnfield::PlugConfig view = mConfig;
  HarshbloomState::takeConfig(state.config, &mConfig);
  if (mViewTaken) {
    mConfig.visibleTab = view.visibleTab;
    mConfig.scopeDrawMode = view.scopeDrawMode;
    mConfig.scopeDrawInput = view.scopeDrawInput;
    mConfig.scopeDrawOutput = view.scopeDrawOutput;
    mConfig.scopeZoom = view.scopeZoom;
  } else {
    viewOf(mViewSent);
    mViewTaken = true;
  }
  // Any other name is the current program's new one.
  if (name && factory < 0 && strcmp(name, mParams->GetPresetName(mParams->GetCurrentPresetIdx())))
    mParams->ModifyCurrentPreset(name);
  showCurveInDrawing();
  showCurveView(kDistortionView);
  markDirty(kPresetDisplay);
  markDirty(kConfigViews);
  return true;
}

int HarshbloomRemoteModel::factoryProgram(const char* name) {
  for (int i = 0; i < mParams->NPresets(); ++i)
    if (!strcmp(mParams->GetPresetName(i), name)) return i;
  return -1;
}

void HarshbloomRemoteModel::takePictures(const double* distoCurve, const double* distoPreview,
                                         const double* shaperCurve, const double* shaperPreview,
                                         const double* bands, int points, int view) {
  const double* given[4] = {distoCurve, distoPreview, shaperCurve, shaperPreview};
  const int sizes[4] = {kCurvePicturePoints, kPreviewPicturePoints, kCurvePicturePoints,
                        kPreviewPicturePoints};
  for (int k = 0; k < 4; ++k)
    if (given[k]) memcpy(mPictures[k], given[k], sizeof(double) * sizes[k]);
  if (bands && points > 0) {
    mBands.reset(new double[2 * static_cast<size_t>(points)]);
    memcpy(mBands.get(), bands, sizeof(double) * 2 * static_cast<size_t>(points));
    mBandPoints = points;
    markDirty(kBandFreqDisplay);
  }
  if (view == kDistortionView || view == kDynShaperView) mView = view;
  markDirty(kCurveEditor);
  markDirty(kCurvePreview);
}

void HarshbloomRemoteModel::takeMeters(const float* values, int count, int resetTaken,
                                       double now) {
  if (!values || count < 4) return;
  if (mResetWaiting) {
    // Peaks measured before the plug-in took the Reset would bring the old
    // figure back: they are left out until it says it took it (or the
    // answer is taken as lost).
    if (mResetAt < 0) mResetAt = now;
    if (resetTaken == mResetNumber || now - mResetAt > kResetAnswerWait) mResetWaiting = false;
  }
  for (int c = 0; c < 2; ++c) {
    const double peak = values[c];
    if (!mResetWaiting && std::isfinite(peak) && peak != mPeak[c]) {
      mPeak[c] = peak;
      markDirty(kMaxLevelText);
    }
    if (std::isfinite(values[2 + c])) mLevel[c] = values[2 + c];
  }
  markDirty(kLevelDisplays);
  if (count < 8) return;
  for (int i = 4; i + 4 <= count; i += 4) {
    Rawnfield::Types::VisSample s;
    s.dryLeft = values[i];
    s.dryRight = values[i + 1];
    s.outLeft = values[i + 2];
    s.outRight = values[i + 3];
    if (!mFrozen) mScope.write(s);
  }
  markDirty(kScopeDisplay);
}

// ---- What the editor reads

const double& HarshbloomRemoteModel::heldValue(int param) const {
  return mHeld[param >= 0 && param < kNumParams ? param : 0];
}

HarshbloomValueTexts::Context HarshbloomRemoteModel::textContext() const {
  HarshbloomValueTexts::Context c;
  c.sampleRate = mParams->GetSampleRate();
  // No host has said who it is to the editor: the technical line is empty.
  return c;
}

HarshbloomModel::Pictures HarshbloomRemoteModel::pictures() {
  return {mPictures[0], mPictures[1], mPictures[2], mPictures[3], nullptr};
}

void HarshbloomRemoteModel::bandCurve(Rawnfield::BandId band, double* out, int n) const {
  if (!out || n < 1) return;
  // The plug-in's points at the same frequencies, (i/n)^2 * 0.5: the nth
  // of n points is the (i * points / n)th of the plug-in's. Flat until the
  // plug-in has sent them.
  const double* points = mBands ? mBands.get() + (band == Rawnfield::kSubBand ? 0 : mBandPoints) : nullptr;
  for (int i = 0; i < n; ++i)
    out[i] = points ? points[static_cast<long long>(i) * mBandPoints / n] : 0.0;
}

double HarshbloomRemoteModel::level(int channel) const {
  return channel == 0 || channel == 1 ? mLevel[channel] : 0.0;
}

double HarshbloomRemoteModel::maxLevel() const {
  return mPeak[0] > mPeak[1] ? mPeak[0] : mPeak[1];
}

bool HarshbloomRemoteModel::takeDirty(eDisplay which) {
  if (which < 0 || which >= kNumDisplays || !mDirty[which]) return false;
  mDirty[which] = false;
  return true;
}

void HarshbloomRemoteModel::programOf(HarshbloomState* state) {
  for (int i = 0; i < kNumParams; ++i) state->values[i] = mParams->GetParam(i)->Value();
  memcpy(state->curve, mCurve, sizeof mCurve);
  state->config = mConfig;
  state->setName(mParams->GetPresetName(mParams->GetCurrentPresetIdx()));
}

// ---- Edits

void HarshbloomRemoteModel::choosePreset(int index) {
  // A heading of the programs after it is no program the plug-in takes:
  // the editor stays on the program it shows.
  if (index >= 0 && index < mParams->NPresets() && HarshbloomPrograms::isHeading(mParams->GetPresetName(index))) {
    fprintf(stderr,
            "Harshbloom: %d, \"%s\", is the heading of the programs after it, not a program; it "
            "was not chosen.\n",
            index, mParams->GetPresetName(index));
    return;
  }
  // Shown here at once; to the plug-in as the program message alone. The
  // host's ports are not written: a host that delivers them before the
  // message would play the values without the change's settle and fade.
  // The plug-in tells the editor the program it then holds.
  if (!mParams->RestorePreset(index) || mParams->GetCurrentPresetIdx() != index) return;
  mSink->sendProgram(index);
  showCurveView(kDistortionView);
  markDirty(kPresetDisplay);
}

// The plug-in takes no heading: a step that lands on one goes on to the
// program beyond it in the same direction, and one that finds none before
// the list ends does nothing.
void HarshbloomRemoteModel::stepPreset(int step) {
  if (step == 0) return;
  int index = mParams->GetCurrentPresetIdx() + step;
  const int towards = step > 0 ? 1 : -1;
  while (index >= 0 && index < mParams->NPresets() && HarshbloomPrograms::isHeading(mParams->GetPresetName(index)))
    index += towards;
  if (index < 0 || index >= mParams->NPresets()) return;
  choosePreset(index);
}

void HarshbloomRemoteModel::renameProgram(const char* name) {
  Rawnfield::IFxPresetProvider::nameProgramIn(mParams.get(), name);
  mSink->sendName(mParams->GetPresetName(mParams->GetCurrentPresetIdx()));
  markDirty(kPresetDisplay);
}

void HarshbloomRemoteModel::showCurveView(eCurveView view) {
  mView = view;
  markDirty(kCurveEditor);
  markDirty(kCurvePreview);
}

void HarshbloomRemoteModel::showCurveInDrawing() {
  if (mDrawn) mDrawn->show(mCurve, kCurveSize);
}

void HarshbloomRemoteModel::viewOf(double* view) const {
  const double v[kViewSize] = {mConfig.visibleTab, mConfig.scopeDrawMode, mConfig.scopeDrawInput,
                               mConfig.scopeDrawOutput, mConfig.scopeZoom};
  memcpy(view, v, sizeof v);
}

void HarshbloomRemoteModel::sendView() {
  double view[kViewSize];
  viewOf(view);
  if (!memcmp(view, mViewSent, sizeof view)) return;
  memcpy(mViewSent, view, sizeof view);
  mSink->sendView(view, kViewSize);
}

void HarshbloomRemoteModel::setPage(ePage page) {
  mConfig.setVisibleTab(static_cast<unsigned>(page));
  sendView();
}

void HarshbloomRemoteModel::blankScope() {
  Rawnfield::Types::VisSample blank;
  blank.gap = true;
  mScope.fill(blank);
  markDirty(kScopeDisplay);
}

void HarshbloomRemoteModel::setFreeze(bool freeze) {
  mFrozen = freeze;
  if (freeze) return;
  // A gap between the frozen trace and the new one.
  Rawnfield::Types::VisSample blank;
  blank.gap = true;
  for (int i = 0; i < 20; ++i) mScope.write(blank);
}

double HarshbloomRemoteModel::zoomScope(bool zoomIn, double steps) {
  mConfig.setScopeZoom(mConfig.scopeZoom + (zoomIn ? 10.0 : -10.0) * steps);
  sendView();
  return mConfig.scopeZoom;
}

void HarshbloomRemoteModel::setDrawMode(Rawnfield::eRnScopeDrawMode mode) {
  mConfig.scopeDrawMode = static_cast<double>(mode);
  sendView();
}

void HarshbloomRemoteModel::setDrawInputSignal(double v) {
  mConfig.scopeDrawInput = v;
  sendView();
}

void HarshbloomRemoteModel::setDrawOutputSignal(double v) {
  mConfig.scopeDrawOutput = v;
  sendView();
}

void HarshbloomRemoteModel::attachDrawnCurve(Rawnfield::DrawnCurve* curve) {
  mDrawn = curve;
  showCurveInDrawing();
}

void HarshbloomRemoteModel::curveDrawn() {
  if (!mDrawn) return;
  mDrawn->read(mCurve, kCurveSize);
  mSink->sendCurve(mCurve, kCurveSize);
  showCurveView(kDistortionView);
}

void HarshbloomRemoteModel::curveAction(Rawnfield::Types::eDistoCurveAction action) {
  // The plug-in's result comes back: some actions are not the same twice.
  mSink->sendCurveAction(action);
  showCurveView(kDistortionView);
}

void HarshbloomRemoteModel::resetPeaks() {
  mPeak[0] = mPeak[1] = 0.0;
  markDirty(kMaxLevelText);
  mSink->sendPeakReset(++mResetNumber);
  mResetWaiting = true;
  mResetAt = -1.0;
}

void HarshbloomRemoteModel::loadProgramFile(const std::string& path) {
  mSink->sendFile(true, path);
}

void HarshbloomRemoteModel::importCurveFile(const std::string& path, bool) {
  // The plug-in reads it by its extension.
  mSink->sendFile(false, path);
}

// The files the editor writes, from the program it shows (the plug-in's).

void HarshbloomRemoteModel::saveProgramFile(const std::string& path) {
  HarshbloomState program;
  programOf(&program);
  const HarshbloomFiles::Outcome outcome = HarshbloomFiles::writeProgramFile(path, program, &mConfig);
  answer(kSaveProgram, {outcome.done, outcome.message});
}

void HarshbloomRemoteModel::exportCurveFile(const std::string& path, eCurveExport kind) {
  const HarshbloomFiles::eCurveExport k = kind == kWaveExport   ? HarshbloomFiles::kWaveExport
                                          : kind == kCodeExport ? HarshbloomFiles::kCodeExport
                                                                : HarshbloomFiles::kCsvExport;
  if (!HarshbloomFiles::isExportPath(path, k)) return;
  const std::string name =
      HarshbloomFiles::curveName(distortionTypeOf(mParams->GetParam(Tags::kDistortionType)->Value()));
  const HarshbloomFiles::Outcome outcome =
      HarshbloomFiles::writeCurveFile(path, mCurve, k, name, &mConfig);
  answer(kExportCurve, {outcome.done, outcome.message});
}
