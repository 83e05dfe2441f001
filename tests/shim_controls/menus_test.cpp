// Menus from lists, item queries and changes, key equivalents, window menus
// and popped-up menus.

#include <math.h>
#include <string.h>

#include <functional>

#include "controls_fixture.h"
#include "platform/keys.h"

namespace {

using Menus = GeneratedDialog;

const char* kPopup = "/.BO^O:&File";
const SHIM_MenuListEntry kFile[] = {
    {"/.BO^O:&File", 0, 0},
    {"Preferences...", 40006, 0},
    {"&Quit", 40007, 0},
    {"EN%%%^:", 0, 0},
};

std::string titleAt(HMENU m, int pos) {
  char buf[64] = "?";
  MENUITEMINFO mii;
  memset(&mii, 0, sizeof mii);
  mii.fMask = MIIM_TYPE;
  mii.dwTypeData = buf;
  mii.cch = sizeof buf;
  GetMenuItemInfo(m, pos, TRUE, &mii);
  return buf;
}

TEST_F(Menus, ListsMakePopupsAndCountWhatTheyUsed) {
  (void)kPopup;
  HMENU m = CreatePopupMenu();
  EXPECT_EQ(SHIM_GenerateMenuFromList(m, kFile, 4), 5);  // count + 1
  ASSERT_EQ(GetMenuItemCount(m), 1);
  EXPECT_EQ(GetMenuItemID(m, 0), -1);  // a popup
  HMENU file = GetSubMenu(m, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(titleAt(m, 0), "File");
  EXPECT_EQ(SHIM_Internal_Menu(file)->title(), "File");
  EXPECT_EQ(GetMenuItemCount(file), 2);
  EXPECT_EQ(titleAt(file, 1), "Quit");
  EXPECT_EQ(GetMenuItemID(file, 1), 40007);
  EXPECT_EQ(GetMenuItemID(file, 5), 0);
  // The nested list alone returns the end marker's place + 1.
  HMENU sub = CreatePopupMenu();
  EXPECT_EQ(SHIM_GenerateMenuFromList(sub, kFile + 1, 3), 3);
  // Separators, disabled items, and a popup whose end marker is missing
  // (nothing past the given count is read).
  const SHIM_MenuListEntry more[] = {
      {"Open", 1, 0}, {nullptr, 0, 0}, {"Gone", 2, 1}, {"/.BO^O:Tail", 0, 0}, {"Last", 3, 0}};
  HMENU n = CreatePopupMenu();
  EXPECT_EQ(SHIM_GenerateMenuFromList(n, more, 5), 6);
  EXPECT_EQ(GetMenuItemCount(n), 4);
  MENUITEMINFO mii;
  memset(&mii, 0, sizeof mii);
  mii.fMask = MIIM_TYPE | MIIM_STATE;
  GetMenuItemInfo(n, 1, TRUE, &mii);
  EXPECT_EQ(mii.fType, (UINT)MFT_SEPARATOR);
  GetMenuItemInfo(n, 2, TRUE, &mii);
  EXPECT_EQ(mii.fState, (UINT)MFS_GRAYED);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(n, 3)), 1);
  EXPECT_EQ(SHIM_GenerateMenuFromList(n, more, 0), 1);
  DestroyMenu(m);
  DestroyMenu(sub);
  DestroyMenu(n);
}

TEST_F(Menus, ItemsAreFoundByPositionOrDeepByCommand) {
  HMENU top = CreatePopupMenu(), mid = CreatePopupMenuEx("Mid"), low = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(low, "Deep", 77, 0);
  SHIM_InsertMenu(mid, 0, MF_POPUP | MF_BYPOSITION, (UINT_PTR)low, "Low");
  SHIM_InsertMenu(top, 0, MF_POPUP | MF_BYPOSITION, (UINT_PTR)mid, "Mid");
  SHIM_Menu_AddMenuItem(top, "Plain", 5, 0);
  EXPECT_TRUE(CheckMenuItem(top, 77, MF_CHECKED));
  EXPECT_TRUE(EnableMenuItem(top, 77, MF_GRAYED));
  MENUITEMINFO mii;
  memset(&mii, 0, sizeof mii);
  mii.fMask = MIIM_STATE | MIIM_ID;
  EXPECT_TRUE(GetMenuItemInfo(top, 77, FALSE, &mii));
  EXPECT_EQ(mii.fState, UINT(MFS_CHECKED | MFS_GRAYED));
  EXPECT_EQ(mii.wID, 77u);
  EXPECT_TRUE(SetMenuItemText(top, 1, MF_BYPOSITION, "Re&named\tCtrl+R"));
  EXPECT_EQ(titleAt(top, 1), "Renamed");
  EXPECT_TRUE(DeleteMenu(top, 77, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(low), 0);
  EXPECT_FALSE(DeleteMenu(top, 77, MF_BYCOMMAND));
  EXPECT_FALSE(EnableMenuItem(top, 9, MF_BYPOSITION));
  // Item data and a short buffer.
  memset(&mii, 0, sizeof mii);
  mii.fMask = MIIM_DATA;
  mii.dwItemData = 0xBEEF;
  SetMenuItemInfo(top, 5, FALSE, &mii);
  mii.dwItemData = 0;
  GetMenuItemInfo(top, 5, FALSE, &mii);
  EXPECT_EQ(mii.dwItemData, 0xBEEFu);
  char small[4];
  memset(&mii, 0, sizeof mii);
  mii.fMask = MIIM_TYPE;
  mii.dwTypeData = small;
  mii.cch = sizeof small;
  GetMenuItemInfo(top, 1, TRUE, &mii);
  EXPECT_STREQ(small, "Ren");
  EXPECT_EQ(GetMenuItemCount(nullptr), 0);
  EXPECT_FALSE(InsertMenuItem(nullptr, 0, TRUE, &mii));
  HMENU copy = SHIM_DuplicateMenu(top);
  EXPECT_EQ(GetMenuItemCount(copy), 2);
  DestroyMenu(copy);
  DestroyMenu(top);
}

TEST_F(Menus, KeyEquivalentsUseCtrlAndReachTheWindow) {
  make({});
  HMENU bar = CreatePopupMenu();
  SHIM_GenerateMenuFromList(bar, kFile, 4);
  HMENU file = GetSubMenu(bar, 0);
  EXPECT_TRUE(SetMenuItemModifier(file, 40007, 0, 'S', 8 | 4));
  plat::MenuItem* quit = SHIM_Internal_Menu(file)->item(1);
  EXPECT_EQ(quit->keyEquivalent(), "S");
  EXPECT_EQ(quit->keyEquivalentModifiers(), uint32_t(plat::kModCommand));
  EXPECT_EQ(SHIM_Internal_KeyEquivalentLabel(quit), "Ctrl+Shift+S");
  EXPECT_TRUE(SetMenuItemModifier(file, 40006, 0, 112, 1 | 8));
  plat::MenuItem* prefs = SHIM_Internal_Menu(file)->item(0);
  EXPECT_EQ(SHIM_Internal_KeyEquivalentLabel(prefs), "Ctrl+F1");
  EXPECT_TRUE(SetMenuItemModifier(file, 40006, 0, ',', 8));
  EXPECT_EQ(prefs->keyEquivalent(), ",");
  EXPECT_TRUE(SetMenuItemModifier(file, 40006, 0, 999, 8));
  EXPECT_EQ(prefs->keyEquivalent(), "");
  SetMenuItemModifier(file, 40006, 0, 'P', 8);
  // The window's menu answers Ctrl+P (the presenter's Command flag).
  EXPECT_TRUE(SetMenu(dlg, bar));
  EXPECT_EQ(SHIM_GetCurrentMenu(), bar);
  EXPECT_TRUE(SawMessage(dlg, WM_INITMENUPOPUP));
  g_seen.clear();
  key(dlg, plat::key::P, "p", plat::kModCommand);
  EXPECT_EQ(commands(), (std::vector<WPARAM>{40006}));
  g_seen.clear();
  key(dlg, plat::key::P, "p");  // without Ctrl: no command
  EXPECT_TRUE(commands().empty());
  EnableMenuItem(file, 40006, MF_GRAYED);
  key(dlg, plat::key::P, "p", plat::kModCommand);
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(GetMenu(dlg), bar);
  DestroyMenu(bar);  // the window keeps its own reference
  EXPECT_EQ(GetMenuItemCount(GetMenu(dlg)), 1);
}

TEST_F(Menus, PoppedUpMenusReturnOrSendTheCommand) {
  make({});
  ScriptedTracker tracker;
  plat::app().setMenuTracker(&tracker);
  HMENU m = CreatePopupMenu();
  SHIM_GenerateMenuFromList(m, kFile, 4);
  tracker.choose = "Quit";
  g_seen.clear();
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 10, 10, 0, dlg, nullptr), 40007);
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(SawMessage(dlg, WM_INITMENUPOPUP));
  EXPECT_EQ(TrackPopupMenu(m, 0, 10, 10, 0, dlg, nullptr), 1);
  EXPECT_EQ(commands(), (std::vector<WPARAM>{40007}));
  g_seen.clear();
  EXPECT_EQ(TrackPopupMenu(m, TPM_NONOTIFY | TPM_RETURNCMD, 10, 10, 0, dlg, nullptr), 40007);
  EXPECT_FALSE(SawMessage(dlg, WM_INITMENUPOPUP));
  tracker.choose = "";
  EXPECT_EQ(TrackPopupMenu(m, 0, 10, 10, 0, dlg, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(nullptr, 0, 10, 10, 0, dlg, nullptr), 0);
  // The capture is let go first.
  SetCapture(dlg);
  TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, dlg, nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyMenu(m);
}

TEST_F(Menus, TheLayersOwnPopupWindowChoosesOnAClick) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HMENU m = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "First", 11, 0);
  SHIM_Menu_AddMenuItem(m, nullptr, 0, 0);
  SHIM_Menu_AddMenuItem(m, "Second", 12, 0);
  // Once the menu window is up, click its third row (after the separator).
  plat::app().post([] {
    for (plat::Window* w : plat::app().windows())
      if (w->level() == plat::kLevelPopUpMenu) {
        plat::Event e;
        e.type = plat::EventType::LeftMouseDown;
        e.window = w;
        e.location = w->contentView()->convertToWindow({30, 4 + 20 + 9 + 5});
        e.clickCount = 1;
        plat::app().queueEvent(e);
      }
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 500, 0, dlg, nullptr), 12);
  for (plat::Window* w : plat::app().windows()) EXPECT_NE(w->level(), plat::kLevelPopUpMenu);
  // A click elsewhere dismisses it.
  plat::Window* main = SHIM_View(dlg)->window();
  plat::app().post([main] {
    plat::Event e;
    e.type = plat::EventType::LeftMouseDown;
    e.window = main;
    e.location = {5, 5};
    plat::app().queueEvent(e);
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 500, 0, dlg, nullptr), 0);
  DestroyMenu(m);
}

// The layer's popped-up menu windows showing now, oldest first.
std::vector<plat::Window*> menuWindows() {
  std::vector<plat::Window*> out;
  for (plat::Window* w : plat::app().windows())
    if (w->level() == plat::kLevelPopUpMenu && w->isVisible()) out.push_back(w);
  return out;
}

void queueTo(plat::Window* w, plat::EventType type, double x, double y, const std::string& chars = "",
             uint16_t keyCode = 0, double later = 0) {
  plat::Event e;
  e.type = type;
  e.window = w;
  e.location = w->contentView()->convertToWindow({x, y});
  e.clickCount = 1;
  e.characters = e.charactersIgnoringModifiers = chars;
  e.keyCode = keyCode;
  // Keys a little apart, as typed (not an auto-repeat that piled up).
  e.timestamp = plat::app().now() + later;
  plat::app().queueEvent(e);
}

std::string keyChar(uint32_t c) {
  std::string s;
  plat::appendUtf8(s, c);
  return s;
}

// "Top" (11), then "More" with a submenu holding "Deep" (21).
HMENU menuWithSubmenu() {
  HMENU m = CreatePopupMenu(), sub = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "Top", 11, 0);
  SHIM_Menu_AddMenuItem(sub, "Deep", 21, 0);
  SHIM_InsertMenu(m, -1, MF_BYPOSITION | MF_POPUP, (UINT_PTR)sub, "More");
  return m;
}

// A drop-down list opens on its current item: Return keeps it, the Up
// arrow goes to the one before it.
TEST_F(Menus, ADropDownListOpensOnItsCurrentItem) {
  make({{"__SHIM_COMBO", 0, nullptr, 11, 10, 40, 150, 100, CBS_DROPDOWNLIST}});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HWND list = GetDlgItem(dlg, 11);
  for (const char* v : {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"})
    SendMessage(list, CB_ADDSTRING, 0, (LPARAM)v);
  SendMessage(list, CB_SETCURSEL, 4, 0);
  const std::pair<uint32_t, uint16_t> up{plat::keychar::UpArrow, plat::key::UpArrow},
      down{plat::keychar::DownArrow, plat::key::DownArrow}, ret{'\r', plat::key::Return};
  struct Case {
    std::vector<std::pair<uint32_t, uint16_t>> keys;
    int want;
  } cases[] = {
      {{ret}, 4},              // 512 stays
      {{up, ret}, 3},          // 256
      {{down, down, ret}, 5},  // from 256: 512, 1024
  };
  for (const Case& c : cases) {
    plat::app().post([c] {
      std::vector<plat::Window*> menus = menuWindows();
      if (menus.empty()) return;
      double later = 0;
      for (const auto& k : c.keys)
        queueTo(menus.back(), plat::EventType::KeyDown, 5, 5, keyChar(k.first), k.second, later += 0.05);
    });
    click(list, 20, 9);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), c.want);
    EXPECT_TRUE(menuWindows().empty());
  }
}

// A menu that opens under the resting pointer keeps the row it opened on
// lit (the window system tells it the pointer is there, though it did not
// move); once the pointer moves, the row under it lights.
TEST_F(Menus, AMenuOpenedUnderTheRestingPointerKeepsItsRowUntilThePointerMoves) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HMENU m = CreatePopupMenu();
  for (int i = 0; i < 8; ++i) SHIM_Menu_AddMenuItem(m, ("Item " + std::to_string(i)).c_str(), 100 + i, 0);
  SHIM_Internal_Menu(m)->highlightedOnOpen = 2;
  // The menu opens with its top-left corner at (100, 500); the pointer
  // rests on its sixth row.
  const plat::Point corner{100, 500}, pointer{130, 500 - 4 - 5 * 20 - 10};
  struct Case {
    double moveBy;  // how far the pointer moves before Return
    int want;
  } cases[] = {{0, 102}, {20, 106}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moveBy);
    plat::app().setMouseLocation(pointer);
    plat::app().post([pointer, c] {
      std::vector<plat::Window*> menus = menuWindows();
      if (menus.empty()) return;
      plat::Window* w = menus.back();
      auto at = [w](const plat::Point& screen) { return w->contentView()->convertFromWindow(w->convertFromScreen(screen)); };
      const plat::Point rest = at(pointer), moved = at({pointer.x, pointer.y - c.moveBy});
      queueTo(w, plat::EventType::MouseMoved, rest.x, rest.y);
      if (c.moveBy != 0) queueTo(w, plat::EventType::MouseMoved, moved.x, moved.y, "", 0, 0.05);
      queueTo(w, plat::EventType::KeyDown, 5, 5, "\r", plat::key::Return, 0.1);
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, int(corner.x), int(corner.y), 0, dlg, nullptr), c.want);
    EXPECT_TRUE(menuWindows().empty());
  }
  DestroyMenu(m);
}

// A submenu opens when the pointer rests on its item, and closes when the
// pointer moves on to another item of the menu above.
TEST_F(Menus, SubmenusOpenWhenThePointerRestsOnTheirItem) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HMENU m = menuWithSubmenu();
  const double row1 = 4 + 20 + 5, row0 = 4 + 5;
  // The script: rest on "More"; once the submenu shows, move back to "Top";
  // once it went, rest on "More" again and choose "Deep" in the submenu.
  int step = 0;
  bool closedAgain = false;
  plat::TimerId t = plat::app().addTimer(0.02, true, [&] {
    std::vector<plat::Window*> menus = menuWindows();
    if (menus.empty()) return;
    switch (step) {
      case 0:
        queueTo(menus[0], plat::EventType::MouseMoved, 30, row1);
        step = 1;
        break;
      case 1:
        if (menus.size() == 2) {
          queueTo(menus[0], plat::EventType::MouseMoved, 30, row0);
          step = 2;
        }
        break;
      case 2:
        if (menus.size() == 1) {
          closedAgain = true;
          queueTo(menus[0], plat::EventType::MouseMoved, 30, row1);
          step = 3;
        }
        break;
      case 3:
        if (menus.size() == 2) {
          queueTo(menus[1], plat::EventType::LeftMouseDown, 30, row0);
          step = 4;
        }
        break;
      default: break;
    }
  });
  // Nothing keeps the menus up for long if the submenu never opens.
  plat::TimerId guard = plat::app().addTimer(5.0, false, [] {
    for (plat::Window* w : menuWindows()) queueTo(w, plat::EventType::KeyDown, 5, 5, keyChar(0x1B));
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 500, 0, dlg, nullptr), 21);
  plat::app().cancelTimer(t);
  plat::app().cancelTimer(guard);
  EXPECT_TRUE(closedAgain);
  EXPECT_EQ(step, 4);
  DestroyMenu(m);
}

// A menu with a submenu, the submenu opened by the pointer resting on its
// item; then `act` runs once with the two menu windows (outer first). A menu
// left alone after that (seen twice in a row) is dismissed by its key, and
// *oneLeft says so.
int withSubmenuOpen(HWND dlg, const std::function<void(const std::vector<plat::Window*>&)>& act,
                    bool* oneLeft) {
  HMENU m = menuWithSubmenu();
  bool acted = false, rested = false;
  int alone = 0;
  *oneLeft = false;
  plat::TimerId t = plat::app().addTimer(0.02, true, [&] {
    std::vector<plat::Window*> menus = menuWindows();
    if (!menus.empty() && !rested) {
      // Moved there (from wherever the pointer rested when the menu opened).
      queueTo(menus[0], plat::EventType::MouseMoved, 20, 4 + 5);
      queueTo(menus[0], plat::EventType::MouseMoved, 30, 4 + 20 + 5);
      rested = true;
    } else if (menus.size() == 2 && !acted) {
      acted = true;
      act(menus);
    } else if (acted && menus.size() == 1 && ++alone == 2) {
      *oneLeft = true;
      queueTo(menus[0], plat::EventType::KeyDown, 5, 5, keyChar(0x1B));
    }
  });
  plat::TimerId guard = plat::app().addTimer(5.0, false, [] {
    for (plat::Window* w : menuWindows()) queueTo(w, plat::EventType::KeyDown, 5, 5, keyChar(0x1B));
  });
  const int chosen = TrackPopupMenu(m, TPM_RETURNCMD, 100, 500, 0, dlg, nullptr);
  plat::app().cancelTimer(t);
  plat::app().cancelTimer(guard);
  EXPECT_TRUE(acted);
  DestroyMenu(m);
  return chosen;
}

// A press outside every menu (it reaches the newest menu's window at a place
// outside it when it happened outside the program) closes the menu and its
// open submenus at once; the program's deactivation does the same. A press
// on another row of the outer menu closes the submenu and chooses that row;
// on the row whose submenu is open, it leaves both open.
TEST_F(Menus, PressesOutsideAndDeactivationCloseEveryOpenMenu) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  plat::Window* main = SHIM_View(dlg)->window();
  struct Case {
    const char* what;
    std::function<void(const std::vector<plat::Window*>&)> act;
    bool oneLeft;
    int chosen;
  } cases[] = {
      {"a press outside the submenu's window",
       [](const std::vector<plat::Window*>& m) { queueTo(m[1], plat::EventType::LeftMouseDown, -40, 5); },
       false, 0},
      {"a press in another window",
       [main](const std::vector<plat::Window*>&) { queueTo(main, plat::EventType::LeftMouseDown, 5, 5); },
       false, 0},
      {"the program's deactivation", [](const std::vector<plat::Window*>&) { plat::app().deactivate(); },
       false, 0},
      {"a press on another row of the outer menu",
       [](const std::vector<plat::Window*>& m) { queueTo(m[0], plat::EventType::LeftMouseDown, 30, 4 + 5); },
       false, 11},
      {"a press on the row whose submenu is open",
       [](const std::vector<plat::Window*>& m) {
         queueTo(m[0], plat::EventType::LeftMouseDown, 30, 4 + 20 + 5);
         // Then, with both still open, "Deep" in the submenu.
         plat::app().addTimer(0.3, false, [] {
           std::vector<plat::Window*> now = menuWindows();
           if (now.size() == 2) queueTo(now[1], plat::EventType::LeftMouseDown, 30, 4 + 5);
         });
       },
       false, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::app().activate();
    bool oneLeft = false;
    EXPECT_EQ(withSubmenuOpen(dlg, c.act, &oneLeft), c.chosen);
    EXPECT_EQ(oneLeft, c.oneLeft);
    EXPECT_TRUE(menuWindows().empty());
  }
}

// "Top" (11), "More" with "Deep" (21), "Other" with "Far" (31).
HMENU menuWithTwoSubmenus() {
  HMENU m = menuWithSubmenu(), other = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(other, "Far", 31, 0);
  SHIM_InsertMenu(m, -1, MF_BYPOSITION | MF_POPUP, (UINT_PTR)other, "Other");
  return m;
}

// Resting on another row with a submenu closes the open submenu and opens
// that row's; a press on a row with a submenu opens it at once, in place of
// the open one; resting on a plain row closes the submenu and keeps the
// menu. Each submenu opens beside its own row.
TEST_F(Menus, SubmenusFollowThePointerFromRowToRow) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HMENU m = menuWithTwoSubmenus();
  auto rowY = [](int row) { return 4 + 20 * row + 5; };
  // Where a submenu opens beside row `row`: the top of its window.
  const double menuTop = 500;
  auto besideRow = [&](plat::Window* sub, int row) {
    return fabs(sub->frame().maxY() - (menuTop - 4 - 20 * row)) < 0.5;
  };
  int step = 0;
  std::vector<int> reached;
  plat::TimerId t = plat::app().addTimer(0.02, true, [&] {
    std::vector<plat::Window*> menus = menuWindows();
    if (menus.empty()) return;
    auto go = [&](int next) {
      step = next;
      reached.push_back(next);
    };
    switch (step) {
      case 0:  // moved onto "More"
        queueTo(menus[0], plat::EventType::MouseMoved, 20, rowY(0));
        queueTo(menus[0], plat::EventType::MouseMoved, 30, rowY(1));
        go(1);
        break;
      case 1:  // its submenu shows: rest on "Other"
        if (menus.size() == 2 && besideRow(menus[1], 1)) {
          queueTo(menus[0], plat::EventType::MouseMoved, 30, rowY(2));
          go(2);
        }
        break;
      case 2:  // Other's shows instead: rest on "Top"
        if (menus.size() == 2 && besideRow(menus[1], 2)) {
          queueTo(menus[0], plat::EventType::MouseMoved, 30, rowY(0));
          go(3);
        }
        break;
      case 3:  // none shows: press "Other"
        if (menus.size() == 1) {
          queueTo(menus[0], plat::EventType::MouseMoved, 30, rowY(2));
          queueTo(menus[0], plat::EventType::LeftMouseDown, 30, rowY(2));
          go(4);
        }
        break;
      case 4:  // Other's shows: press "More" at once
        if (menus.size() == 2 && besideRow(menus[1], 2)) {
          queueTo(menus[0], plat::EventType::MouseMoved, 30, rowY(1));
          queueTo(menus[0], plat::EventType::LeftMouseDown, 30, rowY(1));
          go(5);
        }
        break;
      case 5:  // More's shows: choose "Deep"
        if (menus.size() == 2 && besideRow(menus[1], 1)) {
          queueTo(menus[1], plat::EventType::LeftMouseDown, 30, rowY(0));
          go(6);
        }
        break;
      default: break;
    }
  });
  plat::TimerId guard = plat::app().addTimer(10.0, false, [] {
    for (plat::Window* w : menuWindows()) queueTo(w, plat::EventType::KeyDown, 5, 5, keyChar(0x1B));
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, int(menuTop), 0, dlg, nullptr), 21);
  plat::app().cancelTimer(t);
  plat::app().cancelTimer(guard);
  EXPECT_EQ(step, 6) << "stuck after step " << step;
  EXPECT_TRUE(menuWindows().empty());
  DestroyMenu(m);
}

// While a menu shows, an item's access letter chooses it; a letter that
// several items share lights the next of them (Return then chooses); a
// disabled item's letter, a letter with Ctrl and a letter no item has do
// nothing.
TEST_F(Menus, AnAccessLetterChoosesItsItem) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HMENU m = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "&Alpha", 1, 0);
  SHIM_Menu_AddMenuItem(m, "&Beta", 2, 0);
  SHIM_Menu_AddMenuItem(m, "&Also", 3, 0);
  SHIM_Menu_AddMenuItem(m, "&Gone", 4, 1);  // disabled
  SHIM_Menu_AddMenuItem(m, "Ne&xt", 5, 0);
  struct Case {
    std::string keys;  // '\r' Return, '^' Ctrl with the next letter, '\x1b' Escape
    int want;
  } cases[] = {{"b", 2}, {"B", 2}, {"x", 5}, {"a\r", 1}, {"aa\r", 3}, {"aaa\r", 1},
               {"g\x1b", 0}, {"^b\x1b", 0}, {"z\x1b", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    plat::app().post([c] {
      std::vector<plat::Window*> menus = menuWindows();
      if (menus.empty()) return;
      double later = 0;
      bool ctrl = false;
      for (char k : c.keys) {
        if (k == '^') {
          ctrl = true;
          continue;
        }
        plat::Event e;
        e.type = plat::EventType::KeyDown;
        e.window = menus.back();
        e.characters = e.charactersIgnoringModifiers = std::string(1, k);
        e.modifierFlags = ctrl ? uint32_t(plat::kModCommand) : 0u;
        e.timestamp = plat::app().now() + (later += 0.05);
        plat::app().queueEvent(e);
        ctrl = false;
      }
    });
    EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 500, 0, dlg, nullptr), c.want);
    EXPECT_TRUE(menuWindows().empty());
  }
  DestroyMenu(m);
}

// A pointer that jumps onto an item with a submenu, with no motion event to
// say so (as a desktop may send none), opens the submenu once it rests
// there.
TEST_F(Menus, ASubmenuOpensUnderAPointerThatJumpedThereUnseen) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HMENU m = menuWithSubmenu();
  // The menu opens with its top-left corner at (100, 500), the pointer
  // away from it; then the pointer is on "More", the second row.
  plat::app().setMouseLocation({20, 20});
  bool jumped = false, chose = false;
  plat::TimerId t = plat::app().addTimer(0.02, true, [&] {
    std::vector<plat::Window*> menus = menuWindows();
    if (menus.size() == 1 && !jumped) {
      plat::app().setMouseLocation({130, 500 - 4 - 20 - 10});
      jumped = true;
    } else if (menus.size() == 2 && !chose) {
      queueTo(menus[1], plat::EventType::LeftMouseDown, 30, 4 + 5);
      chose = true;
    }
  });
  plat::TimerId guard = plat::app().addTimer(5.0, false, [] {
    for (plat::Window* w : menuWindows()) queueTo(w, plat::EventType::KeyDown, 5, 5, keyChar(0x1B));
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 500, 0, dlg, nullptr), 21);
  plat::app().cancelTimer(t);
  plat::app().cancelTimer(guard);
  EXPECT_TRUE(chose) << "the submenu never opened";
  DestroyMenu(m);
}

// The Right arrow on an item without a submenu chooses nothing.
TEST_F(Menus, TheRightArrowChoosesNothingOnAPlainItem) {
  make({});
  plat::app().setMenuTracker(SHIM_Internal_DefaultMenuTracker());
  HMENU m = CreatePopupMenu();
  SHIM_Menu_AddMenuItem(m, "Top", 11, 0);
  SHIM_Menu_AddMenuItem(m, "Next", 12, 0);
  plat::app().post([] {
    plat::Window* w = menuWindows().at(0);
    queueTo(w, plat::EventType::KeyDown, 5, 5, keyChar(plat::keychar::DownArrow), plat::key::DownArrow);
    queueTo(w, plat::EventType::KeyDown, 5, 5, keyChar(plat::keychar::RightArrow), plat::key::RightArrow, 0.05);
    queueTo(w, plat::EventType::KeyDown, 5, 5, keyChar(0x1B), plat::key::Escape, 0.1);
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 100, 500, 0, dlg, nullptr), 0);
  DestroyMenu(m);
}

// The letter after a title's '&' is its item's mnemonic (the menu strip's
// Alt key), kept by copies of the menu, with its place in the title (which
// menus underline).
TEST_F(Menus, TitlesMarkTheirMnemonic) {
  struct Case {
    const char* text;
    const char* title;
    char mnemonic;
    int at;
  } cases[] = {{"&File", "File", 'f', 0},           {"He&lp", "Help", 'l', 2},
               {"Save && &Quit", "Save & Quit", 'q', 7}, {"No mark", "No mark", 0, -1},
               {"&&", "&", 0, -1},                  {"&1st", "1st", '1', 0},
               {"&A &B", "A B", 'a', 0},            {"&.x", ".x", 0, -1}};
  HMENU m = CreatePopupMenu();
  for (const Case& c : cases) SHIM_Menu_AddMenuItem(m, c.text, 1, 0);
  HMENU copy = SHIM_DuplicateMenu(m);
  for (int i = 0; i < int(sizeof cases / sizeof cases[0]); ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(titleAt(m, i), cases[i].title);
    EXPECT_EQ(SHIM_Internal_Menu(m)->item(i)->mnemonic(), cases[i].mnemonic);
    EXPECT_EQ(SHIM_Internal_Menu(copy)->item(i)->mnemonic(), cases[i].mnemonic);
    EXPECT_EQ(SHIM_Internal_Menu(m)->item(i)->mnemonicIndex(), cases[i].at);
    EXPECT_EQ(SHIM_Internal_Menu(copy)->item(i)->mnemonicIndex(), cases[i].at);
  }
  DestroyMenu(copy);
  DestroyMenu(m);
}

SHIM_MenuResourceIndex g_menuRes = {(const char*)(INT_PTR)300,
                                    [](HMENU m) { SHIM_Menu_AddMenuItem(m, "From resource", 9, 0); },
                                    nullptr};

TEST_F(Menus, ResourcesMakeMenus) {
  HMENU m = SHIM_LoadMenu(&g_menuRes, (const char*)(INT_PTR)300);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetMenuItemID(m, 0), 9);
  EXPECT_EQ(SHIM_LoadMenu(&g_menuRes, (const char*)(INT_PTR)301), nullptr);
  DestroyMenu(m);
}

}  // namespace
