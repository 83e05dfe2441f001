// The editor from the keyboard: the focus in reading order with its ring,
// the keys on knobs, switches, choices and buttons, the page tabs, the
// editor inside a host, what assistive technologies are told, and the
// desktop's key events as the view reads them.

#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/keys.h"
#include "platform/window.h"

using plat::Event;
using plat::EventType;

namespace {

// A page tab: a click shows its page (records it) and makes it the one shown.
class TabProbe : public ProbeControl {
public:
  TabProbe(IFxBase* plug, IRECT r, std::vector<std::string>* log, std::string name,
           std::vector<TabProbe*>* all)
      : ProbeControl(plug, r, -1, log, std::move(name)), mAll(all) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override {
    for (TabProbe* t : *mAll) t->SetValue(t == this ? 1.0 : 0.0);
    ProbeControl::OnMouseDown(x, y, mod);
  }

protected:
  EKeyboardKind KeyboardKind() const override { return kKeyboardTab; }

private:
  std::vector<TabProbe*>* mAll;
};

// A button that records its clicks.
class ButtonProbe : public ProbeControl {
public:
  using ProbeControl::ProbeControl;

protected:
  EKeyboardKind KeyboardKind() const override { return kKeyboardButton; }
};

class Keyboard : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    g = MakeEditor(200, 120);
    g->AttachPanelBackground(&COLOR_BLACK);
    // Attached out of reading order; the tabs along the bottom.
    amount = new IKnobLineControl(plug.get(), IRECT(110, 10, 140, 40), EditorPlug::kAmount,
                                  &COLOR_WHITE);
    gain = new IKnobLineControl(plug.get(), IRECT(10, 14, 40, 44), EditorPlug::kGain, &COLOR_WHITE);
    IBitmap two(nullptr, 20, 20, 2);
    sw = new ISwitchControl(plug.get(), 60, 12, EditorPlug::kSwitch, &two);
    steps = new IKnobLineControl(plug.get(), IRECT(10, 60, 40, 90), EditorPlug::kSteps, &COLOR_WHITE);
    button = new ButtonProbe(plug.get(), IRECT(60, 60, 90, 80), -1, &log, "button");
    label = new ITextControl(plug.get(), IRECT(110, 60, 190, 80), nullptr, "label");
    g->AttachControl(amount);
    g->AttachControl(steps);
    g->AttachControl(gain);
    g->AttachControl(label);
    g->AttachControl(button);
    g->AttachControl(sw);
    for (int k = 0; k < 3; ++k) {
      TabProbe* t = new TabProbe(plug.get(), IRECT(10 + 40 * k, 100, 45 + 40 * k, 115), &log,
                                 "tab" + std::to_string(k + 1), &tabs);
      tabs.push_back(t);
      g->AttachControl(t);
    }
    tabs[0]->SetValue(1.0);
    Attach(g);
    plug->fromGUI.clear();
  }
  int Idx(IControl* c) const {
    for (int i = 0; i < g->NControls(); ++i)
      if (g->GetControl(i) == c) return i;
    return -1;
  }
  bool Press(IKeyPress::EKey key, bool shift = false, bool control = false, int digit = 0) {
    return g->OnKeyPress(IKeyPress(key, shift, control, digit));
  }
  void DrawAll() {
    IRECT all(0, 0, 200, 120);
    g->Draw(&all);
  }
  // Draws what the editor found dirty, as its timer does.
  void Redraw() {
    IRECT r;
    if (g->IsDirty(&r)) g->Draw(&r);
  }
  // Pixels of the ring's colour on the line just outside the control's
  // top edge.
  int RingPixels(IControl* c) {
    const IRECT& r = *c->GetTargetRECT();
    int n = 0;
    for (int x = r.L; x < r.R; ++x)
      if (PixelAt(g->GetDrawBitmap(), x, r.T - 3) == IColor(255, 90, 180, 255).Packed()) ++n;
    return n;
  }

  TestEditor* g = nullptr;
  IKnobLineControl *amount = nullptr, *gain = nullptr, *steps = nullptr;
  ISwitchControl* sw = nullptr;
  ButtonProbe* button = nullptr;
  ITextControl* label = nullptr;
  std::vector<TabProbe*> tabs;
  std::vector<std::string> log;
};

TEST_F(Keyboard, TheFocusGoesInReadingOrderWithinTheGroupsGiven) {
  // Rows from the top, each from the left; the label takes no focus.
  EXPECT_EQ(g->FocusOrder(), (std::vector<int>{Idx(gain), Idx(sw), Idx(amount), Idx(steps),
                                                Idx(button), Idx(tabs[0]), Idx(tabs[1]),
                                                Idx(tabs[2])}));
  // Tabs first, then the left column, then the rest.
  g->SetFocusGroups({IRECT(0, 95, 200, 120), IRECT(0, 0, 50, 95)});
  EXPECT_EQ(g->FocusOrder(), (std::vector<int>{Idx(tabs[0]), Idx(tabs[1]), Idx(tabs[2]),
                                                Idx(gain), Idx(steps), Idx(sw), Idx(amount),
                                                Idx(button)}));
  // Hidden and greyed controls are passed over.
  sw->Hide(true);
  amount->GrayOut(true);
  EXPECT_EQ(g->FocusOrder(), (std::vector<int>{Idx(tabs[0]), Idx(tabs[1]), Idx(tabs[2]),
                                                Idx(gain), Idx(steps), Idx(button)}));
}

TEST_F(Keyboard, TabShowsAndMovesTheRingAndTheRedrawFollowsIt) {
  DrawAll();
  EXPECT_EQ(g->GetFocus(), -1);
  EXPECT_TRUE(Press(IKeyPress::kTab));
  EXPECT_EQ(g->GetFocus(), Idx(gain));
  EXPECT_TRUE(g->IsFocusRingShown());
  Redraw();
  EXPECT_GT(RingPixels(gain), 20);
  EXPECT_TRUE(Press(IKeyPress::kTab));
  EXPECT_EQ(g->GetFocus(), Idx(sw));
  Redraw();
  EXPECT_EQ(RingPixels(gain), 0);
  EXPECT_GT(RingPixels(sw), 10);
  // Back, and round the ends standalone.
  EXPECT_TRUE(Press(IKeyPress::kTab, true));
  EXPECT_TRUE(Press(IKeyPress::kTab, true));
  EXPECT_EQ(g->GetFocus(), Idx(tabs[2]));
  EXPECT_TRUE(Press(IKeyPress::kTab));
  EXPECT_EQ(g->GetFocus(), Idx(gain));
  // A redraw of the control alone keeps its ring.
  g->SetParameterFromPlug(EditorPlug::kGain, 0.7, true);
  Redraw();
  EXPECT_GT(RingPixels(gain), 20);
  // Escape hides it; the keys are no longer the editor's.
  EXPECT_TRUE(Press(IKeyPress::kEscape));
  Redraw();
  EXPECT_EQ(RingPixels(gain), 0);
  EXPECT_FALSE(Press(IKeyPress::kUp));
  EXPECT_FALSE(Press(IKeyPress::kEscape));
  // Tab brings it back where it was.
  EXPECT_TRUE(Press(IKeyPress::kTab));
  EXPECT_EQ(g->GetFocus(), Idx(gain));
}

TEST_F(Keyboard, InsideAHostTabLeavesTheEditorAfterItsLastControl) {
  g->SetFocusWraps(false);
  g->SetFocus(Idx(tabs[2]));
  EXPECT_FALSE(Press(IKeyPress::kTab));
  EXPECT_FALSE(g->IsFocusRingShown());
  EXPECT_FALSE(Press(IKeyPress::kRight));
  EXPECT_TRUE(Press(IKeyPress::kTab));
  EXPECT_EQ(g->GetFocus(), Idx(tabs[2]));
  g->SetFocus(Idx(gain));
  EXPECT_FALSE(Press(IKeyPress::kTab, true));
}

TEST_F(Keyboard, TheArrowsStepAKnobFinelyOrCoarselyAndHomeSetsTheDefault) {
  struct Case {
    IKeyPress::EKey key;
    bool shift;
    double to;  // normalised, from 0.5
  };
  const Case cases[] = {
      {IKeyPress::kUp, false, 0.51},      {IKeyPress::kRight, false, 0.51},
      {IKeyPress::kDown, false, 0.49},    {IKeyPress::kLeft, false, 0.49},
      {IKeyPress::kUp, true, 0.501},      {IKeyPress::kDown, true, 0.499},
      {IKeyPress::kPageUp, false, 0.6},   {IKeyPress::kPageDown, false, 0.4},
  };
  g->SetFocus(Idx(amount));
  for (const Case& c : cases) {
    amount->SetValueFromPlug(0.5);
    plug->fromGUI.clear();
    plug->informs.clear();
    EXPECT_TRUE(Press(c.key, c.shift));
    ASSERT_EQ(plug->fromGUI.size(), 1u);
    EXPECT_EQ(plug->fromGUI[0].first, int(EditorPlug::kAmount));
    EXPECT_NEAR(plug->fromGUI[0].second, c.to, 1e-12);
    // The host hears of a change as of a gesture.
    EXPECT_EQ(plug->informs, (std::vector<std::string>{"begin 5", "end 5"}));
  }
  // Held to the ends.
  amount->SetValueFromPlug(0.95);
  Press(IKeyPress::kPageUp);
  EXPECT_DOUBLE_EQ(amount->GetValue(), 1.0);
  // Home: the parameter's default (50 % of 0..100).
  EXPECT_TRUE(Press(IKeyPress::kHome));
  EXPECT_DOUBLE_EQ(plug->GetParam(EditorPlug::kAmount)->Value(), 50.0);
  // Space does nothing to a knob, and is not taken.
  plug->fromGUI.clear();
  EXPECT_FALSE(Press(IKeyPress::kSpace));
  EXPECT_TRUE(plug->fromGUI.empty());
}

TEST_F(Keyboard, ChoicesStepByWholePositions) {
  // Steps 0..10: eleven positions; coarse is one tenth of them.
  g->SetFocus(Idx(steps));
  steps->SetValueFromPlug(0.5);
  Press(IKeyPress::kUp);
  EXPECT_DOUBLE_EQ(plug->GetParam(EditorPlug::kSteps)->Value(), 6.0);
  Press(IKeyPress::kUp, true);
  EXPECT_DOUBLE_EQ(plug->GetParam(EditorPlug::kSteps)->Value(), 7.0);
  Press(IKeyPress::kPageDown);
  EXPECT_DOUBLE_EQ(plug->GetParam(EditorPlug::kSteps)->Value(), 6.0);
  for (int i = 0; i < 12; ++i) Press(IKeyPress::kDown);
  EXPECT_DOUBLE_EQ(plug->GetParam(EditorPlug::kSteps)->Value(), 0.0);
}

TEST_F(Keyboard, SpaceAndReturnClickSwitchesAndButtonsAndTheArrowsStepSwitches) {
  // A bool switch of two frames.
  g->SetFocus(Idx(sw));
  EXPECT_TRUE(Press(IKeyPress::kSpace));
  EXPECT_TRUE(plug->GetParam(EditorPlug::kSwitch)->Bool());
  EXPECT_TRUE(Press(IKeyPress::kReturn));
  EXPECT_DOUBLE_EQ(sw->GetValue(), 0.0);
  EXPECT_TRUE(Press(IKeyPress::kRight));
  EXPECT_TRUE(plug->GetParam(EditorPlug::kSwitch)->Bool());
  EXPECT_TRUE(Press(IKeyPress::kRight));  // stays at the end
  EXPECT_TRUE(plug->GetParam(EditorPlug::kSwitch)->Bool());
  EXPECT_TRUE(Press(IKeyPress::kLeft));
  EXPECT_FALSE(plug->GetParam(EditorPlug::kSwitch)->Bool());

  g->SetFocus(Idx(button));
  log.clear();
  EXPECT_TRUE(Press(IKeyPress::kReturn));
  // Clicked in the middle of its area, as the pointer would.
  EXPECT_EQ(log, (std::vector<std::string>{"button down 75,70", "button up 75,70"}));
  EXPECT_FALSE(Press(IKeyPress::kUp));
}

TEST_F(Keyboard, ControlTabAndControlDigitsShowThePages) {
  log.clear();
  EXPECT_TRUE(Press(IKeyPress::kTab, false, true));
  EXPECT_DOUBLE_EQ(tabs[1]->GetValue(), 1.0);
  EXPECT_TRUE(Press(IKeyPress::kTab, false, true));
  EXPECT_TRUE(Press(IKeyPress::kTab, false, true));
  EXPECT_DOUBLE_EQ(tabs[0]->GetValue(), 1.0);
  EXPECT_TRUE(Press(IKeyPress::kTab, true, true));
  EXPECT_DOUBLE_EQ(tabs[2]->GetValue(), 1.0);
  EXPECT_TRUE(Press(IKeyPress::kDigit, false, true, 2));
  EXPECT_DOUBLE_EQ(tabs[1]->GetValue(), 1.0);
  EXPECT_FALSE(Press(IKeyPress::kDigit, false, true, 4));
  EXPECT_FALSE(Press(IKeyPress::kDigit, false, true, 0));
  EXPECT_EQ(log.size(), 10u);  // five clicks
  // Without Control a digit is not the editor's; the ring stayed hidden.
  EXPECT_FALSE(Press(IKeyPress::kDigit, false, false, 1));
  EXPECT_FALSE(g->IsFocusRingShown());
  // With the ring shown it follows the page shown.
  g->SetFocus(Idx(gain));
  Press(IKeyPress::kDigit, false, true, 3);
  EXPECT_EQ(g->GetFocus(), Idx(tabs[2]));
}

TEST_F(Keyboard, AClickOnAControlGivesItTheFocusAndElsewhereHidesTheRing) {
  IMouseMod left(true);
  g->OnMouseDown(20, 20, &left);
  g->OnMouseUp(20, 20, &left);
  EXPECT_EQ(g->GetFocus(), Idx(gain));
  EXPECT_TRUE(g->IsFocusRingShown());
  EXPECT_TRUE(Press(IKeyPress::kUp));
  g->OnMouseDown(150, 70, &left);  // the label
  g->OnMouseUp(150, 70, &left);
  EXPECT_FALSE(g->IsFocusRingShown());
  EXPECT_FALSE(Press(IKeyPress::kUp));
}

TEST_F(Keyboard, AssistiveTechnologiesLearnNamesValuesAndActions) {
  g->AssignParamNameToolTips();
  amount->SetValueFromPlug(0.25);
  plug->GetParam(EditorPlug::kAmount)->SetNormalized(0.25);
  EXPECT_EQ(amount->GetAccessibleName(), "Amount");
  EXPECT_EQ(amount->GetAccessibleValue(), "25.00 %");
  EXPECT_EQ(amount->GetAccessibleActions(),
            (std::vector<std::string>{"increase", "decrease", "set default"}));
  EXPECT_TRUE(g->PerformAccessibleAction(Idx(amount), 0));
  EXPECT_NEAR(plug->GetParam(EditorPlug::kAmount)->Value(), 26.0, 1e-9);
  EXPECT_TRUE(g->PerformAccessibleAction(Idx(amount), 2));
  EXPECT_NEAR(plug->GetParam(EditorPlug::kAmount)->Value(), 50.0, 1e-9);
  EXPECT_FALSE(g->PerformAccessibleAction(Idx(amount), 3));

  // The first display text of a value is the one shown: a bool's own.
  EXPECT_EQ(sw->GetAccessibleValue(), "off");
  EXPECT_EQ(sw->GetAccessibleActions(), (std::vector<std::string>{"toggle", "increase", "decrease"}));
  EXPECT_TRUE(g->PerformAccessibleAction(Idx(sw), 0));
  EXPECT_EQ(sw->GetAccessibleValue(), "on");

  button->SetAccessibleName("Reset");
  EXPECT_EQ(button->GetAccessibleName(), "Reset");
  EXPECT_EQ(button->GetAccessibleActions(), std::vector<std::string>{"press"});
  log.clear();
  EXPECT_TRUE(g->PerformAccessibleAction(Idx(button), 0));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_EQ(tabs[0]->GetAccessibleActions(), std::vector<std::string>{"select"});
  EXPECT_TRUE(label->GetAccessibleActions().empty());
  // A control told to take no focus is left out of the order.
  button->SetTakesFocus(false);
  for (int i : g->FocusOrder()) EXPECT_NE(i, Idx(button));
}

TEST(KeyPressFor, DesktopKeysBecomeTheEditorsKeys) {
  struct Case {
    uint16_t code;
    uint32_t mods;
    IKeyPress::EKey key;
    int digit;
    bool shift, control, alt;
  };
  const Case cases[] = {
      {plat::key::Tab, 0, IKeyPress::kTab, 0, false, false, false},
      {plat::key::Tab, plat::kModShift, IKeyPress::kTab, 0, true, false, false},
      {plat::key::Tab, plat::kModCommand, IKeyPress::kTab, 0, false, true, false},
      {plat::key::UpArrow, 0, IKeyPress::kUp, 0, false, false, false},
      {plat::key::LeftArrow, plat::kModShift, IKeyPress::kLeft, 0, true, false, false},
      {plat::key::PageDown, 0, IKeyPress::kPageDown, 0, false, false, false},
      {plat::key::Home, 0, IKeyPress::kHome, 0, false, false, false},
      {plat::key::KeypadEnter, 0, IKeyPress::kReturn, 0, false, false, false},
      {plat::key::Num3, plat::kModCommand, IKeyPress::kDigit, 3, false, true, false},
      {plat::key::Escape, plat::kModOption, IKeyPress::kEscape, 0, false, false, true},
      {plat::key::A, 0, IKeyPress::kOther, 0, false, false, false},
  };
  for (const Case& c : cases) {
    Event e;
    e.type = EventType::KeyDown;
    e.keyCode = c.code;
    e.modifierFlags = c.mods;
    const IKeyPress k = IFxEditorView::keyPressFor(e);
    EXPECT_EQ(k.mKey, c.key) << c.code;
    EXPECT_EQ(k.mDigit, c.digit) << c.code;
    EXPECT_EQ(k.mShift, c.shift) << c.code;
    EXPECT_EQ(k.mControl, c.control) << c.code;
    EXPECT_EQ(k.mAlt, c.alt) << c.code;
  }
}

}  // namespace
