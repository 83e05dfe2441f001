// The desktop's dialogs (zenity, drawn by GTK 3) shown by the program on a
// real X server: their size follows the program's interface scale (its
// editor's) and nothing else, whatever the desktop's own Xft.dpi and a
// GDK_SCALE in the program's environment would make of them; and the file
// chooser, which sizes itself from its text, is held to the screen's work
// area.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "platform/app.h"
#include "platform/desktop_scale.h"
#include "platform/panels.h"
#include "platform/presenter.h"
#include "platform/workspace.h"
#include "platform/view.h"
#include "platform/window.h"

// After the test framework, whose names the X headers' macros would take.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using plat::app;

namespace {

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.w << " x " << s.h; }

class DesktopDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    app().resetForTests();
    app().useVirtualClock(false);
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under hb_with_display)";
    if (plat::findProgram("zenity").empty()) GTEST_SKIP() << "zenity is not installed";
    std::string error;
    plat::Presenter* p = plat::createSdlPresenter("x11", &error);
    ASSERT_NE(p, nullptr) << error;
    app().setPresenter(p);
    m_x = XOpenDisplay(nullptr);
    ASSERT_NE(m_x, nullptr);
    // The dialogs remember nothing between runs, and look for no screen
    // reader.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("HB_OWN_PANELS");
    plat::setPanelRunner(nullptr);
    // Their owner: the program's window.
    m_owner = new plat::Window({100, 100, 300, 200}, plat::kStyleTitled);
    m_owner->setTitle("Owner");
    m_owner->makeKeyAndOrderFront();
    app().runFor(0.3);
  }
  void TearDown() override {
    if (m_owner) m_owner->close();
    plat::setInterfaceScale(1);
    unsetenv("GDK_SCALE");
    if (m_x) {
      XDeleteProperty(m_x, DefaultRootWindow(m_x), XA_RESOURCE_MANAGER);
      XCloseDisplay(m_x);
    }
    app().resetForTests();
  }

  // The desktop's resources as a settings daemon leaves them ("" none).
  void SetDesktopDpi(const std::string& dpi) {
    const Window root = DefaultRootWindow(m_x);
    if (dpi.empty()) {
      XDeleteProperty(m_x, root, XA_RESOURCE_MANAGER);
    } else {
      const std::string text = "Xft.dpi:\t" + dpi + "\n";
      XChangeProperty(m_x, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    }
    XSync(m_x, False);
  }

  // The top-level X window with that name, shown; 0 when none.
  Window Find(const std::string& name) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(m_x, DefaultRootWindow(m_x), &root, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      char* title = nullptr;
      XWindowAttributes a;
      if (XFetchName(m_x, kids[i], &title) && title) {
        if (name == title && XGetWindowAttributes(m_x, kids[i], &a) && a.map_state == IsViewable)
          found = kids[i];
        XFree(title);
      }
    }
    if (kids) XFree(kids);
    return found;
  }

  // Runs `open`, which shows a desktop dialog titled `title` modally; once
  // the dialog has kept its size for a moment, that size, and the dialog
  // is ended (it answers as cancelled).
  Size DialogSize(const std::string& title, const std::function<void()>& open) {
    Size last, got;
    int steady = 0;
    double give = app().now() + 20;
    plat::TimerId t = app().addTimer(0.1, true, [&] {
      if (got.w) return;
      const Window w = Find(title);
      if (!w) {
        if (app().now() > give) ADD_FAILURE() << "no dialog " << title;
        return;
      }
      XWindowAttributes a;
      if (!XGetWindowAttributes(m_x, w, &a)) return;
      const Size now{a.width, a.height};
      steady = now == last ? steady + 1 : 0;
      last = now;
      if (steady < 3) return;
      got = now;
      // Ended by its process id, as the desktop's close button would.
      Atom pidAtom = XInternAtom(m_x, "_NET_WM_PID", True);
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (pidAtom != None &&
          XGetWindowProperty(m_x, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          data && items == 1)
        kill(pid_t(*reinterpret_cast<long*>(data)), SIGTERM);
      if (data) XFree(data);
    });
    open();
    app().cancelTimer(t);
    return got;
  }

  // A message box at an interface scale with the desktop at `dpi` and
  // GDK_SCALE in the program's environment ("" none).
  Size MessageBoxAt(double scale, const std::string& dpi, const std::string& gdkScale) {
    plat::setInterfaceScale(scale);
    SetDesktopDpi(dpi);
    if (gdkScale.empty()) unsetenv("GDK_SCALE");
    else setenv("GDK_SCALE", gdkScale.c_str(), 1);
    plat::Alert a;
    a.title = "Scaled box";
    a.message = "The program's message, at the program's scale.";
    a.buttons = {"OK"};
    return DialogSize(a.title, [&] { a.runModal(); });
  }

  Display* m_x = nullptr;
  plat::Window* m_owner = nullptr;
};

TEST_F(DesktopDialogs, AMessageBoxIsAtTheProgramsScaleWhateverTheDesktopSays) {
  const Size plain = MessageBoxAt(1, "", "");
  ASSERT_GT(plain.w, 0);
  // A desktop at 2x (resources and the environment) changes nothing.
  EXPECT_EQ(MessageBoxAt(1, "192", "2"), plain);
  // At 2x: twice as large (not three or four times).
  const Size twice = MessageBoxAt(2, "192", "2");
  EXPECT_EQ(twice, (Size{2 * plain.w, 2 * plain.h}));
  // At 1.5x its text is 1.5 times as large whatever the desktop's scale:
  // between the two, the same on both desktops.
  const Size half = MessageBoxAt(1.5, "", "");
  EXPECT_GT(half.w, plain.w);
  EXPECT_LT(half.w, twice.w);
  EXPECT_EQ(MessageBoxAt(1.5, "192", "2"), half);
}

// On a 1024 x 768 screen the file chooser's own size (from its text) is
// larger than the screen at 1x already, and twice as large at 1.5x.
TEST_F(DesktopDialogs, TheFileChooserIsHeldToTheWorkArea) {
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    plat::setInterfaceScale(scale);
    SetDesktopDpi("");
    plat::Ref<plat::FilePanel> p = plat::Ref<plat::FilePanel>::adopt(new plat::FilePanel(plat::PanelKind::Open));
    p->title = "Open Program";
    p->directory = "/tmp";
    const Size s = DialogSize(p->title, [&] { p->runModal(); });
    ASSERT_GT(s.w, 0);
    EXPECT_LE(s.w, DisplayWidth(m_x, DefaultScreen(m_x)));
    EXPECT_LE(s.h, DisplayHeight(m_x, DefaultScreen(m_x)));
  }
}

}  // namespace
