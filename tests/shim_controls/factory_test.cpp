// Dialogs generated from lists: the controls made, their rectangles, ids,
// kinds and texts; placement, auto-shift, fonts, custom creators.

#include <math.h>
#include <string.h>

#include "controls_fixture.h"
#include "shim-treeview.h"

namespace {

using Factory = GeneratedDialog;

// The view's frame for a handle, which the tests compare with the planned rectangles.
plat::Rect frameOf(HWND h) { return SHIM_View(h)->frame(); }
// Shorthand for a rectangle from x, y, width and height.
plat::Rect R(double x, double y, double w, double h) { return {x, y, w, h}; }

// Shim entries give kind, a per-kind number, text, id, x, y, width, height, style; class entries
// give text, id, class name, style, x, y, width, height and an extended style. The number 1 marks
// the default button for a button and right alignment for a label.
TEST_F(Factory, EveryKindOfEntryMakesItsControlWhereTheListSays) {
  make({
      {"__SHIM_BUTTON", 1, "&OK", 1, 300, 260, 80, 24, 0},
      {"__SHIM_EDIT", 0, nullptr, 10, 10, 10, 150, 18, ES_RIGHT},
      {"__SHIM_COMBO", 0, nullptr, 11, 10, 40, 150, 100, CBS_DROPDOWNLIST},
      {"__SHIM_COMBO", 0, nullptr, 12, 10, 70, 150, 100, 0},
      {"__SHIM_GROUP", 0, "&Group", 13, 200, 10, 180, 100, 0},
      {"__SHIM_CHECKBOX", 0, "Check", 14, 10, 100, 100, 16, 0},
      {"__SHIM_LABEL", 1, "Right", 15, 10, 130, 100, 16, 0},
      {"Volume", 16, "msctls_trackbar32", 0, 10, 160, 200, 20, 0},
      {"skipped", 17, "", 0, 10, 10, 10, 10, 0},
      {"Tabs", 18, "SysTabControl32", 0, 10, 190, 300, 50, 0},
      {"", 19, "msctls_progress32", 0, 10, 250, 100, 10, 0},
      {"Unknown", 20, "NoSuchClass", 0, 10, 10, 10, 10, 0},
      {"t", 30, "static", 0, 10, 20, 30, 40, 0},
      {"u", 31, "static", 0, -7, -7, -5, -5, 0},
      {"Hidden", 32, "Button", SHIM_BS_PUSHBUTTON | SHIM_STYLE_HIDDEN, 10, 280, 60, 20, 0},
  });
  // Most frames are kept as listed, but some kinds adjust theirs: the drop-down list 11 is 18 high
  // instead of 100, the editable combo 12 moves up 1 and is 22 high, the group 13 and tabs 18 move
  // up 1 and grow, and the negative rectangle of 31 comes out as 7, 7, 5, 5.
  struct Want {
    int id;
    plat::Rect frame;
  } wants[] = {
      {1, R(300, 260, 80, 24)},  {10, R(10, 10, 150, 18)}, {11, R(10, 40, 150, 18)},
      {12, R(10, 69, 150, 22)},  {13, R(200, 9, 180, 103)}, {14, R(10, 100, 100, 16)},
      {15, R(10, 130, 100, 16)}, {16, R(10, 160, 200, 20)}, {18, R(10, 189, 300, 56)},
      {19, R(10, 250, 100, 10)}, {30, R(10, 20, 30, 40)},  {31, R(7, 7, 5, 5)},
      {32, R(10, 280, 60, 20)},
  };
  for (const Want& w : wants) {
    HWND h = GetDlgItem(dlg, w.id);
    ASSERT_NE(h, nullptr) << w.id;
    EXPECT_EQ(frameOf(h), w.frame) << w.id;
    EXPECT_EQ(GetWindowLong(h, GWL_ID), w.id);
  }
  // An entry with an empty class name makes no control at all.
  EXPECT_EQ(GetDlgItem(dlg, 17), nullptr);  // no class name: skipped
  EXPECT_EQ(GetDlgItem(dlg, 20), nullptr);  // unknown class: nothing

  auto* ok = SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 1));
  ASSERT_NE(ok, nullptr);
  // The mnemonic marker is dropped from the title, so "&OK" shows as "OK".
  EXPECT_EQ(ok->title(), "OK");
  EXPECT_EQ(SHIM_GetDefaultButtonID(dlg, true), 1);
  auto* edit = SHIM_As<Shim_vHarshbloom_textfield>(GetDlgItem(dlg, 10));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isEditable());
  EXPECT_FALSE(edit->wraps());
  EXPECT_EQ(edit->alignment(), plat::TextAlign::Right);
  EXPECT_NE(SHIM_As<Shim_vHarshbloom_pub>(GetDlgItem(dlg, 11)), nullptr);
  EXPECT_EQ(GetWindowLong(GetDlgItem(dlg, 11), GWL_STYLE), CBS_DROPDOWNLIST);
  EXPECT_NE(SHIM_As<Shim_vHarshbloom_cbox>(GetDlgItem(dlg, 12)), nullptr);
  EXPECT_TRUE(SHIM_IsGroupBox(GetDlgItem(dlg, 13)));
  // The group box is the first subview, so it is drawn behind every other control.
  EXPECT_EQ(SHIM_View(dlg)->subviews().front(), SHIM_View(GetDlgItem(dlg, 13)));  // behind all
  auto* check = SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 14));
  EXPECT_EQ(check->kind(), plat::Button::Kind::CheckBox);
  EXPECT_FALSE(check->allowsMixedState());
  EXPECT_EQ(GetWindowLong(GetDlgItem(dlg, 14), GWL_STYLE), BS_AUTOCHECKBOX);
  auto* label = SHIM_As<Shim_vHarshbloom_textfield>(GetDlgItem(dlg, 15));
  EXPECT_TRUE(label->isLabel());
  EXPECT_EQ(label->alignment(), plat::TextAlign::Right);
  EXPECT_TRUE(SHIM_IsStaticText(GetDlgItem(dlg, 15)));
  EXPECT_FALSE(SHIM_IsButton(GetDlgItem(dlg, 15)));
  auto* slider = SHIM_As<Shim_vHarshbloom_slider>(GetDlgItem(dlg, 16));
  ASSERT_NE(slider, nullptr);
  // A trackbar entry becomes a mini slider whose range runs to 1000.
  EXPECT_EQ(slider->maxValue(), 1000);
  EXPECT_TRUE(slider->isMini());
  auto* tabs = SHIM_As<Shim_vHarshbloom_tabview>(GetDlgItem(dlg, 18));
  ASSERT_NE(tabs, nullptr);
  // The tab control sends its notifications to the dialog.
  EXPECT_EQ(tabs->getNotificationWindow(), dlg);
  EXPECT_FALSE(SHIM_Hwnd(dlg)->allowsDirectChildRendering());
  EXPECT_NE(SHIM_As<Shim_vHarshbloom_progind>(GetDlgItem(dlg, 19)), nullptr);
  // SHIM_STYLE_HIDDEN in the style leaves the control made but not visible.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, 32)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, 1)));
}

TEST_F(Factory, RadioButtonsFormGroupsAndTakeGroupActions) {
  make({
      {"A", 40, "Button", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 16, 0},
      {"B", 41, "Button", BS_AUTORADIOBUTTON, 10, 30, 80, 16, 0},
      {"C", 42, "Button", BS_AUTORADIOBUTTON | WS_GROUP, 10, 50, 80, 16, 0},
      {"Three", 43, "Button", BS_AUTO3STATE, 10, 70, 80, 16, 0},
      {"Drawn", 44, "Button", BS_OWNERDRAW, 10, 90, 80, 16, 0},
  });
  auto* a = SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 40));
  auto* b = SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 41));
  auto* c = SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 42));
  // Buttons starting a group (WS_GROUP on A and C) carry flags 3; B, which continues A's group,
  // carries 1.
  EXPECT_EQ(a->shimGetRadioFlags(), 3);
  EXPECT_EQ(b->shimGetRadioFlags(), 1);
  EXPECT_EQ(c->shimGetRadioFlags(), 3);
  // The first group after the parameters are set is group 1.
  EXPECT_EQ(a->actionGroup(), 1);
  EXPECT_EQ(b->actionGroup(), 1);
  // Each WS_GROUP starts a new action group, so A and B share group 1, C is alone in group 2, and
  // two groups are counted.
  EXPECT_EQ(c->actionGroup(), 2);
  EXPECT_EQ(SHIM_Internal_RadioGroupCount(), 2);
  // BS_AUTO3STATE allows the mixed state, and BS_OWNERDRAW gives the owner-drawn cell.
  EXPECT_TRUE(SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 43))->allowsMixedState());
  EXPECT_EQ(SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 44))->cell(),
            Shim_vHarshbloom_button::Cell::OwnerDrawn);
}

TEST_F(Factory, MnemonicsDropOutOfShortTextsOnly) {
  // "&&" becomes "&" and a lone "&" is dropped, trailing ones included; a null text becomes empty.
  EXPECT_EQ(SHIM_Internal_RemoveMnemonics("Save && &Load"), "Save & Load");
  EXPECT_EQ(SHIM_Internal_RemoveMnemonics("trailing&"), "trailing");
  EXPECT_EQ(SHIM_Internal_RemoveMnemonics(nullptr), "");
  std::string longText(1100, 'x');
  longText[5] = '&';
  longText[6] = '&';
  // A 1100-character text comes back unchanged, its "&&" intact; the factory applies the same rule
  // to control texts, as the label and button show.
  EXPECT_EQ(SHIM_Internal_RemoveMnemonics(longText.c_str()), longText);
  make({{"__SHIM_LABEL", -1, "Fish && Chips", 1, 10, 10, 120, 16, 0},
        {"__SHIM_BUTTON", 0, longText.c_str(), 2, 10, 40, 120, 20, 0}});
  char buf[2048];
  GetDlgItemText(dlg, 1, buf, sizeof buf);
  EXPECT_STREQ(buf, "Fish & Chips");
  GetDlgItemText(dlg, 2, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), longText);
}

TEST_F(Factory, PlacementScalesAndShiftsAfterControlsThatGrew) {
  // Scale 2.0 doubles every coordinate of the entry: 10, 20, 30, 40 become 20, 40, 60, 80.
  make({{"t", 1, "static", 0, 10, 20, 30, 40, 0}}, 400, 300, false, 2.0f);
  EXPECT_EQ(frameOf(GetDlgItem(dlg, 1)), R(20, 40, 60, 80));
  DestroyWindow(dlg);
  // A label sized to its text pushes the field that was planned to start
  // where the label was planned to end, on the same row, by its growth.
  make({{"__SHIM_LABEL", -1, "A rather long label", 1, 10, 10, 40, 16, 0},
        {"__SHIM_EDIT", 0, nullptr, 2, 50, 10, 100, 18, 0},
        {"__SHIM_EDIT", 0, nullptr, 3, 50, 60, 100, 18, 0}},
       400, 300, true);
  plat::Rect label = frameOf(GetDlgItem(dlg, 1));
  double growth = label.maxX() - 50;
  EXPECT_GT(growth, 20);
  // The shift is the growth cut to a whole number: a label ending at 83.6 gives growth 33.6, and
  // the field moves to 50 + 33 = 83.
  EXPECT_EQ(frameOf(GetDlgItem(dlg, 2)).x, 50 + double(int64_t(growth)));
  EXPECT_EQ(frameOf(GetDlgItem(dlg, 3)).x, 50);  // another row
}

TEST_F(Factory, FontFollowsTheScale) {
  struct Case {
    float scale;
    double size;
  } cases[] = {{0.9f, 8}, {1.0f, 10}, {1.5f, 10}, {2.0f, 13}};
  for (const Case& c : cases) {
    make({{"__SHIM_LABEL", -1, "Text", 1, 10, 10, 40, 16, 0}}, 400, 300, false, c.scale);
    auto* f = SHIM_As<Shim_vHarshbloom_textfield>(GetDlgItem(dlg, 1));
    EXPECT_EQ(f->shimFont().size(), c.size) << c.scale;
    DestroyWindow(dlg);
  }
}

int g_creatorCalls = 0;
RECT g_creatorRect;
// Declines every class but "Fader" by returning null, which lets the factory try its own kinds;
// records each call and the rectangle it was given.
HWND Creator(HWND parent, const char*, int idx, const char* classname, int, int x, int y, int w, int h) {
  if (strcmp(classname, "Fader") != 0) return nullptr;
  ++g_creatorCalls;
  // The RECT holds width and height in its right and bottom fields, not edges.
  g_creatorRect = RECT{x, y, w, h};
  auto* v = new Shim_vHarshbloom_hwnd();
  v->initChild(nullptr, SHIM_View(parent), nullptr, 0);
  // The tag carries the entry's id, which the test later finds through GetDlgItem.
  v->setTag(idx);
  v->setFrame({double(x), double(y), double(w), double(h)});
  v->release();
  return v->handle();
}

TEST_F(Factory, CustomCreatorsAreAskedFirstAndCounted) {
  g_creatorCalls = 0;
  SHIM_RegisterCustomControlCreator(Creator);
  // Registering twice and unregistering once leaves the creator registered: it is still called
  // once for the Fader entry.
  SHIM_RegisterCustomControlCreator(Creator);
  SHIM_UnregisterCustomControlCreator(Creator);
  make({{"f", 5, "Fader", 0, 10, 20, 30, 40, WS_EX_ACCEPTFILES},
        {"Check", 6, "Button", BS_AUTOCHECKBOX, 10, 70, 60, 16, 0}});
  EXPECT_EQ(g_creatorCalls, 1);
  EXPECT_EQ(g_creatorRect.left, 10);
  EXPECT_EQ(g_creatorRect.right, 30);  // width
  EXPECT_NE(SHIM_Hwnd(GetDlgItem(dlg, 5)), nullptr);
  // The entry's extended style is applied to the custom control as well.
  EXPECT_EQ(GetWindowLong(GetDlgItem(dlg, 5), GWL_EXSTYLE), WS_EX_ACCEPTFILES);
  EXPECT_NE(SHIM_As<Shim_vHarshbloom_button>(GetDlgItem(dlg, 6)), nullptr);  // passed on
  // The second unregister removes it; the Fader entry then makes nothing, since no built-in kind
  // knows that class.
  SHIM_UnregisterCustomControlCreator(Creator);
  DestroyWindow(dlg);
  make({{"f", 5, "Fader", 0, 10, 20, 30, 40, 0}});
  EXPECT_EQ(g_creatorCalls, 1);
  EXPECT_EQ(GetDlgItem(dlg, 5), nullptr);
}

TEST_F(Factory, DesiredSizeFitsTheTextAndKeepsTheFrame) {
  make({{"__SHIM_BUTTON", 0, "A button with a long title", 1, 10, 10, 40, 20, 0}});
  HWND b = GetDlgItem(dlg, 1);
  RECT r;
  SHIM_GetDesiredControlSize(b, &r);
  EXPECT_EQ(r.left, 0);
  // The desired width follows the long title, past 120, while the frame keeps its planned 40 wide.
  EXPECT_GT(r.right, 120);
  EXPECT_EQ(frameOf(b), R(10, 10, 40, 20));
}

// Every kind of control is fitted to what it shows: the widest text in its
// font plus the room its kind draws beside it (box, arrows, margins), and a
// height of its kind; the frame stays as it was. The text widths come from
// the control's own font.
TEST_F(Factory, DesiredSizeFitsEachKindByItsContent) {
  // The list frames are deliberately too small or too large, so each desired size comes from
  // content, not from the frame.
  make({
      {"__SHIM_BUTTON", 0, "Push me", 1, 10, 10, 40, 20, 0},
      {"__SHIM_CHECKBOX", 0, "A check box title", 2, 10, 40, 30, 16, 0},
      {"Pick one", 3, "Button", BS_AUTORADIOBUTTON, 10, 60, 30, 16, 0},
      {"__SHIM_COMBO", 0, nullptr, 4, 10, 80, 40, 18, CBS_DROPDOWNLIST},
      {"__SHIM_COMBO", 0, nullptr, 5, 10, 110, 40, 22, 0},
      {"__SHIM_EDIT", 0, nullptr, 6, 10, 140, 30, 18, 0},
      {"__SHIM_LABEL", -1, "A label", 7, 10, 170, 20, 16, 0},
      {"Volume", 8, "RNhfader", 0, 10, 190, 150, 40, 0},
      {"Trim", 9, "msctls_trackbar32", 0, 200, 190, 120, 40, 0},
      {"__SHIM_LISTBOX", 0, nullptr, 10, 200, 10, 60, 200, 0},
      {"", 11, "SysTreeView32", 0, 330, 10, 60, 200, 0},
  });
  // Only the widest item of each list sets the width: "a much longer item" for 4, "the widest
  // entry of all" for 5.
  SendMessage(GetDlgItem(dlg, 4), CB_ADDSTRING, 0, (LPARAM) "512");
  SendMessage(GetDlgItem(dlg, 4), CB_ADDSTRING, 0, (LPARAM) "a much longer item");
  SendMessage(GetDlgItem(dlg, 5), CB_ADDSTRING, 0, (LPARAM) "44100");
  SendMessage(GetDlgItem(dlg, 5), CB_ADDSTRING, 0, (LPARAM) "the widest entry of all");
  SetDlgItemText(dlg, 6, "typed text");
  SendMessage(GetDlgItem(dlg, 10), LB_ADDSTRING, 0, (LPARAM) "row");
  SendMessage(GetDlgItem(dlg, 10), LB_ADDSTRING, 0, (LPARAM) "the longest row here");
  SendMessage(GetDlgItem(dlg, 10), LB_ADDSTRING, 0, (LPARAM) "third");
  // A tree whose widest row is a child, one level in; a collapsed child
  // wider still is not shown and does not count.
  auto add = [&](HTREEITEM parent, const char* text, bool children) {
    TVINSERTSTRUCT ins;
    memset(&ins, 0, sizeof ins);
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | (children ? TVIF_CHILDREN : 0);
    ins.item.pszText = const_cast<char*>(text);
    ins.item.cChildren = children ? 1 : 0;
    return TreeView_InsertItem(GetDlgItem(dlg, 11), &ins);
  };
  HTREEITEM top = add(TVI_ROOT, "Top", true);
  add(top, "a child of the top item", false);
  HTREEITEM shut = add(TVI_ROOT, "Shut", true);
  add(shut, "a hidden child that is wider than every other row", false);
  // Expanding Top shows its child; Shut stays collapsed, so its wider child is not counted.
  TreeView_Expand(GetDlgItem(dlg, 11), top, TVE_EXPAND);
  struct Kind {
    int id;
    const char* widest;  // null: the width does not follow a text
    double room;         // beside the text, or the width itself
    double height;
  } kinds[] = {
      {1, "Push me", 28, 0},                     // push buttons keep their height
      {2, "A check box title", 22, 0},           // 14 box + 6 gap + 2
      {3, "Pick one", 22, 0},
      {4, "a much longer item", 28, 18},         // face inset, 6 in, 26 for the arrows
      {5, "the widest entry of all", 26, 22},    // 4 + 4 around the text, 18 arrow
      {6, "typed text", 9, 0},                   // 4 each side and the caret
      {7, "A label", 4, 0},
      {8, nullptr, 150, 20},                     // a 16 knob and 2 each side
      {9, nullptr, 120, 14},                     // mini: a 10 knob
      {10, "the longest row here", 4 + 3, 3 * 19},  // cell margins and spacing; rows
      {11, "a child of the top item", 16 + 16 + 2 + 2, 3 * 19},  // indent, disclosure box, margins
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.id);
    HWND h = GetDlgItem(dlg, k.id);
    ASSERT_NE(h, nullptr);
    const plat::Rect before = frameOf(h);
    auto* holder = dynamic_cast<SHIM_FontHolder*>(SHIM_View(h));
    // Kinds measured by text must hold a font; sliders need not.
    ASSERT_TRUE(holder || !k.widest);
    RECT r = {-1, -1, -1, -1};
    SHIM_GetDesiredControlSize(h, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // With text, the width is the text width rounded up plus the kind's room; without, the room is
    // the width itself. For the check box, the box, gap and margin add 14 + 6 + 2 = 22 to the
    // title.
    const double want = k.widest ? ceil(holder->shimFont().width(k.widest)) + k.room : k.room;
    EXPECT_EQ(r.right, int(ceil(want)));
    // Height 0 in the table only asks for at least one rounded-up line of the control's font.
    if (k.height > 0) EXPECT_EQ(r.bottom, int(k.height));
    else EXPECT_GE(r.bottom, int(ceil(holder->shimFont().lineHeight())));
    EXPECT_EQ(frameOf(h), before);  // measured, not moved
  }
}

// A group box fits its title and the controls inside its frame; a view that
// is no control (the dialog's own view, tabs, a progress bar) is not sized
// at all.
TEST_F(Factory, DesiredSizeOfAGroupAndOfAViewThatIsNoControl) {
  make({
      {"__SHIM_GROUP", 0, "Audio", 1, 20, 20, 300, 200, 0},
      {"__SHIM_CHECKBOX", 0, "Inside", 2, 30, 40, 100, 16, 0},
      {"__SHIM_CHECKBOX", 0, "Outside", 3, 30, 240, 100, 16, 0},
      {"Tabs", 4, "SysTabControl32", 0, 10, 300, 300, 50, 0},
      {"", 5, "msctls_progress32", 0, 10, 360, 100, 10, 0},
  });
  HWND group = GetDlgItem(dlg, 1);
  const plat::Rect g = frameOf(group), inside = frameOf(GetDlgItem(dlg, 2));
  RECT r;
  SHIM_GetDesiredControlSize(group, &r);
  // The group is sized to reach the inside check box's far edges plus 8, from its own origin; with
  // frames as listed, 130 - 20 + 8 = 118 wide. The check box at y 240 lies outside the frame and
  // does not count.
  EXPECT_EQ(r.right, int(ceil(inside.maxX() - g.x + 8)));
  EXPECT_EQ(r.bottom, int(ceil(inside.maxY() - g.y + 8)));
  EXPECT_EQ(frameOf(group), g);
  // Views that are no control: r is left alone.
  for (HWND h : {dlg, GetDlgItem(dlg, 4), GetDlgItem(dlg, 5), HWND(nullptr)}) {
    RECT untouched = {1, 2, 3, 4};
    SHIM_GetDesiredControlSize(h, &untouched);
    EXPECT_EQ(untouched.left, 1);
    EXPECT_EQ(untouched.top, 2);
    EXPECT_EQ(untouched.right, 3);
    EXPECT_EQ(untouched.bottom, 4);
  }
  ASSERT_NE(GetDlgItem(dlg, 4), nullptr);
  ASSERT_NE(GetDlgItem(dlg, 5), nullptr);
}

TEST_F(Factory, EditFieldsWithScrollersAreTextViewsInScrollViews) {
  // WS_VSCROLL turns the edit into a text view inside a scroll view; ES_READONLY makes it not
  // editable.
  make({{"__SHIM_EDIT", 0, nullptr, 7, 10, 10, 200, 100, WS_VSCROLL | ES_READONLY}});
  HWND h = GetDlgItem(dlg, 7);
  auto* tv = SHIM_As<Shim_vHarshbloom_textview>(h);
  ASSERT_NE(tv, nullptr);
  EXPECT_FALSE(tv->isEditable());
  auto* sv = dynamic_cast<plat::ScrollView*>(SHIM_View(SHIM_NavigateUpScrollClipViews(h)));
  ASSERT_NE(sv, nullptr);
  // The scroll view takes the planned frame, and the text view's parent handle is still the
  // dialog.
  EXPECT_EQ(sv->frame(), R(10, 10, 200, 100));
  EXPECT_EQ(GetParent(h), dlg);
}

}  // namespace
