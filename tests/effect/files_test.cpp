// Program files with their configuration section, and curve files: the
// bytes written, save-load-save, what a load stores, and what a failed or
// refused action leaves alone.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "FileBytes.h"
#include "effect_fixture.h"
#include "expected_params.h"
#include "failing_disk.h"
#include "temp_dir.h"
#include "unprivileged.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using Rawnfield::PlugConfig;

std::string valueLine(const char* key, const std::string& value) {
  return std::string(key) + " = " + value + ";\n";
}

std::string number(double v) {
  char text[64];
  snprintf(text, sizeof text, "%g", v);
  return text;
}

// The file the first factory program makes, written out from the table.
std::string expectedInitialFile(Harshbloom& plug, const std::string& path) {
  std::string s = "[Harshbloom_Program]\nName = Initial Preset (Single-Band);\n";
  for (int i = 0; i < 65; ++i) {
    const expected::Expected& e = expected::kTable[i];
    std::string value = number(e.def);
    if (i == Tags::kDistortionType) value = "Linear";
    if (i == Tags::kFilterMode1) value = "RBJ LowPass";
    if (i == Tags::kFilterMode2) value = "Chebyshev HighPass 24dB";
    s += valueLine(e.key, value);
  }
  for (int i = 1; i <= 20; ++i) {
    char key[16];
    snprintf(key, sizeof key, "Reserved_%02d", i);
    s += valueLine(key, "0");
  }
  s += valueLine("DistortionCurveData", plug.getDistoFx().chains[0].distortion.getLutDataString());
  s += "[Harshbloom_Config]\n";
  s += valueLine("Config.LastSelectedProgramFile", path);
  s += valueLine("Config.LastSelectedDistoCurveFile", "");
  s += "UiConfig.VisibleTab = 0;\nUiConfig.ScopeDrawMode = 1;\nUiConfig.ScopeDrawInput = 1;\n"
       "UiConfig.ScopeDrawOutput = 1;\nUiConfig.ScopeZoom = 100;\n";
  return s;
}

const Rawnfield::Distortion& curveOf(const Harshbloom& plug, int chain) {
  return plug.getDistoFx().chains[chain].distortion;
}

// A 512-point curve as the CSV text the curve files hold.
std::string csvCurve(double scale) {
  std::string s;
  for (int i = 0; i < 512; ++i) {
    char v[32];
    snprintf(v, sizeof v, "%s%.10f", i ? "," : "", scale * std::sin(i * 0.03));
    s += v;
  }
  return s;
}

}  // namespace

TEST(ProgramFile, SavingTheFirstProgramWritesTheseBytes) {
  TempDir dir;
  auto plug = makeEffect();
  const std::string path = dir.path("initial.txt");
  plug->saveProgramFile(path);
  EXPECT_EQ(readText(path), expectedInitialFile(*plug, path));
  EXPECT_EQ(plug->GetLastSelectedProgramFile(), path);
}

// Save, load, save gives the same bytes, the limiter level included (a
// normalised set of its plain value would move it on every load).
TEST(ProgramFile, SaveLoadSaveIsStable) {
  TempDir dir;
  auto plug = makeEffect();
  setParam(*plug, Tags::kDistortionType, 33.0 / 42.0);
  setParam(*plug, Tags::kVolume, 0.3);
  plug->GetParam(Tags::kLimiterLevel)->Set(0.70795);
  plug->OnParamChange(Tags::kLimiterLevel);
  plug->distoCurveAction(Rawnfield::Types::kAddNoise);

  const std::string a = dir.path("a.txt");
  plug->saveProgramFile(a);
  const std::string first = readText(a);
  auto other = makeEffect();
  other->loadProgramFile(a);
  EXPECT_EQ(other->GetParam(Tags::kLimiterLevel)->Value(), 0.70795);
  EXPECT_EQ(other->getSoftClipper().threshold, 0.70795);
  other->saveProgramFile(a);
  EXPECT_TRUE(sameBytes(readText(a), first));
  // Loading twice moves nothing either.
  other->loadProgramFile(a);
  other->saveProgramFile(a);
  EXPECT_TRUE(sameBytes(readText(a), first));
}

// The current preset slot takes the loaded state under the loaded name, so
// restoring it gives what was loaded.
TEST(ProgramFile, LoadStoresTheLoadedStateInTheCurrentPreset) {
  TempDir dir;
  auto source = makeEffect();
  ASSERT_TRUE(source->RestorePreset(12));
  setParam(*source, Tags::kDistortion, 0.61);
  const std::string path = dir.path("p.txt");
  source->saveProgramFile(path);

  auto plug = makeEffect();
  ASSERT_TRUE(plug->RestorePreset(3));
  plug->loadProgramFile(path);
  EXPECT_STREQ(plug->GetPresetName(3), source->GetPresetName(12));
  const std::string loaded = stateOf(*plug);
  const ByteChunk& slot = plug->GetPreset(3)->mChunk;
  EXPECT_TRUE(
      sameBytes(std::string(reinterpret_cast<const char*>(slot.GetBytes()), slot.Size()), loaded));

  setParam(*plug, Tags::kDistortion, 0.1);
  ASSERT_TRUE(plug->RestorePreset(3));
  EXPECT_EQ(plug->GetParam(Tags::kDistortion)->Value(), 0.61);
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kPresetDisplay));
}

TEST(ProgramFile, FileWithoutCurveLineKeepsTheCurvesAndSetsEveryValue) {
  TempDir dir;
  auto plug = makeEffect();
  setParam(*plug, 70, 0.5);  // a reserved value, which a load sets to 0
  plug->distoCurveAction(Rawnfield::Types::kQuantizeCurve);
  const std::string curve = curveOf(*plug, 0).getLutDataString();
  const std::string path = dir.path("nocurve.txt");
  writeText(path, "[Harshbloom_Program]\nName = Short;\nVolume = 0.25;\nInputVolume = 0.5;\n");
  plug->loadProgramFile(path);
  EXPECT_EQ(plug->GetParam(Tags::kVolume)->Value(), 0.25);
  EXPECT_EQ(plug->getInputProcessor().volume, 0.5);
  EXPECT_EQ(plug->GetParam(70)->Value(), 0.0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(curveOf(*plug, c).getLutDataString(), curve) << c;
  EXPECT_STREQ(plug->GetPresetName(0), "Short");
}

TEST(ProgramFile, MissingFileChangesNothingAndIsNotRemembered) {
  TempDir dir;
  auto plug = makeEffect();
  const std::string kept = dir.path("kept.txt");
  plug->saveProgramFile(kept);
  const std::string before = stateOf(*plug);
  const std::string path = dir.path("missing.txt");
  const Harshbloom::FileOutcome out = plug->loadProgramFile(path);
  EXPECT_FALSE(out.done);
  EXPECT_EQ(out.message, "The program could not be loaded from \"" + path +
                             "\": No such file or directory. Nothing was changed.");
  plug->loadProgramFile(path);
  EXPECT_EQ(plug->GetLastSelectedProgramFile(), kept);
  EXPECT_TRUE(sameBytes(stateOf(*plug), before));
}

// What cannot be read as a program file (a folder, a named pipe, a huge
// file, a valid program with a huge tail, an unreadable file) is refused at
// once with its reason: nothing waits on a writer or reads gigabytes, and
// the running program, the current preset and the remembered file stay.
TEST(ProgramFile, FilesThatCannotBeReadAreRefusedAtOnce) {
  TempDir dir;
  const std::string folder = dir.path("folder");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string pipe = dir.path("pipe.txt");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string sparse = dir.path("sparse.rn");
  writeText(sparse, "");
  ASSERT_EQ(truncate(sparse.c_str(), 2147483648LL), 0);
  const std::string tail = dir.path("tail.rn");
  {
    auto source = makeEffect();
    source->saveProgramFile(tail);
  }
  // A valid program, then 2 GB without a line feed.
  ASSERT_EQ(truncate(tail.c_str(), 2147483648LL), 0);
  const std::string secret = dir.path("secret.rn");
  {
    auto source = makeEffect();
    source->saveProgramFile(secret);
  }
  ASSERT_EQ(chmod(secret.c_str(), 0200), 0);
  const std::string tooLarge =
      "it is 2147483648 bytes long; such a file holds at most 1048576 bytes";
  const struct {
    std::string path;
    std::string reason;
    bool unprivileged;
  } cases[] = {
      {folder, "it is a folder, not a file", false},
      {pipe, "it is a named pipe, not a file", false},
      {sparse, tooLarge, false},
      {tail, tooLarge, false},
      {secret, "Permission denied", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto plug = makeEffect();
    ASSERT_TRUE(plug->RestorePreset(5));
    const std::string kept = dir.path("kept.txt");
    plug->saveProgramFile(kept);
    const std::string before = stateOf(*plug);
    const std::string presetName = plug->GetPresetName(5);
    const auto check = [&]() -> std::string {
      const auto start = std::chrono::steady_clock::now();
      const Harshbloom::FileOutcome out = plug->loadProgramFile(c.path);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds >= 1.0) return "took " + std::to_string(seconds) + " s";
      if (out.done) return "it loaded";
      CHECK_TEXT(out.reason, c.reason);
      CHECK_TEXT(out.message, "The program could not be loaded from \"" + c.path +
                                  "\": " + c.reason + ". Nothing was changed.");
      CHECK_TEXT(plug->GetLastSelectedProgramFile(), kept);
      CHECK_TEXT(plug->GetPresetName(5), presetName);
      if (stateOf(*plug) != before) return "the state changed";
      return "";
    };
    std::string result;
    EXPECT_TRUE(endsWithoutAPipeWriter(
        pipe, [&] { result = c.unprivileged ? RunUnprivileged(check, {c.path}) : check(); }));
    EXPECT_EQ(result, "");
  }
}

// The configuration section comes back with the program: the visible page,
// the scope settings and the files it names (when they exist).
TEST(ProgramFile, ConfigurationSectionIsRead) {
  TempDir dir;
  auto plug = makeEffect();
  const std::string curveFile = dir.path("curve.csv");
  writeText(curveFile, csvCurve(0.5));
  const std::string path = dir.path("cfg.txt");
  writeText(path,
            "[Harshbloom_Program]\nName = X;\nVolume = 0.5;\n[Harshbloom_Config]\n"
            "Config.LastSelectedDistoCurveFile = " +
                curveFile +
                ";\n"
                "UiConfig.VisibleTab = 2;\nUiConfig.ScopeZoom = 900;\n");
  plug->loadProgramFile(path);
  EXPECT_EQ(plug->getConfig().visibleTab, 2.0);
  EXPECT_EQ(plug->getConfig().scopeZoom, 500.0);
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), curveFile);
  EXPECT_EQ(plug->GetLastSelectedProgramFile(), path);
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kConfigViews));
}

// A file without a single line of a program's values is no program: the
// values, curves, preset name, configuration and remembered file stay as
// they were.
TEST(ProgramFile, FilesThatAreNoProgramChangeNothing) {
  TempDir dir;
  std::string png = readText(std::string(HB_RESOURCE_DIR) + "img/GUI_background.png");
  ASSERT_GT(png.size(), 100u);
  const std::string program = readText("/proc/self/exe").substr(0, 300000);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"an image", png},
      {"a program to run", program},
      {"text of other keys", "[Harshbloom_Program]\nName = Mine;\nLoudness = 0.5;\nGain = 3;\n"},
      {"a configuration section alone",
       "[Harshbloom_Program]\nName = X;\n[Harshbloom_Config]\nUiConfig.VisibleTab = 2;\n"
       "Config.LastSelectedDistoCurveFile = /somewhere.csv;\nVolume = 0.1;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path(std::string("f") + std::to_string(&c - cases));
    writeText(path, c.bytes);
    auto plug = makeEffect();
    ASSERT_TRUE(plug->RestorePreset(7));
    setParam(*plug, Tags::kDistortion, 0.42);
    const std::string before = stateOf(*plug);
    const std::string name = plug->GetPresetName(7);
    const std::string slot(reinterpret_cast<const char*>(plug->GetPreset(7)->mChunk.GetBytes()),
                           static_cast<size_t>(plug->GetPreset(7)->mChunk.Size()));
    const Harshbloom::FileOutcome out = plug->loadProgramFile(path);
    EXPECT_FALSE(out.done);
    EXPECT_EQ(out.message, "\"" + path + "\" is not a Harshbloom program. Nothing was loaded.");
    EXPECT_EQ(plug->GetLastSelectedProgramFile(), "");
    EXPECT_TRUE(sameBytes(stateOf(*plug), before));
    EXPECT_EQ(plug->GetPresetName(7), name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(plug->GetPreset(7)->mChunk.GetBytes()),
                          static_cast<size_t>(plug->GetPreset(7)->mChunk.Size())),
              slot);
    EXPECT_EQ(plug->getConfig().visibleTab, 0.0);
  }
}

// A save that fails leaves the file there byte for byte and nothing beside
// it, says why, naming the file, and is not remembered.
TEST(ProgramFile, FailedSavesLeaveTheOldFileAndSayWhy) {
  using Step = std::function<std::string()>;
  struct Case {
    const char* what;
    // Runs prepare, then check, in the case's conditions in the folder.
    std::function<std::string(const std::string& folder, const Step& prepare, const Step& check)>
        run;
    std::string reason;
    bool targetIsFolder;
    // Why a new file in the folder cannot be saved, when not for the same.
    std::string freshReason = "";
  };
  const auto plain = [](const std::string&, const Step& prepare, const Step& check) {
    const std::string prepared = prepare();
    return prepared.empty() ? check() : prepared;
  };
  const std::vector<Case> cases = {
      {"full disk",
       [](const std::string& folder, const Step& prepare, const Step& check) {
         return RunOnFullDisk(
             folder, [&](const std::string&) { return prepare(); },
             [&](const std::string&) { return check(); });
       },
       "No space left on device", false},
      {"file size limit",
       [&](const std::string& folder, const Step& prepare, const Step& check) {
         return RunWithFileSizeLimit(4000, [&] { return plain(folder, prepare, check); });
       },
       "File too large", false},
      {"no permission",
       [&](const std::string& folder, const Step& prepare, const Step& check) {
         const std::string prepared = prepare();
         if (!prepared.empty()) return prepared;
         const std::string result = RunUnprivileged(
             [&]() -> std::string {
               // A writable file would be saved in place.
               if (chmod(folder.c_str(), 0555) != 0 || chmod((folder + "/old.rn").c_str(), 0444) != 0)
                 return "cannot lock the folder";
               return check();
             },
             {folder, folder + "/old.rn"});
         chmod(folder.c_str(), 0755);  // for the clean-up
         return result;
       },
       "it is read-only", false, "Permission denied"},
      {"target is a folder", plain, "it is a folder, not a file", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string folder = dir.path("programs");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string old = folder + "/old.rn";
    const std::string target = c.targetIsFolder ? folder + "/sub" : old;
    auto plug = makeEffect();
    // A small program to replace, remembered; then a larger one to save.
    const std::string kept = dir.path("kept.rn");
    plug->saveProgramFile(kept);
    std::string oldBytes, listing;
    const auto prepare = [&]() -> std::string {
      writeText(old, "[Harshbloom_Program]\nName = Old;\nGate = 0.5;\n");
      mkdir((folder + "/sub").c_str(), 0755);
      oldBytes = readText(old);
      return "";
    };
    const auto check = [&]() -> std::string {
      listing = folderListing(folder);
      const Harshbloom::FileOutcome out = plug->saveProgramFile(target);
      if (out.done) return "the save succeeded";
      CHECK_TEXT(out.reason, c.reason);
      CHECK_TEXT(out.message, "The program could not be saved to \"" + target + "\": " + c.reason +
                                  (c.targetIsFolder ? ". Nothing was written."
                                                    : ". The file there was left as it was."));
      CHECK_TEXT(readText(old), oldBytes);
      CHECK_TEXT(folderListing(folder), listing);
      CHECK_TEXT(plug->GetLastSelectedProgramFile(), kept);
      if (c.targetIsFolder) return "";
      // Under a new name: no file at all, not even an empty one.
      const std::string fresh = folder + "/new.rn";
      const Harshbloom::FileOutcome again = plug->saveProgramFile(fresh);
      if (again.done) return "the save under a new name succeeded";
      CHECK_TEXT(again.message, "The program could not be saved to \"" + fresh + "\": " +
                                    (c.freshReason.empty() ? c.reason : c.freshReason) +
                                    ". Nothing was written.");
      CHECK_TEXT(folderListing(folder), listing);
      return "";
    };
    const std::string result = c.run(folder, prepare, check);
    if (NoFullDisk(result)) continue;
    EXPECT_EQ(result, "");
  }
}

// A save over an existing file replaces it whole and keeps its mode; a
// failed export says why and is not remembered, a good one is.
TEST(ProgramFile, SaveReplacesTheFileWhole) {
  TempDir dir;
  auto plug = makeEffect();
  const std::string path = dir.path("p.rn");
  writeText(path, std::string(100000, '~'));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const Harshbloom::FileOutcome out = plug->saveProgramFile(path);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(readText(path), expectedInitialFile(*plug, path));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(folderListing(dir.path("")), "p.rn " + std::to_string(st.st_size) + "\n");
}

TEST(CurveFiles, FailedExportsSayWhyAndAreNotRemembered) {
  TempDir dir;
  auto plug = makeEffect();
  const std::string good = dir.path("good.csv");
  ASSERT_TRUE(plug->exportCurveFile(good, Harshbloom::kCsvExport).done);
  const std::string old = dir.path("old.wav");
  writeText(old, "old");
  EXPECT_EQ(RunWithFileSizeLimit(1000,
                                 [&]() -> std::string {
                                   const Harshbloom::FileOutcome out =
                                       plug->exportCurveFile(old, Harshbloom::kWaveExport);
                                   if (out.done) return "the export succeeded";
                                   CHECK_TEXT(out.message, "The curve could not be exported to \"" +
                                                               old +
                                                               "\": File too large. The file there "
                                                               "was left as it was.");
                                   CHECK_TEXT(plug->GetLastSelectedDistoCurveFile(), good);
                                   return "";
                                 }),
            "");
  EXPECT_EQ(readText(old), "old");
  EXPECT_EQ(folderListing(dir.path("")),
            "good.csv " + std::to_string(readText(good).size()) + "\nold.wav 3\n");
}

// A file written by the previous writer, whose configuration names other
// files, loads the same: its values, curve and settings; the file
// remembered is the one loaded, not the one it names. Saved again it is the
// same bytes but for the two file lines.
TEST(ProgramFile, FileOfThePreviousWriterLoadsTheSame) {
  const std::string fixture = std::string(HB_TEST_DATA_DIR) + "/old_writer.rn";
  const std::string text = readText(fixture);
  ASSERT_GT(text.size(), 8000u);
  TempDir dir;
  const std::string path = dir.path("copy.rn");
  writeText(path, text);
  auto plug = makeEffect();
  const Harshbloom::FileOutcome out = plug->loadProgramFile(path);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.message, "");
  const Rawnfield::HarshbloomProgram factory =
      Rawnfield::HarshbloomProgram::getFactoryPrograms()[43];
  EXPECT_STREQ(plug->GetPresetName(plug->GetCurrentPresetIdx()), factory.getProgramName().c_str());
  // Plain values come back as printed with six digits; the type words and
  // filter names exactly.
  Rawnfield::HarshbloomProgram live;
  live.setProgram(plug->getProgram());
  for (int i = 0; i < 65; ++i) {
    const auto tag = static_cast<Tags::eParameterTags>(i);
    const double v = factory.getParameterValue(tag);
    if (std::isnan(v))
      EXPECT_TRUE(std::isnan(live.getParameterValue(tag))) << i;
    else if (i == Tags::kDistortionType || i == Tags::kFilterMode1 || i == Tags::kFilterMode2)
      EXPECT_EQ(live.getParameterValue(tag), v) << i;
    else
      EXPECT_EQ(live.getParameterValue(tag), atof(number(v).c_str())) << i;
  }
  const size_t curveAt = text.find("DistortionCurveData = ") + 22;
  const std::string curve = text.substr(curveAt, text.find(';', curveAt) - curveAt);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(curveOf(*plug, c).getLutDataString(), curve) << c;
  EXPECT_EQ(plug->getConfig().visibleTab, 1.0);
  EXPECT_EQ(plug->getConfig().scopeDrawMode, 2.0);
  EXPECT_EQ(plug->getConfig().scopeZoom, 250.0);
  EXPECT_EQ(plug->GetLastSelectedProgramFile(), path);
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), "");

  const std::string again = dir.path("again.rn");
  ASSERT_TRUE(plug->saveProgramFile(again).done);
  std::string expected = text;
  const auto replaceLine = [&](const std::string& key, const std::string& value) {
    const size_t at = expected.find(key + " = ");
    expected.replace(at, expected.find('\n', at) - at, key + " = " + value + ";");
  };
  replaceLine("Config.LastSelectedProgramFile", again);
  replaceLine("Config.LastSelectedDistoCurveFile", "");
  EXPECT_TRUE(sameBytes(readText(again), expected));
}

// After a load the remembered program file is the file loaded, whatever
// its configuration names: a copy that names its original, which exists,
// never aims a later save at the original.
TEST(ProgramFile, TheLoadedFileIsRememberedNotTheOneItNames) {
  TempDir dir;
  const std::string original = dir.path("original.rn");
  {
    auto source = makeEffect();
    setParam(*source, Tags::kDistortion, 0.33);
    source->saveProgramFile(original);
  }
  const std::string copy = dir.path("copy.rn");
  writeText(copy, readText(original));
  auto plug = makeEffect();
  ASSERT_TRUE(plug->loadProgramFile(copy).done);
  EXPECT_EQ(plug->GetLastSelectedProgramFile(), copy);
  EXPECT_EQ(plug->GetParam(Tags::kDistortion)->Value(), 0.33);
  // The curve file it names is taken when it exists.
  const std::string curveFile = dir.path("curve.csv");
  writeText(curveFile, csvCurve(0.2));
  std::string withCurve = readText(copy);
  const std::string key = "Config.LastSelectedDistoCurveFile = ";
  withCurve.insert(withCurve.find(key) + key.size(), curveFile);
  writeText(copy, withCurve);
  ASSERT_TRUE(plug->loadProgramFile(copy).done);
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), curveFile);
  EXPECT_EQ(plug->GetLastSelectedProgramFile(), copy);
}

// A file that ends before its last section loads what it holds, is
// remembered, and says that it was incomplete.
TEST(ProgramFile, IncompleteFilesLoadAndSaySo) {
  TempDir dir;
  const std::string whole = dir.path("whole.rn");
  std::string name;
  double gate = 0.0;
  {
    auto source = makeEffect();
    ASSERT_TRUE(source->RestorePreset(20));
    setParam(*source, Tags::kGate, 0.625);  // a value in the first half
    gate = source->GetParam(Tags::kGate)->Value();
    name = source->GetPresetName(20);
    source->saveProgramFile(whole);
  }
  const std::string text = readText(whole);
  const size_t config = text.find("[Harshbloom_Config]");
  ASSERT_LT(text.find("Gate = "), text.size() / 2);
  const struct {
    const char* what;
    std::string text;
    std::string reason;
  } cases[] = {
      {"cut in half", text.substr(0, text.size() / 2), "it ends before its configuration section"},
      {"no configuration", text.substr(0, config), "it ends before its configuration section"},
      {"configuration cut", text.substr(0, text.find("UiConfig.ScopeDrawInput")),
       "its configuration section lacks 3 of its 7 lines"},
      {"no last line feed", text.substr(0, text.size() - 1), "its last line has no line end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path(std::string(c.what) + ".rn");
    writeText(path, c.text);
    auto plug = makeEffect();
    const Harshbloom::FileOutcome out = plug->loadProgramFile(path);
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.reason, c.reason);
    EXPECT_EQ(out.message, "The program file \"" + path + "\" is incomplete: " + c.reason +
                               ". What it holds was loaded.");
    EXPECT_EQ(plug->GetLastSelectedProgramFile(), path);
    EXPECT_EQ(plug->GetPresetName(plug->GetCurrentPresetIdx()), name);
    EXPECT_EQ(plug->GetParam(Tags::kGate)->Value(), gate);
  }
}

// A real program file with unknown keys and most lines missing still loads.
TEST(ProgramFile, OneValueAmongUnknownKeysIsAProgram) {
  TempDir dir;
  const std::string path = dir.path("sparse.txt");
  writeText(path, "[Harshbloom_Program]\nName = Sparse;\nFuture_Key = 3;\nDistortion = 0.75;\n"
                  "[Harshbloom_Config]\nUiConfig.VisibleTab = 1;\n");
  auto plug = makeEffect();
  plug->loadProgramFile(path);
  EXPECT_EQ(plug->GetParam(Tags::kDistortion)->Value(), 0.75);
  EXPECT_STREQ(plug->GetPresetName(plug->GetCurrentPresetIdx()), "Sparse");
  EXPECT_EQ(plug->getConfig().visibleTab, 1.0);
}

TEST(CurveFiles, CsvImportReachesAllThreeChains) {
  TempDir dir;
  auto plug = makeEffect();
  const std::string path = dir.path("c.csv");
  writeText(path, csvCurve(0.8));
  plug->importCurveFile(path, false);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 512; i += 31)
      EXPECT_NEAR(curveOf(*plug, c).getLutValue(static_cast<unsigned short>(i)),
                  0.8 * std::sin(i * 0.03), 1e-10)
          << c << " " << i;
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), path);
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kCurveEditor));
}

TEST(CurveFiles, WaveExportThenImportGivesTheCurveBack) {
  TempDir dir;
  auto plug = makeEffect();
  setParam(*plug, Tags::kDistortionType, 20.0 / 42.0);
  const std::string path = dir.path("c.wav");
  plug->exportCurveFile(path, Harshbloom::kWaveExport);
  std::vector<double> exported(512);
  for (int i = 0; i < 512; ++i)
    exported[i] = curveOf(*plug, 0).getLutValue(static_cast<unsigned short>(i));
  plug->distoCurveAction(Rawnfield::Types::kResetCurve);
  plug->importCurveFile(path, true);
  // The file holds 32-bit floats; the import scales to a peak of 1.
  double peak = 0;
  for (double v : exported) peak = std::max(peak, std::fabs(v));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 512; i += 13)
      EXPECT_NEAR(curveOf(*plug, c).getLutValue(static_cast<unsigned short>(i)), exported[i] / peak,
                  1e-6);
}

TEST(CurveFiles, ExportsWriteTheMasterCurve) {
  TempDir dir;
  auto plug = makeEffect();
  plug->distoCurveAction(Rawnfield::Types::kAddNoise);
  const std::string csv = dir.path("out.csv");
  plug->exportCurveFile(csv, Harshbloom::kCsvExport);
  EXPECT_EQ(readText(csv), curveOf(*plug, 0).getLutDataString());
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), csv);

  // ".c" is found in ".csv": a code export to a CSV name writes code.
  const std::string code = dir.path("code.csv");
  plug->exportCurveFile(code, Harshbloom::kCodeExport);
  const std::string text = readText(code);
  EXPECT_EQ(text.rfind("// Rawnfield distortion-curve data: Linear\n", 0), 0u)
      << text.substr(0, 80);
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), code);
}

// A path that fails the extension test does nothing at all and says
// nothing.
TEST(CurveFiles, PathsOfAnotherKindAreIgnored) {
  TempDir dir;
  auto plug = makeEffect();
  const std::string good = dir.path("good.csv");
  writeText(good, csvCurve(0.3));
  plug->importCurveFile(good, false);
  const std::string curve = curveOf(*plug, 0).getLutDataString();

  const std::string txt = dir.path("curve.txt");
  writeText(txt, csvCurve(0.9));
  plug->importCurveFile(txt, false);
  plug->importCurveFile(txt, true);
  plug->exportCurveFile(txt, Harshbloom::kWaveExport);
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), good);
  EXPECT_EQ(curveOf(*plug, 0).getLutDataString(), curve);

  EXPECT_EQ(plug->importCurveFile(txt, false).message, "");
  EXPECT_EQ(plug->exportCurveFile(txt, Harshbloom::kWaveExport).message, "");
}

// A curve file that does not import says why, leaves the three curves as
// they were and is not remembered; special and huge files answer at once.
TEST(CurveFiles, FailedImportsSayWhyAndChangeNothing) {
  TempDir dir;
  const auto file = [&](const std::string& name, const std::string& bytes) {
    writeText(dir.path(name), bytes);
    return dir.path(name);
  };
  std::string nanCurve = csvCurve(0.5);
  nanCurve.replace(0, nanCurve.find(','), "nan");
  // A 16-bit file of 4 channels.
  const std::string fourChannels = "RIFF" + std::string(4, '\0') + "WAVEfmt " +
                                   std::string("\x10\0\0\0\1\0\4\0", 8) + std::string(8, '\0') +
                                   std::string("\x08\0\x10\0", 4) + "data" +
                                   std::string("\0\x10\0\0", 4) + std::string(4096, '\1');
  const std::string pipe = dir.path("pipe.wav");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string sparse = file("huge.csv", "");
  ASSERT_EQ(truncate(sparse.c_str(), 2147483648LL), 0);
  const struct {
    std::string path;
    bool wave;
    std::string reason;
  } cases[] = {
      {file("short.csv", "0.1,0.2,0.3"), false,
       "it holds 3 of the 512 comma-separated values a curve needs"},
      {file("nan.csv", nanCurve), false, "value 1 is not a finite number"},
      {file("bad.wav", "RIFF"), true, "it is not a WAVE file"},
      {file("four.wav", fourChannels), true,
       "it has 4 channels; only mono and stereo files can be read"},
      {pipe, true, "it is a named pipe, not a file"},
      {sparse, false, "it is 2147483648 bytes long; such a file holds at most 1048576 bytes"},
      {dir.path("missing.csv"), false, "No such file or directory"},
  };
  auto plug = makeEffect();
  const std::string good = file("good.csv", csvCurve(0.3));
  plug->importCurveFile(good, false);
  const std::string curve = curveOf(*plug, 0).getLutDataString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Harshbloom::FileOutcome out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(endsWithoutAPipeWriter(pipe, [&] { out = plug->importCurveFile(c.path, c.wave); }));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_FALSE(out.done);
    EXPECT_EQ(out.message, "The curve could not be imported from \"" + c.path + "\": " + c.reason +
                               ". The curve was left as it was.");
    for (int chain = 0; chain < 3; ++chain)
      EXPECT_EQ(curveOf(*plug, chain).getLutDataString(), curve);
    EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), good);
  }
}
