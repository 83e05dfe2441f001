// What the plug-in's editor sends the X server inside the tests' own host
// (editor_host.h), counted by a proxy between the editor's connection and
// the server: at rest on every page, on a server with shared memory and
// (through HB_X11_SHM=0) with every picture through the socket.

#include <stdlib.h>

#include <thread>

#include "x11_count_proxy.h"

// Last: it brings Xlib, whose macros would break other headers.
#include "editor_host.h"

namespace {

using namespace lv2editor;

// Where the page tabs are: the middle of each, in editor pixels at 1x.
struct Tab {
  const char* name;
  int x, y;
};
const Tab kTabs[] = {{"plug-in", 215, 797}, {"scope", 325, 797}, {"about", 435, 797}};

TEST(HostTraffic, AtRestEveryPageSendsAtMost50KBASecond) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "no X display: run under hb_with_display";
  for (const bool shm : {true, false}) {
    SCOPED_TRACE(shm ? "shared memory" : "socket");
    X11CountProxy proxy;
    ASSERT_TRUE(proxy.ok());
    // The editor's own connection goes through the proxy; the host's not.
    const std::string display = getenv("DISPLAY");
    setenv("DISPLAY", proxy.display().c_str(), 1);
    setenv("HB_X11_SHM", shm ? "1" : "0", 1);
    setenv("GDK_SCALE", "1", 1);
    {
      EditorHost host(dpy);
      ASSERT_TRUE(host.Open());
      setenv("DISPLAY", display.c_str(), 1);
      host.Turn(1.0);
      EXPECT_GE(proxy.connections(), 1);
      for (const Tab& tab : kTabs) {
        SCOPED_TRACE(tab.name);
        host.Click(tab.x, tab.y);
        // The pointer away, the page drawn and sent.
        XTestFakeMotionEvent(dpy, -1, 1200, 1100, CurrentTime);
        XSync(dpy, False);
        host.Turn(1.5);
        const uint64_t before = proxy.toServer();
        const double start = Now();
        host.Turn(3.0);
        const double rate = double(proxy.toServer() - before) / (Now() - start);
        printf("%s, %s page at rest: %.0f bytes/s\n", shm ? "MIT-SHM" : "socket", tab.name, rate);
        EXPECT_LE(rate, 50000.0);
      }
    }
    setenv("DISPLAY", display.c_str(), 1);
  }
  unsetenv("HB_X11_SHM");
  XCloseDisplay(dpy);
}

}  // namespace
