// Construction, start-up, presets, the state chunk and activation.

#include "Harshbloom.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "HarshbloomParams.h"

using Rawnfield::PlugConfig;
namespace Tags = Rawnfield::Harshbloom;

namespace {

// A number within lo..hi; a NaN keeps the field as it was.
void storeWithin(double& field, double v, double lo, double hi) {
  if (std::isnan(v)) return;
  field = v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

Harshbloom::Harshbloom(bool withDisplays)
    : IFxBase(kNumParams, "1-1 2-2", kNumPresets, "Harshbloom 1.1", "", "Rawnfield",
              kVendorVersion, kUniqueID, kMfrID, 0, false, true, false, kAPIStandalone),
      mSubBand(mDistoFx.subBand().distortion),
      mConfig(Rawnfield::VersionInfo::mMajor, Rawnfield::VersionInfo::mMinor,
              Rawnfield::VersionInfo::mBuild, Rawnfield::VersionInfo::mRevision),
      mHeadless(!withDisplays) {
  // Stereo in and out, every channel in use, work buffers for blocks of up
  // to 1024 frames until a host says otherwise.
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
  SetBlockSize(1024);
  for (auto& level : mMaxLevel) level.store(0.0);
  for (auto& level : mLevel) level.store(0.0);
  for (auto& flag : mDirty) flag.store(false);
  for (auto& flag : mTextChanged) flag.store(false);

  init();
  createPresetChunks();
  registerParameters();
  // The units follow the live program from the start, before any preset is
  // restored.
  {
    KIT_MutexLock lock(GetMutex());
    for (int i = 0; i < NParams(); ++i) InternalParamChange(i);
  }
  Reset();
}

Harshbloom::~Harshbloom() {}

void Harshbloom::init() {
  Rawnfield::DistortionDataProvider& provider = mDistoFx.provider;
  mDistoFx.init();
  mLiveProgram.getProgram().init();
  mMaxLevelResetRequest.store(false);
  mPendingCurveAction.store(Rawnfield::Types::kNoCurveAction);
  mFilter.init(provider);

  mInput.volume = 1.0;
  mInput.offset = 0.5;
  mInput.init(provider);  // smoother speeds, then the saturator and its threshold
  // init resets the threshold, so the fast threshold comes after it.
  mOutputSaturator.init(provider);
  mOutputSaturator.setDryWetThreshold(Rawnfield::Saturator::kFastDryWetThreshold);
  mSubBand.init(provider);

  mDryWetSmoother.state = 0.0;
  mBypassSmoother.state = 0.0;
  mBypassGain = 0.0;
  initInternalParameters();

  mScope.resize(kScopeSize);

  for (int i = HarshbloomParams::kFirstReserved; i < kNumParams; ++i)
    HarshbloomParams::initParam(GetParam(i), i, 0.0);
}

void Harshbloom::initInternalParameters() {
  KIT_MutexLock lock(GetMutex());
  mPanSmoother = Rawnfield::Smoother(0.9777, 0.5);
  mVolumeSmoother = Rawnfield::Smoother(0.9777, 1.0);
  mDryWetSmoother.setCoefficient(0.9777);
  mBypassSmoother.setCoefficient(0.988);

  mLevelFollower.attackTime = 0.01;
  mLevelFollower.releaseTime = 0.5;
  mLevelFollower.setSampleRate(mLevelFollower.sampleRate);
}

void Harshbloom::createPresetChunks() {
  const std::vector<Rawnfield::HarshbloomProgram> programs =
      Rawnfield::HarshbloomProgram::getFactoryPrograms();
  if (programs.empty()) return;
  mLiveProgram.setProgram(programs.front().getProgram());
  HarshbloomState state;
  state.config = mConfig;
  for (const Rawnfield::HarshbloomProgram& program : programs) {
    // The curve of the program's type, then its values.
    const std::vector<double> data = program.getDataVector(mDistoFx.master().distortion);
    if (data.size() != static_cast<size_t>(kStateValueCount)) continue;
    memcpy(state.curve, data.data(), sizeof state.curve);
    memcpy(state.values, data.data() + kCurveSize, sizeof state.values);
    ByteChunk chunk;
    if (state.write(&chunk)) MakePresetFromChunk(program.getProgramName().c_str(), &chunk);
  }
}

void Harshbloom::registerParameters() {
  // Defaults are the live program's values: the first factory program.
  for (int i = 0; i < HarshbloomParams::kFirstReserved; ++i)
    HarshbloomParams::initParam(
        GetParam(i), i, mLiveProgram.getParameterValue(static_cast<Tags::eParameterTags>(i)));
}

void Harshbloom::setParamValue(int paramIdx, double v) {
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  if (std::isnan(v)) {
    // The parameter's own default is the one NaN it may hold; setting a NaN
    // is otherwise refused by the parameter, so it is initialised afresh.
    if (paramIdx == Tags::kHqFilter) HarshbloomParams::initParam(param, paramIdx, v);
    return;
  }
  param->Set(v < param->GetMin() ? param->GetMin() : (v > param->GetMax() ? param->GetMax() : v));
}

bool Harshbloom::SerializeState(ByteChunk* chunk) {
  if (!chunk) return false;
  HarshbloomState state;
  captureState(&state);
  return state.write(chunk);
}

void Harshbloom::captureState(HarshbloomState* state) {
  KIT_MutexLock lock(GetMutex());
  for (int i = 0; i < kNumParams; ++i) state->values[i] = GetParam(i)->Value();
  const Rawnfield::Distortion& master = mDistoFx.master().distortion;
  for (int i = 0; i < kCurveSize; ++i)
    state->curve[i] = master.getLutValue(static_cast<unsigned short>(i));
  state->config = mConfig;
  state->setName(GetPresetName(GetCurrentPresetIdx()));
  state->version = HarshbloomState::kVersion;
  state->paramsHeld = kNumParams;
}

int Harshbloom::UnserializeState(ByteChunk* chunk, int startPos) {
  return unserializeState(chunk, startPos, kStateByChunk);
}

int Harshbloom::loadState(ByteChunk* chunk, bool programChange) {
  return unserializeState(chunk, 0, programChange ? kStateAsProgram : kStateAsSession);
}

int Harshbloom::unserializeState(ByteChunk* chunk, int startPos, eStateLoad how) {
  // Everything is checked before anything changes: a refused chunk leaves
  // the plug-in as it was.
  if (!chunk) return -1;
  HarshbloomState state;
  int end = -1;
  if (!state.read(*chunk, startPos, &end, nullptr)) return -1;
  // A preset holds the configuration of the moment it was made; restoring
  // one changes the sound, not the editor's settings and file paths.
  bool presetSlot = false;
  for (int i = 0; how == kStateByChunk && i < NPresets() && !presetSlot; ++i)
    presetSlot = &GetPreset(i)->mChunk == chunk;
  takeState(state, presetSlot ? kProgramOnly : kWholeState,
            presetSlot || how == kStateAsProgram ? kProgramChange : kAtOnce);
  return end;
}

void Harshbloom::takeConfig(const PlugConfig& c) {
  KIT_MutexLock lock(GetMutex());
  // The version numbers are those of the running plug-in, never the chunk's.
  storeWithin(mConfig.visibleTab, c.visibleTab, 0.0, PlugConfig::kMaxTabOrMode);
  storeWithin(mConfig.scopeDrawMode, c.scopeDrawMode, 0.0, PlugConfig::kMaxTabOrMode);
  storeWithin(mConfig.scopeDrawInput, c.scopeDrawInput, 0.0, 1.0);
  storeWithin(mConfig.scopeDrawOutput, c.scopeDrawOutput, 0.0, 1.0);
  mConfig.setScopeZoom(c.scopeZoom);
  memcpy(mConfig.texts, c.texts, sizeof mConfig.texts);
  mConfig.terminateTexts();
}

void Harshbloom::takeState(const HarshbloomState& state, eStateParts parts, eChange change) {
  if (parts == kCurveAndLastCurveFile) {
    KIT_MutexLock lock(GetMutex());
    mDistoFx.restoreUserCurve(state.curve, kCurveSize);
    updateDistoCurveDisplay();
    memcpy(mConfig.texts[PlugConfig::kLastCurveFile], state.config.texts[PlugConfig::kLastCurveFile],
           PlugConfig::kTextSize);
    mConfig.terminateTexts();
    return;
  }
  if (change == kProgramChange) {
    // Prepared here: the blocks hold their output meanwhile.
    std::lock_guard<std::mutex> changing(mChangeMutex);
    if (lendChain()) {
      settleLentChain(state, parts);
      return;
    }
    change = kAtOnce;
  }
  KIT_MutexLock lock(GetMutex());
  if (parts == kWholeState) takeConfig(state.config);

  // A change settled by the blocks: meanwhile its units may take their
  // values one at a time, the lock handed to a waiting block between two,
  // so that no block waits for the whole program.
  const bool settled = change == kSettledByBlocks && isPlaying();
  if (settled) beginProgramChange();
  const int n = NParams();
  for (int i = 0; i < n; ++i) setParamValue(i, state.values[i]);
  for (int i = 0; i < n; ++i) {
    if (settled && i) {
      GetMutex()->Unlock();
      GetMutex()->Lock();
    }
    InternalParamChange(i);
  }

  // The curve goes into the table of the type just set.
  mDistoFx.restoreUserCurve(state.curve, kCurveSize);
  // A change while blocks run moves every unit at once: the next blocks
  // settle the chain before it is heard again, from its final state.
  if (settled) endProgramChange();
  updateDistoCurveDisplay();
  updateGUI();
}

bool Harshbloom::CompareState(const unsigned char* data, int startPos) {
  if (!data || startPos < 0) return false;
  KIT_MutexLock lock(GetMutex());
  const Rawnfield::Distortion& master = mDistoFx.master().distortion;
  for (int i = 0; i < kCurveSize; ++i) {
    const double v = master.getLutValue(static_cast<unsigned short>(i));
    if (memcmp(&v, data + startPos + 8 * i, sizeof v) != 0) return false;
  }
  return IFxBase::CompareState(data, startPos + 8 * kCurveSize);
}

void Harshbloom::OnActivate(bool active) {
  KIT_MutexLock lock(GetMutex());
  mActive.store(active, std::memory_order_release);
  if (active) {
    markDirty(kHostInfoText);
  } else {
    // Requests made just before the stream stopped are not left waiting.
    const int action = mPendingCurveAction.exchange(Rawnfield::Types::kNoCurveAction);
    if (action != Rawnfield::Types::kNoCurveAction)
      applyCurveAction(static_cast<Rawnfield::Types::eDistoCurveAction>(action));
    if (mMaxLevelResetRequest.exchange(false)) clearMaxLevels();
  }
}

void Harshbloom::OnHostIdentified() {
  setValueText(kHostOsInfoText, getTechHostOsInfoString().c_str());
}

std::string Harshbloom::getTechHostOsInfoString() {
  char host[kMaxHostNameLen];
  GetHostNameStr(GetHost(), host);
  return std::string("Standalone") + " Plugin Host: " + host + " (" + "Linux" + " " + "64-bit" +
         ")";
}

void Harshbloom::PresetsChangedByHost() {
  mCurveView.store(kDistortionView);
  markDirty(kPresetDisplay);
}

Rawnfield::Types::eDistortionType Harshbloom::getDistortionType() const {
  return static_cast<Rawnfield::Types::eDistortionType>(mDistoFx.chains[0].distortion.getType());
}

void Harshbloom::setCurveEditor(Rawnfield::DrawnCurve* curve) {
  KIT_MutexLock lock(GetMutex());
  mCurveEditor = curve;
}

void Harshbloom::setFreeze(bool freeze) {
  KIT_MutexLock lock(GetMutex());  // the ring's writers take turns
  mFreeze.store(freeze, std::memory_order_relaxed);
  if (freeze) return;
  Rawnfield::Types::VisSample blank;
  blank.gap = true;
  for (int i = 0; i < 20; ++i) mScope.write(blank);
}

bool Harshbloom::takeDirty(eDisplay which) {
  return which >= 0 && which < kNumDisplays && mDirty[which].exchange(false);
}

bool Harshbloom::isDirty(eDisplay which) const {
  return which >= 0 && which < kNumDisplays && mDirty[which].load();
}

void Harshbloom::setValueText(eValueText which, const char* text) {
  if (which < 0 || which >= kNumValueTexts) return;
  KIT_MutexLock lock(GetMutex());
  IFxCopyText(mValueTexts[which], text, kValueTextSize);
  mTextChanged[which].store(true, std::memory_order_release);
}

std::string Harshbloom::getValueText(eValueText which) const {
  if (which < 0 || which >= kNumValueTexts) return std::string();
  KIT_MutexLock lock(const_cast<Harshbloom*>(this)->GetMutex());
  return mValueTexts[which];
}

bool Harshbloom::takeTextChanged(eValueText which) {
  return which >= 0 && which < kNumValueTexts && mTextChanged[which].exchange(false);
}

void Harshbloom::markTextChanged(eValueText which) {
  if (which >= 0 && which < kNumValueTexts)
    mTextChanged[which].store(true, std::memory_order_release);
}

Harshbloom* MakePlug() {
  static KIT_Mutex sMutex;
  KIT_MutexLock lock(&sMutex);
  return new Harshbloom(true);
}
