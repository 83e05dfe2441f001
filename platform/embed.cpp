// The presenter of windows embedded in a host's window. Plain Xlib on a
// connection of our own: the host's toolkit keeps its connection, its event
// loop and its error handlers; ours are only installed for the length of
// one of our calls (an X error from a host window that went away must not
// end the host). Neither must a lost connection: Xlib's I/O error handler
// is process-wide and a toolkit's ends the process, so ours stands in for
// it during our calls, and our connection's exit handler returns instead
// of exiting; from then on nothing is asked of the connection.

#include "embed.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <cstdlib>
#include <cstring>

#include "accessibility.h"
#include "app.h"
#include "desktop_scale.h"
#include "keys.h"
#include "text.h"
#include "x11_desktop.h"
#include "x11_frames.h"
#include "x11_support.h"

namespace plat {

namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }

// Set once our connection is lost.
bool g_lost = false;

int noteIOError(Display*) {
  g_lost = true;
  return 0;
}

void noteIOErrorExit(Display*, void*) {
  g_lost = true;
}

// Our handlers for as long as one of our calls talks to the server; every
// reply and error of ours has arrived when it ends.
class ErrorTrap {
public:
  explicit ErrorTrap(Display* d)
      : m_dpy(d), m_prev(XSetErrorHandler(ignoreError)), m_prevIO(XSetIOErrorHandler(noteIOError)) {}
  ~ErrorTrap() {
    if (!g_lost) XSync(m_dpy, False);
    XSetIOErrorHandler(m_prevIO);
    XSetErrorHandler(m_prev);
  }

private:
  Display* m_dpy;
  int (*m_prev)(Display*, XErrorEvent*);
  int (*m_prevIO)(Display*);
};

// Hardware positions (evdev numbering, the X key code less 8) to this
// layer's key codes.
uint16_t keyFromEvdev(unsigned code) {
  static const uint16_t kRow[] = {
      0xFFFF, key::Escape, key::Num1, key::Num2, key::Num3, key::Num4, key::Num5, key::Num6,
      key::Num7, key::Num8, key::Num9, key::Num0, key::Minus, key::Equal, key::Delete, key::Tab,
      key::Q, key::W, key::E, key::R, key::T, key::Y, key::U, key::I, key::O, key::P,
      key::LeftBracket, key::RightBracket, key::Return, key::Control, key::A, key::S, key::D,
      key::F, key::G, key::H, key::J, key::K, key::L, key::Semicolon, key::Quote, key::Grave,
      key::Shift, key::Backslash, key::Z, key::X, key::C, key::V, key::B, key::N, key::M,
      key::Comma, key::Period, key::Slash, key::RightShift, key::KeypadMultiply, key::Option,
      key::Space, key::CapsLock, key::F1, key::F2, key::F3, key::F4, key::F5, key::F6, key::F7,
      key::F8, key::F9, key::F10};
  if (code < sizeof kRow / sizeof kRow[0]) return kRow[code];
  switch (code) {
    case 96: return key::KeypadEnter;
    case 97: return key::RightControl;
    case 100: return key::RightOption;
    case 102: return key::Home;
    case 103: return key::UpArrow;
    case 104: return key::PageUp;
    case 105: return key::LeftArrow;
    case 106: return key::RightArrow;
    case 107: return key::End;
    case 108: return key::DownArrow;
    case 109: return key::PageDown;
    case 110: return key::Help;
    case 111: return key::ForwardDelete;
    case 125: return key::Command;
    default: return 0xFFFF;
  }
}

// The character of a key that types none.
uint32_t specialCharacter(KeySym ks) {
  switch (ks) {
    case XK_Up: return keychar::UpArrow;
    case XK_Down: return keychar::DownArrow;
    case XK_Left: return keychar::LeftArrow;
    case XK_Right: return keychar::RightArrow;
    case XK_Home: return keychar::Home;
    case XK_End: return keychar::End;
    case XK_Page_Up: return keychar::PageUp;
    case XK_Page_Down: return keychar::PageDown;
    case XK_Delete: return keychar::ForwardDelete;
    case XK_BackSpace: return 0x7F;
    case XK_Return:
    case XK_KP_Enter: return '\r';
    case XK_Tab: return '\t';
    case XK_Escape: return 0x1B;
    default: return 0;
  }
}

class EmbedPresenter : public Presenter {
public:
  EmbedPresenter(Display* d) : m_dpy(d) {
    g_lost = false;
    XSetIOErrorExitHandler(d, noteIOErrorExit, nullptr);
    // The desktop's settings (its scale among them) as they change: the
    // root's properties on this connection, the host's mask left alone.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      m_wake[0] = m_wake[1] = -1;
    }
  }
  ~EmbedPresenter() override {
    for (auto& it : m_wins) it.first->setKeyNotTakenHandler(nullptr);
    if (!g_lost) {
      ErrorTrap trap(m_dpy);
      for (auto& it : m_wins) {
        it.second.frames.reset();
        XDestroyWindow(m_dpy, it.second.xw);
      }
      for (auto& c : m_cursors) XFreeCursor(m_dpy, c.second);
    }
    for (auto& it : m_wins)
      if (it.second.frames) it.second.frames->connectionLost();
    m_wins.clear();
    XCloseDisplay(m_dpy);
    if (m_wake[0] >= 0) close(m_wake[0]);
    if (m_wake[1] >= 0) close(m_wake[1]);
  }

  unsigned long show(Window* w, unsigned long parent) {
    if (g_lost) return 0;
    ErrorTrap trap(m_dpy);
    XWindowAttributes pa;
    if (!XGetWindowAttributes(m_dpy, ::Window(parent), &pa)) return 0;
    m_pending[w] = parent;
    // Its size changes reach us (on our connection; the host's own event
    // mask on its window stays as it is).
    XSelectInput(m_dpy, ::Window(parent), StructureNotifyMask);
    w->makeKeyAndOrderFront();
    auto it = m_wins.find(w);
    return it == m_wins.end() ? 0 : it->second.xw;
  }

  void windowShown(Window* w) override {
    if (g_lost) return;
    ErrorTrap trap(m_dpy);
    auto it = m_wins.find(w);
    if (it == m_wins.end()) {
      Win win;
      const int width = std::max(1, w->backing().width());
      const int height = std::max(1, w->backing().height());
      auto pending = m_pending.find(w);
      XSetWindowAttributes a = {};
      a.background_pixel = BlackPixel(m_dpy, DefaultScreen(m_dpy));
      a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     KeyPressMask | KeyReleaseMask | LeaveWindowMask | StructureNotifyMask |
                     FocusChangeMask;
      unsigned long mask = CWBackPixel | CWEventMask;
      if (pending != m_pending.end()) {
        win.embedded = true;
        win.parent = ::Window(pending->second);
        win.least = {double(width), double(height)};
        win.xw = XCreateWindow(m_dpy, ::Window(pending->second), 0, 0, width, height, 0,
                               CopyFromParent, InputOutput, CopyFromParent, mask, &a);
        m_pending.erase(pending);
        // Its size, for hosts that fit their window around it from the
        // window rather than from the resize request.
        setSizeHints(win.xw, width, height);
        // Named, so that tools (and the tests) tell it among the host's own
        // windows.
        XClassHint cls;
        cls.res_name = const_cast<char*>("editor");
        cls.res_class = const_cast<char*>("Harshbloom");
        XSetClassHint(m_dpy, win.xw, &cls);
        // Keys the editor does not take go to the host's window they came
        // from: its shortcuts keep working while the editor has the keyboard.
        w->setKeyNotTakenHandler([this, w](const Event& e) { handBack(w, e); });
      } else {
        // Menus and tool tips are placed by us, above the host's windows.
        a.override_redirect = w->styleMask() == kStyleBorderless;
        mask |= CWOverrideRedirect;
        int x = 0, y = 0;
        position(w, &x, &y);
        win.xw = XCreateWindow(m_dpy, RootWindow(m_dpy, DefaultScreen(m_dpy)), x, y, width,
                               height, 0, CopyFromParent, InputOutput, CopyFromParent, mask, &a);
        XStoreName(m_dpy, win.xw, w->title().c_str());
        // Our panels and messages stay above the host's window.
        if (!a.override_redirect)
          if (::Window host = hostOfEditors()) XSetTransientForHint(m_dpy, win.xw, host);
      }
      win.gc = XCreateGC(m_dpy, win.xw, 0, nullptr);
      win.frames = std::make_shared<x11::FrameSender>(m_dpy, win.xw, win.gc, sharedMemoryAllowed());
      it = m_wins.emplace(w, win).first;
    }
    XMapRaised(m_dpy, it->second.xw);
    if (isMenu(w) && !m_grabbed) {
      // A press anywhere closes a popped-up menu: while one shows, every
      // press comes to us.
      m_grabbed = XGrabPointer(m_dpy, it->second.xw, True,
                               ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }
    present(w);
  }

  void windowHidden(Window* w) override {
    if (g_lost) return;
    ErrorTrap trap(m_dpy);
    auto it = m_wins.find(w);
    if (it != m_wins.end()) XUnmapWindow(m_dpy, it->second.xw);
    ungrabUnlessMenus(w);
  }

  void windowClosed(Window* w) override {
    m_pending.erase(w);
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return;
    // The keyboard reverts to the parent by itself (RevertToParent), which
    // the host may be tearing down meanwhile: nothing is set here.
    w->setKeyNotTakenHandler(nullptr);
    if (g_lost) {
      if (it->second.frames) it->second.frames->connectionLost();
      m_wins.erase(it);
      return;
    }
    ErrorTrap trap(m_dpy);
    it->second.frames.reset();
    XFreeGC(m_dpy, it->second.gc);
    XDestroyWindow(m_dpy, it->second.xw);
    m_wins.erase(it);
    ungrabUnlessMenus(w);
  }

  void windowChanged(Window* w) override {
    if (g_lost) return;
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return;
    ErrorTrap trap(m_dpy);
    const unsigned width = std::max(1, w->backing().width());
    const unsigned height = std::max(1, w->backing().height());
    if (it->second.embedded) {
      // The host places it; we only size it. A size of the program's own
      // (not one following the host's window) is the least from now on,
      // and what the host is told it needs.
      if (!m_following) {
        it->second.least = {double(width), double(height)};
        setSizeHints(it->second.xw, int(width), int(height));
      }
      XResizeWindow(m_dpy, it->second.xw, width, height);
      // A host's window larger than the new size: it fills that again.
      XWindowAttributes pa;
      if (!m_following && it->second.parent && XGetWindowAttributes(m_dpy, it->second.parent, &pa))
        parentResized(it->second.parent, pa.width, pa.height);
    } else {
      int x = 0, y = 0;
      position(w, &x, &y);
      XMoveResizeWindow(m_dpy, it->second.xw, x, y, width, height);
    }
  }

  void windowDisplayed(Window* w) override {
    if (g_lost) return;
    ErrorTrap trap(m_dpy);
    // Only what the display pass drew goes to the server.
    present(w, &w->lastDisplayedPixels());
  }
  void mainMenuChanged() override {}

  void cursorChanged(Cursor c) override {
    if (g_lost) return;
    unsigned shape = XC_left_ptr;
    switch (c) {
      case Cursor::IBeam: shape = XC_xterm; break;
      case Cursor::Crosshair: shape = XC_crosshair; break;
      case Cursor::PointingHand: shape = XC_hand2; break;
      case Cursor::ResizeLeftRight: shape = XC_sb_h_double_arrow; break;
      case Cursor::ResizeUpDown: shape = XC_sb_v_double_arrow; break;
      case Cursor::ClosedHand:
      case Cursor::OpenHand: shape = XC_fleur; break;
      case Cursor::NotAllowed: shape = XC_X_cursor; break;
      case Cursor::Wait: shape = XC_watch; break;
      default: break;
    }
    ErrorTrap trap(m_dpy);
    auto c2 = m_cursors.find(shape);
    if (c2 == m_cursors.end()) c2 = m_cursors.emplace(shape, XCreateFontCursor(m_dpy, shape)).first;
    for (auto& it : m_wins) XDefineCursor(m_dpy, it.second.xw, c2->second);
  }

  void waitEvents(double seconds) override {
    if (g_lost) return;
    ErrorTrap trap(m_dpy);
    follow();
    if (!XPending(m_dpy) && seconds > 0) {
      pollfd fds[2] = {{ConnectionNumber(m_dpy), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      poll(fds, m_wake[0] >= 0 ? 2 : 1, int(std::min(seconds, 3600.0) * 1000.0 + 0.5));
    }
    char buf[64];
    if (m_wake[0] >= 0)
      while (read(m_wake[0], buf, sizeof buf) > 0) {
      }
    while (!g_lost && XPending(m_dpy)) {
      XEvent ev;
      XNextEvent(m_dpy, &ev);
      if (!g_lost) translate(ev);
    }
  }

  void wake() override {
    if (m_wake[1] < 0) return;
    const char c = 1;
    ssize_t n = write(m_wake[1], &c, 1);
    (void)n;
  }

  std::vector<Screen> screens() override {
    Rect r{0, 0, double(DisplayWidth(m_dpy, DefaultScreen(m_dpy))),
           double(DisplayHeight(m_dpy, DefaultScreen(m_dpy)))};
    return {{r, r}};
  }

  // Dialogs of other programs (the desktop's file panel) attach to the
  // host's window that holds an editor: the window manager keeps them above
  // it. Ours attach to it the same way (windowShown).
  unsigned long desktopWindowId(Window* w) override {
    if (g_lost) return 0;
    auto it = m_wins.find(w);
    if (it == m_wins.end()) return 0;
    ErrorTrap trap(m_dpy);
    return it->second.embedded ? topLevelOf(it->second.xw) : it->second.xw;
  }

  // The desktop's dialog of an editor's panel: no larger than the screen's
  // work area (the host's window manager places it).
  int holdDialogProcess(Window*, long pid) override {
    if (g_lost || pid <= 0) return 0;
    return x11::fitProcessWindows(m_dpy, pid);
  }

  // What the host's window and the window manager's frame around it add to
  // an embedded window, in pixels: false until the host's window shows.
  bool hostChrome(Window* w, int* extraW, int* extraH) {
    auto it = m_wins.find(w);
    if (g_lost || it == m_wins.end() || !it->second.embedded) return false;
    ErrorTrap trap(m_dpy);
    const ::Window top = topLevelOf(it->second.xw);
    XWindowAttributes ta, ea;
    if (!top || top == it->second.xw || !XGetWindowAttributes(m_dpy, top, &ta) ||
        !XGetWindowAttributes(m_dpy, it->second.xw, &ea) || ta.map_state != IsViewable)
      return false;
    // The frame's edges, as the window manager says them (none without one).
    long edges[4] = {0, 0, 0, 0};
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_dpy, top, XInternAtom(m_dpy, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data) == Success &&
        data) {
      if (format == 32 && items == 4)
        for (int i = 0; i < 4; ++i) edges[i] = reinterpret_cast<long*>(data)[i];
      XFree(data);
    }
    *extraW = std::max(0, ta.width - ea.width) + int(edges[0] + edges[1]);
    *extraH = std::max(0, ta.height - ea.height) + int(edges[2] + edges[3]);
    return true;
  }

  bool owns(Window* w) const { return m_wins.count(w) || m_pending.count(w); }

  // The keyboard follows what the embedded windows want: a window whose
  // first responder takes keys now (the editor with its focus ring shown, a
  // text field) gets it; one that no longer does gives it back to the window
  // that had it before.
  void syncKeyboard() {
    ErrorTrap trap(m_dpy);
    for (auto& it : m_wins) {
      Win& win = it.second;
      if (!win.embedded) continue;
      const bool wants = it.first->isVisible() && it.first->wantsKeyboard();
      if (wants && !win.holdsKeyboard) {
        ::Window had = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &had, &revert);
        win.previousFocus = had != win.xw ? had : 0;
        XSetInputFocus(m_dpy, win.xw, RevertToParent, CurrentTime);
        win.holdsKeyboard = true;
      } else if (!wants && win.holdsKeyboard) {
        giveKeyboardBack(win);
      }
    }
  }

private:
  struct Win {
    ::Window xw = 0;
    GC gc = nullptr;
    // What the server holds of its picture, and how it is sent.
    std::shared_ptr<x11::FrameSender> frames;
    bool embedded = false;
    bool holdsKeyboard = false;
    ::Window previousFocus = 0;  // the host's window the keyboard came from
    ::Window parent = 0;         // the host's window it is in
    Size least;                  // its size when shown: it never gets smaller
  };

  // The size an embedded window needs, for hosts that fit their window
  // around it: in the host toolkit's units, which a toolkit that scales
  // multiplies by its factor again (rounded up: the window shows whole).
  void setSizeHints(::Window xw, int width, int height) {
    const double factor = std::max(1.0, hostToolkitScale());
    const int w = int(std::ceil(width / factor - 1e-9)), h = int(std::ceil(height / factor - 1e-9));
    XSizeHints hints = {};
    hints.flags = PMinSize | PBaseSize | PSize;
    hints.min_width = hints.base_width = hints.width = w;
    hints.min_height = hints.base_height = hints.height = h;
    XSetWMNormalHints(m_dpy, xw, &hints);
  }

  // The host's top-level window around an embedded one: the nearest
  // ancestor the window manager manages (it has WM_STATE), else, without a
  // window manager, the one just below the root.
  ::Window topLevelOf(::Window xw) {
    const Atom wmState = XInternAtom(m_dpy, "WM_STATE", False);
    ::Window at = xw, below = xw;
    for (int depth = 0; depth < 64; ++depth) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(m_dpy, at, &root, &parent, &children, &n)) return below;
      if (children) XFree(children);
      if (!parent || parent == root) return below;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(m_dpy, parent, wmState, 0, 0, False, AnyPropertyType, &type, &format,
                             &items, &after, &data) == Success) {
        if (data) XFree(data);
        if (type != None) return parent;
      }
      below = at = parent;
    }
    return below;
  }

  // The host's window of the first editor shown, 0 for none.
  ::Window hostOfEditors() {
    for (auto& it : m_wins)
      if (it.second.embedded) return topLevelOf(it.second.xw);
    return 0;
  }

  // The host's window changed size: an embedded window in it grows with it.
  void parentResized(::Window parent, int width, int height) {
    for (auto& it : m_wins) {
      if (!it.second.embedded || it.second.parent != parent) continue;
      Window* w = it.first;
      const Rect f = w->frame();
      const double nw = std::max(double(width), it.second.least.w);
      const double nh = std::max(double(height), it.second.least.h);
      if (nw == f.w && nh == f.h) continue;
      m_following = true;
      w->setFrame({f.x, f.y + f.h - nh, nw, nh}, true);
      m_following = false;
    }
  }

  // The host's window that had the keyboard, if it is still there, else
  // the window the editor sits in.
  ::Window hostWindow(const Win& win) {
    XWindowAttributes a;
    if (win.previousFocus > PointerRoot && XGetWindowAttributes(m_dpy, win.previousFocus, &a))
      return win.previousFocus;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(m_dpy, win.xw, &root, &parent, &children, &n)) return 0;
    if (children) XFree(children);
    return parent;
  }

  void giveKeyboardBack(Win& win) {
    win.holdsKeyboard = false;
    ::Window had = 0;
    int revert = 0;
    XGetInputFocus(m_dpy, &had, &revert);
    // Only while the keyboard is still ours: the host may have taken it.
    if (had != win.xw) return;
    if (::Window host = hostWindow(win)) XSetInputFocus(m_dpy, host, RevertToParent, CurrentTime);
  }

  // A key or key release no view took, sent on to the host's window.
  void handBack(Window* w, const Event& e) {
    auto it = m_wins.find(w);
    auto raw = m_rawKeys.find(e.nativeId);
    if (it == m_wins.end() || raw == m_rawKeys.end()) return;
    ErrorTrap trap(m_dpy);
    const ::Window host = hostWindow(it->second);
    if (!host) return;
    XKeyEvent k = raw->second;
    k.window = host;
    k.subwindow = 0;
    k.send_event = True;
    XEvent out;
    out.xkey = k;
    XSendEvent(m_dpy, host, True, k.type == KeyPress ? KeyPressMask : KeyReleaseMask, &out);
  }

  static bool isMenu(Window* w) {
    return w->styleMask() == kStyleBorderless && w->level() >= kLevelPopUpMenu &&
           w->canBecomeKeyWindow() && !w->ignoresMouseEvents();
  }

  void ungrabUnlessMenus(Window* gone) {
    if (!m_grabbed) return;
    for (auto& it : m_wins)
      if (it.first != gone && it.first->isVisible() && isMenu(it.first)) return;
    XUngrabPointer(m_dpy, CurrentTime);
    m_grabbed = false;
  }

  double rootHeight() const { return DisplayHeight(m_dpy, DefaultScreen(m_dpy)); }

  // X position of a window of ours from its frame (origin bottom-left).
  void position(Window* w, int* x, int* y) {
    *x = int(std::floor(w->frame().x + 0.5));
    *y = int(std::floor(rootHeight() - (w->frame().y + w->frame().h) + 0.5));
  }

  // The host moves its window as it likes: the embedded windows' frames
  // follow, so that menus and tool tips open where they belong.
  void follow() {
    for (auto& it : m_wins) {
      if (!it.second.embedded) continue;
      int rx = 0, ry = 0;
      ::Window child;
      if (!XTranslateCoordinates(m_dpy, it.second.xw, RootWindow(m_dpy, DefaultScreen(m_dpy)), 0,
                                 0, &rx, &ry, &child))
        continue;
      Window* w = it.first;
      const Point origin{double(rx), rootHeight() - (ry + w->frame().h)};
      if (origin.x != w->frame().x || origin.y != w->frame().y) w->setFrameOrigin(origin);
    }
  }

  // The window's pixels to the server: all of them, or what changed in an
  // area.
  void present(Window* w, const Rect* area = nullptr) {
    auto it = m_wins.find(w);
    if (it == m_wins.end() || !it->second.frames) return;
    it->second.frames->send(w->backing(), area, area == nullptr);
  }

  // HB_X11_SHM=0 keeps the pictures to the socket.
  static bool sharedMemoryAllowed() {
    const char* v = getenv("HB_X11_SHM");
    return !(v && strcmp(v, "0") == 0);
  }

  Window* find(::Window xw) {
    for (auto& it : m_wins)
      if (it.second.xw == xw) return it.first;
    return nullptr;
  }

  // The window of ours under a screen position, else the one the event came
  // through (a grabbed press outside every window of ours).
  Window* under(int rootX, int rootY, Window* fallback, int* x, int* y) {
    for (Window* w : app().orderedWindows()) {
      auto it = m_wins.find(w);
      if (it == m_wins.end() || !w->isVisible()) continue;
      int wx = 0, wy = 0;
      ::Window child;
      if (!XTranslateCoordinates(m_dpy, it->second.xw, RootWindow(m_dpy, DefaultScreen(m_dpy)),
                                 0, 0, &wx, &wy, &child))
        continue;
      if (rootX >= wx && rootY >= wy && rootX < wx + w->backing().width() &&
          rootY < wy + w->backing().height()) {
        *x = rootX - wx;
        *y = rootY - wy;
        return w;
      }
    }
    return fallback;
  }

  void queueMouse(EventType t, Window* w, int x, int y, unsigned state, int button, int clicks) {
    Event e;
    e.type = t;
    e.timestamp = app().now();
    e.window = w;
    e.location = {double(x), w->frame().h - double(y)};
    e.modifierFlags = modifiersFromX(state);
    e.buttonNumber = button;
    e.clickCount = clicks;
    app().queueEvent(e);
  }

  void translate(XEvent& ev) {
    if (ev.type == PropertyNotify) {
      if (ev.xproperty.window == DefaultRootWindow(m_dpy) && ev.xproperty.atom == XA_RESOURCE_MANAGER)
        desktopResourcesChanged(desktopResources(m_dpy));
      return;
    }
    if (ev.type == ConfigureNotify && !find(ev.xconfigure.window)) {
      parentResized(ev.xconfigure.window, ev.xconfigure.width, ev.xconfigure.height);
      return;
    }
    Window* w = find(ev.xany.window);
    if (!w) return;
    Ref<Window> hold(w);
    switch (ev.type) {
      case Expose: {
        // The part the server lost, as it is now.
        auto it = m_wins.find(w);
        const Rect lost{double(ev.xexpose.x), double(ev.xexpose.y), double(ev.xexpose.width),
                        double(ev.xexpose.height)};
        if (it != m_wins.end() && it->second.frames) it->second.frames->send(w->backing(), &lost, true);
        return;
      }
      case ButtonPress:
      case ButtonRelease: {
        const bool down = ev.type == ButtonPress;
        int x = ev.xbutton.x, y = ev.xbutton.y;
        if (m_grabbed) w = under(ev.xbutton.x_root, ev.xbutton.y_root, w, &x, &y);
        const unsigned b = ev.xbutton.button;
        if (b >= 4 && b <= 7) {
          if (!down) return;
          Event e;
          e.type = EventType::ScrollWheel;
          e.timestamp = app().now();
          e.window = w;
          e.location = {double(x), w->frame().h - double(y)};
          e.modifierFlags = modifiersFromX(ev.xbutton.state);
          e.deltaY = b == 4 ? 1 : b == 5 ? -1 : 0;
          e.deltaX = b == 6 ? 1 : b == 7 ? -1 : 0;
          app().queueEvent(e);
          return;
        }
        const int number = b == Button1 ? 0 : b == Button3 ? 1 : b == Button2 ? 2 : int(b) - 5;
        int clicks = 1;
        if (down) {
          // Two presses of one button close in time and place count as a
          // double click.
          const bool again = number == m_lastButton && ev.xbutton.time - m_lastPress < 400 &&
                             std::abs(ev.xbutton.x_root - m_lastX) < 5 &&
                             std::abs(ev.xbutton.y_root - m_lastY) < 5;
          m_clicks = again ? m_clicks + 1 : 1;
          m_lastButton = number;
          m_lastPress = ev.xbutton.time;
          m_lastX = ev.xbutton.x_root;
          m_lastY = ev.xbutton.y_root;
        }
        clicks = m_clicks;
        const EventType t = number == 0   ? (down ? EventType::LeftMouseDown : EventType::LeftMouseUp)
                            : number == 1 ? (down ? EventType::RightMouseDown : EventType::RightMouseUp)
                                          : (down ? EventType::OtherMouseDown : EventType::OtherMouseUp);
        queueMouse(t, w, x, y, ev.xbutton.state, number, clicks);
        return;
      }
      case MotionNotify: {
        int x = ev.xmotion.x, y = ev.xmotion.y;
        if (m_grabbed) w = under(ev.xmotion.x_root, ev.xmotion.y_root, w, &x, &y);
        const unsigned st = ev.xmotion.state;
        const EventType t = (st & Button1Mask)   ? EventType::LeftMouseDragged
                            : (st & Button3Mask) ? EventType::RightMouseDragged
                            : (st & (Button2Mask | Button4Mask | Button5Mask))
                                ? EventType::OtherMouseDragged
                                : EventType::MouseMoved;
        queueMouse(t, w, x, y, st, 0, 0);
        return;
      }
      case LeaveNotify: {
        Event e;
        e.type = EventType::MouseExited;
        e.timestamp = app().now();
        e.window = w;
        e.location = {double(ev.xcrossing.x), w->frame().h - double(ev.xcrossing.y)};
        app().queueEvent(e);
        return;
      }
      case FocusOut: {
        // The host took the keyboard back (a click in its own window).
        auto it = m_wins.find(w);
        if (it == m_wins.end() || !it->second.embedded || ev.xfocus.mode != NotifyNormal ||
            ev.xfocus.detail == NotifyInferior || !it->second.holdsKeyboard)
          return;
        ::Window now = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &now, &revert);
        if (now == it->second.xw) return;
        it->second.holdsKeyboard = false;
        w->keyboardLeft();
        return;
      }
      case KeyPress:
      case KeyRelease: {
        if (Window* key = app().keyWindow()) w = key;
        const uint16_t code = keyFromEvdev(ev.xkey.keycode - 8);
        if (code == 0xFFFF) return;
        char text[16] = {};
        KeySym ks = NoSymbol;
        const int n = XLookupString(&ev.xkey, text, sizeof text - 1, &ks, nullptr);
        const bool modifier = (ks >= XK_Shift_L && ks <= XK_Hyper_R);
        Event e;
        e.type = modifier ? EventType::FlagsChanged
                 : ev.type == KeyPress ? EventType::KeyDown : EventType::KeyUp;
        e.timestamp = app().now();
        e.window = w;
        e.keyCode = code;
        e.modifierFlags = modifiersFromX(ev.xkey.state);
        // Kept for handing the key on, the last few only.
        e.nativeId = ++m_lastKeyId;
        m_rawKeys[e.nativeId] = ev.xkey;
        if (m_rawKeys.size() > 64) m_rawKeys.erase(m_rawKeys.begin());
        if (!modifier) {
          const uint32_t special = specialCharacter(ks);
          if (special) {
            appendUtf8(e.characters, special);
          } else {
            for (int i = 0; i < n; ++i) appendUtf8(e.characters, uint8_t(text[i]));
          }
          XKeyEvent plain = ev.xkey;
          plain.state &= ShiftMask;
          char p[16] = {};
          KeySym pks = NoSymbol;
          const int pn = XLookupString(&plain, p, sizeof p - 1, &pks, nullptr);
          if (special) {
            e.charactersIgnoringModifiers = e.characters;
          } else {
            for (int i = 0; i < pn; ++i) appendUtf8(e.charactersIgnoringModifiers, uint8_t(p[i]));
          }
        }
        app().queueEvent(e);
        return;
      }
      default:
        return;
    }
  }

  Display* m_dpy;
  int m_wake[2];
  std::map<Window*, Win> m_wins;
  std::map<Window*, unsigned long> m_pending;  // to embed when shown
  std::map<unsigned, ::Cursor> m_cursors;
  bool m_grabbed = false;
  bool m_following = false;  // sizing a window after its host's
  std::map<unsigned long, XKeyEvent> m_rawKeys;
  unsigned long m_lastKeyId = 0;
  int m_lastButton = -1, m_clicks = 0, m_lastX = 0, m_lastY = 0;
  Time m_lastPress = 0;
};

EmbedPresenter* g_embed = nullptr;
int g_embedUsers = 0;

}  // namespace

bool embedBegin(std::string* error) {
  if (g_embed) {
    ++g_embedUsers;
    return true;
  }
  if (app().presenter()) {
    if (error) *error = "another presenter shows this library's windows";
    return false;
  }
  shareFontconfigWithHost();
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    if (error) *error = "no X display could be opened";
    return false;
  }
  g_embed = new EmbedPresenter(d);
  g_embedUsers = 1;
  // The host's thread is the loop's thread from now on.
  app().adoptCurrentThreadAsMain();
  app().setPresenter(g_embed);
  return true;
}

void embedEnd() {
  if (!g_embed || --g_embedUsers > 0) return;
  stopAccessibilityBridge();
  // The application deletes it.
  g_embed = nullptr;
  app().setPresenter(nullptr);
}

unsigned long embedShow(Window* w, unsigned long parent) {
  const unsigned long shown = g_embed && w ? g_embed->show(w, parent) : 0;
  // Readers reach it through the host's tree, where the host has one.
  if (shown) startHostedAccessibility(w->title().empty() ? "Editor" : w->title());
  return shown;
}

void embedIdle() {
  if (!g_embed || g_lost) return;
  app().runOnce(0);
  if (g_embed && !g_lost) g_embed->syncKeyboard();
}

bool embedLost() {
  return g_embed && g_lost;
}

bool embedHostChrome(Window* w, int* extraW, int* extraH) {
  return g_embed && w && extraW && extraH && g_embed->hostChrome(w, extraW, extraH);
}

}  // namespace plat
