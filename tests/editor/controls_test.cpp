// The control base and the stock controls: values from the plug-in and from
// the user, knob gearing, switches, radio buttons, the fader, captions and
// display controls, links and file selectors.

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/panels.h"
#include "platform/workspace.h"
#include "temp_dir.h"

namespace {

class Controls : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    g = Attach(MakeEditor(200, 200));
    // Emptied after attaching, so Sent and the size checks count only what each test itself sends
    // to the plug-in.
    plug->fromGUI.clear();
  }
  // Attaches the control to the test surface and hands back the same pointer with its own type, so
  // a test can call subclass members on it right away.
  template <class T>
  T* Add(T* c) {
    g->AttachControl(c);
    return c;
  }
  // What the plug-in received for a parameter, in order.
  std::vector<double> Sent(int param) const {
    // Keeps the order in which values arrived and keeps repeats, so a test can tell two sends of
    // the same value from one.
    std::vector<double> v;
    for (auto& p : plug->fromGUI)
      if (p.first == param) v.push_back(p.second);
    return v;
  }
  // Goes through the surface, so each load is counted in TestEditor::loads; the image folder was
  // set by EditorTest::SetUp.
  IBitmap Image(int id, const char* name, int frames) { return g->LoadIBitmap(id, name, frames); }

  // Owned by the fixture's editor pointer through Attach; the tests only borrow it.
  TestEditor* g = nullptr;
  // Flags are positional: the first marks the left button and the second the right; the knob cases
  // below set a third for Shift and a fourth for Control.
  IMouseMod left{true};
  IMouseMod right{false, true};
};

TEST_F(Controls, FirstPushBecomesTheDefaultAndDoubleClickRestoresIt) {
  ProbeControl* c = Add(new ProbeControl(plug.get(), IRECT(0, 0, 10, 10), EditorPlug::kAmount));
  // Cleared first so that IsDirty afterwards reflects only the pushes from the plug-in.
  c->SetClean();
  c->SetValueFromPlug(0.3);
  EXPECT_EQ(c->GetValue(), 0.3);
  EXPECT_EQ(c->GetDefaultValue(), 0.3);
  EXPECT_FALSE(c->IsDirty());  // the first push is no change
  c->SetValueFromPlug(0.8);
  EXPECT_TRUE(c->IsDirty());
  EXPECT_TRUE(plug->fromGUI.empty());  // nothing goes back
  // ProbeControl's own double click only logs, so the base class is called to reach the default
  // handling.
  c->IControl::OnMouseDblClick(0, 0, &left);
  EXPECT_EQ(c->GetValue(), 0.3);
  // Restoring the default is the only step here that sends anything: the two pushes from the
  // plug-in sent nothing.
  EXPECT_EQ(Sent(EditorPlug::kAmount), std::vector<double>{0.3});

  // Without a default, double clicks do nothing.
  ProbeControl* fresh = Add(new ProbeControl(plug.get(), IRECT(0, 0, 10, 10), EditorPlug::kGain));
  // SetValue alone does not send; together with the double click doing nothing, the kGain list
  // stays empty.
  fresh->SetValue(0.6);
  fresh->IControl::OnMouseDblClick(0, 0, &left);
  EXPECT_EQ(fresh->GetValue(), 0.6);
  EXPECT_TRUE(Sent(EditorPlug::kGain).empty());
}

TEST_F(Controls, UserValuesAreClampedAndSentOnlyWhenTheyChange) {
  ProbeControl* c = Add(new ProbeControl(plug.get(), IRECT(0, 0, 10, 10), EditorPlug::kAmount));
  c->Clamp(0.2, 0.8);
  // Clamping happens on SetValue and the send on SetDirty(true): 0.9 becomes 0.8 and 0.1 becomes
  // 0.2.
  c->SetValue(0.9);
  c->SetDirty(true);
  c->SetValue(0.1);
  c->SetDirty(true);
  EXPECT_EQ(Sent(EditorPlug::kAmount), (std::vector<double>{0.8, 0.2}));
  // Amount runs from 0 to 100, so the normalised 0.2 sent last becomes 20.0 in the plug-in.
  EXPECT_DOUBLE_EQ(plug->GetParam(EditorPlug::kAmount)->Value(), 20.0);
  c->SetValueFromUserInput(0.2);  // unchanged: nothing sent
  EXPECT_EQ(Sent(EditorPlug::kAmount).size(), 2u);
  c->SetValueFromUserInput(0.5);
  EXPECT_EQ(Sent(EditorPlug::kAmount).back(), 0.5);
  // Without a parameter only the control is marked.
  ProbeControl* free = Add(new ProbeControl(plug.get(), IRECT(0, 0, 10, 10)));
  free->SetDirty(true);
  // Three sends: the two from SetDirty plus the one for 0.5; the control without a parameter added
  // none.
  EXPECT_EQ(plug->fromGUI.size(), 3u);
}

TEST_F(Controls, GreyingOutRestoresFullWeightAndAuxiliaryValuesMarkDirty) {
  ProbeControl* c = Add(new ProbeControl(plug.get(), IRECT(0, 0, 10, 10)));
  c->GetBlend()->mWeight = 0.6f;
  c->GrayOut(true);
  // Greying out sets the weight to 0.25 whatever it was before, here 0.6.
  EXPECT_EQ(c->GetBlend()->mWeight, 0.25f);
  c->GrayOut(false);
  // Clearing the grey restores 1.0, not the earlier 0.6.
  EXPECT_EQ(c->GetBlend()->mWeight, 1.0f);

  c->AddAuxParam(EditorPlug::kMode);
  c->SetClean();
  // Mode starts at index 0, whose normalised value is 0.0, so this push changes nothing.
  c->SetAuxParamValueFromPlug(0, 0.0);  // unchanged
  EXPECT_FALSE(c->IsDirty());
  c->SetAuxParamValueFromPlug(0, 0.5);
  EXPECT_TRUE(c->IsDirty());
  // Only index 0 exists after one AddAuxParam, so index 4 falls outside the list.
  c->SetAuxParamValueFromPlug(4, 0.5);  // no such entry: ignored
  EXPECT_EQ(c->AuxParamIdx(EditorPlug::kMode), 0);
  EXPECT_EQ(c->AuxParamIdx(EditorPlug::kGain), -1);
  // Sends the current value of every auxiliary parameter; the one entry holds 0.5.
  c->SetAllAuxParamsFromGUI();
  EXPECT_EQ(Sent(EditorPlug::kMode), std::vector<double>{0.5});
  // An empty rect is hit nowhere, not even at its own origin.
  IControl* nowhere = Add(new ProbeControl(plug.get(), IRECT()));
  EXPECT_FALSE(nowhere->IsHit(0, 0));
}

TEST_F(Controls, DisplayControlsShowTheValueTextAndName) {
  IText style;
  ITextControl* value = Add(new ITextControl(plug.get(), IRECT(0, 0, 50, 10), &style));
  ITextControl* name = Add(new ITextControl(plug.get(), IRECT(0, 10, 50, 20), &style));
  ProbeControl* gain = Add(new ProbeControl(plug.get(), IRECT(0, 20, 50, 30), EditorPlug::kGain));
  gain->SetValDisplayControl(value);
  gain->SetNameDisplayControl(name);
  gain->SetValue(0.75);
  gain->SetDirty(true);
  // Gain runs from -12 to 12, so 0.75 gives -12 + 0.75 × 24 = 6.0, followed by the label "dB".
  EXPECT_STREQ(value->GetTextForPlug(), "6.0 dB");
  EXPECT_STREQ(name->GetTextForPlug(), "Gain");
  // A value with a display text has no label: the text ends in a blank.
  ProbeControl* mode = Add(new ProbeControl(plug.get(), IRECT(0, 30, 50, 40), EditorPlug::kMode));
  mode->SetValDisplayControl(value);
  mode->SetValue(1.0);
  mode->SetDirty(true);
  // For the three-entry enum, 1.0 selects index 2, whose display text is "Fold".
  EXPECT_STREQ(value->GetTextForPlug(), "Fold ");
  // Unchanged text does not mark the display dirty.
  value->SetClean();
  // The value is the same, so the text is the same and the display stays clean.
  mode->SetDirty(true);
  EXPECT_FALSE(value->IsDirty());
}

TEST_F(Controls, KnobDragFollowsTheGearing) {
  // A knob 100 high with gearing 4: 40 pixels up raise it by 0.1.
  struct Case {
    IMouseMod mod;
    int dY;
    double expected;
  } cases[] = {
      {IMouseMod(true), -40, 0.6},
      {IMouseMod(true), 40, 0.4},
      {IMouseMod(true, false, true), -40, 0.51},        // Shift: ten times finer
      {IMouseMod(true, false, false, true), -40, 0.51},  // Control too
      {IMouseMod(true), -1000, 1.0},                     // clamped
  };
  for (const Case& k : cases) {
    // A surface of its own per case: the knob alone under the pointer.
    TestEditor local(plug.get(), 200, 200);
    // The knob has no bitmap here, so its rect and target are set right after: 30 wide and 100
    // high, which fixes the drag scale.
    IKnobMultiControl* knob = new IKnobMultiControl(plug.get(), 50, 50, EditorPlug::kAmount, nullptr);
    local.AttachControl(knob);
    knob->SetRECT(IRECT(50, 50, 80, 150));
    knob->SetTargetArea(IRECT(50, 50, 80, 150));
    knob->SetValue(0.5);
    // Cleared per case so the size check below counts only this case's send.
    plug->fromGUI.clear();
    IMouseMod mod = k.mod;
    // Press, drag and release go through the surface, which routes them to the control under the
    // pointer at (60, 100).
    local.OnMouseDown(60, 100, &mod);
    local.OnMouseDrag(60, 100 + k.dY, &mod);
    local.OnMouseUp(60, 100 + k.dY, &mod);
    EXPECT_NEAR(knob->GetValue(), k.expected, 1e-12);
    // The value reached the plug-in through SetDirty.
    ASSERT_EQ(Sent(EditorPlug::kAmount).size(), 1u);
    // Amount spans 0 to 100; a tolerance of 0.005 is half the parameter's step of 0.01.
    EXPECT_NEAR(plug->GetParam(EditorPlug::kAmount)->Value(), 100.0 * k.expected, 0.005);
  }
}

TEST_F(Controls, HorizontalKnobAndWheel) {
  IKnobLineControl* knob = Add(new IKnobLineControl(plug.get(), IRECT(0, 0, 50, 20),
                                                    EditorPlug::kAmount, &COLOR_WHITE, 0, 0, -1,
                                                    1, kHorizontal, 2.0));
  knob->SetValue(0.5);
  // Horizontal drag: dX 10 over width 50 with gearing 2 gives 0.1, and dY is not used.
  knob->OnMouseDrag(0, 0, 10, -30, &left);  // 10 / 50 / 2
  EXPECT_NEAR(knob->GetValue(), 0.6, 1e-12);
  // Each wheel step adds 0.01: three give 0.63.
  for (int i = 0; i < 3; ++i) knob->OnMouseWheel(0, 0, &left, 1);
  EXPECT_NEAR(knob->GetValue(), 0.63, 1e-12);
  IMouseMod fine(true, false, false, true);
  // With Control each step is ten times finer, 0.001, so three give 0.633.
  for (int i = 0; i < 3; ++i) knob->OnMouseWheel(0, 0, &fine, 1);
  EXPECT_NEAR(knob->GetValue(), 0.633, 1e-12);
  knob->Clamp(0.0, 0.64);
  // Five steps would reach 0.68, but the clamp stops the value at 0.64.
  knob->OnMouseWheel(0, 0, &left, 5);
  EXPECT_EQ(knob->GetValue(), 0.64);
  // An outer radius of 0 reaches the edge; the line is drawn plain.
  EXPECT_EQ(knob->GetBlend()->mMethod, IChannelBlend::kBlendCopy);
}

TEST_F(Controls, FrameForValue) {
  // Frames are numbered from 1 and a value maps to 1 + v × (n − 1): 0.5 of 5 frames gives 3.
  EXPECT_EQ(IFrameForValue(5, 0.5), 3);
  EXPECT_EQ(IFrameForValue(5, 1.0), 5);
  EXPECT_EQ(IFrameForValue(5, 0.0), 1);
  // Values outside 0 to 1 go to the last or first frame, and one or zero frames always give frame
  // 1.
  EXPECT_EQ(IFrameForValue(5, 1.7), 5);
  EXPECT_EQ(IFrameForValue(5, -0.5), 1);
  EXPECT_EQ(IFrameForValue(1, 0.9), 1);
  EXPECT_EQ(IFrameForValue(0, 0.9), 1);
}

TEST_F(Controls, SwitchesStepAndWrap) {
  IBitmap three = Image(300, "knob.png", 3), one = Image(301, "switch.png", 1);
  ISwitchControl* sw = Add(new ISwitchControl(plug.get(), 0, 0, EditorPlug::kAmount, &three));
  std::vector<double> seen;
  // Three frames step by 1 / (3 − 1) = 0.5 per press and wrap to 0.0 after 1.0.
  for (int i = 0; i < 4; ++i) {
    sw->OnMouseDown(0, 0, &left);
    seen.push_back(sw->GetValue());
  }
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0, 0.0, 0.5}));
  // A double click advances one step as a press does: 0.5 becomes 1.0.
  sw->OnMouseDblClick(0, 0, &left);  // counts as a click
  EXPECT_EQ(sw->GetValue(), 1.0);

  // One frame makes a toggle between 0.0 and 1.0, sending each new value.
  ISwitchControl* toggle = Add(new ISwitchControl(plug.get(), 0, 0, EditorPlug::kFlag, &one));
  toggle->OnMouseDown(0, 0, &left);
  toggle->OnMouseDown(0, 0, &left);
  toggle->OnMouseDown(0, 0, &left);
  EXPECT_EQ(Sent(EditorPlug::kFlag), (std::vector<double>{1.0, 0.0, 1.0}));
  // Rect from image: one of three frames of 16 x 64.
  EXPECT_EQ(*sw->GetRECT(), IRECT(0, 0, 16, 21));
}

TEST_F(Controls, ContactInvisibleAndFrameSwitches) {
  IBitmap two = Image(302, "switch.png", 2);
  IContactControl* contact = Add(new IContactControl(plug.get(), 0, 0, EditorPlug::kFlag, &two));
  // The press through the surface sends 1.0 and the release sends 0.0, so the contact ends at 0.
  g->OnMouseDown(3, 3, &left);
  g->OnMouseUp(3, 3, &left);
  EXPECT_EQ(Sent(EditorPlug::kFlag), (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(contact->GetValue(), 0.0);

  IInvisibleSwitchControl* inv =
      Add(new IInvisibleSwitchControl(plug.get(), IRECT(0, 0, 5, 5), EditorPlug::kSwitch));
  // 0.4 is not zero, so the first press goes to 1.0 and the next back to 0.0.
  inv->SetValue(0.4);
  inv->OnMouseDown(0, 0, &left);
  EXPECT_EQ(inv->GetValue(), 1.0);
  inv->OnMouseDown(0, 0, &left);
  EXPECT_EQ(inv->GetValue(), 0.0);
  EXPECT_TRUE(inv->GetDisablePrompt());

  // Four frames of 16 x 16 side by side in columns: 64 x 16 split in four.
  IBitmap strip = Image(303, "knob.png", 4);
  ISwitchFramesControl* frames =
      Add(new ISwitchFramesControl(plug.get(), 10, 20, EditorPlug::kSteps, &strip, false));
  EXPECT_EQ(frames->NFrameRECTs(), 4);
  // Stacked frames are 16 × 4 each from y 20, so frame 1 covers rows 24 to 28.
  EXPECT_EQ(frames->GetFrameRECT(1), IRECT(10, 24, 26, 28));
  // y 29 lies in frame 2 (rows 28 to 32); index 2 of steps 0 to 3 is 2/3.
  frames->OnMouseDown(12, 29, &left);
  EXPECT_NEAR(frames->GetValue(), 2.0 / 3.0, 1e-12);
  frames->OnMouseDown(100, 100, &left);  // in no part: unchanged
  EXPECT_NEAR(frames->GetValue(), 2.0 / 3.0, 1e-12);
  EXPECT_FALSE(frames->GetDisablePrompt());
  ISwitchFramesControl* columns =
      Add(new ISwitchFramesControl(plug.get(), 0, 0, EditorPlug::kSteps, &strip, true));
  // In columns each frame is 4 wide, so frame 3 covers x 12 to 16.
  EXPECT_EQ(columns->GetFrameRECT(3), IRECT(12, 0, 16, 16));
}

TEST_F(Controls, RadioButtonsLayOutPickAndLight) {
  IBitmap radio = Image(304, "radio.png", 2);  // 10 x 10 buttons
  IRadioButtonsControl* down = Add(new IRadioButtonsControl(
      plug.get(), IRECT(60, 10, 72, 70), EditorPlug::kMode, 3, &radio, kVertical, false));
  // Three 10-high buttons in a 60-high rect leave gaps of (60 − 30) / 2 = 15, so button 1 covers
  // rows 35 to 45.
  EXPECT_EQ(down->GetButtonRECT(0), IRECT(60, 10, 70, 20));
  EXPECT_EQ(down->GetButtonRECT(2), IRECT(60, 60, 70, 70));
  // (65, 40) lies in button 1 of 3, which is value 0.5.
  down->OnMouseDown(65, 40, &left);
  EXPECT_EQ(down->GetValue(), 0.5);
  // x 71 is past the 10-wide buttons starting at x 60.
  down->OnMouseDown(71, 40, &left);  // between buttons: unchanged, still sent
  EXPECT_EQ(Sent(EditorPlug::kMode), (std::vector<double>{0.5, 0.5}));

  IRadioButtonsControl* across = Add(new IRadioButtonsControl(
      plug.get(), IRECT(0, 100, 100, 110), EditorPlug::kSteps, 4, &radio, kHorizontal, true));
  // Reversed: the first button lies one gap in from the far edge.
  EXPECT_EQ(across->GetButtonRECT(0), IRECT(70, 100, 80, 110));
  // Each step back is a button width plus a gap of (100 − 40) / 3 = 20, so 30: from 70 to 40.
  EXPECT_EQ(across->GetButtonRECT(1), IRECT(40, 100, 50, 110));
  IRadioButtonsControl* up = Add(new IRadioButtonsControl(
      plug.get(), IRECT(0, 0, 10, 100), EditorPlug::kSteps, 4, &radio, kVertical, true));
  // The vertical reversed layout uses the same numbers along y.
  EXPECT_EQ(up->GetButtonRECT(0), IRECT(0, 70, 10, 80));

  // A right click prompts instead (the mode menu through the editor).
  down->DisablePrompt(false);
  const size_t before = plug->fromGUI.size();
  down->OnMouseDown(65, 15, &right);
  EXPECT_EQ(plug->fromGUI.size(), before);  // no window: the menu does not show
}

TEST_F(Controls, FaderSnapsItsHandleCentreToThePointer) {
  IBitmap handle = Image(305, "handle.png", 1);  // 10 x 6
  IFaderControl* fader = Add(new IFaderControl(plug.get(), 0, 0, 100, EditorPlug::kAmount,
                                               &handle, kVertical));
  EXPECT_EQ(*fader->GetRECT(), IRECT(0, 0, 10, 100));
  // The handle is 6 high, so a press at y 3 centres it at the top, which is 1.0.
  g->OnMouseDown(2, 3, &left);
  EXPECT_EQ(fader->GetValue(), 1.0);
  // y 97 is 100 − 3, the lowest centre, which is 0.0.
  g->OnMouseDrag(2, 97, &left);
  EXPECT_EQ(fader->GetValue(), 0.0);
  g->OnMouseDrag(2, 50, &left);
  // Travel is 100 − 6 = 94 pixels, and centre 50 lies 47 below the top centre.
  EXPECT_NEAR(fader->GetValue(), 1.0 - 47.0 / 94.0, 1e-12);
  g->OnMouseUp(2, 50, &left);
  fader->SetValue(0.5);
  // 0.5 × 94 = 47 puts the handle's top at row 47.
  EXPECT_EQ(fader->GetHandleRECT(), IRECT(0, 47, 10, 53));
  fader->OnMouseWheel(0, 0, &left, 2);
  // Two wheel steps of 0.01 each.
  EXPECT_NEAR(fader->GetValue(), 0.52, 1e-12);

  IFaderControl* across = Add(new IFaderControl(plug.get(), 20, 150, 50, EditorPlug::kGain,
                                                &handle, kHorizontal, true));
  // The rect takes the handle's height of 6 and the given length of 50.
  EXPECT_EQ(*across->GetRECT(), IRECT(20, 150, 70, 156));
  across->SetValue(1.0);
  // At 1.0 the handle sits at the far end: 70 − 10 = 60.
  EXPECT_EQ(across->GetHandleRECT(), IRECT(60, 150, 70, 156));
  // Only the handle is hit.
  EXPECT_TRUE(across->IsHit(65, 152));
  EXPECT_FALSE(across->IsHit(25, 152));
}

TEST_F(Controls, CaptionShowsDisplayTextAndLabel) {
  IText style;
  ICaptionControl* caption =
      Add(new ICaptionControl(plug.get(), IRECT(0, 0, 60, 12), EditorPlug::kAmount, &style, true));
  ICaptionControl* bare =
      Add(new ICaptionControl(plug.get(), IRECT(0, 20, 60, 32), EditorPlug::kMode, &style, false));
  // 12.5 of Amount shows with two decimals and its label; Mode's index 2 shows "Fold".
  plug->GetParam(EditorPlug::kAmount)->Set(12.5);
  plug->GetParam(EditorPlug::kMode)->Set(2);
  IRECT all(0, 0, 200, 200);
  // Both captions are read back only after this draw of the whole surface.
  g->Draw(&all);
  EXPECT_STREQ(caption->GetTextForPlug(), "12.50 %");
  EXPECT_STREQ(bare->GetTextForPlug(), "Fold");
}

TEST_F(Controls, TextControlsMarkDirtyOnlyOnChange) {
  IText style;
  ITextControl* text = Add(new ITextControl(plug.get(), IRECT(0, 0, 60, 12), &style, "abc"));
  text->SetClean();
  text->SetTextFromPlug("abc");
  EXPECT_FALSE(text->IsDirty());
  text->SetTextFromPlug("abd");
  EXPECT_TRUE(text->IsDirty());
  IBitmap font = Image(306, "font.png", 40);
  IBitmapTextControl* bt = Add(new IBitmapTextControl(plug.get(), IRECT(0, 0, 40, 4), &font, "x"));
  bt->SetClean();
  bt->SetTextFromPlug("x");
  EXPECT_FALSE(bt->IsDirty());
  // Clearing empties the text, which differs from "x", so the control turns dirty.
  bt->ClearTextFromPlug();
  EXPECT_TRUE(bt->IsDirty());
  EXPECT_STREQ(bt->GetTextForPlug(), "");
}

TEST_F(Controls, LinkFallsBackToItsBackupAddress) {
  std::vector<std::vector<std::string>> opened;
  bool accept = false;
  // The runner records each command's argument list and answers with accept, so a refused open can
  // be observed.
  plat::setCommandRunner([&](const std::vector<std::string>& argv) {
    opened.push_back(argv);
    return accept;
  });
  std::string longURL(400, 'x');
  IURLControl* link = Add(new IURLControl(plug.get(), IRECT(0, 0, 10, 10),
                                          "https://example.org/a", "https://example.org/b"));
  IURLControl* longOne =
      Add(new IURLControl(plug.get(), IRECT(0, 0, 10, 10), longURL.c_str(), nullptr));
  link->OnMouseDown(0, 0, &left);
  // The first address was refused, so the backup was tried as well.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].back(), "https://example.org/a");
  EXPECT_EQ(opened[1].back(), "https://example.org/b");
  accept = true;
  opened.clear();
  link->OnMouseDown(0, 0, &left);
  // Once the first address is accepted, the backup is not tried.
  EXPECT_EQ(opened.size(), 1u);
  // Addresses are cut to 255 characters.
  EXPECT_EQ(std::string(longOne->GetURL()), longURL.substr(0, 255));
  // A null backup address reads back as an empty string.
  EXPECT_STREQ(longOne->GetBackupURL(), "");
  // Reset, so later tests do not reach this lambda and the locals it captures.
  plat::setCommandRunner(nullptr);
}

// Answers file panels from a script.
class ScriptedPanels : public plat::PanelRunner {
public:
  // Records the folder, file name, type count and kind, then each allowed type; an empty answer
  // returns 0, otherwise the answer becomes the chosen path and it returns 1.
  int runFilePanel(plat::FilePanel& panel) override {
    seen.push_back(panel.directory + "|" + panel.fileName + "|" +
                   std::to_string(panel.allowedTypes.size()) + "|" +
                   (panel.kind() == plat::PanelKind::Save ? "save" : "open"));
    for (const std::string& t : panel.allowedTypes) seen.back() += " " + t;
    if (answer.empty()) return 0;
    panel.paths = {answer};
    return 1;
  }
  // Records the title, message and buttons, and returns the scripted button.
  int runAlert(plat::Alert& alert) override {
    alerts.push_back(alert.title + "|" + alert.message);
    for (const std::string& b : alert.buttons) alerts.back() += "|" + b;
    return button;
  }
  std::string answer;
  int button = 0;
  std::vector<std::string> seen, alerts;
};

TEST_F(Controls, FileSelectorRunsThePanelAndTogglesItsValue) {
  ScriptedPanels panels;
  plat::setPanelRunner(&panels);
  IBitmap img = Image(307, "switch.png", 2);
  // "csv txt" gives two allowed types, as the panel record below shows.
  IFileSelectorControl* sel = Add(new IFileSelectorControl(
      plug.get(), IRECT(0, 0, 12, 12), EditorPlug::kFlag, &img, kFileOpen, "/tmp/start/", "csv txt"));
  // Without an open view the panel cannot run: nothing chosen.
  sel->OnMouseDown(0, 0, &left);
  EXPECT_TRUE(panels.seen.empty());
  EXPECT_EQ(sel->GetValue(), 1.0);
  // The value toggled and the control turned dirty even though no panel ran.
  EXPECT_TRUE(sel->IsDirty());
  sel->SetClean();
  EXPECT_TRUE(sel->IsDirty());  // once more after a selection
  EXPECT_FALSE(sel->IsDirty());

  // Gives the surface a view, so the panel can run from here on.
  g->OpenWindow(nullptr);
  panels.answer = "/data/curves/shape.csv";
  sel->OnMouseDown(0, 0, &left);
  ASSERT_EQ(panels.seen.size(), 1u);
  // The file name is empty because no file has been selected yet.
  EXPECT_EQ(panels.seen[0], "/tmp/start/||2|open csv txt");
  KIT_String file;
  sel->GetLastSelectedFileForPlug(&file);
  EXPECT_STREQ(file.Get(), "/data/curves/shape.csv");
  // The value toggles back from 1.0 to 0.0.
  EXPECT_EQ(sel->GetValue(), 0.0);

  // Cancelled: the file is empty and the value still toggles.
  panels.answer.clear();
  sel->OnMouseDown(0, 0, &left);
  sel->GetLastSelectedFileForPlug(&file);
  EXPECT_STREQ(file.Get(), "");
  EXPECT_EQ(sel->GetValue(), 1.0);
  EXPECT_EQ(sel->GetState(), IFileSelectorControl::kFSDone);
  plat::setPanelRunner(nullptr);
}

// A panel opens in the folder of the file it is given when that folder is
// there, else in the selector's folder, else in the home folder's Desktop
// or the home folder; the file's name is offered.
TEST_F(Controls, FilePanelsOpenInTheFolderOfTheirFile) {
  ScriptedPanels panels;
  plat::setPanelRunner(&panels);
  TempDir home;
  const char* oldHome = getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  std::string homeDir = home.path("");
  homeDir.pop_back();  // no "/" at the end, as a home folder is named
  // The third argument replaces any HOME already set; the original is restored at the end.
  setenv("HOME", homeDir.c_str(), 1);
  // Only "songs" exists at first, so the Desktop fallback is not yet available.
  ASSERT_EQ(mkdir(home.path("songs").c_str(), 0755), 0);
  IBitmap img = Image(307, "switch.png", 2);
  IFileSelectorControl* withDir = Add(new IFileSelectorControl(
      plug.get(), IRECT(0, 0, 12, 12), EditorPlug::kFlag, &img, kFileSave, "/start", "rn"));
  IFileSelectorControl* without = Add(new IFileSelectorControl(
      plug.get(), IRECT(0, 0, 12, 12), EditorPlug::kFlag, &img, kFileSave, "", "rn"));
  g->OpenWindow(nullptr);
  // Cases in order: an existing folder, a missing folder, a bare name, no selector folder with a
  // missing folder (home, since there is no Desktop yet), and the root folder.
  const struct {
    IFileSelectorControl* sel;
    std::string file;
    std::string seen;
  } cases[] = {
      {withDir, home.path("songs/a.rn"), home.path("songs") + "|a.rn|1|save rn"},
      {withDir, "/no/such/folder/b.rn", "/start|b.rn|1|save rn"},
      {withDir, "c.rn", "/start|c.rn|1|save rn"},
      {without, "/no/such/folder/d.rn", homeDir + "|d.rn|1|save rn"},
      {without, "/e.rn", "/|e.rn|1|save rn"},
  };
  for (const auto& c : cases) {
    panels.seen.clear();
    c.sel->SetLastSelectedFileFromPlug(c.file.c_str());
    c.sel->OnMouseDown(0, 0, &left);
    ASSERT_EQ(panels.seen.size(), 1u);
    EXPECT_EQ(panels.seen[0], c.seen) << c.file;
  }
  // Created only now, so the earlier fallback went to the home folder itself.
  ASSERT_EQ(mkdir(home.path("Desktop").c_str(), 0755), 0);
  panels.seen.clear();
  IFileSelectorControl* fresh = Add(new IFileSelectorControl(
      plug.get(), IRECT(0, 0, 12, 12), EditorPlug::kFlag, &img, kFileOpen, "", "rn"));
  // fresh has no file and no folder, so it opens in Desktop with no file name offered.
  fresh->OnMouseDown(0, 0, &left);
  ASSERT_EQ(panels.seen.size(), 1u);
  EXPECT_EQ(panels.seen[0], home.path("Desktop") + "||1|open rn");
  // Restores HOME, or removes it if it was not set before.
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
  plat::setPanelRunner(nullptr);
}

TEST_F(Controls, PromptingNeedsAParameterAndTheFlagCleared) {
  ProbeControl* none = Add(new ProbeControl(plug.get(), IRECT(0, 0, 10, 10)));
  none->DisablePrompt(false);
  none->OnMouseDown(0, 0, &right);  // no parameter: nothing
  ProbeControl* gain = Add(new ProbeControl(plug.get(), IRECT(0, 0, 10, 10), EditorPlug::kGain));
  g->OpenWindow(nullptr);
  // Prompting starts disabled, so a right click opens no field.
  gain->OnMouseDown(5, 5, &right);  // prompting still disabled
  EXPECT_EQ(g->GetView()->textField(), nullptr);
  gain->DisablePrompt(false);
  gain->OnMouseDown(5, 5, &right);
  ASSERT_NE(g->GetView()->textField(), nullptr);
  // 40 x 16 centred on the control.
  EXPECT_EQ(g->GetView()->toEditorRect(g->GetView()->textField()->frame()), IRECT(-15, -3, 26, 14));
  // Gain defaults to 0.0 and is shown with one decimal.
  EXPECT_STREQ(g->GetView()->textField()->stringValue().c_str(), "0.0");
}

}  // namespace
