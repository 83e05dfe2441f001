#include "x11_desktop.h"

#include "desktop_scale.h"
#include "x11_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "app.h"
#include "drag.h"
#include "event.h"
#include "file_icons.h"
#include "gestures.h"
#include "view.h"
#include "window.h"

// The X headers last: their macros (None, Above...) would clash with names
// in the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <X11/extensions/shape.h>

namespace plat {

namespace {

using XWin = ::Window;

const long kXdndVersion = 5;

// file:// URIs with the bytes that URIs may not hold written as %XX.
std::string fileUri(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (isalnum(c) || strchr("/-_.~!$&'()*+,;=:@", c)) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The path of a file:// URI ("file:///p" or "file://host/p"), "" otherwise.
std::string uriPath(const std::string& uri) {
  if (uri.compare(0, 7, "file://") != 0) return "";
  size_t slash = uri.find('/', 7);
  if (slash == std::string::npos) return "";
  std::string out;
  for (size_t i = slash; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && isxdigit((unsigned char)uri[i + 1]) &&
        isxdigit((unsigned char)uri[i + 2])) {
      out += char(strtol(uri.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

std::vector<std::string> parseUriList(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::string p = uriPath(line);
    if (!p.empty()) out.push_back(p);
  }
  return out;
}

}  // namespace

uint32_t modifiersFromX(unsigned state) {
  uint32_t f = 0;
  if (state & ShiftMask) f |= kModShift;
  if (state & ControlMask) f |= kModCommand;  // as the presenter maps the keys
  if (state & Mod4Mask) f |= kModControl;
  if (state & Mod1Mask) f |= kModOption;
  if (state & LockMask) f |= kModCapsLock;
  return f;
}

namespace {

class X11DesktopImpl : public X11Desktop {
public:
  X11DesktopImpl(Lookup lookup, Repaint repaint, Pressed pressed, Covered covered, Gone gone)
      : m_lookup(std::move(lookup)),
        m_repaint(std::move(repaint)),
        m_pressed(std::move(pressed)),
        m_covered(std::move(covered)),
        m_gone(std::move(gone)) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(&X11DesktopImpl::watch, this);
  }

  ~X11DesktopImpl() override {
    SDL_DelEventWatch(&X11DesktopImpl::watch, this);
    if (m_dpy && m_helper) XDestroyWindow(m_dpy, m_helper);
    if (m_dpy) XFlush(m_dpy);
  }

  void windowCreated(SDL_Window* sw) override {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sw, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (!m_dpy) start(info.info.x11.display);
    XWin xw = info.info.x11.window;
    m_windows[xw] = sw;
    // Whether other windows cover it all, which SDL does not ask for.
    XWindowAttributes a;
    if (XGetWindowAttributes(m_dpy, xw, &a)) XSelectInput(m_dpy, xw, a.your_event_mask | VisibilityChangeMask);
#ifdef XI_GesturePinchBegin
    if (m_xiGestures)
      addXiEvents(xw, {XI_GesturePinchBegin, XI_GesturePinchUpdate, XI_GesturePinchEnd, XI_GestureSwipeBegin,
                       XI_GestureSwipeUpdate, XI_GestureSwipeEnd});
#endif
  }

  void windowDestroyed(SDL_Window* sw) override {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it)
      if (it->second == sw) {
        if (m_in.target == it->first) m_in = Incoming();
        m_windows.erase(it);
        return;
      }
  }

  bool runFileDrag(const FileDrag& drag, SDL_Window* from) override;
  void imageStart(const FileDrag& drag, XWin fromX, SDL_Window* from, int* x, int* y);

  bool pointerOutside(int* x, int* y) override {
    if (!m_dpy) return false;
    XWin root = 0, top = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &top, x, y, &wx, &wy, &mask)) return false;
    for (const auto& it : m_windows)
      if (top && topOf(it.first) == top) return false;
    return true;
  }

  bool pointer(int* x, int* y) override {
    if (!m_dpy) return false;
    XWin root = 0, top = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    return XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &top, x, y, &wx, &wy, &mask) != 0;
  }

  void runPending() override {
    // One at a time: an action may run a nested loop that comes back here.
    while (!m_pending.empty()) {
      std::function<void()> f = std::move(m_pending.front());
      m_pending.pop_front();
      f();
    }
  }

private:
  struct Incoming {
    XWin source = 0, target = 0;
    std::vector<Atom> types;
    bool fromUs = false;
    bool asked = false, answered = false;
    std::vector<std::string> files;
    double askedAt = 0;
    bool havePosition = false;
    int x = 0, y = 0;  // last position, window pixels
    // Our last answer to the source: SDL accepts every drag of files, so
    // ours follows each of its answers, and a refused drop is told before
    // SDL takes it.
    bool answeredSource = false, accepting = false;
  };

  struct Outgoing {
    bool active = false;
    FileDrag drag;
    std::vector<Atom> types;
    XWin target = 0;
    long version = 0;
    bool accepted = false, waitingStatus = false, moved = false;
    bool released = false, dropped = false, finished = false;
    int rx = 0, ry = 0;
    Time time = CurrentTime;
    std::string tempFolder;
    std::vector<std::string> promisedPaths;  // written for text/uri-list
    std::string name;                        // of the promised file
    bool finishedOk = false;                 // the target took the drop
    // Escape was pressed: the drag ends where it is and nothing is dropped.
    bool cancelled = false;
    // The drag image: where it started (root), and the pointer's place on it.
    XWin image = 0;
    Pixmap imagePixels = 0;
    int startX = 0, startY = 0, grabX = 0, grabY = 0;
  };

  static int watch(void* self, SDL_Event* e) {
    if (e->type != SDL_SYSWMEVENT || !e->syswm.msg || e->syswm.msg->subsystem != SDL_SYSWM_X11)
      return 0;
    static_cast<X11DesktopImpl*>(self)->handle(e->syswm.msg->msg.x11.event);
    return 0;
  }

  void start(Display* dpy) {
    m_dpy = dpy;
    auto atom = [&](const char* n) { return XInternAtom(dpy, n, False); };
    A.aware = atom("XdndAware");
    A.enter = atom("XdndEnter");
    A.position = atom("XdndPosition");
    A.status = atom("XdndStatus");
    A.leave = atom("XdndLeave");
    A.drop = atom("XdndDrop");
    A.finished = atom("XdndFinished");
    A.selection = atom("XdndSelection");
    A.typeList = atom("XdndTypeList");
    A.actionCopy = atom("XdndActionCopy");
    A.directSave = atom("XdndDirectSave0");
    A.uriList = atom("text/uri-list");
    A.textPlain = atom("text/plain");
    A.targets = atom("TARGETS");
    A.incoming = atom("HARSHBLOOM_XDND_IN");
    XSetWindowAttributes a;
    memset(&a, 0, sizeof a);
    a.override_redirect = True;
    // Source of our drags and requestor of incoming drags' data: not an SDL
    // window, so SDL's own selection answers never get in the way.
    m_helper = XCreateWindow(dpy, DefaultRootWindow(dpy), -100, -100, 1, 1, 0, CopyFromParent,
                             InputOnly, CopyFromParent, CWOverrideRedirect, &a);
    // Changes of the desktop's settings, beside what SDL asks of the root.
    XWindowAttributes root;
    if (XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root))
      XSelectInput(dpy, DefaultRootWindow(dpy), root.your_event_mask | PropertyChangeMask);
    int ev, err;
    if (XQueryExtension(dpy, "XInputExtension", &m_xiOpcode, &ev, &err)) {
      int major = 2, minor = 4;
      if (XIQueryVersion(dpy, &major, &minor) == Success && major >= 2) {
        // Presses anywhere on the screen: raw events reach every client
        // that asks for them on the root window.
        addXiEvents(DefaultRootWindow(dpy), {XI_RawButtonPress});
        m_xiGestures = major > 2 || minor >= 4;
      }
    }
  }

  // The child of the root window that holds w: w itself, or the frame a
  // window manager put around it.
  XWin topOf(XWin w) {
    for (;;) {
      XWin root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(m_dpy, w, &root, &parent, &children, &n)) return w;
      if (children) XFree(children);
      if (!parent || parent == root) return w;
      w = parent;
    }
  }

  void addXiEvents(XWin w, std::initializer_list<int> types) {
    // Added to whatever SDL selected on the window.
    int n = 0;
    XIEventMask* old = XIGetSelectedEvents(m_dpy, w, &n);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)];
    memset(bits, 0, sizeof bits);
    for (int i = 0; old && i < n; ++i)
      if (old[i].deviceid == XIAllMasterDevices)
        memcpy(bits, old[i].mask, std::min(size_t(old[i].mask_len), sizeof bits));
    if (old) XFree(old);
    for (int t : types) XISetMask(bits, t);
    XIEventMask m;
    m.deviceid = XIAllMasterDevices;
    m.mask_len = sizeof bits;
    m.mask = bits;
    XISelectEvents(m_dpy, w, &m, 1);
  }

  // Program window, strip and window base point of window pixels (x, y) of
  // an SDL window's X window; null when it is none of ours.
  Window* windowAt(XWin xw, int x, int y, Point* base) {
    auto it = m_windows.find(xw);
    if (it == m_windows.end()) return nullptr;
    int strip = 0;
    Window* w = m_lookup(it->second, &strip);
    if (!w) return nullptr;
    *base = {double(x), w->frame().h - double(y - strip)};
    return y >= strip ? w : nullptr;
  }

  void handle(XEvent& ev) {
    if (!m_dpy) return;
    switch (ev.type) {
      case GenericEvent: handleGeneric(ev.xcookie); return;
      case ClientMessage: handleClientMessage(ev.xclient); return;
      case VisibilityNotify:
      case UnmapNotify: {
        // Unmapped, it is covered by nothing: the next mapping tells anew.
        const XWin xw = ev.type == UnmapNotify ? ev.xunmap.window : ev.xvisibility.window;
        auto it = m_windows.find(xw);
        if (it == m_windows.end() || !m_covered) return;
        SDL_Window* sw = it->second;
        const bool all = ev.type == VisibilityNotify && ev.xvisibility.state == VisibilityFullyObscured;
        m_pending.push_back([this, sw, all] { m_covered(sw, all); });
        return;
      }
      case DestroyNotify: {
        // Destroyed by another client: the program destroys its own only
        // at its end, after the desktop layer is gone.
        auto it = m_windows.find(ev.xdestroywindow.window);
        if (it == m_windows.end() || ev.xdestroywindow.event != ev.xdestroywindow.window) return;
        SDL_Window* sw = it->second;
        x11::noteGoneWindow(it->first);
        if (m_in.target == it->first) m_in = Incoming();
        m_windows.erase(it);
        if (m_gone) m_pending.push_back([this, sw] { m_gone(sw); });
        return;
      }
      case SelectionNotify:
        if (ev.xselection.requestor == m_helper) incomingData(ev.xselection);
        return;
      case PropertyNotify:
        // The desktop's settings changed (its scale, Xft.dpi, among them).
        if (ev.xproperty.window == DefaultRootWindow(m_dpy) && ev.xproperty.atom == XA_RESOURCE_MANAGER)
          m_pending.push_back([this] { desktopResourcesChanged(desktopResources(m_dpy)); });
        return;
      case SelectionRequest:
        if (ev.xselectionrequest.owner == m_helper) {
          XSelectionRequestEvent req = ev.xselectionrequest;
          // Writing a promised file may ask the user: not inside SDL's pump.
          m_pending.push_back([this, req] { answerRequest(req); });
        }
        return;
      case MotionNotify:
        if (m_out.active) {
          m_out.rx = ev.xmotion.x_root;
          m_out.ry = ev.xmotion.y_root;
          m_out.time = ev.xmotion.time;
          m_out.moved = true;
        }
        return;
      case ButtonRelease:
        if (m_out.active && ev.xbutton.button <= 3) {
          m_out.rx = ev.xbutton.x_root;
          m_out.ry = ev.xbutton.y_root;
          m_out.time = ev.xbutton.time;
          m_out.released = true;
        }
        return;
      default: return;
    }
  }

  void handleGeneric(XGenericEventCookie& c) {
    if (c.extension != m_xiOpcode || !c.data) return;
    // A button (not a wheel's step) anywhere.
    if (c.evtype == XI_RawButtonPress && static_cast<XIRawEvent*>(c.data)->detail <= 3) {
      m_pending.push_back([this] { m_pressed(); });
      return;
    }
#ifdef XI_GesturePinchBegin
    if (!m_xiGestures) return;
    if (c.evtype >= XI_GesturePinchBegin && c.evtype <= XI_GesturePinchEnd) {
      auto* g = static_cast<XIGesturePinchEvent*>(c.data);
      Point at;
      Window* w = windowAt(g->event, int(g->event_x), int(g->event_y), &at);
      int type = c.evtype;
      double scale = g->scale, angle = g->delta_angle;
      uint32_t mods = modifiersFromX(unsigned(g->mods.effective));
      Ref<Window> hold(w);
      m_pending.push_back([this, hold, at, type, scale, angle, mods] {
        if (type == XI_GesturePinchBegin) m_touchpad.pinchBegin();
        else if (hold && !hold->isClosed()) m_touchpad.pinchUpdate(hold.get(), at, scale, angle, mods);
      });
    } else if (c.evtype >= XI_GestureSwipeBegin && c.evtype <= XI_GestureSwipeEnd) {
      auto* g = static_cast<XIGestureSwipeEvent*>(c.data);
      Point at;
      Window* w = windowAt(g->event, int(g->event_x), int(g->event_y), &at);
      int type = c.evtype;
      double dx = g->delta_x, dy = g->delta_y;
      bool cancelled = (g->flags & XIGestureSwipeEventCancelled) != 0;
      uint32_t mods = modifiersFromX(unsigned(g->mods.effective));
      Ref<Window> hold(w);
      m_pending.push_back([this, hold, at, type, dx, dy, cancelled, mods] {
        if (type == XI_GestureSwipeBegin) m_touchpad.swipeBegin();
        else if (type == XI_GestureSwipeUpdate) m_touchpad.swipeUpdate(dx, dy);
        else if (hold && !hold->isClosed()) m_touchpad.swipeEnd(hold.get(), at, cancelled, mods);
      });
    }
#else
    (void)c;
#endif
  }

  void sendClient(XWin to, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = m_dpy;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(m_dpy, to, False, NoEventMask, &e);
  }

  // --- drags coming in: SDL answers the source and reports the drop; the
  // steps before it go to the drag destination from here.

  void handleClientMessage(const XClientMessageEvent& m) {
    if (m.window == m_helper) {
      outgoingReply(m);
      return;
    }
    if (!m_windows.count(m.window)) return;
    if (m.message_type == A.enter) {
      m_in = Incoming();
      m_in.source = XWin(m.data.l[0]);
      m_in.target = m.window;
      m_in.fromUs = m_in.source == m_helper;
      if (m.data.l[1] & 1) {
        m_in.types = typeList(m_in.source);
      } else {
        for (int i = 2; i < 5; ++i)
          if (m.data.l[i]) m_in.types.push_back(Atom(m.data.l[i]));
      }
      return;
    }
    if (m_in.target != m.window || XWin(m.data.l[0]) != m_in.source) return;
    if (m.message_type == A.position) {
      int rx = int((unsigned long)m.data.l[2] >> 16), ry = int(m.data.l[2] & 0xFFFF);
      XWin child;
      XTranslateCoordinates(m_dpy, DefaultRootWindow(m_dpy), m.window, rx, ry, &m_in.x, &m_in.y, &child);
      m_in.havePosition = true;
      if (!m_in.fromUs && !m_in.asked && hasType(m_in.types, A.uriList)) {
        // The names of the files, for the destination to look at before the
        // drop (asked once; the answer comes as a SelectionNotify).
        m_in.asked = true;
        m_in.askedAt = app().now();
        XDeleteProperty(m_dpy, m_helper, A.incoming);
        XConvertSelection(m_dpy, A.selection, A.uriList, A.incoming, m_helper, Time(m.data.l[3]));
        XFlush(m_dpy);
      }
      // Until the names of the files come, the source only hears whether a
      // view there takes drops.
      queueMoved(!(m_in.asked && !m_in.answered && app().now() - m_in.askedAt < 0.5));
      return;
    }
    if (m.message_type == A.leave) {
      m_in = Incoming();
      m_pending.push_back([] { dragCancelled(); });
      return;
    }
    if (m.message_type == A.drop) {
      // Refused: the source hears so first, whatever SDL then says.
      if (m_in.answeredSource && !m_in.accepting) sendClient(m_in.source, A.finished, long(m_in.target), 0, 0, 0, 0);
      m_in.target = 0;  // SDL takes it from here
    }
  }

  // Tells the source whether the drop would be taken where the pointer is.
  void answerSource(XWin source, XWin target, bool accept) {
    if (m_in.source != source || m_in.target != target) return;
    m_in.answeredSource = true;
    m_in.accepting = accept;
    sendClient(source, A.status, long(target), accept ? 1 : 0, 0, 0, accept ? long(A.actionCopy) : 0);
    XFlush(m_dpy);
  }

  void incomingData(const XSelectionEvent& s) {
    if (s.property != A.incoming || !m_in.asked || m_in.answered) return;
    m_in.answered = true;
    if (s.property != None) m_in.files = parseUriList(readProperty(m_helper, A.incoming));
    XDeleteProperty(m_dpy, m_helper, A.incoming);
    if (m_in.havePosition) queueMoved();
  }

  void queueMoved(bool filesKnown = true) {
    Point at;
    Window* w = windowAt(m_in.target, m_in.x, m_in.y, &at);
    DraggingInfo d;
    d.window = w;
    d.location = at;
    if (m_in.fromUs && m_out.active) {
      d.files = m_out.drag.files;
      d.source = m_out.drag.view;
      if (!m_out.drag.promisedTypes.empty()) {
        d.promised = {m_out.name};
        d.writePromised = m_out.drag.writePromised;
      }
    } else {
      d.files = m_in.files;
    }
    Ref<Window> hold(w);
    const XWin source = m_in.source, target = m_in.target;
    m_pending.push_back([this, hold, d, source, target, filesKnown] {
      const bool live = hold && !hold->isClosed();
      if (!filesKnown) return answerSource(source, target, live && takesDropsAt(d));
      unsigned op = kDragOperationNone;
      if (live) op = dragMoved(d);
      else dragCancelled();
      answerSource(source, target, op != kDragOperationNone);
    });
  }

  // --- drags going out

  void outgoingReply(const XClientMessageEvent& m) {
    if (!m_out.active || XWin(m.data.l[0]) != m_out.target) return;
    if (m.message_type == A.status) {
      m_out.waitingStatus = false;
      m_out.accepted = (m.data.l[1] & 1) != 0;
    } else if (m.message_type == A.finished) {
      m_out.finished = true;
      // Before version 5 a finished drop says nothing more: it was taken.
      m_out.finishedOk = m_out.version < 5 || (m.data.l[1] & 1) != 0;
    }
  }

  // The XDND-aware window under a root point, and its protocol version.
  // Our own windows of the drag (the helper, the drag image under the
  // pointer) are looked through.
  XWin findTarget(int rx, int ry, long* version) {
    XWin root = DefaultRootWindow(m_dpy), w = topLevelAt(rx, ry);
    for (int depth = 0; w && depth < 32; ++depth) {
      Atom type;
      int format;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(m_dpy, w, A.aware, 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data) ==
              Success &&
          data && n == 1) {
        *version = long(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        return *version >= 3 ? w : 0;
      }
      if (data) XFree(data);
      int x, y;
      XWin child = None;
      if (!XTranslateCoordinates(m_dpy, root, w, rx, ry, &x, &y, &child)) return 0;
      w = child;
    }
    return 0;
  }

  // The frontmost mapped child of the root at a root point, not ours.
  XWin topLevelAt(int rx, int ry) {
    XWin root = DefaultRootWindow(m_dpy), parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(m_dpy, root, &root, &parent, &children, &n)) return 0;
    XWin found = 0;
    for (unsigned i = n; i-- > 0 && !found;) {
      XWin c = children[i];
      if (c == m_helper || c == m_out.image) continue;
      XWindowAttributes a;
      if (!XGetWindowAttributes(m_dpy, c, &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
      if (rx >= a.x && ry >= a.y && rx < a.x + a.width + 2 * a.border_width &&
          ry < a.y + a.height + 2 * a.border_width)
        found = c;
    }
    if (children) XFree(children);
    return found;
  }

  // --- the drag image: a window of its own above everything, which the
  // pointer's events pass through.

  void showImage(const Bitmap& picture, int x, int y) {
    const int w = picture.width(), h = picture.height();
    const int screen = DefaultScreen(m_dpy);
    Visual* visual = DefaultVisual(m_dpy, screen);
    if (w < 1 || h < 1 || DefaultDepth(m_dpy, screen) < 24 || visual->c_class != TrueColor) return;
    XWin root = DefaultRootWindow(m_dpy);
    // Pixels with their partial transparency laid over a light ground; the
    // mostly transparent ones are cut away by the shape.
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        uint32_t p = picture.row(r)[c], a = p >> 24;
        uint32_t out = 0;
        for (int sh = 0; sh < 24; sh += 8) {
          uint32_t v = (p >> sh) & 0xFF;
          out |= ((v * a + 0xF0 * (255 - a)) / 255) << sh;
        }
        px[size_t(r) * size_t(w) + size_t(c)] = out;
      }
    XImage* img = XCreateImage(m_dpy, visual, unsigned(DefaultDepth(m_dpy, screen)), ZPixmap, 0,
                               reinterpret_cast<char*>(px.data()), unsigned(w), unsigned(h), 32, w * 4);
    if (!img) return;
    m_out.imagePixels = XCreatePixmap(m_dpy, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(m_dpy, screen)));
    GC gc = XCreateGC(m_dpy, m_out.imagePixels, 0, nullptr);
    XPutImage(m_dpy, m_out.imagePixels, gc, img, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(m_dpy, gc);
    img->data = nullptr;  // ours
    XDestroyImage(img);
    XSetWindowAttributes a;
    memset(&a, 0, sizeof a);
    a.override_redirect = True;
    a.background_pixmap = m_out.imagePixels;
    a.save_under = True;
    m_out.image = XCreateWindow(m_dpy, root, x, y, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWSaveUnder, &a);
    Atom type = XInternAtom(m_dpy, "_NET_WM_WINDOW_TYPE_DND", False);
    XChangeProperty(m_dpy, m_out.image, XInternAtom(m_dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    int ev, err;
    if (XShapeQueryExtension(m_dpy, &ev, &err)) {
      Pixmap mask = XCreatePixmap(m_dpy, root, unsigned(w), unsigned(h), 1);
      GC mgc = XCreateGC(m_dpy, mask, 0, nullptr);
      XSetForeground(m_dpy, mgc, 0);
      XFillRectangle(m_dpy, mask, mgc, 0, 0, unsigned(w), unsigned(h));
      XSetForeground(m_dpy, mgc, 1);
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          if ((picture.row(r)[c] >> 24) >= 0x60) XDrawPoint(m_dpy, mask, mgc, c, r);
      XFreeGC(m_dpy, mgc);
      XShapeCombineMask(m_dpy, m_out.image, ShapeBounding, 0, 0, mask, ShapeSet);
      XFreePixmap(m_dpy, mask);
      // No input at all: the window under the image gets the pointer.
      XShapeCombineRectangles(m_dpy, m_out.image, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
    XMapRaised(m_dpy, m_out.image);
    XFlush(m_dpy);
  }

  void moveImage(int x, int y) {
    if (!m_out.image) return;
    XMoveWindow(m_dpy, m_out.image, x, y);
    XRaiseWindow(m_dpy, m_out.image);
  }

  // Windows of ours the moving image uncovered are shown again at once;
  // their other window events wait for the loop, in their order.
  void repaintUncovered() {
    if (!m_repaint) return;
    SDL_Event evs[64];
    int n = SDL_PeepEvents(evs, 64, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    std::vector<SDL_Event> keep;
    std::vector<Uint32> exposed;
    for (int i = 0; i < n; ++i) {
      if (evs[i].window.event == SDL_WINDOWEVENT_EXPOSED) {
        if (std::find(exposed.begin(), exposed.end(), evs[i].window.windowID) == exposed.end())
          exposed.push_back(evs[i].window.windowID);
      } else {
        keep.push_back(evs[i]);
      }
    }
    if (!keep.empty()) SDL_PeepEvents(keep.data(), int(keep.size()), SDL_ADDEVENT, 0, 0);
    for (Uint32 id : exposed)
      if (SDL_Window* sw = SDL_GetWindowFromID(id)) m_repaint(sw);
  }

  // The user cancels the drag with Escape: typed into one of our windows,
  // or held down wherever the keyboard focus is. Keys typed while the drag
  // runs go nowhere else.
  bool escapePressed() {
    bool escape = false;
    SDL_Event keys[32];
    int n;
    while ((n = SDL_PeepEvents(keys, 32, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN)) > 0)
      for (int i = 0; i < n; ++i) escape = escape || keys[i].key.keysym.sym == SDLK_ESCAPE;
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    const KeyCode code = XKeysymToKeycode(m_dpy, XK_Escape);
    char down[32];
    if (code && XQueryKeymap(m_dpy, down) && ((down[code / 8] >> (code % 8)) & 1)) escape = true;
    return escape;
  }

  bool buttonsDown(XWin w) {
    XWin root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(m_dpy, w, &root, &child, &rx, &ry, &wx, &wy, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
  }

  // A refused or cancelled drop: the image glides back to where it started
  // (a quarter of a second, eased), then goes.
  void slideBackAndHide() {
    if (!m_out.image) return;
    XWindowAttributes a;
    int x0 = m_out.rx - m_out.grabX, y0 = m_out.ry - m_out.grabY;
    if (XGetWindowAttributes(m_dpy, m_out.image, &a)) {
      x0 = a.x;
      y0 = a.y;
    }
    const int steps = 15;
    for (int i = 1; i <= steps; ++i) {
      double t = double(i) / steps, e = 1 - (1 - t) * (1 - t);
      moveImage(int(x0 + (m_out.startX - x0) * e + 0.5), int(y0 + (m_out.startY - y0) * e + 0.5));
      XFlush(m_dpy);
      SDL_Delay(17);
      SDL_PumpEvents();
      repaintUncovered();
    }
    hideImage();
  }

  void hideImage() {
    if (m_out.image) XDestroyWindow(m_dpy, m_out.image);
    if (m_out.imagePixels) XFreePixmap(m_dpy, m_out.imagePixels);
    m_out.image = 0;
    m_out.imagePixels = 0;
    XSync(m_dpy, False);
    SDL_PumpEvents();
    repaintUncovered();
  }

  void sendPosition() {
    sendClient(m_out.target, A.position, long(m_helper), 0, (long(m_out.rx) << 16) | (m_out.ry & 0xFFFF),
               long(m_out.time), long(A.actionCopy));
    m_out.waitingStatus = true;
    m_out.moved = false;
  }

  void stepOutgoing() {
    if (!m_out.moved || m_out.dropped) return;
    moveImage(m_out.rx - m_out.grabX, m_out.ry - m_out.grabY);
    long version = 0;
    XWin t = findTarget(m_out.rx, m_out.ry, &version);
    if (t != m_out.target) {
      if (m_out.target) sendClient(m_out.target, A.leave, long(m_helper), 0, 0, 0, 0);
      m_out.target = t;
      m_out.version = std::min(version, kXdndVersion);
      m_out.accepted = m_out.waitingStatus = false;
      if (t) {
        long more = m_out.types.size() > 3 ? 1 : 0;
        long tl[3] = {0, 0, 0};
        for (size_t i = 0; i < 3 && i < m_out.types.size(); ++i) tl[i] = long(m_out.types[i]);
        sendClient(t, A.enter, long(m_helper), (m_out.version << 24) | more, tl[0], tl[1], tl[2]);
      }
    }
    if (m_out.target && !m_out.waitingStatus) sendPosition();
    XFlush(m_dpy);
  }

  void answerRequest(const XSelectionRequestEvent& req) {
    XEvent r;
    memset(&r, 0, sizeof r);
    r.xselection.type = SelectionNotify;
    r.xselection.display = m_dpy;
    r.xselection.requestor = req.requestor;
    r.xselection.selection = req.selection;
    r.xselection.target = req.target;
    r.xselection.time = req.time;
    r.xselection.property = None;
    Atom prop = req.property != None ? req.property : req.target;
    if (m_out.active && req.selection == A.selection) {
      if (req.target == A.targets) {
        std::vector<Atom> t = m_out.types;
        t.push_back(A.targets);
        XChangeProperty(m_dpy, req.requestor, prop, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(t.data()), int(t.size()));
        r.xselection.property = prop;
      } else if (req.target == A.uriList || req.target == A.textPlain) {
        std::string text;
        for (const std::string& p : outgoingPaths()) text += (req.target == A.uriList ? fileUri(p) : p) + "\r\n";
        if (!text.empty()) {
          XChangeProperty(m_dpy, req.requestor, prop, req.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
          r.xselection.property = prop;
        }
      } else if (req.target == A.directSave && !m_out.drag.promisedTypes.empty()) {
        // The target named the file it wants in our XdndDirectSave0
        // property: the promised file is written into that folder.
        std::string where = uriPath(readProperty(m_helper, A.directSave));
        std::string answer = "E";
        size_t slash = where.find_last_of('/');
        if (slash != std::string::npos && m_out.drag.writePromised) {
          std::string folder = slash == 0 ? "/" : where.substr(0, slash);
          if (!m_out.drag.writePromised(folder).empty()) answer = "S";
        }
        XChangeProperty(m_dpy, req.requestor, prop, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(answer.data()), int(answer.size()));
        r.xselection.property = prop;
      }
    }
    XSendEvent(m_dpy, req.requestor, False, NoEventMask, &r);
    XFlush(m_dpy);
  }

  // The paths a text/uri-list names: the files, or a promised file written
  // once into a folder of our own.
  std::vector<std::string> outgoingPaths() {
    if (!m_out.drag.files.empty()) return m_out.drag.files;
    if (m_out.drag.promisedTypes.empty() || !m_out.drag.writePromised) return {};
    if (m_out.promisedPaths.empty()) {
      const char* tmp = getenv("TMPDIR");
      std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/harshbloom-drag-XXXXXX";
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back(0);
      if (!mkdtemp(buf.data())) return {};
      m_out.tempFolder = buf.data();
      for (const std::string& n : m_out.drag.writePromised(m_out.tempFolder))
        m_out.promisedPaths.push_back(n.find('/') == std::string::npos ? m_out.tempFolder + "/" + n : n);
    }
    return m_out.promisedPaths;
  }

  std::string readProperty(XWin w, Atom prop) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(m_dpy, w, prop, 0, 1 << 20, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 8)
      out.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return out;
  }

  std::vector<Atom> typeList(XWin w) {
    std::vector<Atom> out;
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_dpy, w, A.typeList, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) ==
            Success &&
        data && format == 32)
      for (unsigned long i = 0; i < n; ++i) out.push_back(Atom(reinterpret_cast<unsigned long*>(data)[i]));
    if (data) XFree(data);
    return out;
  }

  static bool hasType(const std::vector<Atom>& types, Atom a) {
    for (Atom t : types)
      if (t == a) return true;
    return false;
  }

  Lookup m_lookup;
  Repaint m_repaint;
  Pressed m_pressed;
  Covered m_covered;
  Gone m_gone;
  Display* m_dpy = nullptr;
  XWin m_helper = 0;
  std::map<XWin, SDL_Window*> m_windows;
  int m_xiOpcode = -1;
  bool m_xiGestures = false;
  TouchpadGestures m_touchpad;
  Incoming m_in;
  Outgoing m_out;
  std::deque<std::function<void()>> m_pending;
  struct Atoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, typeList, actionCopy;
    Atom directSave, uriList, textPlain, targets, incoming;
  } A{};
};

void X11DesktopImpl::imageStart(const FileDrag& drag, XWin fromX, SDL_Window* from, int* x, int* y) {
  // The rectangle's top-left corner: view -> window base -> SDL window
  // pixels (below the menu strip) -> root.
  int strip = 0;
  Window* w = m_lookup(from, &strip);
  View* v = drag.view;
  int px = 0, py = 0;
  if (w && v && v->window() == w) {
    Point a = v->convertToWindow({drag.from.x, drag.from.y});
    Point b = v->convertToWindow({drag.from.maxX(), drag.from.maxY()});
    px = int(std::min(a.x, b.x));
    py = strip + int(w->frame().h - std::max(a.y, b.y));
  }
  XWin child;
  if (!XTranslateCoordinates(m_dpy, fromX, DefaultRootWindow(m_dpy), px, py, x, y, &child)) {
    *x = m_out.rx;
    *y = m_out.ry;
  }
}

bool X11DesktopImpl::runFileDrag(const FileDrag& drag, SDL_Window* from) {
  if (!m_dpy || m_out.active) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(from, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWin fromX = info.info.x11.window;
  m_out = Outgoing();
  m_out.drag = drag;
  if (!drag.promisedTypes.empty()) {
    // The promised file's name: what the pending drag will write.
    m_out.name = drag.promisedName.empty() ? "untitled" : drag.promisedName;
    m_out.types = {A.directSave, A.uriList, A.textPlain};
  } else {
    if (drag.files.empty()) return false;
    m_out.types = {A.uriList, A.textPlain};
  }
  XSetSelectionOwner(m_dpy, A.selection, m_helper, CurrentTime);
  if (XGetSelectionOwner(m_dpy, A.selection) != m_helper) return false;
  XChangeProperty(m_dpy, m_helper, A.typeList, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(m_out.types.data()), int(m_out.types.size()));
  if (!m_out.name.empty())
    XChangeProperty(m_dpy, m_helper, A.directSave, A.textPlain, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(m_out.name.data()), int(m_out.name.size()));
  // The pointer's events come to the window the drag started from, wherever
  // the pointer goes, until the button is released.
  if (XGrabPointer(m_dpy, fromX, False, ButtonReleaseMask | PointerMotionMask | ButtonMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
    return false;
  m_out.active = true;
  {
    XWin root, child;
    int wx, wy;
    unsigned mask = 0;
    XQueryPointer(m_dpy, fromX, &root, &child, &m_out.rx, &m_out.ry, &wx, &wy, &mask);
    m_out.moved = true;
    // Already released before the drag could start: nothing is dragged.
    if (!(mask & (Button1Mask | Button2Mask | Button3Mask))) m_out.released = true;
  }
  if (!m_out.released) {
    // The image starts on the rectangle the drag came from, and keeps the
    // pointer where it took hold of it.
    int sx = 0, sy = 0;
    imageStart(drag, fromX, from, &sx, &sy);
    m_out.startX = sx;
    m_out.startY = sy;
    m_out.grabX = m_out.rx - sx;
    m_out.grabY = m_out.ry - sy;
    const std::vector<std::string>& names = drag.files.empty() ? std::vector<std::string>{m_out.name} : drag.files;
    showImage(drag.image.width() > 0 ? drag.image : systemIconForFiles(names), sx, sy);
  }
  XFlush(m_dpy);
  double releasedAt = 0;
  for (;;) {
    SDL_PumpEvents();
    // The drag takes the pointer's and the keyboard's events, as a drag
    // session does.
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    SDL_FlushEvent(SDL_SYSWMEVENT);
    const bool escape = escapePressed();
    repaintUncovered();
    runPending();
    if (!m_out.released && escape) {
      m_out.cancelled = true;
      m_out.released = true;
    }
    if (!m_out.released) {
      stepOutgoing();
    } else if (!m_out.dropped) {
      // Cancelled with the button still held: the grab stays until it is
      // let go, or the window system's button state and ours part ways.
      if (!m_out.cancelled) XUngrabPointer(m_dpy, CurrentTime);
      m_out.dropped = true;
      releasedAt = app().now();
      if (m_out.target && m_out.accepted && !m_out.cancelled) {
        sendClient(m_out.target, A.drop, long(m_helper), 0, long(m_out.time), 0, 0);
      } else {
        if (m_out.target) sendClient(m_out.target, A.leave, long(m_helper), 0, 0, 0, 0);
        m_out.finished = true;
        m_out.finishedOk = false;
      }
      XFlush(m_dpy);
    }
    // A target that never answers does not hold the program for long.
    if (m_out.finished || (m_out.dropped && app().now() - releasedAt > 10)) break;
    SDL_Delay(4);
  }
  if (m_out.finished && m_out.finishedOk)
    hideImage();
  else
    slideBackAndHide();
  if (m_out.cancelled) {
    const double since = app().now();
    while (buttonsDown(fromX) && app().now() - since < 30) {
      SDL_PumpEvents();
      SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
      SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
      SDL_FlushEvent(SDL_SYSWMEVENT);
      repaintUncovered();
      SDL_Delay(4);
    }
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    XUngrabPointer(m_dpy, CurrentTime);
  }
  runPending();
  m_out.active = false;
  if (XGetSelectionOwner(m_dpy, A.selection) == m_helper) XSetSelectionOwner(m_dpy, A.selection, None, CurrentTime);
  XFlush(m_dpy);
  return true;
}

}  // namespace

X11Desktop* createX11Desktop(X11Desktop::Lookup lookup, X11Desktop::Repaint repaint,
                             X11Desktop::Pressed pressed, X11Desktop::Covered covered,
                             X11Desktop::Gone gone) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0) return nullptr;
  return new X11DesktopImpl(std::move(lookup), std::move(repaint), std::move(pressed), std::move(covered),
                            std::move(gone));
}

}  // namespace plat
