#pragma once

// The command line that runs a program on an X server of its own
// (hb_with_display, see with_display.cpp): put it before the program's own
// command. The program finds DISPLAY and XAUTHORITY set for that server.
// Link hb_test_display for it.

#include <string>
#include <vector>

// screen: the server's screen as WxHxD. folder: where the server's files go
// (in a folder of their own, removed when the program ends): the test's own
// temporary folder, so that nothing is left behind when the test kills the
// wrapper outright.
inline std::vector<std::string> OwnDisplayCommand(const std::string& screen,
                                                  const std::string& folder) {
  return {HB_WITH_DISPLAY, "--screen", screen, "--tmpdir", folder, "--"};
}
