// A file rendered by harshbloom-render sounds, bit for bit, as the LV2
// plug-in renders it through a lilv host for the same program, curve,
// settings and block length: over factory programs, a program file, CSV
// and WAVE curves, settings in their units, and several file formats.

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/patch/patch.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "Harshbloom.h"
#include "effect_reference.h"
#include "lv2_host.h"
#include "render_run.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;
using namespace rendertest;

namespace {

struct Setting {
  const char* text;  // as given to --set
  int param;
  float port;  // the same value at the plug-in's port
};

struct Case {
  const char* what;
  int program;              // -1: none asked
  int programFileFrom;      // a program file saved from this program, -1: none
  const char* curve;        // "", "csv" or "wav"
  std::vector<Setting> settings;
  int rate;
  int format;
  int block;
};

// The plug-in's own output written as the renderer writes it.
bool writeAs(const std::string& path, const Stereo& s, int rate, int format, int block) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = 2;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<float> frames(2 * s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    frames[2 * i] = s.l[i];
    frames[2 * i + 1] = s.r[i];
  }
  // In blocks, as the renderer writes: an encoder's packets follow them.
  bool ok = true;
  for (size_t at = 0; at < s.size(); at += static_cast<size_t>(block)) {
    const sf_count_t n = static_cast<sf_count_t>(std::min(s.size() - at, static_cast<size_t>(block)));
    ok = ok && sf_writef_float(f, &frames[2 * at], n) == n;
  }
  return sf_close(f) == 0 && ok;
}

// The input as a host that reads files in float gets it.
Stereo readFloat(const std::string& path) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  Stereo s;
  if (!f) return s;
  std::vector<float> frames(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  s = Stereo(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < s.size(); ++i) {
    s.l[i] = frames[i * info.channels];
    s.r[i] = frames[i * info.channels + info.channels - 1];
  }
  return s;
}

// The plug-in's state after it took the case's program, program file and
// curve through the host (its presets and its file properties).
LilvState* stateFor(const Case& c, const std::string& programFile, const std::string& curve,
                    const std::string& dir) {
  Instance stage(c.rate);
  EXPECT_TRUE(stage.ok());
  if (c.program >= 0) {
    EXPECT_TRUE(stage.applyPreset(presetOf(c.program)));
  }
  const Stereo silence(480);
  stage.render(silence, {480});
  // Each file taken, as the plug-in tells its host.
  auto send = [&](const std::string& property, const std::string& path) {
    stage.takeMessages();
    stage.sendPatchSetPath(property, path);
    for (int i = 0; i < 200; ++i) stage.render(silence, {480});
    bool told = false;
    for (const auto& m : stage.takeMessages())
      told |= m.type == LV2_PATCH__Set && m.get(LV2_PATCH__property) == property &&
              m.get(LV2_PATCH__value) == path;
    EXPECT_TRUE(told) << path;
  };
  if (!programFile.empty()) send(World::get().writableParameter("program"), programFile);
  if (!curve.empty()) send(World::get().writableParameter("curve"), curve);
  return stage.saveState(dir);
}

}  // namespace

TEST(RenderAsThePlugin, SameSoundBitForBit) {
  const std::vector<int> presets = presetPrograms();
  ASSERT_GT(presets.size(), 60u);
  const int wav = SF_FORMAT_WAV, flac = SF_FORMAT_FLAC, aiff = SF_FORMAT_AIFF;
  const Case cases[] = {
      {"a factory program, 16-bit WAV", presets[4], -1, "", {}, 48000, wav | SF_FORMAT_PCM_16, 1024},
      {"a program and a CSV curve, 24-bit FLAC", presets[30], -1, "csv", {}, 44100, flac | SF_FORMAT_PCM_24, 512},
      {"a program file, a WAVE curve and settings, float WAV at 96 kHz", -1, presets[45], "wav",
       {{"Output Volume=-6 dB", 63, -6.0f}, {"Oversampling=on", 61, 1.0f}, {"Output Saturation=25 %", 54, 25.0f}},
       96000, wav | SF_FORMAT_FLOAT, 256},
      {"stepped settings in short blocks, 16-bit AIFF", presets[60], -1, "",
       {{"Distortion Type=Warm Saturation", 10, 5.0f}, {"Sub-Band Filter Slope=2", 48, 2.0f},
        {"Input Mono/Stereo Mode=mono l/l", 4, 3.0f},
        {"Filter Cutoff Frequency=2 kHz", 25, 2000.0f}},
       48000, aiff | SF_FORMAT_PCM_16, 64},
      {"Ogg Vorbis", presets[20], -1, "csv", {}, 48000, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string input = dir.path("in"), output = dir.path("out");
    ASSERT_TRUE(writeAudio(input, testAudio(1.0, c.rate, 2, c.format)));
    std::vector<std::string> args{"-b", std::to_string(c.block)};
    if (c.program >= 0) {
      args.insert(args.end(), {"-p", std::to_string(c.program + 1)});
    }
    std::string programFile, curve;
    if (c.programFileFrom >= 0) {
      programFile = dir.path("program.txt");
      Harshbloom fx;
      fx.RestorePreset(c.programFileFrom);
      ASSERT_TRUE(fx.saveProgramFile(programFile).done);
      args.insert(args.end(), {"-f", programFile});
    }
    if (std::string(c.curve) == "csv") {
      curve = dir.path("curve.csv");
      writeText(curve, csvCurve());
    } else if (std::string(c.curve) == "wav") {
      curve = dir.path("curve.wav");
      Audio shape;
      shape.channels = 1;
      shape.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
      for (int i = 0; i < 700; ++i) shape.samples.push_back(std::sin(3.0 * (i - 350) / 350.0));
      ASSERT_TRUE(writeAudio(curve, shape));
    }
    if (!curve.empty()) args.insert(args.end(), {"-c", curve});
    for (const Setting& s : c.settings) args.insert(args.end(), {"-s", s.text});
    args.insert(args.end(), {"-o", output, input});
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;

    // The plug-in: the state the files made, the settings at its ports,
    // blocks of the same length.
    LilvState* state = stateFor(c, programFile, curve, dir.path("state"));
    ASSERT_NE(state, nullptr);
    lv2host::Features f;
    f.maxBlock = c.block;
    Instance plug(c.rate, f);
    ASSERT_TRUE(plug.ok());
    plug.restoreState(state);
    lilv_state_free(state);
    for (const Setting& s : c.settings) ASSERT_TRUE(plug.setControl(symbolOf(plug, s.param), s.port));
    const Stereo played = plug.render(readFloat(input), {c.block});
    ASSERT_TRUE(writeAs(dir.path("plugin"), played, c.rate, c.format, c.block));

    Audio got, want;
    ASSERT_TRUE(readAudio(output, &got));
    ASSERT_TRUE(readAudio(dir.path("plugin"), &want));
    EXPECT_EQ(got.format, c.format);
    ASSERT_EQ(got.samples.size(), want.samples.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < got.samples.size(); ++i)
      if (got.samples[i] != want.samples[i] && !differ++) first = i;
    EXPECT_EQ(differ, 0u) << "first at sample " << first << ": " << got.samples[first] << " against "
                          << want.samples[first];
    double peak = 0.0;
    for (double v : want.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01);
  }
}
