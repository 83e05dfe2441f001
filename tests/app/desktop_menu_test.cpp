// The real program's menus on the desktop, under xvfb-run without an audio
// server: a menu closes when the pointer is pressed outside the program (in
// another program's window, on the desktop) and when another program takes
// the keyboard; the menu strip opens by Alt and its titles' marked letters
// and by F10, lights the title whose menu shows, and Ctrl+Q quits; a second
// copy on the same display is named apart and opens cascaded from the first.
// Input is desktop input sent to the X server (XTEST); the other program is a
// plain X window the test makes. Without a window manager, and again under
// openbox where it is installed.

#include <stdlib.h>

#include <functional>

#include "e2e_harness.h"
#include "x_input.h"

// The X headers last: their macros (None, Status...) would clash with names
// above.
#include <X11/Xlib.h>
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
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp, args;
    for (std::string& s : envText) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::vector<std::string> a = argv;
    for (std::string& s : a) args.push_back(&s[0]);
    args.push_back(nullptr);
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
  void SetUp() override { StartProgram(false); }

  // The program alone on its display, or with openbox managing its windows.
  void StartProgram(bool withWindowManager) {
    Launch(p, NoAudioServer(), "errors.txt");
    if (HasFatalFailure()) return;
    if (withWindowManager) {
      ASSERT_TRUE(wm.Start({plat::findProgram("openbox")},
                           {"DISPLAY=" + mDisplay.name, "XAUTHORITY=" + mDisplay.auth},
                           dir.path("openbox.txt")));
      SleepMs(1000);  // openbox takes over the windows that are there
    }
    main = WindowNamed("^Harshbloom");
    ASSERT_FALSE(main.empty()) << p.Log();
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
    const std::string a = p.Ask("find Drop-Down Factory Preset Selection", "find");
    std::istringstream words(a);
    std::string word;
    int x = 0, y = 0, w = 0, h = 0;
    words >> word >> x >> y >> w >> h;
    ASSERT_EQ(word, "find") << a;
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
                          "HOME=" + dir.path("home2"), "XDG_CONFIG_HOME=", "HB_HEADLESS=",
                          "HB_OWN_PANELS=1", "LC_ALL=C", "JACK_NO_START_SERVER=1",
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

// The same under a window manager, where one is installed.
class DesktopMenusManaged : public DesktopMenus {
protected:
  void SetUp() override {
    if (plat::findProgram("openbox").empty()) GTEST_SKIP() << "openbox is not installed";
    StartProgram(true);
  }
};

TEST_F(DesktopMenusManaged, AMenuClosesAtAPressOutsideTheProgram) {
  MenusCloseAtPressesOutsideTheProgram();
}

TEST_F(DesktopMenusManaged, AMenuClosesWhenAnotherProgramTakesTheKeyboard) {
  AMenuClosesWhenAnotherProgramTakesTheKeyboard();
}

}  // namespace
