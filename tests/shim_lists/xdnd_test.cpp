// Drags between the program and other X clients, on an X server of its own
// (hb_with_display): files dragged out of a window reach an XDND target of the
// test's own with their paths, a promised file is written where the target
// asks (direct save), the drag image follows the pointer and glides back
// when nothing is dropped (refused, let go over nothing, or Escape), and a
// drag from another client over a window reaches the drop hooks as enter,
// over and leave before any drop, and hears whether the drop is taken.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "platform/presenter.h"
#include "shim_fixture.h"

// The X headers last: their macros would clash with names above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ReadProp(Display* d, ::Window w, Atom prop) {
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(d, w, prop, 0, 1 << 16, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
          Success &&
      data)
    out.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  return out;
}

void SendClient(Display* d, ::Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = to;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(d, to, False, NoEventMask, &e);
  XFlush(d);
}

// Answers a selection request with `text` in the type asked for.
void AnswerWithText(Display* d, const XSelectionRequestEvent& q, const std::string& text) {
  XChangeProperty(d, q.requestor, q.property, q.target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  XEvent r;
  memset(&r, 0, sizeof r);
  r.xselection.type = SelectionNotify;
  r.xselection.requestor = q.requestor;
  r.xselection.selection = q.selection;
  r.xselection.target = q.target;
  r.xselection.property = q.property;
  r.xselection.time = q.time;
  XSendEvent(d, q.requestor, False, NoEventMask, &r);
  XFlush(d);
}

// A small XDND target: a window that accepts every drag (or, refusing,
// none), asks for the data at the drop (the direct-save file when offered
// and a folder is set, else text/uri-list) and records what it got.
class Target {
public:
  Target(int x, int y, std::string saveFolder = "", bool accept = true)
      : m_folder(std::move(saveFolder)), m_accept(accept) {
    m_d = XOpenDisplay(nullptr);
    if (!m_d) return;
    m_win = XCreateSimpleWindow(m_d, DefaultRootWindow(m_d), x, y, 200, 150, 0, 0, 0xFFFFFF);
    long version = 5;
    XChangeProperty(m_d, m_win, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
    XSelectInput(m_d, m_win, StructureNotifyMask);
    XMapWindow(m_d, m_win);
    XSync(m_d, False);
    m_thread = std::thread([this] { loop(); });
  }
  ~Target() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_d) XCloseDisplay(m_d);
  }
  bool ok() const { return m_d != nullptr; }
  bool done() const { return m_done; }
  int positions() const { return m_positions; }
  std::string data() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_data;
  }
  std::vector<std::string> types() {
    std::lock_guard<std::mutex> g(m_mu);
    return m_types;
  }

private:
  Atom atom(const char* n) { return XInternAtom(m_d, n, False); }

  void loop() {
    while (!m_stop) {
      while (XPending(m_d)) {
        XEvent e;
        XNextEvent(m_d, &e);
        handle(e);
      }
      Sleep(2);
    }
  }

  void handle(XEvent& e) {
    if (e.type == ClientMessage) {
      const XClientMessageEvent& m = e.xclient;
      if (m.message_type == atom("XdndEnter")) {
        m_source = ::Window(m.data.l[0]);
        std::vector<std::string> names;
        std::vector<Atom> list;
        if (m.data.l[1] & 1) {
          Atom type;
          int format;
          unsigned long n = 0, after = 0;
          unsigned char* data = nullptr;
          XGetWindowProperty(m_d, m_source, atom("XdndTypeList"), 0, 64, False, XA_ATOM, &type, &format, &n,
                             &after, &data);
          for (unsigned long i = 0; data && i < n; ++i) list.push_back(reinterpret_cast<unsigned long*>(data)[i]);
          if (data) XFree(data);
        } else {
          for (int i = 2; i < 5; ++i)
            if (m.data.l[i]) list.push_back(Atom(m.data.l[i]));
        }
        for (Atom a : list) {
          char* s = XGetAtomName(m_d, a);
          names.push_back(s ? s : "");
          if (s) XFree(s);
        }
        std::lock_guard<std::mutex> g(m_mu);
        m_types = names;
      } else if (m.message_type == atom("XdndPosition")) {
        SendClient(m_d, m_source, atom("XdndStatus"), long(m_win), m_accept ? 1 : 0, 0, 0,
                   m_accept ? long(atom("XdndActionCopy")) : 0);
        m_positions = m_positions + 1;
      } else if (m.message_type == atom("XdndDrop")) {
        bool direct = false;
        for (const std::string& t : types()) direct = direct || t == "XdndDirectSave0";
        if (direct && !m_folder.empty()) {
          // Where the file is to go, in the source's own property.
          std::string name = ReadProp(m_d, m_source, atom("XdndDirectSave0"));
          std::string uri = "file://localhost" + m_folder + "/" + name;
          XChangeProperty(m_d, m_source, atom("XdndDirectSave0"), atom("text/plain"), 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
          XConvertSelection(m_d, atom("XdndSelection"), atom("XdndDirectSave0"), atom("TEST_DATA"), m_win,
                            Time(m.data.l[2]));
        } else {
          XConvertSelection(m_d, atom("XdndSelection"), atom("text/uri-list"), atom("TEST_DATA"), m_win,
                            Time(m.data.l[2]));
        }
        XFlush(m_d);
      }
    } else if (e.type == SelectionNotify && e.xselection.requestor == m_win) {
      std::string got = e.xselection.property == None ? "<none>" : ReadProp(m_d, m_win, atom("TEST_DATA"));
      {
        std::lock_guard<std::mutex> g(m_mu);
        m_data = got;
      }
      SendClient(m_d, m_source, atom("XdndFinished"), long(m_win), 1, long(atom("XdndActionCopy")), 0, 0);
      m_done = true;
    }
  }

  Display* m_d = nullptr;
  ::Window m_win = 0, m_source = 0;
  std::string m_folder;
  bool m_accept = true;
  std::thread m_thread;
  std::atomic<bool> m_stop{false}, m_done{false};
  std::atomic<int> m_positions{0};
  std::mutex m_mu;
  std::string m_data;
  std::vector<std::string> m_types;
};

// Watches, through a connection of its own, for the drag image: a window
// of the type the desktop gives drag icons. Records where it shows over
// time, and the colours at the middle of its top and bottom rows when it
// first shows.
class ImageWatcher {
public:
  struct Place {
    int x, y;
  };
  ImageWatcher() {
    // Windows come and go while it looks: errors about vanished ones are
    // expected (Xlib's own handler would end the test).
    m_oldHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    m_d = XOpenDisplay(nullptr);
    if (!m_d) return;
    // Every move of a window on the desktop is told, so that none is missed
    // by a look that comes late on a loaded machine.
    XSelectInput(m_d, DefaultRootWindow(m_d), SubstructureNotifyMask);
    m_thread = std::thread([this] { loop(); });
  }
  ~ImageWatcher() { stop(); }
  void stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    // The image's last move, in case it went before a look saw it there.
    if (m_d) {
      XSync(m_d, False);
      takeMoves();
    }
    const auto last = m_moves.find(m_seen);
    if (m_seen && last != m_moves.end() &&
        (places.empty() || places.back().x != last->second.x || places.back().y != last->second.y))
      places.push_back(last->second);
    m_seen = 0;
    if (m_d) XCloseDisplay(m_d);
    m_d = nullptr;
    if (m_oldHandler) XSetErrorHandler(m_oldHandler);
    m_oldHandler = nullptr;
  }
  std::vector<Place> places;  // read after stop()
  int width = 0, height = 0;
  unsigned long top = 0, bottom = 0;
  bool gone = false;  // shown, then went away

private:
  ::Window find() {
    Atom type = XInternAtom(m_d, "_NET_WM_WINDOW_TYPE", False);
    Atom dnd = XInternAtom(m_d, "_NET_WM_WINDOW_TYPE_DND", False);
    ::Window root = DefaultRootWindow(m_d), parent, *children = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(m_d, root, &root, &parent, &children, &n);
    for (unsigned i = 0; i < n && !found; ++i) {
      Atom got;
      int format;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(m_d, children[i], type, 0, 1, False, XA_ATOM, &got, &format, &count, &after, &data) ==
              Success &&
          data && count == 1 && *reinterpret_cast<unsigned long*>(data) == dnd)
        found = children[i];
      if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
  }
  void takeMoves() {
    while (XPending(m_d)) {
      XEvent e;
      XNextEvent(m_d, &e);
      if (e.type == ConfigureNotify) m_moves[e.xconfigure.window] = {e.xconfigure.x, e.xconfigure.y};
    }
  }
  void loop() {
    ::Window& seen = m_seen;
    while (!m_stop) {
      takeMoves();
      ::Window w = find();
      XWindowAttributes a;
      if (w && XGetWindowAttributes(m_d, w, &a) && a.map_state == IsViewable) {
        if (!seen) {
          seen = w;
          width = a.width;
          height = a.height;
          XSync(m_d, False);
          if (XImage* img = XGetImage(m_d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap)) {
            top = XGetPixel(img, a.width / 2, 1) & 0xFFFFFF;
            bottom = XGetPixel(img, a.width / 2, a.height - 2) & 0xFFFFFF;
            XDestroyImage(img);
          }
        }
        if (places.empty() || places.back().x != a.x || places.back().y != a.y) places.push_back({a.x, a.y});
      } else if (seen) {
        gone = true;
      }
      Sleep(3);
    }
  }
  Display* m_d = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  XErrorHandler m_oldHandler = nullptr;
  ::Window m_seen = 0;                  // the image, once seen
  std::map<::Window, Place> m_moves;    // each window's last move told
};

class XDnd : public ShimTest {
protected:
  void SetUp() override {
    ShimTest::SetUp();
    plat::app().useVirtualClock(false);
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under hb_with_display)";
    std::string error;
    plat::Presenter* p = plat::createSdlPresenter("x11", &error);
    ASSERT_NE(p, nullptr) << error;
    plat::app().setPresenter(p);
    m_pointer = XOpenDisplay(nullptr);
    ASSERT_NE(m_pointer, nullptr);
  }
  void TearDown() override {
    if (m_pointer) {
      XTestFakeButtonEvent(m_pointer, 1, False, CurrentTime);
      XCloseDisplay(m_pointer);
    }
    ShimTest::TearDown();
  }

  // A dialog whose top-left corner shows at (50, 100) of the screen.
  HWND Source(DLGPROC proc = (DLGPROC)RecordingProc) {
    HWND d = SHIM_CreateDialog(nullptr, SHIM_RESID_NORESOURCE(1), nullptr, proc, 0);
    plat::Window* w = SHIM_View(d)->window();
    double screenH = plat::app().screens()[0].frame.h;
    w->setFrame({50, screenH - 100 - 150, 200, 150}, false);
    int before = w->displayCount();
    ShowWindow(d, SW_SHOW);
    plat::app().runUntil([&] { return w->displayCount() > before; }, 10.0);
    plat::app().runFor(0.3);
    return d;
  }

  // Presses the button inside the source, then (on another thread) moves the
  // pointer over the target in steps and lets go; with `escape`, Escape is
  // pressed there before the button is let go.
  std::thread PressAndDragTo(int tx, int ty, bool escape = false) {
    XTestFakeMotionEvent(m_pointer, -1, 120, 160, CurrentTime);
    XTestFakeButtonEvent(m_pointer, 1, True, CurrentTime);
    XSync(m_pointer, False);
    Sleep(100);
    return std::thread([this, tx, ty, escape] {
      for (int i = 1; i <= 10; ++i) {
        Sleep(40);
        XTestFakeMotionEvent(m_pointer, -1, 120 + (tx - 120) * i / 10, 160 + (ty - 160) * i / 10, CurrentTime);
        XSync(m_pointer, False);
      }
      Sleep(300);
      XTestFakeMotionEvent(m_pointer, -1, tx + 1, ty + 1, CurrentTime);
      XSync(m_pointer, False);
      Sleep(300);
      if (escape) {
        const KeyCode esc = XKeysymToKeycode(m_pointer, XK_Escape);
        XTestFakeKeyEvent(m_pointer, esc, True, CurrentTime);
        XSync(m_pointer, False);
        Sleep(150);
        XTestFakeKeyEvent(m_pointer, esc, False, CurrentTime);
        XSync(m_pointer, False);
        Sleep(300);
      }
      XTestFakeButtonEvent(m_pointer, 1, False, CurrentTime);
      XSync(m_pointer, False);
    });
  }

  Display* m_pointer = nullptr;
};

TEST_F(XDnd, FilesDraggedOutArriveAsAUriList) {
  Target target(500, 300);
  ASSERT_TRUE(target.ok());
  HWND d = Source();
  std::thread mover = PressAndDragTo(600, 370);
  RECT r = {10, 10, 40, 40};
  const char* files[] = {"/tmp/take one.wav", "/tmp/b.wav"};
  EXPECT_TRUE(SHIM_InitiateDragDropOfFileList(d, &r, files, 2, nullptr));
  mover.join();
  plat::app().runUntil([&] { return target.done(); }, 10.0);
  ASSERT_TRUE(target.done());
  EXPECT_EQ(target.data(), "file:///tmp/take%20one.wav\r\nfile:///tmp/b.wav\r\n");
  std::vector<std::string> t = target.types();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0], "text/uri-list");
  DestroyWindow(d);
}

// The image of a drag shows on the rectangle it starts from, follows the
// pointer, and when the target refuses the drop glides back to where it
// started and goes; the icon given shows the right way up.
TEST_F(XDnd, TheDragImageFollowsThePointerAndSlidesBackWhenRefused) {
  Target target(500, 300, "", false);
  ASSERT_TRUE(target.ok());
  HWND d = Source();
  // Top half red, bottom half blue.
  std::vector<uint32_t> px(24 * 24);
  for (int i = 0; i < 24 * 24; ++i) px[size_t(i)] = i < 12 * 24 ? 0xFFFF0000u : 0xFF0000FFu;
  HBITMAP bits = CreateBitmap(24, 24, 1, 32, reinterpret_cast<const unsigned char*>(px.data()));
  ICONINFO ii{TRUE, 0, 0, nullptr, bits};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  ImageWatcher watcher;
  std::thread mover = PressAndDragTo(600, 370);
  RECT r = {10, 10, 40, 40};
  const char* files[] = {"/tmp/take one.wav"};
  EXPECT_TRUE(SHIM_InitiateDragDropOfFileList(d, &r, files, 1, icon));
  mover.join();
  plat::app().runFor(0.3);
  watcher.stop();
  EXPECT_GT(target.positions(), 0);
  EXPECT_FALSE(target.done());  // refused: nothing dropped
  ASSERT_GE(watcher.places.size(), 3u);
  EXPECT_EQ(watcher.width, 24);
  EXPECT_EQ(watcher.height, 24);
  EXPECT_EQ(watcher.top, 0xFF0000u);
  EXPECT_EQ(watcher.bottom, 0x0000FFu);
  // The dialog's corner is at (50, 100): the rectangle starts at (60, 110),
  // and the pointer took hold 60 right and 50 below it.
  // (The watcher may first see it one step of the pointer on.)
  EXPECT_GE(watcher.places.front().x, 60);
  EXPECT_LE(watcher.places.front().x, 60 + 48);
  EXPECT_GE(watcher.places.front().y, 110);
  EXPECT_LE(watcher.places.front().y, 110 + 21);
  int farthest = 0;
  size_t at = 0;
  for (size_t i = 0; i < watcher.places.size(); ++i)
    if (watcher.places[i].x > farthest) {
      farthest = watcher.places[i].x;
      at = i;
    }
  EXPECT_EQ(farthest, 601 - 60);  // with the pointer at its last place
  EXPECT_EQ(watcher.places[at].y, 371 - 50);
  // Back on the way: places between, then home, then gone.
  bool between = false;
  for (size_t i = at + 1; i + 1 < watcher.places.size(); ++i)
    between = between || (watcher.places[i].x > 65 && watcher.places[i].x < farthest - 5);
  EXPECT_TRUE(between) << "no place between the drop and the start";
  EXPECT_EQ(watcher.places.back().x, 60);
  EXPECT_EQ(watcher.places.back().y, 110);
  EXPECT_TRUE(watcher.gone);
  DeleteObject(icon);
  DeleteObject(bits);
  DestroyWindow(d);
}

// Without an icon the files' own icon is dragged; a drop the target takes
// ends the image where it is.
TEST_F(XDnd, ADragWithoutAnIconShowsTheFilesIconAndEndsAtATakenDrop) {
  Target target(500, 300);
  ASSERT_TRUE(target.ok());
  HWND d = Source();
  ImageWatcher watcher;
  std::thread mover = PressAndDragTo(600, 370);
  RECT r = {10, 10, 40, 40};
  const char* files[] = {"/tmp/take one.wav"};
  EXPECT_TRUE(SHIM_InitiateDragDropOfFileList(d, &r, files, 1, nullptr));
  mover.join();
  plat::app().runUntil([&] { return target.done(); }, 10.0);
  plat::app().runFor(0.3);
  watcher.stop();
  ASSERT_TRUE(target.done());
  ASSERT_FALSE(watcher.places.empty());
  EXPECT_GT(watcher.width, 8);
  EXPECT_LE(watcher.width, 256);
  EXPECT_LE(watcher.places.front().x, 60 + 48);
  EXPECT_EQ(watcher.places.back().x, 601 - 60);  // no way back
  EXPECT_TRUE(watcher.gone);
  DestroyWindow(d);
}

std::string g_written;
void WriteTake(const char* path) {
  g_written = path;
  if (FILE* f = fopen(path, "w")) {
    fputs("take", f);
    fclose(f);
  }
}

// A drag that ends with nothing dropped, cancelled with Escape over a target
// that would take it or let go where nothing takes it, glides back to the
// rectangle it started from; Escape ends the drag and reaches no window.
TEST_F(XDnd, ADragEndedWithoutADropSlidesBackToItsRectangle) {
  struct Case {
    const char* name;
    bool target;          // an accepting target under the drop point
    bool escape;          // Escape before the button is let go
    bool promised;        // one promised file, else a list of files
    RECT from;            // in the dialog
    int toX, toY;         // where the pointer goes
    int startX, startY;   // the rectangle's corner on the screen
  } cases[] = {
      {"escape over a target", true, true, false, {10, 10, 40, 40}, 600, 370, 60, 110},
      {"promised file let go over nothing", false, false, true, {30, 20, 62, 52}, 800, 600, 80, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Target> target(c.target ? new Target(500, 300) : nullptr);
    if (target) {
      ASSERT_TRUE(target->ok());
    }
    HWND d = Source();
    g_seen.clear();
    g_written.clear();
    ImageWatcher watcher;
    std::thread mover = PressAndDragTo(c.toX, c.toY, c.escape);
    RECT r = c.from;
    const char* files[] = {"/tmp/take one.wav"};
    if (c.promised)
      EXPECT_TRUE(SHIM_InitiateDragDrop(d, &r, "/somewhere/take 7.wav", WriteTake));
    else
      EXPECT_TRUE(SHIM_InitiateDragDropOfFileList(d, &r, files, 1, nullptr));
    mover.join();
    plat::app().runFor(0.5);
    watcher.stop();
    if (target) {
      EXPECT_GT(target->positions(), 0);
      EXPECT_FALSE(target->done()) << "dropped";
    }
    EXPECT_EQ(g_written, "");
    ASSERT_GE(watcher.places.size(), 3u);
    EXPECT_GT(watcher.width, 8);
    // The pointer took hold at (120, 160): the image kept that grip while
    // it followed, then went home.
    EXPECT_LE(abs(watcher.places.front().x - c.startX), 48);
    int farthest = 0;
    for (const ImageWatcher::Place& p : watcher.places) farthest = std::max(farthest, p.x);
    EXPECT_EQ(farthest, c.toX + 1 - (120 - c.startX));
    EXPECT_EQ(watcher.places.back().x, c.startX);
    EXPECT_EQ(watcher.places.back().y, c.startY);
    EXPECT_TRUE(watcher.gone);
    EXPECT_FALSE(SawMessage(d, WM_KEYDOWN)) << "the Escape of the drag reached the window";
    DestroyWindow(d);
  }
}

TEST_F(XDnd, APromisedFileIsWrittenWhereTheTargetAsks) {
  TempDir dir;
  std::string folder = dir.path("");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  Target target(500, 300, folder);
  ASSERT_TRUE(target.ok());
  HWND d = Source();
  g_written.clear();
  std::thread mover = PressAndDragTo(600, 370);
  RECT r = {10, 10, 40, 40};
  EXPECT_TRUE(SHIM_InitiateDragDrop(d, &r, "/somewhere/take 7.wav", WriteTake));
  mover.join();
  plat::app().runUntil([&] { return target.done(); }, 10.0);
  ASSERT_TRUE(target.done());
  EXPECT_EQ(target.data(), "S");  // saved
  EXPECT_EQ(g_written, folder + "/take 7.wav");
  struct stat st;
  EXPECT_EQ(stat((folder + "/take 7.wav").c_str(), &st), 0);
  std::vector<std::string> t = target.types();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t[0], "XdndDirectSave0");
  DestroyWindow(d);
}

// The drop hooks see the drag while it moves.
std::vector<std::string> g_steps;
void OnEnter(HDROP rec, POINT) {
  std::string s = "enter";
  char buf[256];
  if (rec && DragQueryFile(rec, 0, buf, sizeof buf)) s += std::string(" ") + buf;
  g_steps.push_back(s);
}
void OnOver(POINT) {
  if (g_steps.empty() || g_steps.back() != "over") g_steps.push_back("over");
}
void OnLeave() { g_steps.push_back("leave"); }

TEST_F(XDnd, ADragFromAnotherProgramEntersMovesAndLeaves) {
  HWND d = Source();
  SHIM_Hwnd(d)->shimSetExtendedStyle(WS_EX_ACCEPTFILES);
  SDL_Window* sw = nullptr;
  for (Uint32 id = 1; id < 64 && !sw; ++id) sw = SDL_GetWindowFromID(id);
  ASSERT_NE(sw, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(sw, &info));
  ::Window target = info.info.x11.window;
  g_steps.clear();
  SHIM_DDrop_onDragEnter = OnEnter;
  SHIM_DDrop_onDragOver = OnOver;
  SHIM_DDrop_onDragLeave = OnLeave;

  // The other program: a source window that owns the drag selection and
  // answers with one file.
  std::atomic<bool> stop{false};
  std::thread other([&] {
    Display* x = XOpenDisplay(nullptr);
    ::Window src = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    Atom sel = XInternAtom(x, "XdndSelection", False), uri = XInternAtom(x, "text/uri-list", False);
    XSetSelectionOwner(x, sel, src, CurrentTime);
    SendClient(x, target, XInternAtom(x, "XdndEnter", False), long(src), 5L << 24, long(uri), 0, 0);
    auto serve = [&](int ms) {
      for (int t = 0; t < ms; t += 5) {
        while (XPending(x)) {
          XEvent e;
          XNextEvent(x, &e);
          if (e.type == SelectionRequest) AnswerWithText(x, e.xselectionrequest, "file:///tmp/loop%201.wav\r\n");
        }
        Sleep(5);
      }
    };
    serve(200);
    for (int i = 0; i < 3; ++i) {
      // Root coordinates inside the window (its top-left is at 50, 100).
      SendClient(x, target, XInternAtom(x, "XdndPosition", False), long(src), 0, ((90L + i) << 16) | 150,
                 CurrentTime, long(XInternAtom(x, "XdndActionCopy", False)));
      serve(150);
    }
    SendClient(x, target, XInternAtom(x, "XdndLeave", False), long(src), 0, 0, 0, 0);
    while (!stop) serve(20);
    XDestroyWindow(x, src);
    XCloseDisplay(x);
  });
  bool left = plat::app().runUntil([&] { return !g_steps.empty() && g_steps.back() == "leave"; }, 10.0);
  stop = true;
  other.join();
  SHIM_DDrop_onDragEnter = nullptr;
  SHIM_DDrop_onDragOver = nullptr;
  SHIM_DDrop_onDragLeave = nullptr;
  ASSERT_TRUE(left);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"enter /tmp/loop 1.wav", "over", "leave"}));
  DestroyWindow(d);
}

// A drag from another program over a window: where no view takes drops the
// source hears a refusal for every move and, should it drop all the same, a
// refused end before anything else; where a view takes them it hears an
// acceptance and the view gets the files.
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

TEST_F(XDnd, TheSourceHearsWhetherTheDropIsTaken) {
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
