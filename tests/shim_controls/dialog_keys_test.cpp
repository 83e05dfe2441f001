// The keyboard in a generated dialog: Tab and Shift+Tab move a focus that
// is drawn, Space presses buttons and opens drop-down lists, the arrow keys
// step a drop-down list's choice, Return and Escape stay the dialog's; and
// the desired size of buttons that show an image.

#include <math.h>

#include <algorithm>

#include "controls_fixture.h"
#include "platform/keys.h"

namespace {

const uint32_t kFocusRing = 0xFF4D90FE;

WPARAM cmd(int id, int code) {
  return WPARAM(id | (code << 16));
}

class DialogKeys : public GeneratedDialog {
protected:
  // A drop-down list (11), a check box (12), a push button (13), the default
  // button OK and Cancel, and a label that never takes the focus.
  void makeDialog() {
    make({{"__SHIM_LABEL", -1, "Rate", 20, 10, 10, 60, 16, 0},
          {"__SHIM_COMBO", 0, nullptr, 11, 10, 30, 150, 100, CBS_DROPDOWNLIST},
          {"__SHIM_CHECKBOX", 0, "Mono", 12, 10, 60, 100, 16, 0},
          {"__SHIM_BUTTON", 0, "Apply", 13, 10, 90, 60, 20, 0},
          {"__SHIM_BUTTON", 1, "OK", IDOK, 80, 90, 60, 20, 0},
          {"__SHIM_BUTTON", 0, "Cancel", IDCANCEL, 150, 90, 60, 20, 0}});
    for (const char* s : {"44100", "48000", "96000"}) SHIM_CB_AddString(dlg, 11, s);
    SHIM_CB_SetCurSel(dlg, 11, 0);
  }
  void tab(bool back = false) {
    if (back)
      key(dlg, plat::key::Tab, "\x19", plat::kModShift);
    else
      key(dlg, plat::key::Tab, "\t");
  }
  // The pixels of the focus ring's colour on a control, as the window shows it.
  int ringPixels(int id) {
    plat::Window* w = SHIM_WindowOf(dlg);
    w->display();
    plat::Rect px = SHIM_View(GetDlgItem(dlg, id))->pixelRectInWindow();
    int n = 0;
    for (int y = int(px.y); y < int(px.maxY()); ++y)
      for (int x = int(px.x); x < int(px.maxX()); ++x) n += w->backing().pixel(x, y) == kFocusRing;
    return n;
  }
};

TEST_F(DialogKeys, TabAndShiftTabGoFromControlToControlAndTheFocusIsDrawn) {
  makeDialog();
  ASSERT_EQ(GetFocus(), dlg);  // the dialog itself: Tab goes to its first control
  const std::vector<int> order = {11, 12, 13, IDOK, IDCANCEL, 11};
  for (int id : order) {
    tab();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, id)) << id;
  }
  for (int id : {IDCANCEL, IDOK, 13}) {
    tab(true);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, id)) << id;
  }
  // The ring is on the focused control only, and moves with the focus.
  for (int id : {11, 12, 13, IDOK, IDCANCEL}) {
    SetFocus(GetDlgItem(dlg, id));
    for (int other : {11, 12, 13, IDOK, IDCANCEL}) {
      if (other == id)
        EXPECT_GT(ringPixels(other), 60) << other;
      else
        EXPECT_EQ(ringPixels(other), 0) << id << " " << other;
    }
  }
  // A disabled control is passed over.
  EnableWindow(GetDlgItem(dlg, 12), FALSE);
  SetFocus(GetDlgItem(dlg, 11));
  tab();
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 13));
}

TEST_F(DialogKeys, SpacePressesTheFocusedButtonOrTogglesTheCheckBox) {
  makeDialog();
  SetFocus(GetDlgItem(dlg, 12));
  g_seen.clear();
  key(dlg, plat::key::Space, " ");
  EXPECT_EQ(IsDlgButtonChecked(dlg, 12), BST_CHECKED);
  key(dlg, plat::key::Space, " ");
  EXPECT_EQ(IsDlgButtonChecked(dlg, 12), BST_UNCHECKED);
  tab();
  key(dlg, plat::key::Space, " ");
  EXPECT_EQ(commands(), (std::vector<WPARAM>{cmd(12, 0), cmd(12, 0), cmd(13, 0)}));
  // A disabled button ignores it.
  g_seen.clear();
  EnableWindow(GetDlgItem(dlg, 13), FALSE);
  key(dlg, plat::key::Space, " ");
  EXPECT_TRUE(commands().empty());
}

TEST_F(DialogKeys, ArrowKeysStepTheDropDownChoiceAndSpaceOpensItsList) {
  makeDialog();
  ScriptedTracker tracker;
  plat::app().setMenuTracker(&tracker);
  SetFocus(GetDlgItem(dlg, 11));
  g_seen.clear();
  struct Step {
    uint16_t code;
    const char* chars;
    int selected;
  } steps[] = {
      {plat::key::DownArrow, "\xef\x9c\x81", 1},   // U+F701
      {plat::key::RightArrow, "\xef\x9c\x83", 2},  // U+F703
      {plat::key::DownArrow, "\xef\x9c\x81", 2},   // at the end: no change
      {plat::key::UpArrow, "\xef\x9c\x80", 1},     // U+F700
      {plat::key::LeftArrow, "\xef\x9c\x82", 0},   // U+F702
      {plat::key::UpArrow, "\xef\x9c\x80", 0},
  };
  for (const Step& s : steps) {
    key(dlg, s.code, s.chars);
    EXPECT_EQ(SHIM_CB_GetCurSel(dlg, 11), s.selected);
  }
  // Each change, and only a change, is told as a choice from the list.
  EXPECT_EQ(commands(), (std::vector<WPARAM>{cmd(11, 1), cmd(11, 1), cmd(11, 1), cmd(11, 1)}));
  tracker.choose = "96000";
  key(dlg, plat::key::Space, " ");
  EXPECT_EQ(tracker.popups, 1);
  EXPECT_EQ(SHIM_CB_GetCurSel(dlg, 11), 2);
  plat::app().setMenuTracker(nullptr);
}

// Return presses the push button that has the focus, and the default button
// from any other control; Escape cancels wherever the focus is. A disabled
// button with the focus leaves Return to the default button.
TEST_F(DialogKeys, ReturnPressesTheFocusedButtonElseTheDefaultAndEscapeCancels) {
  makeDialog();
  const struct {
    int focus;
    WPARAM pressed;
  } cases[] = {{11, IDOK}, {12, IDOK}, {13, 13}, {IDOK, IDOK}, {IDCANCEL, IDCANCEL}};
  for (const auto& c : cases) {
    SetFocus(GetDlgItem(dlg, c.focus));
    g_seen.clear();
    key(dlg, plat::key::Return, "\r");
    key(dlg, plat::key::Escape, "\x1b");
    EXPECT_EQ(commands(), (std::vector<WPARAM>{c.pressed, IDCANCEL})) << c.focus;
  }
  EXPECT_EQ(SendMessage(GetDlgItem(dlg, 12), BM_GETCHECK, 0, 0), 0) << "Return toggled the box";
  SetFocus(GetDlgItem(dlg, 13));
  EnableWindow(GetDlgItem(dlg, 13), false);
  g_seen.clear();
  key(dlg, plat::key::Return, "\r");
  EXPECT_EQ(commands(), (std::vector<WPARAM>{IDOK}));
}

// Buttons that show an image: fitted to the image, and to the title beside
// it where both show; at that size the image is drawn whole.
TEST_F(DialogKeys, DesiredSizeOfButtonsThatShowAnImage) {
  make({{"__SHIM_BUTTON", 0, "Picture", 1, 10, 10, 40, 20, BS_BITMAP},
        {"__SHIM_BUTTON", 0, "Picture", 2, 10, 80, 40, 20, 0},
        {"Go", 3, "Button", BS_LEFTTEXT, 10, 150, 40, 20, 0},
        {"Tall", 4, "Button", BS_AUTOCHECKBOX, 200, 10, 30, 16, 0},
        {"Small", 5, "Button", BS_AUTOCHECKBOX, 200, 80, 30, 16, 0},
        {"Go", 6, "Button", BS_LEFTTEXT, 10, 220, 40, 20, 0}},
       600, 400);
  auto image = [](int w, int h) {
    std::vector<unsigned char> red(size_t(w * h * 4));
    for (size_t i = 0; i < red.size(); i += 4) {
      red[i + 2] = 0xFF;
      red[i + 3] = 0xFF;
    }
    return CreateBitmap(w, h, 1, 32, red.data());
  };
  auto* go = SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 3));
  ASSERT_NE(go, nullptr);
  const double lh = ceil(go->shimFont().lineHeight());
  const double goW = ceil(go->shimFont().width("Go"));
  struct Case {
    int id, iw, ih;
    double w, h;
  } cases[] = {
      {1, 64, 48, 64, 48},                                 // the image alone, no face
      {2, 64, 48, 70, 54},                                 // in place of the title, inside the face
      {3, 64, 48, goW + 64 + 14, std::max(54.0, lh + 8)},  // title, then the image
      {4, 20, 30, 40, 30},  // box, then the image in place of the title
      {5, 8, 8, 28, 16},
      {6, 10, 8, goW + 10 + 14, std::max(14.0, lh + 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HWND h = GetDlgItem(dlg, c.id);
    HBITMAP bmp = image(c.iw, c.ih);
    SendMessage(h, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp);
    DeleteObject(bmp);
    RECT r = {-1, -1, -1, -1};
    SHIM_GetDesiredControlSize(h, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, int(c.w));
    EXPECT_EQ(r.bottom, int(c.h));
    // Sized so, it shows every pixel of the image.
    plat::View* v = SHIM_View(h);
    v->setFrameSize({double(r.right), double(r.bottom)});
    plat::Window* w = SHIM_WindowOf(dlg);
    w->display();
    plat::Rect px = v->pixelRectInWindow();
    int red = 0;
    for (int y = int(px.y); y < int(px.maxY()); ++y)
      for (int x = int(px.x); x < int(px.maxX()); ++x)
        red += (w->backing().pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    EXPECT_EQ(red, c.iw * c.ih);
  }
  // Without an image the title alone decides, as before.
  RECT r;
  SendMessage(GetDlgItem(dlg, 2), BM_SETIMAGE, IMAGE_BITMAP, 0);
  SHIM_GetDesiredControlSize(GetDlgItem(dlg, 2), &r);
  auto* b2 = SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 2));
  EXPECT_EQ(r.right, int(ceil(b2->shimFont().width("Picture")) + 28));
}

}  // namespace
