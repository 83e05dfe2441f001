// The effect's editor from the keyboard alone, as a user who does not use
// a pointer works it: Tab through every control of every page, each showing
// the focus ring, every parameter changed by a key; the page tabs by
// Control+digit; and what assistive technologies are told of each control.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HarshbloomParams.h"
#include "UiControls.h"
#include "editor_fx_fixture.h"
#include "platform/keys.h"

namespace {

class KeyboardWalk : public EditorFx {
protected:
  void SetUp() override {
    EditorFx::SetUp();
    Open();
    DrawAll();
  }
  // What the timer does: the dirty area drawn.
  void Redraw() {
    IRECT r;
    if (g->IsDirty(&r)) g->Draw(&r);
  }
  // The ring's colour on the row just above the focused control.
  int RingPixels() {
    const IRECT ring = g->FocusRingRect(g->GetFocus());
    int n = 0;
    for (int x = ring.L + 4; x < ring.R - 4; ++x)
      if ((PIX_GetPixel(g->GetDrawBitmap(), x, ring.T) & 0xFFFFFF) == 0x5AB4FF) ++n;
    return n;
  }
  std::vector<double> Values() {
    std::vector<double> v;
    for (int p = 0; p < HarshbloomParams::kFirstReserved; ++p) v.push_back(plug->GetParam(p)->Value());
    return v;
  }
  // Parameters whose value differs.
  static void Changed(const std::vector<double>& a, const std::vector<double>& b,
                      std::set<int>* out) {
    for (size_t p = 0; p < a.size(); ++p)
      if (a[p] != b[p] && !(a[p] != a[p] && b[p] != b[p])) out->insert(int(p));
  }
};

// Every control of the three pages in turn, with its ring; the keys a
// user would press on it change its parameter.
TEST_F(KeyboardWalk, TabReachesEveryControlAndTheKeysChangeEveryParameter) {
  std::set<int> changed;
  std::set<std::string> visited;
  // Menus choose their second row (or a sub-menu's first): a parameter
  // changes however the rows are grouped.
  menus.path = {1};
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    static const uint16_t kDigit[] = {0, plat::key::Num1, plat::key::Num2, plat::key::Num3};
    Key(kDigit[page], plat::kModCommand);
    EXPECT_DOUBLE_EQ(editor->getEditorLinks().pageTabs[page - 1]->GetValue(), 1.0);
    // Rounds of Tab until a whole round finds nothing new: switching the
    // limiter on, or the other equaliser page, brings controls in.
    for (int round = 0; round < 4; ++round) {
      const size_t before = visited.size();
      const std::vector<int> order = g->FocusOrder();
      for (size_t k = 0; k < order.size() + 1; ++k) {
        Key(plat::key::Tab);
        Redraw();
        const int idx = g->GetFocus();
        ASSERT_GE(idx, 0);
        IControl* c = g->GetControl(idx);
        ASSERT_FALSE(c->IsHidden());
        EXPECT_GT(RingPixels(), 10) << c->GetAccessibleName();
        const std::string name = c->GetAccessibleName();
        EXPECT_FALSE(name.empty()) << "control " << idx << " has no name";
        visited.insert(std::to_string(page) + " " + name);
        // The page tabs are for later; load, save and the curve's menu
        // open panels and menus a test answers by itself.
        if (c->GetKeyboardKind() == IControl::kKeyboardTab) continue;
        // The equaliser's other page waits for the second round, when the
        // first page's knobs have had their turn.
        if (round == 0 && name.find("EQ Tab") != std::string::npos) continue;
        const std::vector<double> was = Values();
        switch (c->GetKeyboardKind()) {
          case IControl::kKeyboardValue:
            // Up a step, or down where it stands at the top.
            Key(plat::key::UpArrow);
            Tick();
            {
              std::set<int> moved;
              Changed(was, Values(), &moved);
              if (moved.empty()) Key(plat::key::DownArrow);
            }
            break;
          case IControl::kKeyboardSwitch:
            Key(plat::key::Space);
            break;
          default:
            Key(plat::key::Return);
            break;
        }
        Tick();
        Changed(was, Values(), &changed);
        // The focus stays where it was, ring and all (unless the key hid
        // the control's page).
        if (!c->IsHidden()) {
          EXPECT_EQ(g->GetFocus(), idx) << name;
        }
      }
      if (visited.size() == before) break;
    }
  }
  // Every parameter of the effect has changed by a key but the high
  // quality filter's, whose value is not a number until it is first set
  // (its switch then sets it, which shows as a change too).
  std::vector<int> missing;
  for (int p = 0; p < HarshbloomParams::kFirstReserved; ++p)
    if (!changed.count(p)) missing.push_back(p);
  EXPECT_EQ(missing, std::vector<int>()) << "parameters no key changed";
  // The file panels opened from Load and Save, and the menus shown.
  EXPECT_GE(panels.kinds.size(), 2u);
  EXPECT_GE(menus.shown, 4);
}

TEST_F(KeyboardWalk, ControlDigitsAndControlTabShowThePagesAndTheRingFollows) {
  const auto& tabs = editor->getEditorLinks().pageTabs;
  Key(plat::key::Num2, plat::kModCommand);
  EXPECT_DOUBLE_EQ(tabs[Harshbloom::kScopePage]->GetValue(), 1.0);
  EXPECT_FALSE(editor->getEditorLinks().waveDrawer->IsHidden());
  Key(plat::key::Tab, plat::kModCommand);
  EXPECT_DOUBLE_EQ(tabs[Harshbloom::kAboutPage]->GetValue(), 1.0);
  Key(plat::key::Tab, plat::kModCommand | plat::kModShift);
  EXPECT_DOUBLE_EQ(tabs[Harshbloom::kScopePage]->GetValue(), 1.0);
  Key(plat::key::Num1, plat::kModCommand);
  EXPECT_DOUBLE_EQ(tabs[Harshbloom::kPlugPage]->GetValue(), 1.0);
  // Tab starts at the page tabs, then the plug-in page from its top.
  Key(plat::key::Tab);
  EXPECT_EQ(g->GetFocus(), g->FocusOrder().front());
  EXPECT_EQ(g->GetControl(g->GetFocus()), tabs[Harshbloom::kPlugPage]);
  for (int i = 0; i < 3; ++i) Key(plat::key::Tab);
  EXPECT_EQ(g->GetControl(g->GetFocus())->GetAccessibleName(), "Distortion Unit On/Off");
  // Escape puts the ring away; Tab brings it back where it was.
  Key(plat::key::Escape);
  EXPECT_FALSE(g->IsFocusRingShown());
  Key(plat::key::Tab);
  EXPECT_EQ(g->GetControl(g->GetFocus())->GetAccessibleName(), "Distortion Unit On/Off");
}

// What a screen reader says of the controls: a name for each, and values
// as the editor shows them (the text under a knob, the words on a switch).
TEST_F(KeyboardWalk, ControlsTellTheirNamesAndValuesAsTheEditorShowsThem) {
  std::map<std::string, std::string> said;
  std::set<std::string> names;
  for (int idx : g->FocusOrder()) {
    const std::string name = g->GetControl(idx)->GetAccessibleName();
    EXPECT_TRUE(names.insert(name).second) << "two controls called " << name;
    said[name] = g->AccessibleValueOf(idx);
  }
  struct Case {
    const char *name, *value;
  };
  const Case cases[] = {
      {"Input Volume", "0.00 dB"},        {"Bit-Crash Quantization", "64.0bit"},
      {"Filter Cutoff Frequency", "21000.0Hz"}, {"Distortion Mode", "Drive"},
      {"Distortion Polarity", "Both"},    {"Input Channel Mode", "Stereo"},
      {"Distortion Unit On/Off", "on"},   {"Bypass All Effect Units", "off"},
      {"Sub-Band Filter Slope", "12 dB"}, {"Filter Transition Speed", "Fast"},
      {"Drop-Down Factory Preset Selection", "01: Initial Preset (Single-Band)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(said.count(c.name)) << c.name;
    EXPECT_EQ(said[c.name], c.value) << c.name;
  }
  // A key changes what is said.
  for (int idx : g->FocusOrder())
    if (g->GetControl(idx)->GetAccessibleName() == "Input Volume") g->SetFocus(idx);
  Key(plat::key::PageDown);
  Tick();
  EXPECT_NE(g->AccessibleValueOf(g->GetFocus()), "0.00 dB");
  // The tabs' actions, the knobs' and the buttons'.
  EXPECT_EQ(editor->getEditorLinks().pageTabs[Harshbloom::kPlugPage]->GetAccessibleActions(),
            std::vector<std::string>{"select"});
}

}  // namespace
