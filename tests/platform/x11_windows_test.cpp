// Top-level windows as the window manager sees them, on a real X server
// (the test runs itself under hb_with_display): a modal window is a dialog,
// transient for the window it belongs to, offering neither minimise nor
// maximise; a window of fixed size offers no maximise; a click on the
// window behind a modal dialog brings the dialog back to the front, a
// modal dialog the desktop minimises anyway comes back, and the desktop's
// dialog program leaves the window behind it drawing, transient for it.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/menu.h"
#include "platform/panels.h"
#include "platform/presenter.h"
#include "platform/view.h"
#include "platform/window.h"

// The X headers last: their macros would clash with names above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using plat::app;

std::vector<long> Longs(Display* d, ::Window w, const char* prop) {
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, prop, False), 0, 64, False, AnyPropertyType, &type, &format, &n,
                         &after, &data) == Success &&
      data && format == 32)
    for (unsigned long i = 0; i < n; ++i) out.push_back(reinterpret_cast<long*>(data)[i]);
  if (data) XFree(data);
  return out;
}

// A window showing one plain colour.
class Plain : public plat::View {
public:
  using plat::View::View;
  void draw(plat::DrawContext& ctx, const plat::Rect&) override { ctx.fillRect(bounds(), 0xFF808080u); }
};

class X11Windows : public ::testing::Test {
protected:
  void SetUp() override {
    app().resetForTests();
    app().useVirtualClock(false);
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under hb_with_display)";
    std::string error;
    plat::Presenter* p = plat::createSdlPresenter("x11", &error);
    ASSERT_NE(p, nullptr) << error;
    app().setPresenter(p);
    m_x = XOpenDisplay(nullptr);
    ASSERT_NE(m_x, nullptr);
  }
  void TearDown() override {
    for (plat::Window* w : m_made) w->close();
    m_made.clear();
    if (m_x) XCloseDisplay(m_x);
    app().resetForTests();
    if (!m_zenityDir.empty()) {
      setenv("PATH", m_oldPath.c_str(), 1);
      std::filesystem::remove_all(m_zenityDir);
    }
  }

  // A folder put first on PATH (until the test ends) that holds `zenity`, a
  // script with this body, for the desktop's dialogs, which are asked for
  // rather than the layer's own windows. The folder, for the script's files.
  std::string StandInZenity(const std::string& body) {
    char dirTemplate[] = "/tmp/hb-zenity-XXXXXX";
    if (!mkdtemp(dirTemplate)) return "";
    m_zenityDir = dirTemplate;
    const std::string script = m_zenityDir + "/zenity";
    if (FILE* f = fopen(script.c_str(), "w")) {
      fprintf(f, "#!/bin/sh\n%s", body.c_str());
      fclose(f);
    }
    chmod(script.c_str(), 0755);
    const char* path = getenv("PATH");
    m_oldPath = path ? path : "";
    setenv("PATH", (m_zenityDir + ":" + m_oldPath).c_str(), 1);
    unsetenv("HB_OWN_PANELS");
    plat::setPanelRunner(nullptr);
    return m_zenityDir;
  }

  // A window with its top-left corner at (x, y) of the screen, shown (of a
  // fixed size when `fixed`).
  plat::Window* Show(const char* title, unsigned style, int x, int y, int w, int h, bool fixed = false) {
    double screenH = app().screens()[0].frame.h;
    auto* win = new plat::Window({double(x), screenH - y - h, double(w), double(h)}, style);
    win->setTitle(title);
    if (fixed) {
      win->setMinSize({double(w), double(h)});
      win->setMaxSize({double(w), double(h)});
    }
    auto* v = new Plain({0, 0, double(w), double(h)});
    win->setContentView(v);
    v->release();
    m_made.push_back(win);
    win->makeKeyAndOrderFront();
    ::Window id = 0;
    app().runUntil([&] { return (id = XidOf(title)) != 0 && Viewable(id); }, 10.0);
    app().runFor(0.2);
    return win;
  }
  // The X window of the SDL window with that title.
  ::Window XidOf(const char* title) {
    for (Uint32 n = 1; n < 256; ++n) {
      SDL_Window* sw = SDL_GetWindowFromID(n);
      if (!sw || std::string(SDL_GetWindowTitle(sw)) != title) continue;
      if (!(SDL_GetWindowFlags(sw) & SDL_WINDOW_SHOWN)) continue;
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (SDL_GetWindowWMInfo(sw, &info)) return info.info.x11.window;
    }
    return 0;
  }
  bool Viewable(::Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(m_x, w, &a) && a.map_state == IsViewable;
  }
  // A message box of one button, "Said" under "Note": its answer.
  static int RunNote() {
    plat::Alert a;
    a.title = "Note";
    a.message = "Said";
    a.buttons = {"OK"};
    return a.runModal();
  }
  // The stand-in dialog's window once it shows, else 0.
  ::Window StandInWindow() {
    ::Window root = DefaultRootWindow(m_x), parent, *children = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(m_x, root, &root, &parent, &children, &n);
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(m_x, children[i], &name) && name && std::string(name) == "Stand-in dialog" &&
          Viewable(children[i]))
        found = children[i];
      if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
  }
  // Stacking position among the root's children (higher: more in front).
  int StackIndex(::Window w) {
    ::Window root = DefaultRootWindow(m_x), parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(m_x, root, &root, &parent, &children, &n);
    int at = -1;
    for (unsigned i = 0; i < n; ++i)
      if (children[i] == w) at = int(i);
    if (children) XFree(children);
    return at;
  }

  Display* m_x = nullptr;
  std::vector<plat::Window*> m_made;
  std::string m_zenityDir, m_oldPath;
};

constexpr long kFuncMinimise = 8, kFuncMaximise = 16, kFuncClose = 32;

// The part of a window manager that minimises windows, on a connection and
// thread of its own: a window asked to go iconic (as a title bar's button
// asks) is marked hidden and unmapped; a window that maps itself again is
// mapped and marked normal. Other requests pass through unchanged.
class Minimiser {
public:
  Minimiser() {
    m_d = XOpenDisplay(nullptr);
    if (!m_d) return;
    XSelectInput(m_d, DefaultRootWindow(m_d), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(m_d, False);
    m_thread = std::thread([this] { loop(); });
  }
  ~Minimiser() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_d) XCloseDisplay(m_d);
  }
  bool ok() const { return m_d != nullptr; }
  int iconified() const { return m_iconified; }

private:
  void setState(::Window w, bool iconic) {
    Atom wmState = XInternAtom(m_d, "WM_STATE", False);
    long st[2] = {iconic ? IconicState : NormalState, 0};
    XChangeProperty(m_d, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(st), 2);
    Atom hidden = XInternAtom(m_d, "_NET_WM_STATE_HIDDEN", False);
    std::vector<long> net;
    for (long a : Longs(m_d, w, "_NET_WM_STATE"))
      if (Atom(a) != hidden) net.push_back(a);
    if (iconic) net.push_back(long(hidden));
    XChangeProperty(m_d, w, XInternAtom(m_d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(net.data()), int(net.size()));
  }
  void loop() {
    const Atom change = XInternAtom(m_d, "WM_CHANGE_STATE", False);
    while (!m_stop) {
      while (XPending(m_d)) {
        XEvent e;
        XNextEvent(m_d, &e);
        if (e.type == MapRequest) {
          setState(e.xmaprequest.window, false);
          XMapWindow(m_d, e.xmaprequest.window);
        } else if (e.type == ConfigureRequest) {
          const XConfigureRequestEvent& c = e.xconfigurerequest;
          XWindowChanges ch{c.x, c.y, c.width, c.height, c.border_width, c.above, c.detail};
          XConfigureWindow(m_d, c.window, unsigned(c.value_mask), &ch);
        } else if (e.type == ClientMessage && e.xclient.message_type == change &&
                   e.xclient.data.l[0] == IconicState) {
          setState(e.xclient.window, true);
          XUnmapWindow(m_d, e.xclient.window);
          // Counted once the server has it: a test that sees the count must
          // not find the window still mapped from before.
          XSync(m_d, False);
          m_iconified = m_iconified + 1;
        }
        XFlush(m_d);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  Display* m_d = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_iconified{0};
};

TEST_F(X11Windows, AModalWindowIsADialogOfItsOwnerWithoutMinimiseOrMaximise) {
  // Resizable by its style, but of a fixed size.
  plat::Window* main = Show("Main", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable |
                                        plat::kStyleResizable,
                            40, 40, 300, 200, true);
  Show("Resizable", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable | plat::kStyleResizable,
       400, 40, 300, 200);
  // The dialog belongs to the window that has the keyboard when it shows.
  main->makeKeyAndOrderFront();
  app().runFor(0.3);
  Show("About", plat::kStyleTitled, 100, 100, 200, 120);
  ::Window mainX = XidOf("Main"), aboutX = XidOf("About"), freeX = XidOf("Resizable");
  ASSERT_NE(mainX, 0u);
  ASSERT_NE(freeX, 0u);
  ASSERT_NE(aboutX, 0u);

  const long dialog = long(XInternAtom(m_x, "_NET_WM_WINDOW_TYPE_DIALOG", False));
  const long normal = long(XInternAtom(m_x, "_NET_WM_WINDOW_TYPE_NORMAL", False));
  EXPECT_EQ(Longs(m_x, aboutX, "_NET_WM_WINDOW_TYPE"), std::vector<long>{dialog});
  EXPECT_EQ(Longs(m_x, mainX, "_NET_WM_WINDOW_TYPE"), std::vector<long>{normal});
  ::Window owner = 0;
  EXPECT_TRUE(XGetTransientForHint(m_x, aboutX, &owner));
  EXPECT_EQ(owner, mainX);
  std::vector<long> state = Longs(m_x, aboutX, "_NET_WM_STATE");
  EXPECT_NE(std::find(state.begin(), state.end(), long(XInternAtom(m_x, "_NET_WM_STATE_MODAL", False))),
            state.end());

  std::vector<long> about = Longs(m_x, aboutX, "_MOTIF_WM_HINTS"), mainHints = Longs(m_x, mainX, "_MOTIF_WM_HINTS");
  ASSERT_EQ(about.size(), 5u);
  ASSERT_EQ(mainHints.size(), 5u);
  EXPECT_TRUE(about[0] & 1);  // the functions are given
  EXPECT_EQ(about[1] & (kFuncMinimise | kFuncMaximise), 0);
  EXPECT_TRUE(about[1] & kFuncClose);
  EXPECT_TRUE(mainHints[1] & kFuncMinimise);
  EXPECT_EQ(mainHints[1] & kFuncMaximise, 0);  // fixed size
  std::vector<long> freeHints = Longs(m_x, freeX, "_MOTIF_WM_HINTS");
  ASSERT_EQ(freeHints.size(), 5u);
  EXPECT_TRUE(freeHints[1] & kFuncMaximise);
  EXPECT_TRUE(freeHints[1] & kFuncMinimise);
}

// The desktop may offer minimise for a dialog anyway: a modal dialog that
// goes iconic comes straight back, also once it became the main window (as
// the program's About box does while it runs).
TEST_F(X11Windows, AModalDialogTheDesktopMinimisesComesBack) {
  Show("Owner", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 40, 40, 400, 300);
  plat::Window* dialog = Show("Dialog", plat::kStyleTitled, 100, 100, 200, 120);
  plat::ModalSession* s = app().beginModalSession(dialog);
  ASSERT_EQ(app().mainWindow(), dialog);
  const ::Window dialogX = XidOf("Dialog");
  ASSERT_NE(dialogX, 0u);
  Minimiser wm;
  ASSERT_TRUE(wm.ok());
  XIconifyWindow(m_x, dialogX, DefaultScreen(m_x));
  XSync(m_x, False);
  ASSERT_TRUE(app().runUntil([&] { return wm.iconified() == 1; }, 10.0));
  // Gone from the screen a moment, then back.
  EXPECT_TRUE(app().runUntil([&] { return Viewable(dialogX); }, 10.0));
  std::vector<long> state = Longs(m_x, dialogX, "WM_STATE");
  ASSERT_FALSE(state.empty());
  EXPECT_EQ(state[0], NormalState);
  EXPECT_EQ(app().modalWindow(), dialog);
  app().endModalSession(s);
}

TEST_F(X11Windows, AClickOnTheOwnerBringsItsModalDialogToTheFront) {
  plat::Window* main =
      Show("Owner", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 40, 40, 400, 300);
  plat::Window* dialog = Show("Dialog", plat::kStyleTitled, 300, 250, 200, 120);
  plat::ModalSession* s = app().beginModalSession(dialog);
  ::Window mainX = XidOf("Owner"), dialogX = XidOf("Dialog");
  // Lost behind its owner, as a desktop may do.
  XRaiseWindow(m_x, mainX);
  XSync(m_x, False);
  ASSERT_LT(StackIndex(dialogX), StackIndex(mainX));
  // A click on the owner, away from the dialog.
  XTestFakeMotionEvent(m_x, -1, 80, 80, CurrentTime);
  XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
  XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
  XSync(m_x, False);
  bool front = app().runUntil(
      [&] {
        XSync(m_x, False);
        return StackIndex(dialogX) > StackIndex(mainX);
      },
      10.0);
  EXPECT_TRUE(front);
  EXPECT_EQ(app().keyWindow(), dialog);
  app().endModalSession(s);
  (void)main;
}

// Counts what it draws and the clicks it gets.
class Counting : public plat::View {
public:
  using plat::View::View;
  void draw(plat::DrawContext& ctx, const plat::Rect&) override {
    ++draws;
    ctx.fillRect(bounds(), 0xFF808080u);
  }
  void mouseDown(const plat::Event&) override { ++clicks; }
  int draws = 0, clicks = 0;
};

void WriteWhole(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  if (FILE* f = fopen(part.c_str(), "w")) {
    fputs(text.c_str(), f);
    fclose(f);
    rename(part.c_str(), path.c_str());
  }
}

// The desktop's dialog program (a stand-in that shows a window of its own
// until the test lets it end) leaves the window behind it drawing, with its
// timers running: a click on that window does nothing but bring the dialog
// forward, and the dialog is transient for the window.
TEST_F(X11Windows, TheWindowBehindTheDesktopsDialogKeepsDrawing) {
  plat::Window* owner =
      Show("Owner", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 40, 40, 300, 200);
  const ::Window ownerX = XidOf("Owner");
  ASSERT_NE(ownerX, 0u);
  auto* view = new Counting({0, 0, 300, 200});
  owner->setContentView(view);
  view->release();
  // Redrawn as the scope is.
  app().addTimer(0.03, true, [view] { view->setNeedsDisplay(true); });
  const std::string dir = StandInZenity("case \"$1\" in --help*) exit 0;; esac\nexec '" HB_STAND_IN_DIALOG
                                         "' \"$(dirname \"$0\")/answer\"\n");
  ASSERT_NE(dir, "");
  const std::string answer = dir + "/answer";
  auto clickOwner = [&] {
    XTestFakeMotionEvent(m_x, -1, 40 + 150, 40 + 120, CurrentTime);
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    XSync(m_x, False);
  };

  struct Case {
    const char* what;
    std::function<std::string()> run;  // what the program got
    std::string prints;                // what the dialog prints
    std::string got;
  };
  const std::vector<Case> cases = {
      {"a file panel",
       [] {
         auto p = plat::Ref<plat::FilePanel>::adopt(new plat::FilePanel(plat::PanelKind::Open));
         p->title = "Load";
         const int code = p->runModal();
         return std::to_string(code) + (p->paths.empty() ? "" : " " + p->paths[0]);
       },
       "/tmp/chosen.rn\n", "1 /tmp/chosen.rn"},
      {"a message box", [] { return std::to_string(RunNote()); }, "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(answer.c_str());
    view->clicks = 0;
    // What is seen while the dialog is up, from a timer of the run loop
    // (which the dialog must not stop); then the dialog is let go.
    bool shown = false, focused = false;
    int draws = -1, clicks = -1, phase = 0, drawsBefore = 0;
    ::Window dialog = 0, transientFor = 0;
    const double start = app().now();
    double clickedAt = 0;
    plat::TimerId watch = 0;
    watch = app().addTimer(0.05, true, [&] {
      const double now = app().now();
      if (phase == 0 && (dialog = StandInWindow()) != 0) {
        shown = true;
        drawsBefore = view->draws;
        clickOwner();
        clickedAt = now;
        phase = 1;
      }
      if (phase == 1 && now - clickedAt > 1.0) {
        draws = view->draws - drawsBefore;
        clicks = view->clicks;
        XGetTransientForHint(m_x, dialog, &transientFor);
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        focused = focus == dialog;
        // The hint follows the window's showing by a look or two.
        if (transientFor || now - clickedAt > 5.0) phase = 2;
      }
      if (phase == 2 || now - start > 30.0) {
        WriteWhole(answer, c.prints);
        app().cancelTimer(watch);
      }
    });
    EXPECT_EQ(c.run(), c.got);
    EXPECT_TRUE(shown) << "the stand-in dialog never showed";
    // A 30 ms timer over a second: a frozen window draws nothing at all.
    EXPECT_GE(draws, 5) << "the window did not keep drawing";
    EXPECT_EQ(clicks, 0) << "a click went to the window behind the dialog";
    EXPECT_EQ(transientFor, ownerX) << "the dialog is not transient for the window";
    EXPECT_TRUE(focused) << "a click on the window did not bring the dialog forward";
    EXPECT_EQ(app().modalWindow(), nullptr);
    // Once it is gone, a click reaches the window again.
    clickOwner();
    EXPECT_TRUE(app().runUntil([&] { return view->clicks == 1; }, 10.0)) << "clicks stay dead after the dialog";
  }
}

// The desktop's own dialog (zenity, a stand-in here that writes down its
// arguments) is modal to the key window and attached to it.
TEST_F(X11Windows, TheDesktopsDialogIsAttachedToTheKeyWindow) {
  Show("Owner", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 40, 40, 300, 200);
  ::Window ownerX = XidOf("Owner");
  ASSERT_NE(ownerX, 0u);
  const std::string dir = StandInZenity("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
  ASSERT_NE(dir, "");
  const std::string args = dir + "/args.txt";
  plat::Alert a;
  a.title = "About";
  a.message = "Built here";
  a.buttons = {"OK"};
  a.runModal();
  std::vector<std::string> got;
  if (FILE* in = fopen(args.c_str(), "r")) {
    char line[512];
    while (fgets(line, sizeof line, in)) {
      std::string l = line;
      while (!l.empty() && l.back() == '\n') l.pop_back();
      got.push_back(l);
    }
    fclose(in);
  }
  EXPECT_NE(std::find(got.begin(), got.end(), "--modal"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "--attach=" + std::to_string(ownerX)), got.end());
}

// Without a window manager, the desktop's dialog (the stand-in, which shows
// its window in the middle of the screen and takes no keyboard itself) is
// moved to the middle of the window it belongs to and given the keyboard,
// with no click on anything.
TEST_F(X11Windows, WithoutAWindowManagerTheDesktopsDialogIsCentredAndTakesTheKeyboard) {
  Show("Owner", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 40, 40, 300, 200);
  const ::Window ownerX = XidOf("Owner");
  ASSERT_NE(ownerX, 0u);
  XSetInputFocus(m_x, ownerX, RevertToParent, CurrentTime);
  XSync(m_x, False);
  const std::string dir = StandInZenity("case \"$1\" in --help*) exit 0;; esac\nexec '" HB_STAND_IN_DIALOG
                                         "' \"$(dirname \"$0\")/answer\"\n");
  ASSERT_NE(dir, "");
  bool focused = false;
  int x = -1, y = -1;
  const double start = app().now();
  plat::TimerId watch = 0;
  watch = app().addTimer(0.05, true, [&] {
    if (const ::Window dialog = StandInWindow()) {
      ::Window focus = 0, child = 0;
      int revert = 0;
      XGetInputFocus(m_x, &focus, &revert);
      focused = focus == dialog;
      XTranslateCoordinates(m_x, dialog, DefaultRootWindow(m_x), 0, 0, &x, &y, &child);
    }
    if ((focused && x == 40 + (300 - 240) / 2 && y == 40 + (200 - 120) / 2) || app().now() - start > 20.0) {
      WriteWhole(dir + "/answer", "");
      app().cancelTimer(watch);
    }
  });
  EXPECT_EQ(RunNote(), 0);
  EXPECT_TRUE(focused) << "the dialog did not get the keyboard";
  // The stand-in's 240 x 120 over the owner's 300 x 200 at (40, 40).
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 80);
}

// A menu is no window of the window manager's (override-redirect, typed a
// popup menu): it is neither placed nor listed by it, and the keyboard stays
// with the window it belongs to. A dialog above other windows is kept above
// its own window only, by being transient for it, never above every program.
TEST_F(X11Windows, AMenuIsNoManagedWindowAndADialogIsAboveItsOwnerOnly) {
  plat::Window* main = Show("Main", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 40, 40,
                            400, 300);
  const ::Window mainX = XidOf("Main");
  ASSERT_NE(mainX, 0u);
  ::Window focus = 0;
  int revert = 0;
  ASSERT_TRUE(app().runUntil(
      [&] {
        XGetInputFocus(m_x, &focus, &revert);
        return focus == mainX;
      },
      10.0));
  const double screenH = app().screens()[0].frame.h;
  const Atom above = XInternAtom(m_x, "_NET_WM_STATE_ABOVE", False);
  const long popup = long(XInternAtom(m_x, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False));
  // A window of a level, with its top-left corner at (x, y), not shown yet.
  auto make = [&](const char* title, unsigned style, int level, int x, int y, int w, int h) {
    auto* win = new plat::Window({double(x), screenH - y - h, double(w), double(h)}, style);
    win->setTitle(title);
    win->setLevel(level);
    auto* v = new Plain({0, 0, double(w), double(h)});
    win->setContentView(v);
    v->release();
    return win;
  };
  for (int round = 0; round < 2; ++round) {  // the second one reuses the hidden window
    SCOPED_TRACE(round);
    plat::Window* menu = make("Menu", plat::kStyleBorderless, plat::kLevelPopUpMenu, 100, 100, 120, 80);
    main->addChildWindow(menu);
    menu->makeKeyAndOrderFront();
    plat::ModalSession* session = app().beginModalSession(menu);  // as menus run
    ::Window menuX = 0;
    ASSERT_TRUE(app().runUntil([&] { return (menuX = XidOf("Menu")) != 0 && Viewable(menuX); }, 10.0));
    app().runFor(0.3);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(m_x, menuX, &a));
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(Longs(m_x, menuX, "_NET_WM_WINDOW_TYPE"), std::vector<long>{popup});
    EXPECT_EQ(app().keyWindow(), menu);
    XGetInputFocus(m_x, &focus, &revert);
    EXPECT_EQ(focus, mainX) << "the menu took the keyboard from its window";
    app().endModalSession(session);
    main->removeChildWindow(menu);
    menu->close();
    app().runFor(0.2);
  }

  plat::Window* dialog = make("Dialog", plat::kStyleTitled, plat::kLevelModalPanel, 150, 150, 200, 120);
  m_made.push_back(dialog);
  dialog->makeKeyAndOrderFront();
  ::Window dialogX = 0;
  ASSERT_TRUE(app().runUntil([&] { return (dialogX = XidOf("Dialog")) != 0 && Viewable(dialogX); }, 10.0));
  app().runFor(0.2);
  std::vector<long> state = Longs(m_x, dialogX, "_NET_WM_STATE");
  EXPECT_EQ(std::find(state.begin(), state.end(), long(above)), state.end()) << "the dialog is above every program";
  ::Window owner = 0;
  EXPECT_TRUE(XGetTransientForHint(m_x, dialogX, &owner));
  EXPECT_EQ(owner, mainX);
}

// A window the desktop does not show (minimised, or covered all over by
// other windows) draws nothing, however often it is asked to; shown again,
// it draws at once.
TEST_F(X11Windows, AWindowOutOfSightDrawsNothingUntilItShowsAgain) {
  plat::Window* win = Show("Watched", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 60,
                           60, 200, 150);
  const ::Window winX = XidOf("Watched");
  ASSERT_NE(winX, 0u);
  auto* view = new Counting({0, 0, 200, 150});
  win->setContentView(view);
  view->release();
  // Asked to redraw as the scope is.
  const plat::TimerId redraw = app().addTimer(0.03, true, [view] { view->setNeedsDisplay(true); });
  ASSERT_TRUE(app().runUntil([&] { return view->draws > 3; }, 10.0)) << "the window does not draw at all";

  // Draws while out of sight, and whether it drew within a few seconds of
  // showing again.
  auto outOfSight = [&](const std::function<void()>& hide, const std::function<void()>& show) {
    hide();
    app().runUntil([&] { return win->isOutOfSight(); }, 10.0);
    EXPECT_TRUE(win->isOutOfSight());
    app().runFor(0.3);
    const int before = view->draws;
    app().runFor(0.6);
    const int hidden = view->draws - before;
    show();
    const bool again = app().runUntil([&] { return view->draws > before + hidden; }, 10.0);
    EXPECT_TRUE(again) << "it did not draw when shown again";
    return hidden;
  };
  {
    SCOPED_TRACE("minimised");
    Minimiser wm;
    ASSERT_TRUE(wm.ok());
    EXPECT_EQ(outOfSight(
                  [&] {
                    XIconifyWindow(m_x, winX, DefaultScreen(m_x));
                    XSync(m_x, False);
                  },
                  [&] {
                    XMapWindow(m_x, winX);  // as the desktop's window list does
                    XSync(m_x, False);
                  }),
              0);
  }
  {
    SCOPED_TRACE("covered by another window");
    plat::Window* cover = nullptr;
    EXPECT_EQ(outOfSight(
                  [&] {
                    cover = Show("Cover", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 20,
                                 20, 400, 300);
                  },
                  [&] { cover->orderOut(); }),
              0);
  }
  {
    SCOPED_TRACE("covered in part");
    Show("Part", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 100, 100, 400, 300);
    const int before = view->draws;
    EXPECT_TRUE(app().runUntil([&] { return view->draws > before + 3; }, 10.0)) << "a window seen in part stopped";
    EXPECT_FALSE(win->isOutOfSight());
  }
  app().cancelTimer(redraw);
}

// Counts the menus it is asked to show, and shows none.
class CountingTracker : public plat::MenuTracker {
public:
  plat::MenuItem* popUp(plat::Menu*, plat::Window*, const plat::Point&) override {
    ++shown;
    return nullptr;
  }
  int shown = 0;
};

// While the desktop's dialog program runs for the window, a click on the
// window's menu strip opens no menu; once it is gone, the same click does.
TEST_F(X11Windows, TheMenuStripTakesNoClickWhileTheDesktopsDialogRuns) {
  auto bar = plat::Ref<plat::Menu>::adopt(new plat::Menu());
  auto file = plat::Ref<plat::MenuItem>::adopt(new plat::MenuItem("File"));
  auto fileMenu = plat::Ref<plat::Menu>::adopt(new plat::Menu("File"));
  auto quit = plat::Ref<plat::MenuItem>::adopt(new plat::MenuItem("Quit", 1));
  fileMenu->addItem(quit.get());
  file->setSubmenu(fileMenu.get());
  bar->addItem(file.get());
  app().setMainMenu(bar.get());
  CountingTracker tracker;
  app().setMenuTracker(&tracker);
  Show("Owner", plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable, 40, 40, 300, 200);
  const std::string dir = StandInZenity("case \"$1\" in --help*) exit 0;; esac\nexec '" HB_STAND_IN_DIALOG
                                         "' \"$(dirname \"$0\")/answer\"\n");
  ASSERT_NE(dir, "");
  // On "File", in the strip above the window's content.
  auto clickFile = [&] {
    XTestFakeMotionEvent(m_x, -1, 40 + 20, 40 - plat::kMenuStripHeight / 2, CurrentTime);
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    XSync(m_x, False);
  };
  int phase = 0, during = -1;
  double clickedAt = 0;
  plat::TimerId watch = 0;
  watch = app().addTimer(0.05, true, [&] {
    const double now = app().now();
    if (phase == 0 && app().modalWindow() && now > 1.0) {
      clickFile();
      clickedAt = now;
      phase = 1;
    } else if (phase == 1 && now - clickedAt > 1.0) {
      during = tracker.shown;
      WriteWhole(dir + "/answer", "");
      app().cancelTimer(watch);
    }
  });
  RunNote();
  EXPECT_EQ(during, 0) << "a menu opened while the dialog ran";
  app().runFor(0.3);
  clickFile();
  EXPECT_TRUE(app().runUntil([&] { return tracker.shown == 1; }, 10.0)) << "the strip is not where it was clicked";
  app().setMenuTracker(nullptr);
  app().setMainMenu(nullptr);
}

}  // namespace
