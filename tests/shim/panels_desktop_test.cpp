// File panels as the user meets them: the layer's own folder panel makes a
// new folder (or says clearly why it cannot), and with zenity installed the
// desktop's dialog is asked with the panel's title, start and filter, its
// answer checked and taken as the chosen path, and message boxes show their
// kind (a stand-in script answers here).

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/panels.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shim_fixture.h"
#include "temp_dir.h"

namespace {

std::string Folder(const TempDir& d) {
  std::string f = d.path("");
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

bool IsFolder(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Queues keys for the panel window once it is up.
void TypeIntoPanel(const std::vector<std::pair<std::string, uint32_t>>& keys) {
  plat::app().post([keys] {
    for (plat::Window* w : plat::app().windows())
      if (w->level() == plat::kLevelModalPanel) {
        double t = plat::app().now();
        for (const auto& k : keys) {
          plat::Event e;
          // Apart in time: keys piling up within a few milliseconds count
          // as one repeated key.
          t += 0.05;
          e.timestamp = t;
          e.type = plat::EventType::KeyDown;
          e.window = w;
          e.characters = e.charactersIgnoringModifiers = k.first;
          e.modifierFlags = k.second;
          plat::app().queueEvent(e);
        }
      }
  });
}

const uint32_t kNewFolder = plat::kModCommand | plat::kModShift;

// Panels go to the layer's own windows; alerts are recorded.
class OwnWindows : public plat::PanelRunner {
public:
  int runFilePanel(plat::FilePanel& p) override { return plat::runFilePanelWindow(p); }
  int runAlert(plat::Alert& a) override {
    alerts.push_back(a.message);
    return 0;
  }
  std::vector<std::string> alerts;
};

class FolderPanel : public ShimTest {
protected:
  void SetUp() override {
    ShimTest::SetUp();
    plat::setPanelRunner(&runner);
  }
  void TearDown() override {
    plat::setPanelRunner(nullptr);
    ShimTest::TearDown();
  }
  OwnWindows runner;
};

TEST_F(FolderPanel, NewFolderMakesTheFolderAndSelectsIt) {
  TempDir dir;
  std::string base = Folder(dir);
  TypeIntoPanel({{"N", kNewFolder}, {"T", 0}, {"a", 0}, {"k", 0}, {"x", 0}, {"\x7f", 0}, {"es", 0},
                 {"\r", 0},    // makes "Takes"
                 {"\r", 0}});  // chooses what is selected: the new folder
  char fn[1024];
  ASSERT_TRUE(BrowseForDirectory("Where to keep takes", base.c_str(), fn, sizeof fn));
  EXPECT_EQ(std::string(fn), base + "/Takes");
  EXPECT_TRUE(IsFolder(base + "/Takes"));
  EXPECT_TRUE(runner.alerts.empty());
}

TEST_F(FolderPanel, AFolderThatCannotBeMadeIsExplained) {
  TempDir dir;
  std::string base = Folder(dir);
  ASSERT_EQ(mkdir((base + "/Takes").c_str(), 0777), 0);
  TypeIntoPanel({{"N", kNewFolder}, {"Takes", 0}, {"\r", 0}, {"\x1b", 0}, {"\x1b", 0}});
  char fn[1024];
  EXPECT_FALSE(BrowseForDirectory("Where to keep takes", base.c_str(), fn, sizeof fn));
  ASSERT_EQ(runner.alerts.size(), 1u);
  EXPECT_EQ(runner.alerts[0], "The folder \"Takes\" could not be created in " + base + ": File exists.");
}

TEST_F(FolderPanel, SavePanelsMakeFoldersToo) {
  TempDir dir;
  std::string base = Folder(dir);
  TypeIntoPanel({{"N", kNewFolder}, {"Presets", 0}, {"\r", 0}, {"\x1b", 0}});
  char fn[1024];
  EXPECT_FALSE(BrowseForSaveFile("Save", base.c_str(), "a.fxp", nullptr, fn, sizeof fn));
  EXPECT_TRUE(IsFolder(base + "/Presets"));
}

// The desktop's dialog through zenity, with a stand-in that writes down its
// arguments and answers with a path.
class Zenity : public ShimOffscreenTest {
protected:
  void SetUp() override {
    ShimOffscreenTest::SetUp();
    plat::setPanelRunner(nullptr);
    bin = Folder(dir) + "/bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0777), 0);
    argsFile = Folder(dir) + "/args.txt";
    writeText(bin + "/zenity",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile + "'\necho '/chosen/take 2.fxp'\n");
    chmod((bin + "/zenity").c_str(), 0755);
    const char* path = getenv("PATH");
    oldPath = path ? path : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    ShimOffscreenTest::TearDown();
  }
  std::vector<std::string> Args() {
    std::vector<std::string> out;
    std::string t = readText(argsFile), line;
    for (char c : t) {
      if (c == '\n') out.push_back(line), line.clear();
      else line += c;
    }
    return out;
  }
  TempDir dir;
  std::string bin, argsFile, oldPath;
};

TEST_F(Zenity, SavePanelAsksTheDesktopDialogAndTakesItsPath) {
  char fn[1024];
  ASSERT_TRUE(BrowseForSaveFile("Save Program", "/ignored", "/data/songs/take.fxp",
                                "Programs (*.fxp)\0*.fxp\0\0", fn, sizeof fn));
  EXPECT_EQ(std::string(fn), "/chosen/take 2.fxp");
  EXPECT_EQ(Args(), (std::vector<std::string>{"--file-selection", "--title=Save Program", "--save",
                                              "--filename=/data/songs/take.fxp", "--file-filter=Files | *.fxp"}));
}

TEST_F(Zenity, SavePanelAsksBeforeReplacingItself) {
  // A dialog whose help lists the option is not asked to confirm: it would
  // ask about a read-only file too, which the program refuses; the program
  // asks itself, after that check.
  writeText(bin + "/zenity",
            "#!/bin/sh\n"
            "if [ \"$1\" = --help-file-selection ]; then\n"
            "  echo '  --save                 Activate save mode'\n"
            "  echo '  --confirm-overwrite    Confirm file selection if filename already exists'\n"
            "  exit 0\n"
            "fi\n"
            "printf '%s\\n' \"$@\" > '" + argsFile + "'\necho '/chosen/take 2.fxp'\n");
  char fn[1024];
  ASSERT_TRUE(BrowseForSaveFile("Save Program", "/ignored", "/data/songs/take.fxp",
                                "Programs (*.fxp)\0*.fxp\0\0", fn, sizeof fn));
  EXPECT_EQ(std::string(fn), "/chosen/take 2.fxp");
  EXPECT_EQ(Args(), (std::vector<std::string>{"--file-selection", "--title=Save Program", "--save",
                                              "--filename=/data/songs/take.fxp",
                                              "--file-filter=Files | *.fxp"}));
  // Choosing a file to open replaces nothing.
  free(BrowseForFiles("Load Program", "/data/songs", nullptr, false, nullptr));
  EXPECT_EQ(Args(), (std::vector<std::string>{"--file-selection", "--title=Load Program", "--filename=/data/songs/"}));
}

TEST_F(Zenity, AlertButtonsKeepTheirAnswers) {
  // The dialog's OK and Cancel stand for two of the alert's buttons; where
  // the first button is the cancel one (the replace question), it stays the
  // default and its answer stays Cancel.
  struct Case {
    std::vector<std::string> buttons;
    int cancelIndex;
    int exitStatus;
    std::string prints;
    int chosen;
    std::vector<std::string> labels;
  };
  const std::vector<std::string> replaceLabels = {"--ok-label=Replace", "--cancel-label=Cancel", "--default-cancel"};
  const std::vector<std::string> yesNoLabels = {"--ok-label=Yes", "--cancel-label=No"};
  const std::vector<Case> cases = {
      {{"Cancel", "Replace"}, 0, 0, "", 1, replaceLabels},
      {{"Cancel", "Replace"}, 0, 1, "", 0, replaceLabels},
      {{"Yes", "No"}, 1, 0, "", 0, yesNoLabels},
      {{"Yes", "No"}, 1, 1, "", 1, yesNoLabels},
      {{"Yes", "No", "Cancel"}, 2, 1, "No\n", 1,
       {"--ok-label=Yes", "--cancel-label=Cancel", "--extra-button=No"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons[0] + " " + std::to_string(c.exitStatus));
    writeText(bin + "/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argsFile + "'\nprintf '" + c.prints +
                                   "'\nexit " + std::to_string(c.exitStatus) + "\n");
    plat::Alert a;
    a.title = "Replace File";
    a.message = "\"take.rn\" already exists in /data. Do you want to replace it?";
    a.buttons = c.buttons;
    a.cancelIndex = c.cancelIndex;
    EXPECT_EQ(a.runModal(), c.chosen);
    std::vector<std::string> want = {"--question", "--no-markup", "--title=Replace File", "--text=" + a.message};
    want.insert(want.end(), c.labels.begin(), c.labels.end());
    EXPECT_EQ(Args(), want);
  }
}

TEST_F(Zenity, FolderPanelAsksForADirectory) {
  char fn[1024];
  ASSERT_TRUE(BrowseForDirectory("Choose a folder", "/data", fn, sizeof fn));
  EXPECT_EQ(std::string(fn), "/chosen/take 2.fxp");
  EXPECT_EQ(Args(), (std::vector<std::string>{"--file-selection", "--title=Choose a folder", "--directory",
                                              "--filename=/data/"}));
}

// Answers of the desktop's dialog are looked at before they are taken: a
// name that is not a full path is refused with an error, a name typed
// without the type's extension gets it, and a file of that name (or any
// file, where the dialog cannot ask itself) is only replaced once the user
// says so (else the dialog opens again there). The
// stand-in answers each file selection with the next line of its list and
// each question with the exit status given.
TEST_F(Zenity, SaveAnswersAreCheckedAndGetTheirExtension) {
  const std::string answers = Folder(dir) + "/answers.txt", calls = Folder(dir) + "/calls.txt";
  const std::string qexit = Folder(dir) + "/qexit.txt";
  writeText(bin + "/zenity",
            "#!/bin/sh\n"
            "case \"$1\" in --help-*) exit 0 ;; esac\n"
            "printf '%s\\n' \"$@\" --- >> '" +
                calls +
                "'\n"
                "if [ \"$1\" = --file-selection ]; then\n"
                "  head -n 1 '" +
                answers + "'; sed -i 1d '" + answers +
                "'; exit 0\n"
                "fi\n"
                "[ \"$1\" = --question ] && exit $(cat '" +
                qexit +
                "')\n"
                "exit 0\n");
  const std::string d = Folder(dir);
  writeText(d + "/old.fxp", "old");
  writeText(d + "/locked.fxp", "locked");
  ASSERT_EQ(chmod((d + "/locked.fxp").c_str(), 0444), 0);
  struct Case {
    const char* what;
    std::string answers;
    int questionExit;
    bool chosen;
    std::string path;
    std::vector<std::string> said;  // texts of the messages and questions, in order
  };
  const std::string replace = "\"old.fxp\" already exists in " + d + ". Do you want to replace it?";
  const std::vector<Case> cases = {
      {"a relative name",
       "take 2.fxp\n",
       0,
       false,
       "",
       {"--text=\"take 2.fxp\" is not a full path to a file. Nothing was chosen."}},
      {"garbage",
       "\x01zz\n",
       0,
       false,
       "",
       {"--text=\"?zz\" is not a full path to a file. Nothing was chosen."}},
      {"no extension", d + "/take\n", 0, true, d + "/take.fxp", {}},
      {"another extension", d + "/take.txt\n", 0, true, d + "/take.txt.fxp", {}},
      {"a file of the name, replaced",
       d + "/old\n",
       0,
       true,
       d + "/old.fxp",
       {"--text=" + replace}},
      {"a file of the name, kept",
       d + "/old\n" + d + "/new\n",
       1,
       true,
       d + "/new.fxp",
       {"--text=" + replace}},
      {"a file of the whole name", d + "/old.fxp\n", 0, true, d + "/old.fxp", {"--text=" + replace}},
      // A read-only file is refused before any question; the dialog opens
      // again for another name.
      {"a read-only file of the name",
       d + "/locked\n" + d + "/new\n",
       0,
       true,
       d + "/new.fxp",
       {"--text=\"locked.fxp\" in " + d + " is read-only and cannot be replaced. Choose another name."}},
      // An answer ends at its first line end, whichever, and at a NUL.
      {"a carriage return after the name", d + "/cr\r\n", 0, true, d + "/cr.fxp", {}},
      {"more after a carriage return", d + "/first\rsecond\n", 0, true, d + "/first.fxp", {}},
      {"a NUL in the name", d + "/nul" + std::string(1, '\0') + "junk\n", 0, true, d + "/nul.fxp", {}},
      // A folder named opens the dialog again inside it.
      {"a folder without its slash", d + "/sub\n" + d + "/sub/in\n", 0, true, d + "/sub/in.fxp", {}},
      {"a folder with its slash", d + "/sub/\n" + d + "/sub/in\n", 0, true, d + "/sub/in.fxp", {}},
  };
  ASSERT_EQ(mkdir((d + "/sub").c_str(), 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeText(answers, c.answers);
    writeText(calls, "");
    writeText(qexit, std::to_string(c.questionExit));
    char fn[1024] = "";
    EXPECT_EQ(BrowseForSaveFile("Save Program", d.c_str(), "take.fxp",
                                "Programs (*.fxp)\0*.fxp\0\0", fn, sizeof fn),
              c.chosen);
    if (c.chosen) {
      EXPECT_EQ(std::string(fn), c.path);
    }
    // Every call, its first argument and what it says.
    std::vector<std::string> said, kinds, args;
    std::string t = readText(calls), line;
    for (char ch : t) {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      if (line == "---") {
        kinds.push_back(args.empty() ? "" : args[0]);
        for (const std::string& a : args)
          if (a.compare(0, 7, "--text=") == 0) said.push_back(a);
        args.clear();
      } else {
        args.push_back(line);
      }
      line.clear();
    }
    EXPECT_EQ(said, c.said);
    if (!c.chosen) {
      EXPECT_EQ(kinds.back(), "--error");
    }
    // A replace declined opens the dialog again at the name answered; a
    // folder answered, inside it with the name offered.
    if (c.questionExit) {
      EXPECT_NE(t.find("--filename=" + d + "/old.fxp\n"), std::string::npos) << t;
    }
    if (c.path == d + "/sub/in.fxp") {
      EXPECT_NE(t.find("--filename=" + d + "/sub/take.fxp\n"), std::string::npos) << t;
    }
  }
  EXPECT_EQ(readText(d + "/old.fxp"), "old");
  EXPECT_EQ(readText(d + "/locked.fxp"), "locked");
}

// A message box shows its kind: the dialog of that kind for one button, a
// question with the kind's icon (where the dialog takes one) for more.
TEST_F(Zenity, AlertsShowTheirKind) {
  struct Case {
    plat::AlertKind kind;
    std::vector<std::string> buttons;
    bool iconOffered;
    std::vector<std::string> first;  // the arguments that say the kind
  };
  const std::vector<Case> cases = {
      {plat::AlertKind::Error, {"OK"}, true, {"--error"}},
      {plat::AlertKind::Warning, {"OK"}, true, {"--warning"}},
      {plat::AlertKind::Information, {"OK"}, true, {"--info"}},
      {plat::AlertKind::Error,
       {"Cancel", "Replace"},
       true,
       {"--question", "--icon-name=dialog-error"}},
      {plat::AlertKind::Warning,
       {"Cancel", "Replace"},
       true,
       {"--question", "--icon-name=dialog-warning"}},
      {plat::AlertKind::Warning, {"Cancel", "Replace"}, false, {"--question"}},
      {plat::AlertKind::Information, {"Yes", "No"}, true, {"--question"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.back() + (c.iconOffered ? " offered" : ""));
    // A dialog of another path: its help is asked anew.
    const std::string other = Folder(dir) + "/bin" + std::to_string(&c - &cases[0]);
    ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
    writeText(
        other + "/zenity",
        "#!/bin/sh\n"
        "if [ \"$1\" = --help-question ]; then\n" +
            std::string(c.iconOffered ? "  echo '  --icon-name=ICON-NAME   Set the dialog icon'\n"
                                      : "") +
            "  exit 0\nfi\n"
            "printf '%s\\n' \"$@\" > '" +
            argsFile + "'\n");
    chmod((other + "/zenity").c_str(), 0755);
    setenv("PATH", (other + ":" + oldPath).c_str(), 1);
    plat::Alert a;
    a.title = "Load Program";
    a.message = "\"/data/x.rn\" is not a Harshbloom program. Nothing was loaded.";
    a.kind = c.kind;
    a.buttons = c.buttons;
    a.cancelIndex = 0;
    a.runModal();
    std::vector<std::string> args = Args();
    std::vector<std::string> kindArgs;
    for (const std::string& x : args)
      if (x == "--error" || x == "--warning" || x == "--info" || x == "--question" ||
          x.compare(0, 12, "--icon-name=") == 0)
        kindArgs.push_back(x);
    EXPECT_EQ(kindArgs, c.first);
  }
}

}  // namespace
