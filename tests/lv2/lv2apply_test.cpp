// Debian's lv2apply renders a WAV file through the plug-in; the file it
// writes equals the effect's own processing of the same samples bit for bit.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effect_reference.h"
#include "lv2_host.h"
#include "temp_dir.h"

using lv2host::Stereo;

namespace {

void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

// A stereo WAV file of 32-bit float samples.
std::string floatWave(const Stereo& s, uint32_t rate) {
  std::string data;
  for (size_t i = 0; i < s.size(); ++i) {
    data.append(reinterpret_cast<const char*>(&s.l[i]), 4);
    data.append(reinterpret_cast<const char*>(&s.r[i]), 4);
  }
  std::string w = "RIFF";
  put32(w, static_cast<uint32_t>(36 + data.size()));
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, 3);  // IEEE float
  put16(w, 2);
  put32(w, rate);
  put32(w, rate * 8);
  put16(w, 8);
  put16(w, 32);
  w += "data";
  put32(w, static_cast<uint32_t>(data.size()));
  return w + data;
}

// The samples of a stereo 32-bit float WAV file; false when it is not one.
bool readFloatWave(const std::string& w, Stereo* out) {
  if (w.size() < 12 || w.compare(0, 4, "RIFF") != 0 || w.compare(8, 4, "WAVE") != 0) return false;
  bool floats = false;
  for (size_t at = 12; at + 8 <= w.size();) {
    uint32_t size;
    memcpy(&size, &w[at + 4], 4);
    const std::string id = w.substr(at, 4);
    if (at + 8 + size > w.size()) return false;
    if (id == "fmt " && size >= 16) {
      uint16_t format, channels, bits;
      memcpy(&format, &w[at + 8], 2);
      memcpy(&channels, &w[at + 10], 2);
      memcpy(&bits, &w[at + 22], 2);
      floats = format == 3 && channels == 2 && bits == 32;
    } else if (id == "data" && floats) {
      const size_t frames = size / 8;
      *out = Stereo(frames);
      for (size_t i = 0; i < frames; ++i) {
        memcpy(&out->l[i], &w[at + 8 + 8 * i], 4);
        memcpy(&out->r[i], &w[at + 12 + 8 * i], 4);
      }
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(Lv2Apply, RendersAWaveFileAsTheEffect) {
  namespace Tags = Rawnfield::Harshbloom;
  const double rate = 44100.0;
  const Stereo in = lv2host::testSignal(static_cast<size_t>(rate * 0.25), rate);
  std::unique_ptr<Harshbloom> names(MakePlug());
  const lv2host::Instance ports(rate);
  struct Control {
    int param;
    float value;  // in the port's unit
  };
  const std::vector<std::vector<Control>> cases = {
      {},
      {{Tags::kOversampling, 1.0f}, {Tags::kDistortion, 0.7f}, {Tags::kVolume, -6.0f},
       {Tags::kGate, -40.0f}},
  };
  TempDir dir;
  writeText(dir.path("in.wav"), floatWave(in, static_cast<uint32_t>(rate)));
  for (const auto& controls : cases) {
    SCOPED_TRACE(std::to_string(controls.size()) + " controls set");
    std::string command = lv2host::outsideHostCommandPrefix();
    command += "lv2apply -i " + quoted(dir.path("in.wav")) + " -o " + quoted(dir.path("out.wav"));
    for (const Control& c : controls)
      command += " -c " + ports.symbolNamed(names->GetParam(c.param)->GetNameForHost()) + " " +
                 std::to_string(c.value);
    command += std::string(" ") + lv2host::kPluginUri + " > " + quoted(dir.path("log")) + " 2>&1";
    const int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(dir.path("log"));
    Stereo got;
    ASSERT_TRUE(readFloatWave(readText(dir.path("out.wav")), &got));

    auto reference = [&](const std::vector<int>& blocks) {
      EffectReference ref(rate, -1);
      ref.start();
      for (const Control& c : controls)
        ref.effect().SetParameterFromGUI(c.param, valueOfPort(c.param, c.value));
      return ref.render(in, blocks);
    };
    // lv2apply runs the plug-in one frame at a time: the effect's own
    // processing in blocks of one frame, bit for bit.
    EXPECT_TRUE(sameAudio(got, reference({1})));
    // The output hangs on the block lengths only where the oversampled
    // passes round apart, in the last bits of a double: other lengths give
    // the same floats, or with oversampling on floats a step apart at most.
    const Stereo want = reference({4096});
    EXPECT_TRUE(nearAudio(reference({1, 3, 1000}), want, 1));
    EXPECT_TRUE(nearAudio(got, want, 1));
    if (controls.empty()) {
      EXPECT_TRUE(sameAudio(reference({1, 3, 1000}), want));
    }
  }
}

// Debian's lv2file renders a factory preset chosen by its name, with a
// control given in its unit, in blocks of 512: as the effect with that
// program and value.
TEST(Lv2Apply, Lv2fileRendersAPresetAndAControlInItsUnit) {
  if (system("command -v lv2file > /dev/null") != 0) GTEST_SKIP() << "Debian's lv2file is not installed";
  namespace Tags = Rawnfield::Harshbloom;
  const double rate = 44100.0;
  const Stereo in = lv2host::testSignal(static_cast<size_t>(rate * 0.25), rate);
  const int program = 37;
  const std::string name = programNames()[program];
  TempDir dir;
  writeText(dir.path("in.wav"), floatWave(in, static_cast<uint32_t>(rate)));
  const lv2host::Instance ports(rate);
  std::string command = lv2host::outsideHostCommandPrefix();
  command += "lv2file -b 512 -i " + quoted(dir.path("in.wav")) + " -o " + quoted(dir.path("out.wav")) +
             " -P " + quoted(name) + " -p " + symbolOf(ports, Tags::kVolume) + ":-9.5 --ignore-clipping " +
             lv2host::kPluginUri + " > " + quoted(dir.path("log")) + " 2>&1";
  const int status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(dir.path("log"));
  Stereo got;
  ASSERT_TRUE(readFloatWave(readText(dir.path("out.wav")), &got)) << readText(dir.path("log"));
  EffectReference ref(rate, program);
  ref.start();
  ref.effect().SetParameterFromGUI(Tags::kVolume, valueOfPort(Tags::kVolume, -9.5f));
  EXPECT_TRUE(sameAudio(got, ref.render(in, {512})));
}
