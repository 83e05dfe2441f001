// The layer's own file panel and alert windows, driven by keys and clicks
// queued while they run, and who owns a window that closes: each window is
// freed once, when its last holder lets it go (these tests run under
// AddressSanitizer in CI, which reports a second release).

#include <gtest/gtest.h>

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/bitmap.h"
#include "platform/keys.h"
#include "platform/panels.h"
#include "platform/text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "temp_dir.h"

using namespace plat;

namespace {

// Panels as usual, and every alert written down ("title: message", its
// buttons) before the layer's own alert window asks it.
class OwnWindows : public PanelRunner {
public:
  int runFilePanel(FilePanel& p) override { return runFilePanelWindow(p); }
  int runAlert(Alert& a) override {
    alerts.push_back(a.title + ": " + a.message);
    buttons = a.buttons;
    cancelIndex = a.cancelIndex;
    return runAlertWindow(a);
  }
  std::vector<std::string> alerts, buttons;
  int cancelIndex = -1;
};

class Panels : public ::testing::Test {
protected:
  void SetUp() override {
    app().resetForTests();
    app().useVirtualClock(true);
    setPanelRunner(&runner);
  }
  void TearDown() override {
    setPanelRunner(nullptr);
    app().resetForTests();
  }

  // What the user does once the panel runs, one step for each turn of the
  // run loop, each to the modal window up at that moment (the panel, or an
  // alert over it): keys (text, or a key code with its character), clicks,
  // and looks at the window. The panel's window is remembered, and the
  // title of the window each step went to.
  struct Step {
    std::string chars;
    uint16_t keyCode = 0;
    uint32_t modifiers = 0;
    int clickCount = 0;  // a click with this count
    Point at;
    bool fromBottom = false;  // at.y counts up from the window's bottom edge
    std::function<void(Window*)> look;
  };
  static Step Type(const std::string& text) {
    Step s;
    s.chars = text;
    return s;
  }
  // One key for each character, as typed.
  static std::vector<Step> Typed(const std::string& text) {
    std::vector<Step> out;
    for (const CodePoint& c : decodeUtf8(text)) {
      std::string one;
      appendUtf8(one, c.cp);
      out.push_back(Type(one));
    }
    return out;
  }
  static Step Key(uint32_t ch, uint16_t code, uint32_t mods = 0) {
    Step s;
    appendUtf8(s.chars, ch);
    s.keyCode = code;
    s.modifiers = mods;
    return s;
  }
  // A click; the second of a double-click has the count 2.
  static Step ClickAt(double x, double y, int count = 1) {
    Step s;
    s.clickCount = count;
    s.at = {x, y};
    return s;
  }
  // Its two clicks come in turns of their own, as from a hand: the first
  // is shown before the second.
  static std::vector<Step> DoubleClickAt(double x, double y) { return {ClickAt(x, y), ClickAt(x, y, 2)}; }
  // A click at x and y pixels above the bottom edge (alert buttons sit at
  // the bottom of a window whose height follows its message).
  static Step ClickAbove(double x, double y) {
    Step s = ClickAt(x, y);
    s.fromBottom = true;
    return s;
  }
  static Step Look(std::function<void(Window*)> f) {
    Step s;
    s.look = std::move(f);
    return s;
  }

  void Script(const std::vector<Step>& s) {
    steps = s;
    next = 0;
    seen = nullptr;
    went.clear();
    const int gen = ++generation;
    app().post([this, gen] { Next(gen); });
  }
  void Next(int gen) {
    Window* w = app().modalWindow();
    // A step left over from a panel that has closed does nothing.
    if (gen != generation || !w) return;
    if (!seen) {
      seen = w;
      title = w->title();
      w->displayIfNeeded();
    }
    if (next >= steps.size()) return;
    went.push_back(w->title());
    Send(steps[next++], w);
    app().post([this, gen] { Next(gen); });
  }
  static void Send(const Step& s, Window* w) {
    if (s.look) return s.look(w);
    Event e;
    e.window = w;
    e.timestamp = app().now();
    if (s.clickCount) {
      // Flipped window coordinates to window base coordinates.
      e.location = {s.at.x, s.fromBottom ? s.at.y : w->frame().h - s.at.y};
      e.clickCount = s.clickCount;
      e.type = EventType::LeftMouseDown;
      app().queueEvent(e);
      e.type = EventType::LeftMouseUp;
      app().queueEvent(e);
      return;
    }
    e.type = EventType::KeyDown;
    e.keyCode = s.keyCode;
    e.modifierFlags = s.modifiers;
    e.characters = e.charactersIgnoringModifiers = s.chars;
    app().queueEvent(e);
  }

  // A save panel in the test's folder for programs, offering "take.rn".
  Ref<FilePanel> SavePanel() {
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
    p->directory = dir.path("");
    p->allowedTypes = {"rn"};
    p->fileName = "take.rn";
    return p;
  }

  // The test's folder without the closing '/', as the panel shows it.
  std::string Folder(const std::string& sub = "") const {
    std::string f = dir.path(sub);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
  }

  OwnWindows runner;
  TempDir dir;
  Window* seen = nullptr;
  std::string title;
  std::vector<std::string> went;
  std::vector<Step> steps;
  size_t next = 0;
  int generation = 0;
};

const uint32_t kReturn = '\r', kEscape = 0x1B;

TEST_F(Panels, SavePanelWindowIsFreedOnceAfterEverySave) {
  // The panel's window used to be released twice as it closed: a crash or
  // a heap error in about four saves of ten.
  for (int i = 0; i < 10; ++i) {
    Ref<FilePanel> panel = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
    panel->directory = dir.path("");
    panel->allowedTypes = {"rn", "bgp"};
    const std::string name = "prog" + std::to_string(i);
    Script({Type(name), Key(kReturn, key::Return)});
    ASSERT_EQ(runFilePanelWindow(*panel), 1) << i;
    ASSERT_EQ(panel->paths.size(), 1u);
    EXPECT_EQ(panel->paths[0], dir.path(name + ".rn"));
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(Object::isLive(seen)) << "the closed panel window is still alive";
    EXPECT_TRUE(app().windows().empty());
    EXPECT_EQ(app().modalWindow(), nullptr);
  }
}

TEST_F(Panels, CancelledPanelsAndAlertsAreFreedOnce) {
  Ref<FilePanel> open = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
  open->directory = dir.path("");
  Script({Key(kEscape, key::Escape)});
  EXPECT_EQ(runFilePanelWindow(*open), 0);
  EXPECT_FALSE(Object::isLive(seen));

  Alert a;
  a.title = "Harshbloom";
  a.message = "Replace?";
  a.buttons = {"Yes", "No"};
  a.cancelIndex = 1;
  Script({Key(kEscape, key::Escape)});
  EXPECT_EQ(runAlertWindow(a), 1);
  ASSERT_NE(seen, nullptr);
  EXPECT_FALSE(Object::isLive(seen));
  EXPECT_TRUE(app().windows().empty());
}

TEST_F(Panels, AClosedWindowLivesWhileHeldAndIsFreedOnceReleased) {
  Window* w = new Window({0, 0, 100, 100}, kStyleTitled);  // the application's
  {
    Ref<Window> hold(w);
    w->makeKeyAndOrderFront();
    w->close();
    EXPECT_TRUE(Object::isLive(w));  // held here
    EXPECT_TRUE(w->isClosed());
    EXPECT_TRUE(app().windows().empty());
    w->close();  // a second close changes nothing
    EXPECT_TRUE(Object::isLive(w));
  }
  EXPECT_FALSE(Object::isLive(w));
}

TEST_F(Panels, PanelTitleSaysWhatItDoes) {
  Ref<FilePanel> save = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
  save->directory = dir.path("");
  save->title = "Export Curve";
  Script({Key(kEscape, key::Escape)});
  runFilePanelWindow(*save);
  EXPECT_EQ(title, "Export Curve");
  save->title.clear();
  Script({Key(kEscape, key::Escape)});
  runFilePanelWindow(*save);
  EXPECT_EQ(title, "Save");
  Ref<FilePanel> open = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
  open->directory = dir.path("");
  Script({Key(kEscape, key::Escape)});
  runFilePanelWindow(*open);
  EXPECT_EQ(title, "Open");
}

TEST_F(Panels, OfferedNameTakesTheExtensionOfTheAction) {
  FilePanel* p = new FilePanel(PanelKind::Save);
  p->fileName = "/home/someone/curves/drawn.csv";
  p->allowedTypes = {"wav"};
  EXPECT_EQ(offeredFileName(*p), "drawn.wav");
  p->allowedTypes = {"csv"};
  EXPECT_EQ(offeredFileName(*p), "drawn.csv");
  p->allowedTypes = {"rn", "bgp"};
  p->fileName = "live.BGP";
  EXPECT_EQ(offeredFileName(*p), "live.BGP");
  p->fileName = "noext";
  EXPECT_EQ(offeredFileName(*p), "noext.rn");
  p->fileName = "";
  EXPECT_EQ(offeredFileName(*p), "");
  p->release();
  FilePanel* open = new FilePanel(PanelKind::Open);
  open->fileName = "/x/drawn.csv";
  open->allowedTypes = {"wav"};
  EXPECT_EQ(offeredFileName(*open), "drawn.csv");  // an open panel shows what was there
  open->release();
}

TEST_F(Panels, TypingReplacesTheSelectedStem) {
  Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
  p->directory = dir.path("");
  p->fileName = "drawn.csv";
  p->allowedTypes = {"wav"};
  Script({Type("k"), Type("i"), Type("c"), Type("k"), Key(kReturn, key::Return)});
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths[0], dir.path("kick.wav"));
}

TEST_F(Panels, NameFieldEditsLikeATextField) {
  Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
  p->directory = dir.path("");
  p->fileName = "drawn.csv";
  p->allowedTypes = {"csv"};
  // Ctrl+A selects everything; typing replaces it; the type is added.
  Script({Key('a', key::A, kModCommand), Type("all"), Key(kReturn, key::Return)});
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths[0], dir.path("all.csv"));
  // The arrows move the caret and collapse the selection; Backspace and
  // Delete take one character.
  Script({Key(keychar::RightArrow, key::RightArrow), Key(0x7F, key::Delete), Type("X"),
          Key(keychar::Home, key::Home), Key(keychar::ForwardDelete, key::ForwardDelete),
          Key(kReturn, key::Return)});
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths[0], dir.path("rawX.csv"));
  // Shift with an arrow extends the selection.
  Script({Key(keychar::End, key::End), Key(keychar::LeftArrow, key::LeftArrow, kModShift),
          Key(keychar::LeftArrow, key::LeftArrow, kModShift),
          Key(keychar::LeftArrow, key::LeftArrow, kModShift), Type("wav"),
          Key(kReturn, key::Return)});
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths[0], dir.path("drawn.wav.csv"));
}

TEST_F(Panels, OpenPanelOpensTheTypedOrOfferedFile) {
  writeText(dir.path("a.rn"), "x");
  writeText(dir.path("b.rn"), "y");
  Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
  p->directory = dir.path("");
  p->fileName = dir.path("b.rn");
  p->allowedTypes = {"rn"};
  Script({Key(kReturn, key::Return)});  // the last file, offered
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths, std::vector<std::string>{dir.path("b.rn")});
  Script({Key('a', key::A, kModCommand), Type("a.rn"), Key(kReturn, key::Return)});
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths, std::vector<std::string>{dir.path("a.rn")});
  // A name that names nothing is said so; the panel stays open until Escape.
  Script({Key('a', key::A, kModCommand), Type("none.rn"), Key(kReturn, key::Return),
          Key(kEscape, key::Escape), Key(kEscape, key::Escape)});
  EXPECT_EQ(runFilePanelWindow(*p), 0);
  EXPECT_EQ(went, (std::vector<std::string>{"Open", "Open", "Open", "File Not Found", "Open"}));
  EXPECT_EQ(runner.alerts,
            std::vector<std::string>{"File Not Found: The file \"none.rn\" does not exist in " + Folder() + "."});
}

// Where the panel's rows and the alert's buttons are: list rows from the
// top (".." first), alert buttons from the bottom edge, the default (Cancel
// in the replace alert) at the right and the other one left of it.
const double kRowX = 100;
double RowY(int row) { return 73 + 20 * row; }
const double kSaveButtonX = 501, kSaveButtonY = 374;  // without an accessory view
const double kAlertDefaultX = 360, kAlertOtherX = 270, kAlertButtonY = 32;

// The open panel selects the whole name it offers (the last file, or a row
// chosen): a name typed then replaces it, extension and all.
TEST_F(Panels, OpenPanelsSelectTheWholeNameTheyOffer) {
  writeText(dir.path("bad.rn"), "x");
  writeText(dir.path("good.rn"), "y");
  const Step ret = Key(kReturn, key::Return), down = Key(keychar::DownArrow, key::DownArrow);
  struct Case {
    const char* what;
    std::vector<Step> before;  // steps before the name is typed
  } cases[] = {
      {"the last file's name", {}},
      // Rows: "..", "bad.rn", "good.rn".
      {"a row clicked", {ClickAt(kRowX, RowY(2))}},
      {"a row chosen with the arrows", {down, down, down}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
    p->directory = dir.path("");
    p->fileName = dir.path("good.rn");
    p->allowedTypes = {"rn"};
    std::vector<Step> s = c.before;
    for (const Step& k : Typed("bad.rn")) s.push_back(k);
    s.push_back(ret);
    Script(s);
    ASSERT_EQ(runFilePanelWindow(*p), 1);
    EXPECT_EQ(p->paths, std::vector<std::string>{dir.path("bad.rn")});
    EXPECT_TRUE(runner.alerts.empty());
  }
}

TEST_F(Panels, SavingOverAFileAsksFirst) {
  writeText(dir.path("take.rn"), "kept");
  const Step ret = Key(kReturn, key::Return), esc = Key(kEscape, key::Escape);
  const Step replace = ClickAbove(kAlertOtherX, kAlertButtonY), cancel = ClickAbove(kAlertDefaultX, kAlertButtonY);
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int code;
    std::vector<std::string> went;
  };
  const std::vector<Case> cases = {
      {"Return takes the default, Cancel", {ret, ret, esc}, 0, {"Save", "Replace File", "Save"}},
      {"Escape cancels", {ret, esc, esc}, 0, {"Save", "Replace File", "Save"}},
      {"Cancel clicked", {ret, cancel, esc}, 0, {"Save", "Replace File", "Save"}},
      {"Replace clicked", {ret, replace}, 1, {"Save", "Replace File"}},
      {"the Save button asks too", {ClickAt(kSaveButtonX, kSaveButtonY), replace}, 1, {"Save", "Replace File"}},
      {"a cancel keeps the panel and the name: asked again",
       {ret, esc, ret, replace},
       1,
       {"Save", "Replace File", "Save", "Replace File"}},
  };
  const std::string asked =
      "Replace File: \"take.rn\" already exists in " + Folder() + ". Do you want to replace it?";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runner.alerts.clear();
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
    p->directory = dir.path("");
    p->fileName = "take";
    p->allowedTypes = {"rn"};
    Script(c.steps);
    EXPECT_EQ(runFilePanelWindow(*p), c.code);
    EXPECT_EQ(p->paths, c.code ? std::vector<std::string>{Folder() + "/take.rn"} : std::vector<std::string>{});
    EXPECT_EQ(went, c.went);
    EXPECT_EQ(runner.alerts, std::vector<std::string>(size_t(1 + (c.went.size() > 3)), asked));
    EXPECT_EQ(runner.buttons, (std::vector<std::string>{"Cancel", "Replace"}));
    EXPECT_EQ(runner.cancelIndex, 0);
    EXPECT_EQ(readText(dir.path("take.rn")), "kept");  // the panel only chooses
    EXPECT_TRUE(app().windows().empty());
  }
  // A new name is not asked about.
  runner.alerts.clear();
  Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
  p->directory = dir.path("");
  p->fileName = "take2";
  p->allowedTypes = {"rn"};
  Script({ret});
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths, std::vector<std::string>{Folder() + "/take2.rn"});
  EXPECT_TRUE(runner.alerts.empty());
}

// A read-only file of the name is refused at once, without the replace
// question, directly or through a link; the panel stays for another name.
TEST_F(Panels, AReadOnlyFileIsRefusedBeforeAnyReplaceQuestion) {
  writeText(dir.path("locked.rn"), "kept");
  ASSERT_EQ(chmod(dir.path("locked.rn").c_str(), 0444), 0);
  ASSERT_EQ(symlink(dir.path("locked.rn").c_str(), dir.path("link.rn").c_str()), 0);
  const Step ret = Key(kReturn, key::Return);
  for (const char* name : {"locked", "link"}) {
    SCOPED_TRACE(name);
    runner.alerts.clear();
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
    p->directory = dir.path("");
    p->fileName = name;
    p->allowedTypes = {"rn"};
    // Refused; then another name, saved.
    std::vector<Step> s = {ret, ret, Key('a', key::A, kModCommand)};
    for (const Step& k : Typed("free")) s.push_back(k);
    s.push_back(ret);
    Script(s);
    ASSERT_EQ(runFilePanelWindow(*p), 1);
    EXPECT_EQ(p->paths, std::vector<std::string>{Folder() + "/free.rn"});
    EXPECT_EQ(went, (std::vector<std::string>{"Save", "Read-Only File", "Save", "Save", "Save", "Save", "Save",
                                              "Save"}));
    EXPECT_EQ(runner.alerts, std::vector<std::string>{"Read-Only File: \"" + std::string(name) + ".rn\" in " +
                                                      Folder() + " is read-only and cannot be replaced. Choose "
                                                                 "another name."});
  }
  EXPECT_EQ(readText(dir.path("locked.rn")), "kept");
}

TEST_F(Panels, ThePanelTakesKeysAndClicksAgainAfterAnAlert) {
  writeText(dir.path("a.rn"), "a");
  writeText(dir.path("take.rn"), "t");
  Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
  p->directory = dir.path("");
  p->fileName = "take.rn";
  p->allowedTypes = {"rn"};
  Window* alert = nullptr;
  Script({Key(kReturn, key::Return), Look([&](Window* w) { alert = w; }), Key(kEscape, key::Escape),
          Look([&](Window* w) {
            EXPECT_FALSE(Object::isLive(alert)) << "the alert's window is still alive";
            EXPECT_EQ(app().keyWindow(), w);
            EXPECT_EQ(w->firstResponder(), w->contentView());
          }),
          ClickAt(kRowX, RowY(1)),  // a.rn: the name becomes "a.rn"
          Key(kReturn, key::Return), ClickAbove(kAlertOtherX, kAlertButtonY)});
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths, std::vector<std::string>{Folder() + "/a.rn"});
  EXPECT_EQ(runner.alerts.size(), 2u);
  EXPECT_TRUE(app().windows().empty());
}

TEST_F(Panels, TypedPathsAreFollowed) {
  ASSERT_EQ(mkdir(dir.path("sub").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.path("sub/deep").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.path("old.csv").c_str(), 0777), 0);  // a folder with a file's name
  writeText(dir.path("sub/a.csv"), "a");
  writeText(dir.path("plain"), "p");
  const std::string top = Folder();
  // "~" is the home folder, as in a shell: here the test's sub/deep.
  const char* oldHome = getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  const std::string home = Folder("sub/deep");
  setenv("HOME", home.c_str(), 1);
  struct Case {
    const char* what;
    PanelKind kind;
    std::string start;  // a folder in the test's folder
    std::string typed;  // then Return
    std::vector<Step> then;
    int code;
    std::string chosen;
    std::string alert;
  };
  const Step ret = Key(kReturn, key::Return), esc = Key(kEscape, key::Escape);
  std::vector<Step> typeN = Typed("n");
  typeN.push_back(ret);
  const std::vector<Case> cases = {
      {"save: an absolute path", PanelKind::Save, "", top + "/sub/curve1.csv", {}, 1, top + "/sub/curve1.csv", ""},
      {"save: relative, the type added to its last part", PanelKind::Save, "", "sub/curve1", {}, 1,
       top + "/sub/curve1.csv", ""},
      {"save: . and .. and doubled slashes", PanelKind::Save, "sub", "deep/..//./../curve1.csv", {}, 1,
       top + "/curve1.csv", ""},
      {"save: a folder typed is entered, its name cleared", PanelKind::Save, "", "sub/deep/", typeN, 1,
       top + "/sub/deep/n.csv", ""},
      {"save: ..", PanelKind::Save, "sub", "..", typeN, 1, top + "/n.csv", ""},
      {"save: a name that is a folder is entered", PanelKind::Save, "", "sub", typeN, 1, top + "/sub/n.csv", ""},
      {"save: the name with its type is a folder: entered", PanelKind::Save, "", "old", typeN, 1,
       top + "/old.csv/n.csv", ""},
      {"save: a folder that is not there", PanelKind::Save, "", "sub/none/curve1.csv", {esc, esc}, 0, "",
       "Folder Not Found: The folder \"" + top + "/sub/none\" does not exist."},
      {"save: a file taken for a folder", PanelKind::Save, "", "plain/curve1.csv", {esc, esc}, 0, "",
       "Folder Not Found: \"" + top + "/plain\" is not a folder."},
      {"open: relative", PanelKind::Open, "", "sub/a.csv", {}, 1, top + "/sub/a.csv", ""},
      {"open: absolute, from elsewhere", PanelKind::Open, "sub/deep", top + "/plain", {}, 1, top + "/plain", ""},
      {"open: a folder typed is entered", PanelKind::Open, "", "sub", {Type("a.csv"), ret}, 1, top + "/sub/a.csv",
       ""},
      {"open: a file that is not there", PanelKind::Open, "", "sub/b.csv", {esc, esc}, 0, "",
       "File Not Found: The file \"b.csv\" does not exist in " + top + "/sub."},
      {"open: a folder that is not there", PanelKind::Open, "", "none/a.csv", {esc, esc}, 0, "",
       "Folder Not Found: The folder \"" + top + "/none\" does not exist."},
      {"save: ~ enters the home folder", PanelKind::Save, "", "~", typeN, 1, home + "/n.csv", ""},
      {"save: ~/x is a file there", PanelKind::Save, "", "~/x", {}, 1, home + "/x.csv", ""},
      {"save: ~/.. is the folder above it", PanelKind::Save, "", "~/../", typeN, 1, top + "/sub/n.csv", ""},
      {"open: ~/../a.csv", PanelKind::Open, "sub/deep", "~/../a.csv", {}, 1, top + "/sub/a.csv", ""},
      {"save: a name that only starts with ~ is a name", PanelKind::Save, "", "~x", {}, 1, top + "/~x.csv", ""},
      {"save: no name", PanelKind::Save, "", "", {esc, esc}, 0, "", "No Name: Type a name for the file to save."},
      {"open: nothing chosen, no name", PanelKind::Open, "sub/deep", "", {esc, esc}, 0, "",
       "No File: Choose a file to open, or type its name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    runner.alerts.clear();
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(c.kind));
    p->directory = Folder(c.start);
    p->allowedTypes = {"csv"};
    std::vector<Step> s = Typed(c.typed);
    s.push_back(ret);
    s.insert(s.end(), c.then.begin(), c.then.end());
    Script(s);
    EXPECT_EQ(runFilePanelWindow(*p), c.code);
    EXPECT_EQ(p->paths, c.code ? std::vector<std::string>{c.chosen} : std::vector<std::string>{});
    EXPECT_EQ(runner.alerts, c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
    // Every key went to the panel but the one that answered the alert.
    EXPECT_EQ(went.size() - size_t(std::count(went.begin(), went.end(), p->kind() == PanelKind::Save ? "Save" : "Open")),
              c.alert.empty() ? 0u : 1u);
  }
  // The Save button with an empty name says the same as Return.
  runner.alerts.clear();
  Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
  p->directory = top;
  Script({ClickAt(kSaveButtonX, kSaveButtonY), esc, esc});
  EXPECT_EQ(runFilePanelWindow(*p), 0);
  EXPECT_EQ(runner.alerts, std::vector<std::string>{"No Name: Type a name for the file to save."});
  if (oldHome) setenv("HOME", keptHome.c_str(), 1);
  else unsetenv("HOME");
}

// The name field takes any text, typed or from an input method (text
// without a key), keeps it as UTF-8 and takes back a whole character with
// Backspace; Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste the first line
// of the clipboard; it holds at most a path's bytes, cut between two
// characters.
TEST_F(Panels, NameFieldTakesAnyTextAndPastesWithinItsLimit) {
  const Step all = Key('a', key::A, kModCommand), copy = Key('c', key::C, kModCommand),
             cut = Key('x', key::X, kModCommand), paste = Key('v', key::V, kModCommand),
             end = Key(keychar::End, key::End), backspace = Key(0x7F, key::Delete),
             ret = Key(kReturn, key::Return);
  Step composed = Type("\xC3\xB1\xE2\x82\xAC");  // "ñ€" from an input method
  composed.keyCode = key::NoKey;
  std::string aLot;
  for (int i = 0; i < 2500; ++i) aLot += "\xC3\xB6";  // 5000 bytes of "ö"
  struct Case {
    const char* what;
    std::string clipboard;
    std::vector<Step> steps;
    std::string chosen;  // the name chosen, or (for `held`) what the field held
    bool held;
  };
  std::vector<Step> typed = {all};
  for (const Step& k : Typed("Gr\xC3\xB6\xC3\x9F" "e \xC3\xBC\xC3\x84")) typed.push_back(k);
  typed.push_back(composed);
  typed.push_back(backspace);
  typed.push_back(ret);
  const std::vector<Case> cases = {
      {"typed and composed, the last character taken back", "", typed,
       "Gr\xC3\xB6\xC3\x9F" "e \xC3\xBC\xC3\x84\xC3\xB1.rn", false},
      {"pasted: its first line", "pasted\nsecond line", {all, paste, ret}, "pasted.rn", false},
      {"copied and pasted after itself", "", {all, copy, end, paste, ret}, "take.rntake.rn", false},
      {"cut, then pasted", "", {all, cut, Type("x"), paste, ret}, "xtake.rn", false},
      {"a long paste keeps what fits", aLot, {all, paste, all, copy, Key(kEscape, key::Escape)},
       aLot.substr(0, PATH_MAX - 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app().setClipboardText(c.clipboard);
    Ref<FilePanel> p = SavePanel();
    Script(c.steps);
    if (c.held) {
      EXPECT_EQ(runFilePanelWindow(*p), 0);
      EXPECT_EQ(app().clipboardText(), c.chosen);
    } else {
      ASSERT_EQ(runFilePanelWindow(*p), 1);
      EXPECT_EQ(p->paths, std::vector<std::string>{dir.path(c.chosen)});
    }
    EXPECT_TRUE(runner.alerts.empty());
  }
}

// A new folder's name takes a paste too, without its '/', and no more than
// a name's bytes.
TEST_F(Panels, NewFolderNamesTakeAPasteWithinANamesBytes) {
  Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Folder));
  p->directory = dir.path("");
  p->canCreateDirectories = true;
  std::string pasted = "a/b";
  for (int i = 0; i < 200; ++i) pasted += "\xC3\xA9";  // "é"
  app().setClipboardText(pasted + "\nnext");
  Script({Key('n', key::N, kModCommand | kModShift), Key('v', key::V, kModCommand),
          Key(kReturn, key::Return), Key(kReturn, key::Return)});
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  // "ab" and 126 "é": 254 bytes; one more would pass 255.
  const std::string want = "ab" + pasted.substr(3, 252);
  EXPECT_EQ(p->paths, std::vector<std::string>{Folder() + "/" + want});
}

TEST_F(Panels, NewFolderNamesRefuseASlash) {
  Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Folder));
  p->directory = dir.path("");
  p->canCreateDirectories = true;
  std::vector<Step> s = {Key('n', key::N, kModCommand | kModShift)};
  for (const Step& k : Typed("a/b")) s.push_back(k);
  s.push_back(Key(kReturn, key::Return));  // makes "ab", selected
  s.push_back(Key(kReturn, key::Return));  // and chooses it
  Script(s);
  ASSERT_EQ(runFilePanelWindow(*p), 1);
  EXPECT_EQ(p->paths, std::vector<std::string>{Folder() + "/ab"});
}

TEST_F(Panels, ReturnOnAFolderRowEntersIt) {
  ASSERT_EQ(mkdir(dir.path("sub").c_str(), 0777), 0);
  writeText(dir.path("sub/take.csv"), "in sub");
  const std::string top = Folder();
  const Step ret = Key(kReturn, key::Return), down = Key(keychar::DownArrow, key::DownArrow);
  struct Case {
    const char* what;
    PanelKind kind;
    std::string start;
    std::vector<Step> steps;
    std::string chosen;
  };
  std::vector<Step> typedAfter = {ClickAt(kRowX, RowY(1))};
  for (const Step& k : Typed("x")) typedAfter.push_back(k);
  typedAfter.push_back(ret);
  const std::vector<Case> cases = {
      // Rows: "..", "sub".
      {"save: chosen by a click, the name kept", PanelKind::Save, "", {ClickAt(kRowX, RowY(1)), ret, ret},
       top + "/sub/new.csv"},
      {"save: chosen with the arrows", PanelKind::Save, "", {down, down, ret, ret}, top + "/sub/new.csv"},
      {"save: ..", PanelKind::Save, "sub", {down, ret, ret}, top + "/new.csv"},
      {"save: a name typed after the choice is saved here", PanelKind::Save, "", typedAfter, top + "/x.csv"},
      // The open panel's name field holds the name offered: the folder
      // comes first.
      {"open: the folder rather than the name", PanelKind::Open, "", {ClickAt(kRowX, RowY(1)), ret, ret},
       top + "/sub/take.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(c.kind));
    p->directory = Folder(c.start);
    p->fileName = c.kind == PanelKind::Save ? "new" : "take.csv";
    p->allowedTypes = {"csv"};
    Script(c.steps);
    ASSERT_EQ(runFilePanelWindow(*p), 1);
    EXPECT_EQ(p->paths, std::vector<std::string>{c.chosen});
    EXPECT_TRUE(runner.alerts.empty());
  }
}

bool SamePicture(const Bitmap& a, const Bitmap& b) {
  return a.width() == b.width() && a.height() == b.height() && a.width() > 0 &&
         std::equal(a.bits(), a.bits() + size_t(a.width()) * size_t(a.height()), b.bits());
}

TEST_F(Panels, ANewListingIsShownAtOnce) {
  ASSERT_EQ(mkdir(dir.path("sub").c_str(), 0777), 0);
  writeText(dir.path("a.rn"), "a");
  writeText(dir.path("z.rn"), "z");
  writeText(dir.path("sub/k1.rn"), "1");
  writeText(dir.path("sub/k2.rn"), "2");
  // The references: a panel opened in sub, with the keyboard in the name
  // field and (after a click below the rows) in the list.
  Bitmap inName, inList;
  for (Bitmap* reference : {&inName, &inList}) {
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
    p->directory = Folder("sub");
    p->allowedTypes = {"rn"};
    std::vector<Step> s;
    if (reference == &inList) s.push_back(ClickAt(kRowX, RowY(8)));
    s.push_back(Look([&](Window* w) {
      w->displayIfNeeded();
      *reference = w->backing();
    }));
    s.push_back(Key(kEscape, key::Escape));
    Script(s);
    ASSERT_EQ(runFilePanelWindow(*p), 0);
  }
  // Rows here: "..", "sub", "a.rn", "z.rn"; in sub: "..", "k1.rn", "k2.rn".
  const Step ret = Key(kReturn, key::Return);
  struct Case {
    const char* what;
    std::vector<Step> into;
    const Bitmap& reference;
  };
  std::vector<Step> typedFolder = Typed("sub/");
  typedFolder.push_back(ret);
  const std::vector<Case> cases = {
      {"a double-click", DoubleClickAt(kRowX, RowY(1)), inList},
      {"a click and Return", {ClickAt(kRowX, RowY(1)), ret}, inList},
      {"a typed path", typedFolder, inName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bitmap& reference = c.reference;
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
    p->directory = dir.path("");
    p->allowedTypes = {"rn"};
    Bitmap shown;
    std::vector<Step> s = c.into;
    // What the next display pass leaves on the screen.
    s.push_back(Look([&](Window* w) {
      w->displayIfNeeded();
      shown = w->backing();
    }));
    // The click lands on the row seen under the pointer: k2.rn.
    s.push_back(ClickAt(kRowX, RowY(2)));
    s.push_back(ret);
    Script(s);
    ASSERT_EQ(runFilePanelWindow(*p), 1);
    EXPECT_EQ(p->paths, std::vector<std::string>{Folder("sub") + "/k2.rn"});
    EXPECT_TRUE(SamePicture(shown, reference)) << "the panel does not show the folder entered";
  }
}

// A name holding control characters keeps to its row: each shows as '?',
// exactly as a name with '?' in their place would.
TEST_F(Panels, ControlCharactersInNamesShowAsAStandIn) {
  writeText(dir.path("c.rn"), "c");
  auto picture = [&] {
    Bitmap shown;
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
    p->directory = Folder();
    Script({Look([&](Window* w) { shown = w->backing(); }), Key(kEscape, key::Escape)});
    EXPECT_EQ(runFilePanelWindow(*p), 0);
    return shown;
  };
  writeText(dir.path("a?b?.rn"), "a");
  const Bitmap reference = picture();
  ASSERT_EQ(rename(dir.path("a?b?.rn").c_str(), dir.path("a\nb\t.rn").c_str()), 0);
  EXPECT_TRUE(SamePicture(picture(), reference)) << "the line feed or tab is not shown as '?'";
  // Chosen, the name in the field shows the same way.
  Bitmap chosen, chosenReference;
  for (const std::string name : {"a\nb\t.rn", "a?b?.rn"}) {
    const bool stand = name == "a?b?.rn";
    if (stand) {
      ASSERT_EQ(rename(dir.path("a\nb\t.rn").c_str(), dir.path(name).c_str()), 0);
    }
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
    p->directory = Folder();
    Bitmap& into = stand ? chosenReference : chosen;
    Script({ClickAt(kRowX, RowY(1)), Look([&](Window* w) {
              w->displayIfNeeded();
              into = w->backing();
            }),
            Key(kReturn, key::Return)});
    ASSERT_EQ(runFilePanelWindow(*p), 1);
    EXPECT_EQ(p->paths, std::vector<std::string>{Folder() + "/" + name}) << "the real name is what is opened";
  }
  EXPECT_TRUE(SamePicture(chosen, chosenReference)) << "the name field draws the control characters";
}

// A folder that cannot be listed says so in the list, where an empty one
// shows nothing.
TEST_F(Panels, AnUnreadableFolderSaysSo) {
  ASSERT_EQ(mkdir(dir.path("empty").c_str(), 0777), 0);
  const uint32_t kNote = 0xFF9A2020;
  auto notePixels = [&](const std::string& folder) {
    Bitmap shown;
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Open));
    p->directory = folder;
    Script({Look([&](Window* w) { shown = w->backing(); }), Key(kEscape, key::Escape)});
    EXPECT_EQ(runFilePanelWindow(*p), 0);
    // The row under "..".
    int n = 0;
    for (int y = int(RowY(1)) - 8; y < int(RowY(1)) + 8; ++y)
      for (int x = 20; x < 500; ++x) n += shown.pixel(x, y) == kNote;
    return n;
  };
  EXPECT_EQ(notePixels(Folder("empty")), 0);
  EXPECT_GT(notePixels(Folder("gone")), 20) << "a folder that is not there shows no note";
  // Unreadable by permissions (the superuser reads every folder).
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir(dir.path("locked").c_str(), 0), 0);
    EXPECT_GT(notePixels(Folder("locked")), 20) << "an unreadable folder shows no note";
    chmod(dir.path("locked").c_str(), 0777);
  }
}

TEST_F(Panels, AnotherTypeChosenBesideThePanelShowsItsListing) {
  writeText(dir.path("a.rn"), "a");
  writeText(dir.path("b.csv"), "b");
  Ref<View> accessory = Ref<View>::adopt(new View({0, 0, 300, 22}));
  auto panel = [&](const std::vector<std::string>& types, const std::string& name) {
    Ref<FilePanel> p = Ref<FilePanel>::adopt(new FilePanel(PanelKind::Save));
    p->directory = dir.path("");
    p->allowedTypes = types;
    p->fileName = name;
    p->setAccessoryView(accessory.get());
    return p;
  };
  Bitmap reference, shown;
  Ref<FilePanel> csv = panel({"csv"}, "take.csv");
  Script({Look([&](Window* w) { reference = w->backing(); }), Key(kEscape, key::Escape)});
  ASSERT_EQ(runFilePanelWindow(*csv), 0);
  Ref<FilePanel> rn = panel({"rn"}, "take.rn");
  // The accessory picks the other type and redraws itself, as a type
  // chooser does; only its own area is marked.
  FilePanel* running = rn.get();
  Script({Look([&](Window*) {
            running->allowedTypes = {"csv"};
            accessory->setNeedsDisplay(true);
          }),
          Look([&](Window* w) {
            w->displayIfNeeded();
            shown = w->backing();
          }),
          Key(kReturn, key::Return)});
  ASSERT_EQ(runFilePanelWindow(*rn), 1);
  EXPECT_EQ(rn->paths, std::vector<std::string>{Folder() + "/take.csv"});
  EXPECT_TRUE(SamePicture(shown, reference)) << "the listing of the type chosen does not show";
}

// Typing while the focus ring is on a button or the list: every character
// goes to the name field, which takes the keyboard (a space included, which
// presses nothing), and only the part with the keyboard shows it: the name
// field's accent frame and caret go while the ring is elsewhere.
TEST_F(Panels, TypingWithTheRingElsewhereGoesWholeIntoTheName) {
  const Step tab = Key('\t', key::Tab), back = Key(25, key::Tab, kModShift);
  // The name field's frame, on its top edge clear of the focus ring.
  const int frameX = 200, frameY = 332;
  const uint32_t accent = 0xFF2F6FD0, plain = 0xFF9A9A9A;
  struct Case {
    const char* what;
    std::vector<Step> toRing;
  } cases[] = {
      {"the list", {tab}},
      {"New Folder", {tab, tab}},
      {"Cancel", {back, back}},
      {"Save", {back}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<FilePanel> p = SavePanel();
    uint32_t ringed = 0, typed = 0;
    std::vector<Step> s = c.toRing;
    s.push_back(Look([&](Window* w) {
      w->displayIfNeeded();
      ringed = w->backing().row(frameY)[frameX];
    }));
    for (const Step& k : Typed("my song")) s.push_back(k);
    s.push_back(Look([&](Window* w) {
      w->displayIfNeeded();
      typed = w->backing().row(frameY)[frameX];
    }));
    s.push_back(Key(kReturn, key::Return));
    Script(s);
    EXPECT_EQ(runFilePanelWindow(*p), 1);
    EXPECT_EQ(p->paths, std::vector<std::string>{dir.path("my song.rn")});
    EXPECT_EQ(ringed, plain) << "the name field shows the keyboard while the ring is elsewhere";
    EXPECT_EQ(typed, accent) << "the name field does not show that it took the keyboard";
    EXPECT_TRUE(runner.alerts.empty());
  }
  // No folder was made on the way.
  struct stat st;
  EXPECT_NE(stat(dir.path("my").c_str(), &st), 0);
  EXPECT_NE(stat(dir.path("song").c_str(), &st), 0);
}

// The own alert shows its kind as a sign left of its text: red for an
// error, amber for a warning, blue for information.
TEST_F(Panels, TheAlertShowsItsKind) {
  struct Case {
    AlertKind kind;
    uint32_t sign;
  } cases[] = {
      {AlertKind::Error, 0xFFD03A2F},
      {AlertKind::Warning, 0xFFF0B429},
      {AlertKind::Information, 0xFF2F6FD0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Alert a;
    a.title = "Load Program";
    a.message = "\"/data/x.rn\" is not a Harshbloom program. Nothing was loaded.";
    a.kind = c.kind;
    a.buttons = {"OK"};
    uint32_t inSign = 0, beside = 0;
    Script({Look([&](Window* w) {
              w->displayIfNeeded();
              // In the sign clear of its letter, and between it and the text.
              inSign = w->backing().row(36)[25];
              beside = w->backing().row(36)[60];
            }),
            Key(kEscape, key::Escape)});
    EXPECT_EQ(runAlertWindow(a), 0);
    EXPECT_EQ(inSign, c.sign);
    EXPECT_EQ(beside, 0xFFECECECu);
  }
}

}  // namespace

// The keyboard in the layer's own alert: Tab and Shift+Tab move a focus that
// is drawn around a button, Space presses that button, Return stays on the
// default button and Escape on the cancel button whatever has the focus.
TEST_F(Panels, AlertFocusMovesWithTabAndSpacePressesTheFocusedButton) {
  const Step tab = Key('\t', key::Tab), back = Key(25, key::Tab, kModShift),
             space = Key(' ', key::Space);
  auto alert = [] {
    Alert a;
    a.title = "Harshbloom";
    a.message = "Save the changes?";
    a.buttons = {"Yes", "Cancel", "No"};  // laid out from the right
    a.cancelIndex = 1;
    return a;
  };
  std::vector<Bitmap> pics(3);
  auto look = [&](size_t i) {
    return Look([&pics, i](Window* w) {
      w->displayIfNeeded();
      pics[i] = w->backing();
    });
  };
  Alert a = alert();
  Script({look(0), tab, look(1), back, look(2), Key(kEscape, key::Escape)});
  EXPECT_EQ(runAlertWindow(a), 1);
  EXPECT_FALSE(SamePicture(pics[0], pics[1])) << "Tab changes nothing to be seen";
  EXPECT_TRUE(SamePicture(pics[0], pics[2])) << "Shift+Tab does not bring the focus back";
  struct Case {
    const char* what;
    std::vector<Step> keys;
    int chosen;
  } cases[] = {
      {"Space on the default button", {space}, 0},
      {"Tab goes right, from the rightmost to the leftmost", {tab, space}, 2},
      {"and on", {tab, tab, space}, 1},
      {"Shift+Tab goes left", {back, space}, 1},
      {"the arrow keys as well", {Key(keychar::LeftArrow, key::LeftArrow), space}, 1},
      {"Return presses the focused button", {tab, Key(kReturn, key::Return)}, 2},
      {"Return presses the default button when it has the focus", {Key(kReturn, key::Return)}, 0},
      {"Escape cancels", {tab, tab, tab, Key(kEscape, key::Escape)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Alert b = alert();
    Script(c.keys);
    EXPECT_EQ(runAlertWindow(b), c.chosen);
  }
}

// The file panel: Tab goes from the name field to the list and the buttons
// with a focus that is drawn; Space presses a focused button, Return stays
// the panel's Save, and typing still goes to the name.
TEST_F(Panels, FilePanelFocusMovesWithTabAndSpacePressesTheFocusedButton) {
  const Step tab = Key('\t', key::Tab), back = Key(25, key::Tab, kModShift),
             space = Key(' ', key::Space);
  // Parts: name, list, New Folder, Cancel, Save.
  std::vector<Bitmap> pics(6);
  std::vector<Step> s;
  for (size_t i = 0; i < 5; ++i) {
    s.push_back(Look([&pics, i](Window* w) {
      w->displayIfNeeded();
      pics[i] = w->backing();
    }));
    s.push_back(tab);
  }
  s.push_back(Look([&pics](Window* w) {
    w->displayIfNeeded();
    pics[5] = w->backing();
  }));
  s.push_back(Key(kEscape, key::Escape));
  Ref<FilePanel> p = SavePanel();
  Script(s);
  EXPECT_EQ(runFilePanelWindow(*p), 0);
  for (size_t i = 1; i < 5; ++i)
    EXPECT_FALSE(SamePicture(pics[i - 1], pics[i])) << "Tab number " << i;
  EXPECT_TRUE(SamePicture(pics[0], pics[5])) << "five Tabs come back to the name";
  struct Case {
    const char* what;
    std::vector<Step> keys;
    int result;
    std::string saved;
  } cases[] = {
      {"Space on Save", {tab, tab, tab, tab, space}, 1, "take.rn"},
      {"Space on Cancel", {back, back, space}, 0, ""},
      {"Space on New Folder starts a folder's name",
       {tab, tab, space, Key(kEscape, key::Escape), Key(kEscape, key::Escape)},
       0,
       ""},
      {"Return on Cancel still saves", {back, back, Key(kReturn, key::Return)}, 1, "take.rn"},
      {"typing with the focus on the list names the file",
       {tab, Type("mix"), Key(kReturn, key::Return)},
       1,
       "mix.rn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<FilePanel> q = SavePanel();
    Script(c.keys);
    EXPECT_EQ(runFilePanelWindow(*q), c.result);
    if (c.result == 1) {
      EXPECT_EQ(q->paths, std::vector<std::string>{dir.path(c.saved)});
    }
  }
}
