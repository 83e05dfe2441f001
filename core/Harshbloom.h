#pragma once

// The effect as the standalone program hosts it and as its editor sees it:
// the plug-in class on the framework's base. It holds the rooms of the
// effect and ties them together:
//   HarshbloomEngine    the sound (units, values, block);
//   HarshbloomParams, HarshbloomValueTexts
//                       the parameter table and what the editor writes of
//                       a value;
//   HarshbloomState, HarshbloomPrograms, HarshbloomFiles
//                       the state chunk, the factory programs, the program
//                       and curve files;
//   HarshbloomDisplays  meters, scope and pictures as data;
//   HarshbloomPictures  the curve pictures, drawn on the editor's thread
//                       from what the engine publishes;
//   HarshbloomChanges   the one path by which anything reaches the engine
//                       while its blocks run.
// The parameters (IFxBase) are the values as asked.
//
// Threads: the host's audio thread runs the blocks (ProcessDoubleReplacing)
// between OnActivate(true) and OnActivate(false), and takes no lock. Every
// other call comes from the program's main thread (or the tests' thread):
// values reach the blocks through atomics, curves through a pointer swap,
// programs (presets, states, program files) are prepared on the calling
// thread while the blocks lend the engine (HarshbloomChanges). The plug-in
// mutex only keeps the calls of other threads apart.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "HarshbloomChanges.h"
#include "HarshbloomDisplays.h"
#include "HarshbloomEngine.h"
#include "HarshbloomFiles.h"
#include "HarshbloomPictures.h"
#include "HarshbloomSizes.h"
#include "HarshbloomState.h"
#include "IFxBase.h"
#include "PlugConfig.h"
#include "VersionInfo.h"
#include "programs/HarshbloomProgram.h"

class Harshbloom : public IFxBase, public HarshbloomViews {
public:
  static constexpr int kNumParams = HarshbloomSizes::kNumParams;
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

  static constexpr double kMaxOutputLevel = HarshbloomEngine::kMaxOutputLevel;
  static constexpr double kMaxInputLevel = HarshbloomEngine::kMaxInputLevel;
  static constexpr double kEffectUnitsOffGain = HarshbloomEngine::kEffectUnitsOffGain;
  static constexpr double kProgramSettleSeconds = HarshbloomEngine::kProgramSettleSeconds;
  static constexpr int kProgramSettleSpeed = HarshbloomEngine::kProgramSettleSpeed;
  static constexpr double kProgramFadeSeconds = HarshbloomEngine::kProgramFadeSeconds;

  Harshbloom();
  ~Harshbloom() override;

  // Plug-in base.
  // Prepares every unit and work buffer for the current sample rate and
  // block size; run before the first block and after either changes, while
  // no block runs.
  void Reset() override;
  // The output smoothers' speeds, the pan and volume smoothers back at the
  // centre and unity, and the level follower's times and coefficients, as
  // construction leaves them. While no block runs.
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
  // A preset keeps the configuration (the editor's settings, the files
  // last read) and, while blocks run, is heard as a program change.
  int RestorePresetState(ByteChunk* chunk) override;
  // A whole state from a host that keeps it apart from the presets: its
  // configuration is taken too. With programChange, while blocks run, it is
  // heard as a program change, as a preset chosen then is.
  int loadState(ByteChunk* chunk, bool programChange);
  // The program as asked: values, curve, configuration and the current
  // preset's name.
  void captureState(HarshbloomState* state);
  // Takes a program in, whole (the configuration's numbers kept within
  // bounds and its version numbers left as they are, the values, the curve),
  // without the configuration (a preset), or only a curve file's curve and
  // path. kProgramChange: while blocks run, heard as a program change (the
  // blocks fade out, the chain settles, the program fades in), prepared on
  // the calling thread; kAtOnce: the values and the curve reach the next
  // block as they are. Without blocks both are taken at once.
  enum eStateParts { kWholeState, kProgramOnly, kCurveAndLastCurveFile };
  enum eChange { kAtOnce, kProgramChange };
  void takeState(const HarshbloomState& state, eStateParts parts, eChange change);
  // Only the configuration (as takeState takes it).
  void takeConfig(const Rawnfield::PlugConfig& config);
  bool CompareState(const unsigned char* data, int startPos) override;
  void PresetsChangedByHost() override;

  // The configuration's page, and what opening the scope page does to the
  // scope (blank slots in place of the old trace).
  void setVisibleTab(ePage page);
  void blankScope();

  // Magnitudes of the two crossover bands at the normalised frequencies
  // (i/n)^2 * 0.5, i = 0..n-1.
  void provideFreqCurve(Rawnfield::BandId band, double* out, int n) const;

  // The scope's settings live in the configuration record.
  // While frozen the block captures nothing; unfreezing leaves a gap of 20
  // blank slots between the old trace and the new.
  void setFreeze(bool freeze);
  // Ten percent per step, within 10..500 %; the new zoom.
  double zoomScope(bool zoomIn, double steps);
  void setDrawMode(Rawnfield::eRnScopeDrawMode mode);
  void setDrawInputSignal(double v);
  void setDrawOutputSignal(double v);

  // The type of the master curve.
  Rawnfield::Types::eDistortionType getDistortionType() const;

  // Curve actions: applied at once while no blocks run, otherwise by the
  // next block.
  void distoCurveAction(Rawnfield::Types::eDistoCurveAction action);
  std::string GetLastSelectedDistoCurveFile() const;
  // A curve as the editor draws it: kCurveSize values, taken by the next
  // block while blocks run (once the effect units run), at once otherwise.
  void setCurve(const double* curve);
  // The master curve as it was last drawn into the displays, kCurveSize
  // values, and the number of that drawing (HarshbloomDisplays::
  // curveRedraws): a curve from setCurve leaves the number as it was, so an
  // editor shows every curve but the one it drew.
  uint32_t readCurve(double* curve);
  // True whenever audio blocks may run.
  bool isPlaying() const { return mActive.load(std::memory_order_acquire); }

  std::string GetLastSelectedProgramFile() const;

  // What a program or curve file action came to (HarshbloomFiles).
  using FileOutcome = HarshbloomFiles::Outcome;
  using eCurveExport = HarshbloomFiles::eCurveExport;
  static constexpr eCurveExport kCsvExport = HarshbloomFiles::kCsvExport;
  static constexpr eCurveExport kWaveExport = HarshbloomFiles::kWaveExport;
  static constexpr eCurveExport kCodeExport = HarshbloomFiles::kCodeExport;
  // The file actions; the editor shows their message in a box. A failed
  // action changes nothing, and its file is not remembered as the last one
  // (nor is a path longer than the configuration holds).
  // A path that fails its kind's extension test does nothing and says
  // nothing.
  FileOutcome saveProgramFile(const std::string& path);
  FileOutcome loadProgramFile(const std::string& path);
  FileOutcome importCurveFile(const std::string& path, bool wave);
  FileOutcome exportCurveFile(const std::string& path, eCurveExport kind);

  // The same files read on their own (HarshbloomFiles).
  using ProgramFile = HarshbloomFiles::ProgramFile;
  static FileOutcome readProgramFile(const std::string& path, const Rawnfield::PlugConfig& live,
                                     ProgramFile* out) {
    return HarshbloomFiles::readProgramFile(path, live, out);
  }
  static FileOutcome readCurveFile(const std::string& path, bool wave, double* curve) {
    return HarshbloomFiles::readCurveFile(path, wave, curve);
  }

  // Curves and meters.
  // Shows the master curve in the curve editor and refreshes both pictures.
  void updateDistoCurveDisplay();
  // Draws the four curve pictures afresh from the units.
  void refreshCurvePictures();
  // Peak levels back to 0: at once while inactive, else by the next block.
  void ResetMaxLevels();
  // Called by the level eyes while no blocks run: on the about page the
  // meters fall as they would over silence.
  void updateVuMeters();

  // Takes a display's redraw flag: true once per request. The curve
  // editor's and the preview's first bring their pictures (and the drawn
  // curve) up to date.
  bool takeDirty(eDisplay which);
  // Curve pictures for the two curve controls, as the displays' flags last
  // brought them (on the editor's thread).
  double* getDistoCurvePicture() { return mDistoCurvePicture; }        // 133 points
  double* getDistoPreviewPicture() { return mDistoPreviewPicture; }    // 120
  double* getShaperCurvePicture() { return mShaperCurvePicture; }      // 133
  double* getShaperPreviewPicture() { return mShaperPreviewPicture; }  // 120

  // The live program and configuration, and the units, for reading while
  // no block runs.
  const Rawnfield::RNFxProgram& getProgram() const { return mEngine.program(); }
  const Rawnfield::PlugConfig& getConfig() const { return mConfig; }
  const Rawnfield::VersionInfo& getVersionInfo() const { return mVersionInfo; }
  const HarshbloomEngine& engine() const { return mEngine; }
  // The instance's quality (HarshbloomEngine::eQuality): part of no
  // program. The kept program and the host's state carry it in the
  // configuration's first spare text ("Quality=Alias-free"; empty for
  // Classic), which releases before it carry along unread, so that they
  // play such a state in Classic and a state they wrote opens in Classic
  // here. The engine takes it at the start of the next block it plays
  // itself.
  void setQuality(int quality);
  int quality() const { return mQuality.load(std::memory_order_relaxed); }
  static constexpr const char* kAliasFreeText = "Quality=Alias-free";
  const HarshbloomDisplays& displays() const { return mDisplays; }
  const Rawnfield::DistoFxUnit& getDistoFx() const { return mEngine.distoFx(); }
  const Rawnfield::FilterUnit& getFilterUnit() const { return mEngine.filterUnit(); }
  const Rawnfield::Eq4Band& getDistoBandEq() const { return mEngine.distoBandEq(); }
  const Rawnfield::SubBandProcessor& getSubBandProcessor() const {
    return mEngine.subBandProcessor();
  }
  const Rawnfield::InputProcessor& getInputProcessor() const { return mEngine.inputProcessor(); }
  const Rawnfield::Saturator& getOutputSaturator() const { return mEngine.outputSaturator(); }
  const Rawnfield::DumpExpand& getDumpExpand() const { return mEngine.dumpExpand(); }
  const Rawnfield::SoftClipper& getSoftClipper() const { return mEngine.softClipper(); }
  const Rawnfield::HqFilterUnit& getHqFilterUnit() const { return mEngine.hqFilterUnit(); }
  static constexpr int numOversamplers() { return HarshbloomEngine::numOversamplers(); }
  const Rawnfield::Oversampler& getOversampler(int i) const { return mEngine.oversampler(i); }
  const Rawnfield::Smoother& getPanSmoother() const { return mEngine.panSmoother(); }
  const Rawnfield::Smoother& getVolumeSmoother() const { return mEngine.volumeSmoother(); }
  const Rawnfield::Smoother& getDryWetSmoother() const { return mEngine.dryWetSmoother(); }
  const Rawnfield::Smoother& getBypassSmoother() const { return mEngine.bypassSmoother(); }
  const Rawnfield::EnvFollower& getLevelFollower() const { return mEngine.levelFollower(); }
  // The oldest curve action on its way to the blocks, kNoCurveAction for
  // none.
  Rawnfield::Types::eDistoCurveAction getPendingCurveAction() const {
    return static_cast<Rawnfield::Types::eDistoCurveAction>(mChanges.pendingCurveAction());
  }
  HarshbloomChanges& changes() { return mChanges; }

private:
  void init();
  void createPresetChunks();
  // How a state chunk is read: a preset slot's (RestorePresetState), a
  // session's (UnserializeState, loadState) or a program's (loadState).
  enum eStateLoad { kStateAsPreset, kStateAsSession, kStateAsProgram };
  int unserializeState(ByteChunk* chunk, int startPos, eStateLoad how);
  void registerParameters();

  // Sets a parameter from a plain value within its range; only the
  // high-quality filter may take a NaN (its default).
  void setParamValue(int paramIdx, double v);
  // A program file's program, and its curve when given.
  void applyProgram(const Rawnfield::HarshbloomProgram& program, const double* curve);
  // The parameters' values (plain, within range) into the engine as one
  // program, with a curve or none.
  void takeProgram(const double* curve, eChange change);
  // The pictures drawn on this thread (when what they show changed) and
  // copied for the curve controls.
  void copyPictures();
  // The configuration's page and zoom, as the displays measure for them.
  void showConfig();

  // Parameter dispatch: the value within its range to the engine (at the
  // next block while blocks run), then what shows it.
  void InternalParamChange(int paramIdx);
  void NotifyGUIChange(int paramIdx);
  // The displays a parameter drives, without the editor's control.
  void showParameter(int paramIdx);
  // Asks the editor to re-read the configuration record; the editor's timer
  // applies it.
  void updateGUI() { markDirty(kConfigViews); }
  // Raises a display's redraw flag.
  void markDirty(eDisplay which) { mDisplays.markDirty(which); }

  Rawnfield::VersionInfo mVersionInfo;
  HarshbloomDisplays mDisplays{true};
  HarshbloomEngine mEngine{&mDisplays};
  HarshbloomChanges mChanges{mEngine};
  // Used under the plug-in mutex.
  HarshbloomPictures mPictures;
  std::atomic<int> mQuality{HarshbloomEngine::kClassic};
  // One file action at a time; files are read and written without the
  // plug-in mutex.
  std::mutex mFileMutex;

  std::atomic<bool> mActive{false};
  double mLastTempo = 120.0;

  double mDistoCurvePicture[kCurvePicturePoints] = {};
  double mDistoPreviewPicture[kPreviewPicturePoints] = {};
  double mShaperCurvePicture[kCurvePicturePoints] = {};
  double mShaperPreviewPicture[kPreviewPicturePoints] = {};

  Rawnfield::PlugConfig mConfig;
};

// A new effect with its displays, on the first factory program's values.
Harshbloom* MakePlug();
