// The real program's menus on the desktop, on a display of its own without an audio
// server: a menu closes when the pointer is pressed outside the program (in
// another program's window, on the desktop) and when another program takes
// the keyboard; the menu strip opens by Alt and its titles' marked letters
// and by F10, lights the title whose menu shows, takes clicks only while no
// dialog runs, and Ctrl+Q quits; access letters are underlined and choose
// their items; menus are no windows of the window manager and a submenu
// opens beside its item, and the preset menu's submenus follow the pointer
// from row to row and open at a click; a second copy on the same display is
// named apart and opens cascaded from the first. Input is desktop input
// sent to the X server (XTEST); the other program is a plain X window the
// test makes.
// Without a window manager, and again under openbox and fluxbox where they
// are installed. A minimised window's rest, on a JACK server.

#include <stdlib.h>

#include <functional>
#include <fstream>
#include <iterator>

#include "e2e_harness.h"
#include "jack_harness.h"
#include "test_env.h"
#include "x_input.h"

// The X headers last: their macros (None, Status...) would clash with names
// above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace e2e;

// Menu strip items in the main window, and a point of each item's lit
// background left of its text.
constexpr int kFileX = 26, kHelpX = 66, kStripY = 11;
constexpr int kFileEdgeX = 10, kHelpEdgeX = 50, kEdgeY = 4;
constexpr uint32_t kLit = 0xFF2F6FD0;

// The X server ends with the program (after Ctrl+Q): the test goes on.
void NoExit(::Display*, void*) {}

// A program of another kind on the same display: one plain window that
// takes clicks and can take the keyboard.
class OtherProgram {
public:
  ~OtherProgram() {
    if (mD) XCloseDisplay(mD);
  }
  bool Open(const e2e::Display& display, int x, int y, int w, int h) {
    setenv("XAUTHORITY", display.auth.c_str(), 1);
    mD = XOpenDisplay(display.name.c_str());
    if (!mD) return false;
    XSetIOErrorExitHandler(mD, NoExit, nullptr);
    mWin = XCreateSimpleWindow(mD, DefaultRootWindow(mD), x, y, unsigned(w), unsigned(h), 0, 0,
                               0x808080);
    XSizeHints hints;
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = w;
    hints.height = h;
    XSetWMNormalHints(mD, mWin, &hints);
    XStoreName(mD, mWin, "Other program");
    XSelectInput(mD, mWin, ButtonPressMask | StructureNotifyMask);
    XMapRaised(mD, mWin);
    XSync(mD, False);
    const auto start = Clock::now();
    while (SecondsSince(start) < 20) {
      XWindowAttributes a;
      if (XGetWindowAttributes(mD, mWin, &a) && a.map_state == IsViewable) return true;
      SleepMs(20);
    }
    return false;
  }
  void TakeKeyboard() {
    XSetInputFocus(mD, mWin, RevertToPointerRoot, CurrentTime);
    XSync(mD, False);
  }
  // Gives the keyboard to a window of the program, as a window manager would.
  void GiveKeyboardTo(const std::string& window) {
    XSetInputFocus(mD, strtoul(window.c_str(), nullptr, 0), RevertToPointerRoot, CurrentTime);
    XSync(mD, False);
  }
  // A pixel of a window (0xFFRRGGBB) as the X server holds it: XGetImage
  // also where other visuals are about (xwd then writes another format).
  uint32_t PixelOf(const std::string& window, int x, int y) {
    XImage* image = XGetImage(mD, strtoul(window.c_str(), nullptr, 0), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long v = XGetPixel(image, 0, 0);
    uint32_t argb = 0xFF000000u;
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    for (int c = 0; c < 3; ++c)
      if (masks[c]) argb |= uint32_t(((v & masks[c]) >> __builtin_ctzl(masks[c])) & 0xFF) << (16 - 8 * c);
    XDestroyImage(image);
    return argb;
  }
  // A window of the program that the window manager does not manage
  // (override-redirect), as it shows on the screen.
  struct Popup {
    unsigned long id;
    int x, y, w, h;
  };
  // The program's menus and tips that show, back to front.
  std::vector<Popup> Popups() {
    std::vector<Popup> out;
    ::Window root = DefaultRootWindow(mD), parent, *children = nullptr;
    unsigned n = 0;
    XQueryTree(mD, root, &root, &parent, &children, &n);
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      XClassHint hint{nullptr, nullptr};
      if (!XGetWindowAttributes(mD, children[i], &a) || a.map_state != IsViewable || !a.override_redirect) continue;
      if (XGetClassHint(mD, children[i], &hint) && hint.res_class && std::string(hint.res_name) == "harshbloom")
        out.push_back({children[i], a.x, a.y, a.width, a.height});
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    if (children) XFree(children);
    return out;
  }
  // The atoms of a property of a window, by name.
  std::vector<std::string> Atoms(unsigned long window, const char* property) {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> out;
    if (XGetWindowProperty(mD, window, XInternAtom(mD, property, False), 0, 64, False, AnyPropertyType, &type,
                           &format, &n, &after, &data) == Success &&
        data && format == 32)
      for (unsigned long i = 0; i < n; ++i) {
        char* name = XGetAtomName(mD, Atom(reinterpret_cast<unsigned long*>(data)[i]));
        out.push_back(name ? name : "");
        if (name) XFree(name);
      }
    if (data) XFree(data);
    return out;
  }
  // The windows the window manager lists (its task bar's), as numbers.
  std::vector<unsigned long> ClientList() {
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(mD, DefaultRootWindow(mD), XInternAtom(mD, "_NET_CLIENT_LIST", False), 0, 256, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data && format == 32)
      out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
    if (data) XFree(data);
    return out;
  }
  unsigned long Focus() {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(mD, &focus, &revert);
    return focus;
  }
  // Keys held together, pressed in order and released in reverse ("Alt_L",
  // "f").
  void Chord(const std::vector<std::string>& keys) {
    std::vector<KeyCode> codes;
    for (const std::string& k : keys) codes.push_back(XKeysymToKeycode(mD, XStringToKeysym(k.c_str())));
    for (KeyCode c : codes) XTestFakeKeyEvent(mD, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(mD, *c, False, CurrentTime);
    XSync(mD, False);
  }

private:
  ::Display* mD = nullptr;
  ::Window mWin = 0;
};

// A process started in the background on the test's display, ended by its
// process id.
class Background {
public:
  ~Background() { Stop(); }
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& logPath) {
    // The test's own may name another display's authority.
    std::vector<std::string> envText = EnvironmentWith(env), a = argv;
    std::vector<char*> envp = ExecList(envText), args = ExecList(a);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    mPid = fork();
    if (mPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
      }
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    if (log >= 0) close(log);
    return mPid > 0;
  }
  void Stop() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    mPid = -1;
  }

private:
  pid_t mPid = -1;
};

class DesktopMenus : public ProgramTest {
protected:
  void SetUp() override { StartProgram(""); }

  // The program alone on its display, or with a window manager (by its
  // program's name) managing its windows.
  void StartProgram(const std::string& windowManager,
                    const std::vector<std::string>& audio = NoAudioServer()) {
    Launch(p, audio, "errors.txt");
    if (HasFatalFailure()) return;
    if (!windowManager.empty()) {
      ASSERT_TRUE(wm.Start({plat::findProgram(windowManager)},
                           {"DISPLAY=" + mDisplay.name, "XAUTHORITY=" + mDisplay.auth, "HOME=" + Home()},
                           dir.path(windowManager + ".txt")));
    }
    main = WindowNamed("^Harshbloom");
    ASSERT_FALSE(main.empty()) << p.Log();
    if (!windowManager.empty()) {
      // It takes over the windows that are there: a state of its own on
      // the program's window says so.
      const auto start = Clock::now();
      while (RunOnDisplay(mDisplay, "xprop -id " + main + " WM_STATE").find("Normal") == std::string::npos &&
             SecondsSince(start) < 30)
        SleepMs(100);
      std::ifstream log(dir.path(windowManager + ".txt"));
      ASSERT_LT(SecondsSince(start), 30) << windowManager << " does not manage the window: "
                                         << std::string(std::istreambuf_iterator<char>(log), {});
      SleepMs(500);
    }
    ASSERT_TRUE(input.Open(mDisplay.name, mDisplay.auth)) << "no XTEST on " << mDisplay.name;
    ASSERT_TRUE(input.Origin(main, &originX, &originY));
    // Right of the program's window, and a place of the bare desktop below it.
    ASSERT_TRUE(other.Open(mDisplay, 1020, 200, 200, 150));
  }

  std::string WindowNamed(const std::string& pattern) {
    const std::string id =
        RunOnDisplay(mDisplay, "xdotool search --sync --onlyvisible --name '" + pattern + "'");
    return id.substr(0, id.find('\n'));
  }

  void ClickAt(int x, int y) {
    // Each click a click of its own, not the second of a double click.
    SleepMs(600);
    input.MoveTo(x, y);
    input.Click();
  }
  void ClickInWindow(int x, int y) { ClickAt(originX + x, originY + y); }

  // Where the preset menu's drop-down is in the window.
  bool PresetMenuPlace(int* x, int* y, int* w, int* h) {
    const std::string a = p.Ask("find Drop-Down Factory Preset Selection", "find");
    std::istringstream words(a);
    std::string word;
    words >> word >> *x >> *y >> *w >> *h;
    EXPECT_EQ(word, "find") << a;
    return word == "find";
  }

  bool AskUntil(const std::string& command, const std::string& prefix,
                const std::function<bool(const std::string&)>& ok, double seconds = 10) {
    const auto start = Clock::now();
    do {
      if (ok(p.Ask(command, prefix))) return true;
      SleepMs(20);
    } while (SecondsSince(start) < seconds);
    return false;
  }
  bool WaitForMenus(int n) {
    const std::string want = "popups " + std::to_string(n) + " -";
    return AskUntil("popups", "popups", [&](const std::string& a) { return a == want; });
  }

  // A pixel of the main window as the X server shows it.
  uint32_t Pixel(int x, int y) { return other.PixelOf(main, x, y); }

  // Which strip title is lit: "File", "Help", "none" or "both".
  std::string LitTitle() {
    const bool file = Pixel(kFileEdgeX, kEdgeY) == kLit, help = Pixel(kHelpEdgeX, kEdgeY) == kLit;
    return file && help ? "both" : file ? "File" : help ? "Help" : "none";
  }

  // Opens a menu by a click, then a press at a place outside it must close it.
  void PressOutsideCloses(const std::string& what, int menuX, int menuY, int outX, int outY) {
    SCOPED_TRACE(what);
    ClickInWindow(menuX, menuY);
    ASSERT_TRUE(WaitForMenus(1)) << p.Log();
    ClickAt(outX, outY);
    ASSERT_TRUE(WaitForMenus(0)) << p.Log();
  }

  void MenusCloseAtPressesOutsideTheProgram() {
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(PresetMenuPlace(&x, &y, &w, &h));
    struct Case {
      const char* what;
      int menuX, menuY;
    } menus[] = {{"File menu", kFileX, kStripY},
                 {"Help menu", kHelpX, kStripY},
                 {"preset menu", x + w / 2, y + h / 2}};
    struct Place {
      const char* what;
      int x, y;
    } places[] = {{"in another program's window", 1120, 275}, {"on the desktop", 1200, 1000}};
    for (const Case& m : menus)
      for (const Place& at : places) {
        PressOutsideCloses(std::string(m.what) + ", pressed " + at.what, m.menuX, m.menuY, at.x,
                           at.y);
        if (HasFatalFailure()) return;
      }
    // And as before, a press in the program's own window.
    PressOutsideCloses("File menu, pressed in the main window", kFileX, kStripY, originX + 600,
                       originY + 60);
  }

  void AMenuClosesWhenAnotherProgramTakesTheKeyboard() {
    ClickInWindow(kFileX, kStripY);
    ASSERT_TRUE(WaitForMenus(1)) << p.Log();
    other.TakeKeyboard();
    ASSERT_TRUE(WaitForMenus(0)) << p.Log();
    // Back with the keyboard, the program answers its keys again.
    other.GiveKeyboardTo(main);
    SleepMs(500);
    other.Chord({"Alt_L", "f"});
    ASSERT_TRUE(WaitForMenus(1)) << p.Log();
    input.Key("Escape");
    ASSERT_TRUE(WaitForMenus(0)) << p.Log();
  }

  // The preset menu opens where it was clicked, also when another program
  // had the keyboard; a single jump of the pointer onto its last item,
  // which has a submenu, opens that submenu beside the item. Menus are no windows of the window manager: it neither
  // lists them nor gives them the keyboard.
  void ASubmenuOpensBesideItsItemAfterAJump() {
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(PresetMenuPlace(&x, &y, &w, &h));
    const unsigned long mainId = strtoul(main.c_str(), nullptr, 0);
    // The user comes from another program, which has the keyboard: the
    // press that opens the menu also hands the keyboard to the program, and
    // the menu stays.
    other.TakeKeyboard();
    SleepMs(500);
    ClickInWindow(x + w / 2, y + h / 2);
    ASSERT_TRUE(WaitForMenus(1)) << p.Log();
    std::vector<OtherProgram::Popup> shown = other.Popups();
    ASSERT_EQ(shown.size(), 1u);
    const OtherProgram::Popup menu = shown[0];
    EXPECT_EQ(other.Atoms(menu.id, "_NET_WM_WINDOW_TYPE"), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_POPUP_MENU"});
    EXPECT_EQ(other.Focus(), mainId) << "the menu took the keyboard";
    // Rows of 20 pixels below a 4-pixel edge; the last one has a submenu.
    const int lastTop = menu.y + menu.h - 4 - 20;
    input.MoveTo(menu.x + menu.w / 2, lastTop + 10);
    ASSERT_TRUE(WaitForMenus(2)) << "no submenu after a jump onto its item\n" << p.Log();
    shown = other.Popups();
    ASSERT_EQ(shown.size(), 2u);
    const OtherProgram::Popup sub = shown[0].id == menu.id ? shown[1] : shown[0];
    EXPECT_NEAR(sub.x, menu.x + menu.w - 2, 2) << "the submenu is not beside its menu";
    EXPECT_NEAR(sub.y, lastTop, 2) << "the submenu is not beside its item";
    EXPECT_EQ(other.Focus(), mainId) << "a menu took the keyboard";
    for (unsigned long listed : other.ClientList()) {
      EXPECT_NE(listed, menu.id) << "the window manager lists the menu";
      EXPECT_NE(listed, sub.id) << "the window manager lists the submenu";
    }
    input.Key("Escape");
    ASSERT_TRUE(WaitForMenus(1)) << p.Log();
    input.Key("Escape");
    ASSERT_TRUE(WaitForMenus(0)) << p.Log();
  }

  // The preset menu's submenus follow the pointer. Its last rows have
  // submenus (one per section of the factory programs, an arrow at their
  // right end), rows of 20 pixels below a 4-pixel edge. The menu opens over
  // the place clicked (it does not fit below the display), so the click's
  // own row is a row with a submenu: moving away from it must not open
  // that one.
  void PresetSubmenusFollowThePointer() {
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(PresetMenuPlace(&x, &y, &w, &h));
    ClickInWindow(x + w / 2, y + h / 2);
    ASSERT_TRUE(WaitForMenus(1)) << p.Log();
    std::vector<OtherProgram::Popup> shown = other.Popups();
    ASSERT_EQ(shown.size(), 1u);
    const OtherProgram::Popup menu = shown[0];
    const int rows = (menu.h - 8) / 20;
    ASSERT_GT(rows, 4);
    auto rowTop = [&](int row) { return menu.y + 4 + row * 20; };
    // The submenu beside the menu (id 0: none).
    auto submenu = [&] {
      for (const OtherProgram::Popup& s : other.Popups())
        if (s.id != menu.id) return s;
      return OtherProgram::Popup{0, 0, 0, 0, 0};
    };
    // Rests the pointer on a row (two moves, so that it moved there).
    auto restOn = [&](int row) {
      input.MoveTo(menu.x + menu.w / 2, rowTop(row) + 10);
      input.MoveTo(menu.x + menu.w / 2 + 1, rowTop(row) + 10);
    };
    // The only submenu shows beside `row`.
    auto submenuAt = [&](int row) {
      const auto start = Clock::now();
      do {
        const OtherProgram::Popup s = submenu();
        if (s.id && abs(s.y - rowTop(row)) <= 2 && other.Popups().size() == 2) return true;
        SleepMs(50);
      } while (SecondsSince(start) < 15);
      return false;
    };
    // The first two rows with an arrow, once the menu has drawn: their
    // submenus fit below their rows.
    std::vector<int> withSubmenu;
    const auto drawing = Clock::now();
    while (withSubmenu.size() < 2 && SecondsSince(drawing) < 15) {
      SleepMs(50);
      withSubmenu.clear();
      for (int row = 0; row < rows; ++row)
        if (other.PixelOf(std::to_string(menu.id), menu.w - 12, rowTop(row) - menu.y + 10) == 0xFF1A1A1Au)
          withSubmenu.push_back(row);
    }
    ASSERT_GE(withSubmenu.size(), 2u) << "no rows with submenus in the preset menu";
    const int plain = 1, first = withSubmenu[0], second = withSubmenu[1];

    restOn(plain);
    SleepMs(1500);  // six times the rest that opens a submenu
    EXPECT_EQ(submenu().id, 0ul) << "a submenu opened away from the pointer";
    restOn(first);
    EXPECT_TRUE(submenuAt(first)) << "resting on a row does not open its submenu\n" << p.Log();
    restOn(second);
    EXPECT_TRUE(submenuAt(second)) << "resting on another row does not switch submenus\n"
                                   << p.Log();
    // Straight on into the submenu, then along its rows: it stays.
    const OtherProgram::Popup sub = submenu();
    input.MoveTo(sub.x + 20, rowTop(second) + 10);
    input.MoveTo(sub.x + 20, rowTop(second) + 30);
    SleepMs(1500);
    EXPECT_TRUE(submenuAt(second)) << "the submenu closed as the pointer went into it";
    // A click on another row with a submenu opens that one.
    input.MoveTo(menu.x + menu.w / 2, rowTop(first) + 10);
    input.Click();
    EXPECT_TRUE(submenuAt(first)) << "a click on a row does not open its submenu\n" << p.Log();
    // A plain row closes the submenu and keeps the menu.
    restOn(plain);
    EXPECT_TRUE(WaitForMenus(1)) << "resting on a plain row leaves the submenu open";
    input.Key("Escape");
    ASSERT_TRUE(WaitForMenus(0)) << p.Log();
  }

  Program p;
  Background wm;
  std::string main;  // the main window's X id
  XInput input;
  OtherProgram other;
  int originX = 0, originY = 0;  // the main window's corner on the screen
};

TEST_F(DesktopMenus, AMenuClosesAtAPressOutsideTheProgram) { MenusCloseAtPressesOutsideTheProgram(); }

TEST_F(DesktopMenus, AMenuClosesWhenAnotherProgramTakesTheKeyboard) {
  AMenuClosesWhenAnotherProgramTakesTheKeyboard();
}

TEST_F(DesktopMenus, TheMenuStripAnswersItsKeysAndCtrlQQuits) {
  EXPECT_EQ(LitTitle(), "none");
  struct Case {
    std::vector<std::string> keys;
    const char* lit;
  } cases[] = {{{"Alt_L", "f"}, "File"}, {{"F10"}, "File"}, {{"Alt_L", "h"}, "Help"},
               {{"Alt_L", "Shift_L", "h"}, "none"}, {{"Control_L", "f"}, "none"}};
  for (const Case& c : cases) {
    std::string keys;
    for (const std::string& k : c.keys) keys += k + " ";
    SCOPED_TRACE(keys);
    other.Chord(c.keys);
    const bool opens = std::string(c.lit) != "none";
    if (opens) {
      ASSERT_TRUE(WaitForMenus(1)) << p.Log();
      EXPECT_EQ(LitTitle(), c.lit);
      input.Key("Escape");
    } else {
      SleepMs(500);
    }
    ASSERT_TRUE(WaitForMenus(0)) << p.Log();
    EXPECT_EQ(LitTitle(), "none");
  }
  // The arrows go on to the strip's menus beside the open one, round the
  // ends.
  auto litBecomes = [&](const std::string& want) {
    const auto start = Clock::now();
    while (LitTitle() != want && SecondsSince(start) < 10) SleepMs(50);
    return LitTitle();
  };
  other.Chord({"F10"});
  ASSERT_TRUE(WaitForMenus(1)) << p.Log();
  for (const char* step : {"Right", "Right", "Left", "Left"}) {
    SCOPED_TRACE(step);
    const std::string before = LitTitle();
    input.Key(step);
    EXPECT_EQ(litBecomes(before == "File" ? "Help" : "File"), before == "File" ? "Help" : "File");
    ASSERT_TRUE(WaitForMenus(1)) << p.Log();
  }
  input.Key("Escape");
  ASSERT_TRUE(WaitForMenus(0)) << p.Log();

  // A menu opened by its key is used by keys: Help's first item is About.
  other.Chord({"Alt_L", "h"});
  ASSERT_TRUE(WaitForMenus(1)) << p.Log();
  input.Key("Return");
  ASSERT_TRUE(AskUntil("modal", "modal", [](const std::string& a) { return a != "modal none"; }))
      << p.Log();
  input.Key("Return");
  ASSERT_TRUE(AskUntil("modal", "modal", [](const std::string& a) { return a == "modal none"; }))
      << p.Log();

  other.Chord({"Control_L", "q"});
  EXPECT_EQ(p.Wait(60), 0) << p.Log();
}

TEST_F(DesktopMenus, ASecondCopyIsNamedApartAndCascaded) {
  Background copy;
  ASSERT_TRUE(copy.Start({HB_PROGRAM},
                         {"DISPLAY=" + mDisplay.name, "XAUTHORITY=" + mDisplay.auth,
                          "HOME=" + dir.path("home2"), "XDG_CONFIG_HOME=", "XDG_STATE_HOME=",
                          "HB_HEADLESS=", "HB_OWN_PANELS=1", "LC_ALL=C", "JACK_NO_START_SERVER=1",
                          "JACK_DEFAULT_SERVER=hb_no_such_server"},
                         dir.path("copy.txt")));
  const std::string second = WindowNamed("^Harshbloom \\(2\\)");
  ASSERT_FALSE(second.empty());
  auto titleOf = [&](const std::string& window) {
    std::string t = RunOnDisplay(mDisplay, "xdotool getwindowname " + window);
    return t.substr(0, t.find('\n'));
  };
  int x = 0, y = 0;
  ASSERT_TRUE(input.Origin(second, &x, &y));
  EXPECT_EQ(x - originX, 32);
  EXPECT_EQ(y - originY, 32);
  // Its audio state (none here) shows after its own name; the first keeps
  // the plain one.
  const std::string first = titleOf(main);
  ASSERT_EQ(first.compare(0, 10, "Harshbloom"), 0) << first;
  const std::string want = "Harshbloom (2)" + first.substr(10);
  std::string title;
  const auto start = Clock::now();
  while ((title = titleOf(second)) != want && SecondsSince(start) < 20) SleepMs(100);
  EXPECT_EQ(title, want);
}

TEST_F(DesktopMenus, ASubmenuOpensBesideItsItemAfterAJump) { ASubmenuOpensBesideItsItemAfterAJump(); }

TEST_F(DesktopMenus, PresetSubmenusFollowThePointer) { PresetSubmenusFollowThePointer(); }

// A click on the strip while a menu shows closes it, or moves to the title
// clicked; never two menus of the strip at once. While a dialog runs, the
// strip takes no click.
TEST_F(DesktopMenus, TheStripTakesClicksOnlyWhenNoDialogRuns) {
  struct Step {
    int x;
    const char* lit;  // after the click
  } steps[] = {{kFileX, "File"}, {kFileX, "none"}, {kFileX, "File"}, {kHelpX, "Help"},
               {kFileX, "File"}, {kFileX, "none"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("click at x ") + std::to_string(s.x) + ", then lit " + s.lit);
    ClickInWindow(s.x, kStripY);
    const bool open = std::string(s.lit) != "none";
    int most = 0;
    const auto start = Clock::now();
    while (SecondsSince(start) < 0.8) {
      std::istringstream in(p.Ask("popups", "popups"));
      std::string word;
      int n = 0;
      in >> word >> n;
      most = std::max(most, n);
    }
    EXPECT_LE(most, 1) << "more than one menu of the strip at once";
    ASSERT_TRUE(WaitForMenus(open ? 1 : 0)) << p.Log();
    EXPECT_EQ(LitTitle(), s.lit);
  }

  p.Send("menu 40006");
  ASSERT_TRUE(p.WaitForModal("Preferences")) << p.Log();
  for (int x : {kFileX, kHelpX}) {
    ClickInWindow(x, kStripY);
    SleepMs(800);
    EXPECT_EQ(p.Ask("popups", "popups"), "popups 0 -") << "a menu opened over Preferences";
    EXPECT_EQ(LitTitle(), "none");
  }
  EXPECT_EQ(p.Ask("modal", "modal"), "modal Preferences");
  EXPECT_EQ(p.Ask("key escape", "key"), "key ok");
  EXPECT_EQ(p.Answer("menu 40006"), "menu 40006 done") << p.Log();
}

// The access letters show underlined, on the strip and in the menus, and a
// letter chooses its item while its menu shows.
TEST_F(DesktopMenus, AccessLettersAreUnderlinedAndChooseTheirItem) {
  // In a box of a window's text: below the letters' baseline (the lowest
  // row of ink across several letters), a line as wide as a letter that
  // starts at the text's left edge: the first letter's underline. Below the
  // baseline plain text has only its descenders.
  auto underlinedFirstLetter = [&](const std::string& window, int x0, int x1, int y0, int y1,
                                   uint32_t background) {
    std::vector<std::vector<bool>> ink;
    int left = x1 + 1;
    for (int y = y0; y <= y1; ++y) {
      ink.emplace_back();
      for (int x = x0; x <= x1; ++x) {
        const uint32_t c = other.PixelOf(window, x, y);
        int far = 0;
        for (int s = 0; s < 24; s += 8)
          far = std::max(far, abs(int((c >> s) & 0xFF) - int((background >> s) & 0xFF)));
        ink.back().push_back(far > 120);
        if (far > 120) left = std::min(left, x);
      }
    }
    auto runs = [&](const std::vector<bool>& row) {
      std::vector<std::pair<int, int>> out;  // first x, length
      for (int i = 0; i < int(row.size()); ++i)
        if (row[size_t(i)]) {
          if (out.empty() || x0 + i > out.back().first + out.back().second)
            out.push_back({x0 + i, 1});
          else
            ++out.back().second;
        }
      return out;
    };
    // Where the strokes of three letters or more meet the row.
    size_t baseline = ink.size();
    for (size_t y = 0; y < ink.size(); ++y)
      if (runs(ink[y]).size() >= 3) baseline = y;
    for (size_t y = baseline + 1; y < ink.size(); ++y) {
      const auto r = runs(ink[y]);
      if (!r.empty() && r[0].second >= 5 && r[0].second <= 12 && abs(r[0].first - left) <= 2) return true;
    }
    return false;
  };
  EXPECT_TRUE(underlinedFirstLetter(main, 10, 46, 4, 21, 0xFFE6E6E6)) << "File";
  EXPECT_TRUE(underlinedFirstLetter(main, 50, 90, 4, 21, 0xFFE6E6E6)) << "Help";
  other.Chord({"Alt_L", "f"});
  ASSERT_TRUE(WaitForMenus(1)) << p.Log();
  std::vector<OtherProgram::Popup> shown = other.Popups();
  ASSERT_EQ(shown.size(), 1u);
  SleepMs(300);
  // Preferences and Quit, the first and second rows: their text from 22
  // pixels in; the first row is lit (the menu was opened by its key).
  EXPECT_TRUE(underlinedFirstLetter(std::to_string(shown[0].id), 22, 60, 5, 23, kLit)) << "Preferences";
  EXPECT_TRUE(underlinedFirstLetter(std::to_string(shown[0].id), 22, 60, 25, 43, 0xFFF6F6F6)) << "Quit";
  // Its letter opens Preferences.
  input.Key("p");
  ASSERT_TRUE(p.WaitForModal("Preferences")) << p.Log();
  EXPECT_EQ(p.Ask("key escape", "key"), "key ok");
  ASSERT_TRUE(p.WaitForModal("none")) << p.Log();

  // Help's About by its letter; then File's Quit by its letter.
  other.Chord({"Alt_L", "h"});
  ASSERT_TRUE(WaitForMenus(1)) << p.Log();
  input.Key("a");
  ASSERT_TRUE(AskUntil("modal", "modal", [](const std::string& a) { return a != "modal none"; })) << p.Log();
  input.Key("Return");
  ASSERT_TRUE(AskUntil("modal", "modal", [](const std::string& a) { return a == "modal none"; })) << p.Log();
  other.Chord({"Alt_L", "f"});
  ASSERT_TRUE(WaitForMenus(1)) << p.Log();
  input.Key("q");
  EXPECT_EQ(p.Wait(60), 0) << p.Log();
}

// The same under a window manager, where one is installed.
class DesktopMenusManaged : public DesktopMenus {
protected:
  void SetUp() override {
    if (plat::findProgram("openbox").empty()) GTEST_SKIP() << "openbox is not installed";
    StartProgram("openbox");
  }
};

TEST_F(DesktopMenusManaged, AMenuClosesAtAPressOutsideTheProgram) {
  MenusCloseAtPressesOutsideTheProgram();
}

TEST_F(DesktopMenusManaged, AMenuClosesWhenAnotherProgramTakesTheKeyboard) {
  AMenuClosesWhenAnotherProgramTakesTheKeyboard();
}

TEST_F(DesktopMenusManaged, ASubmenuOpensBesideItsItemAfterAJump) { ASubmenuOpensBesideItsItemAfterAJump(); }

TEST_F(DesktopMenusManaged, PresetSubmenusFollowThePointer) { PresetSubmenusFollowThePointer(); }

// Under a second window manager, which places and focuses windows its own
// way.
class DesktopMenusFluxbox : public DesktopMenus {
protected:
  void SetUp() override {
    if (plat::findProgram("fluxbox").empty()) GTEST_SKIP() << "fluxbox is not installed";
    StartProgram("fluxbox");
  }
};

TEST_F(DesktopMenusFluxbox, ASubmenuOpensBesideItsItemAfterAJump) { ASubmenuOpensBesideItsItemAfterAJump(); }

// A minimised window draws nothing, and its program then takes next to no
// time, also on the scope page with sound running; restored, it draws at
// once. Under openbox, on a JACK server of the test's own.
class HiddenWindow : public DesktopMenus {
protected:
  void SetUp() override {
    if (plat::findProgram("openbox").empty()) GTEST_SKIP() << "openbox is not installed";
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    StartProgram("openbox", {"JACK_DEFAULT_SERVER=" + server.Name(), "JACK_NO_START_SERVER=1"});
  }
  int Displays() {
    std::istringstream in(p.Ask("displays", "displays"));
    std::string word;
    int n = -1;
    in >> word >> n;
    return n;
  }
  // The share of a core the program's main thread used over a time.
  double MainThreadLoad(pid_t pid, double seconds) {
    auto ticks = [&] {
      std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::istringstream fields(text.substr(text.rfind(')') + 2));
      std::string f;
      long long user = 0, system = 0;
      for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) user = atoll(f.c_str());
        if (i == 15) system = atoll(f.c_str());
      }
      return double(user + system);
    };
    const double before = ticks();
    const auto start = Clock::now();
    SleepMs(int(seconds * 1000));
    return (ticks() - before) / double(sysconf(_SC_CLK_TCK)) / SecondsSince(start);
  }
  JackServer server;
};

TEST_F(HiddenWindow, AMinimisedWindowDrawsNothingAndRestsTheProgram) {
  const pid_t pid = pid_t(atol(RunOnDisplay(mDisplay, "xdotool getwindowpid " + main).c_str()));
  ASSERT_GT(pid, 0);
  // The page buttons below the editor, in the window.
  constexpr int kPlugInX = 243, kScopeX = 322, kAboutX = 403, kPagesY = 816;
  // The program at rest: the plug-in page, where nothing moves without
  // changes.
  ClickInWindow(kPlugInX, kPagesY);
  SleepMs(1000);
  const double idle = MainThreadLoad(pid, 2);
  for (int x : {kScopeX, kAboutX}) {  // pages that move all the time
    SCOPED_TRACE(x == kScopeX ? "scope page" : "about page");
    ClickInWindow(x, kPagesY);
    SleepMs(1000);
    int before = Displays();
    const double shown = MainThreadLoad(pid, 1);
    ASSERT_GT(Displays(), before + 10) << "the page does not move: nothing to compare";

    RunOnDisplay(mDisplay, "xdotool windowminimize " + main);
    ASSERT_TRUE(AskUntil("displays", "displays", [&](const std::string&) {
      return RunOnDisplay(mDisplay, "xprop -id " + main + " WM_STATE").find("Iconic") != std::string::npos;
    })) << "openbox did not minimise the window";
    SleepMs(500);
    before = Displays();
    const double hidden = MainThreadLoad(pid, 2);
    EXPECT_EQ(Displays(), before) << "the minimised window went on drawing";
    // Within 1 % of a core of the program at rest; some room for a loaded
    // machine.
    EXPECT_LT(hidden, idle + 0.015) << "at rest " << idle << ", shown " << shown << ", minimised " << hidden;

    before = Displays();
    RunOnDisplay(mDisplay, "xdotool windowactivate " + main);
    EXPECT_TRUE(AskUntil("displays", "displays",
                         [&](const std::string& a) { return atoi(a.substr(9).c_str()) > before; }))
        << "restored, the window did not draw";
    if (HasFailure()) return;
  }
}

}  // namespace
