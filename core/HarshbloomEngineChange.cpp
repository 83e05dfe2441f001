// Preset changes while blocks run. A preset moves every unit at once: a
// distortion curve whose output for silence is not 0 steps the DC level that
// the sub-band crossover and the output sweep's high-pass then turn into a
// thump and a ring of half a second, and the new settings cut into the
// running sound. So after a change the chain first runs on silence until
// what the old settings left in it has died away, while the blocks fade
// their held last output out; then the new program fades in.
//
// That settling, and the program's values going into the units (filter
// designs, curve tables), cost far more than a block. So the thread that
// makes the change does them, not the audio thread: it borrows the chain
// (lend), the blocks meanwhile hold their output and touch no unit, it
// puts the values in and settles the chain (settleLent), and gives
// the chain back with the length of the settling. The blocks fade the new
// program in once they have played as long as settling at their own pace
// (kProgramSettleSpeed frames a frame) would have taken: the change sounds
// as it did when the blocks settled the chain themselves, as they still do
// for a change made on the audio thread.

#include <cmath>
#include <utility>

#include "DspLib/BlockPiece.h"
#include "HarshbloomEngine.h"

namespace {

// The settling chain's output is checked over windows of this length once
// the glides and smoothers of the change have ended; it has settled when,
// within one, it stays below kSilentLevel (-90 dBFS) and moves less than
// kSettledRange (a ring at 10 Hz moves it within any window of half its
// period).
constexpr double kShortestSettleSeconds = 0.05;
constexpr double kSettleWindowSeconds = 0.05;
constexpr double kSettledRange = 1e-6;
constexpr double kSilentLevel = 3.1622776601683795e-5;
// The output stage's gains count as still this close to their targets.
constexpr double kStillGain = 1e-6;

// Raised cosine from 0 (frame 0) towards 1 (frame `frames`).
double rise(int frame, int frames) {
  return 0.5 - 0.5 * std::cos(3.141592653589793 * frame / frames);
}

long framesFor(double seconds, double rate) {
  const double frames = std::ceil(seconds * rate);
  return frames >= 1.0 && frames < 1e9 ? static_cast<long>(frames) : 1;
}

}  // namespace

// Each sample is taken as the mean of it and the one before: the filters'
// denormal guards leave a tiny signal that alternates every sample, which is
// no ring. The sample before carries over from one window to the next, or
// the first mean of each window would be half that signal.
void HarshbloomEngine::SettleRange::add(double x) {
  if (!primed) {
    primed = true;
    last = x;
    return;
  }
  const double m = (x + last) * 0.5;
  last = x;
  const double magnitude = std::fabs(x);
  peak = magnitude > peak ? magnitude : peak;
  if (count++ == 0) {
    lo = hi = m;
  } else {
    lo = m < lo ? m : lo;
    hi = m > hi ? m : hi;
  }
}

void HarshbloomEngine::resetSettlingFilters() {
  // The filters start from silence: what the running sound left in them
  // would otherwise ring on long after it stopped.
  mFilter.reset();
  mDistoBandEq.reset();
  mSubBand.reset();
  mDumpExpand.reset();
  mDcBlocker.reset();
  mOversamplers[kSaturatorOversampler].reset();
  mOversamplers[kClipperOversampler].reset();
  for (PassEmphasis& e : mPassEmphasis) e.clear();
  forgetDry();
}

void HarshbloomEngine::holdOutput() {
  // Only a chain that is heard (steady or fading in) is cut, by holding its
  // last output and fading that out. A change while the one before still
  // settles leaves its fade or its silence as they are.
  if (!mSettling) {
    mHeldOut[0] = mLastOut[0];
    mHeldOut[1] = mLastOut[1];
    mHoldFrame = 0;
    mFadeInFrame = -1;
  }
  mSettling = true;
}

bool HarshbloomEngine::lend() {
  // A chain given back and not yet heard is lent again; one being worked
  // on is not.
  if (mWorkFrames < 1 || mChain.load(std::memory_order_acquire) == kChainClaimed) return false;
  mSleep.stir();
  holdOutput();
  mSettleCredit = 0;
  mHeldFrames = 0;
  // The blocks' length as they stand at the change: the settling's share
  // of each, wherever it runs.
  const int block = mLastPiece;
  mLentShare = static_cast<long>(block > 0 ? block : mBlockFrames) * kProgramSettleSpeed;
  mChain.store(kChainLent, std::memory_order_release);
  return true;
}

bool HarshbloomEngine::claim() {
  int lent = kChainLent;
  return mChain.compare_exchange_strong(lent, kChainClaimed, std::memory_order_acq_rel);
}

bool HarshbloomEngine::reclaim() {
  int lent = kChainLent;
  if (!mChain.compare_exchange_strong(lent, kChainPlays, std::memory_order_acq_rel)) return false;
  // What was held fades out; the program it held for comes back as after a
  // change, unheard for a moment and then faded in.
  mSettling = false;
  mFadeInFrame = 0;
  return true;
}

void HarshbloomEngine::settleLent() {
  mWorkWritten.store(true, std::memory_order_relaxed);
  resetSettlingFilters();
  mSettledFrames = 0;
  for (SettleRange& r : mSettleRange) r = SettleRange();
  // As the blocks would: their share of the settling at a time, in the same
  // pieces, so that the chain ends as it would have ended there.
  while (!runSettling(mLentShare)) {
  }
  mLentSettledFrames = mSettledFrames;
  mChain.store(kChainBack, std::memory_order_release);
}

bool HarshbloomEngine::settleStatesStill() const {
  const Rawnfield::RNFxProgram& rec = mProgram.getProgram();
  const std::pair<const Rawnfield::Smoother*, double> gains[] = {
      {&mBypassSmoother, rec.bypassFX},
      {&mPanSmoother, rec.pan},
      {&mDryWetSmoother, rec.dryWet},
      {&mVolumeSmoother, rec.volume.value}};
  for (const auto& g : gains)
    if (!(std::fabs(g.first->state - g.second) <= kStillGain)) return false;
  return true;
}

bool HarshbloomEngine::runSettling(long frames) {
  const double rate = mUnitRate;
  const long shortest = framesFor(kShortestSettleSeconds, rate);
  const long window = framesFor(kSettleWindowSeconds, rate);
  const long longest = framesFor(kProgramSettleSeconds, rate);
  const double* silence = mSilence.data;
  bool settled = false;
  while (frames > 0 && mSettledFrames < longest && !settled) {
    const long left = frames < longest - mSettledFrames ? frames : longest - mSettledFrames;
    // Blocks of the prepared size, each in pieces; the output is watched
    // frame by frame until it has settled, and the block is run to its end.
    // The output stage's gains are looked at as the block ends: a window
    // that ends quiet in it settles the chain there if they are still then.
    const int block = left < mBlockFrames ? static_cast<int>(left) : mBlockFrames;
    long quietAt = -1;  // frames settled by the first quiet window's end
    {
      Dsp::BlockPiece::Scope scope(block);
      for (int done = 0; done < block;) {
        const int n = block - done < mWorkFrames ? block - done : mWorkFrames;
        scope.at(done);
        processPiece(silence, silence, mSettleOut[0].data, mSettleOut[1].data, n, false);
        done += n;
        for (int i = 0; i < n; ++i, ++mSettledFrames) {
          if (mSettledFrames < shortest) continue;
          for (int c = 0; c < 2; ++c) mSettleRange[c].add(mSettleOut[c].data[i]);
          if (mSettleRange[0].count < window) continue;
          bool quiet = true;
          for (SettleRange& r : mSettleRange) {
            quiet = quiet && r.hi - r.lo <= kSettledRange && r.peak < kSilentLevel;
            r.restart();
          }
          if (quiet && quietAt < 0) quietAt = mSettledFrames + 1;
        }
      }
    }
    frames -= block;
    if (quietAt >= 0 && settleStatesStill()) {
      settled = true;
      mSettledFrames = quietAt;
    }
  }
  return settled || mSettledFrames >= longest;
}

bool HarshbloomEngine::takeLentChainBack(int n) {
  const int chain = mChain.load(std::memory_order_acquire);
  if (chain == kChainPlays) return true;
  mHeldFrames += n;
  // The settling the blocks would have done meanwhile, at their pace.
  mSettleCredit += static_cast<long>(n) * kProgramSettleSpeed;
  if (chain != kChainBack || mSettleCredit < mLentSettledFrames) return false;
  mChain.store(kChainPlays, std::memory_order_relaxed);
  mSettling = false;
  mFadeInFrame = 0;
  return true;
}

void HarshbloomEngine::holdPiece(const double* inL, const double* inR, double* outL, double* outR,
                           int n) {
  // The input is kept for the scope only; the output is the held one's fade.
  double* dry[2] = {mHoldDry[0].data, mHoldDry[1].data};
  for (int i = 0; i < n; ++i) {
    dry[0][i] = Rawnfield::UnitMath::flushTinyAndAbove(inL[i], kMaxInputLevel);
    dry[1][i] = Rawnfield::UnitMath::flushTinyAndAbove(inR[i], kMaxInputLevel);
  }
  double* out[2] = {outL, outR};
  fadeChange(out, n, false);
  finishPiece(dry, out, n);
}

void HarshbloomEngine::fadeChange(double** out, int n, bool chainRan) {
  if (chainRan && mHoldFrame < 0 && mFadeInFrame < 0) return;  // steady: untouched

  const int frames = static_cast<int>(framesFor(kProgramFadeSeconds, mUnitRate));
  const int quiet = frames + (mQuality == kAliasFree ? mPassesLatency : 0);
  for (int i = 0; i < n; ++i) {
    double held = 0.0;
    if (mHoldFrame >= 0) {
      held = 1.0 - rise(mHoldFrame, frames);
      if (++mHoldFrame >= frames) mHoldFrame = -1;
    }
    // The new program is run on the input unheard for one fade length, so
    // that the attack of what it starts from silence (a filter's transient,
    // an envelope catching up) is not heard, and then faded in. In
    // Alias-free the input reaches the output only after the passes'
    // delay: unheard as much longer, or its onset would fall into the fade.
    double wet = 0.0;
    if (chainRan) {
      wet = 1.0;
      if (mFadeInFrame >= 0) {
        wet = mFadeInFrame < quiet ? 0.0 : rise(mFadeInFrame - quiet, frames);
        if (++mFadeInFrame >= quiet + frames) mFadeInFrame = -1;
      }
    }
    for (int c = 0; c < 2; ++c) out[c][i] = held * mHeldOut[c] + (chainRan ? wet * out[c][i] : 0.0);
  }
}

void HarshbloomEngine::fadeSwitch(double* outL, double* outR, int n) {
  mPlayed = true;
  double* out[2] = {outL, outR};
  if (mSwitchFrame >= 0) {
    const long fade = framesFor(kProgramFadeSeconds, mRate);
    const long quiet = fade + mSwitchQuiet;
    for (int i = 0; i < n && mSwitchFrame >= 0; ++i) {
      const long f = mSwitchFrame;
      const double held = f < fade ? 1.0 - rise(static_cast<int>(f), static_cast<int>(fade)) : 0.0;
      const double wet =
          f < quiet ? 0.0 : rise(static_cast<int>(f - quiet), static_cast<int>(fade));
      for (int c = 0; c < 2; ++c)
        if (out[c]) out[c][i] = held * mSwitchHeld[c] + wet * out[c][i];
      if (++mSwitchFrame >= quiet + fade) mSwitchFrame = -1;
    }
  }
  for (int c = 0; c < 2; ++c) mHostLast[c] = out[c] ? out[c][n - 1] : 0.0;
}
