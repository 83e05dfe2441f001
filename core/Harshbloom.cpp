// Construction, start-up, presets, the state chunk and activation.

#include "Harshbloom.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "HarshbloomParams.h"
#include "HarshbloomPrograms.h"

using Rawnfield::PlugConfig;
namespace Tags = Rawnfield::Harshbloom;


Harshbloom::Harshbloom()
    : IFxBase(kNumParams, "1-1 2-2", kNumPresets, "Harshbloom 1.1", "", "Rawnfield",
              kVendorVersion, kUniqueID, kMfrID, 0, false, true, false, kAPIStandalone),
      mConfig(Rawnfield::VersionInfo::mMajor, Rawnfield::VersionInfo::mMinor,
              Rawnfield::VersionInfo::mBuild, Rawnfield::VersionInfo::mRevision) {
  // Stereo in and out, every channel in use, work buffers for blocks of up
  // to 1024 frames until a host says otherwise.
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
  SetBlockSize(HarshbloomEngine::kDefaultMaxBlock);

  init();
  createPresetChunks();
  registerParameters();
  // The engine follows the live program from its start; what shows it
  // follows too.
  {
    KIT_MutexLock lock(GetMutex());
    for (int i = 0; i < NParams(); ++i) NotifyGUIChange(i);
  }
  Reset();
}

Harshbloom::~Harshbloom() {}

void Harshbloom::init() {
  showConfig();
  for (int i = HarshbloomParams::kFirstReserved; i < kNumParams; ++i)
    HarshbloomParams::initParam(GetParam(i), i, 0.0);
}

void Harshbloom::initInternalParameters() {
  KIT_MutexLock lock(GetMutex());
  mEngine.initInternalParameters();
}

void Harshbloom::createPresetChunks() {
  for (int i = 0; i < HarshbloomPrograms::count(); ++i) {
    HarshbloomState state = *HarshbloomPrograms::factory(i);
    state.config = mConfig;
    ByteChunk chunk;
    if (state.write(&chunk)) MakePresetFromChunk(state.name, &chunk);
  }
}

void Harshbloom::registerParameters() {
  // Defaults are the live program's values: the first factory program.
  for (int i = 0; i < HarshbloomParams::kFirstReserved; ++i)
    HarshbloomParams::initParam(GetParam(i), i, mEngine.value(i));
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

void Harshbloom::Reset() {
  KIT_MutexLock lock(GetMutex());
  mEngine.prepare(GetSampleRate(), GetBlockSize());
  markDirty(kHostInfoText);
}

void Harshbloom::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  if (nFrames <= 0) return;
  const double* inL = inputs && NInChannels() >= 1 ? inputs[0] : nullptr;
  const double* inR = inputs && NInChannels() >= 2 ? inputs[1] : nullptr;
  double* outL = outputs && NOutChannels() >= 1 ? outputs[0] : nullptr;
  double* outR = outputs && NOutChannels() >= 2 ? outputs[1] : nullptr;

  const int quality = mQuality.load(std::memory_order_relaxed);
  // Alias-free once its rooms are there (setQuality() makes them first).
  if (quality != mEngine.quality() && !mChanges.lent() &&
      (quality != HarshbloomEngine::kAliasFree || mEngine.aliasFreeReady()))
    mEngine.setQuality(quality);
  mChanges.process(inL, inR, outL, outR, nFrames);

  const double tempo = GetTempo();
  if (tempo != mLastTempo) {  // a NaN tempo counts as a change every time
    mLastTempo = tempo;
    markDirty(kHostInfoText);
  }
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
  // The curve as the engine last took it in.
  mDisplays.curve.read(state->curve);
  state->config = mConfig;
  state->setName(GetPresetName(GetCurrentPresetIdx()));
  state->versionedCount = false;
}

int Harshbloom::UnserializeState(ByteChunk* chunk, int startPos) {
  return unserializeState(chunk, startPos, kStateAsSession);
}

int Harshbloom::RestorePresetState(ByteChunk* chunk) {
  return unserializeState(chunk, 0, kStateAsPreset);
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
  const bool preset = how == kStateAsPreset;
  takeState(state, preset ? kProgramOnly : kWholeState,
            preset || how == kStateAsProgram ? kProgramChange : kAtOnce);
  return end;
}

void Harshbloom::takeConfig(const PlugConfig& c) {
  KIT_MutexLock lock(GetMutex());
  // The version numbers are those of the running plug-in, never the chunk's.
  HarshbloomState::takeConfig(c, &mConfig);
  // The quality as the state carries it; any other text (an older
  // release's empty one) is Classic.
  const bool aliasFree = !strcmp(mConfig.getText(PlugConfig::kSpareText1), kAliasFreeText);
  setQuality(aliasFree ? HarshbloomEngine::kAliasFree : HarshbloomEngine::kClassic);
  showConfig();
}

void Harshbloom::setQuality(int quality) {
  KIT_MutexLock lock(GetMutex());
  const bool aliasFree = quality == HarshbloomEngine::kAliasFree;
  // Its rooms made here, before the blocks are told: they switch without
  // allocating.
  if (aliasFree) mEngine.readyAliasFree();
  mQuality.store(aliasFree ? HarshbloomEngine::kAliasFree : HarshbloomEngine::kClassic,
                 std::memory_order_relaxed);
  // Another text that happens to be there is left as it was.
  if (aliasFree)
    mConfig.setText(PlugConfig::kSpareText1, kAliasFreeText);
  else if (!strcmp(mConfig.getText(PlugConfig::kSpareText1), kAliasFreeText))
    mConfig.setText(PlugConfig::kSpareText1, "");
}

void Harshbloom::takeState(const HarshbloomState& state, eStateParts parts, eChange change) {
  KIT_MutexLock lock(GetMutex());
  if (parts == kCurveAndLastCurveFile) {
    mChanges.askCurve(state.curve, false);
    copyPictures();
    memcpy(mConfig.texts[PlugConfig::kLastCurveFile], state.config.texts[PlugConfig::kLastCurveFile],
           PlugConfig::kTextSize);
    mConfig.terminateTexts();
    return;
  }
  if (parts == kWholeState) takeConfig(state.config);
  for (int i = 0; i < NParams(); ++i) setParamValue(i, HarshbloomState::storedValue(i, state.values[i]));
  takeProgram(state.curve, change);
}

void Harshbloom::takeProgram(const double* curve, eChange change) {
  double values[kNumParams];
  for (int i = 0; i < kNumParams; ++i) {
    // A host may set any normalised value; the units and the state only
    // ever see the parameter's range (the high-quality filter's NaN
    // default aside).
    IParam* param = GetParam(i);
    double v = param->Value();
    if (v < param->GetMin() || v > param->GetMax()) {
      v = v < param->GetMin() ? param->GetMin() : param->GetMax();
      param->Set(v);
    }
    values[i] = v;
  }
  if (change == kProgramChange) {
    HarshbloomChanges::Program program;
    program.values = values;
    program.curve = curve;
    program.number = mChanges.ask();
    mChanges.changeProgram(program);
  } else {
    for (int i = 0; i < kNumParams; ++i) mChanges.setValue(i, values[i]);
    if (curve) mChanges.askCurve(curve, false);
  }
  for (int i = 0; i < kNumParams; ++i) NotifyGUIChange(i);
  copyPictures();
  updateGUI();
}

bool Harshbloom::CompareState(const unsigned char* data, int startPos) {
  if (!data || startPos < 0) return false;
  KIT_MutexLock lock(GetMutex());
  double curve[kCurveSize];
  mDisplays.curve.read(curve);
  for (int i = 0; i < kCurveSize; ++i) {
    const double v = curve[i];
    if (memcmp(&v, data + startPos + 8 * i, sizeof v) != 0) return false;
  }
  return IFxBase::CompareState(data, startPos + 8 * kCurveSize);
}

void Harshbloom::OnActivate(bool active) {
  KIT_MutexLock lock(GetMutex());
  mActive.store(active, std::memory_order_release);
  if (active) {
    mChanges.start();
    markDirty(kHostInfoText);
  } else {
    // What was asked just before the stream stopped is not left waiting.
    mChanges.stop();
    if (mDisplays.peaksClearAsked()) mDisplays.clearPeaks();
    mDisplays.serveScopeRequests();
  }
}

void Harshbloom::PresetsChangedByHost() {
  mDisplays.setCurveView(kDistortionView);
  markDirty(kPresetDisplay);
}

Rawnfield::Types::eDistortionType Harshbloom::getDistortionType() const {
  // As the distortion takes its value: one of the 43 positions.
  double v = GetParam(Tags::kDistortionType)->Value();
  v = v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
  return static_cast<Rawnfield::Types::eDistortionType>(
      std::floor(Rawnfield::Types::kNumDistortionTypes * v + 0.5));
}

Harshbloom* MakePlug() {
  static KIT_Mutex sMutex;
  KIT_MutexLock lock(&sMutex);
  return new Harshbloom();
}

