#pragma once

// The effect's editor: the three pages of controls over the editor's model
// (HarshbloomModel). It shows the model's parameters, the value texts it
// works out from them, the curves, scope and meters the model holds, and
// passes on what the user does: parameters through the model's plug-in
// base, everything else as one request to the model each.
//
// The editor owns its surface and the controls on it; the model outlives
// the editor. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "HarshbloomModel.h"
#include "IGraphicsStructs.h"
#include "UiInterface.h"

class Harshbloom;
class IControl;
class IGraphics;
class ITextControl;
class IRnFreezeButton;
class IRnQualitySwitch;
namespace Rawnfield {
class IEqTabButton;
class IRnDistortionCurveEditor;
class IRnDrawModeButton;
class IRnScopeWaveSwitch;
class IRnTabButton;
class IRnWaveDrawer;
}  // namespace Rawnfield

class HarshbloomEditor : public HarshbloomViews,
                         public HarshbloomModel::Listener,
                         public Rawnfield::ITabController,
                         public Rawnfield::IEqController,
                         public Rawnfield::IBandFreqCurveProvider,
                         public Rawnfield::IFilterDataProvider,
                         public Rawnfield::IDistoDataProvider,
                         public Rawnfield::IDistoCurveEditor,
                         public Rawnfield::IFxPresetProvider,
                         public Rawnfield::IScopeController,
                         public Rawnfield::IDistoFileController {
public:
  static constexpr int kWidth = 650;
  static constexpr int kHeight = 830;

  // Lays out every control over the model and attaches the surface to its
  // plug-in base.
  explicit HarshbloomEditor(HarshbloomModel& model);
  // The same over a model of its own over the core (HarshbloomCoreModel).
  explicit HarshbloomEditor(Harshbloom& fx);
  ~HarshbloomEditor() override;
  HarshbloomEditor(const HarshbloomEditor&) = delete;
  HarshbloomEditor& operator=(const HarshbloomEditor&) = delete;

  HarshbloomModel& model() const { return mModel; }
  IGraphics* GetGUI() const { return mGraphics; }

  // ITabController: each shows its page and hides the other two.
  void onPlugTab() override;
  void onScopeTab() override;
  void onAboutTab() override;
  void onTestTab() override {}

  // IEqController.
  void onSubBandTab(bool show) override;
  void onDistoBandTab(bool show) override { onSubBandTab(!show); }

  // IBandFreqCurveProvider.
  void provideFreqCurve(Rawnfield::BandId band, double* out, int n) const override {
    mModel.bandCurve(band, out, n);
  }

  // IFilterDataProvider: the types the two filter-type parameters pick.
  std::string getFilterTypeText(Rawnfield::DropDownListFilterTypes which) const override;
  std::string getFilterShortText(Rawnfield::DropDownListFilterTypes which) const override;
  int getFxFilterType(Rawnfield::DropDownListFilterTypes which) const override;
  int getOscFilterType(Rawnfield::DropDownListFilterTypes) const override { return 0; }

  // IFxPresetProvider: the current program of the model's plug-in base.
  std::string GetCurrentPresetString() override;
  void choosePreset(IFxBase* plug, int idx) override;
  void stepPreset(IFxBase* plug, int step) override;
  void renameProgram(IFxBase* plug, const char* name) override;

  // IScopeController. The settings live in the model's configuration.
  void setFreeze(bool freeze) override;
  void zoomScope(bool zoomIn, double steps) override;
  Rawnfield::eRnScopeDrawMode getDrawMode() const override;
  void setDrawMode(Rawnfield::eRnScopeDrawMode mode) override;
  bool doDrawInputSignal() const override { return mModel.config().scopeDrawInput == 1.0; }
  bool doDrawOutputSignal() const override { return mModel.config().scopeDrawOutput == 1.0; }
  void setDrawInputSignal(double v) override;
  void setDrawOutputSignal(double v) override;

  // IDistoDataProvider: the type the distortion-type parameter picks.
  Rawnfield::Types::eDistortionType getDistortionType() const override;

  // IDistoCurveEditor. A file action's message shows in a box.
  void distoCurveAction(Rawnfield::Types::eDistoCurveAction action) override;
  std::string GetLastSelectedDistoCurveFile() const override {
    return mModel.config().getText(Rawnfield::PlugConfig::kLastCurveFile);
  }
  void ImportDistoCurve(const KIT_String& path) override;
  void ImportDistoCurveFromWAVE(const KIT_String& path) override;
  void ExportDistoCurve(const KIT_String& path) override;
  void ExportDistoCurveToWave(const KIT_String& path) override;
  void ExportDistoCurveToCode(const KIT_String& path) override;
  void updateDistoCurveValuesFromGUI() override;
  bool isPlaying() const override { return mModel.isPlaying(); }
  void attachDrawnCurve(Rawnfield::DrawnCurve* curve) override { mModel.attachDrawnCurve(curve); }

  // IDistoFileController.
  std::string GetLastSelectedProgramFile() const override {
    return mModel.config().getText(Rawnfield::PlugConfig::kLastProgramFile);
  }
  void SaveProgAsRN(const KIT_String& path) override;
  void LoadProgFromRN(const KIT_String& path) override;
  bool SaveProgAsFXP(const KIT_String&) override { return false; }
  bool LoadProgFromFXP(const KIT_String&) override { return false; }

  // The Reset of the peak levels.
  void resetMaxLevels();

  // HarshbloomModel::Listener: a file action's message in a box, while the
  // editor is open.
  void fileAnswered(HarshbloomModel::eFileAction action,
                    const HarshbloomModel::Answer& answer) override;

  // Indices into the editor's control list of the controls of each page.
  const std::vector<int>& getPageControls(ePage page) const {
    return const_cast<HarshbloomEditor*>(this)->pageList(page);
  }
  // Re-applies the configuration record: the visible page, the zoom text
  // and the scope's switches.
  void applyConfigViews();
  // The editor's timer hands the model's redraw requests, and the value
  // texts and tool tips its values give, to the controls they belong to.
  void pollEditorDisplays();
  // The controls the editor writes to; null until laid out.
  struct EditorLinks {
    Rawnfield::IRnTabButton* pageTabs[kNumPages] = {};
    Rawnfield::IEqTabButton* subBandTab = nullptr;
    Rawnfield::IEqTabButton* distoBandTab = nullptr;
    IControl* subBandEqSwitch = nullptr;    // parameter 41
    IControl* distoBandEqSwitch = nullptr;  // parameter 30
    ITextControl* zoomText = nullptr;
    Rawnfield::IRnWaveDrawer* waveDrawer = nullptr;
    Rawnfield::IRnDrawModeButton* drawModeButton = nullptr;
    Rawnfield::IRnScopeWaveSwitch* inputWaveSwitch = nullptr;
    Rawnfield::IRnScopeWaveSwitch* outputWaveSwitch = nullptr;
    IRnFreezeButton* freezeButton = nullptr;
    IRnQualitySwitch* qualitySwitch = nullptr;
    Rawnfield::IRnDistortionCurveEditor* curveEditor = nullptr;
    Rawnfield::IRnDistortionCurveEditor* curvePreview = nullptr;
    // Controls redrawn when the model raises a display's flag; those of
    // the limiter level are greyed out too while the limiter is off.
    std::vector<IControl*> displays[kNumDisplays];
    // The text control (or, for the tool tips, the control) of each text.
    IControl* valueTexts[kNumValueTexts] = {};
  };
  const EditorLinks& getEditorLinks() const { return mLinks; }
  // The editor's text styles.
  IText mTextZoom, mTextLabel, mTextRight, mTextMaxLevel, mTextBandHigh, mTextBandLoMid,
      mTextBandHiMid, mTextBandBass, mTextHostInfo, mTextAbout;

private:
  explicit HarshbloomEditor(std::unique_ptr<HarshbloomModel> own);
  // The surface and every control on it.
  void build();

  // Sections, in the order they are laid out (HarshbloomLayout.cpp,
  // HarshbloomPages.cpp).
  void initInputUnit(IGraphics* g);
  void initDistoUnit(IGraphics* g);
  void initFilterUnit(IGraphics* g);
  void initEqUnit(IGraphics* g);
  void initSubBandEqUnit(Rawnfield::IEqTabButton* tab);
  void initDistoBandEqUnit(Rawnfield::IEqTabButton* tab);
  // One equaliser page: its controls go to the tab's list, its four gain
  // texts from firstText on.
  void initEqPage(IGraphics* g, Rawnfield::IEqTabButton* tab, const int params[4],
                  eValueText firstText);
  void initSubBandProcUnit(IGraphics* g);
  void initPresetUnit(IGraphics* g);
  void initQualitySwitch(IGraphics* g);
  void initDisplayUnit(IGraphics* g);
  void initOutputUnit(IGraphics* g);
  void initAboutTab(IGraphics* g);
  void addPackageVersion(IGraphics* g);
  void initScopeTab(IGraphics* g);
  // A text control on a page.
  ITextControl* attachText(IGraphics* g, ePage page, const IRECT& r, const char* text,
                           IText* style);
  void hidePage(IGraphics* g, ePage page);
  // Reading order of the keyboard focus, and what assistive technologies
  // tell of the controls that have no name or value text of their own.
  void describeControls(IGraphics* g);
  // The zoom text shows the zoom in percent.
  void showZoom(double zoom);
  // Appends a control to the editor and to a page's list; its index.
  int attachToPage(IGraphics* g, ePage page, IControl* control);
  std::vector<int>& pageList(ePage page);
  // Shows one page, hides the others and marks the page tabs; the plug-in
  // page opens on the sub-band equaliser, the scope page on a blank trace.
  void showPage(ePage page);
  void showPlugPage();
  void showScopePage();

  // What the parameters give the editor to show beside them: the value
  // texts and tool tips, the filter menus' types and the limiter's grey.
  void showValues();

  // The model, and the one the editor made for itself.
  std::unique_ptr<HarshbloomModel> mOwnModel;
  HarshbloomModel& mModel;
  // The model's parameter path, for the controls.
  IFxBase* plug() const;
  IGraphics* mGraphics = nullptr;
  std::vector<int> mPlugTabControls, mScopeTabControls, mAboutTabControls;
  EditorLinks mLinks;
  // What the value texts, the filter menus and the limiter's grey show now.
  std::string mShownTexts[kNumValueTexts];
  int mShownFilterTypes[2] = {-1, -1};
  int mShownLimiterGrey = -1;
};

// An editor surface of the given size over a plug-in (frame rate 0: 25 per
// second); its images are found by file name among the program's resources,
// in any folder below them.
IGraphics* MakeGraphics(IFxBase* plug, int width, int height, int fps);
