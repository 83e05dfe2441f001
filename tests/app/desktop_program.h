#pragma once

// The real program under xvfb-run used through desktop input sent to its X
// server: its main window, where that is on the screen, and what the
// program's current preset is named.

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "x_input.h"

namespace e2e {

// A rectangle of the screen or of a window, in pixels.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  int cx() const { return x + w / 2; }
  int cy() const { return y + h / 2; }
};

class DesktopProgramTest : public ProgramTest {
protected:
  // Starts the program (env as Launch takes it) and opens the input on its
  // display.
  void LaunchWithInput(const std::vector<std::string>& env) {
    Launch(p, env, "errors.txt");
    if (HasFatalFailure()) return;
    main = MainWindowId();
    ASSERT_FALSE(main.empty()) << p.Log();
    ASSERT_TRUE(input.Open(mDisplay.name, mDisplay.auth)) << "no XTEST on " << mDisplay.name;
    ASSERT_TRUE(input.Origin(main, &originX, &originY));
  }
  void TearDown() override { input.Close(); }

  // The editor control with that tool tip, in the main window's pixels.
  Box Control(const std::string& tip) {
    const std::string found = p.Ask("find " + tip, "find");
    std::istringstream in(found);
    std::string word;
    Box b;
    in >> word >> b.x >> b.y >> b.w >> b.h;
    EXPECT_GT(b.w, 0) << found;
    return b;
  }

  // Whether ok() comes true within the time, asked every 50 ms.
  bool Until(const std::function<bool()>& ok, double seconds = 20) {
    const auto start = Clock::now();
    do {
      if (ok()) return true;
      SleepMs(50);
    } while (SecondsSince(start) < seconds);
    return false;
  }

  // The current preset's name, as a program saved now names itself.
  std::string PresetName() {
    const std::string path = dir.path("name.rn");
    EXPECT_EQ(p.Ask("saveprog " + path, "saveprog"), "saveprog ok");
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, 7, "Name = ") == 0 && line.back() == ';')
        return line.substr(7, line.size() - 8);
    return "(no name)";
  }

  Program p;
  XInput input;
  std::string main;  // the main window's X id
  int originX = 0, originY = 0;  // its top-left corner on the screen
};

}  // namespace e2e
