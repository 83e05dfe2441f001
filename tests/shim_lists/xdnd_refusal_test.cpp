// A drag of files from another X client over a window, on a real X server
// (run under xvfb-run): where no view takes drops the source hears a
// refusal for every move and, should it drop all the same, a refused end
// before anything else; where a view takes them it hears an acceptance and
// the view gets the files.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/presenter.h"
#include "shim_fixture.h"

// The X headers last: their macros would clash with names above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "xdnd_peer.h"

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<std::string> g_dropped;

LRESULT DropProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_DROPFILES) {
    char buf[512];
    for (UINT i = 0; DragQueryFile((HDROP)wp, i, buf, sizeof buf); ++i) g_dropped.push_back(buf);
  }
  return RecordingProc(h, msg, wp, lp);
}

// What the other program's drag heard from the window.
struct Heard {
  int statuses = 0;
  bool lastAccepted = false;  // the last status before the drop
  bool finished = false;
  bool firstFinishedAccepted = false;
};

// The other program: owns the drag selection (one file), enters the
// window, moves over it three times, then drops; every answer is written
// down.
// `ended` is set once the window answered the drop; the source then serves
// until `stop`.
Heard DragFromAnotherProgram(::Window target, std::atomic<bool>* ended, std::atomic<bool>* stop) {
  Heard h;
  Display* x = XOpenDisplay(nullptr);
  if (!x) return h;
  auto atom = [x](const char* n) { return XInternAtom(x, n, False); };
  ::Window src = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
  XSetSelectionOwner(x, atom("XdndSelection"), src, CurrentTime);
  auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    SendClient(x, target, atom(type), long(src), l1, l2, l3, l4);
  };
  // Answers requests for the files and takes the window's answers, for ms.
  auto serve = [&](int ms) {
    for (int t = 0; t < ms; t += 5) {
      while (XPending(x)) {
        XEvent e;
        XNextEvent(x, &e);
        if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus")) {
          ++h.statuses;
          h.lastAccepted = (e.xclient.data.l[1] & 1) != 0;
        } else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished") && !h.finished) {
          h.finished = true;
          h.firstFinishedAccepted = (e.xclient.data.l[1] & 1) != 0;
        } else if (e.type == SelectionRequest) {
          AnswerWithText(x, e.xselectionrequest, "file:///tmp/take%201.rn\r\n");
        }
      }
      Sleep(5);
    }
  };
  send("XdndEnter", 5L << 24, long(atom("text/uri-list")), 0, 0);
  serve(200);
  for (int i = 0; i < 3; ++i) {
    // Root coordinates inside the window (its top-left is at 50, 100).
    send("XdndPosition", 0, ((120L + i) << 16) | 170, CurrentTime, long(atom("XdndActionCopy")));
    // The answers of a loaded machine come late: a second or more.
    serve(i == 2 ? 1500 : 300);
  }
  const Heard beforeDrop = h;
  send("XdndDrop", 0, CurrentTime, 0, 0);
  for (int t = 0; t < 100 && !h.finished; ++t) serve(100);
  *ended = true;
  while (!*stop) serve(20);
  h.statuses = beforeDrop.statuses;
  h.lastAccepted = beforeDrop.lastAccepted;
  XDestroyWindow(x, src);
  XCloseDisplay(x);
  return h;
}

class XDndRefusal : public ShimTest {
protected:
  void SetUp() override {
    ShimTest::SetUp();
    plat::app().useVirtualClock(false);
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    std::string error;
    plat::Presenter* p = plat::createSdlPresenter("x11", &error);
    ASSERT_NE(p, nullptr) << error;
    plat::app().setPresenter(p);
  }
};

TEST_F(XDndRefusal, TheSourceHearsWhetherTheDropIsTaken) {
  struct Case {
    const char* what;
    bool takesDrops;
  };
  for (const Case& c : {Case{"a window that takes no drops", false}, Case{"a view that takes drops", true}}) {
    SCOPED_TRACE(c.what);
    g_dropped.clear();
    HWND d = SHIM_CreateDialog(nullptr, SHIM_RESID_NORESOURCE(1), nullptr, (DLGPROC)DropProc, 0);
    plat::Window* w = SHIM_View(d)->window();
    const double screenH = plat::app().screens()[0].frame.h;
    w->setFrame({50, screenH - 100 - 150, 200, 150}, false);
    if (c.takesDrops) SHIM_Hwnd(d)->shimSetExtendedStyle(WS_EX_ACCEPTFILES);
    const int before = w->displayCount();
    ShowWindow(d, SW_SHOW);
    plat::app().runUntil([&] { return w->displayCount() > before; }, 10.0);
    plat::app().runFor(0.3);
    ::Window target = 0;
    for (Uint32 id = 1; id < 64 && !target; ++id) {
      SDL_Window* sw = SDL_GetWindowFromID(id);
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (sw && (SDL_GetWindowFlags(sw) & SDL_WINDOW_SHOWN) && SDL_GetWindowWMInfo(sw, &info))
        target = info.info.x11.window;
    }
    ASSERT_NE(target, 0u);

    std::atomic<bool> ended{false}, stop{false};
    Heard heard;
    std::thread other([&] { heard = DragFromAnotherProgram(target, &ended, &stop); });
    // The drop, and what the window does with it, on the program's loop.
    plat::app().runUntil([&] { return ended.load(); }, 30.0);
    plat::app().runFor(1.0);
    stop = true;
    other.join();

    EXPECT_GE(heard.statuses, 3);
    EXPECT_EQ(heard.lastAccepted, c.takesDrops) << "the last answer to the moves";
    EXPECT_TRUE(heard.finished);
    EXPECT_EQ(heard.firstFinishedAccepted, c.takesDrops) << "the first answer to the drop";
    EXPECT_EQ(g_dropped, c.takesDrops ? std::vector<std::string>{"/tmp/take 1.rn"} : std::vector<std::string>{});
    DestroyWindow(d);
    plat::app().runFor(0.2);
  }
}

}  // namespace
