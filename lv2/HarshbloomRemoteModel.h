#pragma once

// The editor's model of the plug-in that runs elsewhere, in the plug-in's
// editor module: fed only by what the host and the plug-in tell the editor
// (port values, the program, the pictures and the meters), it passes each
// edit on once, parameter values and gestures through the host callbacks
// of its plug-in base (the host's ports), everything else as one message
// through its sink. It holds parameters, a program and display data, and
// no effect: no engine, no unit, no filter design. Main thread only.

#include <memory>
#include <string>

#include "HarshbloomModel.h"
#include "HarshbloomSizes.h"
#include "IFxBase.h"

class HarshbloomRemoteModel : public HarshbloomModel {
public:
  // Where the edits that are no parameter value go: the plug-in.
  class Sink {
  public:
    virtual ~Sink() {}
    // The distortion curve as the user drew it, kCurveSize values.
    virtual void sendCurve(const double* values, int count) = 0;
    virtual void sendCurveAction(int action) = 0;
    // A factory program chosen, the program's new name.
    virtual void sendProgram(int index) = 0;
    virtual void sendName(const char* name) = 0;
    // The page and scope settings (kViewSize values: page, draw mode, draws
    // input, draws output, zoom), whenever one of them changes.
    virtual void sendView(const double* view, int count) = 0;
    // The Reset of the peaks, numbered from 1: the plug-in's meters say
    // the number of the last one they have taken.
    virtual void sendPeakReset(int number) = 0;
    // A file for the plug-in to read (a program file, or a curve file).
    virtual void sendFile(bool program, const std::string& path) = 0;
    // The plug-in's program, asked for when a new distortion type has
    // brought a curve the editor has not seen.
    virtual void askProgram() = 0;
    // The instance's quality, for the plug-in's quality port.
    virtual void sendQuality(int) {}
  };
  static constexpr int kViewSize = 5;
  static constexpr int kCurveSize = HarshbloomSizes::kCurveSize;
  // Seconds the peaks of before a Reset are left out for, at most, while
  // the plug-in has not said it took it.
  static constexpr double kResetAnswerWait = 1.0;

  explicit HarshbloomRemoteModel(Sink* sink);
  ~HarshbloomRemoteModel() override;

  // ---- What the host and the plug-in tell
  // A parameter's value as a host's port gives it, already in the
  // parameter's range: shown, and told to nobody.
  void takeValue(int param, double value);
  // The plug-in's program: its state chunk, its name (null for none), the
  // rate it runs at (0 for unknown). Every value, the curve and the name;
  // the configuration too, except the page and scope settings once the
  // editor has its own. False, with nothing changed, for a chunk that does
  // not read.
  bool takeProgram(const unsigned char* chunk, size_t size, const char* name, double rate);
  // The curve pictures (any of them null: left as they are), the two bands'
  // curves (points values each, the sub band's first) and the curve view
  // (-1: left as it is).
  void takePictures(const double* distoCurve, const double* distoPreview,
                    const double* shaperCurve, const double* shaperPreview, const double* bands,
                    int points, int view);
  // The meters: the two peaks, the two levels, four values per scope entry
  // (dry left, dry right, out left, out right), with the number of the
  // last Reset the plug-in took, at a time in seconds.
  void takeMeters(const float* values, int count, int resetTaken, double now);
  // The plug-in's answer to a file the editor sent.
  void tellFile(eFileAction action, bool done, const std::string& message) {
    answer(action, {done, message});
  }

  // ---- HarshbloomModel
  IFxBase& plug() override;
  const double& heldValue(int param) const override;
  HarshbloomValueTexts::Context textContext() const override;
  const Rawnfield::PlugConfig& config() const override { return mConfig; }
  const Rawnfield::VersionInfo& versionInfo() const override { return mVersion; }
  void choosePreset(int index) override;
  void stepPreset(int step) override;
  void renameProgram(const char* name) override;
  Pictures pictures() override;
  int curveView() const override { return mView; }
  void bandCurve(Rawnfield::BandId band, double* out, int n) const override;
  const Rawnfield::CircularBuffer<Rawnfield::Types::VisSample>& scope() const override {
    return mScope;
  }
  double level(int channel) const override;
  double maxLevel() const override;
  // The plug-in's meters fall by themselves: the editor's part in it is
  // that of a program whose blocks do not run here.
  bool isPlaying() const override { return false; }
  void idleMeters() override {}
  bool takeDirty(eDisplay which) override;
  void setPage(ePage page) override;
  void blankScope() override;
  void setFreeze(bool freeze) override;
  double zoomScope(bool zoomIn, double steps) override;
  void setDrawMode(Rawnfield::eRnScopeDrawMode mode) override;
  void setDrawInputSignal(double v) override;
  void setDrawOutputSignal(double v) override;
  void attachDrawnCurve(Rawnfield::DrawnCurve* curve) override;
  void curveDrawn() override;
  void curveAction(Rawnfield::Types::eDistoCurveAction action) override;
  void resetPeaks() override;
  int quality() const override { return mQuality; }
  void setQuality(int quality) override {
    mQuality = quality ? 1 : 0;
    mSink->sendQuality(mQuality);
  }
  // The quality port as the host shows it: shown, told to nobody.
  void takeQuality(int quality) { mQuality = quality ? 1 : 0; }
  void loadProgramFile(const std::string& path) override;
  void saveProgramFile(const std::string& path) override;
  void importCurveFile(const std::string& path, bool wave) override;
  void exportCurveFile(const std::string& path, eCurveExport kind) override;

  // The program the editor shows: values, curve, configuration and name.
  void programOf(HarshbloomState* state);

private:
  int mQuality = 0;
  class Params;
  friend class Params;

  // A value has changed (from the host, the plug-in or the user): what it
  // drives is shown.
  void valueChanged(int param);
  void markDirty(eDisplay which) { mDirty[which] = true; }
  void showCurveView(eCurveView view);
  // The curve into the drawing, which the user's next stroke starts from.
  void showCurveInDrawing();
  // The page and scope settings as the plug-in takes them.
  void viewOf(double* view) const;
  void sendView();
  // The factory program a name is, or -1.
  int factoryProgram(const char* name);

  Sink* mSink;
  std::unique_ptr<Params> mParams;
  double mHeld[HarshbloomState::kNumParams] = {};
  double mCurve[kCurveSize];
  Rawnfield::PlugConfig mConfig;
  Rawnfield::VersionInfo mVersion;
  Rawnfield::DrawnCurve* mDrawn = nullptr;

  double mPictures[4][kCurvePicturePoints] = {};
  int mView = kDistortionView;
  std::unique_ptr<double[]> mBands;
  int mBandPoints = 0;
  Rawnfield::CircularBuffer<Rawnfield::Types::VisSample> mScope;
  bool mFrozen = false;
  double mPeak[2] = {0.0, 0.0};
  double mLevel[2] = {0.0, 0.0};
  int mResetNumber = 0;
  bool mResetWaiting = false;
  double mResetAt = -1.0;  // the first meters' time after a Reset; -1: none yet
  bool mDirty[kNumDisplays] = {};
  // Taking the plug-in's program in: its values ask for nothing.
  bool mTakingProgram = false;

  // The page and scope settings last sent, and whether the plug-in's have
  // been taken (from then on the editor's own stand).
  double mViewSent[kViewSize] = {};
  bool mViewTaken = false;
};
