// The preset row of the real program on a display of its own, used with desktop input
// sent to the X server (XTEST): the preset menu lists the slots' names as they
// are now (after a program file was loaded into one, after a rename) and its
// rows choose their slots; the name field that a right click on the preset
// display opens ends with Return, is cancelled by Escape (and nothing after
// that brings the typed text back) and is gone from the screen at once; a
// name of 32 characters stays inside the display, clear of its arrow buttons;
// the field takes no more of a name than a program file keeps. The curve
// editor's context menu opens at the pointer.
//
// The program runs without an audio server: nothing here needs sound.

#include <unistd.h>

#include <functional>

#include "desktop_program.h"

namespace {

using namespace e2e;

// A place in the main window without a tool tip (the heading).
constexpr int kQuietX = 600, kQuietY = 40;
// Rows of the program's pop-up menus: 20 pixels high below a 4-pixel margin,
// the highlight filled from 2 pixels in.
constexpr int kMenuTop = 4, kMenuRowH = 20;
constexpr uint32_t kMenuHighlight = 0xFF2F6FD0u;

// The pixels of a box of a picture, row by row.
std::vector<uint32_t> Pixels(const plat::Bitmap& b, const Box& r) {
  std::vector<uint32_t> out;
  for (int y = r.y; y < r.y + r.h && y < b.height(); ++y)
    for (int x = r.x; x < r.x + r.w && x < b.width(); ++x) out.push_back(b.row(y)[x]);
  return out;
}

// The share of light pixels (the name field is white, the display dark).
double LightShare(const plat::Bitmap& b, const Box& r) {
  const std::vector<uint32_t> px = Pixels(b, r);
  size_t light = 0;
  for (uint32_t c : px)
    light += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200;
  return px.empty() ? 0.0 : double(light) / double(px.size());
}

// Row `row` of menu picture a and row `other` of b show the same name: their
// pixels right of the row number agree, give or take a pixel or two of
// horizontal shift (the numbers' own widths).
bool SameName(const plat::Bitmap& a, int row, const plat::Bitmap& b, int other) {
  const int ya = kMenuTop + row * kMenuRowH, yb = kMenuTop + other * kMenuRowH;
  const int width = std::min(a.width(), b.width());
  const int from = 50, to = width - 30;
  if (to <= from || ya + kMenuRowH > a.height() || yb + kMenuRowH > b.height()) return false;
  for (int shift = -2; shift <= 2; ++shift) {
    bool same = true;
    for (int y = 0; y < kMenuRowH && same; ++y)
      for (int x = from; x < to && same; ++x)
        same = a.row(ya + y)[x] == b.row(yb + y)[x + shift];
    if (same) return true;
  }
  return false;
}

bool Lit(const plat::Bitmap& menu, int row) {
  const int y = kMenuTop + row * kMenuRowH + kMenuRowH / 2;
  return y < menu.height() && menu.width() > 3 && menu.row(y)[3] == kMenuHighlight;
}

// The row carries the check mark (the current preset): drawn between the
// row's left edge and its text.
bool Checked(const plat::Bitmap& menu, int row) {
  const int top = kMenuTop + row * kMenuRowH;
  if (top + kMenuRowH > menu.height() || menu.width() < 20) return false;
  for (int y = top; y < top + kMenuRowH; ++y)
    for (int x = 6; x < 18; ++x)
      if (menu.row(y)[x] != menu.row(y)[3]) return true;
  return false;
}

// A pop-up menu on the screen: its window, where it is, its picture.
struct Menu {
  std::string id;
  int x = 0, y = 0;
  plat::Bitmap shot;
};

class PresetRow : public DesktopProgramTest {
protected:
  void SetUp() override {
    LaunchWithInput(NoAudioServer());
    if (HasFatalFailure()) return;
    display = Control("Drop-Down Factory Preset Selection");
    ASSERT_GT(display.w, 0);
  }

  void MoveTo(int x, int y) { input.MoveTo(originX + x, originY + y); }
  // A click in the main window; clicks follow each other only after the
  // desktop's double-click time, so that each is one of its own.
  void ClickAt(int x, int y, int button = 1) {
    const double wait = 0.6 - SecondsSince(lastClick);
    if (wait > 0) SleepMs(int(wait * 1000) + 1);
    MoveTo(x, y);
    input.Click(button);
    lastClick = Clock::now();
  }
  // The pointer on the quiet heading, no tool tip showing.
  void Rest() {
    MoveTo(kQuietX, kQuietY);
    MoveTo(kQuietX + 1, kQuietY);
    EXPECT_TRUE(WaitForPopups(0)) << p.Log();
  }

  // Pop-up menus showing and the tool tip's text ("-": none).
  bool WaitForPopups(int menus) {
    const std::string want = "popups " + std::to_string(menus) + " -";
    return Until([&] { return p.Ask("popups", "popups") == want; });
  }

  // A window's picture on the X server.
  plat::Bitmap Shot(const std::string& window) {
    const std::string dump = dir.path("shot.xwd");
    unlink(dump.c_str());
    RunOnDisplay(mDisplay, "xwd -silent -id " + window + " -out '" + dump + "'");
    plat::Bitmap b;
    std::string error;
    if (!ReadXwd(dump, &b, &error)) ADD_FAILURE() << error;
    return b;
  }
  plat::Bitmap Shot() { return Shot(main); }

  
  // Opens the preset menu with a click on the display; the menu stays open.
  Menu OpenMenu() {
    ClickAt(display.cx(), display.cy());
    return ShownMenu();
  }
  // The pop-up menu on the screen, once it has drawn.
  Menu ShownMenu() {
    Menu m;
    EXPECT_TRUE(Until([&] { return p.Ask("popups", "popups").compare(0, 8, "popups 1") == 0; }))
        << p.Log();
    for (std::istringstream ids(RunOnDisplay(
             mDisplay, "xdotool search --onlyvisible --classname harshbloom"));
         m.id.empty() && ids;) {
      std::string id;
      ids >> id;
      if (!id.empty() && id != main && RunOnDisplay(mDisplay, "xdotool getwindowname " + id) == "\n")
        m.id = id;
    }
    EXPECT_FALSE(m.id.empty()) << "no menu window";
    if (m.id.empty() || !input.Origin(m.id, &m.x, &m.y)) return m;
    // It has drawn once its rows show their light background.
    Until([&] {
      m.shot = Shot(m.id);
      return m.shot.height() > kMenuTop + kMenuRowH &&
             m.shot.row(kMenuTop + 1)[m.shot.width() / 2] != 0xFF000000u;
    });
    return m;
  }
  // The pointer on a row of the open menu: that row is lit, and the rows
  // compared are not.
  void Hover(Menu& m, int row) {
    const int y = m.y + kMenuTop + row * kMenuRowH + kMenuRowH / 2;
    input.MoveTo(m.x + m.shot.width() / 2, y);
    input.MoveTo(m.x + m.shot.width() / 2 + 1, y);
    EXPECT_TRUE(Until([&] {
      m.shot = Shot(m.id);
      return Lit(m.shot, row);
    })) << "row " << row << " does not light under the pointer";
  }
  void CloseMenu(const std::string& key) {
    input.Key(key);
    EXPECT_TRUE(WaitForPopups(0)) << p.Log();
  }
  // The preset menu opened, looked at with the pointer on row `hover`, and
  // closed with Escape.
  plat::Bitmap LookAtMenu(int hover) {
    Menu m = OpenMenu();
    Hover(m, hover);
    CloseMenu("Escape");
    Rest();
    return m.shot;
  }
  // Chooses a row of the preset menu's main list with a click.
  void Choose(int row) {
    Menu m = OpenMenu();
    Hover(m, row);
    input.Click();
    EXPECT_TRUE(WaitForPopups(0)) << p.Log();
    Rest();
  }
  // The preset display's pixels once they no longer change (the highlight
  // under the pointer has gone).
  std::vector<uint32_t> SettledDisplay() {
    std::vector<uint32_t> last = Pixels(Shot(), display), now;
    Until([&] {
      SleepMs(150);
      now = Pixels(Shot(), display);
      const bool same = now == last;
      last = now;
      return same;
    });
    return last;
  }

  // The name field: opened by a right click on the display, then the
  // pointer goes to rest elsewhere.
  void OpenField() {
    ClickAt(display.cx(), display.cy(), 3);
    Rest();
    ASSERT_TRUE(Until([&] { return LightShare(Shot(), display) > 0.5; }))
        << "no name field on the display\n" << p.Log();
  }
  bool FieldGone() {
    return Until([&] { return LightShare(Shot(), display) < 0.2; });
  }

  Box display;  // the preset display in the main window
  Clock::time_point lastClick;
};

// A program file loaded into slot 12 names the slot anew in the menu, and the
// row chooses the slot.
TEST_F(PresetRow, MenuShowsTheSlotsNamesAsTheyAreNow) {
  Rest();
  const std::string initial = PresetName();
  const std::string file = dir.path("initial.rn");
  ASSERT_EQ(p.Ask("saveprog " + file, "saveprog"), "saveprog ok");
  Choose(11);
  const std::string twelfth = PresetName();
  ASSERT_NE(twelfth, initial);
  ASSERT_EQ(p.Ask("loadprog " + file, "loadprog"), "loadprog ok");
  EXPECT_EQ(PresetName(), initial);

  // Slot 12's row reads as slot 1's, and not as slot 13's.
  plat::Bitmap menu = LookAtMenu(5);
  EXPECT_TRUE(Checked(menu, 11));
  EXPECT_TRUE(SameName(menu, 0, menu, 11)) << "slot 12's row does not show the program loaded into it";
  EXPECT_FALSE(SameName(menu, 0, menu, 12));

  // Its row chooses it: from slot 2, back to slot 12.
  Choose(1);
  EXPECT_NE(PresetName(), initial);
  Choose(11);
  EXPECT_EQ(PresetName(), initial);
  menu = LookAtMenu(5);
  EXPECT_TRUE(Checked(menu, 11));
  EXPECT_FALSE(Checked(menu, 0));
  EXPECT_FALSE(Checked(menu, 1));
}

// Escape cancels and removes the field, and nothing typed or clicked after it
// brings the text back; Return takes the text, the field goes at once and
// the menu opens on the display again, listing the new name; a click beside
// the field takes the text too.
TEST_F(PresetRow, NameFieldEndsWithReturnAndIsCancelledByEscape) {
  Rest();
  const std::string initial = PresetName();
  const plat::Bitmap menuBefore = LookAtMenu(5);
  const std::vector<uint32_t> row = SettledDisplay();

  OpenField();
  if (HasFatalFailure()) return;
  input.Type("foo");
  input.Key("Escape");
  ASSERT_TRUE(FieldGone()) << "the field stays after Escape";
  EXPECT_EQ(SettledDisplay(), row) << "the display does not show the old name after Escape";
  // (No letters or digits: the preset list, which has the focus again,
  // takes them as a program's number or the start of its name.)
  input.Type("+-.,");
  ClickAt(kQuietX, kQuietY);
  Rest();
  EXPECT_EQ(PresetName(), initial);
  EXPECT_EQ(SettledDisplay(), row);

  OpenField();
  if (HasFatalFailure()) return;
  input.Type("renamed");  // the old name is selected: typing replaces it
  input.Key("Return");
  ASSERT_TRUE(FieldGone()) << "the field stays after Return";
  EXPECT_EQ(PresetName(), "renamed");
  const std::vector<uint32_t> renamed = SettledDisplay();
  EXPECT_NE(renamed, row);
  // Nothing of the field is left to a full redraw.
  EXPECT_EQ(p.Ask("redraw", "redraw"), "redraw ok");
  EXPECT_EQ(SettledDisplay(), renamed);

  const plat::Bitmap menuAfter = LookAtMenu(5);
  EXPECT_TRUE(Checked(menuAfter, 0));
  EXPECT_TRUE(SameName(menuBefore, 1, menuAfter, 1));
  EXPECT_FALSE(SameName(menuBefore, 0, menuAfter, 0)) << "the menu still lists the old name";

  OpenField();
  if (HasFatalFailure()) return;
  input.Type("clicked");
  ClickAt(kQuietX, kQuietY);
  Rest();
  ASSERT_TRUE(FieldGone()) << "the field stays after a click beside it";
  EXPECT_EQ(PresetName(), "clicked");
}

// A name of 32 wide characters is drawn inside the display, cut, with the
// display's own edges and the arrow buttons beside it untouched.
TEST_F(PresetRow, LongNameStaysClearOfTheArrowButtons) {
  Rest();
  const Box left{display.x - 16, display.y, 16, display.h};
  const Box right{display.x + display.w, display.y, 16, display.h};
  const Box leftEdge{display.x, display.y, 3, display.h};
  const Box rightEdge{display.x + display.w - 3, display.y, 3, display.h};
  SettledDisplay();
  const plat::Bitmap before = Shot();

  const std::string file = dir.path("long.rn");
  ASSERT_EQ(p.Ask("saveprog " + file, "saveprog"), "saveprog ok");
  std::string text;
  {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  const std::string longName(16, 'M');
  const std::string name = longName + std::string(16, 'W');
  const size_t at = text.find("Name = ");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find(';', at) - at, "Name = " + name);
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }
  ASSERT_EQ(p.Ask("loadprog " + file, "loadprog"), "loadprog ok");
  ASSERT_EQ(PresetName(), name);
  plat::Bitmap after;
  ASSERT_TRUE(Until([&] {
    after = Shot();
    return Pixels(after, display) != Pixels(before, display);
  })) << "the display does not show the new name";
  for (const Box& b : {left, right, leftEdge, rightEdge})
    EXPECT_EQ(Pixels(after, b), Pixels(before, b))
        << "the name is drawn over x " << b.x << " to " << b.x + b.w;
}

// The name field takes what a program file gives back when it is loaded
// (32 bytes): the 33rd letter typed is refused, and a save and a load keep
// the name whole.
TEST_F(PresetRow, NameFieldTakesWhatALoadKeeps) {
  Rest();
  OpenField();
  if (HasFatalFailure()) return;
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789";  // 36 letters
  input.Type(typed);
  input.Key("Return");
  ASSERT_TRUE(FieldGone()) << "the field stays after Return";
  const std::string name = PresetName();
  EXPECT_EQ(name, typed.substr(0, 32));

  const std::string file = dir.path("named.rn");
  ASSERT_EQ(p.Ask("saveprog " + file, "saveprog"), "saveprog ok");
  OpenField();
  if (HasFatalFailure()) return;
  input.Type("other");
  input.Key("Return");
  ASSERT_TRUE(FieldGone());
  ASSERT_EQ(PresetName(), "other");
  ASSERT_EQ(p.Ask("loadprog " + file, "loadprog"), "loadprog ok");
  EXPECT_EQ(PresetName(), name) << "a save and a load changed the name";
}

// A right click on the curve editor opens its menu with the menu's corner at
// the pointer, wherever on the curve the click was.
TEST_F(PresetRow, CurveEditorMenuOpensAtThePointer) {
  Rest();
  const Box area = Control("Distortion Curve Draw Area");
  ASSERT_GT(area.w, 20);
  for (const auto& at : {std::make_pair(area.x + area.w * 2 / 3, area.y + area.h / 4),
                         std::make_pair(area.x + 5, area.y + area.h - 5)}) {
    SCOPED_TRACE(std::to_string(at.first) + "," + std::to_string(at.second));
    ClickAt(at.first, at.second, 3);
    const Menu m = ShownMenu();
    ASSERT_FALSE(m.id.empty());
    EXPECT_NEAR(m.x, originX + at.first, 1);
    EXPECT_NEAR(m.y, originY + at.second, 1);
    CloseMenu("Escape");
    Rest();
  }
}

}  // namespace
