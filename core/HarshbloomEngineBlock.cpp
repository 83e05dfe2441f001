// The block: the whole chain on one piece of input.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "HarshbloomDisplays.h"
#include "HarshbloomEngine.h"
#include "DspLib/BlockPiece.h"
#include "Settling.h"
#include "UnitFilters.h"

namespace {

void copyFrames(double* dest, const double* src, int n) {
  std::memcpy(dest, src, sizeof(double) * static_cast<size_t>(n));
}

// A smoothed value applied frame by frame while the smoother moves; once a
// step leaves it unchanged, rest(from, value) takes the remaining frames
// with the settled value, with the same arithmetic per sample.
template <class Frame, class Rest>
void smoothed(Rawnfield::Smoother& smoother, double target, int n, Frame&& frame, Rest&& rest) {
  const int from = Rawnfield::Settling::stepWhileMoving(smoother, target, 0, n, frame);
  if (from < n) rest(from, smoother.state);
}

// out = g * out + (1 - g) * other, for one channel from frame `from`.
void blend(double* out, const double* other, double g, int from, int n) {
  const double h = 1.0 - g;
  for (int i = from; i < n; ++i) out[i] = g * out[i] + h * other[i];
}

}  // namespace

void HarshbloomEngine::process(const double* inL, const double* inR, double* outL, double* outR,
                               int frames) {
  if (frames <= 0) return;
  // One connected input feeds both channels; missing ones read silence.
  const double* silence = mSilence.data;
  if (!inL && !inR) inL = inR = silence;
  if (!inL) inL = inR;
  if (!inR) inR = inL;
  // One buffer for both outputs would be processed twice per frame.
  if (outR == outL) outR = nullptr;

  if (mWorkFrames < 1) {
    for (double* out : {outL, outR})
      if (out) std::memset(out, 0, sizeof(double) * static_cast<size_t>(frames));
    return;
  }

  mWorkWritten.store(true, std::memory_order_relaxed);
  // Alias-free at another rate: the chain runs at its own rate between the
  // rate converters, in host pieces the converters were prepared for.
  if (mBridged && mQuality == kAliasFree) {
    for (int done = 0; done < frames;) {
      const int n = frames - done < mWorkFrames ? frames - done : mWorkFrames;
      processBridged(inL == silence ? silence : inL + done, inR == silence ? silence : inR + done,
                     outL ? outL + done : mSpare[0].data, outR ? outR + done : mSpare[1].data, n);
      done += n;
    }
  } else {
    // A block longer than the prepared size runs as blocks of that size.
    for (int done = 0; done < frames;) {
      const int n = frames - done < mBlockFrames ? frames - done : mBlockFrames;
      runBlock(inL == silence ? silence : inL + done, inR == silence ? silence : inR + done,
               outL ? outL + done : nullptr, outR ? outR + done : nullptr, n);
      done += n;
    }
  }
  fadeSwitch(outL, outR, frames);
}

void HarshbloomEngine::runBlock(const double* inL, const double* inR, double* outL, double* outR,
                                int frames) {
  const double* silence = mSilence.data;
  // A block of one piece needs no note of it, unless it runs inside
  // another's.
  std::optional<Dsp::BlockPiece::Scope> block;
  if (frames > mWorkFrames || Dsp::BlockPiece::current().serial != 0) block.emplace(frames);
  mBlockMode = beginBlock(inL, inR, frames);
  for (int done = 0; done < frames;) {
    const int n = frames - done < mWorkFrames ? frames - done : mWorkFrames;
    if (block) block->at(done);
    processPiece(inL == silence ? silence : inL + done, inR == silence ? silence : inR + done,
                 outL ? outL + done : mSpare[0].data, outR ? outR + done : mSpare[1].data, n);
    done += n;
  }
  // The sleep counts whole blocks, with the fades as the block ends.
  if (mBlockMode == kRunBlock && !mSettling)
    mSleep.endBlock(mHoldFrame < 0 && mFadeInFrame < 0);
}

HarshbloomEngine::BlockMode HarshbloomEngine::beginBlock(const double* inL, const double* inR,
                                                         int frames) {
  mLastPiece = frames;
  // A chain lent for a change, or given back before its new program is
  // due: the output is held.
  if (!takeLentChainBack(frames)) return kHoldBlock;
  // Asleep on silence: the owner's moment first (a change wakes it).
  bool hooked = false;
  if (mSleep.asleep() && !mSettling) {
    if (mPieceHook) mPieceHook(mHookOwner, *this);
    hooked = true;
    // No input connected: silent all through (the silent buffer holds a
    // piece).
    const bool stays = inL == mSilence.data ? mSleep.staysAsleepOnSilence(frames)
                                            : mSleep.staysAsleep(inL, inR, frames);
    if (stays) return kRestBlock;
  }
  // The guards back in step after a sleep of an odd number of frames.
  if (mSleep.takePhaseOwed()) {
    std::optional<Dsp::BlockPiece::Scope> one;
    if (Dsp::BlockPiece::current().serial != 0) one.emplace(1);
    processPiece(mSilence.data, mSilence.data, mSpare[0].data, mSpare[1].data, 1, false);
  }
  // The owner's moment, where the chain runs for the ear.
  if (!mSettling && !hooked && mPieceHook) mPieceHook(mHookOwner, *this);
  return kRunBlock;
}

template <class Stage>
void HarshbloomEngine::runPass(int pass, double** io, int n, bool active, Stage&& stage) {
  PassIdle& st = mIdle[pass];
  const int len = static_cast<int>(st.ring[0].size());
  const int delay = len / 3;
  st.quiet = active ? 0 : st.quiet + n;
  // Idle once everything the stage did has left the filters.
  const bool idle = len > 0 && st.quiet >= len;
  if (!idle && st.idle && len > 0) {
    // The filters brought up to date on the frames given while idle.
    for (int c = 0; c < 2; ++c) {
      const double* r = st.ring[c].data();
      double* p = mPrime[c].data();
      const int head = len - st.pos;
      std::memcpy(p, r + st.pos, sizeof(double) * static_cast<size_t>(head));
      std::memcpy(p + head, r, sizeof(double) * static_cast<size_t>(st.pos));
    }
    double* prime[2] = {mPrime[0].data(), mPrime[1].data()};
    mPass[pass].run(prime, len, [](double**, int) {});
  }
  st.idle = idle;
  if (len == 0) {
    mPass[pass].run(io, n, stage);
    return;
  }
  int pos = st.pos;
  for (int c = 0; c < 2; ++c) {
    double* r = st.ring[c].data();
    double* x = io[c];
    pos = st.pos;
    if (idle) {
      int from = pos - delay;
      if (from < 0) from += len;
      for (int i = 0; i < n; ++i) {
        r[pos] = x[i];
        x[i] = r[from];
        if (++pos == len) pos = 0;
        if (++from == len) from = 0;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        r[pos] = x[i];
        if (++pos == len) pos = 0;
      }
    }
  }
  st.pos = pos;
  if (!idle) mPass[pass].run(io, n, stage);
}

void HarshbloomEngine::processBridged(const double* inL, const double* inR, double* outL,
                                      double* outR, int n) {
  // Broken samples enter the converter as silence, as they would the chain.
  double* host[2] = {mHostIn[0].data, mHostIn[1].data};
  for (int i = 0; i < n; ++i) {
    host[0][i] = Rawnfield::UnitMath::flushTinyAndAbove(inL[i], kMaxInputLevel);
    host[1][i] = Rawnfield::UnitMath::flushTinyAndAbove(inR[i], kMaxInputLevel);
  }
  double* unitIn[2] = {mUnitIn[0].data, mUnitIn[1].data};
  double* unitOut[2] = {mUnitOut[0].data, mUnitOut[1].data};
  const int units = mIntoUnits.process(host, n, unitIn, mUnitIn[0].capacity);
  // One block of the chain, decided once and run in pieces as any other.
  if (units > 0) runBlock(unitIn[0], unitIn[1], unitOut[0], unitOut[1], units);
  double* out[2] = {outL, outR};
  const int made = mOutOfUnits.process(unitOut, units, out, n);
  // The converters are laid out so that each block gives exactly its own
  // length; anything short would only be a fault, heard as silence.
  for (int c = 0; c < 2; ++c)
    if (made < n) std::memset(out[c] + made, 0, sizeof(double) * static_cast<size_t>(n - made));
}

void HarshbloomEngine::processPiece(const double* inL, const double* inR, double* outL,
                                    double* outR, int n, bool live) {
  const Rawnfield::RNFxProgram& rec = mProgram.getProgram();
  double* raw[2] = {mRaw[0].data, mRaw[1].data};
  double* dry[2] = {mDry[0].data, mDry[1].data};
  double* fx[2] = {mFx[0].data, mFx[1].data};
  double* out[2] = {outL, outR};
  if (live && mBlockMode == kHoldBlock) return holdPiece(inL, inR, outL, outR, n);
  if (live && mBlockMode == kRestBlock) return restPiece(outL, outR, n);

  // The input is taken first, so outputs that share the input's memory and
  // a single input feeding both channels are read once. Non-finite,
  // vanishing and implausibly large samples enter as 0 and cannot poison
  // the filters.
  // The outputs take their copy in the same pass where each is the input's
  // own memory (every frame is read before it is written) or apart from it.
  const auto apart = [n](const double* a, const double* b) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = sizeof(double) * static_cast<size_t>(n);
    return x == y || x + bytes <= y || y + bytes <= x;
  };
  const bool onePass = apart(outL, inL) && apart(outL, inR) && apart(outR, inL) && apart(outR, inR);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    using namespace Dsp;
    const Lanes l = Rawnfield::UnitMath::flushTinyLanes(loadLanes(inL + i), kMaxInputLevel);
    const Lanes r = Rawnfield::UnitMath::flushTinyLanes(loadLanes(inR + i), kMaxInputLevel);
    storeLanes(raw[0] + i, l);
    storeLanes(dry[0] + i, l);
    storeLanes(raw[1] + i, r);
    storeLanes(dry[1] + i, r);
    if (onePass) {
      storeLanes(outL + i, l);
      storeLanes(outR + i, r);
    }
  }
  for (; i < n; ++i) {
    const double l = Rawnfield::UnitMath::flushTinyAndAbove(inL[i], kMaxInputLevel);
    const double r = Rawnfield::UnitMath::flushTinyAndAbove(inR[i], kMaxInputLevel);
    raw[0][i] = dry[0][i] = l;
    raw[1][i] = dry[1][i] = r;
    if (onePass) {
      outL[i] = l;
      outR[i] = r;
    }
  }
  if (!onePass)
    for (int c = 0; c < 2; ++c) copyFrames(out[c], raw[c], n);

  if (live && mSettling) {
    fadeChange(out, n, false);
    finishPiece(dry, out, n);
    return;
  }

  const bool oversampling = rec.oversampling.value > 0.5;
  const bool af = mQuality == kAliasFree;
  const auto same = [](double**, int) {};
  if (af) {
    // The input stage is skipped as in Classic, its pass still run so that
    // the delay stays the same.
    if (!oversampling) {
      mInput.processBeforeSaturation(out, n);
      runPass(kInputPass, out, n, mInput.inputSaturator.amount != 0.0,
              [this](double** up, int m) { mInput.inputSaturator.process(up, m); });
    } else {
      runPass(kInputPass, out, n, false, same);
    }
  } else if (!oversampling) {
    mInput.process(out, n);
  }

  // Decided at the block's start, for all its pieces.
  if (Dsp::BlockPiece::current().offset == 0) mBlockEffectUnits = mBypassGain < kEffectUnitsOffGain;
  const bool effectUnits = mBlockEffectUnits;
  if (effectUnits) {
    for (int c = 0; c < 2; ++c) copyFrames(fx[c], out[c], n);
    if (af)
      runEffectUnitsAliasFree(fx, n);
    else
      runEffectUnits(fx, n);
  } else {
    for (double* f : fx) std::memset(f, 0, sizeof(double) * static_cast<size_t>(n));
  }

  // The sub-band processor works on its own copy of the input, which is all
  // its path up to its equaliser takes: that equaliser runs beside the
  // distorted band's (which stops at once with the bypass switch; the
  // crossfade runs on).
  const bool distoBandEq = effectUnits && rec.bypassFX < 0.5;
  if (af) mRawDelay.process(raw, n);
  const bool subBand = mSubBand.begin(raw, fx, n, !af);
  if (af && subBand)
    runPass(kSubPass, raw, n, mSubBand.saturator.amount != 0.0,
            [this](double** up, int m) { mSubBand.saturator.process(up, m); });
  if (distoBandEq && subBand)
    Rawnfield::ShelfEqualizer::processBoth(mDistoBandEq, fx, mSubBand.eq, raw, n);
  else if (distoBandEq)
    mDistoBandEq.process(fx, n);
  else if (subBand)
    mSubBand.eq.process(raw, n);
  if (subBand) mSubBand.end(raw, fx, n);

  if (af) mBypassDelay.process(out, n);
  smoothed(
      mBypassSmoother, rec.bypassFX, n,
      [&](int i, double b) {
        for (int c = 0; c < 2; ++c) out[c][i] = b * out[c][i] + (1.0 - b) * fx[c][i];
      },
      [&](int from, double b) {
        for (int c = 0; c < 2; ++c) blend(out[c], fx[c], b, from, n);
      });
  mBypassGain = mBypassSmoother.state;

  if (af) {
    runPass(kOutputPass, out, n, mOutputSaturator.amount != 0.0,
            [this](double** up, int m) { mOutputSaturator.process(up, m); });
  } else if (oversampling) {
    mOversamplers[kSaturatorOversampler].run(
        out, n, [this](double** up, int m) { mOutputSaturator.process(up, m); });
    emphasise(kSaturatorOversampler, out, n);
  } else {
    mOutputSaturator.process(out, n);
  }

  mDumpExpand.process(out, n);

  // Pan attenuates one side at a time; the centre leaves both at unity.
  const auto pan = [&](int i, double p) {
    if (p < 0.5)
      outR[i] *= 2.0 * p;
    else
      outL[i] *= 1.0 - 2.0 * (p - 0.5);
  };
  smoothed(mPanSmoother, rec.pan, n, pan, [&](int from, double p) {
    double* side = p < 0.5 ? outR : outL;
    const double g = p < 0.5 ? 2.0 * p : 1.0 - 2.0 * (p - 0.5);
    for (int i = from; i < n; ++i) side[i] *= g;
  });

  // Oversampled, the wet signal comes a frame late: the dry one follows it.
  double* mixDry[2];
  if (af) {
    // The dry signal, as late as the four passes before the mix.
    for (int c = 0; c < 2; ++c) {
      mixDry[c] = mDryLate[c].data;
      copyFrames(mixDry[c], dry[c], n);
    }
    mDryDelayAF.process(mixDry, n);
  } else {
    alignDry(dry, n, oversampling, mixDry);
  }
  smoothed(
      mDryWetSmoother, rec.dryWet, n,
      [&](int i, double w) {
        for (int c = 0; c < 2; ++c) out[c][i] = w * out[c][i] + (1.0 - w) * mixDry[c][i];
      },
      [&](int from, double w) {
        for (int c = 0; c < 2; ++c) blend(out[c], mixDry[c], w, from, n);
      });

  const bool limiting = rec.limiterMode.value > 0.0;
  if (af) {
    runPass(kClipPass, out, n, limiting,
            [this](double** up, int m) { mSoftClipper.process(up, up, m); });
  } else if (limiting && oversampling) {
    emphasise(kClipperOversampler, out, n);
    mOversamplers[kClipperOversampler].run(
        out, n, [this](double** up, int m) { mSoftClipper.process(up, up, m); });
  } else if (limiting) {
    mSoftClipper.process(out, out, n);
  }
  mEmphasisRan[kSaturatorOversampler] = oversampling && !af;
  mEmphasisRan[kClipperOversampler] = limiting && oversampling && !af;

  // The constant part the asymmetric stages leave (the limiter's among
  // them, as it flattens one side of a lopsided wave more than the other)
  // is taken out of the whole mix. Not while a change settles the chain
  // unheard: its slow tail would only lengthen the settling; it starts
  // from silence with the new program's first heard piece.
  if (live) mDcBlocker.process(out, n);

  Rawnfield::Settling::scaleBoth(mVolumeSmoother, rec.volume.value, outL, outR, n);

  if (!live) return;
  fadeChange(out, n, true);
  finishPiece(dry, out, n);
  mSleep.ranPiece(dry, out, n);
}

void HarshbloomEngine::emphasise(int pass, double** io, int n) {
  if (!mEmphasisRan[pass]) mPassEmphasis[pass].clear();
  mPassEmphasis[pass].process(io, n);
}

void HarshbloomEngine::alignDry(double** dry, int n, bool oversampling, double** mix) {
  // The oversampled pass's delay in whole frames: its phase at the mix
  // matches the wet signal's within a few hundredths of a frame up to the
  // base rate's Nyquist frequency.
  const int d = mDryDelay;
  const double target = oversampling ? 1.0 : 0.0;
  if (mDryShareSnaps) mDryLateShare = target;
  mDryShareSnaps = false;
  const double from = mDryLateShare;
  const double step = 1.0 / kDryGlideFrames;  // exact: the glide ends on 0 or 1
  for (int c = 0; c < 2; ++c) {
    double* held = mDryHeld[c];
    mix[c] = dry[c];
    if (from != 0.0 || target != 0.0) {
      double* late = mDryLate[c].data;
      mix[c] = late;
      const int head = d < n ? d : n;
      for (int i = 0; i < head; ++i) late[i] = held[i];
      if (n > d) copyFrames(late + d, dry[c], n - d);
      // Between the two times, each frame a step nearer the target.
      double share = from;
      int i = 0;
      for (; i < n && share != target; ++i) {
        share = share < target ? std::fmin(target, share + step) : std::fmax(target, share - step);
        late[i] = dry[c][i] + share * (late[i] - dry[c][i]);
      }
      if (target == 0.0 && i < n) copyFrames(late + i, dry[c] + i, n - i);
      if (c == 1) mDryLateShare = share;
    }
    // The last d frames of the input, oldest first.
    if (n >= d) {
      copyFrames(held, dry[c] + (n - d), d);
    } else {
      std::memmove(held, held + n, sizeof(double) * static_cast<size_t>(d - n));
      copyFrames(held + (d - n), dry[c], n);
    }
  }
}

void HarshbloomEngine::forgetDry() {
  std::memset(mDryHeld, 0, sizeof mDryHeld);
  mDryShareSnaps = true;
}

void HarshbloomEngine::restPiece(double* outL, double* outR, int n) {
  for (double* out : {outL, outR}) std::memset(out, 0, sizeof(double) * static_cast<size_t>(n));
  double* out[2] = {outL, outR};
  double* dry[2] = {mSilence.data, mSilence.data};
  if (mDisplays) mDisplays->takePeaks(0.0, 0.0);
  updateDisplays(dry, out, n);
  mLastOut[0] = mLastOut[1] = 0.0;
}

void HarshbloomEngine::finishPiece(double** dry, double** out, int n) {
  limitAndMeasure(out, n);
  updateDisplays(dry, out, n);
  for (int c = 0; c < 2; ++c) mLastOut[c] = out[c][n - 1];
}

void HarshbloomEngine::runEffectUnits(double** fx, int n) {
  mFilter.process(fx, n);
  mDistoFx.process(fx, n);
}

void HarshbloomEngine::runEffectUnitsAliasFree(double** fx, int n) {
  // The drive runs oversampled where the filter stage runs it; where the
  // stage is off, its pass still delays the signal as much.
  mDriveRan = false;
  mFilter.process(
      fx, n,
      [](void* owner, double** io, int frames) {
        auto* self = static_cast<HarshbloomEngine*>(owner);
        self->mDriveRan = true;
        self->runPass(kDrivePass, io, frames, self->mFilter.inputDrive.amount != 0.0,
                      [self](double** up, int m) { self->mFilter.inputDrive.process(up, m); });
      },
      this);
  if (!mDriveRan) runPass(kDrivePass, fx, n, false, [](double**, int) {});
  Rawnfield::DistortionFx& chain = mDistoFx.audio();
  chain.processGrit(fx, n);
  const bool shaping = (!chain.distortion.off && chain.distortion.amount != 0.0) ||
                       chain.dynShaper.getAmount() != 0.0;
  runPass(kShapePass, fx, n, shaping, [&chain](double** up, int m) { chain.processShape(up, m); });
}

// Non-finite samples become +0, the rest is clamped to the output range,
// two samples at a time; the block's peaks go to the displays' MAX LEVEL.
void HarshbloomEngine::limitAndMeasure(double** out, int n) {
  using namespace Dsp;
  const double top = kMaxOutputLevel;
  const Lanes hi = splat(top), lo = splat(-top), largest = splat(DBL_MAX);
  double blockPeaks[2];
  for (int c = 0; c < 2; ++c) {
    double* x = out[c];
    Lanes peaks = splat(0.0);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
      Lanes s = loadLanes(x + i);
      s = keepWhere(lessEqual(absLanes(s), largest), s);
      s = minLanes(hi, maxLanes(lo, s));
      storeLanes(x + i, s);
      peaks = maxLanes(absLanes(s), peaks);
    }
    double peak = lane1(peaks) > lane0(peaks) ? lane1(peaks) : lane0(peaks);
    for (; i < n; ++i) {
      double s = x[i];
      if (!std::isfinite(s)) s = 0.0;
      s = s > top ? top : (s < -top ? -top : s);
      x[i] = s;
      if (std::fabs(s) > peak) peak = std::fabs(s);
    }
    blockPeaks[c] = peak;
  }
  if (mDisplays) mDisplays->takePeaks(blockPeaks[0], blockPeaks[1]);
}

void HarshbloomEngine::updateDisplays(double** dry, double** out, int n) {
  if (!mDisplays) return;
  mDisplays->serveScopeRequests();
  const int wanted = mDisplays->wanted();
  if (wanted & HarshbloomDisplays::kWantLevels) {
    const double* io[2] = {out[0], out[1]};
    mLevelFollower.process(io, n);
    mDisplays->setLevels(mLevelFollower.envelope[0], mLevelFollower.envelope[1]);
  }
  if (wanted & HarshbloomDisplays::kWantScope) {  // one entry every `step` samples
    uint32_t step = 1;
    const double rate = mUnitRate;
    if (std::isfinite(rate) && rate > 0.0) {
      const double x = rate * (1.0 / (mDisplays->zoom() / 100.0)) / HarshbloomViews::kScopeSize;
      if (std::isfinite(x) && x >= 1.0)
        step = x > 4294967295.0 ? 4294967295u : static_cast<uint32_t>(x);
    }
    const bool frozen = mDisplays->frozen();
    // Samples since the last capture, kept below the step: a wrapping
    // sample counter taken modulo the step would shorten one period at
    // each wrap.
    if (mCapturePhase >= step) mCapturePhase = 0;
    for (int i = 0; i < n; ++i) {
      const bool capture = mCapturePhase == 0;
      if (++mCapturePhase >= step) mCapturePhase = 0;
      if (!capture || frozen) continue;
      const auto at = [i, n](const double* v) {
        return i + 1 < n ? (v[i] + v[i + 1]) * 0.5 : v[i];
      };
      Rawnfield::Types::VisSample s;
      s.dryLeft = at(dry[0]);
      s.dryRight = at(dry[1]);
      s.outLeft = at(out[0]);
      s.outRight = at(out[1]);
      mDisplays->writeScope(s);
    }
    mDisplays->scopeWritten();
  }
}
