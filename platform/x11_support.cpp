#include "x11_support.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#if defined(HB_HAVE_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace plat {
namespace x11 {

namespace {

std::atomic<int> g_errors{0};

// X windows of ours that another client destroyed: requests about them
// fail, as expected. A few, the latest kept.
constexpr int kGoneWindows = 16;
std::atomic<unsigned long> g_gone[kGoneWindows];
std::atomic<int> g_goneNext{0};

bool isGoneWindow(unsigned long id) {
  for (const auto& g : g_gone)
    if (id && g.load() == id) return true;
  return false;
}

bool onX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && strcmp(driver, "x11") == 0;
}

#if defined(HB_HAVE_X11)

void report(Display* display, const XErrorEvent* e) {
  if (g_errors.fetch_add(1) > 0) return;
  char text[256] = "";
  XGetErrorText(display, e->error_code, text, sizeof text);
  char number[32], request[128] = "";
  snprintf(number, sizeof number, "%d", int(e->request_code));
  XGetErrorDatabaseText(display, "XRequest", number, number, request, sizeof request);
  fprintf(stderr,
          "X error ignored: %s on request %s (%d.%d), resource 0x%lx; the program goes on "
          "(further X errors are not reported)\n",
          text, request, int(e->request_code), int(e->minor_code), e->resourceid);
  fflush(stderr);
}

// An error about a window, held until the events read with it have been
// taken (reportHeldError): SDL answers a window's unmapping with requests
// about it, which fail when another program destroyed the window, and
// only the destruction's event, further on, tells so.
std::mutex g_heldLock;
bool g_held = false;
Display* g_heldDisplay = nullptr;
XErrorEvent g_heldError;

// Called by Xlib for every X error (on any of SDL's connections). Xlib's
// own handler prints and exits; requests SDL makes to a window that was
// destroyed meanwhile would end the program that way.
int reportOnce(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    if (isGoneWindow(e->resourceid)) return 0;
    std::lock_guard<std::mutex> hold(g_heldLock);
    if (!g_held) {
      g_held = true;
      g_heldDisplay = display;
      g_heldError = *e;
    }
    return 0;
  }
  report(display, e);
  return 0;
}

bool x11Window(SDL_Window* w, Display** display, ::Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *window = info.info.x11.window;
  return *display != nullptr;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The top-level windows of a process: children of the root, or of a window
// manager's frames, that carry its id. Windows come and go meanwhile: the
// errors about vanished ones are expected and not reported.
std::vector<::Window> processWindows(Display* d, long pid) {
  std::vector<::Window> out;
  XSync(d, False);
  XErrorHandler old = XSetErrorHandler(ignoreErrors);
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  auto ofProcess = [&](::Window w) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool yes = XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
                   Success &&
               data && format == 32 && n == 1 && long(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data) XFree(data);
    return yes;
  };
  auto children = [&](::Window w) {
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    std::vector<::Window> list;
    if (XQueryTree(d, w, &root, &parent, &kids, &n) && kids) list.assign(kids, kids + n);
    if (kids) XFree(kids);
    return list;
  };
  for (::Window top : children(DefaultRootWindow(d))) {
    if (ofProcess(top)) {
      out.push_back(top);
      continue;
    }
    for (::Window inner : children(top)) {
      if (ofProcess(inner)) out.push_back(inner);
      else
        for (::Window client : children(inner))
          if (ofProcess(client)) out.push_back(client);
    }
  }
  // Menus and tool tips of the process are no top-level windows.
  std::vector<::Window> kept;
  for (::Window w : out) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && !a.override_redirect) kept.push_back(w);
  }
  XSync(d, False);
  XSetErrorHandler(old);
  return kept;
}

bool viewable(Display* d, ::Window w) {
  XErrorHandler old = XSetErrorHandler(ignoreErrors);
  XWindowAttributes a;
  const bool yes = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
  XSync(d, False);
  XSetErrorHandler(old);
  return yes;
}

// Whether a window manager runs: it is the one client that redirects the
// root window's children.
bool windowManagerRuns(Display* d) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, DefaultRootWindow(d), &a) &&
         (a.all_event_masks & SubstructureRedirectMask) != 0;
}

// The screen's work area (the desktop's panels left out, where a window
// manager says so), else the whole screen.
void workArea(Display* d, int* x, int* y, int* w, int* h) {
  *x = *y = 0;
  *w = DisplayWidth(d, DefaultScreen(d));
  *h = DisplayHeight(d, DefaultScreen(d));
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom area = XInternAtom(d, "_NET_WORKAREA", True);
  if (area != None &&
      XGetWindowProperty(d, DefaultRootWindow(d), area, 0, 4, False, XA_CARDINAL, &type, &format, &n,
                         &after, &data) == Success &&
      data && format == 32 && n >= 4) {
    const long* v = reinterpret_cast<const long*>(data);
    if (v[2] > 0 && v[3] > 0) {
      *x = int(v[0]);
      *y = int(v[1]);
      *w = int(v[2]);
      *h = int(v[3]);
    }
  }
  if (data) XFree(data);
}

// A dialog larger than the work area (a file chooser at its remembered or
// its toolkit's default size) is made to fit it, inside it.
void fitIntoWorkArea(Display* d, ::Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return;
  int ax, ay, aw, ah;
  workArea(d, &ax, &ay, &aw, &ah);
  // Room for the title bar a window manager adds.
  if (windowManagerRuns(d)) ah = std::max(1, ah - 40);
  if (a.width <= aw && a.height <= ah) return;
  const int nw = std::min(a.width, aw), nh = std::min(a.height, ah);
  ::Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  x = std::max(ax, std::min(x, ax + aw - nw));
  y = std::max(ay, std::min(y, ay + ah - nh));
  XMoveResizeWindow(d, w, x, y, unsigned(nw), unsigned(nh));
}

// The top-left corner that centres a window of w x h over `owner`, kept on
// the screen; false when the owner's place is not known.
bool centredOver(Display* d, ::Window owner, int w, int h, int* x, int* y) {
  XWindowAttributes o;
  ::Window child = 0;
  int ox = 0, oy = 0;
  if (!XGetWindowAttributes(d, owner, &o) ||
      !XTranslateCoordinates(d, owner, DefaultRootWindow(d), 0, 0, &ox, &oy, &child))
    return false;
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  *x = std::max(0, std::min(ox + (o.width - w) / 2, sw - w));
  *y = std::max(0, std::min(oy + (o.height - h) / 2, sh - h));
  return true;
}

#endif

}  // namespace

int holdProcessWindows(SDL_Window* owner, long pid) {
  int shown = 0;
#if defined(HB_HAVE_X11)
  Display* d = nullptr;
  ::Window ownerX = 0;
  if (!onX11() || !x11Window(owner, &d, &ownerX) || pid <= 0) return 0;
  // The windows of the dialog seen showing already: each is placed and
  // given the keyboard once.
  static long seenPid = 0;
  static std::vector<::Window> seen;
  if (pid != seenPid) {
    seenPid = pid;
    seen.clear();
  }
  for (::Window w : processWindows(d, pid)) {
    ::Window now = 0;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    if (!XGetTransientForHint(d, w, &now) || now != ownerX) XSetTransientForHint(d, w, ownerX);
    XSync(d, False);
    XSetErrorHandler(old);
    const bool shows = viewable(d, w);
    shown += shows;
    if (!shows || std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
    seen.push_back(w);
    // A window manager places a dialog over its owner and gives it the
    // keyboard; without one the dialog shows wherever its toolkit put it
    // (the middle of the screen) and the keyboard stays where it was.
    old = XSetErrorHandler(ignoreErrors);
    fitIntoWorkArea(d, w);
    if (!windowManagerRuns(d)) {
      XWindowAttributes a;
      int x = 0, y = 0;
      if (XGetWindowAttributes(d, w, &a) && centredOver(d, ownerX, a.width, a.height, &x, &y))
        XMoveWindow(d, w, x, y);
      // Only from our own window: never from another program's.
      ::Window focus = 0;
      int revert = 0;
      XGetInputFocus(d, &focus, &revert);
      if (focus == ownerX || focus == PointerRoot || focus == 0) {
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
      }
    }
    XSync(d, False);
    XSetErrorHandler(old);
  }
#else
  (void)owner;
  (void)pid;
#endif
  return shown;
}

int fitProcessWindows(void* display, long pid) {
  int shown = 0;
#if defined(HB_HAVE_X11)
  Display* d = static_cast<Display*>(display);
  if (!d || pid <= 0) return 0;
  // Each window once, as it first shows: the user may make it larger later.
  static long seenPid = 0;
  static std::vector<::Window> seen;
  if (pid != seenPid) {
    seenPid = pid;
    seen.clear();
  }
  XErrorHandler old = XSetErrorHandler(ignoreErrors);
  for (::Window w : processWindows(d, pid)) {
    if (!viewable(d, w)) continue;
    ++shown;
    if (std::find(seen.begin(), seen.end(), w) != seen.end()) continue;
    seen.push_back(w);
    fitIntoWorkArea(d, w);
  }
  XSync(d, False);
  XSetErrorHandler(old);
#else
  (void)display;
  (void)pid;
#endif
  return shown;
}

void raiseProcessWindows(SDL_Window* anyOfOurs, long pid) {
#if defined(HB_HAVE_X11)
  Display* d = nullptr;
  ::Window ours = 0;
  if (!onX11() || !x11Window(anyOfOurs, &d, &ours) || pid <= 0) return;
  for (::Window w : processWindows(d, pid)) {
    if (!viewable(d, w)) continue;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    // A window manager is asked; without one the window is raised and
    // focused here.
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // from an application
    e.xclient.data.l[1] = CurrentTime;
    e.xclient.data.l[2] = long(ours);
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    XSetErrorHandler(old);
  }
#else
  (void)anyOfOurs;
  (void)pid;
#endif
}

void installErrorHandler() {
#if defined(HB_HAVE_X11)
  static bool installed = false;
  if (installed || !onX11()) return;
  installed = true;
  XSetErrorHandler(reportOnce);
#endif
}

void reportHeldError() {
#if defined(HB_HAVE_X11)
  XErrorEvent e;
  Display* display;
  {
    std::lock_guard<std::mutex> hold(g_heldLock);
    if (!g_held) return;
    g_held = false;
    e = g_heldError;
    display = g_heldDisplay;
  }
  if (!isGoneWindow(e.resourceid)) report(display, &e);
#endif
}

int errorCount() {
  reportHeldError();
  return g_errors.load();
}

void showWithoutFocus(SDL_Window* w) {
#if defined(HB_HAVE_X11)
  Display* display = nullptr;
  ::Window window = 0;
  if (onX11() && x11Window(w, &display, &window)) {
    ::Window before = 0, after = 0;
    int revert = RevertToParent, ignored = 0;
    XGetInputFocus(display, &before, &revert);
    SDL_ShowWindow(w);
    XGetInputFocus(display, &after, &ignored);
    // Without a window manager SDL hands the window the focus: give it back.
    if (after != before && after == window) {
      XSetInputFocus(display, before, revert, CurrentTime);
      XFlush(display);
    }
    return;
  }
#endif
  SDL_ShowWindow(w);
}

void noteGoneWindow(unsigned long id) {
  g_gone[g_goneNext.fetch_add(1) % kGoneWindows].store(id);
}

void destroyGoneWindow(SDL_Window* w) {
#if defined(HB_HAVE_X11)
  Display* d = nullptr;
  ::Window xw = 0;
  if (onX11() && x11Window(w, &d, &xw)) {
    noteGoneWindow(xw);
    // SDL hides a window it still counts as shown before it destroys it,
    // and waits for the server to say the window was unmapped: it was
    // unmapped before it was destroyed, and that is said again here, or
    // the wait has no end.
    XEvent unmapped;
    memset(&unmapped, 0, sizeof unmapped);
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = d;
    unmapped.xunmap.event = xw;
    unmapped.xunmap.window = xw;
    XPutBackEvent(d, &unmapped);
    SDL_DestroyWindow(w);
    XSync(d, False);
    return;
  }
#endif
  SDL_DestroyWindow(w);
}

void* displayOf(SDL_Window* w) {
#if defined(HB_HAVE_X11)
  Display* d = nullptr;
  ::Window xw = 0;
  if (onX11() && x11Window(w, &d, &xw)) return d;
#else
  (void)w;
#endif
  return nullptr;
}

int connectionFd(void* display) {
#if defined(HB_HAVE_X11)
  if (display) return ConnectionNumber(static_cast<Display*>(display));
#else
  (void)display;
#endif
  return -1;
}

bool eventsWaiting(void* display) {
#if defined(HB_HAVE_X11)
  if (display) return XEventsQueued(static_cast<Display*>(display), QueuedAfterReading) > 0;
#else
  (void)display;
#endif
  return false;
}

unsigned long windowId(SDL_Window* w) {
#if defined(HB_HAVE_X11)
  Display* d = nullptr;
  ::Window xw = 0;
  if (onX11() && x11Window(w, &d, &xw)) return (unsigned long)xw;
#else
  (void)w;
#endif
  return 0;
}

void setWindowRole(SDL_Window* w, const WindowRole& role) {
#if defined(HB_HAVE_X11)
  Display* d = nullptr;
  ::Window xw = 0;
  if (!onX11() || !x11Window(w, &d, &xw)) return;
  auto atom = [d](const char* n) { return XInternAtom(d, n, False); };
  Atom type = atom(role.dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(d, xw, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  Display* od = nullptr;
  ::Window owner = 0;
  if (role.dialog && role.owner && x11Window(role.owner, &od, &owner) && owner != xw)
    XSetTransientForHint(d, xw, owner);
  else
    XDeleteProperty(d, xw, XA_WM_TRANSIENT_FOR);
  // The state the window starts with when it maps: SDL's (above others,
  // off the task bar) plus modal for a dialog.
  Atom stateAtom = atom("_NET_WM_STATE"), modal = atom("_NET_WM_STATE_MODAL");
  std::vector<Atom> state;
  {
    Atom t;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, xw, stateAtom, 0, 64, False, XA_ATOM, &t, &format, &n, &after, &data) ==
            Success &&
        data && format == 32)
      for (unsigned long i = 0; i < n; ++i) {
        Atom a = Atom(reinterpret_cast<unsigned long*>(data)[i]);
        if (a != modal) state.push_back(a);
      }
    if (data) XFree(data);
  }
  if (role.dialog) state.push_back(modal);
  XChangeProperty(d, xw, stateAtom, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(state.data()), int(state.size()));
  // The functions and buttons of the frame (the Motif hints every common
  // window manager reads): flags, functions, decorations, input mode, status.
  enum { kFuncResize = 2, kFuncMove = 4, kFuncMinimise = 8, kFuncMaximise = 16, kFuncClose = 32 };
  enum { kDecBorder = 2, kDecResize = 4, kDecTitle = 8, kDecMenu = 16, kDecMinimise = 32, kDecMaximise = 64 };
  const bool minimise = role.canMinimise && !role.dialog, maximise = role.canMaximise && !role.dialog;
  long hints[5] = {1 | 2, kFuncMove | kFuncClose, kDecBorder | kDecTitle | kDecMenu, 0, 0};
  if (role.canResize) {
    hints[1] |= kFuncResize;
    hints[2] |= kDecResize;
  }
  if (minimise) {
    hints[1] |= kFuncMinimise;
    hints[2] |= kDecMinimise;
  }
  if (maximise) {
    hints[1] |= kFuncMaximise;
    hints[2] |= kDecMaximise;
  }
  Atom motif = atom("_MOTIF_WM_HINTS");
  XChangeProperty(d, xw, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
  XFlush(d);
#else
  (void)w;
  (void)role;
#endif
}


bool focusElsewhere(const std::vector<SDL_Window*>& ours) {
#if defined(HB_HAVE_X11)
  Display* d = nullptr;
  std::vector<::Window> ids;
  for (SDL_Window* w : ours) {
    ::Window xw = 0;
    if (onX11() && x11Window(w, &d, &xw)) ids.push_back(xw);
  }
  if (!d) return false;
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot) return false;
  // The focus may be on a window inside one of ours: up to the root.
  for (::Window at = focus; at;) {
    for (::Window id : ids)
      if (at == id) return false;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, at, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == root) break;
    at = parent;
  }
  return true;
#else
  (void)ours;
  return false;
#endif
}

int copyNumber(const std::string& program) {
#if defined(HB_HAVE_X11)
  static int number = 0;
  if (number) return number;
  number = 1;
  if (!onX11()) return number;
  // A selection per copy number: the server gives each to one owner at a
  // time and frees it when its owner's connection closes.
  static Display* d = XOpenDisplay(nullptr);
  if (!d) return number;
  ::Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
  XGrabServer(d);  // no other copy between looking and taking
  for (int n = 1; n < 1000; ++n) {
    const std::string name = "_" + program + "_COPY_" + std::to_string(n);
    const Atom sel = XInternAtom(d, name.c_str(), False);
    if (XGetSelectionOwner(d, sel) != None) continue;
    XSetSelectionOwner(d, sel, owner, CurrentTime);
    number = n;
    break;
  }
  XUngrabServer(d);
  XSync(d, False);
  // The connection stays open, unread: nothing is ever sent to it but the
  // rare request for a selection it owns, which nobody asks for.
  return number;
#else
  (void)program;
  return 1;
#endif
}

}  // namespace x11
}  // namespace plat
