// harshbloom-render as a user runs it: each option, each kind of bad input
// with its message and exit code, the formats it keeps and changes, several
// files at once, and a render stopped half-way.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Harshbloom.h"
#include "RenderFile.h"
#include "render_run.h"
#include "temp_dir.h"

using namespace rendertest;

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
    Harshbloom fx;
    fx.RestorePreset(37);
    EXPECT_TRUE(fx.saveProgramFile(names["{prog}"]).done);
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
       "it holds 16 or 24 bits", false},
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
  auto render = [&](const std::string& name, std::vector<std::string> args) {
    args.insert(args.end(), {"-o", dir.path(name), input});
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    Audio a;
    EXPECT_TRUE(readAudio(dir.path(name), &a));
    return a;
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
  std::vector<std::string> args{"-p", "40", "-j", "3", "-o", dir.path("out")};
  args.insert(args.end(), inputs.begin(), inputs.end());
  Result r = run(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar off a terminal
  for (int i = 0; i < 6; ++i) {
    const std::string alone = dir.path("alone" + std::to_string(i) + ".wav");
    ASSERT_EQ(run({"-p", "40", "-j", "1", "-o", alone, inputs[i]}).code, 0);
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
  EXPECT_NE(r.err.find("two inputs would make the same output"), std::string::npos);
  EXPECT_FALSE(exists(dir.path("twice/in0.wav")));
  r = run({"-o", inputs[2], inputs[0], inputs[1]});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("is not a folder"), std::string::npos);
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
    }
  }
}
