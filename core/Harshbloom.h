#pragma once

// The effect's core: every processing unit, the 85 parameters, the 90
// factory presets, the state chunk, the program and curve files, and the
// block that runs the whole chain. It knows no window, device or plug-in
// API: a host (the standalone program, the LV2 plug-in) drives it through
// the plug-in base, and an editor (HarshbloomEditor) shows it through the
// display state below and edits it through its parameters and the calls
// the editor's controls make.
//
// Threads: the audio block runs with the plug-in mutex held (the host's
// LockMutexAndProcessDoubleReplacing). Everything that changes what the
// block reads takes the same mutex. While the plug-in is active (OnActivate)
// the editor's curve actions, drawn curve values and peak-meter resets are
// left for the next block instead, so none of them ever lands inside a block
// and the editor never makes the audio thread wait for them; a preset or
// program restored meanwhile is settled by the next blocks. What the editor
// reads while blocks run (scope ring, drawn curve, meters, dirty flags) is
// atomic; the value texts and curve pictures are read under the mutex.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "CircularBuffer.h"
#include "DistortionFx.h"
#include "DrawnCurve.h"
#include "DumpExpand.h"
#include "EnvFollower.h"
#include "Eq4Band.h"
#include "FilterUnit.h"
#include "HarshbloomState.h"
#include "HqFilterUnit.h"
#include "IFxBase.h"
#include "InputProcessor.h"
#include "Oversampler.h"
#include "PlugConfig.h"
#include "Saturator.h"
#include "SoftClipper.h"
#include "SubBandProcessor.h"
#include "UiInterface.h"
#include "UnitMath.h"
#include "VersionInfo.h"
#include "WorkBuffer.h"
#include "programs/HarshbloomProgram.h"

// What the effect shows its editor and the editor shows of it: the pages,
// the displays it asks to be redrawn, the texts it writes, the pictures'
// sizes. Shared by the core and its editor.
struct HarshbloomViews {
  // Points of the curve pictures: the drawing area and the preview.
  static constexpr int kCurvePicturePoints = 133;
  static constexpr int kPreviewPicturePoints = 120;
  static constexpr int kScopeSize = 601;

  // Views the editor redraws when the plug-in raises their flag.
  enum eDisplay : int {
    kScopeDisplay = 0,
    kLevelDisplays,  // the about page's two level meters
    kMaxLevelText,
    kHostInfoText,
    kCurveEditor,  // the drawing area
    kCurvePreview,
    kFilter1TypeMenu,
    kFilter2TypeMenu,
    kBandFreqDisplay,
    kLimiterLevelControl,  // greyed out while the limiter is off
    kPresetDisplay,
    kConfigViews,  // tab pages, zoom text and scope switches re-read the configuration
    kNumDisplays,
  };

  // Texts and tool tips of the editor's value displays.
  enum eValueText : int {
    kBitDepthText = 0,
    kSampleRateText,
    kGateText,
    kInterpolationText,
    kShaperTypeText,
    kShaperModeText,
    kFilterBalanceText,
    kFilterCutoffText,
    kFilterTransitionText,
    kEqBassText,  // the disto band's equaliser, four bands
    kEqLowMidText,
    kEqHighMidText,
    kEqHighText,
    kSubEqBassText,  // the sub band's equaliser, four bands
    kSubEqLowMidText,
    kSubEqHighMidText,
    kSubEqHighText,
    kSubBandCutoffText,
    kDistoBandCutoffText,
    kSweepText,       // the output low/high-pass
    kInputModeTip,    // tool tip of the input channel-mode switch
    kSubBandModeTip,  // tool tip of the sub-band channel-mode switch
    kHqFilterTip,     // tool tip of the high-quality filter switch
    kHostOsInfoText,  // the about page's technical line
    kNumValueTexts,
  };
  static constexpr int kValueTextSize = 128;

  // Views of the curve editor.
  enum eCurveView : int { kDistortionView = 0, kDynShaperView = 1 };

  // The editor's pages.
  enum ePage : int { kPlugPage = 0, kScopePage, kAboutPage, kNumPages };
};

class Harshbloom : public IFxBase, public HarshbloomViews {
public:
  static constexpr int kNumParams = 85;
  static constexpr int kNumPresets = 90;
  static constexpr int kVendorVersion = 0x10100;
  static constexpr int kUniqueID = ('h' << 24) | ('b' << 16) | ('1' << 8) | '0';
  static constexpr int kMfrID = ('R' << 24) | ('w' << 16) | ('F' << 8) | 'd';
  static constexpr const char* kBundleID = "com.rawnfield.harshbloom";

  // The state chunk (HarshbloomState): configuration block length, curve
  // size, the doubles after the count and the whole size.
  static constexpr int32_t kConfigBlockSize = HarshbloomState::kConfigBlockSize;
  static constexpr int32_t kCurveSize = HarshbloomState::kCurveSize;
  static constexpr int32_t kStateValueCount = kCurveSize + kNumParams;  // 597
  static constexpr int kStateChunkSize = HarshbloomState::kChunkSize;   // 9976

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
  // A preset restored while blocks run: the blocks first run the chain on
  // silence, at most this long and this many frames for each frame they put
  // out, so that what the old settings left in the filters (a DC step
  // through a high-pass, a ring) has died away before it is heard.
  static constexpr double kProgramSettleSeconds = 0.75;
  static constexpr int kProgramSettleSpeed = 8;
  // Meanwhile their last output is held and faded out over this long; the
  // new program then runs unheard for as long and fades in over as long.
  static constexpr double kProgramFadeSeconds = 0.005;

  // Without displays (withDisplays false: no editor will ever show this
  // instance) no value text is made: parameter changes and state loads then
  // allocate nothing, and the effect can run inside another program's
  // audio thread.
  explicit Harshbloom(bool withDisplays = true);
  ~Harshbloom() override;

  // Plug-in base.
  // Prepares every unit and work buffer for the current sample rate and
  // block size; run before the first block and after either changes.
  void Reset() override;
  // The output smoothers' speeds, the pan and volume smoothers back at the
  // centre and unity, and the level follower's times and coefficients, as
  // construction leaves them. Takes the mutex, so never inside a block.
  void initInternalParameters();
  void OnParamChange(int paramIdx) override;
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;
  // Asks an editor that opens to apply the configuration record (page,
  // scope settings).
  void OnGUIOpen() override { updateGUI(); }
  void OnGUIClose() override {}
  // The host calls it with true before its stream starts and with false
  // after it has stopped: blocks may run only while active.
  void OnActivate(bool active) override;
  bool SerializeState(ByteChunk* chunk) override;
  // Refuses (-1, nothing changed) what HarshbloomState::read refuses.
  // Restoring a preset slot keeps the live configuration.
  int UnserializeState(ByteChunk* chunk, int startPos) override;
  // A whole state from a host that keeps it apart from the presets: its
  // configuration is taken too. With programChange, while blocks run, it is
  // settled by them before it is heard, as a preset chosen then is.
  int loadState(ByteChunk* chunk, bool programChange);
  // The live program: values, curve, configuration and the current preset's
  // name (takes the mutex).
  void captureState(HarshbloomState* state);
  // Takes a program in, whole (the configuration's numbers kept within
  // bounds and its version numbers left as they are, the values, the curve),
  // without the configuration (a preset), or only a curve file's curve and
  // path. A program change while blocks run is settled before it is heard:
  // kProgramChange on the calling thread, which must not be the audio
  // thread (the blocks meanwhile hold their output); kSettledByBlocks by
  // the blocks themselves (any thread, the audio thread between blocks
  // included; a block then costs several). Without blocks, and with
  // kAtOnce, it is taken at once. No allocation without displays, except
  // with kProgramChange.
  enum eStateParts { kWholeState, kProgramOnly, kCurveAndLastCurveFile };
  enum eChange { kAtOnce, kProgramChange, kSettledByBlocks };
  void takeState(const HarshbloomState& state, eStateParts parts, eChange change);
  // Only the configuration (as takeState takes it).
  void takeConfig(const Rawnfield::PlugConfig& config);

  // A program change made on another thread than the audio thread's, in two
  // halves, for a host whose audio thread receives the program (the LV2
  // plug-in): lendChain on the audio thread between blocks (no allocation,
  // no waiting), settleLentChain then on another thread. While blocks run,
  // lendChain starts the held output's fade and hands the chain over: the
  // blocks touch no unit until settleLentChain has put the program's values
  // and curve in, settled the chain on silence and given it back; they fade
  // the new program in once they have played as long as they would have
  // settled it. False when no blocks run: nothing is lent, the program is
  // taken at once. One change at a time.
  bool lendChain();
  void settleLentChain(const HarshbloomState& state, eStateParts parts);
  // Lent and not yet given back.
  bool isChainLent() const;
  bool CompareState(const unsigned char* data, int startPos) override;
  void OnHostIdentified() override;
  void PresetsChangedByHost() override;

  // Parameter dispatch. Program and state loads call InternalParamChange
  // under the mutex they already hold.
  void InternalParamChange(int paramIdx);
  void NotifyGUIChange(int paramIdx);
  // The value texts and displays a parameter drives, without the editor's
  // control (any thread holding the mutex).
  void updateValueTexts(int paramIdx);
  // The texts that depend on the sample rate, after Reset().
  void updateSampleRateTexts();
  // Asks the editor to re-read the configuration record; the editor's timer
  // applies it.
  void updateGUI() { markDirty(kConfigViews); }

  // The configuration's page, and what opening the scope page does to the
  // scope (blank slots in place of the old trace).
  void setVisibleTab(ePage page);
  void blankScope();

  // Magnitudes of the two crossover bands at the normalised frequencies
  // (i/n)^2 * 0.5, i = 0..n-1.
  void provideFreqCurve(Rawnfield::BandId band, double* out, int n) const;

  // What the filter-type menus show and mark.
  std::string getFilterTypeText(Rawnfield::DropDownListFilterTypes which) const;
  std::string getFilterShortText(Rawnfield::DropDownListFilterTypes which) const;
  int getFxFilterType(Rawnfield::DropDownListFilterTypes which) const;

  // "NN: name" of the current preset, NN its number from 1.
  std::string GetCurrentPresetString();

  // The scope's settings live in the configuration record.
  // While frozen the block captures nothing; unfreezing leaves a gap of 20
  // blank slots between the old trace and the new.
  void setFreeze(bool freeze);
  // Ten percent per step, within 10..500 %; the new zoom.
  double zoomScope(bool zoomIn, double steps);
  double getScopeZoom() const;
  Rawnfield::eRnScopeDrawMode getDrawMode() const;
  void setDrawMode(Rawnfield::eRnScopeDrawMode mode);
  bool doDrawInputSignal() const;
  bool doDrawOutputSignal() const;
  void setDrawInputSignal(double v);
  void setDrawOutputSignal(double v);

  // The type of the master curve.
  Rawnfield::Types::eDistortionType getDistortionType() const;

  // Curve actions: applied at once while no blocks run, otherwise by the
  // next block.
  void distoCurveAction(Rawnfield::Types::eDistoCurveAction action);
  std::string GetLastSelectedDistoCurveFile() const;
  // Takes the drawn curve into the three curves (the next block does it
  // while blocks run).
  void updateDistoCurveValuesFromGUI();
  // The same at once, for a host that hands the drawn curve over between
  // blocks on the audio thread (the LV2 plug-in): a block that holds its
  // output through a program change would take it only later.
  void takeDrawnCurve();
  // True whenever audio blocks may run.
  bool isPlaying() const { return mActive.load(std::memory_order_acquire); }

  std::string GetLastSelectedProgramFile() const;

  // What a program or curve file action came to. done: the file was saved,
  // loaded or imported. message: what the user is told ("" for nothing);
  // an action that was done with a message fell short in part (a program
  // file incomplete or its curve unreadable, a path too long to remember).
  // reason: why it failed or fell short, as the message gives it ("; "
  // between two reasons).
  struct FileOutcome {
    bool done = false;
    std::string message;
    std::string reason;
  };
  enum eCurveExport { kCsvExport, kWaveExport, kCodeExport };
  // The file actions; the editor shows their message in a box. A failed
  // action changes nothing, and its file is not remembered as the last one
  // (nor is a path longer than the configuration holds).
  // A path that fails its kind's extension test does nothing and says
  // nothing.
  FileOutcome saveProgramFile(const std::string& path);
  FileOutcome loadProgramFile(const std::string& path);
  FileOutcome importCurveFile(const std::string& path, bool wave);
  FileOutcome exportCurveFile(const std::string& path, eCurveExport kind);

  // The same files read on their own, on any thread, without an effect: what
  // loading or importing them would take in, and what it would say (a file
  // that is not done gives nothing).
  // A program file: its program, its curve when it holds one that reads,
  // and the configuration loading it leaves, from the live one given.
  struct ProgramFile {
    Rawnfield::HarshbloomProgram program;
    bool hasCurve = false;
    double curve[kCurveSize];
    Rawnfield::PlugConfig config;
  };
  static FileOutcome readProgramFile(const std::string& path, const Rawnfield::PlugConfig& live,
                                     ProgramFile* out);
  // A curve file: its kCurveSize values into curve.
  static FileOutcome readCurveFile(const std::string& path, bool wave, double* curve);

  // Curves and meters.
  // Shows the master curve in the curve editor and refreshes both pictures.
  void updateDistoCurveDisplay();
  // Draws the four curve pictures afresh from the units.
  void refreshCurvePictures();
  // Peak levels back to 0: at once while inactive, else by the next block.
  void ResetMaxLevels();
  // The Reset button: as above, and counted, so that an editor whose
  // displays show a plug-in running elsewhere can pass it on.
  void resetMaxLevelsFromEditor();
  unsigned editorResets() const { return mEditorResets.load(std::memory_order_relaxed); }
  double GetMaxSampleValue() const;
  // The about page's level meters (0..1).
  double getLevel(int channel) const;
  // The displays' measurements as the plug-in's editor carries them between
  // two copies of the effect: the two peaks, the two levels, then the scope
  // entries written since *cursor (a write counter; four values each, dry
  // left and right, out left and right). Returns the count written to out
  // (up to capacity; no allocation, for the audio thread).
  int readMeters(uint16_t* cursor, float* out, int capacity) const;
  // The editor's copy takes what readMeters gave.
  void takeMeters(const float* values, int count);
  std::string getTechHostOsInfoString();
  void onTempoChanged() { markDirty(kHostInfoText); }
  // Called by the level eyes while no blocks run: on the about page the
  // meters fall as they would over silence.
  void updateVuMeters();

  // The curve editor's drawn curve belongs to the editor,  // which attaches it here (and detaches it with null before destroying it).
  void setCurveEditor(Rawnfield::DrawnCurve* curve);
  Rawnfield::DrawnCurve* getCurveEditor() const { return mCurveEditor; }
  const Rawnfield::CircularBuffer<Rawnfield::Types::VisSample>& getScopeRing() const {
    return mScope;
  }
  bool isScopeFrozen() const { return mFreeze.load(std::memory_order_relaxed); }
  // Takes a display's redraw flag: true once per request.
  bool takeDirty(eDisplay which);
  bool isDirty(eDisplay which) const;
  // A copy of a value text, taken under the mutex.
  std::string getValueText(eValueText which) const;
  bool takeTextChanged(eValueText which);
  // An editor that opens takes every text afresh.
  void markTextChanged(eValueText which);
  int getCurveView() const { return mCurveView.load(std::memory_order_relaxed); }
  bool isLimiterLevelGrayed() const { return mLimiterGrayed.load(std::memory_order_relaxed); }
  // Curve pictures for the two curve controls, written under the mutex:
  // read them while holding GetMutex().
  double* getDistoCurvePicture() { return mDistoCurvePicture; }        // 133 points
  double* getDistoPreviewPicture() { return mDistoPreviewPicture; }    // 120
  double* getShaperCurvePicture() { return mShaperCurvePicture; }      // 133
  double* getShaperPreviewPicture() { return mShaperPreviewPicture; }  // 120

  // The live program and configuration, and the units, for reading (under
  // the mutex while blocks may run).
  const Rawnfield::RNFxProgram& getProgram() const { return mLiveProgram.getProgram(); }
  const Rawnfield::PlugConfig& getConfig() const { return mConfig; }
  const Rawnfield::VersionInfo& getVersionInfo() const { return mVersionInfo; }
  const Rawnfield::DistoFxUnit& getDistoFx() const { return mDistoFx; }
  const Rawnfield::FilterUnit& getFilterUnit() const { return mFilter; }
  const Rawnfield::Eq4Band& getDistoBandEq() const { return mDistoBandEq; }
  const Rawnfield::SubBandProcessor& getSubBandProcessor() const { return mSubBand; }
  const Rawnfield::InputProcessor& getInputProcessor() const { return mInput; }
  const Rawnfield::Saturator& getOutputSaturator() const { return mOutputSaturator; }
  const Rawnfield::DumpExpand& getDumpExpand() const { return mDumpExpand; }
  const Rawnfield::SoftClipper& getSoftClipper() const { return mSoftClipper; }
  const Rawnfield::HqFilterUnit& getHqFilterUnit() const { return mHqFilter; }
  static constexpr int numOversamplers() { return kNumOversamplers; }
  const Rawnfield::Oversampler& getOversampler(int i) const { return mOversamplers[i]; }
  const Rawnfield::Smoother& getPanSmoother() const { return mPanSmoother; }
  const Rawnfield::Smoother& getVolumeSmoother() const { return mVolumeSmoother; }
  const Rawnfield::Smoother& getDryWetSmoother() const { return mDryWetSmoother; }
  const Rawnfield::Smoother& getBypassSmoother() const { return mBypassSmoother; }
  const Rawnfield::EnvFollower& getLevelFollower() const { return mLevelFollower; }
  Rawnfield::Types::eDistoCurveAction getPendingCurveAction() const {
    return static_cast<Rawnfield::Types::eDistoCurveAction>(mPendingCurveAction.load());
  }

private:
  void init();
  void createPresetChunks();
  // How a state chunk is read: as UnserializeState reads it (a preset
  // slot's chunk keeps the configuration and, while blocks run, is
  // settled), or as loadState reads one.
  enum eStateLoad { kStateByChunk, kStateAsSession, kStateAsProgram };
  int unserializeState(ByteChunk* chunk, int startPos, eStateLoad how);
  void registerParameters();

  // The block, on at most mWorkFrames frames. A piece that is not live only
  // moves the chain: no curve edits, meters, displays or program fades.
  void processPiece(const double* inL, const double* inR, double* outL, double* outR, int n,
                    bool live = true);
  void runEffectUnits(double** fx, int n, bool live);
  // The end of a live piece: clamp, meters, displays, the last output kept.
  void finishPiece(double** dry, double** out, int n);

  // Preset and program changes while blocks run (HarshbloomProgramChange.cpp),
  // all under the mutex. begin before the first new value goes in, end once
  // the last is in: in between, and until the chain has then settled, the
  // blocks hear nothing of it, whenever they run; the filters start from
  // silence at both.
  void beginProgramChange();
  void endProgramChange();
  void restartSettling();
  // The block's share of the settling: the chain on silence for up to
  // `frames` frames; clears mSettling and starts the fade-in once settled.
  void settleProgramChange(long frames);
  // The chain on silence for up to `frames` more frames (as pieces of at
  // most a block); true once it has settled or reached the cap.
  bool runSettling(long frames, bool underway);
  void resetSettlingFilters();
  // The held output's fade begins, unless a change before it still
  // settles.
  void holdOutput();
  // The lent chain's settling, on the thread that borrowed it; gives it
  // back.
  void settleLent();
  // At a live piece: false while the chain is lent or its new program not
  // yet due (the piece then holds the output: holdPiece); true once it
  // plays, from this piece on with the new program's fade-in.
  bool takeLentChainBack(int n);
  void holdPiece(const double* inL, const double* inR, double* outL, double* outR, int n);
  bool settleStatesStill() const;
  // The held output crossfaded into the new program's, in place in out (its
  // contents are ignored unless the chain ran).
  void fadeProgramChange(double** out, int n, bool chainRan);
  void limitAndDetectMaxLevels(double** out, int n);
  void updateDisplays(double** dry, double** out, int n);

  // Sets a parameter from a plain value within its range; only the
  // high-quality filter may take a NaN (its default).
  void setParamValue(int paramIdx, double v);
  // The curve, when given, goes to the three chains. Takes the mutex.
  void applyProgram(const Rawnfield::HarshbloomProgram& program, const double* curve);
  void applyCurveAction(Rawnfield::Types::eDistoCurveAction action);
  // The drawn curve into the three curves (the plug-in mutex held).
  void copyDrawnCurve();
  void showDistortionPictures();
  void showShaperPictures();
  void clearMaxLevels();
public:
  // Raises a display's redraw flag.
  void markDirty(eDisplay which) { mDirty[which].store(true, std::memory_order_release); }

private:
  void setValueText(eValueText which, const char* text);

  Rawnfield::VersionInfo mVersionInfo;
  // The live program record (inside a program, whose tag table maps the
  // parameter indices onto it).
  Rawnfield::HarshbloomProgram mLiveProgram;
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
  // Five oversamplers, all prepared by Reset; the block runs only the
  // output saturator's and the limiter's, the other three stay idle.
  enum { kSaturatorOversampler = 0, kClipperOversampler = 1, kNumOversamplers = 5 };
  Rawnfield::Oversampler mOversamplers[kNumOversamplers];
  // One file action at a time; files are read and written without the
  // plug-in mutex.
  std::mutex mFileMutex;

  double mDistoCurvePicture[kCurvePicturePoints] = {};
  double mDistoPreviewPicture[kPreviewPicturePoints] = {};
  double mShaperCurvePicture[kCurvePicturePoints] = {};
  double mShaperPreviewPicture[kPreviewPicturePoints] = {};
  Rawnfield::CircularBuffer<Rawnfield::Types::VisSample> mScope;
  uint32_t mCapturePhase = 0;  // samples since the scope's last capture
  Rawnfield::DrawnCurve* mCurveEditor = nullptr;

  // Work buffers, grown by Reset only. The raw pair is the sub-band
  // processor's own copy of the input, which it changes in place.
  Rawnfield::WorkBuffer mDry[2], mFx[2], mRaw[2], mSilence, mSpare[2];
  int mWorkFrames = 0;

  // Preset changes: while one is under way and until the chain has settled
  // on silence (into its own output pair), the block holds the output it
  // last put out (mLastOut) and fades it out; then the new program fades in.
  struct SettleRange {  // of the settling chain's output over a window
    void add(double x);
    void restart() { lo = hi = peak = 0.0, count = 0; }
    double last = 0.0, lo = 0.0, hi = 0.0, peak = 0.0;
    long count = 0;
    bool primed = false;  // last holds a sample
  };
  bool mSettling = false;
  int mChangesUnderway = 0;  // begun and not yet ended
  // The chain lent to the thread that prepares a change (lendChain).
  enum eChainOwner : int { kChainPlays = 0, kChainLent, kChainBack };
  std::atomic<int> mChain{kChainPlays};
  long mLentSettledFrames = 0;  // written before the chain comes back
  long mLentShare = 0;          // frames of settling a block stands for
  long mSettleCredit = 0;       // what the blocks would have settled since
  std::atomic<int> mLastPiece{0};
  Rawnfield::WorkBuffer mHoldDry[2];  // the input while the output is held
  // One change made off the audio thread at a time.
  std::mutex mChangeMutex;
  long mSettledFrames = 0;
  SettleRange mSettleRange[2];
  Rawnfield::WorkBuffer mSettleOut[2];
  double mLastOut[2] = {0.0, 0.0};
  double mHeldOut[2] = {0.0, 0.0};
  int mHoldFrame = -1;    // frames into the held output's fade; -1: none
  int mFadeInFrame = -1;  // frames into the new program's fade-in; -1: none

  std::atomic<double> mMaxLevel[2];
  std::atomic<double> mLevel[2];
  std::atomic<bool> mMaxLevelResetRequest{false};
  std::atomic<unsigned> mEditorResets{0};
  std::atomic<int> mPendingCurveAction{Rawnfield::Types::kNoCurveAction};
  std::atomic<bool> mActive{false};
  std::atomic<bool> mFreeze{false};
  double mLastTempo = 120.0;

  std::atomic<bool> mDirty[kNumDisplays];
  std::atomic<int> mCurveView{kDistortionView};
  std::atomic<bool> mLimiterGrayed{false};
  char mValueTexts[kNumValueTexts][kValueTextSize] = {};
  std::atomic<bool> mTextChanged[kNumValueTexts];

  Rawnfield::PlugConfig mConfig;

  bool mHeadless = false;  // made without displays
};

// A new effect with its displays, on the first factory program's values.
Harshbloom* MakePlug();
