// The desktop's own dialog (a stand-in program here, which shows a window
// of its own until the test lets it end) on a real X server (the test runs
// itself under xvfb-run): while it is up, the program's window keeps
// drawing and its timers run, a click on it does nothing but bring the
// dialog to the front, and the dialog is transient for it.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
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

void WriteFile(const std::string& path, const std::string& text) {
  const std::string part = path + ".part";
  FILE* f = fopen(part.c_str(), "w");
  if (!f) return;
  fputs(text.c_str(), f);
  fclose(f);
  rename(part.c_str(), path.c_str());
}

class DesktopDialog : public ::testing::Test {
protected:
  void SetUp() override {
    app().resetForTests();
    app().useVirtualClock(false);
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    std::string error;
    plat::Presenter* p = plat::createSdlPresenter("x11", &error);
    ASSERT_NE(p, nullptr) << error;
    app().setPresenter(p);
    m_x = XOpenDisplay(nullptr);
    ASSERT_NE(m_x, nullptr);
    char dirTemplate[] = "/tmp/hb-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    m_dir = dirTemplate;
    m_control = m_dir + "/answer";
    const std::string script = m_dir + "/zenity";
    WriteFile(script, "#!/bin/sh\ncase \"$1\" in --help*) exit 0;; esac\nexec '" HB_STAND_IN_DIALOG "' '" +
                          m_control + "'\n");
    chmod(script.c_str(), 0755);
    const char* path = getenv("PATH");
    m_oldPath = path ? path : "";
    setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
    unsetenv("HB_OWN_PANELS");
    plat::setPanelRunner(nullptr);
  }
  void TearDown() override {
    if (!m_oldPath.empty()) setenv("PATH", m_oldPath.c_str(), 1);
    if (!m_dir.empty()) {
      unlink(m_control.c_str());
      unlink((m_dir + "/zenity").c_str());
      rmdir(m_dir.c_str());
    }
    if (m_owner) m_owner->close();
    if (m_x) XCloseDisplay(m_x);
    app().resetForTests();
  }

  // The owner window, its top-left corner at (40, 40) of the screen, shown
  // and redrawn by a timer as the scope is.
  void ShowOwner() {
    const double screenH = app().screens()[0].frame.h;
    m_owner = new plat::Window({40, screenH - 40 - 200, 300, 200},
                               plat::kStyleTitled | plat::kStyleClosable | plat::kStyleMiniaturizable);
    m_owner->setTitle("Owner");
    m_view = new Counting({0, 0, 300, 200});
    m_owner->setContentView(m_view);
    m_view->release();
    m_owner->makeKeyAndOrderFront();
    app().addTimer(0.03, true, [this] { m_view->setNeedsDisplay(true); });
    app().runUntil([&] { return (m_ownerX = XidOf("Owner")) != 0 && Viewable(m_ownerX); }, 10.0);
    app().runFor(0.3);
  }
  ::Window XidOf(const char* title) {
    for (Uint32 n = 1; n < 256; ++n) {
      SDL_Window* sw = SDL_GetWindowFromID(n);
      if (!sw || std::string(SDL_GetWindowTitle(sw)) != title) continue;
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
  // The stand-in's window, once it shows.
  ::Window StandIn() {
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
  void ClickOwner() {
    XTestFakeMotionEvent(m_x, -1, 40 + 150, 40 + 120, CurrentTime);
    XTestFakeButtonEvent(m_x, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_x, 1, False, CurrentTime);
    XSync(m_x, False);
  }

  // What the test sees while the dialog is up, from a timer of the run loop
  // (which the dialog must not stop), then lets it end with `answer`.
  struct Seen {
    bool shown = false;
    int draws = 0, clicks = -1;
    ::Window transientFor = 0;
    bool focused = false;
  };
  void WatchDialog(Seen* seen, const std::string& answer) {
    struct State {
      int phase = 0;
      double start = 0, clickedAt = 0;
      int drawsBefore = 0;
      ::Window dialog = 0;
    };
    auto st = std::make_shared<State>();
    st->start = app().now();
    m_watch = app().addTimer(0.05, true, [this, st, seen, answer] {
      const double now = app().now();
      if (st->phase == 0 && (st->dialog = StandIn()) != 0) {
        seen->shown = true;
        st->drawsBefore = m_view->draws;
        ClickOwner();
        st->clickedAt = now;
        st->phase = 1;
      }
      if (st->phase == 1 && now - st->clickedAt > 1.0) {
        seen->draws = m_view->draws - st->drawsBefore;
        seen->clicks = m_view->clicks;
        ::Window t = 0;
        if (XGetTransientForHint(m_x, st->dialog, &t)) seen->transientFor = t;
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_x, &focus, &revert);
        seen->focused = focus == st->dialog;
        // Enough seen once the transient hint is there (it follows the
        // window's showing by a look or two).
        if (seen->transientFor || now - st->clickedAt > 5.0) st->phase = 2;
      }
      if (st->phase == 2 || now - st->start > 30.0) {
        WriteFile(m_control, answer);
        app().cancelTimer(m_watch);
      }
    });
  }

  Display* m_x = nullptr;
  plat::Window* m_owner = nullptr;
  Counting* m_view = nullptr;
  ::Window m_ownerX = 0;
  std::string m_dir, m_control, m_oldPath;
  plat::TimerId m_watch = 0;
};

TEST_F(DesktopDialog, TheWindowKeepsDrawingAndTheDialogStaysAboveIt) {
  ShowOwner();
  ASSERT_NE(m_ownerX, 0u);
  struct Case {
    const char* what;
    std::function<std::string()> run;  // what the program got
    std::string answer;                // what the dialog prints
    std::string got;
  };
  const std::vector<Case> cases = {
      {"a file panel",
       [] {
         plat::Ref<plat::FilePanel> p = plat::Ref<plat::FilePanel>::adopt(new plat::FilePanel(plat::PanelKind::Open));
         p->title = "Load";
         const int code = p->runModal();
         return std::to_string(code) + (p->paths.empty() ? "" : " " + p->paths[0]);
       },
       "/tmp/chosen.rn\n", "1 /tmp/chosen.rn"},
      {"a message box",
       [] {
         plat::Alert a;
         a.title = "Note";
         a.message = "Said";
         a.buttons = {"OK"};
         return std::to_string(a.runModal());
       },
       "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(m_control.c_str());
    m_view->clicks = 0;
    Seen seen;
    WatchDialog(&seen, c.answer);
    EXPECT_EQ(c.run(), c.got);
    EXPECT_TRUE(seen.shown) << "the stand-in dialog never showed";
    // A 30 ms timer over a second: a frozen window draws none at all.
    EXPECT_GE(seen.draws, 5) << "the window did not keep drawing";
    EXPECT_EQ(seen.clicks, 0) << "a click went to the window behind the dialog";
    EXPECT_EQ(seen.transientFor, m_ownerX) << "the dialog is not transient for the window";
    EXPECT_TRUE(seen.focused) << "a click on the window did not bring the dialog forward";
    EXPECT_EQ(app().modalWindow(), nullptr);
    // Once it is gone, a click reaches the window again.
    ClickOwner();
    EXPECT_TRUE(app().runUntil([&] { return m_view->clicks == 1; }, 10.0)) << "clicks stay dead after the dialog";
  }
}

}  // namespace
