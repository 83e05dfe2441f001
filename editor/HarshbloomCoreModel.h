#pragma once

// The editor's model over an effect core in the same program (the
// standalone program's): the core holds the parameters, the configuration
// and the display data, and takes every edit itself. The core outlives the
// model.

#include "Harshbloom.h"
#include "HarshbloomModel.h"

class HarshbloomCoreModel : public HarshbloomModel {
public:
  explicit HarshbloomCoreModel(Harshbloom& fx) : mFx(fx) {}

  Harshbloom& fx() const { return mFx; }

  IFxBase& plug() override;
  const double& heldValue(int param) const override;
  HarshbloomValueTexts::Context textContext() const override;

  const Rawnfield::PlugConfig& config() const override { return mFx.getConfig(); }
  const Rawnfield::VersionInfo& versionInfo() const override { return mFx.getVersionInfo(); }
  void choosePreset(int index) override;
  void stepPreset(int step) override;
  void renameProgram(const char* name) override;

  Pictures pictures() override;
  int curveView() const override { return mFx.displays().curveView(); }
  void bandCurve(Rawnfield::BandId band, double* out, int n) const override {
    mFx.provideFreqCurve(band, out, n);
  }
  const Rawnfield::CircularBuffer<Rawnfield::Types::VisSample>& scope() const override {
    return mFx.displays().scope();
  }
  double level(int channel) const override { return mFx.displays().level(channel); }
  double maxLevel() const override { return mFx.displays().maxSampleValue(); }
  bool isPlaying() const override { return mFx.isPlaying(); }
  void idleMeters() override { mFx.updateVuMeters(); }
  bool takeDirty(eDisplay which) override;

  void setPage(ePage page) override { mFx.setVisibleTab(page); }
  void blankScope() override { mFx.blankScope(); }
  void setFreeze(bool freeze) override { mFx.setFreeze(freeze); }
  double zoomScope(bool zoomIn, double steps) override { return mFx.zoomScope(zoomIn, steps); }
  void setDrawMode(Rawnfield::eRnScopeDrawMode mode) override { mFx.setDrawMode(mode); }
  void setDrawInputSignal(double v) override { mFx.setDrawInputSignal(v); }
  void setDrawOutputSignal(double v) override { mFx.setDrawOutputSignal(v); }
  void attachDrawnCurve(Rawnfield::DrawnCurve* curve) override;
  void curveDrawn() override;
  void curveAction(Rawnfield::Types::eDistoCurveAction action) override {
    mFx.distoCurveAction(action);
  }
  void resetPeaks() override { mFx.ResetMaxLevels(); }
  int quality() const override { return mFx.quality(); }
  void setQuality(int quality) override { mFx.setQuality(quality); }
  void loadProgramFile(const std::string& path) override;
  void saveProgramFile(const std::string& path) override;
  void importCurveFile(const std::string& path, bool wave) override;
  void exportCurveFile(const std::string& path, eCurveExport kind) override;

private:
  void tell(eFileAction action, const Harshbloom::FileOutcome& outcome);
  // The effect's curve into the drawing, when it has been drawn anew since
  // (or always), and never over a stroke not yet handed over.
  void showCurveInDrawing(bool always);

  Harshbloom& mFx;
  Rawnfield::DrawnCurve* mDrawn = nullptr;
  uint32_t mShown = 0;  // the effect's drawing of its curve last shown
};
