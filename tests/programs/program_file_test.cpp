// The program text file: the bytes the writer puts down, round trips, and
// what the reader makes of odd, malformed and broken files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "DistoTypes.h"
#include "Distortion.h"
#include "FilterTypes.h"
#include "PlugConfig.h"
#include "failing_disk.h"
#include "programs/HarshbloomProgram.h"
#include "reference.h"
#include "temp_dir.h"
#include "test_provider.h"

using Rawnfield::HarshbloomProgram;
using Rawnfield::PlugConfig;
namespace H = Rawnfield::Harshbloom;

namespace {

// The value a plain number comes back as: printed with six significant
// digits and read again.
double sixDigits(double v) {
  // %g keeps six significant digits, e.g. 1/3 prints as 0.333333, the form the saved files show.
  char text[64];
  snprintf(text, sizeof text, "%g", v);
  return atof(text);
}

std::string curveText() {
  // Made once and shared by every test. The comma expression runs init and setType once, before
  // the first curve is taken, so each call returns the same text.
  static Rawnfield::Distortion unit(testProvider());
  static const bool ready = (unit.init(), unit.setType(20 / 42.0), true);
  (void)ready;
  return unit.getLutDataString();
}

// Loads text as a program file into a fresh program.
struct Loaded {
  HarshbloomProgram program;
  std::string curve;
  // ok is loadProgram's result. It is true even for files with nothing recognisable, so tests also
  // check program and curve.
  bool ok = false;
};

// The file is deleted with the TempDir when this returns; only what was parsed is kept.
Loaded loadText(const std::string& text) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  writeText(path, text);
  Loaded l;
  l.ok = l.program.loadProgram(path, l.curve);
  return l;
}

std::string header() {
  // The head and then the name line. The first line after the head takes the name slot whatever
  // its key, so the name line must come first.
  return "[Harshbloom_Program]\nName = Test;\n";
}

// Compares bit patterns, so NaN values such as HqFilter's default count as equal.
void expectSameProgram(const HarshbloomProgram& a, const HarshbloomProgram& b) {
  EXPECT_EQ(a.getProgramName(), b.getProgramName());
  for (int t = 0; t < H::kNumParameters; ++t)
    EXPECT_EQ(bitsOf(a.getParameterValue(tagOf(t))), bitsOf(b.getParameterValue(tagOf(t)))) << t;
}

}  // namespace

TEST(ProgramFile, SavedFactoryProgramsMatchTheReferenceBytes) {
  const auto list = HarshbloomProgram::getFactoryPrograms();
  TempDir dir;
  // Only the indices the reference keeps are compared. The curve is a fixed word, so the bytes
  // depend on the program alone.
  for (int n : savedReferenceIndices()) {
    const std::string path = dir.path("saved.txt");
    list.at(n).saveProgram(path, "CURVE");
    EXPECT_EQ(readText(path), referenceSavedProgram(n)) << list.at(n).getProgramName();
  }
}

TEST(ProgramFile, ConstructorProgramLines) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  HarshbloomProgram p;
  p.saveProgram(path, "0.5,1");
  const std::string text = readText(path);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  ASSERT_EQ(text.back(), '\n');
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // 88 lines: the head, the name, 85 parameter lines and the curve line.
  EXPECT_EQ(lines, 88u);
  // Numbers are written in %g form (1/3 as 0.333333), selections as words or names (Linear, RBJ
  // LowPass), and a NaN as nan.
  for (const char* line :
       {"[Harshbloom_Program]\nName = Basic Distortion;\nInputVolume = 1;\n", "\nQuantization = 0;\n",
        "\nDistortionType = Linear;\n", "\nFilterMode1 = RBJ LowPass;\n", "\nFilterType = 1;\n",
        "\nSubBandFilterSlope = 0.333333;\n", "\nSubBandCutoff = 0.389156;\n", "\nHqFilter = nan;\n",
        "\nLimiterLevel = 0.707946;\n", "\nVolume = 0.5;\n", "\nReserved_01 = 0;\n",
        "\nReserved_20 = 0;\nDistortionCurveData = 0.5,1;\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Save, load (with the configuration appended and read back) and save
// again gives the same bytes, for every factory program.
TEST(ProgramFile, EveryFactoryProgramRoundTrips) {
  TempDir dir;
  const std::string first = dir.path("first.txt");
  const std::string second = dir.path("second.txt");
  PlugConfig config;
  // A zoom other than the default shows that the configuration section was really read back, not
  // left at its default.
  config.setScopeZoom(250);
  for (const HarshbloomProgram& original : HarshbloomProgram::getFactoryPrograms()) {
    original.saveProgram(first, curveText());
    // The configuration is appended after the program section, as in a whole program file, so
    // loadProgram must stop at its head.
    ASSERT_TRUE(config.saveConfig(first));

    HarshbloomProgram loaded;
    std::string curve;
    ASSERT_TRUE(loaded.loadProgram(first, curve));
    PlugConfig loadedConfig;
    ASSERT_TRUE(loadedConfig.loadConfig(first));
    EXPECT_EQ(curve, curveText());
    EXPECT_EQ(loadedConfig.scopeZoom, 250.0);

    EXPECT_EQ(loaded.getProgramName(), original.getProgramName());
    for (int t = 0; t < H::kNumParameters; ++t) {
      const double v = original.getParameterValue(tagOf(t));
      const double back = loaded.getParameterValue(tagOf(t));
      // NaN never equals itself, so it is checked by kind. The three selections are stored as
      // words and come back exact. Every other value comes back as its six-digit rounding.
      if (std::isnan(v))
        EXPECT_TRUE(std::isnan(back)) << t;
      else if (t == H::kDistortionType || t == H::kFilterMode1 || t == H::kFilterMode2)
        EXPECT_EQ(back, v) << original.getProgramName() << " " << t;  // exact selections
      else
        EXPECT_EQ(back, sixDigits(v)) << original.getProgramName() << " " << t;
    }

    loaded.saveProgram(second, curve);
    ASSERT_TRUE(loadedConfig.saveConfig(second));
    // The second save matches the first byte for byte, because a six-digit value prints the same
    // again.
    EXPECT_EQ(readText(second), readText(first)) << original.getProgramName();
  }
}

TEST(ProgramFile, EveryTypeWordAndFilterNameReadsBackToItsType) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  for (int t = 0; t < Rawnfield::Types::kNumDistortionTypes; ++t) {
    HarshbloomProgram p;
    // Type positions are t/42. Each must be written as its word and read back to exactly that
    // position.
    p.setParameterValue(H::kDistortionType, t / 42.0);
    p.saveProgram(path, "");
    EXPECT_NE(readText(path).find(std::string("\nDistortionType = ") +
                                  Rawnfield::Types::kDistortionTypeNames[t] + ";\n"),
              std::string::npos);
    HarshbloomProgram q;
    std::string curve;
    ASSERT_TRUE(q.loadProgram(path, curve));
    EXPECT_EQ(q.getParameterValue(H::kDistortionType), t / 42.0) << t;
  }
  for (int t = 0; t < Rawnfield::Types::kNumFilterTypes; ++t) {
    HarshbloomProgram p;
    // Filter positions are t/11. The two slots get opposite positions, so a mix-up between them
    // would show.
    p.setParameterValue(H::kFilterMode1, t / 11.0);
    p.setParameterValue(H::kFilterMode2, (11 - t) / 11.0);
    p.saveProgram(path, "");
    HarshbloomProgram q;
    std::string curve;
    ASSERT_TRUE(q.loadProgram(path, curve));
    EXPECT_EQ(q.getParameterValue(H::kFilterMode1), t / 11.0) << t;
    EXPECT_EQ(q.getParameterValue(H::kFilterMode2), (11 - t) / 11.0) << t;
  }
}

// The type control's top position (42, from 41.5/42 up to 1) has no type
// word. Its setting is written as the number, so that loading restores it
// instead of turning it into type 0.
TEST(ProgramFile, TypePositionWithoutAWordSurvivesSaveAndLoad) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  // Values from 41.5/42 up to 1 all fall on the top position. Each must come back exactly, not
  // snapped to one value.
  for (double v : {1.0, 0.99, 41.5 / 42.0}) {
    HarshbloomProgram p;
    p.setParameterValue(H::kDistortionType, v);
    p.saveProgram(path, "");
    const std::string text = readText(path);
    // The top position must not be written with the word that loads back as type 0.
    EXPECT_EQ(text.find("DistortionType = Distortion;"), std::string::npos);
    HarshbloomProgram q;
    std::string curve;
    ASSERT_TRUE(q.loadProgram(path, curve));
    EXPECT_EQ(q.getParameterValue(H::kDistortionType), v);
  }
}

TEST(ProgramFile, DistortionTypeLineReadings) {
  const struct {
    const char* text;
    double type;
  } cases[] = {
      {"Hardcore-Fuzz1", 20 / 42.0},
      {"Fuzz-Drive", 19 / 42.0},  // an older word
      {"ZRM Thrashcore", 41 / 42.0},
      {"Distortion", 0.0},  // the word once written for positions without a word
      {"Nonsense", 0.0},
      {"hardcore-fuzz1", 0.0},
      {"0.5", 0.5},
      {"1", 1.0},
      {"7", 1.0},
      {"0.5x", 0.0},
      {"nan", 0.0},
  };
  // Words must match exactly, case included, and an unknown word gives 0. A number is held to
  // 0..1, so 7 gives 1. A number with trailing characters, or nan, gives 0.
  for (const auto& c : cases) {
    const Loaded l = loadText(header() + "DistortionType = " + c.text + ";\n");
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.program.getParameterValue(H::kDistortionType), c.type) << c.text;
  }
}

TEST(ProgramFile, NamesAsTheyComeBack) {
  const struct {
    const char* line;
    const char* name;
  } cases[] = {
      {"Name = Crunchy;", "Crunchy"},
      {"Name = 0123456789012345678901234567890123456789;", "01234567890123456789012345678901"},
      {"Name = 01234567890123456789012345678901;", "01234567890123456789012345678901"},
      {"Name = ;", "Basic Distortion"},  // not well formed: the default name stays
      {"Name = a;b;", "a"},
      {"Title = Any key names it;", "Any key names it"},
      {"Name = x = y;", "x = y"},
  };
  // A name is cut to 32 characters and ends at the first ";", and everything after the first " = "
  // belongs to it. The Gate line checks that reading goes on after the name.
  for (const auto& c : cases) {
    const Loaded l = loadText(std::string("[Harshbloom_Program]\n") + c.line + "\nGate = 0.5;\n");
    EXPECT_EQ(l.program.getProgramName(), c.name) << c.line;
    EXPECT_EQ(l.program.getParameterValue(H::kGate), 0.5) << c.line;
  }
  // A name ends at a NUL byte; one that comes out empty is no name.
  const std::string nul("\0", 1);
  // With no head, the first line of the file still takes the name slot.
  EXPECT_EQ(loadText("Name = ab" + nul + "cd;\n").program.getProgramName(), "ab");
  EXPECT_EQ(loadText("Name = " + nul + "cd;\n").program.getProgramName(), "Basic Distortion");
}

TEST(ProgramFile, LinesThatAreIgnored) {
  // A fresh program's values are what every ignored line must leave.
  HarshbloomProgram defaults;
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"blank line takes the name slot", "[Harshbloom_Program]\n\nName = Lost;\n"},
      {"no blank before =", header() + "InputVolume= 0.3;\n"},
      {"no ;", header() + "InputVolume = 0.3\n"},
      {"nothing between = and ;", header() + "InputVolume = ;\n"},
      {"key too short", "[Harshbloom_Program]\nName = Test;\nA = 0.3;\n"},
      {"unknown key", header() + "Volumes = 0.3;\n"},
      {"reserved key", header() + "Reserved_01 = 0.3;\n"},
      {"lines after the configuration head",
       header() + "[Harshbloom_Config]\nGate = 0.3;\nDistortionCurveData = 1,2;\n"},
      {"nothing recognisable", "just some words\nand more\n"},
      {"empty file", ""},
  };
  // Each file must load with success yet change no parameter and give no curve. A value line has
  // to be exactly "Key = value;" with a known key that is not reserved, and reading stops at the
  // configuration head.
  for (const auto& c : cases) {
    const Loaded l = loadText(c.text);
    EXPECT_TRUE(l.ok) << c.what;
    EXPECT_EQ(l.curve, "") << c.what;
    for (int t = 0; t < H::kNumParameters; ++t)
      EXPECT_EQ(bitsOf(l.program.getParameterValue(tagOf(t))), bitsOf(defaults.getParameterValue(tagOf(t))))
          << c.what << ": tag " << t;
  }
  // The blank line took the name slot, so the Name line after it is an unknown key and the default
  // name stays.
  EXPECT_EQ(loadText("[Harshbloom_Program]\n\nName = Lost;\n").program.getProgramName(), "Basic Distortion");
}

TEST(ProgramFile, ValuesAreClampedAndNaNKeepsThePreviousValue) {
  // Values are held to 0..1 (1.7 gives 1, -3 gives 0) and read with atof, so trailing junk after a
  // number is dropped and junk alone gives 0. A nan line leaves SampleRate at its default.
  const Loaded l = loadText(header() +
                            "InputVolume = 1.7;\nGate = -3;\nSampleRate = nan;\nHqFilter = 0.5;\n"
                            "Pan = 0.25junk;\nDryWet = junk;\n");
  EXPECT_EQ(l.program.getParameterValue(H::kInputVolume), 1.0);
  EXPECT_EQ(l.program.getParameterValue(H::kGate), 0.0);
  EXPECT_EQ(l.program.getParameterValue(H::kSampleRate), 1.0);  // the default stays
  EXPECT_EQ(l.program.getParameterValue(H::kHqFilter), 0.5);
  EXPECT_EQ(l.program.getParameterValue(H::kPan), 0.25);
  EXPECT_EQ(l.program.getParameterValue(H::kDryWet), 0.0);

  // The nan line does not keep the 0.5 from the line before. The result is NaN, which is also
  // HqFilter's value in a fresh program.
  const Loaded nan = loadText(header() + "HqFilter = 0.5;\nHqFilter = nan;\n");
  EXPECT_TRUE(std::isnan(nan.program.getParameterValue(H::kHqFilter)));
}

TEST(ProgramFile, FilterTypeLines) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  writeText(path, header() + "FilterMode1 = ;\nFilterMode2 = LP 24dB;\n");
  HarshbloomProgram p;
  // A setting made before loading, which an empty filter name must leave in place.
  p.setParameterValue(H::kFilterMode1, 5 / 11.0);
  std::string curve;
  ASSERT_TRUE(p.loadProgram(path, curve));
  EXPECT_EQ(p.getParameterValue(H::kFilterMode1), 5 / 11.0);  // an empty name leaves it
  // "LP 24dB" reads as position 9 of 11.
  EXPECT_EQ(p.getParameterValue(H::kFilterMode2), 9 / 11.0);

  writeText(path, header() + "FilterMode1 = No Such Filter;\n");
  ASSERT_TRUE(p.loadProgram(path, curve));
  // An unknown name, unlike an empty one, sets the slot to position 0.
  EXPECT_EQ(p.getParameterValue(H::kFilterMode1), 0.0);
}

TEST(ProgramFile, CarriageReturnsReadLikeLineFeeds) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  const auto list = HarshbloomProgram::getFactoryPrograms();
  // Every line feed of program 74's file gets a carriage return before it.
  list[74].saveProgram(path, "0.25,0.5");
  std::string crlf;
  for (char c : readText(path)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const Loaded a = loadText(readText(path));
  const Loaded b = loadText(crlf);
  // Both forms must give the same values, and the curve must come back without a trailing return.
  expectSameProgram(a.program, b.program);
  EXPECT_EQ(b.curve, "0.25,0.5");
}

TEST(ProgramFile, CurveLine) {
  EXPECT_EQ(loadText(header() + "DistortionCurveData = 0.1,0.2;\n").curve, "0.1,0.2");
  EXPECT_EQ(loadText(header() + "DistortionCurveData = ;\n").curve, "");
  // Before the name slot is taken, a curve line is the name line.
  const Loaded early = loadText("DistortionCurveData = 0.1,0.2;\n");
  EXPECT_EQ(early.curve, "");
  EXPECT_EQ(early.program.getProgramName(), "0.1,0.2");
}

// A line longer than the read buffer is read in pieces of 262143 characters.
TEST(ProgramFile, OverlongLinesAreReadInPieces) {
  // Each read takes one character less than kReadBufferSize. With exactly piece x's, the first
  // read is all x's and "Gate" starts the second. With one x fewer, "G" ends the first read, the
  // second starts at "ate" and is no key, and Gate stays at 0.
  const size_t piece = HarshbloomProgram::kReadBufferSize - 1;
  const Loaded split = loadText(header() + std::string(piece, 'x') + "Gate = 0.25;\n");
  EXPECT_EQ(split.program.getParameterValue(H::kGate), 0.25);
  const Loaded cut = loadText(header() + std::string(piece - 1, 'x') + "Gate = 0.25;\n");
  EXPECT_EQ(cut.program.getParameterValue(H::kGate), 0.0);
}

TEST(ProgramFile, TruncatedAndBinaryFilesLoadWhatTheyHold) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  const auto list = HarshbloomProgram::getFactoryPrograms();
  list[11].saveProgram(path, "0.5");
  const std::string whole = readText(path);
  // "FilterCutoff = " is 15 characters, so the cut keeps two characters of the value. That last
  // line lacks its ";" and is ignored, while the lines before it count.
  const size_t cut = whole.find("FilterCutoff = ") + 17;
  const Loaded truncated = loadText(whole.substr(0, cut));
  EXPECT_TRUE(truncated.ok);
  EXPECT_EQ(truncated.program.getProgramName(), "Quellbrand 1");
  EXPECT_EQ(truncated.program.getParameterValue(H::kDistortionType), 29 / 42.0);
  EXPECT_EQ(truncated.program.getParameterValue(H::kFilterCutoff), 0.0);  // the line lost its ";"

  std::string binary;
  // 4096 bytes of mixed data, then a NUL just before a well-formed Gate line.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  binary += std::string("\0Gate = 0.5;\n", 13);
  const Loaded garbage = loadText(binary);
  EXPECT_TRUE(garbage.ok);
  EXPECT_EQ(garbage.program.getParameterValue(H::kGate), 0.0);  // the NUL spoils the key
}

// The lines that make a file a program: a parameter's value or the curve,
// read after the name's slot and before the configuration section.
TEST(ProgramFile, ValueLinesAreCounted) {
  TempDir dir;
  const std::string saved = dir.path("saved.txt");
  HarshbloomProgram().saveProgram(saved, curveText());
  struct Case {
    std::string text;
    int lines;
  } cases[] = {
      {readText(saved), 86},  // 85 values and the curve
      {header(), 0},
      {"", 0},
      {header() + "Unknown = 1;\nVolume=0.5;\nGate 0.5;\n", 0},
      {header() + "DistortionCurveData = 0.1,0.2;\n", 1},
      {header() + "Reserved_03 = 0;\nGate = 2;\n", 2},  // clamped, still a value line
      {"Volume = 0.5;\n", 0},                              // the name's slot
      {"Volume = 0.5;\nGate = 0.5;\n", 1},
      {header() + "[Harshbloom_Config]\nVolume = 0.5;\n", 0},
  };
  // The count covers value lines only: known keys after the name slot and before the configuration
  // head, the curve included. A reserved key and a value outside the range still count.
  for (const Case& c : cases) {
    const std::string path = dir.path("p.txt");
    writeText(path, c.text);
    HarshbloomProgram p;
    std::string curve;
    // Starting at -1 shows that loadProgram writes the count even when it is 0.
    int lines = -1;
    EXPECT_TRUE(p.loadProgram(path, curve, &lines));
    EXPECT_EQ(lines, c.lines) << c.text.substr(0, 200);
  }
}

TEST(ProgramFile, FilesThatCannotBeOpenedLeaveTheProgramAlone) {
  TempDir dir;
  HarshbloomProgram p;
  p.setParameterValue(H::kGate, 0.75);
  p.setProgramName("Mine");
  std::string curve = "kept";
  // An empty path and a missing file fail and leave the name, the values and the caller's curve as
  // they were.
  EXPECT_FALSE(p.loadProgram("", curve));
  EXPECT_FALSE(p.loadProgram(dir.path("missing.txt"), curve));
  EXPECT_EQ(p.getParameterValue(H::kGate), 0.75);
  EXPECT_EQ(p.getProgramName(), "Mine");
  EXPECT_EQ(curve, "kept");
  // A folder and a named pipe are no program files; the pipe is not waited on.
  const std::string pipe = dir.path("pipe.txt");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {dir.path(""), pipe}) {
    bool loaded = true;
    EXPECT_TRUE(endsWithoutAPipeWriter(pipe, [&] { loaded = p.loadProgram(path, curve); })) << path;
    // The folder and the pipe are refused like a missing file.
    EXPECT_FALSE(loaded) << path;
    EXPECT_EQ(p.getParameterValue(H::kGate), 0.75);
    EXPECT_EQ(p.getProgramName(), "Mine");
    EXPECT_EQ(curve, "kept");
  }

  // Saving to where nothing can be written creates nothing and says why.
  std::string why;
  EXPECT_FALSE(p.saveProgram("", "x", &why));
  // The reason is the system's text for ENOENT.
  EXPECT_EQ(why, "No such file or directory");
  why.clear();
  EXPECT_FALSE(p.saveProgram(dir.path("no/such/folder/p.txt"), "x", &why));
  EXPECT_EQ(why, "No such file or directory");
  struct stat st;
  // The missing folders are not created along the way.
  EXPECT_NE(stat(dir.path("no").c_str(), &st), 0);
}

// A save that fails, of the program section or of the configuration
// appended to it, leaves the file there byte for byte and nothing beside
// it, and says why.
TEST(ProgramFile, FailedSavesLeaveTheOldFile) {
  using Step = std::function<std::string()>;
  struct Case {
    const char* what;
    // Runs prepare, then check, in the case's conditions in folder/disk.
    std::function<std::string(const std::string& disk, const Step& prepare, const Step& check)> run;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"file size limit",
       [](const std::string&, const Step& prepare, const Step& check) {
         return RunWithFileSizeLimit(3000, [&] {
           const std::string prepared = prepare();
           // prepare runs under the same 3000-byte limit, so an old file that could not be written
           // is reported and not checked.
           return prepared.empty() ? check() : prepared;
         });
       },
       "File too large"},
      {"full disk",
       [](const std::string& disk, const Step& prepare, const Step& check) {
         return RunOnFullDisk(
             disk, [&](const std::string&) { return prepare(); },
             [&](const std::string&) { return check(); });
       },
       "No space left on device"},
  };
  const auto list = HarshbloomProgram::getFactoryPrograms();
  for (const Case& c : cases) {
    for (bool config : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (config ? ", configuration" : ", program"));
      TempDir dir;
      const std::string disk = dir.path("disk");
      ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
      const std::string old = disk + "/old.txt";
      std::string oldBytes, listing;
      // Program 33 with the default configuration appended makes the old file. Its bytes and the
      // folder listing are what a failed save must leave.
      const auto prepare = [&]() -> std::string {
        list[33].saveProgram(old, "0.5");
        PlugConfig().saveConfig(old);
        oldBytes = readText(old);
        return oldBytes.size() > 1000 ? "" : "no old file";
      };
      const auto check = [&]() -> std::string {
        listing = folderListing(disk);
        std::string why;
        PlugConfig big;
        big.setText(PlugConfig::kLastCurveFile, std::string(1000, 'c'));
        const bool saved = config ? big.saveConfig(old, &why)
                                  : list[11].saveProgram(old, std::string(7000, '1'), &why);
        if (saved) return "the save succeeded";
        CHECK_TEXT(why, c.reason);
        CHECK_TEXT(readText(old), oldBytes);
        CHECK_TEXT(folderListing(disk), listing);
        return "";
      };
      const std::string result = c.run(disk, prepare, check);
      if (NoFullDisk(result)) continue;
      EXPECT_EQ(result, "");
    }
  }
  // Neither writes over a folder.
  TempDir dir;
  std::string why;
  // Both writers refuse a folder with the same reason.
  EXPECT_FALSE(HarshbloomProgram().saveProgram(dir.path(""), "x", &why));
  EXPECT_EQ(why, "it is a folder, not a file");
  EXPECT_FALSE(PlugConfig().saveConfig(dir.path(""), &why));
  EXPECT_EQ(why, "it is a folder, not a file");
}

// Special and huge files are refused at once, without waiting on a named
// pipe or reading gigabytes, and the program is left alone.
TEST(ProgramFile, SpecialAndHugeFilesAreRefusedAtOnce) {
  TempDir dir;
  const std::string sparse = dir.path("sparse.rn");
  writeText(sparse, "");
  // A sparse file of 2 GiB takes almost no disk space but reports its full size, which is far over
  // the 1048576-byte bound.
  ASSERT_EQ(truncate(sparse.c_str(), 2147483648LL), 0);
  const std::string tail = dir.path("tail.rn");
  HarshbloomProgram().saveProgram(tail, curveText());
  PlugConfig().saveConfig(tail);
  // A valid program file followed by 2 MiB of filler is also over the bound, so the size alone
  // decides.
  writeText(tail, readText(tail) + std::string(2 * 1048576, 'x'));
  const std::string pipe = dir.path("pipe.rn");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {sparse, "it is 2147483648 bytes long; such a file holds at most 1048576 bytes"},
      {tail, "it is " + std::to_string(readText(tail).size()) +
                 " bytes long; such a file holds at most 1048576 bytes"},
      {pipe, "it is a named pipe, not a file"},
      {dir.path(""), "it is a folder, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HarshbloomProgram p;
    p.setParameterValue(H::kGate, 0.75);
    std::string curve = "kept", why;
    bool loaded = true, configLoaded = true;
    PlugConfig config;
    config.setScopeZoom(250);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(endsWithoutAPipeWriter(pipe, [&] {
      loaded = p.loadProgram(c.path, curve, nullptr, &why);
      configLoaded = config.loadConfig(c.path);
    }));
    // Refusal must come from the file's kind and size, so each case takes well under a second.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(configLoaded);
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(p.getParameterValue(H::kGate), 0.75);
    EXPECT_EQ(curve, "kept");
    EXPECT_EQ(config.scopeZoom, 250.0);
  }
}

// Below the size bound a long last line without a line feed is read in
// pieces like any long line, quickly, and the values before it count.
TEST(ProgramFile, LongTailBelowTheBoundLoadsQuickly) {
  TempDir dir;
  const std::string path = dir.path("tail.rn");
  HarshbloomProgram source = HarshbloomProgram::getFactoryPrograms()[66];
  source.saveProgram(path, curveText());
  // One million x's without a line feed, kept below the bound. The tail is read in pieces and
  // matches no key.
  writeText(path, readText(path) + std::string(1000000, 'x'));
  HarshbloomProgram p;
  std::string curve;
  int lines = 0;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(p.loadProgram(path, curve, &lines));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  // All 86 value lines before the tail still count.
  EXPECT_EQ(lines, 86);
  EXPECT_EQ(curve, curveText());
  EXPECT_EQ(p.getProgramName(), source.getProgramName());
}

TEST(ProgramFile, SavingReplacesTheFile) {
  TempDir dir;
  const std::string path = dir.path("p.txt");
  // No '~' from the longer old file may remain after the shorter save.
  writeText(path, std::string(100000, '~'));
  HarshbloomProgram().saveProgram(path, "c");
  const std::string text = readText(path);
  EXPECT_EQ(text.rfind("[Harshbloom_Program]\n", 0), 0u);
  EXPECT_EQ(text.find('~'), std::string::npos);
}
