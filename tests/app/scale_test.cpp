// The real program's window at the editor's scale under xvfb-run: the scale
// from each of the desktop's settings, the window's size at each scale, a
// screen too small for the window at 1x (1366 x 768), the choice of the
// editor's size menu kept in settings.ini, a resize by the window's corner
// going by the editor's steps, and a change of the desktop's scale followed
// while the program runs. No audio server: nothing here needs sound.

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>

#include "e2e_harness.h"

namespace {

using namespace e2e;

// Pixels above the content the program leaves room for: the menu strip
// (22 at 1x, growing with the editor above it) and a title bar.
constexpr int kStrip = 22, kTitleRoom = 40;

struct Geometry {
  double scale = 0;
  int x = 0, y = 0, w = 0, h = 0;      // the window's content, top-left origin
  int sx = 0, sy = 0, sw = 0, sh = 0;  // the screen's visible area
};

Geometry Parse(const std::string& answer) {
  Geometry g;
  std::istringstream in(answer);
  std::string word;
  in >> word >> g.scale >> g.x >> g.y >> g.w >> g.h >> g.sx >> g.sy >> g.sw >> g.sh;
  return g;
}

int Scaled(int units, double scale) { return int(floor(units * scale + 0.5)); }

int StripAt(double scale) { return Scaled(kStrip, std::max(1.0, scale)); }

class WindowScale : public ProgramTest {
protected:
  Geometry Start(const std::string& screen, const std::vector<std::string>& env,
                 const std::string& before = "") {
    program.screen = screen;
    program.beforeStart = before;
    std::vector<std::string> all = NoAudioServer();
    // None of the desktop's settings unless the case gives one.
    for (const char* name : {"GDK_SCALE=", "QT_SCALE_FACTOR="}) all.push_back(name);
    all.insert(all.end(), env.begin(), env.end());
    Launch(program, all, "errors.txt");
    return Parse(program.Ask("geometry", "geometry"));
  }
  // The window shows whole: its title bar's room, the menu strip and the
  // editor inside the visible area.
  static void ExpectOnScreen(const Geometry& g) {
    EXPECT_GE(g.x, g.sx);
    EXPECT_LE(g.x + g.w, g.sx + g.sw);
    EXPECT_GE(g.y - StripAt(g.scale) - kTitleRoom, g.sy);
    EXPECT_LE(g.y + g.h, g.sy + g.sh);
  }
  void Quit() {
    program.Send("menu 40007");  // File > Quit
    EXPECT_EQ(program.Wait(30), 0) << program.Log();
  }
  Program program;
};

struct EnvCase {
  const char* name;
  std::vector<std::string> env;
  const char* before;  // run on the display before the program starts
  double scale;
};

// As GTK and Qt programs do: GDK_SCALE, then QT_SCALE_FACTOR, then the X
// resources' Xft.dpi; on a screen with room for all of them.
TEST_F(WindowScale, TheDesktopsSettingChoosesTheScaleAndTheWindowsSize) {
  const char* dpi192 = "xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: 192';";
  const char* dpi144 = "xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: 144';";
  const EnvCase cases[] = {
      {"none", {}, "", 1.0},
      {"GDK_SCALE", {"GDK_SCALE=2"}, "", 2.0},
      {"GDK_SCALE before QT_SCALE_FACTOR", {"GDK_SCALE=2", "QT_SCALE_FACTOR=1.5"}, "", 2.0},
      {"QT_SCALE_FACTOR", {"QT_SCALE_FACTOR=1.5"}, "", 1.5},
      {"QT_SCALE_FACTOR before Xft.dpi", {"QT_SCALE_FACTOR=1.5"}, dpi192, 1.5},
      {"Xft.dpi 192", {}, dpi192, 2.0},
      {"Xft.dpi 144", {}, dpi144, 1.5},
      {"a GDK_SCALE GTK would not take", {"GDK_SCALE=1.5"}, dpi192, 2.0},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Geometry g = Start("3000x2400x24", c.env, c.before);
    EXPECT_DOUBLE_EQ(g.scale, c.scale) << program.Log();
    EXPECT_EQ(g.w, Scaled(650, c.scale));
    EXPECT_EQ(g.h, Scaled(830, c.scale));
    ExpectOnScreen(g);
    Quit();
  }
}

// 1366 x 768: the window at 1x would be taller than the screen. The largest
// scale that fits, down to 0.75x, and the window whole on the screen, its
// menu strip included; a larger scale chosen is held to what fits too.
TEST_F(WindowScale, OnAScreenTooSmallTheLargestScaleThatFitsAndAllOfItOnScreen) {
  Geometry g = Start("1366x768x24", {});
  EXPECT_DOUBLE_EQ(g.scale, 0.75) << program.Log();
  EXPECT_EQ(g.w, Scaled(650, 0.75));
  EXPECT_EQ(g.h, Scaled(830, 0.75));
  ExpectOnScreen(g);
  // The program's window on the X server: the menu strip on top of the
  // editor, all of it on the screen.
  const std::string id = MainWindowId();
  ASSERT_FALSE(id.empty()) << program.Log();
  const std::string geometry = RunOnDisplay(mDisplay, "xdotool getwindowgeometry --shell " + id);
  int wx = -1, wy = -1, ww = 0, wh = 0;
  sscanf(geometry.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &wx, &wy, &ww, &wh);
  EXPECT_GE(wy, 0) << geometry;
  EXPECT_EQ(wh, g.h + kStrip) << geometry;
  EXPECT_LE(wy + wh, 768) << geometry;
  const std::string dump = dir.path("small.xwd");
  plat::Bitmap shot;
  std::string error;
  bool strip = false;
  for (int i = 0; i < 50 && !strip; ++i) {
    RunOnDisplay(mDisplay, "xwd -silent -id " + id + " -out '" + dump + "'");
    strip = ReadXwd(dump, &shot, &error) && (shot.pixel(shot.width() - 5, 5) & 0xFFFFFF) == 0xE6E6E6u;
    if (!strip) SleepMs(100);
  }
  EXPECT_TRUE(strip) << "no menu strip on top of the window " << error;
  // Its dialogs too: Preferences, over the window.
  program.Send("menu 40006");  // File > Preferences...
  ASSERT_TRUE(program.WaitForModal("Preferences")) << program.Log();
  const std::string pref = RunOnDisplay(
      mDisplay, "xdotool search --sync --onlyvisible --name '^Preferences$' getwindowgeometry --shell");
  int px = -1, py = -1, pw = 0, ph = 0;
  sscanf(pref.c_str(), "WINDOW=%*d X=%d Y=%d WIDTH=%d HEIGHT=%d", &px, &py, &pw, &ph);
  EXPECT_GT(pw, 0) << pref;
  EXPECT_GE(px, 0) << pref;
  EXPECT_GE(py, 0) << pref;
  EXPECT_LE(px + pw, 1366) << pref;
  EXPECT_LE(py + ph, 768) << pref;
  program.Ask("key escape", "key");
  ASSERT_TRUE(program.WaitForModal("none")) << program.Log();
  // The desktop asks for 2x: still held to the screen.
  program.Ask("scale 2", "scale");
  g = Parse(program.Ask("geometry", "geometry"));
  EXPECT_DOUBLE_EQ(g.scale, 0.75);
  ExpectOnScreen(g);
}

// The editor's size menu: its choice sizes the window and is kept in
// settings.ini, where the next start finds it.
TEST_F(WindowScale, TheChosenSizeIsKeptAndTheNextStartOpensAtIt) {
  Geometry g = Start("3000x2400x24", {});
  ASSERT_DOUBLE_EQ(g.scale, 1.0) << program.Log();
  struct Case {
    const char* choice;
    double scale;
  };
  for (const Case& c : {Case{"1.5", 1.5}, Case{"2", 2.0}, Case{"0.75", 0.75}, Case{"auto", 1.0}}) {
    SCOPED_TRACE(c.choice);
    program.Ask(std::string("scale ") + c.choice, "scale");
    g = Parse(program.Ask("geometry", "geometry"));
    EXPECT_DOUBLE_EQ(g.scale, c.scale);
    EXPECT_EQ(g.w, Scaled(650, c.scale));
    EXPECT_EQ(g.h, Scaled(830, c.scale));
    ExpectOnScreen(g);
    const std::string settings = readText(SettingsPath());
    EXPECT_NE(settings.find(std::string("scale=") + c.choice), std::string::npos) << settings;
  }
  program.Ask("scale 1.5", "scale");
  Quit();
  g = Start("3000x2400x24", {"GDK_SCALE=2"});
  // The choice beats the desktop's setting.
  EXPECT_DOUBLE_EQ(g.scale, 1.5) << program.Log();
  EXPECT_EQ(g.w, Scaled(650, 1.5));
}

// A drag of the window's corner: the editor takes the largest step that
// fits, centred meanwhile, and the window its size once the drag rests.
TEST_F(WindowScale, AResizeGoesByTheEditorsSteps) {
  Geometry g = Start("3000x2400x24", {});
  ASSERT_DOUBLE_EQ(g.scale, 1.0) << program.Log();
  program.Ask("resize 1150 1500", "resize");
  g = Parse(program.Ask("geometry", "geometry"));
  EXPECT_DOUBLE_EQ(g.scale, 1.75);
  // At rest: the step's size.
  for (int i = 0; i < 100 && (g.w != Scaled(650, 1.75) || g.h != Scaled(830, 1.75)); ++i) {
    SleepMs(50);
    g = Parse(program.Ask("geometry", "geometry"));
  }
  EXPECT_EQ(g.w, Scaled(650, 1.75));
  EXPECT_EQ(g.h, Scaled(830, 1.75));
  // A size smaller than the smallest step: the smallest.
  program.Ask("resize 300 300", "resize");
  g = Parse(program.Ask("geometry", "geometry"));
  EXPECT_DOUBLE_EQ(g.scale, 0.75);
  SleepMs(1000);
  EXPECT_NE(readText(SettingsPath()).find("scale=0.75"), std::string::npos)
      << readText(SettingsPath());
}

// The desktop's scale changed while the program runs (a settings daemon
// rewriting Xft.dpi): an editor sized automatically follows it with its
// window and menu strip; a size the user chose stays until "Automatic" is
// chosen again.
TEST_F(WindowScale, AChangeOfTheDesktopsScaleIsFollowedWhileRunning) {
  Geometry g = Start("3000x2400x24", {});
  ASSERT_DOUBLE_EQ(g.scale, 1.0) << program.Log();
  const auto setDpi = [this](int dpi) {
    RunOnDisplay(mDisplay, "xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: " +
                               std::to_string(dpi) + "'");
  };
  const auto settle = [this](double scale) {
    Geometry now = Parse(program.Ask("geometry", "geometry"));
    for (int i = 0; i < 100 && now.scale != scale; ++i) {
      SleepMs(100);
      now = Parse(program.Ask("geometry", "geometry"));
    }
    return now;
  };
  setDpi(192);
  g = settle(2.0);
  EXPECT_DOUBLE_EQ(g.scale, 2.0) << program.Log();
  EXPECT_EQ(g.w, Scaled(650, 2));
  EXPECT_EQ(g.h, Scaled(830, 2));
  ExpectOnScreen(g);
  // The menu strip grew with it: the program's X window holds both.
  const std::string id = MainWindowId();
  ASSERT_FALSE(id.empty()) << program.Log();
  int wh = 0;
  for (int i = 0; i < 50 && wh != g.h + StripAt(2); ++i) {
    const std::string geometry = RunOnDisplay(mDisplay, "xdotool getwindowgeometry --shell " + id);
    sscanf(geometry.c_str(), "WINDOW=%*d X=%*d Y=%*d WIDTH=%*d HEIGHT=%d", &wh);
    if (wh != g.h + StripAt(2)) SleepMs(100);
  }
  EXPECT_EQ(wh, g.h + StripAt(2));

  // A chosen size stays.
  program.Ask("scale 1.5", "scale");
  setDpi(96);
  SleepMs(1000);
  EXPECT_DOUBLE_EQ(Parse(program.Ask("geometry", "geometry")).scale, 1.5);
  // Automatic again: the desktop's scale now.
  program.Ask("scale auto", "scale");
  g = settle(1.0);
  EXPECT_DOUBLE_EQ(g.scale, 1.0);
  EXPECT_EQ(g.w, 650);
  Quit();
}

}  // namespace
