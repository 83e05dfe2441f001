// GStreamer's LV2 element takes the plug-in as a stereo filter (its audio
// ports form a stereo input and output group) and renders a file as
// Debian's lv2apply renders it, sample for sample.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "temp_dir.h"

namespace {

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command with the outside hosts' environment (the build's
// bundle), GStreamer's registry in the test's folder; its exit status, what
// it said in *log.
int run(const TempDir& dir, const std::string& command, std::string* log) {
  const std::string line = lv2host::outsideHostCommandPrefix() + "GST_REGISTRY=" +
                           quoted(dir.path("registry.bin")) + " " + command + " > " +
                           quoted(dir.path("log")) + " 2>&1";
  const int status = system(line.c_str());
  *log = readText(dir.path("log"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sample bytes of a WAVE file's data chunk; "" when it has none.
std::string dataOf(const std::string& wave) {
  if (wave.size() < 12 || wave.compare(0, 4, "RIFF") || wave.compare(8, 4, "WAVE")) return "";
  for (size_t at = 12; at + 8 <= wave.size();) {
    uint32_t size;
    memcpy(&size, &wave[at + 4], 4);
    if (!wave.compare(at, 4, "data")) return wave.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return "";
}

bool haveGStreamer() {
  return system("command -v gst-launch-1.0 > /dev/null && command -v gst-inspect-1.0 > /dev/null") == 0;
}

const char kElement[] = "urn-harshbloom-harshbloom";

TEST(GStreamer, ListsThePlugInAsAStereoFilter) {
  if (!haveGStreamer()) GTEST_SKIP() << "GStreamer's tools are not installed (gstreamer1.0-tools)";
  TempDir dir;
  std::string said;
  ASSERT_EQ(run(dir, std::string("gst-inspect-1.0 ") + kElement, &said), 0) << said;
  EXPECT_NE(said.find("GstAudioFilter"), std::string::npos) << said;
  EXPECT_NE(said.find("channels: 2"), std::string::npos) << said;
}

// How many representable floats lie between two stored samples (-0 and +0
// alike); a large number for one that is not finite.
int64_t floatSteps(const char* a, const char* b) {
  float f[2];
  std::memcpy(&f[0], a, 4);
  std::memcpy(&f[1], b, 4);
  int64_t order[2];
  for (int i = 0; i < 2; ++i) {
    if (!std::isfinite(f[i])) return INT64_MAX;
    int32_t bits;
    std::memcpy(&bits, &f[i], 4);
    order[i] = bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : static_cast<int64_t>(bits);
  }
  return order[0] > order[1] ? order[0] - order[1] : order[1] - order[0];
}

// A program of the factory defaults, and one with controls moved: each
// rendered by GStreamer and by lv2apply from the same file. GStreamer
// gives a switch no value of its own but "off" (it does not read the
// port's default), so the pipeline names the switches' defaults. (The
// controls moved are ones whose glide does not follow the host's block
// lengths, which differ between the two hosts.)
TEST(GStreamer, RendersAFileAsLv2applyDoes) {
  if (!haveGStreamer()) GTEST_SKIP() << "GStreamer's tools are not installed (gstreamer1.0-tools)";
  if (system("command -v lv2apply > /dev/null") != 0) GTEST_SKIP() << "lv2apply is not installed";
  TempDir dir;
  std::string said;
  // A stereo sine of 32-bit floats, in buffers that are not the plug-in's
  // sizes.
  ASSERT_EQ(run(dir,
                "gst-launch-1.0 -q audiotestsrc wave=sine freq=220 volume=0.8 num-buffers=23 "
                "samplesperbuffer=1001 ! audio/x-raw,format=F32LE,rate=44100,channels=2 ! wavenc ! "
                "filesink location=" + quoted(dir.path("in.wav")),
                &said),
            0)
      << said;
  // Each switch at its default, as the description gives it.
  const std::vector<std::string> switches = {"enabled", "distortion_unit_on_off", "filter_unit_on_off",
                                             "disto_band_eq_on_off", "sub_band_eq_on_off",
                                             "sub_band_disto_band_filter_link"};
  struct Control {
    const char* symbol;
    const char* value;
  };
  const std::vector<std::vector<Control>> programs = {
      {},
      {{"distortion_amount", "0.7"}, {"distortion_type", "5"}, {"output_volume", "-6"},
       {"oversampling", "1"}, {"noise_gate_level", "-40"}, {"sub_band_distortion", "0.4"}},
  };
  for (const auto& controls : programs) {
    SCOPED_TRACE(std::to_string(controls.size()) + " controls moved");
    std::string element = kElement, apply = "lv2apply -i " + quoted(dir.path("in.wav")) + " -o " +
                                            quoted(dir.path("apply.wav"));
    auto property = [](std::string symbol) {
      for (char& c : symbol) c = c == '_' ? '-' : c;
      return symbol;
    };
    for (const std::string& s : switches) element += " " + property(s) + "=true";
    for (const Control& c : controls) {
      element += " " + property(c.symbol) + "=" + c.value;
      apply += std::string(" -c ") + c.symbol + " " + c.value;
    }
    ASSERT_EQ(run(dir,
                  "gst-launch-1.0 -q filesrc location=" + quoted(dir.path("in.wav")) +
                      " ! wavparse ! audioconvert ! " + element +
                      " ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location=" +
                      quoted(dir.path("gst.wav")),
                  &said),
              0)
        << said;
    ASSERT_EQ(run(dir, apply + " " + lv2host::kPluginUri, &said), 0) << said;
    const std::string got = dataOf(readText(dir.path("gst.wav")));
    const std::string want = dataOf(readText(dir.path("apply.wav")));
    ASSERT_EQ(got.size(), 23u * 1001u * 8u);
    ASSERT_EQ(want.size(), got.size());
    // Bit for bit; with oversampling on, floats a step apart at most: the
    // two hosts' blocks differ (1001 frames against lv2apply's one), and
    // the oversampler's recursion, eight frames at once where a block lets
    // it and one at a time elsewhere, rounds apart in a double's last bits.
    const int steps = controls.empty() ? 0 : 1;
    size_t firstApart = 0;
    while (firstApart + 4 <= got.size() && floatSteps(&got[firstApart], &want[firstApart]) <= steps)
      firstApart += 4;
    EXPECT_EQ(firstApart, got.size()) << "apart from frame " << firstApart / 8;
    // The plug-in did something: not the input itself.
    EXPECT_NE(got, dataOf(readText(dir.path("in.wav"))));
  }
}

}  // namespace
