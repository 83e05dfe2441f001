// The configuration record and its section of the program file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <limits>

#include "PlugConfig.h"
#include "temp_dir.h"

using Rawnfield::PlugConfig;

namespace {

// The exact bytes saveConfig appends for a default record: the head line, then seven "key =
// value;" lines, with an empty value for each unset path. The head line and its line feed are 20
// bytes, which is why later tests take substr(20) to get the key lines alone.
const char* const kDefaultSection =
    "[Harshbloom_Config]\n"
    "Config.LastSelectedProgramFile = ;\n"
    "Config.LastSelectedDistoCurveFile = ;\n"
    "UiConfig.VisibleTab = 0;\n"
    "UiConfig.ScopeDrawMode = 1;\n"
    "UiConfig.ScopeDrawInput = 1;\n"
    "UiConfig.ScopeDrawOutput = 1;\n"
    "UiConfig.ScopeZoom = 100;\n";

// True when every byte from index from to the end of the field is 0, so a shorter text has left
// none of an older one behind.
bool textFieldIsZeroAfter(const PlugConfig& c, PlugConfig::eText which, size_t from) {
  for (size_t i = from; i < PlugConfig::kTextSize; ++i)
    if (c.texts[which][i] != 0) return false;
  return true;
}

// The TempDir, and the file with it, is gone when this returns; only the loaded record is kept. A
// failed load shows up as a test failure, not as a return value.
PlugConfig loaded(const std::string& text) {
  TempDir dir;
  writeText(dir.path("c.txt"), text);
  PlugConfig c;
  EXPECT_TRUE(c.loadConfig(dir.path("c.txt")));
  return c;
}

}  // namespace

TEST(PlugConfig, Defaults) {
  // Five text fields of 1024 bytes and nine doubles (four version numbers, the tab and four scope
  // settings). Because the sizes add up exactly, the record has no padding, so the memcmp further
  // down compares only values.
  static_assert(sizeof(PlugConfig) == 5 * 1024 + 9 * 8, "record size");
  PlugConfig c;
  EXPECT_STREQ(c.getText(PlugConfig::kProductName), "Harshbloom");
  // "Harshbloom" takes indices 0 to 9, so every byte from index 10 on must be 0.
  EXPECT_TRUE(textFieldIsZeroAfter(c, PlugConfig::kProductName, 10));
  for (auto t : {PlugConfig::kLastProgramFile, PlugConfig::kLastCurveFile, PlugConfig::kSpareText1,
                 PlugConfig::kSpareText2})
    EXPECT_TRUE(textFieldIsZeroAfter(c, t, 0));
  EXPECT_EQ(c.versionMajor, 0.0);
  EXPECT_EQ(c.versionRevision, 0.0);
  EXPECT_EQ(c.visibleTab, 0.0);
  EXPECT_EQ(c.scopeDrawMode, 1.0);
  EXPECT_EQ(c.scopeDrawInput, 1.0);
  EXPECT_EQ(c.scopeDrawOutput, 1.0);
  EXPECT_EQ(c.scopeZoom, 100.0);

  // The version constructor sets only the four version numbers; the scope zoom keeps its default
  // of 100.
  PlugConfig v(1, 1, 0, 5302);
  EXPECT_EQ(v.versionMajor, 1.0);
  EXPECT_EQ(v.versionMinor, 1.0);
  EXPECT_EQ(v.versionBuild, 0.0);
  EXPECT_EQ(v.versionRevision, 5302.0);
  EXPECT_EQ(v.scopeZoom, 100.0);

  v.scopeZoom = 30;
  v.setText(PlugConfig::kLastCurveFile, "/x");
  // init brings back every default, the version numbers and texts included, after the fields were
  // changed.
  v.init();
  EXPECT_EQ(v.scopeZoom, 100.0);
  EXPECT_EQ(v.versionRevision, 0.0);
  EXPECT_STREQ(v.getText(PlugConfig::kLastCurveFile), "");
}

TEST(PlugConfig, ZoomSetterLimits) {
  const struct {
    double in, out;
  } cases[] = {{5, 10}, {900, 500}, {250, 250}, {10, 10}, {500, 500}, {-1e300, 10}};
  for (const auto& c : cases) {
    PlugConfig p;
    p.setScopeZoom(c.in);
    EXPECT_EQ(p.scopeZoom, c.out) << c.in;
  }
  PlugConfig p;
  // NaN is not moved to a bound; it gives the default of 100.
  p.setScopeZoom(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(p.scopeZoom, 100.0);
  p.setVisibleTab(2);
  EXPECT_EQ(p.visibleTab, 2.0);
}

// Every stored text ends inside its field; a longer one is cut.
TEST(PlugConfig, TextsAreCutToTheirField) {
  PlugConfig c;
  c.setText(PlugConfig::kSpareText1, std::string(5000, 'a'));
  // The field is 1024 bytes, so at most 1023 characters fit before the closing 0: 5000 a's become
  // 1023.
  EXPECT_EQ(strlen(c.getText(PlugConfig::kSpareText1)), 1023u);
  EXPECT_EQ(c.texts[PlugConfig::kSpareText1][1023], 0);
  EXPECT_EQ(c.texts[PlugConfig::kSpareText2][0], 0);  // the next field is untouched

  c.setText(PlugConfig::kSpareText1, "short");
  EXPECT_STREQ(c.getText(PlugConfig::kSpareText1), "short");
  // A shorter text zeroes the whole rest of the field, not just the byte after it.
  EXPECT_TRUE(textFieldIsZeroAfter(c, PlugConfig::kSpareText1, 5));

  // With every field filled and holding no 0 byte, terminateTexts has to put a 0 in each field's
  // last byte, which leaves 1023 characters in each.
  memset(c.texts, 'q', sizeof c.texts);
  c.terminateTexts();
  for (int t = 0; t < PlugConfig::kNumTexts; ++t) EXPECT_EQ(strlen(c.getText(PlugConfig::eText(t))), 1023u);
}

TEST(PlugConfig, DefaultSectionIsAppendedLineForLine) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  writeText(path, "head\n");
  // saveConfig appends rather than replaces: the existing "head\n" stays in front of the section.
  EXPECT_TRUE(PlugConfig().saveConfig(path));
  EXPECT_EQ(readText(path), std::string("head\n") + kDefaultSection);
  // An empty path fails, and so does a path through folders that do not exist.
  EXPECT_FALSE(PlugConfig().saveConfig(""));
  EXPECT_FALSE(PlugConfig().saveConfig(dir.path("no/such/folder/p.txt")));
}

TEST(PlugConfig, SavedSectionLoadsBack) {
  TempDir dir;
  const std::string program = dir.path("prog.txt");
  const std::string curve = dir.path("curve.csv");
  writeText(program, "x");
  writeText(curve, "y");
  PlugConfig c;
  c.setText(PlugConfig::kLastProgramFile, program);
  c.setText(PlugConfig::kLastCurveFile, curve);
  c.setVisibleTab(1);
  c.scopeDrawMode = 2;
  c.scopeDrawInput = 0;
  // 130 lies inside 10..500, so it comes back unchanged.
  c.setScopeZoom(130);
  const std::string path = dir.path("saved.txt");
  ASSERT_TRUE(c.saveConfig(path));
  PlugConfig back;
  ASSERT_TRUE(back.loadConfig(path));
  EXPECT_STREQ(back.getText(PlugConfig::kLastProgramFile), program.c_str());
  EXPECT_STREQ(back.getText(PlugConfig::kLastCurveFile), curve.c_str());
  EXPECT_EQ(back.visibleTab, 1.0);
  EXPECT_EQ(back.scopeDrawMode, 2.0);
  EXPECT_EQ(back.scopeDrawInput, 0.0);
  // scopeDrawOutput was never changed, so its default of 1 comes back.
  EXPECT_EQ(back.scopeDrawOutput, 1.0);
  EXPECT_EQ(back.scopeZoom, 130.0);
}

TEST(PlugConfig, NumberLines) {
  const struct {
    const char* text;
    double zoom;
    double tab;
  } cases[] = {
      {"UiConfig.ScopeZoom = 250;\n", 250, 0},
      {"UiConfig.ScopeZoom = 250;\r\n", 250, 0},  // ";" and the return stay in the text; atof stops
      {"UiConfig.ScopeZoom = 250\n", 10, 0},      // no ";": 0, kept within the zoom's bounds
      {"UiConfig.ScopeZoom = 3;\n", 10, 0},
      {"UiConfig.ScopeZoom = 9000;\n", 500, 0},
      {"UiConfig.ScopeZoom = nan;\n", 100, 0},
      {"UiConfig.ScopeZoom=250;\n", 10, 0},  // no " = ": 0
      {"UiConfig.VisibleTab = 7;\n", 100, 2},
      {"UiConfig.VisibleTab = -1;\n", 100, 0},
      {"UiConfig.VisibleTab = 1;\nUiConfig.VisibleTab = 2;\n", 100, 2},
      {"no key here = 5;\n", 100, 0},
      {"Name = UiConfig.VisibleTab = 1;\n", 100, 0},  // the value is taken after the first " = "
  };
  // Each case loads into a fresh record, so a key the text does not set shows its default (zoom
  // 100, tab 0). The value is read with atof from after the first " = ". The tab is held to 0..2,
  // so 7 gives 2 and -1 gives 0. When a key appears twice, the later line wins.
  for (const auto& c : cases) {
    const PlugConfig p = loaded(c.text);
    EXPECT_EQ(p.scopeZoom, c.zoom) << c.text;
    EXPECT_EQ(p.visibleTab, c.tab) << c.text;
  }
}

TEST(PlugConfig, FileLinesNeedAnExistingFile) {
  TempDir dir;
  const std::string existing = dir.path("there.txt");
  writeText(existing, "x");
  const struct {
    std::string text;
    std::string stored;
  } cases[] = {
      {"Config.LastSelectedProgramFile = " + existing + ";\n", existing},
      {"Config.LastSelectedProgramFile = ;\n", ""},
      {"Config.LastSelectedProgramFile = " + dir.path("gone.txt") + ";\n", ""},
      {"Config.LastSelectedProgramFile = " + existing + ";\r\n", ""},  // keeps the ";"
      {"Config.LastSelectedProgramFile = " + existing + "\n", ""},      // no ";"
      {"Config.LastSelectedProgramFile = " + dir.path("") + ";\n", ""},  // a folder
      {"  Config.LastSelectedProgramFile = " + existing + ";\n", existing},
  };
  // A path is stored only when it names an existing regular file. A missing file, a folder, or a
  // value that comes out with extra characters leaves the field empty. Blanks before the key are
  // allowed.
  for (const auto& c : cases) {
    const PlugConfig p = loaded(c.text);
    EXPECT_EQ(p.getText(PlugConfig::kLastProgramFile), c.stored) << c.text;
  }
  // A stale path leaves what was there.
  PlugConfig p;
  p.setText(PlugConfig::kLastCurveFile, existing);
  const std::string path = dir.path("c.txt");
  writeText(path, "Config.LastSelectedDistoCurveFile = " + dir.path("gone.csv") + ";\n");
  ASSERT_TRUE(p.loadConfig(path));
  // A line whose file is gone does not clear a path the record already holds.
  EXPECT_EQ(p.getText(PlugConfig::kLastCurveFile), existing);
}

// Cut to the field, a path names another file: one that does not fit is
// not taken; one of 1023 bytes is.
TEST(PlugConfig, LongExistingPathIsNotCut) {
  TempDir dir;
  std::string folder = dir.path("");
  for (size_t size : {1023u, 1024u, 1500u}) {
    SCOPED_TRACE(size);
    // Folders of 200 'd's are added until at most 200 characters remain, so no single name gets
    // long. The file name then fills the rest, which makes the whole path size bytes long.
    while (size - folder.size() > 200) {
      folder += std::string(200, 'd') + "/";
      ASSERT_TRUE(std::filesystem::create_directory(folder));
    }
    const std::string path = folder + std::string(size - folder.size(), 'f');
    writeText(path, "x");
    const PlugConfig p = loaded("Config.LastSelectedProgramFile = " + path + ";\n");
    // 1023 is the longest text the field holds. A longer path is dropped whole rather than stored
    // cut short.
    EXPECT_EQ(std::string(p.getText(PlugConfig::kLastProgramFile)), size <= 1023 ? path : "");
  }
}

// Checking that a named file exists must not open it: opening a named pipe
// would wait for a writer.
TEST(PlugConfig, NamedPipeDoesNotBlockLoading) {
  TempDir dir;
  const std::string fifo = dir.path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string path = dir.path("c.txt");
  writeText(path, "Config.LastSelectedProgramFile = " + fifo + ";\nUiConfig.ScopeZoom = 200;\n");
  // Loading runs on another thread, so the test can give up after 5 seconds instead of hanging.
  auto done = std::async(std::launch::async, [&] {
    PlugConfig p;
    p.loadConfig(path);
    return p;
  });
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Unblock the reader so the test can end, then fail.
    FILE* f = fopen(fifo.c_str(), "w");
    if (f) fclose(f);
    FAIL() << "loading waited on the named pipe";
  }
  const PlugConfig p = done.get();
  EXPECT_STREQ(p.getText(PlugConfig::kLastProgramFile), "");
  // The pipe's line is skipped, but the line after it is still read.
  EXPECT_EQ(p.scopeZoom, 200.0);
}

// Loading from a named pipe or a folder reads nothing and reports it; the
// pipe is not waited on.
TEST(PlugConfig, LoadingFromNoRegularFileFails) {
  TempDir dir;
  const std::string fifo = dir.path("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir.path("")}) {
    PlugConfig p;
    p.setScopeZoom(250.0);
    bool loaded = true;
    // loaded starts as true, so a call that never set it could not pass the check below. The zoom
    // of 250 set before must survive the refused load.
    EXPECT_TRUE(endsWithoutAPipeWriter(fifo, [&] { loaded = p.loadConfig(path); })) << path;
    EXPECT_FALSE(loaded) << path;
    EXPECT_EQ(p.scopeZoom, 250.0) << path;
  }
}

TEST(PlugConfig, ProgramFileWithoutConfigurationChangesNothing) {
  const PlugConfig p = loaded("[Harshbloom_Program]\nName = x;\nGate = 0.5;\n");
  const PlugConfig fresh;
  // A program section with no configuration head leaves every byte as a fresh record has it.
  EXPECT_EQ(memcmp(&p, &fresh, sizeof p), 0);
  PlugConfig q;
  // An empty path and a missing file both report failure.
  EXPECT_FALSE(q.loadConfig(""));
  EXPECT_FALSE(q.loadConfig("/no/such/file"));
}

// A file written whole ends in a configuration section of seven lines and
// a line feed; one cut short lacks some of that, and says what.
TEST(PlugConfig, WhatTheEndOfAProgramFileLacks) {
  const std::string program = "[Harshbloom_Program]\nName = x;\nGate = 0.5;\n";
  const std::string whole = program + kDefaultSection;
  // The start of the fourth of the seven key lines. Cutting here keeps three lines, so four are
  // lacking. Cutting five bytes further in leaves only part of a key, which does not count.
  const size_t fourth = whole.find("UiConfig.ScopeDrawMode");
  const struct {
    const char* what;
    std::string text;
    std::string missing;
  } cases[] = {
      {"whole", whole, ""},
      {"carriage returns",
       program + "[Harshbloom_Config]\r\n" + std::string(kDefaultSection).substr(20), ""},
      {"no section", program, "it ends before its configuration section"},
      {"empty", "", "it ends before its configuration section"},
      {"cut in the section", whole.substr(0, fourth),
       "its configuration section lacks 4 of its 7 lines"},
      {"cut in a key", whole.substr(0, fourth + 5),
       "its configuration section lacks 4 of its 7 lines"},
      {"keys only before the head",
       std::string(kDefaultSection).substr(20) + "[Harshbloom_Config]\n",
       "its configuration section lacks 7 of its 7 lines"},
      {"last line feed missing", whole.substr(0, whole.size() - 1),
       "its last line has no line end"},
  };
  // missingEnd looks only at the text; an empty result means the text ends the way a whole save
  // does. Key lines placed before the head are not counted, so all seven are lacking. A carriage
  // return before a line feed is accepted.
  for (const auto& c : cases) EXPECT_EQ(PlugConfig::missingEnd(c.text), c.missing) << c.what;
}
