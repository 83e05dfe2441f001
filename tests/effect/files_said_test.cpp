// Program and curve file actions that used to fail or fall short without a
// word: extensions in another case, a curve line that does not read, paths
// too long to remember, program files with CR line ends.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "effect_fixture.h"
#include "temp_dir.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;

const Rawnfield::Distortion& curveOf(const Harshbloom& plug, int chain) {
  return plug.getDistoFx().chains[chain].distortion;
}

// `count` curve values as the CSV text the curve files hold, each written
// with `decimals` decimals.
std::string csvCurve(double scale, int count = 512, int decimals = 10) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    char v[700];
    snprintf(v, sizeof v, "%s%.*f", i ? "," : "", decimals, scale * std::sin(i * 0.03));
    s += v;
  }
  return s;
}

// The three chains' curves as text.
std::string curvesOf(const Harshbloom& plug) {
  return curveOf(plug, 0).getLutDataString() + "|" + curveOf(plug, 1).getLutDataString() + "|" +
         curveOf(plug, 2).getLutDataString();
}

// An effect whose curve is imported from a file of its own.
std::unique_ptr<Harshbloom> effectWithCurve(TempDir& dir, double scale) {
  auto plug = makeEffect();
  const std::string path = dir.path("own.csv");
  writeText(path, csvCurve(scale));
  EXPECT_TRUE(plug->importCurveFile(path, false).done);
  return plug;
}

// A path of exactly `size` bytes to a file in folders made for it.
std::string pathOfSize(TempDir& dir, size_t size, const std::string& end) {
  std::string folder = dir.path("deep/");
  std::filesystem::create_directories(folder);
  while (size - folder.size() - end.size() > 200) {
    folder += std::string(200, 'd') + "/";
    std::filesystem::create_directories(folder);
  }
  return folder + std::string(size - folder.size() - end.size(), 'f') + end;
}

}  // namespace

// The file panel lists files of these kinds in any case: they import.
TEST(FilesSaid, ExtensionsInAnyCaseImportAndExport) {
  TempDir dir;
  auto source = effectWithCurve(dir, 0.4);
  const std::string wave = dir.path("x.wav");
  ASSERT_TRUE(source->exportCurveFile(wave, Harshbloom::kWaveExport).done);
  const struct {
    std::string name;
    std::string bytes;
    bool wave;
  } cases[] = {
      {"Kick.Wav", readText(wave), true},
      {"KICK.wAV", readText(wave), true},
      {"Shape.Csv", csvCurve(0.7), false},
      {"SHAPE.cSv", csvCurve(0.6), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto plug = effectWithCurve(dir, 0.2);
    const std::string before = curvesOf(*plug);
    const std::string path = dir.path(c.name);
    writeText(path, c.bytes);
    const Harshbloom::FileOutcome out = plug->importCurveFile(path, c.wave);
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.message, "");
    EXPECT_NE(curvesOf(*plug), before);
    EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), path);
  }
  for (const auto& out : {std::make_pair("Out.Csv", Harshbloom::kCsvExport),
                          std::make_pair("Out.WAV", Harshbloom::kWaveExport),
                          std::make_pair("Out.H", Harshbloom::kCodeExport)}) {
    SCOPED_TRACE(out.first);
    const std::string path = dir.path(out.first);
    EXPECT_TRUE(source->exportCurveFile(path, out.second).done);
    EXPECT_FALSE(readText(path).empty());
  }
}

// A program file whose curve line cannot be read loads everything else and
// says that the curve was not loaded; the three curves stay as they were.
TEST(FilesSaid, ACurveLineThatDoesNotReadIsSaid) {
  TempDir dir;
  const std::string whole = dir.path("whole.rn");
  double gate = 0.0;
  {
    auto source = effectWithCurve(dir, 0.9);
    setParam(*source, Tags::kGate, 0.625);
    gate = source->GetParam(Tags::kGate)->Value();
    ASSERT_TRUE(source->saveProgramFile(whole).done);
  }
  const std::string text = readText(whole);
  const size_t from = text.find("DistortionCurveData = ") + 22;
  const size_t to = text.find(";\n", from);
  const auto withCurve = [&](const std::string& curve) {
    return text.substr(0, from) + curve + text.substr(to);
  };
  const std::string longLine = csvCurve(0.5, 512, 600);
  ASSERT_GT(longLine.size(), 262143u);
  const std::string config = "[Harshbloom_Config]";
  const struct {
    const char* what;
    std::string text;
    std::string message;  // after the file's path
  } cases[] = {
      {"511 values", withCurve(csvCurve(0.5, 511)),
       "\". Its curve could not be read: it holds 511 of the 512 comma-separated values a curve "
       "needs. The curve was left as it was."},
      {"longer than a line", withCurve(longLine),
       "\". Its curve could not be read: its line is longer than the 262143 characters a line "
       "may have. The curve was left as it was."},
      {"no ';'", text.substr(0, to) + "\n" + text.substr(to + 2),
       "\". Its curve could not be read: its line is not of the form \"DistortionCurveData = "
       "<values>;\". The curve was left as it was."},
      {"511 values, no configuration", withCurve(csvCurve(0.5, 511)).substr(0, text.find(config)),
       "\" is incomplete: it ends before its configuration section. What it holds was loaded. Its "
       "curve could not be read: it holds 511 of the 512 comma-separated values a curve needs. "
       "The curve was left as it was."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path("bad.rn");
    writeText(path, c.text);
    auto plug = effectWithCurve(dir, 0.3);
    const std::string curves = curvesOf(*plug);
    const Harshbloom::FileOutcome out = plug->loadProgramFile(path);
    EXPECT_TRUE(out.done);
    const bool incomplete = c.message.find("incomplete") != std::string::npos;
    EXPECT_EQ(out.message,
              (incomplete ? "The program file \"" : "The program was loaded from \"") + path +
                  c.message);
    EXPECT_EQ(curvesOf(*plug), curves);
    EXPECT_EQ(plug->GetParam(Tags::kGate)->Value(), gate);
    EXPECT_EQ(plug->GetLastSelectedProgramFile(), path);
  }
  // The file as written loads its curve without a word.
  auto plug = effectWithCurve(dir, 0.3);
  const Harshbloom::FileOutcome out = plug->loadProgramFile(whole);
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(curveOf(*plug, 2).getLutDataString(), text.substr(from, to - from));
}

// A path the configuration cannot hold whole is said at the save, load,
// import or export; the file is still saved, loaded, imported or exported,
// and the path remembered stays the last one that fit (never a cut one).
TEST(FilesSaid, PathsTooLongToRememberAreSaid) {
  TempDir dir;
  auto plug = effectWithCurve(dir, 0.3);
  const std::string fits = pathOfSize(dir, 1023, ".rn");
  const std::string tooLong = pathOfSize(dir, 1100, ".rn");
  const std::string curveFits = pathOfSize(dir, 1023, ".csv");
  const std::string curveTooLong = pathOfSize(dir, 1024, ".csv");
  const std::string note = ". But its path is too long to be remembered (";

  Harshbloom::FileOutcome out = plug->saveProgramFile(fits);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(plug->GetLastSelectedProgramFile(), fits);

  setParam(*plug, Tags::kGate, 0.25);
  out = plug->saveProgramFile(tooLong);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.message, "The program was saved to \"" + tooLong + "\"" + note +
                             "1100 bytes; at most 1023): the file panel does not start from it.");
  EXPECT_EQ(plug->GetLastSelectedProgramFile(), fits);
  // The file names the path remembered, not a cut one of its own.
  EXPECT_NE(readText(tooLong).find("Config.LastSelectedProgramFile = " + fits + ";\n"),
            std::string::npos);

  auto other = makeEffect();
  ASSERT_TRUE(other->loadProgramFile(fits).done);
  out = other->loadProgramFile(tooLong);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.message, "The program was loaded from \"" + tooLong + "\"" + note +
                             "1100 bytes; at most 1023): the file panel does not start from it.");
  EXPECT_EQ(other->GetParam(Tags::kGate)->Value(), plug->GetParam(Tags::kGate)->Value());
  EXPECT_EQ(other->GetLastSelectedProgramFile(), fits);

  out = plug->exportCurveFile(curveFits, Harshbloom::kCsvExport);
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), curveFits);
  writeText(curveTooLong, csvCurve(0.8));
  out = plug->importCurveFile(curveTooLong, false);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.message, "The curve was imported from \"" + curveTooLong + "\"" + note +
                             "1024 bytes; at most 1023): the file panel does not start from it.");
  EXPECT_EQ(curveOf(*plug, 1).getLutDataString(), csvCurve(0.8));
  out = plug->exportCurveFile(curveTooLong, Harshbloom::kCsvExport);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.message.rfind("The curve was exported to \"" + curveTooLong + "\"" + note, 0), 0u);
  EXPECT_EQ(plug->GetLastSelectedDistoCurveFile(), curveFits);
}

// CR is the line end of some old systems: a program file with it loads the
// same as the file with line feeds.
TEST(FilesSaid, AProgramFileWithCarriageReturnsLoadsLikeItsTwin) {
  TempDir dir;
  const std::string lf = dir.path("lf.rn");
  {
    auto source = effectWithCurve(dir, 0.45);
    ASSERT_TRUE(source->RestorePreset(33));
    setParam(*source, Tags::kGate, 0.375);
    const std::string curve = dir.path("c.csv");
    writeText(curve, csvCurve(-0.55));
    ASSERT_TRUE(source->importCurveFile(curve, false).done);
    ASSERT_TRUE(source->saveProgramFile(lf).done);
  }
  std::string text = readText(lf);
  for (char& c : text)
    if (c == '\n') c = '\r';
  const std::string cr = dir.path("cr.rn");
  writeText(cr, text);

  auto fromLf = makeEffect();
  auto fromCr = makeEffect();
  EXPECT_EQ(fromLf->loadProgramFile(lf).message, "");
  const Harshbloom::FileOutcome out = fromCr->loadProgramFile(cr);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.message, "");
  for (int i = 0; i < fromLf->NParams(); ++i) {
    const double a = fromCr->GetParam(i)->Value(), b = fromLf->GetParam(i)->Value();
    EXPECT_TRUE(std::isnan(b) ? std::isnan(a) : a == b) << i << ": " << a << " " << b;
  }
  EXPECT_STREQ(fromCr->GetPresetName(fromCr->GetCurrentPresetIdx()),
               fromLf->GetPresetName(fromLf->GetCurrentPresetIdx()));
  EXPECT_EQ(curvesOf(*fromCr), curvesOf(*fromLf));
  EXPECT_EQ(fromCr->getConfig().scopeZoom, fromLf->getConfig().scopeZoom);
  EXPECT_EQ(fromCr->GetLastSelectedDistoCurveFile(), fromLf->GetLastSelectedDistoCurveFile());
  // Cut short, it is incomplete like its twin.
  text.pop_back();
  writeText(cr, text);
  EXPECT_EQ(fromCr->loadProgramFile(cr).reason, "its last line has no line end");
}
