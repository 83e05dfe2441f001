// File panels as the user meets them: the layer's own folder panel makes a
// new folder (or says clearly why it cannot), and with zenity installed the
// desktop's dialog is asked with the panel's title, start and filter, its
// answer taken as the chosen path (a stand-in script answers here).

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

TEST_F(Zenity, SavePanelAsksBeforeReplacingWhereTheDialogCan) {
  // A dialog whose help lists the option: it is asked to confirm.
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
                                              "--confirm-overwrite", "--filename=/data/songs/take.fxp",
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

}  // namespace
