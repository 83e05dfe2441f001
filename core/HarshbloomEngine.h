#pragma once

// The effect's sound: every processing unit in the chain, the values it
// runs with and the block that runs it. prepare(rate, maxBlock) sizes it
// (the only call that allocates), reset() starts it afresh in place, and
// process() turns a block of input into output. It knows no file, editor,
// host or lock: whoever owns it calls it from one thread at a time, and a
// program change made elsewhere borrows it (lend) between two blocks.
//
// What it measures of its output (peaks, and the levels and the scope when
// the displays want them) goes into the displays it is given, if any, with
// what the curve pictures are drawn from; it draws no picture.

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "DcBlocker.h"
#include "DistortionFx.h"
#include "DumpExpand.h"
#include "EnvFollower.h"
#include "Eq4Band.h"
#include "FilterUnit.h"
#include "HalfbandOversampler.h"
#include "HarshbloomSleep.h"
#include "HarshbloomSizes.h"
#include "HqFilterUnit.h"
#include "InputProcessor.h"
#include "Oversampler.h"
#include "PassEmphasis.h"
#include "RateBridge.h"
#include "Saturator.h"
#include "SoftClipper.h"
#include "SubBandProcessor.h"
#include "UnitMath.h"
#include "WorkBuffer.h"
#include "programs/HarshbloomProgram.h"

class HarshbloomDisplays;

class HarshbloomEngine {
public:
  static constexpr int kNumParams = HarshbloomSizes::kNumParams;
  static constexpr int kCurveSize = HarshbloomSizes::kCurveSize;
  // No sample leaves a block beyond +-sqrt(10) (+10 dB).
  static constexpr double kMaxOutputLevel = 3.1622776601683795;
  // No real signal comes in beyond +-1000 (+60 dB): samples beyond it come
  // from a broken source and enter as silence, as non-finite ones do. Let
  // in, they would fill the filters' histories (the output sweep's 20 Hz
  // high-pass above all) with values whose decay held the output at the
  // clamp for seconds after the burst, the longer the larger it was.
  static constexpr double kMaxInputLevel = 1000.0;
  // The effect units stop once the smoothed bypass gain reaches this.
  static constexpr double kEffectUnitsOffGain = 0.9999999777;
  // A program changed while blocks run: the chain first runs on silence, at
  // most this long and this many frames for each frame the blocks put out,
  // so that what the old settings left in the filters (a DC step through a
  // high-pass, a ring) has died away before it is heard.
  static constexpr double kProgramSettleSeconds = 0.75;
  static constexpr int kProgramSettleSpeed = 8;
  // Meanwhile the last output is held and faded out over this long; the new
  // program then runs unheard for as long and fades in over as long.
  static constexpr double kProgramFadeSeconds = 0.005;
  // Frames prepared until prepare() says otherwise.
  static constexpr int kDefaultMaxBlock = 1024;
  // The work buffers hold this many frames at most: a longer block runs in
  // pieces of it, to the same samples as in one go (Dsp::BlockPiece), so
  // that an instance's memory does not grow with the host's largest block.
  static constexpr int kPieceFrames = 256;

  // How the chain runs, per instance (not part of a program).
  // kClassic: the chain as it always sounded, at the host's rate.
  // kAliasFree: every shaping stage (the input, drive, sub-band and output
  // saturators, the distortion curve with the dynamic shaper, the limiter)
  // runs oversampled through linear-phase half-band filters (the curve and
  // shaper 8 times, the stages whose curves are taken through their
  // antiderivatives 4 times, every pass as late as the 8 times one), with
  // the dry signal and the parallel paths delayed to match; at any host rate
  // other than 44.1 kHz the chain runs at 44.1 kHz behind a pair of
  // rate converters, so it sounds the same at every rate. The bit crusher
  // and the rate reducer keep their intended grit at the base rate.
  enum eQuality : int { kClassic = 0, kAliasFree = 1 };
  static constexpr double kAliasFreeRate = 44100.0;
  static constexpr int kAliasFreeStages = 3;  // at most 8 times
  // Takes effect at once when the engine is prepared (the chain's memory
  // starts afresh); allocates nothing once aliasFreeReady(). Between blocks
  // that play, the output fades out and the new quality fades in once its
  // delay has passed.
  void setQuality(int quality);
  int quality() const { return mQuality; }
  // What the Alias-free quality alone needs (its passes, the rate
  // converters and their buffers, the saturators' settled shapes, over
  // 1.5 MB) is made when it is first asked for, not with the engine:
  // readyAliasFree() makes it, on a thread that may allocate, beside the
  // blocks if need be (they do not touch it while the quality is Classic).
  // setQuality() makes it itself when it is not ready: a thread that runs
  // the blocks switches only once aliasFreeReady().
  bool aliasFreeReady() const { return mAliasFreeReady.load(std::memory_order_acquire); }
  void readyAliasFree();
  // The rate the units run at (the host's, or 44.1 kHz in Alias-free
  // behind the rate converters).
  double unitRate() const { return mUnitRate; }

  // The units made and set up, on the first factory program's values and
  // its curve, not yet prepared.
  explicit HarshbloomEngine(HarshbloomDisplays* displays = nullptr);
  HarshbloomEngine(const HarshbloomEngine&) = delete;
  HarshbloomEngine& operator=(const HarshbloomEngine&) = delete;

  // Sizes every unit and work buffer for blocks of up to maxBlock frames at
  // rate and starts the filters from silence. Allocates (only when it
  // grows): never on the audio thread.
  // The pieces hold pieceFrames at most (kPieceFrames unless a test asks
  // for other pieces), rounded down to a multiple of 8.
  void prepare(double rate, int maxBlock, int pieceFrames = kPieceFrames);
  double rate() const { return mRate; }
  int maxBlock() const { return mBlockFrames; }
  // Frames the work buffers hold (the longest piece).
  int pieceFrames() const { return mWorkFrames; }
  // The longest block the rate reducer counts its rate on (its prepared
  // room, oversampled blocks included).
  int reducerFrames() const {
    return mDistoFx.chains[0].smpRateConverter.scratchLeft.capacity;
  }
  // Everything a block leaves behind (histories, envelopes, smoothers,
  // glides, a change under way) forgotten: the engine then sounds as a
  // new one given the same values and curve and then prepared the same.
  // Allocates nothing.
  void reset();

  // One block of any length (a longer one than maxBlock runs as blocks of
  // maxBlock, each in pieces of pieceFrames). A null input reads silence;
  // one input feeds both channels. Allocates nothing, waits for nothing.
  void process(const double* inL, const double* inR, double* outL, double* outR, int frames);
  // Called at the start of each piece that runs the chain for the ear (not
  // while a change holds the output): the one moment between two pieces
  // at which the owner may change the curve, on the thread that runs them.
  using PieceHook = void (*)(void* owner, HarshbloomEngine& engine);
  void setPieceHook(PieceHook hook, void* owner) {
    mPieceHook = hook;
    mHookOwner = owner;
  }

  // A parameter's value (plain, within its range) into the program record
  // and the unit it drives. Allocates nothing.
  void setValue(int index, double value);
  double value(int index) const;
  // What the chain delays its input by with the present values, in whole
  // frames, as a host compensates it: the oversampled passes (the output
  // saturator's, and the limiter's when it is on). The tone filters' group
  // delay is part of the sound and not counted.
  int latencyFrames() const;
  const Rawnfield::RNFxProgram& program() const { return mProgram.getProgram(); }
  // The whole record at once, without the units (setValue follows for each
  // value).
  void setRecord(const Rawnfield::RNFxProgram& record) { mProgram.setProgram(record); }
  // The distortion curve of the three chains (kCurveSize values, the
  // negative half first), as a state holds it; drawn: as the editor draws
  // it, which leaves the curve editor's view as it is.
  void setCurve(const double* curve, bool drawn = false);
  void getCurve(double* curve) const;
  // A curve action on the three chains' curves.
  void curveAction(Rawnfield::Types::eDistoCurveAction action);
  // A curve of a type not edited before goes into a room of its chain's
  // own, taken from a few spares (no allocation). While !curveRoomsReady()
  // setCurve and curveAction could not change every chain: the owner holds
  // them back. supplyCurveRooms() refills the spares on a thread beside
  // the blocks (it allocates) whenever curveRoomsWanted();
  // reserveAllCurveRooms() makes every room at once, for an owner with no
  // such thread.
  bool curveRoomsReady() const { return mDistoFx.curveRoomsReady(); }
  bool curveRoomsWanted() const { return mDistoFx.curveRoomsWanted(); }
  void supplyCurveRooms() { mDistoFx.supplyCurveRooms(); }
  void reserveAllCurveRooms() { mDistoFx.reserveAllCurveRooms(); }

  // A distortion unit's setting by its parameter: false for another
  // parameter. The engine's own units take theirs so; a copy that draws
  // pictures off the audio thread takes the same.
  static bool setDistoFxValue(Rawnfield::DistoFxUnit& unit, int index, double value);

  // ---- A program change while blocks run: the blocks hold their last
  // output and fade it out; the new program's values go in, the chain then
  // runs on silence until it has settled, unheard, and the new program
  // fades in.
  // lend() between two blocks, on the thread that runs them (false when no
  // block has been prepared for); then, on the borrowing thread, claim(),
  // the values and curve, and settleLent(), which gives the chain back. The blocks meanwhile touch no unit; they
  // fade the new program in once they have played as long as settling at
  // their own pace would have taken. A loan not claimed yet may be taken
  // back (reclaim, on the blocks' thread): false once claimed.
  bool lend();
  bool claim();
  void settleLent();
  bool reclaim();
  bool isLent() const { return mChain.load(std::memory_order_acquire) != kChainPlays; }
  // Lent and not yet given back (claimed or not), and lent without a
  // claim.
  bool lentOut() const {
    const int chain = mChain.load(std::memory_order_acquire);
    return chain == kChainLent || chain == kChainClaimed;
  }
  bool lentUnclaimed() const { return mChain.load(std::memory_order_acquire) == kChainLent; }
  // Silent input has put the blocks to sleep (HarshbloomSleep); off, they
  // never sleep.
  bool asleep() const { return mSleep.asleep(); }
  void allowSleep(bool on) { mSleep.allow(on); }
  // The effect units run (the bypass has not closed them off).
  bool effectUnitsRun() const { return mBypassGain < kEffectUnitsOffGain; }
  // Frames the blocks have held their output since the loan.
  long heldFrames() const { return mHeldFrames; }

  // The output smoothers' speeds, the pan and volume smoothers back at the
  // centre and unity, and the level follower's times and coefficients, as
  // construction leaves them.
  void initInternalParameters();

  // The level meters' fall between blocks, for an editor's timer while no
  // block runs.
  void decayLevels();

  // The units, for reading.
  const Rawnfield::DistoFxUnit& distoFx() const { return mDistoFx; }
  Rawnfield::DistoFxUnit& distoFx() { return mDistoFx; }
  const Rawnfield::FilterUnit& filterUnit() const { return mFilter; }
  const Rawnfield::Eq4Band& distoBandEq() const { return mDistoBandEq; }
  const Rawnfield::SubBandProcessor& subBandUnit() const { return mSubBand; }
  const Rawnfield::SubBandProcessor& subBandProcessor() const { return mSubBand; }
  const Rawnfield::InputProcessor& inputProcessor() const { return mInput; }
  const Rawnfield::Saturator& outputSaturator() const { return mOutputSaturator; }
  const Rawnfield::DumpExpand& dumpExpand() const { return mDumpExpand; }
  const Rawnfield::SoftClipper& softClipper() const { return mSoftClipper; }
  const Rawnfield::HqFilterUnit& hqFilterUnit() const { return mHqFilter; }
  static constexpr int numOversamplers() { return kNumOversamplers; }
  const Rawnfield::Oversampler& oversampler(int i) const { return mOversamplers[i]; }
  const Rawnfield::Smoother& panSmoother() const { return mPanSmoother; }
  const Rawnfield::Smoother& volumeSmoother() const { return mVolumeSmoother; }
  const Rawnfield::Smoother& dryWetSmoother() const { return mDryWetSmoother; }
  const Rawnfield::Smoother& bypassSmoother() const { return mBypassSmoother; }
  const Rawnfield::EnvFollower& levelFollower() const { return mLevelFollower; }

private:
  // Everything made by construction and kept by reset(): the units set up
  // as init leaves them.
  void initUnits();
  void initSmoothers();
  void restartUnits();

  // One block of at most mBlockFrames, in pieces: what it does is decided
  // at its start (beginBlock: held for a change, asleep, settling, or run),
  // each piece then does it.
  enum BlockMode { kRunBlock, kHoldBlock, kRestBlock };
  void runBlock(const double* inL, const double* inR, double* outL, double* outR, int frames);
  BlockMode beginBlock(const double* inL, const double* inR, int frames);
  // A piece of at most mWorkFrames frames of the block. A piece that is not
  // live only moves the chain: no meters, displays or program fades.
  void processPiece(const double* inL, const double* inR, double* outL, double* outR, int n,
                    bool live = true);
  void runEffectUnits(double** fx, int n);
  void runEffectUnitsAliasFree(double** fx, int n);
  // Alias-free at a host rate the units do not run at: the host's blocks
  // through the rate converters around processPiece.
  void processBridged(const double* inL, const double* inR, double* outL, double* outR, int n);
  // The units' rate and what depends on it, without allocating.
  void tuneUnits(double rate);
  bool aliasFree() const { return mQuality == kAliasFree && mWorkFrames > 0; }
  // A piece asleep: zeros out, and the displays fed as with zeros.
  void restPiece(double* outL, double* outR, int n);
  // The end of a live piece: clamp, meters, displays, the last output kept.
  void finishPiece(double** dry, double** out, int n);
  void limitAndMeasure(double** out, int n);
  void updateDisplays(double** dry, double** out, int n);
  // What an editor draws its pictures from, published as plain values:
  // the curve, the values and the units' rate. The pictures themselves are
  // drawn by whoever shows them, on their own thread (HarshbloomPictures).
  bool picturesShown() const;
  enum ePictureOf : int { kNoPicture, kDistortionPicture, kShaperPicture, kBandPicture };
  static int pictureOf(int index);
  void publishPictureInputs();
  // A picture changed while shown: its view shown, its controls redrawn.
  void showPicture(int view);
  void showBands();
  // redraw: the drawing area follows (not for a drawn curve).
  void publishCurve(bool redraw = true);

  // Program changes (HarshbloomEngineChange.cpp).
  bool runSettling(long frames);
  void resetSettlingFilters();
  void holdOutput();
  bool takeLentChainBack(int n);
  void holdPiece(const double* inL, const double* inR, double* outL, double* outR, int n);
  bool settleStatesStill() const;
  void fadeChange(double** out, int n, bool chainRan);

  HarshbloomDisplays* mDisplays;
  PieceHook mPieceHook = nullptr;
  void* mHookOwner = nullptr;
  double mRate = 44100.0;

  // The live program record (inside a program, whose tag table maps the
  // parameter indices onto it).
  Rawnfield::HarshbloomProgram mProgram;
  Rawnfield::Smoother mPanSmoother{0.99};
  Rawnfield::Smoother mVolumeSmoother{0.99};
  Rawnfield::Smoother mDryWetSmoother{0.99};
  Rawnfield::Smoother mBypassSmoother{0.99};
  double mBypassGain = 0.0;  // the bypass smoother's last output
  Rawnfield::EnvFollower mLevelFollower;
  Rawnfield::InputProcessor mInput;  // with the input saturator
  Rawnfield::DistoFxUnit mDistoFx;
  Rawnfield::Eq4Band mDistoBandEq;
  Rawnfield::FilterUnit mFilter;
  Rawnfield::DumpExpand mDumpExpand;
  Rawnfield::Saturator mOutputSaturator{Rawnfield::kOutputSaturation};
  Rawnfield::HqFilterUnit mHqFilter;  // never processes; describes itself
  Rawnfield::SubBandProcessor mSubBand;
  Rawnfield::SoftClipper mSoftClipper;
  Rawnfield::DcBlocker mDcBlocker;  // the output's constant part, taken out
  // Five oversamplers, all prepared; the block runs only the output
  // saturator's and the limiter's, the other three stay idle.
  enum { kSaturatorOversampler = 0, kClipperOversampler = 1, kNumOversamplers = 5 };
  Rawnfield::Oversampler mOversamplers[kNumOversamplers];
  // Each running pass's top-end loss made up at the base rate: the
  // saturator's on the wet signal after its pass, the limiter's before its
  // pass (so the limiter still has the last word on the level). A shelf
  // that sat out the last block starts again from silence.
  PassEmphasis mPassEmphasis[2];
  bool mEmphasisRan[2] = {false, false};
  void emphasise(int pass, double** io, int n);
  uint32_t mCapturePhase = 0;  // samples since the scope's last capture
  // The dry signal as late at the mix as the wet one, which the output
  // saturator's oversampled pass has delayed: the last frames of the input
  // (oldest first), kept whether or not oversampling is on, and the
  // delayed copy the mix reads while it is. When the switch moves while
  // blocks play, the dry signal glides between its two times over
  // kDryGlideFrames (as through a fractional delay) instead of jumping.
  static constexpr int kMaxDryDelay = 4;
  static constexpr int kDryGlideFrames = 64;
  // One oversampled pass's delay (worked out once, off the audio thread),
  // and in whole frames, the dry signal's (one).
  const double mPassDelay = Rawnfield::Oversampler::passDelayFrames();
  const int mDryDelay = static_cast<int>(std::lround(mPassDelay)) < kMaxDryDelay
                            ? static_cast<int>(std::lround(mPassDelay))
                            : kMaxDryDelay;
  double mDryHeld[2][kMaxDryDelay] = {};
  double mDryLateShare = 0.0;  // 0 the dry signal as it came, 1 delayed
  bool mDryShareSnaps = true;  // after a reset: the next block takes its target at once
  Rawnfield::WorkBuffer mDryLate[2];
  // The dry pair the mix reads (dry itself, or the delayed copy).
  void alignDry(double** dry, int n, bool oversampling, double** mix);
  void forgetDry();
  HarshbloomSleep mSleep;

  // Alias-free: the oversampled passes, the delays that keep the paths
  // beside them in step, and the rate converters.
  enum { kInputPass, kDrivePass, kShapePass, kSubPass, kOutputPass, kClipPass, kNumPasses };
  // The delay the passes one after the other on the way through add
  // (input, drive, shape, output and clip; the sub band's runs beside the
  // drive and shape passes).
  int mPassesLatency = 0;
  Rawnfield::HalfbandOversampler mPass[kNumPasses];
  struct FrameDelay {  // a stereo delay of whole frames, in place
    void prepare(int frames);
    void clear();
    void process(double** io, int n);
    std::vector<double> ring[2];
    int pos = 0;
  };
  FrameDelay mRawDelay, mBypassDelay, mDryDelayAF;
  // A pass whose stage has done nothing for a while idles: a plain delay
  // as long as the pass takes its place (the filters would give the same
  // within their ripple). It keeps the last frames it was given, and when
  // its stage starts again, the pass first runs over them, so its filters
  // hold what they would have held had it run all along.
  struct PassIdle {
    std::vector<double> ring[2];
    int pos = 0;
    long quiet = 0;  // frames since the stage last did something
    bool idle = false;
  };
  PassIdle mIdle[kNumPasses];
  std::vector<double> mPrime[2];
  template <class Stage>
  void runPass(int pass, double** io, int n, bool active, Stage&& stage);
  bool mDriveRan = false;
  int mQuality = kClassic;
  double mUnitRate = 44100.0;
  bool mBridged = false;
  Rawnfield::RateBridge mIntoUnits, mOutOfUnits;
  Rawnfield::WorkBuffer mHostIn[2], mUnitIn[2], mUnitOut[2];
  int mBridgeLatency = 0;  // host frames, bridges and passes together
  void prepareAliasFree(double rate, int frames);
  // How many octaves up each pass runs (at most kAliasFreeStages).
  static int passStages(int pass);
  // Where each pass's first filter on the way down stops (0: as on the way
  // up).
  static double passDownStop(int pass);

  // Work buffers, grown by prepare only. The raw pair is the sub-band
  // processor's own copy of the input, which it changes in place.
  Rawnfield::WorkBuffer mDry[2], mFx[2], mRaw[2], mSilence, mSpare[2];
  int mWorkFrames = 0;   // frames of each work buffer (a piece)
  int mBlockFrames = 0;  // the largest block prepared for
  int mPieceLimit = kPieceFrames;
  BlockMode mBlockMode = kRunBlock;
  bool mBlockEffectUnits = true;  // the effect units run in this block
  // A block (or a lent chain's settling) has run since prepare() left the
  // work buffers zeroed. The blocks (holding their output) and the thread
  // that settles a lent chain both set it.
  std::atomic<bool> mWorkWritten{false};
  std::atomic<bool> mAliasFreeReady{false};
  std::mutex mAliasFreeMaking;  // readyAliasFree() on one thread at a time

  // Program changes: while one is under way and until the chain has
  // settled on silence (into its own output pair), the block holds the
  // output it last put out (mLastOut) and fades it out; then the new
  // program fades in.
  struct SettleRange {  // of the settling chain's output over a window
    void add(double x);
    void restart() { lo = hi = peak = 0.0, count = 0; }
    double last = 0.0, lo = 0.0, hi = 0.0, peak = 0.0;
    long count = 0;
    bool primed = false;  // last holds a sample
  };
  bool mSettling = false;
  // The chain lent to the thread that prepares a change.
  enum eChainOwner : int { kChainPlays = 0, kChainLent, kChainClaimed, kChainBack };
  std::atomic<int> mChain{kChainPlays};
  long mLentSettledFrames = 0;  // written before the chain comes back
  long mLentShare = 0;          // frames of settling a block stands for
  long mSettleCredit = 0;       // what the blocks would have settled since
  long mHeldFrames = 0;         // frames held since the loan
  int mLastPiece = 0;
  Rawnfield::WorkBuffer mHoldDry[2];  // the input while the output is held
  long mSettledFrames = 0;
  SettleRange mSettleRange[2];
  Rawnfield::WorkBuffer mSettleOut[2];
  double mLastOut[2] = {0.0, 0.0};
  double mHeldOut[2] = {0.0, 0.0};
  int mHoldFrame = -1;    // frames into the held output's fade; -1: none
  int mFadeInFrame = -1;  // frames into the new program's fade-in; -1: none

  // A quality switched while playing: the last output the host got is held
  // and faded out, the chain (its memory cleared) plays on unheard for a
  // fade length and its new latency, and is then faded in. On the host's
  // blocks, after the rate converters.
  void fadeSwitch(double* outL, double* outR, int n);
  double mHostLast[2] = {0.0, 0.0};  // the last output frame given to the host
  double mSwitchHeld[2] = {0.0, 0.0};
  long mSwitchFrame = -1;  // frames into the switch's fades; -1: none
  long mSwitchQuiet = 0;   // frames the new chain is unheard before its fade-in
  bool mPlayed = false;    // a block played since the engine was prepared
};
