// The editor's file actions: a failure, and a program file that was
// incomplete, said in a message box naming the file and the reason; a
// missing file refused by the editor's own program actions.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "HarshbloomEditor.h"
#include "IGraphics.h"
#include "effect_fixture.h"
#include "platform/app.h"
#include "platform/panels.h"
#include "platform/window.h"
#include "temp_dir.h"

namespace {

// A path with no file behind it makes both program-file calls return false. The effect's
// serialized state must match the bytes taken before, so a refused load leaves the program
// untouched.
TEST(EditorFiles, AMissingProgramFileIsRefused) {
  TempDir dir;
  auto plug = makeEffect();
  const std::string before = stateOf(*plug);
  const std::string path = dir.path("missing.txt");
  HarshbloomEditor editor(*plug);
  EXPECT_FALSE(editor.SaveProgAsFXP(KIT_String(path.c_str())));
  EXPECT_FALSE(editor.LoadProgFromFXP(KIT_String(path.c_str())));
  EXPECT_TRUE(sameBytes(stateOf(*plug), before));
}

// With the editor on screen every failure, and a program file that was
// incomplete, is said in a message box naming the file and the reason;
// what went well says nothing, and so does all while the editor is closed.
TEST(EditorFiles, TheEditorSaysWhatFailed) {
  // Keeps each alert whole so that its title, message and buttons can be checked, and answers
  // every file panel as cancelled.
  struct Alerts : plat::PanelRunner {
    int runFilePanel(plat::FilePanel&) override { return 0; }
    int runAlert(plat::Alert& a) override {
      shown.push_back(a);
      return 0;
    }
    std::vector<plat::Alert> shown;
  } alerts;
  // This test builds its own editor without the EditorFx fixture, so it resets the app and sets
  // the runner itself; both are undone at the end so later tests start clean.
  plat::app().resetForTests();
  plat::app().useVirtualClock(true);
  plat::setPanelRunner(&alerts);
  TempDir dir;
  const std::string picture = dir.path("picture.png");
  // Only a PNG signature and the start of its header: the file exists and reads, but it is not a
  // program.
  writeText(picture, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::string shortCsv = dir.path("short.csv");
  // Two values, where a curve needs 512 as the expected message states.
  writeText(shortCsv, "0.1,0.2");
  const std::string badWave = dir.path("bad.wav");
  writeText(badWave, "RIFF");
  const std::string cut = dir.path("cut.rn");
  // None of these folders exist, so saving or exporting under this path fails, and loading finds
  // no file.
  const std::string missing = dir.path("no/such/folder/x");
  const std::string good = dir.path("good.rn");
  {
    auto plug = makeEffect();
    HarshbloomEditor editor(*plug);
    plug->saveProgramFile(cut);
    // Cuts the saved program just before its configuration section, giving a file that loads but
    // reports itself incomplete.
    writeText(cut, readText(cut).substr(0, readText(cut).find("[Harshbloom_Config]")));
    using Action = void (HarshbloomEditor::*)(const KIT_String&);
    // Each case names an editor action, the path it is given and the alert it must raise. An empty
    // title and message mean the action must succeed silently. The order matters: good.rn is saved
    // before it is loaded, and good.csv is exported before it is imported.
    const struct {
      Action action;
      std::string path;
      const char* title;
      std::string message;
    } cases[] = {
        {&HarshbloomEditor::LoadProgFromRN, picture, "Load Program",
         "\"" + picture + "\" is not a Harshbloom program. Nothing was loaded."},
        {&HarshbloomEditor::LoadProgFromRN, missing + ".rn", "Load Program",
         "The program could not be loaded from \"" + missing +
             ".rn\": No such file or directory. Nothing was changed."},
        {&HarshbloomEditor::LoadProgFromRN, cut, "Load Program",
         "The program file \"" + cut +
             "\" is incomplete: it ends before its configuration section. "
             "What it holds was loaded."},
        {&HarshbloomEditor::SaveProgAsRN, missing + ".rn", "Save Program",
         "The program could not be saved to \"" + missing +
             ".rn\": No such file or directory. Nothing was written."},
        {&HarshbloomEditor::ImportDistoCurve, shortCsv, "Import Curve",
         "The curve could not be imported from \"" + shortCsv +
             "\": it holds 2 of the 512 comma-separated values a curve needs. "
             "The curve was left as it was."},
        {&HarshbloomEditor::ImportDistoCurveFromWAVE, badWave, "Import Curve",
         "The curve could not be imported from \"" + badWave +
             "\": it is not a WAVE file. The curve was left as it was."},
        {&HarshbloomEditor::ExportDistoCurve, missing + ".csv", "Export Curve",
         "The curve could not be exported to \"" + missing +
             ".csv\": No such file or directory. Nothing was written."},
        {&HarshbloomEditor::ExportDistoCurveToWave, dir.path("sub.wav"), "Export Curve",
         "The curve could not be exported to \"" + dir.path("sub.wav") +
             "\": it is a folder, not a file. Nothing was written."},
        {&HarshbloomEditor::ExportDistoCurveToCode, missing + ".h", "Export Curve",
         "The curve could not be exported to \"" + missing +
             ".h\": No such file or directory. Nothing was written."},
        {&HarshbloomEditor::SaveProgAsRN, good, "", ""},
        {&HarshbloomEditor::LoadProgFromRN, good, "", ""},
        {&HarshbloomEditor::ExportDistoCurve, dir.path("good.csv"), "", ""},
        {&HarshbloomEditor::ImportDistoCurve, dir.path("good.csv"), "", ""},
    };
    // A folder at the .wav path makes that export meet a folder instead of a file.
    ASSERT_EQ(mkdir(dir.path("sub.wav").c_str(), 0755), 0);
    // Closed, the editor says nothing.
    for (const auto& c : cases) (editor.*c.action)(KIT_String(c.path.c_str()));
    EXPECT_TRUE(alerts.shown.empty());

    plat::Window* win = new plat::Window({100, 100, 650, 830}, plat::kStyleTitled);
    // Opening the editor on screen is what lets the same actions raise alerts.
    ASSERT_TRUE(editor.GetGUI()->OpenWindow(win->contentView()));
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      // Cleared before each case so that exactly one alert is counted per failing action.
      alerts.shown.clear();
      (editor.*c.action)(KIT_String(c.path.c_str()));
      if (c.message.empty()) {
        EXPECT_TRUE(alerts.shown.empty());
        continue;
      }
      ASSERT_EQ(alerts.shown.size(), 1u);
      EXPECT_EQ(alerts.shown[0].title, c.title);
      EXPECT_EQ(alerts.shown[0].message, c.message);
      EXPECT_EQ(alerts.shown[0].buttons, std::vector<std::string>{"OK"});
    }
    // The window is closed while the editor and the effect still exist, before the block ends and
    // destroys them.
    editor.GetGUI()->CloseWindow();
  }
  plat::setPanelRunner(nullptr);
  plat::app().resetForTests();
}

}  // namespace
