// The plug-in's editor inside Debian's jalv.gtk3 and jalv.qt5 at the
// desktop's scales, on a 3840 x 2160 screen and a 1366 x 768 one, each start
// on an X server of its own: the editor's window at the scale the desktop
// asks for (the largest that fits the screen), the host's window holding it
// whole, and the editor drawn to its last row.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "jack_harness.h"
#include "own_display.h"
#include "sanitizers.h"
#include "platform/workspace.h"
#include "temp_dir.h"
#include "test_env.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Case {
  const char* host;  // the program
  const char* screen;
  std::vector<std::string> env;
  int dpi;       // Xft.dpi set on the server, 0 for none
  double scale;  // the editor's scale expected
  // Screen pixels in one unit of the host toolkit's sizes: its window may
  // be up to one unit less one pixel larger than the editor asks.
  int unit = 1;
  // The host's least window is larger than the editor (jalv.qt5's 640 x
  // 480 of its units): the editor shows in the middle of a larger one.
  bool larger = false;
};

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

Geometry GeometryOf(Display* dpy, ::Window w) {
  Geometry g;
  XWindowAttributes a;
  ::Window child;
  if (XGetWindowAttributes(dpy, w, &a)) {
    g.w = a.width;
    g.h = a.height;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &g.x, &g.y, &child);
  }
  return g;
}

// The editor's own window: named "editor" of the class "Harshbloom".
bool IsEditor(Display* dpy, ::Window w) {
  XClassHint cls = {};
  if (!XGetClassHint(dpy, w, &cls)) return false;
  const bool yes = cls.res_name && cls.res_class && std::string(cls.res_name) == "editor" &&
                   std::string(cls.res_class) == "Harshbloom";
  if (cls.res_name) XFree(cls.res_name);
  if (cls.res_class) XFree(cls.res_class);
  return yes;
}

// The editor's window somewhere inside `w`, shown; 0 when none.
::Window FindEditor(Display* dpy, ::Window w) {
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
  ::Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    found = IsEditor(dpy, children[i]) ? children[i] : FindEditor(dpy, children[i]);
  }
  if (children) XFree(children);
  return found;
}

// The host's top-level window (jalv names it after the plug-in) and the
// editor's window in it.
bool FindWindows(Display* dpy, ::Window* host, ::Window* editor) {
  *host = *editor = 0;
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) return false;
  for (unsigned i = 0; i < n && !*host; ++i) {
    char* name = nullptr;
    XWindowAttributes a;
    if (XFetchName(dpy, children[i], &name) && name && std::string(name) == "Harshbloom" &&
        XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
      *host = children[i];
    if (name) XFree(name);
  }
  if (children) XFree(children);
  if (!*host) return false;
  *editor = FindEditor(dpy, *host);
  return *editor != 0;
}

// A host's window that goes between two requests (the host remaking its
// own) must not end the test: X errors are counted, never fatal.
int g_xErrors = 0;
int CountXError(Display*, XErrorEvent*) {
  ++g_xErrors;
  return 0;
}

class HostSize : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    XSetErrorHandler(CountXError);
    server = new JackServer;
    std::string error;
    if (!server->Start(&error)) serverError = error;
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  // Starts the host on a server of its own; its display's name.
  std::string Start(const Case& c) {
    const std::string program = plat::findProgram(c.host);
    if (program.empty()) return "";
    const std::string home = dir.path("home");
    mkdir(home.c_str(), 0700);
    std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                    "LV2_PATH=" HB_LV2_DIR, "JACK_DEFAULT_SERVER=" + server->Name(),
                                    "JACK_NO_START_SERVER=1", "NO_AT_BRIDGE=1",
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/hb-bus",
                                    "GDK_SCALE=", "QT_SCALE_FACTOR=", "GSETTINGS_BACKEND=memory"};
#if defined(HB_UNDER_ASAN)
    // The hosts are not built with the sanitizers; the plug-in and its
    // editor bring their runtimes (as in tests/lv2_editor/jalv_gtk_test.cpp).
    env.push_back("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
#endif
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::vector<std::string> args = OwnDisplayCommand(std::string(c.screen) + "x24", dir.path(""));
    std::string script = "echo \"$DISPLAY $XAUTHORITY\"; ";
    if (c.dpi)
      script += "xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: " +
                std::to_string(c.dpi) + "'; ";
    script += "exec \"$0\" urn:harshbloom:harshbloom >/dev/null 2>&1";
    args.insert(args.end(), {"/bin/sh", "-c", script, program});
    std::vector<std::string> envText = EnvironmentWith(env);
    std::vector<char*> envp = ExecList(envText), argv = ExecList(args);
    int out[2];
    if (pipe(out) != 0) return "";
    mPid = fork();
    if (mPid == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(out[0]);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return "";
    setenv("XAUTHORITY", line.substr(blank + 1).c_str(), 1);
    return line.substr(0, blank);
  }
  void Stop() {
    if (mPid > 0) {
      kill(-mPid, SIGTERM);
      const double end = Now() + 10;
      while (waitpid(mPid, nullptr, WNOHANG) == 0 && Now() < end) Pause(20);
      kill(-mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
  }
  ~HostSize() override { Stop(); }

  static JackServer* server;
  static std::string serverError;
  TempDir dir;
  pid_t mPid = -1;
};
JackServer* HostSize::server = nullptr;
std::string HostSize::serverError;

int Scaled(int units, double scale) { return int(std::floor(units * scale + 0.5)); }

TEST_F(HostSize, TheHostsWindowHoldsTheEditorWholeAtTheDesktopsScale) {
#if defined(HB_UNDER_TSAN)
  GTEST_SKIP() << "the hosts cannot load the ThreadSanitizer build";
#endif
  ASSERT_TRUE(serverError.empty()) << serverError;
  const char* big = "3840x2160";
  const char* small = "1366x768";
  const Case cases[] = {
      {"jalv.gtk3", big, {"GDK_SCALE=1"}, 0, 1.0},
      {"jalv.gtk3", big, {"GDK_SCALE=2"}, 0, 2.0, 2},
      {"jalv.gtk3", big, {}, 96, 1.0},
      {"jalv.gtk3", big, {}, 144, 1.5},
      {"jalv.gtk3", big, {}, 192, 2.0},
      {"jalv.qt5", big, {"QT_SCALE_FACTOR=1"}, 0, 1.0},
      {"jalv.qt5", big, {"QT_SCALE_FACTOR=2"}, 0, 2.0, 2},
      // The host's bar and the editor together: 1.25x (1038 rows) and
      // jalv's bar at twice its size pass 1080 rows.
      {"jalv.gtk3", "1920x1080", {"GDK_SCALE=2"}, 0, 1.0, 2},
      {"jalv.qt5", "1920x1080", {"QT_SCALE_FACTOR=2"}, 0, 1.0, 2, true},
      {"jalv.gtk3", "1920x1080", {}, 120, 1.25},
      // 830 rows do not fit 768: the largest step that does.
      {"jalv.gtk3", small, {"GDK_SCALE=1"}, 0, 0.75},
      {"jalv.gtk3", small, {"GDK_SCALE=2"}, 0, 0.75, 2},
      {"jalv.gtk3", small, {}, 192, 0.75},
      {"jalv.qt5", small, {"QT_SCALE_FACTOR=1"}, 0, 0.75, 1, true},
      {"jalv.qt5", small, {"QT_SCALE_FACTOR=2"}, 0, 0.75, 2, true},
  };
  for (const Case& c : cases) {
    std::string env;
    for (const std::string& e : c.env) env += e + " ";
    SCOPED_TRACE(std::string(c.host) + " on " + c.screen + " " + env + (c.dpi ? "Xft.dpi " + std::to_string(c.dpi) : ""));
    const std::string display = Start(c);
    ASSERT_FALSE(display.empty()) << c.host << " could not start";
    Display* dpy = nullptr;
    for (double end = Now() + 30; !dpy && Now() < end; Pause(50)) dpy = XOpenDisplay(display.c_str());
    ASSERT_NE(dpy, nullptr);
    const int ew = Scaled(650, c.scale), eh = Scaled(830, c.scale);
    ::Window host = 0, editor = 0;
    Geometry hg, eg;
    // Until the editor has its size and the host's window stays as it is.
    double still = Now();
    for (const double end = Now() + 60; Now() < end; Pause(100)) {
      XGrabServer(dpy);
      const bool found = FindWindows(dpy, &host, &editor);
      const Geometry h = found ? GeometryOf(dpy, host) : Geometry();
      const Geometry e = found ? GeometryOf(dpy, editor) : Geometry();
      XUngrabServer(dpy);
      XSync(dpy, False);
      if (h.w != hg.w || h.h != hg.h || e.w != eg.w || e.h != eg.h) still = Now();
      hg = h;
      eg = e;
      const bool sized = e.h >= eh && (c.larger || e.h < eh + c.unit);
      if (found && sized && Now() > still + 1.0) break;
    }
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    printf("%-9s %-9s %-22s host %dx%d, editor %dx%d\n", c.host, c.screen,
           (env + (c.dpi ? "Xft.dpi " + std::to_string(c.dpi) : "")).c_str(), hg.w, hg.h, eg.w, eg.h);
    // The editor at its scale (jalv.qt5 may give it a wider window, in
    // which it shows centred), inside the host's window.
    ASSERT_NE(editor, 0u) << "no editor window in the host's";
    ASSERT_GE(eg.h, eh);
    if (!c.larger) {
      ASSERT_LT(eg.h, eh + c.unit);
    }
    ASSERT_GE(eg.w, ew);
    if (std::string(c.host) == "jalv.gtk3") {
      EXPECT_LT(eg.w, ew + c.unit);
    }
    EXPECT_GE(eg.x, hg.x);
    EXPECT_GE(eg.y, hg.y);
    EXPECT_LE(eg.x + eg.w, hg.x + hg.w);
    EXPECT_LE(eg.y + eg.h, hg.y + hg.h);
    // On the screen, which jalv.qt5 at twice the size cannot be on the
    // small one: its own least window is 640 x 480 of its units.
    if (!(c.larger && c.unit > 1)) {
      EXPECT_LE(hg.w, sw);
      EXPECT_LE(hg.h, sh);
    }
    // Drawn to its last row: the page tabs' row is not the margin's black.
    // Only what is on the screen can be read: a window off its edge (the
    // case above) is read no further than the edge.
    const int visibleH = std::min(eg.h, sh - eg.y), visibleW = std::min(eg.w, sw - eg.x);
    const int left = (eg.w - ew) / 2, top = (eg.h - eh) / 2;
    const int row = top + eh - Scaled(30, c.scale);
    if (row >= visibleH) {
      EXPECT_TRUE(c.larger) << "the editor's lowest rows are off the screen";
      XCloseDisplay(dpy);
      Stop();
      continue;
    }
    XImage* img = XGetImage(dpy, editor, 0, row, unsigned(visibleW), 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    int lit = 0;
    const bool inside = left >= 0 && left + ew <= img->width;
    for (int x = left; inside && x < left + ew; ++x)
      if ((XGetPixel(img, x, 0) & 0xFFFFFF) != 0) ++lit;
    XDestroyImage(img);
    ASSERT_TRUE(inside) << "the editor's picture is narrower than the editor";
    EXPECT_GT(lit, ew / 2) << "the editor's lowest rows are not drawn";
    XCloseDisplay(dpy);
    Stop();
  }
}

}  // namespace
