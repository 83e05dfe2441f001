// The editor over its model: each thing the user does that is not a
// parameter value reaches the model as one request, and what the model
// holds and answers reaches the screen (value texts worked out from the
// values and the model's context, file answers in boxes).

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DistoFxControls.h"
#include "HarshbloomCoreModel.h"
#include "UiControls.h"
#include "editor_fx_fixture.h"

namespace {

using Rawnfield::IRnDistortionCurveEditor;
using Rawnfield::IRnDrawModeButton;
using Rawnfield::IRnScopeWaveSwitch;
using Rawnfield::IRnTabButton;

// The core's model, writing down every request it is asked.
class RecordingModel : public HarshbloomCoreModel {
public:
  using HarshbloomCoreModel::HarshbloomCoreModel;
  std::vector<std::string> log;
  std::string host;  // the host the texts name, when set

  void note(const std::string& s) { log.push_back(s); }
  static std::string num(double v) {
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
  }

  void setPage(ePage page) override {
    note("page " + num(page));
    HarshbloomCoreModel::setPage(page);
  }
  void blankScope() override {
    note("blank scope");
    HarshbloomCoreModel::blankScope();
  }
  void setFreeze(bool freeze) override {
    note("freeze " + num(freeze));
    HarshbloomCoreModel::setFreeze(freeze);
  }
  double zoomScope(bool zoomIn, double steps) override {
    note(std::string(zoomIn ? "zoom in " : "zoom out ") + num(steps));
    return HarshbloomCoreModel::zoomScope(zoomIn, steps);
  }
  void setDrawMode(Rawnfield::eRnScopeDrawMode mode) override {
    note("draw mode " + num(mode));
    HarshbloomCoreModel::setDrawMode(mode);
  }
  void setDrawInputSignal(double v) override {
    note("draw input " + num(v));
    HarshbloomCoreModel::setDrawInputSignal(v);
  }
  void setDrawOutputSignal(double v) override {
    note("draw output " + num(v));
    HarshbloomCoreModel::setDrawOutputSignal(v);
  }
  void curveDrawn() override {
    note("curve drawn");
    HarshbloomCoreModel::curveDrawn();
  }
  void curveAction(Rawnfield::Types::eDistoCurveAction action) override {
    note("curve action " + num(action));
    HarshbloomCoreModel::curveAction(action);
  }
  void resetPeaks() override {
    note("reset peaks");
    HarshbloomCoreModel::resetPeaks();
  }
  void choosePreset(int index) override {
    note("preset " + num(index));
    HarshbloomCoreModel::choosePreset(index);
  }
  void renameProgram(const char* name) override {
    note(std::string("name ") + name);
    HarshbloomCoreModel::renameProgram(name);
  }
  void loadProgramFile(const std::string& path) override { note("load program " + path); }
  void saveProgramFile(const std::string& path) override { note("save program " + path); }
  void importCurveFile(const std::string& path, bool wave) override {
    note(std::string(wave ? "import wave " : "import csv ") + path);
  }
  void exportCurveFile(const std::string& path, eCurveExport kind) override {
    note("export " + num(kind) + " " + path);
  }
  HarshbloomValueTexts::Context textContext() const override {
    HarshbloomValueTexts::Context c = HarshbloomCoreModel::textContext();
    if (!host.empty()) c.host = host;
    return c;
  }
  // An answer as a model gives it, now or later.
  void say(eFileAction action, bool done, const std::string& message) {
    answer(action, {done, message});
  }
};

class EditorModel : public EditorFx {
protected:
  void SetUp() override {
    EditorFx::SetUp();
    editor.reset();
    model.reset(new RecordingModel(*plug));
    editor.reset(new HarshbloomEditor(*model));
    g = static_cast<IGraphicsDesktop*>(editor->GetGUI());
    Open();
    Tick();
    model->log.clear();
  }
  void TearDown() override {
    editor.reset();
    model.reset();
    EditorFx::TearDown();
  }
  // The first control of a kind that passes the test.
  template <class T>
  T* Find(std::function<bool(T*)> test = [](T*) { return true; }) {
    for (int i = 0; i < g->NControls(); ++i)
      if (T* c = dynamic_cast<T*>(g->GetControl(i)))
        if (test(c)) return c;
    ADD_FAILURE() << "no such control";
    return nullptr;
  }
  void Click(IControl* c, bool right = false) {
    ASSERT_NE(c, nullptr);
    IMouseMod mod(!right, right);
    const IRECT& r = *c->GetRECT();
    c->OnMouseDown((r.L + r.R) / 2, (r.T + r.B) / 2, &mod);
    c->OnMouseUp((r.L + r.R) / 2, (r.T + r.B) / 2, &mod);
  }
  IControl* WithTip(const char* tip) {
    return Find<IControl>([tip](IControl* c) { return c->GetTooltip() && std::string(tip) == c->GetTooltip(); });
  }
  IRnTabButton* Tab(Rawnfield::PlugTabs tab) {
    return Find<IRnTabButton>([tab](IRnTabButton* t) { return t->GetTab() == tab; });
  }
  ITextControl* Text(Harshbloom::eValueText which) {
    return dynamic_cast<ITextControl*>(editor->getEditorLinks().valueTexts[which]);
  }

  std::unique_ptr<RecordingModel> model;
};

// What the user does, and the requests it makes of the model: one each,
// nothing twice.
TEST_F(EditorModel, EachEditReachesTheModelOnce) {
  struct Row {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> requests;
  };
  const int nextMode = (static_cast<int>(plug->getConfig().scopeDrawMode) + 1) % 3;
  const Row rows[] = {
      {"scope tab", [&] { Click(Tab(Rawnfield::kScopeTab)); }, {"page 1", "blank scope"}},
      {"zoom in", [&] { Click(Find<IRnZoomSwitch>([](IRnZoomSwitch* z) { return z->GetDirection() == kZoomIn; })); },
       {"zoom in 1"}},
      {"zoom out by four", [&] { Click(Find<IRnZoomSwitch>([](IRnZoomSwitch* z) { return z->GetDirection() == kZoomOut; }), true); },
       {"zoom out 4"}},
      {"draw mode", [&] { Click(Find<IRnDrawModeButton>()); }, {"draw mode " + RecordingModel::num(nextMode)}},
      {"input trace", [&] { Click(Find<IRnScopeWaveSwitch>([](IRnScopeWaveSwitch* s) { return s->GetType() == Rawnfield::kScopeInputWave; })); },
       {"draw input 0"}},
      {"freeze", [&] { Click(Find<IRnFreezeButton>()); }, {"freeze 1"}},
      {"about tab", [&] { Click(Tab(Rawnfield::kAboutTab)); }, {"page 2"}},
      {"plug-in tab", [&] { Click(Tab(Rawnfield::kPlugTab)); }, {"page 0"}},
      {"restore curve", [&] { Click(Find<IRnRestoreCurveButton>()); }, {"curve action 0"}},
      {"reset peaks", [&] { Click(Find<IRnResetButton>()); }, {"reset peaks"}},
      {"next preset", [&] { Click(Find<IRnPresetSwitch>([](IRnPresetSwitch* s) { return s->GetDirection() == kSwitchUp; })); },
       {"preset 1"}},
      {"curve menu: smooth",
       [&] {
         menus.path = {2};
         Click(Find<IRnDistortionCurveEditor>(), true);
       },
       {"curve action 2"}},
      {"curve menu: import a wave",
       [&] {
         menus.path = {9};
         panels.answer = "/some/curve.wav";
         Click(Find<IRnDistortionCurveEditor>(), true);
       },
       {"import wave /some/curve.wav"}},
      {"curve menu: export to CSV",
       [&] {
         menus.path = {10};
         panels.answer = "/some/curve.csv";
         Click(Find<IRnDistortionCurveEditor>(), true);
       },
       {"export 0 /some/curve.csv"}},
      {"load program",
       [&] {
         panels.answer = "/some/program.rn";
         Click(WithTip("Program Load Button"));
       },
       {"load program /some/program.rn"}},
      {"save program",
       [&] {
         panels.answer = "/some/saved.rn";
         Click(WithTip("Program Save Button"));
       },
       {"save program /some/saved.rn"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    model->log.clear();
    r.act();
    Tick();
    EXPECT_EQ(model->log, r.requests);
  }
}

// A drawn stroke is taken once (while no blocks run, when the curve editor
// draws it next), however often the editor draws.
TEST_F(EditorModel, ADrawnStrokeIsTakenOnce) {
  IRnDistortionCurveEditor* area = Find<IRnDistortionCurveEditor>();
  ASSERT_NE(area, nullptr);
  const IRECT& r = area->GetCurveRECT();
  IMouseMod mod(true, false);
  area->OnMouseDown(r.L + 10, r.T + 10, &mod);
  for (int x = 11; x < 40; ++x) area->OnMouseDrag(r.L + x, r.T + 10 + x / 4, 1, 0, &mod);
  area->OnMouseUp(r.L + 40, r.T + 20, &mod);
  DrawAll();
  DrawAll();
  EXPECT_EQ(model->log, std::vector<std::string>{"curve drawn"});
}

// The drawing shows the effect's curve the other way up, one entry a
// column (column k: entry floor(k / columns * 511)), after every change but
// its own stroke, which the effect takes, the right way up, and which stays
// as drawn; a stroke drawn while the curve changes wins.
TEST_F(EditorModel, TheDrawingShowsTheEffectsCurveAndTheEffectTakesTheStrokes) {
  IRnDistortionCurveEditor* area = Find<IRnDistortionCurveEditor>();
  ASSERT_NE(area, nullptr);
  Rawnfield::DrawnCurve& drawing = area->GetDrawnCurve();
  const int n = drawing.size();
  auto entry = [&](int i) {
    return plug->getDistoFx().chains[0].distortion.getLutValue(static_cast<unsigned short>(i));
  };
  auto showsTheCurve = [&]() {
    for (int k = 0; k < n; ++k) {
      const int i = static_cast<int>(std::floor(static_cast<double>(k) / n * 511));
      if (drawing.value(k) != -entry(i)) return ::testing::AssertionFailure() << "column " << k;
    }
    return ::testing::AssertionSuccess();
  };
  auto effectHoldsTheDrawing = [&]() {
    for (int i = 0; i < 512; ++i)
      if (entry(i) != -drawing.getCurveValue(i / 512.0))
        return ::testing::AssertionFailure() << "entry " << i;
    return ::testing::AssertionSuccess();
  };
  auto columns = [&]() {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(drawing.value(k));
    return v;
  };
  plug->SetParameterFromGUI(Rawnfield::Harshbloom::kDistortionType, 20.0 / 42.0);
  DrawAll();
  EXPECT_TRUE(showsTheCurve());

  const IRECT& r = area->GetCurveRECT();
  IMouseMod mod(true, false);
  area->OnMouseDown(r.L + 10, r.T + 10, &mod);
  for (int x = 11; x < 60; ++x) area->OnMouseDrag(r.L + x, r.T + 10 + x / 3, 1, 0, &mod);
  area->OnMouseUp(r.L + 60, r.T + 30, &mod);
  const std::vector<double> stroke = columns();
  DrawAll();
  EXPECT_TRUE(effectHoldsTheDrawing());
  DrawAll();
  EXPECT_EQ(columns(), stroke);

  // A curve action while a stroke waits: the stroke stays, and then wins.
  drawing.setCurveValue(5, 0.75);
  drawing.markChanged();
  plug->distoCurveAction(Rawnfield::Types::kResetCurve);
  Tick();
  EXPECT_EQ(drawing.value(5), 0.75);
  DrawAll();
  EXPECT_TRUE(effectHoldsTheDrawing());

  plug->distoCurveAction(Rawnfield::Types::kResetCurve);
  DrawAll();
  EXPECT_TRUE(showsTheCurve());
  EXPECT_EQ(drawing.value(0), 1.0);
}

// The model's answers: a failure in an error box, a done action with
// something to say in a warning, and nothing for a done action without.
TEST_F(EditorModel, TheModelsAnswersShowInBoxesTitledByTheirAction) {
  model->say(HarshbloomModel::kLoadProgram, false, "The program could not be loaded.");
  model->say(HarshbloomModel::kImportCurve, true, "");
  model->say(HarshbloomModel::kExportCurve, true, "But its path is too long.");
  EXPECT_EQ(panels.alerts, (std::vector<std::string>{
                               "Load Program: The program could not be loaded.",
                               "Export Curve: But its path is too long."}));
  // Later than the editor: nobody to tell.
  editor.reset();
  model->say(HarshbloomModel::kSaveProgram, false, "Gone.");
  EXPECT_EQ(panels.alerts.size(), 2u);
}

// The texts are worked out from the values the plug-in base holds however
// they got there, and from the model's context when only that changes.
TEST_F(EditorModel, TextsFollowTheValuesAndTheContext) {
  {
    KIT_MutexLock lock(plug->GetMutex());
    plug->GetParam(Rawnfield::Harshbloom::kQuantization)->Set(0.5);
    plug->OnParamChange(Rawnfield::Harshbloom::kQuantization);
  }
  Tick();
  EXPECT_STREQ(Text(Harshbloom::kBitDepthText)->GetTextForPlug(), "16.8bit");
  model->host = "Some Host";
  Tick();
  EXPECT_STREQ(Text(Harshbloom::kHostOsInfoText)->GetTextForPlug(),
               "Standalone Plugin Host: Some Host (Linux 64-bit)");
  // A new rate: the texts that count on it follow at once.
  plug->SetParameterFromGUI(Rawnfield::Harshbloom::kSampleRate, 1.0);
  Tick();
  EXPECT_STREQ(Text(Harshbloom::kSampleRateText)->GetTextForPlug(), "44100Hz");
  plug->SetSampleRate(22050.0);
  plug->Reset();
  Tick();
  EXPECT_STREQ(Text(Harshbloom::kSampleRateText)->GetTextForPlug(), "22050Hz");
  // The filter menus show what their parameters pick.
  plug->SetParameterFromGUI(Rawnfield::Harshbloom::kFilterMode2, 3.0 / 11.0);
  EXPECT_EQ(editor->getFxFilterType(Rawnfield::kFxFilter2), 3);
  EXPECT_EQ(editor->getFilterTypeText(Rawnfield::kFxFilter2), "RBJ BandStop");
  EXPECT_EQ(editor->getFilterTypeText(static_cast<Rawnfield::DropDownListFilterTypes>(2)), "");
}

}  // namespace
