// The engine's units: how they are made, prepared, reset, and driven by the
// parameters' values.

#include "HarshbloomEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DspLib/BlockPiece.h"
#include "HarshbloomDisplays.h"
#include "UnitFilters.h"
#include "programs/ParameterTags.h"

namespace Tags = Rawnfield::Harshbloom;

namespace {

// floor(4v + 0.5): the five channel modes over 0..1.
uint32_t channelMode(double v) {
  return static_cast<uint32_t>(std::floor(4.0 * v + 0.5));
}

}  // namespace

namespace {

// The first factory program: every engine starts on it.
const Rawnfield::HarshbloomProgram* firstProgram() {
  const std::vector<Rawnfield::HarshbloomProgram>& programs =
      Rawnfield::HarshbloomProgram::getFactoryPrograms();
  return programs.empty() ? nullptr : &programs.front();
}

}  // namespace

HarshbloomEngine::HarshbloomEngine(HarshbloomDisplays* displays)
    : mDisplays(displays), mSubBand(mDistoFx.subBand().distortion) {
  initUnits();
  mProgram.getProgram().init();
  if (const Rawnfield::HarshbloomProgram* first = firstProgram())
    mProgram.setProgram(first->getProgram());
  // The units follow the program from the start.
  for (int i = 0; i < kNumParams; ++i) setValue(i, value(i));
}

void HarshbloomEngine::initUnits() {
  Rawnfield::DistortionDataProvider& provider = mDistoFx.provider;
  mDistoFx.init();
  mFilter.init(provider);
  mInput.volume = 1.0;
  mInput.offset = 0.5;
  mInput.init(provider);  // smoother speeds, then the saturator and its threshold
  // init resets the threshold, so the fast threshold comes after it.
  mOutputSaturator.init(provider);
  mOutputSaturator.setDryWetThreshold(Rawnfield::Saturator::kFastDryWetThreshold);
  mSubBand.init(provider);
  initSmoothers();
}

void HarshbloomEngine::initSmoothers() {
  mDryWetSmoother.state = 0.0;
  mBypassSmoother.state = 0.0;
  mBypassGain = 0.0;
  initInternalParameters();
}

void HarshbloomEngine::initInternalParameters() {
  mPanSmoother = Rawnfield::Smoother(0.9777, 0.5);
  mVolumeSmoother = Rawnfield::Smoother(0.9777, 1.0);
  mDryWetSmoother.setCoefficient(0.9777);
  mBypassSmoother.setCoefficient(0.988);
  mLevelFollower.attackTime = 0.01;
  mLevelFollower.releaseTime = 0.5;
  mLevelFollower.setSampleRate(mLevelFollower.sampleRate);
}

void HarshbloomEngine::prepare(double rate, int maxBlock, int pieceFrames) {
  mRate = rate;
  mSwitchFrame = -1;
  mHostLast[0] = mHostLast[1] = 0.0;
  mPlayed = false;
  // Alias-free at another rate: the units run at 44.1 kHz behind the rate
  // converters.
  mBridged = mQuality == kAliasFree && rate != kAliasFreeRate &&
             Rawnfield::RateBridge::canBridge(rate, kAliasFreeRate);
  mUnitRate = mBridged ? kAliasFreeRate : rate;
  publishPictureInputs();
  mSleep.prepare(mUnitRate, kMaxInputLevel);
  const int frames = maxBlock > 0 ? maxBlock : 0;
  // Whole groups of the widest lanes: a piece that ends within one would
  // group the frames after it otherwise than the block in one go does.
  constexpr int kLanes = 8;
  mPieceLimit = pieceFrames >= kLanes ? pieceFrames / kLanes * kLanes : kPieceFrames;
  const int piece = frames < mPieceLimit ? frames : mPieceLimit;

  for (Rawnfield::Oversampler& o : mOversamplers) {
    o.sampleRate = mUnitRate;
    o.setBlockSize(frames);
    o.reset();
  }
  for (PassEmphasis& e : mPassEmphasis) e.design();
  forgetDry();
  // All zeros: new ones come so; kept ones are cleared only when a block
  // may have written them since.
  const bool written = mWorkWritten.load(std::memory_order_relaxed);
  for (Rawnfield::WorkBuffer* b : {&mDry[0], &mDry[1], &mFx[0], &mFx[1], &mRaw[0], &mRaw[1],
                                   &mSilence, &mSpare[0], &mSpare[1], &mDryLate[0], &mDryLate[1]})
    if (!b->grow(piece) && written) b->clear();
  // A program change is the first to write these, on the blocks' thread
  // when they hold their output or settle the chain themselves: their pages
  // are brought in here, so that a change in the middle of playing costs
  // the blocks no page fault.
  for (Rawnfield::WorkBuffer* b : {&mSettleOut[0], &mSettleOut[1], &mHoldDry[0], &mHoldDry[1]})
    if (b->grow(piece) || written) b->clear();
  mWorkWritten.store(false, std::memory_order_relaxed);
  mWorkFrames = piece;
  mBlockFrames = frames;

  // The stages that may run oversampled get room for the oversampled block
  // (the rate reducer counts its rate on it; they keep pieces of their own).
  const int oversampled = frames * mOversamplers[2].factor;
  mInput.setBlockSize(oversampled);
  mDistoFx.setSampleRate(mUnitRate);
  mDistoFx.setBlockSize(oversampled);

  mFilter.setSampleRate(mUnitRate);
  mFilter.setBlockSize(piece);
  mFilter.reset();
  mDistoBandEq.setSampleRate(mUnitRate);
  mDistoBandEq.setBlockSize(piece);
  mDistoBandEq.reset();
  mDumpExpand.setSampleRate(mUnitRate);
  mDumpExpand.setBlockSize(piece);
  mDumpExpand.reset();
  // The sweep's filters would otherwise glide from their designs' default
  // settings over the first blocks, a burst of up to +18 dB: a reset starts
  // them where they are set. Later changes glide as before.
  for (Dsp::Filter* f : {mDumpExpand.lowPass, mDumpExpand.highPass}) {
    f->doSetTransitionSamples(0);
    f->doSetTransitionSamples(Rawnfield::UnitFilters::kTransitionSamples);
  }

  mLevelFollower.setSampleRate(mUnitRate);

  mSubBand.setSampleRate(mUnitRate);  // its equaliser and band split too
  mSubBand.setBlockSize(piece);
  mSubBand.reset();

  mOutputSaturator.setBlockSize(oversampled);
  mDcBlocker.setSampleRate(mUnitRate);
  mDcBlocker.reset();
  // The pages every block writes first (its own copies, the filter stage's
  // and the band split's, and the sub band's while it fades in after a
  // reset) come in now: the first block after activation
  // would take their page faults otherwise. What a short block uses of them
  // is all that is touched.
  for (Rawnfield::WorkBuffer* b :
       {&mDry[0], &mDry[1], &mFx[0], &mFx[1], &mRaw[0], &mRaw[1], &mFilter.filter1Left,
        &mFilter.filter1Right, &mFilter.filter2Left, &mFilter.filter2Right,
        &mSubBand.crossover.lowLeft, &mSubBand.crossover.lowRight, &mSubBand.crossover.highLeft,
        &mSubBand.crossover.highRight, &mSubBand.dryLeft, &mSubBand.dryRight, &mDryLate[0],
        &mDryLate[1]})
    b->touchFirstPage();
  Dsp::BlockPiece::touch();
  if (mQuality == kAliasFree || aliasFreeReady()) prepareAliasFree(rate, frames);
  showBands();
}

void HarshbloomEngine::readyAliasFree() {
  std::lock_guard<std::mutex> making(mAliasFreeMaking);
  if (aliasFreeReady()) return;
  for (Rawnfield::Saturator* s : {&mInput.inputSaturator, &mFilter.inputDrive, &mSubBand.saturator,
                                  &mOutputSaturator})
    s->makeSettled();
  mDistoFx.audio().distortion.makeSettled();
  prepareAliasFree(mRate, mBlockFrames);
  mAliasFreeReady.store(true, std::memory_order_release);
}

namespace {
// The passes' stop-band attenuation in dB.
constexpr double kPassAttenuation = 80.0;
// Where the last two passes' first filters stop on the way down (Hz at
// 44.1 kHz): a hard limit's harmonics between 22.05 and 24.1 kHz would
// otherwise fold back above the band (program 63's 23rd of 997 Hz, -52 dBc
// at 21.2 kHz); what the stages before make there, the later passes take
// out again.
constexpr double kSteepStop = 22900.0;
}  // namespace

int HarshbloomEngine::passStages(int pass) {
  static const int stages[kNumPasses] = {2, 2, 3, 2, 2, 2};
  return pass >= 0 && pass < kNumPasses ? stages[pass] : kAliasFreeStages;
}

double HarshbloomEngine::passDownStop(int pass) {
  static const double stop[kNumPasses] = {0.0, 0.0, 0.0, 0.0, kSteepStop, kSteepStop};
  return pass >= 0 && pass < kNumPasses ? stop[pass] : 0.0;
}

void HarshbloomEngine::prepareAliasFree(double rate, int frames) {
  if (frames < 1) return;
  // The passes take pieces whose oversampled length fits the units' room
  // (prepared above for eight times the block).
  const int piece = std::max(1, std::min(frames, Rawnfield::WorkBuffer::kPieceLimit >> kAliasFreeStages));
  // Each pass delays by its own whole frames; the paths beside them are
  // delayed to match: the sub band's input by the input, drive and shape
  // passes less its own pass, the bypassed signal by the drive and shape
  // passes, the dry signal by the four passes before the mix.
  for (int i = 0; i < kNumPasses; ++i)
    mPass[i].prepare(passStages(i), piece, kPassAttenuation, 0, passDownStop(i));
  const auto delay = [this](int pass) { return mPass[pass].delayFrames(); };
  const int distorted = delay(kInputPass) + delay(kDrivePass) + delay(kShapePass);
  mRawDelay.prepare(distorted - delay(kSubPass));
  mBypassDelay.prepare(delay(kDrivePass) + delay(kShapePass));
  mDryDelayAF.prepare(distorted + delay(kOutputPass));
  mPassesLatency = distorted + delay(kOutputPass) + delay(kClipPass);
  int longest = 0;
  for (int i = 0; i < kNumPasses; ++i) {
    PassIdle& idle = mIdle[i];
    for (auto& r : idle.ring) r.assign(static_cast<size_t>(3 * delay(i)), 0.0);
    idle.pos = 0;
    idle.quiet = 0;
    idle.idle = false;
    longest = std::max(longest, delay(i));
  }
  for (auto& p : mPrime) p.assign(static_cast<size_t>(3 * longest), 0.0);
  mBridgeLatency = 0;
  if (rate != kAliasFreeRate && Rawnfield::RateBridge::canBridge(rate, kAliasFreeRate)) {
    const int64_t half = Rawnfield::RateBridge::halfWidthTicks(rate, kAliasFreeRate);
    const int64_t grid = Rawnfield::RateBridge::gridRate(rate, kAliasFreeRate);
    const int64_t unitTicks = grid / static_cast<int64_t>(kAliasFreeRate);
    const int64_t hostTicks = grid / static_cast<int64_t>(rate);
    // Both converters' half widths and the passes, made up to whole host
    // frames by the way back.
    const int64_t total = 2 * half + mPassesLatency * unitTicks;
    const int64_t extra = (hostTicks - total % hostTicks) % hostTicks;
    mIntoUnits.prepare(rate, kAliasFreeRate, frames, half);
    const int unitFrames = mIntoUnits.maxOutFor(frames);
    mOutOfUnits.prepare(kAliasFreeRate, rate, unitFrames, half + extra);
    mBridgeLatency = static_cast<int>((total + extra) / hostTicks);
    for (int c = 0; c < 2; ++c) {
      mHostIn[c].grow(frames);
      mUnitIn[c].grow(unitFrames);
      mUnitOut[c].grow(unitFrames);
    }
  }
}

void HarshbloomEngine::FrameDelay::prepare(int frames) {
  for (auto& r : ring) r.assign(static_cast<size_t>(std::max(0, frames)), 0.0);
  pos = 0;
}

void HarshbloomEngine::FrameDelay::clear() {
  for (auto& r : ring) std::fill(r.begin(), r.end(), 0.0);
  pos = 0;
}

void HarshbloomEngine::FrameDelay::process(double** io, int n) {
  const int d = static_cast<int>(ring[0].size());
  if (d == 0) return;
  int at = pos;
  for (int c = 0; c < 2; ++c) {
    double* r = ring[c].data();
    double* x = io[c];
    at = pos;
    for (int i = 0; i < n; ++i) {
      const double v = x[i];
      x[i] = r[at];
      r[at] = v;
      if (++at == d) at = 0;
    }
  }
  pos = at;
}

void HarshbloomEngine::setQuality(int quality) {
  quality = quality == kAliasFree ? kAliasFree : kClassic;
  if (quality == mQuality) return;
  if (quality == kAliasFree && !aliasFreeReady()) readyAliasFree();
  mQuality = quality;
  Rawnfield::Distortion& d = mDistoFx.audio().distortion;
  d.antialiased = quality == kAliasFree;
  d.lastDriven[0] = d.lastDriven[1] = 0.0;
  d.lastIn[0] = d.lastIn[1] = 0.0;
  for (Rawnfield::Saturator* s : {&mInput.inputSaturator, &mFilter.inputDrive, &mSubBand.saturator,
                                  &mOutputSaturator}) {
    s->antialiased = quality == kAliasFree;
    s->lastDriven[0] = s->lastDriven[1] = 0.0;
    s->lastIn[0] = s->lastIn[1] = 0.0;
  }
  mSoftClipper.antialiased = quality == kAliasFree;
  mSoftClipper.lastIn[0] = mSoftClipper.lastIn[1] = 0.0;
  for (Rawnfield::DistortionFx& chain : mDistoFx.chains)
    chain.dynShaper.quickSine = quality == kAliasFree;
  if (mWorkFrames < 1) return;
  mBridged = mQuality == kAliasFree && mRate != kAliasFreeRate &&
             Rawnfield::RateBridge::canBridge(mRate, kAliasFreeRate);
  const double unitRate = mBridged ? kAliasFreeRate : mRate;
  if (unitRate != mUnitRate) tuneUnits(unitRate);
  for (Rawnfield::HalfbandOversampler& p : mPass) p.reset();
  for (PassIdle& idle : mIdle) {
    for (auto& r : idle.ring) std::fill(r.begin(), r.end(), 0.0);
    idle.pos = 0;
    idle.quiet = 0;
    idle.idle = false;
  }
  mRawDelay.clear();
  mBypassDelay.clear();
  mDryDelayAF.clear();
  mIntoUnits.reset();
  mOutOfUnits.reset();
  for (Rawnfield::Oversampler& o : mOversamplers) o.reset();
  forgetDry();
  mSleep.stir();
  // Heard: the switch is faded (a fade under way starts again from what
  // the host got last).
  if (mPlayed) {
    mSwitchHeld[0] = mHostLast[0];
    mSwitchHeld[1] = mHostLast[1];
    mSwitchFrame = 0;
    mSwitchQuiet = latencyFrames();
  }
}

void HarshbloomEngine::tuneUnits(double rate) {
  mUnitRate = rate;
  publishPictureInputs();
  mSleep.prepare(rate, kMaxInputLevel);
  for (Rawnfield::Oversampler& o : mOversamplers) o.sampleRate = rate;
  mDistoFx.setSampleRate(rate);
  mFilter.setSampleRate(rate);
  mFilter.reset();
  mDistoBandEq.setSampleRate(rate);
  mDistoBandEq.reset();
  mDumpExpand.setSampleRate(rate);
  mDumpExpand.reset();
  for (Dsp::Filter* f : {mDumpExpand.lowPass, mDumpExpand.highPass}) {
    f->doSetTransitionSamples(0);
    f->doSetTransitionSamples(Rawnfield::UnitFilters::kTransitionSamples);
  }
  mLevelFollower.setSampleRate(rate);
  mSubBand.setSampleRate(rate);
  mSubBand.reset();
  mDcBlocker.setSampleRate(rate);
  mDcBlocker.reset();
}


void HarshbloomEngine::reset() {
  double curve[kCurveSize];
  getCurve(curve);
  double values[kNumParams];
  for (int i = 0; i < kNumParams; ++i) values[i] = value(i);
  // As a new engine is made (its units set up on the first factory
  // program), given this program and prepared.
  restartUnits();
  initUnits();
  mProgram.getProgram().init();
  if (const Rawnfield::HarshbloomProgram* first = firstProgram())
    mProgram.setProgram(first->getProgram());
  for (int i = 0; i < kNumParams; ++i) setValue(i, value(i));
  for (int i = 0; i < kNumParams; ++i) setValue(i, values[i]);
  setCurve(curve);
  prepare(mRate, mBlockFrames, mPieceLimit);
  mCapturePhase = 0;
  mSettling = false;
  mChain.store(kChainPlays, std::memory_order_relaxed);
  mLentSettledFrames = mLentShare = mSettleCredit = mHeldFrames = 0;
  mLastPiece = 0;
  mSettledFrames = 0;
  for (SettleRange& r : mSettleRange) r = SettleRange();
  mLastOut[0] = mLastOut[1] = mHeldOut[0] = mHeldOut[1] = 0.0;
  mHoldFrame = mFadeInFrame = -1;
  mSwitchFrame = -1;
  mHostLast[0] = mHostLast[1] = 0.0;
  mPlayed = false;
}

int HarshbloomEngine::latencyFrames() const {
  if (mQuality == kAliasFree) {
    if (mWorkFrames < 1) return 0;
    return mBridged ? mBridgeLatency : mPassesLatency;
  }
  if (!(value(Tags::kOversampling) > 0.5)) return 0;
  const int passes = value(Tags::kLimiterMode) > 0.0 ? 2 : 1;
  return static_cast<int>(std::lround(passes * mPassDelay));
}

double HarshbloomEngine::value(int index) const {
  if (index < 0 || index >= Tags::kNumProgramValues) return 0.0;
  return mProgram.getParameterValue(static_cast<Tags::eParameterTags>(index));
}

void HarshbloomEngine::setValue(int index, double v) {
  if (index < 0 || index >= Tags::kNumProgramValues) return;
  const double before = value(index);
  mProgram.setParameterValue(static_cast<Tags::eParameterTags>(index), v);
  if (value(index) != before) mSleep.stir();

  Rawnfield::DistoFxUnit& d = mDistoFx;
  Rawnfield::Eq4Band& subEq = mSubBand.eq;
  bool distoFx = false;
  // clang-format off
  switch (index) {
    case Tags::kInputVolume: mInput.volume = v; break;
    case Tags::kInputDCOffset: mInput.offset = v; break;
    case Tags::kInputSaturation: mInput.inputSaturator.amount = v; break;
    case Tags::kInputMode: mInput.channelMode = channelMode(v); break;
    case Tags::kQuantization:
    case Tags::kSampleRate:
    case Tags::kGate:
    case Tags::kDistortionOnOff:
    case Tags::kDistortion:
    case Tags::kDistortionType:
    case Tags::kDistortionLoudness:
    case Tags::kDistortionInterpMode:
    case Tags::kDistortionPosNegBoth:
    case Tags::kDynShaper:
    case Tags::kDynShaperInvert:
    case Tags::kDynShaperType:
    case Tags::kDynShaperMode:
    case Tags::kDynShaperPosNegBoth: distoFx = setDistoFxValue(d, index, v); break;
    case Tags::kFilterOnOff: mFilter.setBypass(v == 0.0); break;
    case Tags::kFilterInputDrive: mFilter.setInputDrive(v); break;
    case Tags::kFilterType: mFilter.setFilterMix(v); break;
    case Tags::kFilterCutoff: mFilter.setCutoff(v); break;
    case Tags::kFilterResonance: mFilter.setRezo(v); break;
    case Tags::kFilterMode1: mFilter.setFilterType1(v); break;
    case Tags::kFilterMode2: mFilter.setFilterType2(v); break;
    case Tags::kFilterTransition: mFilter.setFilterTransition(v); break;
    case Tags::kEqOnOff: mDistoBandEq.setBypass(v == 0.0); break;
    case Tags::kBassAmount: mDistoBandEq.setBassAmount(v); break;
    case Tags::kLowMidAmount: mDistoBandEq.setLoMiAmount(v); break;
    case Tags::kHighMidAmount: mDistoBandEq.setHiMiAmount(v); break;
    case Tags::kHighAmount: mDistoBandEq.setHighAmount(v); break;
    case Tags::kSubBandProcOnOff: mSubBand.setBypass(v == 0.0); break;
    case Tags::kSubBandChannelMode: mSubBand.channelMode = channelMode(v); break;
    case Tags::kSubBandGain: mSubBand.setSubBandGain(v); break;
    case Tags::kSubBandSaturation: mSubBand.setSubBandSaturation(v); break;
    case Tags::kSubBandEqOnOff: subEq.setBypass(v == 0.0); break;
    case Tags::kSubBandBassAmount: subEq.setBassAmount(v); break;
    case Tags::kSubBandLowMidAmount: subEq.setLoMiAmount(v); break;
    case Tags::kSubBandHighMidAmount: subEq.setHiMiAmount(v); break;
    case Tags::kSubBandHighAmount: subEq.setHighAmount(v); break;
    case Tags::kFilterLink: mSubBand.crossover.setFilterLink(v > 0.5); break;
    case Tags::kDistoBandGain: mSubBand.setDistoBandGain(v); break;
    case Tags::kSaturation: mOutputSaturator.amount = v; break;
    case Tags::kDumpExpand: mDumpExpand.setDumpExpand(v); break;
    case Tags::kLimiterLevel: mSoftClipper.setThreshold(v); break;
    case Tags::kLimiterMode:
      mSoftClipper.mode = static_cast<uint32_t>(std::floor(v + 0.5));
      if (mSoftClipper.autoMakeUp) mSoftClipper.updateMakeUpGain();
      break;
    case Tags::kAutoMakeUp:
      mSoftClipper.autoMakeUp = v > 0.5;
      if (mSoftClipper.autoMakeUp) mSoftClipper.updateMakeUpGain();
      break;
    default:  // stored only; the block reads some of these from the record
      break;
  }
  // clang-format on
  if (!mDisplays) return;
  // Another type reads another curve.
  if (index == Tags::kDistortionType) publishCurve();
  const int picture = pictureOf(index);
  // The values the pictures are drawn from, for whoever draws them.
  if (distoFx || picture != kNoPicture) publishPictureInputs();
  switch (picture) {
    case kDistortionPicture: showPicture(HarshbloomViews::kDistortionView); break;
    case kShaperPicture: showPicture(HarshbloomViews::kDynShaperView); break;
    case kBandPicture: showBands(); break;
    default: break;
  }
}

bool HarshbloomEngine::setDistoFxValue(Rawnfield::DistoFxUnit& d, int index, double v) {
  // clang-format off
  switch (index) {
    case Tags::kQuantization: d.setQuantization(v); break;
    case Tags::kSampleRate: d.setSampleRateConversion(v); break;
    case Tags::kGate: d.setGateThreshold(v); break;
    case Tags::kDistortionOnOff: d.setDistortionOn(v); break;
    case Tags::kDistortion: d.setDistortionAmount(v); break;  // not the sub-band chain
    case Tags::kDistortionType: d.setDistortionType(v); break;
    case Tags::kDistortionLoudness: d.setDistoMode(v); break;
    case Tags::kDistortionInterpMode: d.setInterpolation(v); break;
    case Tags::kDistortionPosNegBoth: d.setPolarity(v); break;
    case Tags::kDynShaper: d.setShaperAmount(v); break;
    case Tags::kDynShaperInvert: d.setShaperInvert(v); break;
    case Tags::kDynShaperType: d.setShaperType(v); break;
    case Tags::kDynShaperMode: d.setShaperMode(v); break;
    case Tags::kDynShaperPosNegBoth: d.setShaperApplyMode(v); break;
    default: return false;
  }
  // clang-format on
  return true;
}

int HarshbloomEngine::pictureOf(int index) {
  switch (index) {
    case Tags::kDistortionType:
    case Tags::kDistortion:
    case Tags::kDistortionInterpMode:
      return kDistortionPicture;
    case Tags::kDynShaper:
    case Tags::kDynShaperInvert:
    case Tags::kDynShaperType:
    case Tags::kDynShaperMode:
    case Tags::kDynShaperPosNegBoth:
      return kShaperPicture;
    case Tags::kFilterLink:
    case Tags::kSubBandCutoff:
    case Tags::kSubBandFilterSlope:
    case Tags::kDistoBandCutoff:
    case Tags::kDistoBandFilterSlope:
      return kBandPicture;
    default:
      return kNoPicture;
  }
}

void HarshbloomEngine::setCurve(const double* curve, bool drawn) {
  // The curve goes into the table of the type in force.
  mDistoFx.restoreUserCurve(curve, kCurveSize);
  mSleep.stir();
  if (!mDisplays) return;
  publishCurve(!drawn);
  if (!drawn)
    showPicture(HarshbloomViews::kDistortionView);
  else if (picturesShown())
    mDisplays->markDirty(HarshbloomViews::kCurvePreview);
}

void HarshbloomEngine::getCurve(double* curve) const {
  const Rawnfield::Distortion& master =
      mDistoFx.chains[Rawnfield::DistoFxUnit::kMasterChain].distortion;
  for (int i = 0; i < kCurveSize; ++i)
    curve[i] = master.getLutValue(static_cast<unsigned short>(i));
}

void HarshbloomEngine::curveAction(Rawnfield::Types::eDistoCurveAction action) {
  mDistoFx.dataAction(action);  // chains 0, 1 and 2
  mSleep.stir();
  if (!mDisplays) return;
  publishCurve();
  showPicture(HarshbloomViews::kDistortionView);
}

bool HarshbloomEngine::picturesShown() const {
  return mDisplays && mDisplays->picturesShown();
}

void HarshbloomEngine::publishPictureInputs() {
  if (!mDisplays) return;
  double inputs[HarshbloomDisplays::kPictureInputs];
  for (int i = 0; i < kNumParams; ++i) inputs[i] = value(i);
  inputs[HarshbloomDisplays::kPictureRate] = mUnitRate;
  mDisplays->pictureInputs.write(inputs);
}

void HarshbloomEngine::showPicture(int view) {
  if (!picturesShown()) return;
  mDisplays->setCurveView(static_cast<HarshbloomViews::eCurveView>(view));
  mDisplays->markDirty(HarshbloomViews::kCurveEditor);
  mDisplays->markDirty(HarshbloomViews::kCurvePreview);
}

void HarshbloomEngine::showBands() {
  if (picturesShown()) mDisplays->markDirty(HarshbloomViews::kBandFreqDisplay);
}

void HarshbloomEngine::publishCurve(bool redraw) {
  double curve[kCurveSize];
  getCurve(curve);
  mDisplays->curve.write(curve);
  if (redraw) mDisplays->curveRedrawn();
  mDisplays->markDirty(HarshbloomViews::kCurveEditor);
}

void HarshbloomEngine::decayLevels() {
  mLevelFollower.decayBetweenBlocks();
  if (mDisplays) mDisplays->setLevels(mLevelFollower.envelope[0], mLevelFollower.envelope[1]);
}

void HarshbloomEngine::restartUnits() {
  // Each unit back to what its construction left, its memory kept; init
  // and the settings then set it up as a new one.
  for (Rawnfield::DistortionFx& chain : mDistoFx.chains) {
    chain.bitCrasher = Rawnfield::BitCrasher();
    chain.noiseGate = Rawnfield::NoiseGate();
    chain.dynShaper = Rawnfield::DynShaper();
    chain.smpRateConverter.restartFade();
    chain.distortion.amountSmoother.state = 0.0;
    chain.distortion.off = false;
  }
  mFilter.restart();
  mDistoBandEq.restart();
  mDumpExpand.restart();
  mInput.volume = 1.0;
  mInput.offset = 0.5;
  mInput.offsetSmoother = Rawnfield::Smoother(0.99);
  mInput.volumeSmoother = Rawnfield::Smoother(0.99);
  mInput.channelMode = Rawnfield::kStereo;
  mInput.inputSaturator.restart();
  mOutputSaturator.restart();
  mSubBand.restartFade();
  mSubBand.eq.restart();
  mSubBand.crossover.restart();
  mSubBand.saturator.restart();
  mSubBand.channelMode = Rawnfield::kStereo;
  mSubBand.subSmoother = Rawnfield::Smoother(0.99);
  mSubBand.distoSmoother = Rawnfield::Smoother(0.99);
  mSoftClipper = Rawnfield::SoftClipper();
  mLevelFollower = Rawnfield::EnvFollower();
  mPanSmoother = mVolumeSmoother = mDryWetSmoother = mBypassSmoother = Rawnfield::Smoother(0.99);
}
