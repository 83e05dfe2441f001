// The editor: its creation, the page and equaliser tabs, the scope settings,
// the file actions' messages, and the road from the model's display
// requests and values to the controls.

#include "HarshbloomEditor.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "CurveMath.h"
#include "DistoFxControls.h"
#include "FilterTypes.h"
#include "Harshbloom.h"
#include "IGraphicsDesktop.h"
#include "UiControls.h"

namespace {

const char kRnDefaultFont[] = "Helvetica";

// Anti-aliased: this desktop's fonts drawn without smoothing lose whole
// strokes at these sizes.
IText textStyle(int size, const IColor& color, int align) {
  return IText(size, &color, kRnDefaultFont, IText::kStyleNormal, align, 0,
               IText::kQualityAntiAliased);
}

namespace Tags = Rawnfield::Harshbloom;

double valueOf(IFxBase* plug, int param) {
  const IParam* p = plug ? plug->GetParam(param) : nullptr;
  return p ? p->Value() : 0.0;
}

// The filter type a filter-type value picks.
Rawnfield::Types::eFilterType filterTypeOf(IFxBase* plug,
                                           Rawnfield::DropDownListFilterTypes which) {
  return Rawnfield::FilterUti::typeOf(
      valueOf(plug, which == Rawnfield::kFxFilter1 ? Tags::kFilterMode1 : Tags::kFilterMode2));
}

bool isFilterMenu(Rawnfield::DropDownListFilterTypes which) {
  return which == Rawnfield::kFxFilter1 || which == Rawnfield::kFxFilter2;
}

}  // namespace

IGraphics* MakeGraphics(IFxBase* plug, int width, int height, int fps) {
  IGraphicsDesktop* g = new IGraphicsDesktop(plug, width, height, fps);
  g->SetBundleID(Harshbloom::kBundleID);
  return g;
}

// ---- Creation

HarshbloomEditor::HarshbloomEditor(HarshbloomModel& model) : mModel(model) {
  build();
}

HarshbloomEditor::HarshbloomEditor(std::unique_ptr<HarshbloomModel> own)
    : mOwnModel(std::move(own)), mModel(*mOwnModel) {
  build();
}

IFxBase* HarshbloomEditor::plug() const {
  return &mModel.plug();
}

void HarshbloomEditor::build() {
  mModel.setListener(this);
  IGraphics* g = MakeGraphics(plug(), kWidth, kHeight, 0);
  mGraphics = g;

  g->AttachBackground(10006, "resources/img/GUI_background.png");
  IBitmap controls = g->LoadIBitmap(10002, "resources/img/Controls_Background.png", 1);
  attachToPage(g, kPlugPage,
               new IBitmapControl(plug(), (kWidth - controls.W) / 2, 35, -1, &controls));

  const int centre = IText::kAlignCenter;
  mTextZoom = textStyle(12, COLOR_WHITE, centre);
  mTextLabel = textStyle(11, COLOR_WHITE, centre);
  mTextRight = textStyle(11, COLOR_WHITE, IText::kAlignFar);
  mTextMaxLevel = textStyle(11, COLOR_RN_CYAN, IText::kAlignNear);
  mTextBandHigh = textStyle(11, COLOR_RN_GREEN, centre);
  mTextBandLoMid = textStyle(11, COLOR_RN_ORANGE, centre);
  mTextBandHiMid = textStyle(11, COLOR_RN_YELLOW, centre);
  mTextBandBass = textStyle(11, COLOR_RN_RED, centre);
  mTextHostInfo = textStyle(11, COLOR_WHITE, IText::kAlignNear);
  mTextAbout = textStyle(13, COLOR_WHITE, centre);

  IBitmap plugTab = g->LoadIBitmap(1026, "resources/img/buttons/tab_plug_in_button.png", 2);
  IBitmap aboutTab = g->LoadIBitmap(1025, "resources/img/buttons/tab_about_button.png", 2);
  IBitmap scopeTab = g->LoadIBitmap(1027, "resources/img/buttons/tab_scope_button.png", 2);
  g->LoadIBitmap(1028, "resources/img/buttons/tab_test.png", 2);
  using Rawnfield::IRnTabButton;
  mLinks.pageTabs[kAboutPage] =
      new IRnTabButton(plug(), this, 365, 782, -1, Rawnfield::kAboutTab, &aboutTab);
  mLinks.pageTabs[kPlugPage] =
      new IRnTabButton(plug(), this, 205, 782, -1, Rawnfield::kPlugTab, &plugTab);
  mLinks.pageTabs[kScopePage] =
      new IRnTabButton(plug(), this, 285, 782, -1, Rawnfield::kScopeTab, &scopeTab);
  // On every page: in no page's list.
  g->AttachControl(mLinks.pageTabs[kPlugPage]);
  g->AttachControl(mLinks.pageTabs[kScopePage]);
  g->AttachControl(mLinks.pageTabs[kAboutPage]);

  initInputUnit(g);
  initDistoUnit(g);
  initFilterUnit(g);
  initEqUnit(g);
  initSubBandProcUnit(g);
  initPresetUnit(g);
  initDisplayUnit(g);
  initOutputUnit(g);
  initAboutTab(g);
  initScopeTab(g);
  initQualitySwitch(g);

  addPackageVersion(g);
  g->AttachControl(new IRnDisplayWatcher(this));
  g->AttachToPlug();
  g->EnableTooltips(true);
  g->AssignParamNameToolTips();
  describeControls(g);
  // The value texts follow at the first look at the displays.
}

HarshbloomEditor::~HarshbloomEditor() {
  // The surface goes first, while the model its controls point to is
  // whole: the curve editor takes its drawn curve back on the way.
  IGraphics* g = mGraphics;
  mGraphics = nullptr;
  delete g;
  mModel.setListener(nullptr);
}

// ---- The keyboard and assistive technologies

void HarshbloomEditor::describeControls(IGraphics* g) {
  // Beside a larger window's editor: the background's darkest shade.
  if (auto* desktop = dynamic_cast<IGraphicsDesktop*>(g)) desktop->SetMarginColor(IColor(255, 12, 13, 16));
  // The page tabs, then the sections of the plug-in page from the top, each
  // read by rows: the panels of the artwork.
  static const char* const kPageNames[kNumPages] = {"Plug-In Page", "Scope Page", "About Page"};
  for (int p = 0; p < kNumPages; ++p)
    if (mLinks.pageTabs[p]) mLinks.pageTabs[p]->SetAccessibleName(kPageNames[p]);

  // The value texts that show a parameter's value better than its number.
  struct Shown {
    eValueText text;
    int param;
  };
  static const Shown kShown[] = {
      {kBitDepthText, Tags::kQuantization},
      {kSampleRateText, Tags::kSampleRate},
      {kGateText, Tags::kGate},
      {kInterpolationText, Tags::kDistortionInterpMode},
      {kShaperTypeText, Tags::kDynShaperType},
      {kShaperModeText, Tags::kDynShaperMode},
      {kFilterBalanceText, Tags::kFilterType},
      {kFilterCutoffText, Tags::kFilterCutoff},
      {kFilterTransitionText, Tags::kFilterTransition},
      {kEqBassText, Tags::kBassAmount},
      {kEqLowMidText, Tags::kLowMidAmount},
      {kEqHighMidText, Tags::kHighMidAmount},
      {kEqHighText, Tags::kHighAmount},
      {kSubEqBassText, Tags::kSubBandBassAmount},
      {kSubEqLowMidText, Tags::kSubBandLowMidAmount},
      {kSubEqHighMidText, Tags::kSubBandHighMidAmount},
      {kSubEqHighText, Tags::kSubBandHighAmount},
      {kSubBandCutoffText, Tags::kSubBandCutoff},
      {kDistoBandCutoffText, Tags::kDistoBandCutoff},
      {kSweepText, Tags::kDumpExpand},
  };
  // Switches whose tool tip says their state: "Name: state".
  struct Tipped {
    eValueText tip;
    const char* name;
  };
  static const Tipped kTipped[] = {{kInputModeTip, "Input Channel Mode"},
                                   {kSubBandModeTip, "Sub-Band Channel Mode"},
                                   {kHqFilterTip, "High-Quality Output Filter"}};
  auto textOf = [](IControl* text) {
    return [text] {
      auto* t = dynamic_cast<ITextControl*>(text);
      return std::string(t ? t->GetTextForPlug() : "");
    };
  };
  // The words on the switches.
  static const std::vector<std::string> kModes = {"Scale", "Drive", "Sine"};
  static const std::vector<std::string> kPolarity = {"Both", "Negative", "Positive"};
  static const std::vector<std::string> kSlopes = {"6 dB", "12 dB", "24 dB", "48 dB"};
  static const std::vector<std::string> kSatDots = {"1 dot", "2 dots", "3 dots"};
  static const std::vector<std::string> kFilterDots = {"off", "1 dot", "2 dots"};
  for (int i = 0; i < g->NControls(); ++i) {
    IControl* c = g->GetControl(i);
    const int param = c->ParamIdx();
    int shownParam = param;
    if (auto* step = dynamic_cast<IRnModeSwitch*>(c)) {
      shownParam = step->GetTarget();
      if (shownParam == Tags::kDistortionType) {
        c->SetAccessibleName(step->GetDirection() == kSwitchUp ? "Next Distortion Curve"
                                                               : "Previous Distortion Curve");
        // The curve the type menu shows.
        for (int k = 0; k < g->NControls(); ++k)
          if (auto* menu = dynamic_cast<Rawnfield::IRnDistoPresetMenu*>(g->GetControl(k)))
            c->SetAccessibleValueSource([menu] { return menu->GetAccessibleValue(); });
      } else if (shownParam == Tags::kDynShaperMode) {
        c->SetAccessibleName("Dynamic Shaper Mode");
      }
    }
    if (auto* preset = dynamic_cast<IRnPresetSwitch*>(c)) {
      c->SetAccessibleName(preset->GetDirection() == kSwitchUp ? "Next Preset" : "Previous Preset");
      // The preset the list shows: where a press led.
      for (int k = 0; k < g->NControls(); ++k)
        if (auto* menu = dynamic_cast<Rawnfield::IRnPresetMenu*>(g->GetControl(k)))
          c->SetAccessibleValueSource([menu] { return menu->GetAccessibleValue(); });
    }
    if (auto* zoom = dynamic_cast<IRnZoomSwitch*>(c)) {
      c->SetAccessibleName(zoom->GetDirection() == kZoomIn ? "Zoom In" : "Zoom Out");
      // What a press led to, said with the button.
      if (mLinks.zoomText) c->SetAccessibleValueSource(textOf(mLinks.zoomText));
    }
    for (const Shown& s : kShown)
      if (shownParam == s.param && mLinks.valueTexts[s.text] && c != mLinks.valueTexts[s.text])
        c->SetAccessibleValueSource(textOf(mLinks.valueTexts[s.text]));
    if (param == Tags::kDistortionLoudness) c->SetAccessibleValueNames(kModes);
    if (param == Tags::kDistortionPosNegBoth || param == Tags::kDynShaperPosNegBoth)
      c->SetAccessibleValueNames(kPolarity);
    if (param == Tags::kSubBandFilterSlope || param == Tags::kDistoBandFilterSlope)
      c->SetAccessibleValueNames(kSlopes);
    // The switches that show their steps as dots say how many are lit.
    if (param == Tags::kInputSaturationMode || param == Tags::kSubBandSaturationMode ||
        param == Tags::kSaturationMode)
      c->SetAccessibleValueNames(kSatDots);
    if (param == Tags::kDistortionPreProcess || param == Tags::kDistortionPostProcess)
      c->SetAccessibleValueNames(kFilterDots);
    if (param == Tags::kDumpExpandSlope) c->SetAccessibleValueNames({"1 dot", "2 dots"});
    if (param == Tags::kLimiterMode) c->SetAccessibleValueNames({"off", "limiter"});
  }
  for (const Tipped& t : kTipped) {
    IControl* c = mLinks.valueTexts[t.tip];
    if (!c) continue;
    c->SetAccessibleName(t.name);
    c->SetAccessibleValueSource([c] {
      const std::string tip = c->GetTooltip() ? c->GetTooltip() : "";
      const size_t colon = tip.find(": ");
      return colon == std::string::npos ? tip : tip.substr(colon + 2);
    });
  }
  // The drawing area: the point the keys work on, by its input level, and
  // the curve's value there (up is positive, as it is drawn).
  if (Rawnfield::IRnDistortionCurveEditor* area = mLinks.curveEditor) {
    area->SetAccessibleValueSource([area] {
      Rawnfield::DrawnCurve& curve = area->GetDrawnCurve();
      const int n = curve.size();
      if (n < 2) return std::string();
      int column = area->GetKeyColumn();
      if (column < 0 || column >= n) column = n / 2;
      const double input = 2.0 * column / n - 1.0;
      double output = -curve.value(column);
      if (!std::isfinite(output)) output = 0.0;
      char text[96];
      snprintf(text, sizeof text, "point %d of %d, input %.2f, output %.2f", column + 1, n,
               input + 0.0, output + 0.0);
      return std::string(text);
    });
  }
  // Ctrl+P: the preset list, on the plug-in page, whatever page shows.
  {
    int list = -1, tab = -1;
    for (int i = 0; i < g->NControls(); ++i) {
      if (dynamic_cast<Rawnfield::IRnPresetMenu*>(g->GetControl(i))) list = i;
      if (mLinks.pageTabs[kPlugPage] && g->GetControl(i) == mLinks.pageTabs[kPlugPage]) tab = i;
    }
    if (list >= 0) g->SetFocusShortcut('p', list, tab);
  }
  if (mLinks.freezeButton) mLinks.freezeButton->SetAccessibleName("Freeze Scope");
  if (mLinks.drawModeButton) {
    mLinks.drawModeButton->SetAccessibleName("Scope Draw Mode");
    mLinks.drawModeButton->SetAccessibleValueNames({"Line", "Filled", "Mirror"});
  }
  if (mLinks.inputWaveSwitch) mLinks.inputWaveSwitch->SetAccessibleName("Scope Input Signal");
  if (mLinks.outputWaveSwitch) mLinks.outputWaveSwitch->SetAccessibleName("Scope Output Signal");

  // What the editor shows without taking the keyboard, for readers: the
  // texts of the about page, the display's lines, the zoom and the level
  // eyes.
  auto showText = [](IControl* c, const char* name) {
    if (!c) return;
    c->SetAccessibleDisplay(IControl::kAccessibleText);
    c->SetAccessibleName(name);
    c->SetAccessibleValueSource([c] {
      auto* t = dynamic_cast<ITextControl*>(c);
      return std::string(t ? t->GetTextForPlug() : "");
    });
  };
  for (int idx : mAboutTabControls)
    if (auto* t = dynamic_cast<ITextControl*>(g->GetControl(idx))) showText(t, "");
  for (IControl* c : mLinks.displays[kMaxLevelText]) showText(c, "");
  for (IControl* c : mLinks.displays[kHostInfoText]) showText(c, "");
  showText(mLinks.zoomText, "Scope Zoom");
  int eye = 0;
  for (IControl* c : mLinks.displays[kLevelDisplays]) {
    if (!dynamic_cast<IRnVuEyeDrawer*>(c)) continue;
    const int channel = eye++;
    c->SetAccessibleDisplay(IControl::kAccessibleLevel);
    c->SetAccessibleName(channel == 0 ? "Left Level" : "Right Level");
    c->SetAccessibleLevelSource([this, channel] {
      const double level = std::fabs(mModel.level(channel));
      return std::isfinite(level) ? (level > 1.0 ? 1.0 : level) : 0.0;
    });
    c->SetAccessibleValueSource([this, channel] {
      const double level = std::fabs(mModel.level(channel));
      if (!(level > 1e-5) || !std::isfinite(level)) return std::string("silence");
      char text[32];
      snprintf(text, sizeof text, "%.1f dB", 20.0 * std::log10(level));
      return std::string(text);
    });
  }
}

int HarshbloomEditor::attachToPage(IGraphics* g, ePage page, IControl* control) {
  const int idx = g->AttachControl(control);
  pageList(page).push_back(idx);
  return idx;
}

std::vector<int>& HarshbloomEditor::pageList(ePage page) {
  return page == kScopePage
             ? mScopeTabControls
             : (page == kAboutPage ? mAboutTabControls : mPlugTabControls);
}

// ---- Pages

void HarshbloomEditor::showPage(ePage page) {
  if (IGraphics* g = mGraphics) {
    // The keyboard's reading order: the page tabs, then on the plug-in page
    // its sections from the top (the artwork's panels), each read by rows.
    if (page == kPlugPage)
      g->SetFocusGroups({IRECT(190, 776, 460, 814), IRECT(22, 76, 628, 290),
                         IRECT(22, 292, 322, 442), IRECT(326, 292, 628, 442),
                         IRECT(22, 444, 628, 572), IRECT(22, 574, 628, 606),
                         IRECT(22, 608, 254, 712), IRECT(258, 608, 628, 712)});
    else
      g->SetFocusGroups({IRECT(190, 776, 460, 814)});
    // Hidden first, so a control listed twice ends up shown.
    for (int p = 0; p < kNumPages; ++p)
      if (p != page)
        for (int idx : pageList(static_cast<ePage>(p)))
          if (IControl* c = g->GetControl(idx)) c->Hide(true);
    for (int idx : pageList(page))
      if (IControl* c = g->GetControl(idx)) c->Hide(false);
  }
  // The page's own tab too: after a configuration load no tab would show
  // the visible page otherwise.
  for (int p = 0; p < kNumPages; ++p)
    if (mLinks.pageTabs[p]) mLinks.pageTabs[p]->SetActive(p == page);
}

void HarshbloomEditor::onPlugTab() {
  mModel.setPage(kPlugPage);
  showPlugPage();
}

void HarshbloomEditor::onScopeTab() {
  mModel.setPage(kScopePage);
  showScopePage();
}

void HarshbloomEditor::onAboutTab() {
  mModel.setPage(kAboutPage);
  showPage(kAboutPage);
}

void HarshbloomEditor::showPlugPage() {
  showPage(kPlugPage);
  onSubBandTab(true);
}

void HarshbloomEditor::showScopePage() {
  showPage(kScopePage);
  mModel.blankScope();
}

void HarshbloomEditor::onSubBandTab(bool show) {
  IGraphics* g = mGraphics;
  if (mLinks.subBandTab) {
    mLinks.subBandTab->HideTabItems(g, !show);
    mLinks.subBandTab->SetActive(show);
  }
  if (mLinks.distoBandTab) {
    mLinks.distoBandTab->HideTabItems(g, show);
    mLinks.distoBandTab->SetActive(!show);
  }
  if (mLinks.subBandEqSwitch) mLinks.subBandEqSwitch->GrayOut(!show);
  if (mLinks.distoBandEqSwitch) mLinks.distoBandEqSwitch->GrayOut(show);
}

void HarshbloomEditor::applyConfigViews() {
  // The page the configuration holds, which the model knows already.
  const double tab = mModel.config().visibleTab;
  switch (IFxTruncToInt(tab)) {
    case 2: showPage(kAboutPage); break;
    case 1: showScopePage(); break;
    case 0: showPlugPage(); break;
    default: break;
  }
  showZoom(mModel.config().scopeZoom);
  if (mLinks.drawModeButton) {
    mLinks.drawModeButton->UpdateData();
    mLinks.drawModeButton->SetDirty(false);
  }
  for (Rawnfield::IRnScopeWaveSwitch* s : {mLinks.inputWaveSwitch, mLinks.outputWaveSwitch}) {
    if (!s) continue;
    s->UpdateData();
    s->SetDirty(false);
  }
}

void HarshbloomEditor::pollEditorDisplays() {
  if (mModel.takeDirty(kConfigViews)) applyConfigViews();
  if (mLinks.qualitySwitch) mLinks.qualitySwitch->Show(mModel.quality());
  for (int d = 0; d < kNumDisplays; ++d) {
    const eDisplay which = static_cast<eDisplay>(d);
    if (which == kConfigViews || mLinks.displays[d].empty() || !mModel.takeDirty(which))
      continue;
    if (which == kCurveEditor && mLinks.curveEditor)
      mLinks.curveEditor->SetFocus(mModel.curveView());
    if (which == kCurvePreview && mLinks.curvePreview)
      mLinks.curvePreview->SetFocus(mModel.curveView());
    for (IControl* c : mLinks.displays[d])
      // A control of a page not shown draws nothing now: it draws what
      // is new when its page shows.
      if (!c->IsHidden()) c->SetDirty(false);
  }
  showValues();
}

void HarshbloomEditor::showValues() {
  IFxBase* p = plug();
  double values[HarshbloomState::kNumParams];
  for (int i = 0; i < HarshbloomState::kNumParams; ++i) values[i] = valueOf(p, i);
  const HarshbloomValueTexts::Context context = mModel.textContext();
  for (int t = 0; t < kNumValueTexts; ++t) {
    const eValueText which = static_cast<eValueText>(t);
    IControl* c = mLinks.valueTexts[t];
    if (!c) continue;
    std::string text = HarshbloomValueTexts::text(which, values, context);
    if (text == mShownTexts[t]) continue;
    if (HarshbloomValueTexts::isToolTip(which))
      c->SetTooltip(text.c_str());
    else
      static_cast<ITextControl*>(c)->SetTextFromPlug(text.c_str());
    mShownTexts[t] = std::move(text);
  }
  // The filter menus show the types their parameters pick.
  for (int k = 0; k < 2; ++k) {
    const auto which = static_cast<Rawnfield::DropDownListFilterTypes>(k);
    const int type = getFxFilterType(which);
    if (type == mShownFilterTypes[k]) continue;
    mShownFilterTypes[k] = type;
    for (IControl* c : mLinks.displays[k == 0 ? kFilter1TypeMenu : kFilter2TypeMenu])
      if (!c->IsHidden()) c->SetDirty(false);
  }
  // The limiter's level is grey while the limiter is off.
  const int grey = std::floor(values[Tags::kLimiterMode] + 0.5) == 0.0 ? 1 : 0;
  if (grey != mShownLimiterGrey) {
    mShownLimiterGrey = grey;
    for (IControl* c : mLinks.displays[kLimiterLevelControl]) {
      c->GrayOut(grey != 0);
      if (!c->IsHidden()) c->SetDirty(false);
    }
  }
}

// ---- What the values pick

std::string HarshbloomEditor::getFilterTypeText(Rawnfield::DropDownListFilterTypes which) const {
  return isFilterMenu(which) ? Rawnfield::FilterUti::getFilterModeText(filterTypeOf(plug(), which))
                             : std::string();
}

std::string HarshbloomEditor::getFilterShortText(Rawnfield::DropDownListFilterTypes which) const {
  return isFilterMenu(which)
             ? Rawnfield::FilterUti::getFilterModeShortText(filterTypeOf(plug(), which))
             : std::string();
}

int HarshbloomEditor::getFxFilterType(Rawnfield::DropDownListFilterTypes which) const {
  return isFilterMenu(which) ? filterTypeOf(plug(), which) : 0;
}

Rawnfield::Types::eDistortionType HarshbloomEditor::getDistortionType() const {
  // floor(42 v + 0.5) of the value held within 0..1: 0..42.
  const double v = Rawnfield::CurveMath::clampPosition(valueOf(plug(), Tags::kDistortionType));
  return static_cast<Rawnfield::Types::eDistortionType>(
      std::floor(Rawnfield::Types::kNumDistortionTypes * v + 0.5));
}

std::string HarshbloomEditor::GetCurrentPresetString() {
  IFxBase* p = plug();
  const int idx = p->GetCurrentPresetIdx();
  char text[IPreset::kNameLen + 16];
  snprintf(text, sizeof text, "%02d: %s", idx + 1, p->GetPresetName(idx));
  return text;
}

void HarshbloomEditor::choosePreset(IFxBase*, int idx) {
  mModel.choosePreset(idx);
}

void HarshbloomEditor::stepPreset(IFxBase*, int step) {
  mModel.stepPreset(step);
}

void HarshbloomEditor::renameProgram(IFxBase*, const char* name) {
  mModel.renameProgram(name);
}

// ---- Scope settings

void HarshbloomEditor::setFreeze(bool freeze) {
  mModel.setFreeze(freeze);
}

void HarshbloomEditor::zoomScope(bool zoomIn, double steps) {
  showZoom(mModel.zoomScope(zoomIn, steps));
  // Readers hear the new zoom: from the zoom button with the focus, which
  // says it, else (the wheel) at once.
  auto* desktop = dynamic_cast<IGraphicsDesktop*>(mGraphics);
  IFxEditorView* view = desktop ? desktop->GetView() : nullptr;
  if (!view || !mLinks.zoomText) return;
  const bool onButton = desktop->IsFocusRingShown() &&
                        dynamic_cast<IRnZoomSwitch*>(desktop->GetControl(desktop->GetFocus()));
  std::string shown = mLinks.zoomText->GetTextForPlug();
  shown.erase(0, shown.find_first_not_of(' '));
  if (!onButton) view->announce("Scope Zoom " + shown);
}

void HarshbloomEditor::showZoom(double zoom) {
  if (!mLinks.zoomText) return;
  char text[32];
  snprintf(text, sizeof text, "%3.0f %%", zoom);
  mLinks.zoomText->SetTextFromPlug(text);
}

Rawnfield::eRnScopeDrawMode HarshbloomEditor::getDrawMode() const {
  // Held within the modes before the conversion: a stored value out of
  // range (or a NaN) would otherwise give an undefined or unknown mode.
  double m = mModel.config().scopeDrawMode;
  if (!(m > 0.0)) m = 0.0;
  if (m > Rawnfield::PlugConfig::kMaxTabOrMode) m = Rawnfield::PlugConfig::kMaxTabOrMode;
  return static_cast<Rawnfield::eRnScopeDrawMode>(static_cast<int>(m));
}

void HarshbloomEditor::setDrawMode(Rawnfield::eRnScopeDrawMode mode) {
  mModel.setDrawMode(mode);
}

void HarshbloomEditor::setDrawInputSignal(double v) {
  mModel.setDrawInputSignal(v);
}

void HarshbloomEditor::setDrawOutputSignal(double v) {
  mModel.setDrawOutputSignal(v);
}

// ---- Curves, meters and files

void HarshbloomEditor::distoCurveAction(Rawnfield::Types::eDistoCurveAction action) {
  mModel.curveAction(action);
}

void HarshbloomEditor::updateDistoCurveValuesFromGUI() {
  mModel.curveDrawn();
}

void HarshbloomEditor::resetMaxLevels() {
  mModel.resetPeaks();
}

void HarshbloomEditor::ImportDistoCurve(const KIT_String& path) {
  mModel.importCurveFile(path.Get(), false);
}

void HarshbloomEditor::ImportDistoCurveFromWAVE(const KIT_String& path) {
  mModel.importCurveFile(path.Get(), true);
}

void HarshbloomEditor::ExportDistoCurve(const KIT_String& path) {
  mModel.exportCurveFile(path.Get(), HarshbloomModel::kCsvExport);
}

void HarshbloomEditor::ExportDistoCurveToWave(const KIT_String& path) {
  mModel.exportCurveFile(path.Get(), HarshbloomModel::kWaveExport);
}

void HarshbloomEditor::ExportDistoCurveToCode(const KIT_String& path) {
  mModel.exportCurveFile(path.Get(), HarshbloomModel::kCodeExport);
}

void HarshbloomEditor::SaveProgAsRN(const KIT_String& path) {
  mModel.saveProgramFile(path.Get());
}

void HarshbloomEditor::LoadProgFromRN(const KIT_String& path) {
  mModel.loadProgramFile(path.Get());
}

void HarshbloomEditor::fileAnswered(HarshbloomModel::eFileAction action,
                                    const HarshbloomModel::Answer& answer) {
  static const char* const kTitles[] = {"Load Program", "Save Program", "Import Curve",
                                        "Export Curve"};
  if (answer.message.empty() || action < 0 || action > HarshbloomModel::kExportCurve) return;
  IGraphics* gui = mGraphics;
  // A failure is an error; a done action that has something to say (a
  // file read in part, a path not remembered), a warning.
  if (gui && gui->WindowIsOpen())
    gui->ShowMessageBox(answer.message.c_str(), kTitles[action], 0,
                        answer.done ? IGraphics::kMessageWarning : IGraphics::kMessageError);
}
