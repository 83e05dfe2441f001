/*
 * Tests how a Distortion unit moves its 512-entry curve to and from comma-separated text, CSV
 * files, WAVE files and generated source files. Each test gets a fresh fixture: a unit built on
 * the test provider, initialised to the straight line, with a temporary folder for files. Helpers
 * read the curve, set it, or set a sine marker curve that no test file holds, so a refused import
 * can be seen to leave it untouched. Parametrised suites build one bad file per case, check the
 * exact reason text and the marker, and resample WAVE files of other lengths onto the 512 entries.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Distortion.h"
#include "DistortionDataProvider.h"
#include "WaveFile.h"
#include "failing_disk.h"
#include "test_files.h"
#include "test_provider.h"
#include "unprivileged.h"

using Rawnfield::Distortion;
using Rawnfield::WaveFile;
namespace Types = Rawnfield::Types;

namespace {

constexpr double kPi = 3.141592653589793;

// Point k of n evenly spaced points from -1 to 1; n must be at least 2. For n = 512 and k = 1 this
// is -1 + 2/511 = -0.99608610567..., the second field the straight-line text must show.
double rampAt(int k, int n) {
  return -1.0 + 2.0 * k / (n - 1);
}

// The separator goes only between fields, so {"a","b","c"} gives "a,b,c" and an empty vector gives
// "".
std::string join(const std::vector<std::string>& fields, const std::string& sep = ",") {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? sep : "") + fields[i];
  return s;
}

// std::to_string prints six decimals, so 0.25 becomes "0.250000" in every field.
std::vector<std::string> numberFields(int n, double value) {
  return std::vector<std::string>(n, std::to_string(value));
}

class CurveFiles : public ::testing::Test {
protected:
  void SetUp() override {
    unit = std::make_unique<Distortion>(testProvider());
    unit->init();  // type 0: the straight line
  }
  // Copies all 512 entries on each call, so a read made after any import or set sees the unit's
  // current table.
  std::vector<double> curve() const {
    return std::vector<double>(unit->getLutData(), unit->getLutData() + 512);
  }
  void setCurve(const std::vector<double>& v) {
    // The copy yields a non-const pointer to hand to setLutData.
    std::vector<double> copy = v;
    unit->setLutData(copy.data(), static_cast<int>(copy.size()));
  }
  // A curve no file in these tests holds, to see that failures keep it.
  void setMarkerCurve() {
    std::vector<double> v(512);
    // Values stay within ±0.5 and follow no ramp, so no import in these tests can produce this
    // curve by chance.
    for (int i = 0; i < 512; ++i) v[i] = 0.5 * std::sin(0.1 * i);
    setCurve(v);
  }
  void expectMarkerCurve() const {
    // Exact comparison, so even a rounding change counts as the curve having moved. An ASSERT
    // inside a helper only ends this helper.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(curve()[i], 0.5 * std::sin(0.1 * i)) << i;
  }
  std::string writeWav(const std::string& name, const Bytes& bytes) {
    writeFile(dir.path(name), bytes);
    return dir.path(name);
  }

  TempDir dir;
  std::unique_ptr<Distortion> unit;
};

}  // namespace

// ---- Curve text ----------------------------------------------------------------

TEST_F(CurveFiles, TextOfTheStraightLine) {
  const std::string text = unit->getLutDataString();
  // Ten decimals per field; the second field is rampAt(1, 512) rounded.
  EXPECT_EQ(text.rfind("-1.0000000000,-0.9960861057,", 0), 0u);
  ASSERT_GE(text.size(), 13u);
  EXPECT_EQ(text.substr(text.size() - 13), ",1.0000000000");
  // 511 commas means exactly 512 fields.
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 511);
  // Upper bound: 512 fields of at most 13 characters ("-0.9960861057") plus 511 commas is 6656 +
  // 511 = 7167.
  EXPECT_LE(text.size(), 7167u);
  EXPECT_EQ(text.find_first_of("\n ;"), std::string::npos);

  // The sign of negative zero is kept in the text.
  unit->setLutValue(static_cast<unsigned short>(0), -0.0);
  EXPECT_EQ(unit->getLutDataString().rfind("-0.0000000000,", 0), 0u);
}

TEST_F(CurveFiles, TextRoundTrip) {
  const std::string text = unit->getLutDataString();
  setMarkerCurve();
  ASSERT_TRUE(unit->setLutDataString(text));
  // Half of the tenth decimal, the most that ten-digit rounding can lose.
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(curve()[i], rampAt(i, 512), 5e-11) << i;
}

TEST_F(CurveFiles, TextFieldCount) {
  setMarkerCurve();
  // Short text is refused before any entry changes, as the marker check below shows.
  EXPECT_FALSE(unit->setLutDataString(join(numberFields(511, 0.25))));
  EXPECT_FALSE(unit->setLutDataString(""));
  // A comma at the very end opens no 512th field.
  EXPECT_FALSE(unit->setLutDataString(join(numberFields(511, 0.25)) + ","));
  expectMarkerCurve();

  std::vector<std::string> fields = numberFields(512, 0.25);
  // A 513th field is ignored; the first 512 are taken.
  fields.push_back("0.75");
  ASSERT_TRUE(unit->setLutDataString(join(fields)));
  EXPECT_EQ(curve(), std::vector<double>(512, 0.25));
}

struct FieldCase {
  const char* text;
  double value;
};

// Fields convert like atof: leading whitespace is skipped, hex floats are read, trailing junk is
// dropped and text with no number gives 0. Values beyond ±1 are clamped (2.5 to 1, -3 to -1), and
// nan, infinities and the overflowing 1e999 become 0. Text set directly is sanitised, whereas a
// CSV file with a non-finite value is refused, as the failure cases show.
TEST_F(CurveFiles, TextFieldsConvertLikeAtofAndAreSanitised) {
  const FieldCase cases[] = {
      {"abc", 0.0},     {"2.5", 1.0},      {"-3", -1.0},   {"nan", 0.0},
      {"-inf", 0.0},    {" \n0.5", 0.5},   {"", 0.0},      {"0x1p-2", 0.25},
      {"1e-1xyz", 0.1}, {"+0.125", 0.125}, {"1e999", 0.0}, {"0.3 0.4", 0.3},
  };
  std::vector<std::string> fields = numberFields(512, 0.0);
  // Only the first twelve fields are replaced; the rest stay 0.
  for (size_t i = 0; i < std::size(cases); ++i) fields[i] = cases[i].text;
  ASSERT_TRUE(unit->setLutDataString(join(fields)));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(curve()[i], cases[i].value) << '"' << cases[i].text << '"';
}

TEST_F(CurveFiles, OneValuePerLineNeedsTheCommas) {
  const std::string oneLine = unit->getLutDataString();
  std::string lines;
  // Each value ends with a comma, so every newline starts the next field and atof skips it. The
  // trailing ",\n" makes a 513th field, which is ignored.
  for (int i = 0; i < 512; ++i) lines += std::to_string(rampAt(i, 512)) + ",\n";
  setMarkerCurve();
  ASSERT_TRUE(unit->setLutDataString(lines));
  // to_string's six decimals set this tolerance.
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(curve()[i], rampAt(i, 512), 1e-6) << i;

  // Without commas the lines form one field.
  std::string noCommas;
  // With no comma the whole text is one field, so the count check refuses it.
  for (int i = 0; i < 512; ++i) noCommas += "0.5\n";
  setMarkerCurve();
  EXPECT_FALSE(unit->setLutDataString(noCommas));
  expectMarkerCurve();
}

TEST_F(CurveFiles, CsvFileRoundTrip) {
  const std::string path = dir.path("curve.csv");
  unit->exportToCsv(path);
  // The CSV file holds exactly the same text as getLutDataString.
  EXPECT_EQ(readText(path), unit->getLutDataString());
  setMarkerCurve();
  ASSERT_TRUE(unit->importLutData(path));
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(curve()[i], rampAt(i, 512), 5e-11) << i;
}

// Every refused file says why and leaves the curve as it was; special and
// huge files are refused at once.
struct ImportFailure {
  const char* what;
  // Chooses the WAVE import; otherwise the CSV import runs.
  bool wave;
  // Makes the file in dir and returns its path.
  std::function<std::string(TempDir& dir)> make;
  // Compared character for character with the text the import writes into why.
  std::string reason;
};

class CurveImportFailure : public CurveFiles,
                           public ::testing::WithParamInterface<ImportFailure> {};

TEST_P(CurveImportFailure, SaysWhyAndKeepsTheCurve) {
  const ImportFailure& c = GetParam();
  const std::string path = c.make(dir);
  setMarkerCurve();
  std::string why;
  // Starts true so that the check below fails if the import never ran.
  bool imported = true;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(endsWithoutAPipeWriter(path, [&] {
    imported = c.wave ? unit->importLutDataFromWAVE(path, &why) : unit->importLutData(path, &why);
  }));
  // Refusals must come quickly; the sparse 2 GB files and the pipes must not be read through.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  EXPECT_FALSE(imported);
  // File-system errors report the system's own message, as in "No such file or directory".
  EXPECT_EQ(why, c.reason);
  expectMarkerCurve();
}

namespace {

std::string fileOf(TempDir& dir, const char* name, const Bytes& bytes) {
  writeFile(dir.path(name), bytes);
  return dir.path(name);
}

std::string textFile(TempDir& dir, const char* name, const std::string& text) {
  return fileOf(dir, name, Bytes(text.begin(), text.end()));
}

std::string sparseFile(TempDir& dir, const char* name) {
  const std::string path = fileOf(dir, name, {});
  // Extends an empty file to 2^31 bytes without writing data. If the file system refuses, the path
  // is empty.
  return truncate(path.c_str(), 2147483648LL) == 0 ? path : "";
}

std::string pipeFile(TempDir& dir, const char* name) {
  // The result of mkfifo is not checked; mode 0600 gives read and write to the owner only.
  mkfifo(dir.path(name).c_str(), 0600);
  return dir.path(name);
}

// 512 ramp values with one field replaced.
std::string csvWith(int at, const std::string& field) {
  // Every field reads 0.25 except the one at index at. Reasons count values from 1, so index 4 is
  // reported as value 5.
  std::vector<std::string> fields = numberFields(512, 0.25);
  fields[at] = field;
  return join(fields);
}

Bytes floatWavWith(int at, double value) {
  std::vector<double> frames(512, 0.5);
  frames[at] = value;
  // Format tag 3, one channel, 32-bit samples: 512 frames of 0.5 with one frame replaced.
  return simpleWav(3, 1, 32, floatSamples(frames));
}

Bytes cutWav() {
  // 300 16-bit samples promise 600 bytes of sound. Cutting the file to 300 bytes leaves 300 - 44 =
  // 256 bytes after a 44-byte header, the figure the reason quotes.
  Bytes b = simpleWav(1, 1, 16, int16Samples(std::vector<int>(300, 1000)));
  b.resize(300);
  return b;
}

// Both reasons quote the sparse file's 2147483648 bytes against each import's own limit. For text
// the limit is kMaxCurveTextBytes, which the just-too-large case exceeds by one.
constexpr const char* kTooLargeText =
    "it is 2147483648 bytes long; such a file holds at most 1048576 bytes";
constexpr const char* kTooLargeWave =
    "it is 2147483648 bytes long; such a file holds at most 10485759 bytes";

}  // namespace

// Each case's what string becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurveImportFailure,
    ::testing::Values(
        ImportFailure{"csv_missing", false, [](TempDir& d) { return d.path("missing.csv"); },
                      "No such file or directory"},
        ImportFailure{"csv_empty", false, [](TempDir& d) { return textFile(d, "e.csv", ""); },
                      "it holds 0 of the 512 comma-separated values a curve needs"},
        ImportFailure{"csv_too_few", false,
                      [](TempDir& d) { return textFile(d, "s.csv", "0.1,0.2,0.3"); },
                      "it holds 3 of the 512 comma-separated values a curve needs"},
        ImportFailure{"csv_garbage", false,
                      [](TempDir& d) { return fileOf(d, "g.csv", Bytes(3000, 0x5A)); },
                      "it holds 1 of the 512 comma-separated values a curve needs"},
        ImportFailure{"csv_nan", false,
                      [](TempDir& d) { return textFile(d, "n.csv", csvWith(4, "nan")); },
                      "value 5 is not a finite number"},
        ImportFailure{"csv_inf", false,
                      [](TempDir& d) { return textFile(d, "i.csv", csvWith(511, "-inf")); },
                      "value 512 is not a finite number"},
        ImportFailure{"csv_overflow", false,
                      [](TempDir& d) { return textFile(d, "o.csv", csvWith(0, "1e999")); },
                      "value 1 is not a finite number"},
        ImportFailure{"csv_all_nan", false,
                      [](TempDir& d) {
                        // Every value is nan, yet only the first is reported.
                        return textFile(d, "a.csv", join(std::vector<std::string>(512, "nan")));
                      },
                      "value 1 is not a finite number"},
        ImportFailure{"csv_named_pipe", false, [](TempDir& d) { return pipeFile(d, "p.csv"); },
                      "it is a named pipe, not a file"},
        ImportFailure{"csv_folder", false, [](TempDir& d) { return d.path(""); },
                      "it is a folder, not a file"},
        ImportFailure{"csv_sparse_2_GB", false, [](TempDir& d) { return sparseFile(d, "h.csv"); },
                      kTooLargeText},
        ImportFailure{"csv_just_too_large", false,
                      [](TempDir& d) {
                        // 1048577 commas, one byte over the limit. The size is checked before any
                        // field is counted.
                        return textFile(d, "b.csv",
                                        std::string(Distortion::kMaxCurveTextBytes + 1, ','));
                      },
                      "it is 1048577 bytes long; such a file holds at most 1048576 bytes"},
        ImportFailure{"wav_missing", true, [](TempDir& d) { return d.path("missing.wav"); },
                      "No such file or directory"},
        ImportFailure{"wav_empty_data", true,
                      [](TempDir& d) { return fileOf(d, "z.wav", simpleWav(1, 1, 16, {})); },
                      "it holds no sound"},
        ImportFailure{"wav_cut_off", true, [](TempDir& d) { return fileOf(d, "c.wav", cutWav()); },
                      "its header promises 600 bytes of sound, but the file holds only 256"},
        ImportFailure{"wav_header_lies", true,
                      [](TempDir& d) {
                        // 512 samples of 2 bytes give a data size of 1024.
                        Bytes b = simpleWav(1, 1, 16, int16Samples(std::vector<int>(512, 1000)));
                        // In a 44-byte header the data size is the little-endian word at offset
                        // 40. Writing FF FF 0F there, with byte 43 still 0 from 1024, makes it
                        // 0x000FFFFF = 1048575.
                        b[40] = 0xFF;
                        b[41] = 0xFF;
                        b[42] = 0x0F;
                        return fileOf(d, "l.wav", b);
                      },
                      "its header promises 1048575 bytes of sound, but the file holds only 1024"},
        ImportFailure{"wav_empty", true, [](TempDir& d) { return fileOf(d, "e.wav", {}); },
                      "it is not a WAVE file"},
        ImportFailure{"wav_garbage", true,
                      [](TempDir& d) { return fileOf(d, "g.wav", Bytes(2000, 0x5A)); },
                      "it is not a WAVE file"},
        ImportFailure{
            "wav_4_channels", true,
            [](TempDir& d) { return fileOf(d, "4.wav", simpleWav(1, 4, 16, Bytes(4096, 1))); },
            "it has 4 channels; only mono and stereo files can be read"},
        ImportFailure{
            "wav_6_channels", true,
            [](TempDir& d) { return fileOf(d, "6.wav", simpleWav(3, 6, 32, Bytes(6144, 0))); },
            "it has 6 channels; only mono and stereo files can be read"},
        ImportFailure{
            "wav_12_bits", true,
            [](TempDir& d) { return fileOf(d, "b.wav", simpleWav(1, 1, 12, Bytes(1024, 0))); },
            "it has 12 bits per sample; 8, 16, 24, 32 or 64 can be read"},
        ImportFailure{
            "wav_float16", true,
            [](TempDir& d) { return fileOf(d, "f.wav", simpleWav(3, 1, 16, Bytes(1024, 0x11))); },
            "its samples (format tag 3, 16 bits) cannot be read"},
        ImportFailure{"wav_alaw", true, [](TempDir&) { return dataPath("sox_mono_alaw.wav"); },
                      "its samples (format tag 6, 8 bits) cannot be read"},
        ImportFailure{"wav_nan", true,
                      [](TempDir& d) { return fileOf(d, "n.wav", floatWavWith(100, NAN)); },
                      "sample 101 is not a finite number"},
        ImportFailure{"wav_inf", true,
                      [](TempDir& d) { return fileOf(d, "i.wav", floatWavWith(511, -INFINITY)); },
                      "sample 512 is not a finite number"},
        ImportFailure{"wav_named_pipe", true, [](TempDir& d) { return pipeFile(d, "p.wav"); },
                      "it is a named pipe, not a file"},
        ImportFailure{"wav_sparse_2_GB", true, [](TempDir& d) { return sparseFile(d, "h.wav"); },
                      kTooLargeWave}),
    [](const ::testing::TestParamInfo<ImportFailure>& i) { return std::string(i.param.what); });

// Mode 0200 leaves the owner write permission only, so both reads must fail with the system's
// permission message. The checks run unprivileged, and the lambda returns an empty string when all
// of them hold.
TEST_F(CurveFiles, UnreadableImportSaysSo) {
  const std::string csv = dir.path("c.csv");
  unit->exportToCsv(csv);
  const std::string wav = dir.path("c.wav");
  unit->exportToWAVE(wav);
  chmod(csv.c_str(), 0200);
  chmod(wav.c_str(), 0200);
  setMarkerCurve();
  EXPECT_EQ(RunUnprivileged(
                [&]() -> std::string {
                  std::string why;
                  if (unit->importLutData(csv, &why)) return "the CSV file was read";
                  CHECK_TEXT(why, "Permission denied");
                  why.clear();
                  if (unit->importLutDataFromWAVE(wav, &why)) return "the WAVE file was read";
                  CHECK_TEXT(why, "Permission denied");
                  return "";
                },
                {csv, wav}),
            "");
  expectMarkerCurve();
}

// An export that fails leaves the file there as it was and nothing beside
// it, and says why.
TEST_F(CurveFiles, FailedExportsLeaveTheOldFile) {
  using Export = std::function<bool(Distortion&, const std::string&, std::string*)>;
  const struct {
    const char* what;
    Export run;
  } kinds[] = {
      {"csv",
       [](Distortion& u, const std::string& p, std::string* why) { return u.exportToCsv(p, why); }},
      {"wav", [](Distortion& u, const std::string& p,
                 std::string* why) { return u.exportToWAVE(p, why); }},
      {"code", [](Distortion& u, const std::string& p,
                  std::string* why) { return u.exportLutDataToCode(p, why); }},
  };
  // Chooses a type on the n/42 scale also used for type 5 below, so each export writes a full,
  // non-trivial curve.
  unit->setType(20.0 / 42);
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const std::string old = dir.path(std::string("old.") + kind.what);
    writeText(old, "old curve");
    // A snapshot of the folder, to show that failed exports leave no extra file behind.
    const std::string listing = folderListing(dir.path(""));
    // Under a 100-byte file size limit the write must fail and report "File too large".
    EXPECT_EQ(RunWithFileSizeLimit(100,
                                   [&]() -> std::string {
                                     std::string why;
                                     if (kind.run(*unit, old, &why)) return "the export succeeded";
                                     CHECK_TEXT(why, "File too large");
                                     return "";
                                   }),
              "");
    std::string why;
    EXPECT_FALSE(kind.run(*unit, dir.path("no/such/folder/c"), &why));
    EXPECT_EQ(why, "No such file or directory");
    // The temporary folder itself is refused as a target.
    EXPECT_FALSE(kind.run(*unit, dir.path(""), &why));
    EXPECT_EQ(why, "it is a folder, not a file");
    // A file its user made read-only stays as it is.
    ASSERT_EQ(chmod(old.c_str(), 0444), 0);
    EXPECT_FALSE(kind.run(*unit, old, &why));
    EXPECT_EQ(why, "it is read-only");
    ASSERT_EQ(chmod(old.c_str(), 0644), 0);
    EXPECT_EQ(readText(old), "old curve");
    // The listing matches the earlier snapshot, so none of the failures left a file beside the old
    // one.
    EXPECT_EQ(folderListing(dir.path("")), listing);
    // Then a save that can be done replaces the file whole, under every
    // name the file has.
    const std::string second = dir.path(std::string("second.") + kind.what);
    // A hard link gives the same file a second name. The test then requires the successful export
    // to show through both names.
    ASSERT_EQ(link(old.c_str(), second.c_str()), 0);
    ASSERT_TRUE(kind.run(*unit, old, &why));
    // More than 1000 bytes shows that a whole curve replaced the nine bytes of "old curve".
    EXPECT_GT(readText(old).size(), 1000u);
    EXPECT_EQ(readText(second), readText(old));
  }
}

// ---- WAVE curves -----------------------------------------------------------------

TEST_F(CurveFiles, WaveExportIsTheMonoFloatFile) {
  std::vector<double> v(512);
  for (int i = 0; i < 512; ++i) v[i] = std::tanh(3.0 * rampAt(i, 512));
  setCurve(v);
  unit->exportToWAVE(dir.path("c.wav"));
  const Bytes b = readFile(dir.path("c.wav"));
  // A 44-byte header plus 512 samples of 4 bytes is 2092 bytes.
  ASSERT_EQ(b.size(), 2092u);
  // The RIFF size counts everything after its own first 8 bytes: 2092 - 8 = 2084.
  EXPECT_EQ(getU32(b, 4), 2084u);
  // Format tag 3, one channel, 44100 Hz, a byte rate of 44100 × 4 = 176400, 4 bytes per frame and
  // 32 bits.
  EXPECT_EQ(getU16(b, 20), 3);
  EXPECT_EQ(getU16(b, 22), 1);
  EXPECT_EQ(getU32(b, 24), 44100u);
  EXPECT_EQ(getU32(b, 28), 176400u);
  EXPECT_EQ(getU16(b, 32), 4);
  EXPECT_EQ(getU16(b, 34), 32);
  Bytes samples;
  for (double x : v) putFloat(samples, static_cast<float>(x));
  // The samples are the curve's doubles cast to float, in table order.
  EXPECT_EQ(Bytes(b.begin() + 44, b.end()), samples);

  // The provider writes its own curves the same way.
  const Rawnfield::DistoData& c5 = testProvider().getCurve(5);
  testProvider().exportToWAVE(c5, dir.path("p.wav"));
  unit->setType(5.0 / 42);
  unit->exportToWAVE(dir.path("u.wav"));
  EXPECT_EQ(readFile(dir.path("p.wav")), readFile(dir.path("u.wav")));
}

TEST_F(CurveFiles, WaveRoundTripRestoresTheCurveScaledToPeakOne) {
  std::vector<double> v(512);
  // Divided by tanh(3) so both ends sit exactly at ±1, a curve whose peak is already one.
  for (int i = 0; i < 512; ++i) v[i] = std::tanh(3.0 * rampAt(i, 512)) / std::tanh(3.0);
  setCurve(v);
  unit->exportToWAVE(dir.path("c.wav"));
  // The curve is reset first, so matching values can only come from the import.
  unit->dataAction(Types::kResetCurve);
  ASSERT_TRUE(unit->importLutDataFromWAVE(dir.path("c.wav")));
  // The float samples limit agreement to about 1e-7.
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(curve()[i], v[i], 1e-7) << i;

  // A quieter curve comes back at full scale.
  std::vector<double> half = v;
  // Peak 0.5 comes back at peak one, equal to v again.
  for (double& x : half) x *= 0.5;
  setCurve(half);
  unit->exportToWAVE(dir.path("h.wav"));
  ASSERT_TRUE(unit->importLutDataFromWAVE(dir.path("h.wav")));
  for (int i = 0; i < 512; ++i) ASSERT_NEAR(curve()[i], v[i], 1e-7) << i;
}

struct StretchCase {
  const char* name;
  int frames;
  bool tanhShape;  // else the straight line
  // Allowed difference per entry; curved shapes resampled from few frames need more.
  double tolerance;
};

class CurveWaveStretch : public CurveFiles, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(CurveWaveStretch, ImportsTheFileShapeOntoTheCurveWithBothEnds) {
  // Any length other than 512 goes through the resampler; the first frame
  // lands on entry 0 and the last on entry 511.
  const StretchCase& c = GetParam();
  auto shape = [&](double x) { return c.tanhShape ? std::tanh(3.0 * x) / std::tanh(3.0) : x; };
  std::vector<double> frames(c.frames);
  // The file holds 0.8 of the shape, so the test also checks the scaling back to a peak of one.
  for (int i = 0; i < c.frames; ++i) frames[i] = 0.8 * shape(rampAt(i, c.frames));
  setMarkerCurve();
  ASSERT_TRUE(
      unit->importLutDataFromWAVE(writeWav("s.wav", simpleWav(3, 1, 32, floatSamples(frames)))));
  // Entry k is compared with the shape at the k-th of 512 evenly spaced points. With 2 frames,
  // -0.8 and 0.8 must become the whole straight line.
  for (int k = 0; k < 512; ++k) ASSERT_NEAR(curve()[k], shape(rampAt(k, 512)), c.tolerance) << k;
  EXPECT_NEAR(curve()[0], -1.0, c.tolerance);
  EXPECT_NEAR(curve()[511], 1.0, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Lengths, CurveWaveStretch,
                         ::testing::Values(StretchCase{"line_1024", 1024, false, 1e-6},
                                           StretchCase{"line_100", 100, false, 1e-6},
                                           StretchCase{"line_2", 2, false, 1e-6},
                                           StretchCase{"tanh_300", 300, true, 1e-3},
                                           StretchCase{"tanh_4000", 4000, true, 1e-4}),
                         [](const ::testing::TestParamInfo<StretchCase>& i) {
                           return std::string(i.param.name);
                         });

TEST_F(CurveFiles, WaveImportOfSoxFilesOnTheirIntegerScale) {
  // 128 frames, two periods of a sine; the stereo file's mean is taken.
  for (const char* f : {"sox_mono_s16.wav", "sox_mono_s24.wav", "sox_mono_u8.wav"}) {
    setMarkerCurve();
    ASSERT_TRUE(unit->importLutDataFromWAVE(dataPath(f))) << f;
    double peak = 0.0;
    for (int k = 0; k < 512; ++k) {
      // 128 frames stretched over 512 entries put entry k at file frame 127k/511. A sine with a
      // 64-frame period spans two periods across the file.
      const double x = 127.0 * k / 511;  // file position of entry k
      // 0.03 leaves room for 8-bit quantisation and interpolation.
      ASSERT_NEAR(curve()[k], std::sin(2.0 * kPi * x / 64.0), 0.03) << f << " " << k;
      peak = std::fmax(peak, std::fabs(curve()[k]));
    }
    // After import the largest magnitude is one.
    EXPECT_NEAR(peak, 1.0, 1e-12) << f;
  }
}

TEST_F(CurveFiles, WaveImportEdgeFiles) {
  // 512 silent frames are a valid, silent curve.
  setMarkerCurve();
  ASSERT_TRUE(unit->importLutDataFromWAVE(writeWav("z.wav", simpleWav(1, 1, 16, Bytes(1024, 0)))));
  // An all-zero file has no peak to scale to and stays all zero.
  EXPECT_EQ(curve(), std::vector<double>(512, 0.0));

  // One frame: a flat curve, scaled to full level.
  ASSERT_TRUE(
      unit->importLutDataFromWAVE(writeWav("one.wav", simpleWav(3, 1, 32, floatSamples({-0.3})))));
  // One frame fills every entry. Scaling -0.3 to peak one gives -1.0.
  EXPECT_EQ(curve(), std::vector<double>(512, -1.0));

  // A non-finite sample spoils the file: it is refused (see the failure
  // cases), the curve kept.
  std::vector<double> frames(512);
  for (int i = 0; i < 512; ++i) frames[i] = rampAt(i, 512);
  frames[200] = INFINITY;
  setMarkerCurve();
  EXPECT_FALSE(
      unit->importLutDataFromWAVE(writeWav("nf.wav", simpleWav(3, 1, 32, floatSamples(frames)))));
  expectMarkerCurve();
}

// ---- Source text -------------------------------------------------------------------

// An optional minus, one digit, a point and exactly 15 digits.
bool isFixed15(const std::string& s) {
  // The shape of a fixed 15-decimal number: "-1.000000000000000" is 18 characters, 1 + 17.
  size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  if (s.size() != i + 17 || !isdigit(static_cast<unsigned char>(s[i])) || s[i + 1] != '.')
    return false;
  for (size_t k = i + 2; k < s.size(); ++k)
    if (!isdigit(static_cast<unsigned char>(s[k]))) return false;
  return true;
}

TEST_F(CurveFiles, CodeExportLayout) {
  unit->exportLutDataToCode(dir.path("curve.h"));
  const std::string text = readText(dir.path("curve.h"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> lines = splitLines(text);
  // Header comment, array opening, a section comment, 32 lines of 8 values, another section
  // comment, 32 more lines and the closing line. Together 64 × 8 = 512 values.
  ASSERT_EQ(lines.size(), 69u);
  EXPECT_EQ(lines[0], "// Rawnfield distortion-curve data: Linear");
  EXPECT_EQ(lines[1], "double curve_data[] = { ");
  EXPECT_EQ(lines[2], "  /* negative part */");
  EXPECT_EQ(lines[3].rfind("  -1.000000000000000,-0.996086105675147,", 0), 0u);
  EXPECT_EQ(lines[35], "  /* positive part */");
  EXPECT_EQ(lines[68], "  }; ");
  for (int l = 3; l < 68; ++l) {
    if (l == 35) continue;
    const std::string body = lines[l].substr(2);
    const bool last = l == 67;
    // Every line ends in a comma except the last, so 8 or 7.
    EXPECT_EQ(std::count(body.begin(), body.end(), ','), last ? 7 : 8) << l;
    const std::string first = body.substr(0, body.find(','));
    EXPECT_TRUE(isFixed15(first)) << first;
  }
  // The last value, 1, written with 15 decimals.
  EXPECT_EQ(lines[67].substr(lines[67].size() - 18), ",1.000000000000000");
}

TEST_F(CurveFiles, HeaderFileOfEveryTypeCurve) {
  unit->writeToHeaderFile(dir.path("all.h"));
  const std::string text = readText(dir.path("all.h"));
  // Values in this file are printed short: -1 and twelve significant digits.
  EXPECT_EQ(text.rfind("#pragma once\n\nnamespace Rawnfield\n{\n  //Linear\n  double "
                       "gLinear_data[] = {\n    -1, -0.996086105675, ",
                       0),
            0u);
  EXPECT_EQ(text.substr(text.size() - 25), "} // namespace Rawnfield\n");
  // Type 42 shares type 7's table: 42 arrays, each name a valid identifier.
  std::vector<std::string> names;
  const std::string head = "  double g", tail = "_data[] = {";
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const size_t nameEnd = text.find(tail, at);
    ASSERT_NE(nameEnd, std::string::npos);
    // Starts one character before the end of head so that the leading 'g' stays in the name.
    const std::string name = text.substr(at + head.size() - 1, nameEnd - at - head.size() + 1);
    for (char c : name) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '_') << name;
    names.push_back(name);
  }
  // 42 arrays in all.
  ASSERT_EQ(names.size(), 42u);
  EXPECT_EQ(names[40], "gDidudo_Rivad_Q_ZAR");
  std::sort(names.begin(), names.end());
  // std::unique returns end only when no two sorted names are equal.
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  EXPECT_NE(text.find("\n    };\n"), std::string::npos);
}

TEST_F(CurveFiles, DiagnosticDumpOfTable23) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The dump is written to kDistortionDataPath relative to the working folder, so the test moves
  // into the temporary folder and back.
  std::filesystem::current_path(dir.path(""));
  unit->saveDistortionData();
  std::filesystem::current_path(before);
  const std::vector<std::string> lines =
      splitLines(readText(dir.path(Distortion::kDistortionDataPath)));
  ASSERT_EQ(lines.size(), 10000u);
  char first[64];
  // The first line is table 23's first base value in %g with a trailing ';'.
  snprintf(first, sizeof first, "%g;", unit->tables[23].base.data[0]);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[5000].back(), ';');
}

TEST(CurveFilesWithoutInit, NothingIsReadOrWritten) {
  Distortion unit(testProvider());
  TempDir dir;
  // Without init the text is empty and a full 512-field text is refused.
  EXPECT_EQ(unit.getLutDataString(), "");
  EXPECT_FALSE(unit.setLutDataString(join(numberFields(512, 0.0))));
  unit.exportToCsv(dir.path("a.csv"));
  unit.exportToWAVE(dir.path("a.wav"));
  unit.exportLutDataToCode(dir.path("a.h"));
  // None of the three exports wrote anything.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path("")));
  writeFile(dir.path("b.csv"), Bytes(10, '1'));
  // Both imports refuse, even a WAVE file the initialised unit reads.
  EXPECT_FALSE(unit.importLutData(dir.path("b.csv")));
  EXPECT_FALSE(unit.importLutDataFromWAVE(dataPath("sox_mono_s16.wav")));
}
