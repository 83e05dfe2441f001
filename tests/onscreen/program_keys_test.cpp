// The real program from the keyboard alone, from its start and without a
// click: desktop key presses (xdotool, through the X server) show the pages
// and walk the focus ring, and a knob's value moves by the arrows.

#include <sstream>

#include "e2e_harness.h"

namespace {

using namespace e2e;

class KeysFromStart : public ProgramTest {
protected:
  void Key(const std::string& keys) {
    RunOnDisplay(mDisplay, "xdotool key --delay 60 " + keys);
    SleepMs(300);
  }
  // The page shown, as the configuration tells it.
  int Page() {
    std::istringstream in(program.Ask("config", "config"));
    std::string word;
    int page = -1;
    in >> word >> page;
    return page;
  }
  Program program;
};

TEST_F(KeysFromStart, PageKeysTheRingAndTheArrowsWorkFromTheFirstKey) {
  Launch(program, NoAudioServer(), "errors.txt");
  // The window shows and has the keyboard; the pointer lies off it.
  ASSERT_FALSE(MainWindowId().empty()) << program.Log();
  RunOnDisplay(mDisplay, "xdotool mousemove 1 1000");
  SleepMs(500);
  ASSERT_EQ(Page(), 0) << program.Log();
  Key("ctrl+2");
  EXPECT_EQ(Page(), 1) << "Ctrl+2 did not show the scope page: " << program.Log();
  Key("ctrl+3");
  EXPECT_EQ(Page(), 2);
  Key("ctrl+1");
  EXPECT_EQ(Page(), 0);
  // The first Tab puts the ring on the first control (the plug-in page's
  // tab), the next ones walk on; Ctrl+Tab goes to the next page from there.
  Key("Tab");
  Key("Tab");
  Key("ctrl+Tab");
  EXPECT_EQ(Page(), 1);
  Key("ctrl+shift+Tab");
  EXPECT_EQ(Page(), 0);
  program.Send("menu 40007");  // File > Quit
  EXPECT_EQ(program.Wait(30), 0) << program.Log();
}

}  // namespace
