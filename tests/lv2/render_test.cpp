// The plug-in's sound through a host equals the effect's own processing bit
// for bit: for a few programs, rates and patterns of block lengths, and for
// every factory preset against its program.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "effect_reference.h"
#include "lv2_host.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;

namespace {

// The first program whose parameter idx is above 0.5: the sub-band path is
// among the programs rendered.
int firstProgramWith(int idx) {
  EffectReference ref(44100.0, -1);
  for (int p = 0; p < Harshbloom::kNumPresets; ++p) {
    ref.effect().RestorePreset(p);
    if (ref.effect().GetParam(idx)->Value() > 0.5) return p;
  }
  return -1;
}

// A control port moved by the host before the block that starts at frame
// `at` (the first block boundary from there on), as the editor moves the
// parameter in the standalone at that moment.
struct Change {
  size_t at;
  int param;
  float port;  // in the port's unit
};

struct RenderCase {
  const char* what;
  int program;  // -1: the program the plug-in starts with
  double rate;
  std::vector<int> blocks;
  std::vector<Change> changes;
};

// The frames where the input is cut: the changes' positions and the end.
std::vector<size_t> cuts(const RenderCase& c, size_t frames) {
  std::vector<size_t> out;
  for (const Change& ch : c.changes) out.push_back(ch.at);
  out.push_back(frames);
  return out;
}

// Renders through the plug-in with the program chosen as a host chooses a
// preset before it starts playing.
Stereo pluginRender(const RenderCase& c, const Stereo& in) {
  Instance plug(c.rate);
  EXPECT_TRUE(plug.ok());
  if (!plug.ok()) return Stereo();
  if (c.program >= 0) {
    EXPECT_TRUE(plug.applyPreset(presetOf(c.program))) << c.program;
  }
  Stereo out;
  size_t from = 0;
  const std::vector<size_t> at = cuts(c, in.size());
  for (size_t i = 0; i < at.size(); ++i) {
    if (i > 0) {
      const Change& ch = c.changes[i - 1];
      EXPECT_TRUE(plug.setControl(symbolOf(plug, ch.param), ch.port)) << ch.param;
    }
    out = joined(out, plug.render(slice(in, from, at[i]), c.blocks));
    from = at[i];
  }
  return out;
}

Stereo referenceRender(const RenderCase& c, const Stereo& in) {
  EffectReference ref(c.rate, c.program);
  Stereo out;
  size_t from = 0;
  const std::vector<size_t> at = cuts(c, in.size());
  for (size_t i = 0; i < at.size(); ++i) {
    if (i > 0) {
      ref.start();
      const Change& ch = c.changes[i - 1];
      ref.effect().SetParameterFromGUI(ch.param, valueOfPort(ch.param, ch.port));
    }
    out = joined(out, ref.render(slice(in, from, at[i]), c.blocks));
    from = at[i];
  }
  return out;
}

}  // namespace

TEST(Lv2Render, EqualsTheEffectForProgramsRatesBlocksAndControls) {
  namespace Tags = Rawnfield::Harshbloom;
  const int subBand = firstProgramWith(Tags::kSubBandProcOnOff);
  ASSERT_GE(subBand, 0);
  const std::vector<int> varying = {1, 7, 64, 333, 8192, 2, 4096, 1000, 129, 8191};
  const RenderCase cases[] = {
      {"the starting program, blocks of 512", -1, 44100.0, {512}, {}},
      {"program 0 chosen, blocks of 8192", 0, 48000.0, {8192}, {}},
      {"8-bit program, varying blocks", 37, 44100.0, varying, {}},
      {"8-bit program at 192 kHz, varying blocks", 37, 192000.0, varying, {}},
      {"oversampling on at 22.05 kHz, blocks of one frame", 37, 22050.0, {1},
       {{0, Tags::kOversampling, 1.0f}}},
      {"oversampled at 96 kHz, volume and amount moved while playing", 37, 96000.0, varying,
       {{0, Tags::kOversampling, 1.0f}, {10000, Tags::kVolume, -10.5f}, {20000, Tags::kDistortion, 0.8f}}},
      {"sub-band program, panned and its crossover moved while playing", subBand, 88200.0, varying,
       {{5000, Tags::kPan, -0.4f}, {9000, Tags::kSubBandCutoff, 440.0f}}},
      {"filter cutoff in Hz, gate in dB, the host's bypass", 37, 44100.0, {512},
       {{3000, Tags::kFilterCutoff, 1234.5f}, {6000, Tags::kGate, -30.0f},
        {9000, Tags::kBypassFX, 0.0f}, {12000, Tags::kBypassFX, 1.0f}}},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Stereo in = lv2host::testSignal(static_cast<size_t>(c.rate * 0.3), c.rate);
    EXPECT_TRUE(sameAudio(pluginRender(c, in), referenceRender(c, in)));
  }
}

// Without the host's block length options the plug-in still takes blocks up
// to 8192 frames, and beyond them when a host hands longer ones.
TEST(Lv2Render, EqualsTheEffectWithoutBlockLengthOptions) {
  const double rate = 44100.0;
  const Stereo in = lv2host::testSignal(40000, rate);
  for (bool options : {false, true}) {
    SCOPED_TRACE(options ? "options without block lengths" : "no options at all");
    lv2host::Features f;
    f.options = options;
    f.maxBlock = 0;
    Instance plug(rate, f);
    ASSERT_TRUE(plug.ok());
    ASSERT_TRUE(plug.applyPreset(presetOf(37)));
    const RenderCase c = {"", 37, rate, {8192, 77, 5000}, {}};
    EXPECT_TRUE(sameAudio(plug.render(in, c.blocks), referenceRender(c, in)));
  }
}

// A host choosing a preset while it plays: the effect given that program the
// way the standalone sets one, at the same block boundary.
TEST(Lv2Render, PresetChosenWhilePlayingEqualsTheProgramChosenInTheStandalone) {
  const double rate = 44100.0;
  const Stereo in = lv2host::testSignal(static_cast<size_t>(rate * 1.5), rate);
  const size_t at = 256 * 40;
  const std::vector<int> blocks = {256};

  Instance plug(rate);
  ASSERT_TRUE(plug.ok());
  Stereo got = plug.render(slice(in, 0, at), blocks);
  ASSERT_TRUE(plug.applyPreset(presetOf(37)));
  got = joined(got, plug.render(slice(in, at, in.size()), blocks));

  EffectReference ref(rate, -1);
  Stereo want = ref.render(slice(in, 0, at), blocks);
  ref.effect().RestorePreset(37);
  want = joined(want, ref.render(slice(in, at, in.size()), blocks));
  EXPECT_TRUE(sameAudio(got, want));
}

// Every factory program is a preset of the same name, and choosing it
// sounds as choosing the program.
TEST(Lv2Render, EveryPresetEqualsItsProgram) {
  const auto presets = World::get().presets();
  const std::vector<std::string> names = programNames();
  const std::vector<int> programs = presetPrograms();
  ASSERT_EQ(presets.size(), programs.size());
  ASSERT_EQ(names.size() - programs.size(), 8u) << "the categories' heads are no presets";
  std::map<std::string, int> seen;
  for (const auto& p : presets) ++seen[p.second];
  for (int program : programs) EXPECT_EQ(seen[names[static_cast<size_t>(program)]], 1) << program;

  const double rate = 44100.0;
  const Stereo in = lv2host::testSignal(3000, rate);
  const std::vector<int> blocks = {1024};
  for (int program : programs) {
    SCOPED_TRACE(names[static_cast<size_t>(program)]);
    const RenderCase c = {"", program, rate, blocks, {}};
    EXPECT_TRUE(sameAudio(pluginRender(c, in), referenceRender(c, in)));
  }
}

// A host that activates first and chooses the preset before the first
// block: the program still starts as the standalone starts it, and that
// first block allocates nothing. The programs are those whose first frames
// show the order of program and reset.
TEST(Lv2Render, PresetChosenAfterActivationBeforePlaybackEqualsItsProgram) {
  const double rate = 44100.0;
  const Stereo in = lv2host::testSignal(3000, rate);
  const std::vector<int> blocks = {1024};
  const std::vector<std::string> names = programNames();
  for (const char* name : {"DC offset control", "Reforge Clean Punch", "Modern Smash"}) {
    SCOPED_TRACE(name);
    const int program =
        static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    ASSERT_LT(program, static_cast<int>(names.size()));
    Instance plug(rate);
    ASSERT_TRUE(plug.ok());
    plug.activate();
    ASSERT_TRUE(plug.applyPreset(presetOf(program)));
    Stereo got = plug.render(slice(in, 0, 1024), blocks);
    EXPECT_EQ(plug.allocationsInLastBlock(), 0);
    got = joined(got, plug.render(slice(in, 1024, in.size()), blocks));
    EffectReference ref(rate, program);
    EXPECT_TRUE(sameAudio(got, ref.render(in, blocks)));
  }
}
