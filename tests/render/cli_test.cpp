// harshbloom-render as a user runs it: each option, each kind of bad input
// with its message and exit code, the formats it keeps and changes, several
// files at once, and a render stopped half-way.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Harshbloom.h"
#include "RenderFile.h"
#include "failing_disk.h"
#include "programs/ParameterTags.h"
#include "render_run.h"
#include "sanitizers.h"
#include "temp_dir.h"

using namespace rendertest;

#ifdef HB_UNDER_ASAN
// Renders under the address sanitizer check their leaks at exit.
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif

namespace {

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Files left in a folder whose names say they are half-written.
std::vector<std::string> partFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".part") != std::string::npos)
      found.push_back(e.path().string());
  return found;
}

// Renders `input` into `name` in the folder with the arguments given,
// which must succeed, and reads the output back.
Audio renderInto(TempDir& dir, const std::string& name, const std::string& input,
                 std::vector<std::string> args) {
  args.insert(args.end(), {"-o", dir.path(name), input});
  const Result r = run(args);
  EXPECT_EQ(r.code, 0) << r.err;
  Audio a;
  EXPECT_TRUE(readAudio(dir.path(name), &a));
  return a;
}

// The folder every case of the table starts from.
struct Inputs {
  TempDir dir;
  std::map<std::string, std::string> names;
  Inputs() {
    auto add = [&](const std::string& key, const std::string& file) {
      names["{" + key + "}"] = dir.path(file);
    };
    add("in", "in.wav");
    add("mono", "mono.flac");
    add("low", "low.wav");
    add("six", "six.wav");
    add("text", "notes.wav");
    add("missing", "nowhere.wav");
    add("prog", "program.txt");
    add("badprog", "image.txt");
    add("curve", "curve.csv");
    add("shortcurve", "short.csv");
    add("txtcurve", "curve.txt");
    add("out", "out.wav");
    add("dir", "");
    add("short", "short.wav");
    add("empty", "empty.wav");
    add("svx", "stereo.8svx");
    add("flac", "in.flac");
    add("file", "plain");
    add("tube", "tube.txt");
    writeAudio(names["{in}"], testAudio(0.3));
    writeAudio(names["{mono}"], testAudio(0.3, 44100, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
    writeAudio(names["{low}"], testAudio(0.1, 8000));
    writeAudio(names["{six}"], testAudio(0.1, 48000, 6));
    writeText(names["{text}"], "these are notes, not audio\n");
    writeText(names["{badprog}"], "\x89PNG not a program at all");
    std::string csv;
    for (int i = 0; i < 512; ++i) csv += (i ? "," : "") + std::to_string(std::tanh((i - 255.5) / 64.0));
    writeText(names["{curve}"], csv);
    writeText(names["{txtcurve}"], csv);
    writeText(names["{shortcurve}"], "0.1,0.2,0.3");
    writeText(names["{empty}"], "");
    writeText(names["{file}"], "a plain file");
    writeAudio(names["{flac}"], testAudio(0.3, 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    writeShortWav(names["{short}"]);
    writeStereoSvx(names["{svx}"]);
    Harshbloom fx;
    fx.RestorePreset(37);
    EXPECT_TRUE(fx.saveProgramFile(names["{prog}"]).done);
    // The first program with the distortion driven and Tube-Distort, the
    // editor's "17: Tube-Distort", the unit's type 16 of 0..42.
    Harshbloom tube;
    setParameter(&tube, Rawnfield::Harshbloom::kDistortion, 0.8);
    setParameter(&tube, Rawnfield::Harshbloom::kDistortionType, 16.0 / 42.0);
    EXPECT_TRUE(tube.saveProgramFile(names["{tube}"]).done);
  }
  static void setParameter(Harshbloom* fx, int param, double value) {
    KIT_MutexLock lock(fx->GetMutex());
    fx->GetParam(param)->Set(value);
    fx->OnParamChange(param);
  }
  // A WAV whose header promises 4800 frames of which the file holds 789.
  static void writeShortWav(const std::string& path) {
    writeAudio(path, testAudio(0.1));
    const std::string whole = readText(path);
    const size_t data = whole.find("data");
    ASSERT_NE(data, std::string::npos);
    writeText(path, whole.substr(0, data + 8 + 789 * 4));
  }
  // Amiga IFF 8SVX with two channels, which libsndfile reads and does not
  // write.
  static void writeStereoSvx(const std::string& path) {
    auto be32 = [](uint32_t v) {
      return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& id, const std::string& data) {
      return id + be32(uint32_t(data.size())) + data;
    };
    const uint32_t frames = 4800;
    std::string vhdr = be32(frames) + be32(0) + be32(0) + std::string{char(48000 >> 8), char(48000 & 255)} +
                       std::string{char(1), char(0)} + be32(0x10000);
    std::string body;
    for (uint32_t i = 0; i < 2 * frames; ++i) body += char((i * 7) & 0x7f);
    const std::string form = "8SVX" + chunk("VHDR", vhdr) + chunk("CHAN", be32(6)) + chunk("BODY", body);
    writeText(path, "FORM" + be32(uint32_t(form.size())) + form);
  }
  std::vector<std::string> args(const std::vector<std::string>& pattern) const {
    std::vector<std::string> out;
    for (std::string a : pattern) {
      for (const auto& n : names)
        for (size_t at; (at = a.find(n.first)) != std::string::npos;) a.replace(at, n.first.size(), n.second);
      out.push_back(a);
    }
    return out;
  }
};

struct Case {
  const char* what;
  std::vector<std::string> args;
  int code;
  const char* err;  // a part of what it says on standard error ("" for nothing)
  bool wrote;       // out.wav is there afterwards
};

}  // namespace

TEST(RenderCommandLine, EachOptionAndEachError) {
  const Case cases[] = {
      {"a factory program by number", {"-p", "38", "-o", "{out}", "{in}"}, 0, "", true},
      {"by name, any case", {"-p", "linear distortion", "-o", "{out}", "{in}"}, 0, "", true},
      {"a program file, a curve and settings",
       {"-f", "{prog}", "-c", "{curve}", "-s", "Output Volume=-6 dB", "-s", "Oversampling=on", "-s",
        "Filter Cutoff Frequency=1.5 kHz", "-o", "{out}", "{in}"},
       0, "", true},
      {"a mono FLAC into a WAV", {"-o", "{out}", "--format", "wav", "{mono}"}, 0, "", true},
      {"no arguments", {}, 2, "no input file", false},
      {"no output", {"{in}"}, 2, "no output", false},
      {"an unknown option", {"--louder", "-o", "{out}", "{in}"}, 2, "unknown option --louder", false},
      {"an option without its value", {"-o", "{out}", "{in}", "--tail"}, 2, "--tail needs seconds", false},
      {"a bad tail", {"-t", "-1", "-o", "{out}", "{in}"}, 2, "the tail is 0 to 3600 seconds", false},
      {"bad jobs", {"-j", "0", "-o", "{out}", "{in}"}, 2, "the jobs are 1 to 1024", false},
      {"a bad block", {"-b", "9000", "-o", "{out}", "{in}"}, 2, "a block is 1 to 8192 frames", false},
      {"an unknown format", {"--format", "mp4", "-o", "{out}", "{in}"}, 2, "wav, flac, aiff or ogg", false},
      {"float into FLAC", {"--format", "flac", "--bits", "float", "-o", "{dir}o.flac", "{in}"}, 2,
       "32 bit float samples do not go into FLAC (Free Lossless Audio Codec) (it holds 16 or 24 bits", false},
      {"bits for Ogg", {"--format", "ogg", "--bits", "16", "-o", "{dir}o.ogg", "{in}"}, 2,
       "no bit depth", false},
      {"a missing input", {"-o", "{out}", "{missing}"}, 3, "nowhere.wav: No such file or directory", false},
      {"text, not audio", {"-o", "{out}", "{text}"}, 4, "notes.wav: ", false},
      {"six channels", {"-o", "{out}", "{six}"}, 4, "it has 6 channels; the effect takes one or two", false},
      {"a folder as input", {"-o", "{out}", "{dir}"}, 4, "it is a folder", false},
      {"no such program number", {"-p", "91", "-o", "{out}", "{in}"}, 5, "no factory program \"91\"", false},
      {"no such program name", {"-p", "Loudest", "-o", "{out}", "{in}"}, 5, "no factory program \"Loudest\"",
       false},
      {"a file that is no program", {"-f", "{badprog}", "-o", "{out}", "{in}"}, 5,
       "it is not a Harshbloom program", false},
      {"a missing program file", {"-f", "{missing}", "-o", "{out}", "{in}"}, 5, "program file", false},
      {"a curve of three values", {"-c", "{shortcurve}", "-o", "{out}", "{in}"}, 6, "curve file", false},
      {"a curve file named .txt", {"-c", "{txtcurve}", "-o", "{out}", "{in}"}, 6, ".csv or .wav", false},
      {"an unknown parameter", {"-s", "Loudness=3", "-o", "{out}", "{in}"}, 7,
       "there is no parameter \"Loudness\"", false},
      {"a set without =", {"-s", "Output Volume", "-o", "{out}", "{in}"}, 2, "NAME=VALUE", false},
      {"a value out of range", {"-s", "Output Volume=6 dB", "-o", "{out}", "{in}"}, 8,
       "Output Volume takes -90 to 0 dB, not 6 dB", false},
      {"a value in another unit", {"-s", "Output Volume=-6 Hz", "-o", "{out}", "{in}"}, 8,
       "is given in dB, not \"Hz\"", false},
      {"no number", {"-s", "Output Saturation=lots", "-o", "{out}", "{in}"}, 8, "is not a value", false},
      {"a step beyond the last", {"-s", "Sub-Band Filter Slope=4", "-o", "{out}", "{in}"}, 8,
       "takes the steps 0 to 3", false},
      {"a switch neither on nor off", {"-s", "Oversampling=maybe", "-o", "{out}", "{in}"}, 8,
       "or off and on", false},
      {"a rate the effect does not play at", {"-o", "{out}", "{low}"}, 9,
       "a sample rate of 8000 Hz is not one the effect plays at (22050 to 192000 Hz)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Inputs in;
    const Result r = run(in.args(c.args));
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(exists(in.names["{out}"]), c.wrote);
    EXPECT_TRUE(partFiles(in.names["{dir}"]).empty());
  }
}

TEST(RenderCommandLine, HelpVersionAndLists) {
  Result r = run({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("Usage: harshbloom-render"), 0u);
  EXPECT_NE(r.out.find("Exit codes:"), std::string::npos);
  r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "harshbloom-render " HB_VERSION "\n");
  r = run({"--list-programs"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(" 5  Linear Distortion\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n90  "), std::string::npos);
  r = run({"--list-parameters"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Output Volume: -90 to 0 dB\n"), std::string::npos);
  EXPECT_NE(r.out.find("Oversampling: off or on\n"), std::string::npos);
}

// An output that exists is left as it was unless --overwrite is given.
TEST(RenderCommandLine, OverwritesOnlyWhenTold) {
  Inputs in;
  const std::string out = in.names["{out}"];
  writeText(out, "keep me");
  Result r = run(in.args({"-o", "{out}", "{in}"}));
  EXPECT_EQ(r.code, 10);
  EXPECT_NE(r.err.find("exists (--overwrite replaces it)"), std::string::npos);
  EXPECT_EQ(readText(out), "keep me");
  r = run(in.args({"-y", "-o", "{out}", "{in}"}));
  EXPECT_EQ(r.code, 0) << r.err;
  Audio a;
  EXPECT_TRUE(readAudio(out, &a));
  EXPECT_TRUE(partFiles(in.names["{dir}"]).empty());
}

// Rate, channels, container and samples as the input's, or as asked.
TEST(RenderFiles, KeepFormatUnlessTold) {
  struct Format {
    const char* what;
    int rate, channels, format;
    std::vector<std::string> options;
    const char* name;
    int want;
  };
  const int wav = SF_FORMAT_WAV, flac = SF_FORMAT_FLAC, aiff = SF_FORMAT_AIFF;
  const Format formats[] = {
      {"16-bit WAV", 48000, 2, wav | SF_FORMAT_PCM_16, {}, "o.wav", wav | SF_FORMAT_PCM_16},
      {"24-bit mono FLAC", 44100, 1, flac | SF_FORMAT_PCM_24, {}, "o.flac", flac | SF_FORMAT_PCM_24},
      {"float WAV at 96 kHz", 96000, 2, wav | SF_FORMAT_FLOAT, {}, "o.wav", wav | SF_FORMAT_FLOAT},
      {"double WAV at 22.05 kHz", 22050, 2, wav | SF_FORMAT_DOUBLE, {}, "o.wav", wav | SF_FORMAT_DOUBLE},
      {"24-bit AIFF at 192 kHz", 192000, 2, aiff | SF_FORMAT_PCM_24, {}, "o.aiff", aiff | SF_FORMAT_PCM_24},
      {"Ogg", 48000, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, {}, "o.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"WAV into FLAC", 48000, 2, wav | SF_FORMAT_PCM_16, {"--format", "flac"}, "o.flac", flac | SF_FORMAT_PCM_16},
      {"16 into float", 48000, 2, wav | SF_FORMAT_PCM_16, {"--bits", "float"}, "o.wav", wav | SF_FORMAT_FLOAT},
      {"Ogg into WAV", 48000, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, {"--format", "wav"}, "o.wav",
       wav | SF_FORMAT_FLOAT},
      {"FLAC into 32-bit AIFF", 44100, 2, flac | SF_FORMAT_PCM_16, {"--format=aiff", "--bits=32"}, "o.aiff",
       aiff | SF_FORMAT_PCM_32},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    const std::string input = dir.path("in");
    ASSERT_TRUE(writeAudio(input, testAudio(0.25, f.rate, f.channels, f.format)));
    std::vector<std::string> args = f.options;
    args.insert(args.end(), {"-p", "12", "-o", dir.path(f.name), input});
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    Audio in, out;
    ASSERT_TRUE(readAudio(input, &in));
    ASSERT_TRUE(readAudio(dir.path(f.name), &out));
    EXPECT_EQ(out.rate, f.rate);
    EXPECT_EQ(out.channels, f.channels);
    EXPECT_EQ(out.format, f.want);
    EXPECT_EQ(out.frames(), in.frames());
    double peak = 0.0;
    for (double v : out.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05);
  }
}

// The same program by number and by name, the tail, and values that must
// reach the sound: the output volume is the chain's last gain.
TEST(RenderFiles, ProgramsTailAndSettingsReachTheSound) {
  TempDir dir;
  const std::string input = dir.path("in.wav");
  ASSERT_TRUE(writeAudio(input, testAudio(0.5, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT)));
  auto render = [&](const std::string& name, const std::vector<std::string>& args) {
    return renderInto(dir, name, input, args);
  };
  std::unique_ptr<Harshbloom> fx(new Harshbloom());
  const std::string name = fx->GetPresetName(37);
  const Audio byNumber = render("n.wav", {"-p", "38"});
  EXPECT_EQ(render("name.wav", {"-p", name}).samples, byNumber.samples);
  EXPECT_NE(render("other.wav", {"-p", "39"}).samples, byNumber.samples);

  const Audio tail = render("tail.wav", {"-p", "38", "-t", "0.25"});
  ASSERT_EQ(tail.frames(), byNumber.frames() + 12000);
  // The tail continues the render without the tail.
  EXPECT_TRUE(std::equal(byNumber.samples.begin(), byNumber.samples.end(), tail.samples.begin()));

  const Audio silent = render("silent.wav", {"-p", "38", "-s", "Output Volume=-inf dB"});
  for (size_t i = 9600; i < silent.samples.size(); ++i) ASSERT_EQ(silent.samples[i], 0.0) << "at " << i;
  const Audio full = render("full.wav", {"-p", "38", "-s", "Output Volume=0 dB"});
  const Audio half = render("half.wav", {"-p", "38", "-s", "output volume=-6.0205999 dB"});
  // Past the volume's glide, each sample is half the full one (to the
  // float's precision).
  int compared = 0;
  for (size_t i = 9600; i < half.samples.size(); ++i) {
    if (std::fabs(full.samples[i]) < 0.01) continue;
    ASSERT_NEAR(half.samples[i] / full.samples[i], 0.5, 1e-5) << "at " << i;
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

// Several inputs into a folder on several cores: each output as the same
// input rendered alone; two inputs of one name are refused before any work.
TEST(RenderFiles, ManyFilesOnManyCores) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 6; ++i) {
    inputs.push_back(dir.path("in" + std::to_string(i) + ".wav"));
    ASSERT_TRUE(writeAudio(inputs.back(), testAudio(0.2 + 0.05 * i)));
  }
  std::vector<std::string> args{"-p", "41", "-j", "3", "-o", dir.path("out")};
  args.insert(args.end(), inputs.begin(), inputs.end());
  Result r = run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar off a terminal
  for (int i = 0; i < 6; ++i) {
    const std::string alone = dir.path("alone" + std::to_string(i) + ".wav");
    ASSERT_EQ(run({"-p", "41", "-j", "1", "-o", alone, inputs[i]}).code, 0);
    EXPECT_EQ(readText(alone), readText(dir.path("out/in" + std::to_string(i) + ".wav"))) << i;
  }
  // One bad input among good ones: the others are rendered, the exit code
  // is the bad one's.
  args = {"-o", dir.path("mixed"), inputs[0], dir.path("gone.wav"), inputs[1]};
  r = run(args);
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(exists(dir.path("mixed/in0.wav")));
  EXPECT_TRUE(exists(dir.path("mixed/in1.wav")));

  std::filesystem::create_directory(dir.path("b"));
  ASSERT_TRUE(writeAudio(dir.path("b/in0.wav"), testAudio(0.1)));
  r = run({"-o", dir.path("twice"), inputs[0], dir.path("b/in0.wav")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "harshbloom-render: two inputs would make the same output \"" + dir.path("twice/in0.wav") +
                       "\": \"" + inputs[0] + "\" and \"" + dir.path("b/in0.wav") + "\"\n");
  EXPECT_FALSE(exists(dir.path("twice/in0.wav")));
  r = run({"-o", inputs[2], inputs[0], inputs[1]});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("is a file, not a folder for the outputs"), std::string::npos);
}

// The jobs take the largest file first; files of one size keep the order
// given, and inputs that cannot be read come last.
TEST(RenderFiles, LargestFilesAreHandedOutFirst) {
  TempDir dir;
  const std::vector<std::pair<std::string, double>> files = {
      {"a.wav", 0.1}, {"b.wav", 0.4}, {"c.wav", 0.1}, {"d.wav", 0.9}, {"e.wav", 0.4}};
  std::vector<std::string> inputs;
  for (const auto& f : files) {
    inputs.push_back(dir.path(f.first));
    ASSERT_TRUE(writeAudio(inputs.back(), testAudio(f.second)));
  }
  inputs.insert(inputs.begin() + 2, dir.path("gone.wav"));
  // a b gone c d e
  EXPECT_EQ(hbrender::renderOrder(inputs), (std::vector<size_t>{4, 1, 5, 0, 3, 2}));
  EXPECT_TRUE(hbrender::renderOrder({}).empty());
}

// Stopped half-way by a signal, it leaves neither the output nor its
// temporary file; killed outright, never a file under the output's name.
TEST(RenderFiles, AStoppedRenderLeavesNothingHalfWritten) {
  for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    const std::string input = dir.path("long.wav");
    ASSERT_TRUE(writeAudio(input, testAudio(60.0)));
    std::filesystem::create_directory(dir.path("out"));
    const pid_t pid = start({"-b", "64", "-s", "Oversampling=on", "-o", dir.path("out/long.wav"), input},
                            dir.path("err"));
    ASSERT_GT(pid, 0);
    // Until its temporary file is there (a busy machine may take long).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && partFiles(dir.path("out")).empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(partFiles(dir.path("out")).empty()) << readText(dir.path("err"));
    kill(pid, sig);
    EXPECT_EQ(finish(pid), 128 + sig);
    EXPECT_FALSE(exists(dir.path("out/long.wav")));
    if (sig != SIGKILL) {
      EXPECT_TRUE(partFiles(dir.path("out")).empty());
      EXPECT_NE(readText(dir.path("err")).find("no output is left half-written"), std::string::npos);
    } else {
      // What a render killed outright left goes with the next render there.
      EXPECT_FALSE(partFiles(dir.path("out")).empty());
      const std::string shortInput = dir.path("short.wav");
      ASSERT_TRUE(writeAudio(shortInput, testAudio(0.05)));
      EXPECT_EQ(run({"-o", dir.path("out/short.wav"), shortInput}).code, 0);
      EXPECT_TRUE(partFiles(dir.path("out")).empty());
    }
  }
}

// What a sound designer types and what comes back: steps by the editor's
// numbers and by their names, headings that are no programs, formats by
// the output's name, inputs shorter than their headers or empty, and
// messages that name what they are about. Standard output stays empty.
TEST(RenderCommandLine, StepsHeadingsFormatsAndInputs) {
  struct Told {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* err;   // all of standard error, after the program's name ("" for nothing)
    const char* made;  // the output written, or ""
    int format;        // its major format
  };
  const int wav = SF_FORMAT_WAV, aiff = SF_FORMAT_AIFF, flac = SF_FORMAT_FLAC;
  const Told cases[] = {
      {"a stepped value by name", {"-s", "Input Mono/Stereo Mode=Stereo", "-o", "{out}", "{in}"}, 0, "",
       "{out}", wav},
      {"a name in another case", {"-s", "distortion type=tube-distort", "-o", "{out}", "{in}"}, 0, "",
       "{out}", wav},
      {"the editor's text", {"-s", "Distortion Type=17: Tube-Distort", "-o", "{out}", "{in}"}, 0, "",
       "{out}", wav},
      {"the editor's text with another's number", {"-s", "Distortion Type=16: Tube-Distort", "-o", "{out}", "{in}"},
       8, "step 16 of Distortion Type is Soft-Tube-Distort, not Tube-Distort", "", 0},
      {"no type 0 in the editor's numbers", {"-s", "Distortion Type=0", "-o", "{out}", "{in}"}, 8,
       "Distortion Type takes the steps 1 to 43, not 0", "", 0},
      {"a name of no step", {"-s", "Distortion Type=Tube", "-o", "{out}", "{in}"}, 8,
       "\"Tube\" is not a step of Distortion Type (1 to 43, or a name --list-parameters lists)", "", 0},
      {"other lists count from 0", {"-s", "Input Mono/Stereo Mode=5", "-o", "{out}", "{in}"}, 8,
       "Input Mono/Stereo Mode takes the steps 0 to 4, not 5", "", 0},
      {"a heading by number", {"-p", "14", "-o", "{out}", "{in}"}, 5,
       "14, \"### HARDCORE ###\", is the heading of the programs after it, not a program "
       "(--list-programs lists them)", "", 0},
      {"a heading by name", {"-p", "### hardcore ###", "-o", "{out}", "{in}"}, 5,
       "14, \"### HARDCORE ###\", is the heading of the programs after it, not a program "
       "(--list-programs lists them)", "", 0},
      {"the program after a heading", {"-p", "15", "-o", "{out}", "{in}"}, 0, "", "{out}", wav},
      {"FLAC into a name ending .wav", {"-o", "{out}", "{flac}"}, 0, "", "{out}", wav},
      {"WAV into .aif", {"-o", "{dir}o.aif", "{in}"}, 0, "", "{dir}o.aif", aiff},
      {"WAV into .FLAC", {"-o", "{dir}o.FLAC", "{in}"}, 0, "", "{dir}o.FLAC", flac},
      {"--format agrees with the name", {"--format", "wav", "-o", "{out}", "{flac}"}, 0, "", "{out}", wav},
      {"--format against the name", {"--format", "aiff", "-o", "{out}", "{in}"}, 2,
       "\"{out}\" is a name for wav, but --format asks for aiff", "", 0},
      {"--format for a name of no format", {"--format", "flac", "-o", "{dir}o.mp3", "{in}"}, 2,
       "{in}: \"{dir}o.mp3\" is no name for FLAC (Free Lossless Audio Codec) (name it .flac)", "", 0},
      {"a name of no format", {"-o", "{dir}o.mp3", "{in}"}, 2,
       "{in}: \"{dir}o.mp3\" is no name for WAV (Microsoft) (name it .wav)", "", 0},
      {"bits for a name ending .ogg", {"--bits", "16", "-o", "{dir}o.ogg", "{in}"}, 2,
       "an Ogg file has no bit depth to choose", "", 0},
      {"a stereo 8SVX kept 8SVX", {"-o", "{dir}o.8svx", "{svx}"}, 2,
       "{svx}: IFF (Amiga IFF/SVX8/SV16) holds no audio of 2 channels (choose another format with --format)",
       "", 0},
      {"a stereo 8SVX into WAV", {"-o", "{out}", "{svx}"}, 0, "", "{out}", wav},
      {"an input shorter than its header", {"-o", "{out}", "{short}"}, 0,
       "{short}: its header promises 4800 frames, but it holds 789; those are rendered", "{out}", wav},
      {"an empty input", {"-o", "{out}", "{empty}"}, 4, "{empty}: it is empty (0 bytes)", "", 0},
      {"a file ending in / for one input", {"-o", "{file}/", "{in}"}, 2,
       "\"{file}\" is a file, not a folder for the outputs", "", 0},
      {"a file ending in / for two", {"-o", "{file}/", "{in}", "{flac}"}, 2,
       "\"{file}\" is a file, not a folder for the outputs", "", 0},
      {"a file for two", {"-o", "{file}", "{in}", "{flac}"}, 2,
       "\"{file}\" is a file, not a folder for the outputs", "", 0},
  };
  for (const Told& c : cases) {
    SCOPED_TRACE(c.what);
    Inputs in;
    const Result r = run(in.args(c.args));
    EXPECT_EQ(r.code, c.code) << r.err;
    const std::string err = in.args({c.err})[0];
    EXPECT_EQ(r.err, err.empty() ? "" : "harshbloom-render: " + err + "\n");
    EXPECT_EQ(r.out, "");
    if (c.made[0]) {
      Audio a;
      ASSERT_TRUE(readAudio(in.args({c.made})[0], &a));
      EXPECT_EQ(a.format & SF_FORMAT_TYPEMASK, c.format);
    } else {
      EXPECT_FALSE(exists(in.names["{out}"]));
    }
    EXPECT_TRUE(partFiles(in.names["{dir}"]).empty());
  }
}

// A step given by its number, its name or the editor's text sounds as a
// program file that names the same distortion type; the number before it
// sounds otherwise.
TEST(RenderFiles, StepsSoundAsTheEditorNamesThem) {
  Inputs in;
  const std::string reference = in.names["{dir}"] + "/ref.wav";
  ASSERT_EQ(run(in.args({"-f", "{tube}", "-o", reference, "{in}"})).code, 0);
  const std::string want = readText(reference);
  ASSERT_FALSE(want.empty());
  int n = 0;
  for (const char* type : {"17", "Tube-Distort", "TUBE-DISTORT", "17: Tube-Distort", "16"}) {
    SCOPED_TRACE(type);
    const std::string out = in.names["{dir}"] + "/t" + std::to_string(n++) + ".wav";
    const Result r = run(in.args({"-s", "Distortion Amount=0.8", "-s", std::string("Distortion Type=") + type,
                                  "-o", out, "{in}"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(readText(out) == want, std::string(type) != "16");
  }
}

TEST(RenderCommandLine, ListsShowNamesAndHeadings) {
  Result r = run({"--list-parameters"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Distortion Type: steps 1 to 43, by number or name:\n   1  Linear\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n  17  Tube-Distort\n"), std::string::npos);
  EXPECT_NE(r.out.find("Input Mono/Stereo Mode: steps 0 to 4, by number or name:\n   0  Stereo\n"
                       "   1  Inverse Stereo\n"),
            std::string::npos);
  r = run({"--list-programs"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("13  Quellbrand 2\n    >> HARDCORE\n15  Hardcore Fuzz 1\n"), std::string::npos);
  // The programs, each once, by the numbers the editor gives them.
  std::unique_ptr<Harshbloom> fx(new Harshbloom());
  int programs = 0, headings = 0;
  for (int i = 0; i < fx->NPresets(); ++i) {
    const std::string name = fx->GetPresetName(i);
    if (name.find('#') != std::string::npos) {
      ++headings;
      EXPECT_EQ(r.out.find(std::to_string(i + 1) + "  " + name), std::string::npos) << name;
    } else {
      ++programs;
      char row[128];
      snprintf(row, sizeof row, "%2d  %s\n", i + 1, name.c_str());
      EXPECT_NE(r.out.find(row), std::string::npos) << row;
    }
  }
  EXPECT_EQ(programs, 82);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), programs + headings);
}

// Temporary files of renders killed outright are removed by the next render
// into their folder when their process is gone; those of running renders,
// of other machines and other names stay.
TEST(RenderFiles, LeftTemporaryFilesAreRemovedWhenTheirRenderIsGone) {
  TempDir dir;
  const std::string input = dir.path("in.wav");
  ASSERT_TRUE(writeAudio(input, testAudio(0.1)));
  std::filesystem::create_directory(dir.path("out"));
  // A process number that was and is no more: a child that has ended.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(finish(gone), 0);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
  const std::vector<std::string> removed = {".a.wav.part-" + std::string(host) + "-" + dead + "-0",
                                            ".b.wav.part-" + dead + "-7"};  // as earlier builds named them
  const std::vector<std::string> kept = {
      ".c.wav.part-" + std::string(host) + "-" + alive + "-0", ".d.wav.part-elsewhere-" + dead + "-0",
      ".e.wav.part-x", "f.wav.part-" + dead + "-1", "g.wav"};
  for (const auto& n : removed) writeText(dir.path("out/" + n), "half");
  for (const auto& n : kept) writeText(dir.path("out/" + n), "half");
  const Result r = run({"-o", dir.path("out/new.wav"), input});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const auto& n : removed) EXPECT_FALSE(exists(dir.path("out/" + n))) << n;
  for (const auto& n : kept) EXPECT_TRUE(exists(dir.path("out/" + n))) << n;
}

// Renders started together into one folder not made yet: each makes it or
// finds it made, and all write their outputs.
TEST(RenderFiles, RendersAtOnceIntoANewFolder) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 4; ++i) {
    inputs.push_back(dir.path("in" + std::to_string(i) + ".wav"));
    ASSERT_TRUE(writeAudio(inputs.back(), testAudio(0.05)));
  }
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::string folder = dir.path("new" + std::to_string(round)) + "/";
    std::vector<pid_t> pids;
    for (int i = 0; i < 4; ++i)
      pids.push_back(start({"-o", folder, inputs[i]}, dir.path("err" + std::to_string(i))));
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(finish(pids[i]), 0) << readText(dir.path("err" + std::to_string(i)));
      EXPECT_TRUE(exists(folder + "in" + std::to_string(i) + ".wav"));
    }
  }
}

// A full disk is named in the message, whichever format fails on it
// (libsndfile's Ogg writer says no more than an internal error), and
// nothing reaches standard output.
TEST(RenderFiles, AFullDiskIsNamed) {
  TempDir dir;
  const std::string input = dir.path("in.wav");
  ASSERT_TRUE(writeAudio(input, testAudio(1.0)));
  const std::string disk = dir.path("disk");
  std::filesystem::create_directory(disk);
  const std::string suppressions = dir.path("lsan.supp");
  // libsndfile's Ogg writer keeps its encoder when the file's first pages
  // cannot be written: the leak checker is told it is the codec's.
  writeText(suppressions, "leak:libvorbis.so\nleak:libvorbisenc.so\nleak:libogg.so\n");
  const std::string answer = RunOnFullDisk(
      disk, [](const std::string&) { return std::string(); },
      [&](const std::string& folder) -> std::string {
        if (kUnderAsan) {
          const char* had = getenv("LSAN_OPTIONS");
          const std::string options = (had && *had ? std::string(had) + ":" : std::string()) +
                                      "print_suppressions=0:suppressions=" + suppressions;
          setenv("LSAN_OPTIONS", options.c_str(), 1);
        }
        for (const char* name : {"o.ogg", "o.wav", "o.flac"}) {
          const std::string out = folder + "/" + name;
          const Result r = run({"-o", out, input});
          if (r.code != 1) return std::string(name) + ": exit " + std::to_string(r.code) + ": " + r.err;
          CHECK_TEXT(r.err, "harshbloom-render: " + input + ": \"" + out + "\": the disk that holds \"" + folder +
                                "\" is full\n");
          CHECK_TEXT(r.out, "");
          if (access(out.c_str(), F_OK) == 0) return std::string(name) + " was left";
        }
        return std::string();
      });
  if (NoFullDisk(answer)) return;
  EXPECT_EQ(answer, "");
}

// The quality by name or number: Alias-free is another sound than the
// default (the same as "Quality=Classic"), Alias-free by either word the
// same; an unknown quality is refused as a bad value.
TEST(RenderFiles, QualityReachesTheSound) {
  TempDir dir;
  const std::string input = dir.path("in.wav");
  ASSERT_TRUE(writeAudio(input, testAudio(0.3, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT)));
  auto render = [&](const std::string& name, const std::vector<std::string>& args) {
    return renderInto(dir, name, input, args);
  };
  const Audio plain = render("plain.wav", {"-p", "8"});
  EXPECT_EQ(render("classic.wav", {"-p", "8", "-s", "Quality=Classic"}).samples, plain.samples);
  const Audio af = render("af.wav", {"-p", "8", "-s", "quality=Alias-free"});
  EXPECT_NE(af.samples, plain.samples);
  EXPECT_EQ(render("af1.wav", {"-p", "8", "-s", "Quality=1"}).samples, af.samples);
  const Result bad = run({"-p", "8", "-s", "Quality=best", "-o", dir.path("bad.wav"), input});
  EXPECT_EQ(bad.code, 8) << bad.err;
  EXPECT_NE(bad.err.find("Alias-free"), std::string::npos) << bad.err;
}
