#pragma once

// The editor's model: everything the editor shows and everywhere its edits
// go. The editor reads the parameters (values, names, programs) through a
// plug-in base, works its value texts out from them (HarshbloomValueTexts),
// and takes the rest from here: the configuration (page, scope settings,
// last files), the display data (curve pictures, band curves, scope,
// meters) and the redraw requests. What the user does that is not a
// parameter value comes here as one request each.
//
// Two models: the standalone program's over its own effect core
// (HarshbloomCoreModel), and the plug-in editor's, fed only by the plug-in's
// port events and messages (lv2/). Main thread only.

#include <string>

#include "CircularBuffer.h"
#include "DistoTypes.h"
#include "HarshbloomDisplays.h"
#include "HarshbloomState.h"
#include "HarshbloomValueTexts.h"
#include "PlugConfig.h"
#include "UiInterface.h"
#include "VersionInfo.h"

class IFxBase;
class KIT_Mutex;
namespace Rawnfield {
class DrawnCurve;
}

class HarshbloomModel : public HarshbloomViews {
public:
  // What a file action came to: done or not, and what the user is told
  // ("" for nothing).
  struct Answer {
    bool done = false;
    std::string message;
  };
  enum eFileAction { kLoadProgram = 0, kSaveProgram, kImportCurve, kExportCurve };
  enum eCurveExport { kCsvExport = 0, kWaveExport, kCodeExport };
  // Whoever shows the answers: the editor.
  class Listener {
  public:
    virtual ~Listener() {}
    virtual void fileAnswered(eFileAction action, const Answer& answer) = 0;
  };

  virtual ~HarshbloomModel() {}
  void setListener(Listener* listener) { mListener = listener; }

  // ---- The parameters
  // The plug-in base that holds the parameters, their names and the
  // programs: the controls read and set values through it (its host hears
  // of the user's values and gestures).
  virtual IFxBase& plug() = 0;
  // A parameter's value where the step buttons read it, kept current with
  // the parameter: the distortion type, its interpolation and the dynamic
  // shaper's mode.
  virtual const double& heldValue(int param) const = 0;
  // What the value texts need besides the values.
  virtual HarshbloomValueTexts::Context textContext() const = 0;

  // ---- The program
  virtual const Rawnfield::PlugConfig& config() const = 0;
  virtual const Rawnfield::VersionInfo& versionInfo() const = 0;
  // A factory program chosen, or the current one named anew.
  virtual void choosePreset(int index) = 0;
  // The program `step` on from the current one (back when negative).
  virtual void stepPreset(int step) = 0;
  virtual void renameProgram(const char* name) = 0;

  // ---- Display data
  // The four curve pictures (kCurvePicturePoints or kPreviewPicturePoints
  // values each), which stay where they are; read them holding the lock
  // when there is one.
  struct Pictures {
    const double* distoCurve;
    const double* distoPreview;
    const double* shaperCurve;
    const double* shaperPreview;
    KIT_Mutex* lock;
  };
  virtual Pictures pictures() = 0;
  // Which of the two curves the curve editor shows in front (eCurveView).
  virtual int curveView() const = 0;
  // Magnitudes of a crossover band at the normalised frequencies
  // (i/n)^2 * 0.5, i = 0..n-1.
  virtual void bandCurve(Rawnfield::BandId band, double* out, int n) const = 0;
  virtual const Rawnfield::CircularBuffer<Rawnfield::Types::VisSample>& scope() const = 0;
  // The about page's levels (0..1) and the louder peak behind MAX LEVEL.
  virtual double level(int channel) const = 0;
  virtual double maxLevel() const = 0;
  // True while audio blocks run; otherwise idleMeters, called now and then,
  // lets the meters fall as they would over silence.
  virtual bool isPlaying() const = 0;
  virtual void idleMeters() = 0;
  // A display's redraw request: true once per request.
  virtual bool takeDirty(eDisplay which) = 0;

  // ---- Edits
  // The visible page (the configuration keeps it); the scope page's trace
  // starts blank.
  virtual void setPage(ePage page) = 0;
  virtual void blankScope() = 0;
  virtual void setFreeze(bool freeze) = 0;
  // Ten percent per step, within 10..500 %; the new zoom.
  virtual double zoomScope(bool zoomIn, double steps) = 0;
  virtual void setDrawMode(Rawnfield::eRnScopeDrawMode mode) = 0;
  virtual void setDrawInputSignal(double v) = 0;
  virtual void setDrawOutputSignal(double v) = 0;
  // The curve the user draws (null when the curve editor goes away); the
  // model shows the effect's curve in it and takes it when drawn.
  virtual void attachDrawnCurve(Rawnfield::DrawnCurve* curve) = 0;
  virtual void curveDrawn() = 0;
  virtual void curveAction(Rawnfield::Types::eDistoCurveAction action) = 0;
  // The Reset of MAX LEVEL.
  virtual void resetPeaks() = 0;
  // The instance's quality (HarshbloomEngine::eQuality: 0 Classic, 1
  // Alias-free), which no program holds.
  virtual int quality() const { return 0; }
  virtual void setQuality(int) {}
  // The files: answered through the listener, at once or later. A path
  // its action does not take (by its extension) is answered with nothing.
  virtual void loadProgramFile(const std::string& path) = 0;
  virtual void saveProgramFile(const std::string& path) = 0;
  virtual void importCurveFile(const std::string& path, bool wave) = 0;
  virtual void exportCurveFile(const std::string& path, eCurveExport kind) = 0;

protected:
  void answer(eFileAction action, const Answer& a) {
    if (mListener) mListener->fileAnswered(action, a);
  }

private:
  Listener* mListener = nullptr;
};
