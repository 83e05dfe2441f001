// Where the real program's dialogs open, under xvfb-run without an audio
// server or a window manager: with the main window moved away from the
// middle of the screen, Preferences, About and the program's own file panel
// open centred over it; with the main window half off the screen, they are
// kept whole on the screen.

#include <functional>

#include "desktop_program.h"

namespace {

using namespace e2e;

class DialogPlace : public DesktopProgramTest {
protected:
  void SetUp() override { LaunchWithInput(NoAudioServer()); }

  // A window's place and size on the screen, as the X server has it.
  Box Of(const std::string& window) {
    Box g;
    std::istringstream in(RunOnDisplay(mDisplay, "xdotool getwindowgeometry --shell " + window));
    for (std::string line; std::getline(in, line);) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int v = atoi(line.c_str() + eq + 1);
      if (key == "X") g.x = v;
      if (key == "Y") g.y = v;
      if (key == "WIDTH") g.w = v;
      if (key == "HEIGHT") g.h = v;
    }
    return g;
  }
  // The visible window with exactly this title other than the main window.
  std::string Named(const std::string& title) {
    std::istringstream ids(
        RunOnDisplay(mDisplay, "xdotool search --onlyvisible --name '^" + title + "$'"));
    for (std::string id; ids >> id;)
      if (id != main) return id;
    return "";
  }
  // Moves the main window (no window manager: the program is told so by
  // the X server) and waits until it is there.
  void MoveMain(int x, int y) {
    RunOnDisplay(mDisplay, "xdotool windowmove " + main + " " + std::to_string(x) + " " +
                               std::to_string(y));
    const auto start = Clock::now();
    while ((Of(main).x != x || Of(main).y != y) && SecondsSince(start) < 20) SleepMs(50);
    ASSERT_EQ(Of(main).x, x);
    ASSERT_EQ(Of(main).y, y);
    // The program has heard of the move.
    SleepMs(500);
  }
};

TEST_F(DialogPlace, DialogsOpenCentredOverTheMainWindowAndStayOnTheScreen) {
  const std::string screen = RunOnDisplay(mDisplay, "xdotool getdisplaygeometry");
  int screenW = 0, screenH = 0;
  std::istringstream(screen) >> screenW >> screenH;
  ASSERT_GT(screenW, 0) << screen;
  struct Dialog {
    const char* title;
    std::function<void()> open;
    const char* close;  // the test control's key that closes it
  };
  const std::vector<Dialog> dialogs = {
      {"Harshbloom", [&] { p.Send("menu 40005"); }, "return"},  // About
      {"Preferences", [&] { p.Send("menu 40006"); }, "escape"},
      {"Save Program",
       [&] {
         // The own panel, as the Save button of the preset row opens it.
         const Box save = Control("Program Save Button"), m = Of(main);
         input.MoveTo(m.x + save.cx(), m.y + save.cy());
         input.Click();
       },
       "escape"},
  };
  struct Place {
    const char* what;
    int x, y;
    bool centred;  // else only kept on the screen
  } places[] = {{"top left", 20, 40, true}, {"half off the screen's right edge", screenW - 400, 100, false}};
  for (const Place& at : places) {
    SCOPED_TRACE(at.what);
    MoveMain(at.x, at.y);
    if (HasFatalFailure()) return;
    const Box m = Of(main);
    for (const Dialog& d : dialogs) {
      SCOPED_TRACE(d.title);
      d.open();
      ASSERT_TRUE(p.WaitForModal(d.title)) << p.Log();
      std::string id;
      const auto start = Clock::now();
      while ((id = Named(d.title)).empty() && SecondsSince(start) < 20) SleepMs(50);
      ASSERT_FALSE(id.empty()) << "no window titled " << d.title;
      const Box g = Of(id);
      if (at.centred) {
        EXPECT_NEAR(g.cx(), m.cx(), 2) << "the dialog is not centred over the window";
      }
      EXPECT_GE(g.x, 0);
      EXPECT_GE(g.y, 0);
      EXPECT_LE(g.x + g.w, screenW) << "the dialog leaves the screen";
      EXPECT_LE(g.y + g.h, screenH) << "the dialog leaves the screen";
      EXPECT_NEAR(g.cy(), m.cy(), 2) << "the dialog is not level with the window";
      EXPECT_EQ(p.Ask(std::string("key ") + d.close, "key"), "key ok");
      ASSERT_TRUE(p.WaitForModal("none")) << p.Log();
    }
  }
}

}  // namespace
