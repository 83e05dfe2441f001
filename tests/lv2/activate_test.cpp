// activate() is a fresh start: after deactivate() and activate(), the
// plug-in renders exactly what a new instance given the same program
// renders, whatever ran before (loud input, moved controls, a program
// changed while playing, one still under way when it was stopped).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_reference.h"
#include "lv2_host.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;

namespace {

struct History {
  const char* what;
  int program;  // the one it ends on
  double rate;
  std::vector<int> blocks;
  bool stoppedInAChange;  // deactivated while the last change is under way
};

void PrintTo(const History& h, std::ostream* os) {
  *os << h.what;
}

// Loud, so that every stage keeps some of it.
Stereo loud(size_t frames, double rate) {
  Stereo s = lv2host::testSignal(frames, rate);
  for (size_t i = 0; i < frames; ++i) {
    s.l[i] *= 3.0f;
    s.r[i] = s.r[i] * 3.0f + 0.2f;
  }
  return s;
}

class Lv2Activate : public testing::TestWithParam<History> {};

TEST_P(Lv2Activate, AfterAHistoryItRendersAsANewInstance) {
  const History& h = GetParam();
  TempDir dir;
  Instance plug(h.rate);
  ASSERT_TRUE(plug.ok());
  // Another program first: the seventh preset after it.
  const std::vector<int> presets = presetPrograms();
  const int first = presets[static_cast<size_t>(h.program + 7) % presets.size()];
  ASSERT_TRUE(plug.applyPreset(presetOf(first)));
  const std::string drive = plug.symbolNamed("Input Volume");
  const std::string amount = plug.symbolNamed("Distortion Amount");
  ASSERT_FALSE(drive.empty());
  ASSERT_FALSE(amount.empty());
  // A history: loud input, controls moved, the program changed while
  // playing.
  const Stereo noise = loud(static_cast<size_t>(h.rate * 0.3), h.rate);
  plug.setControl(drive, 0.9f);
  plug.render(noise, h.blocks);
  plug.setControl(amount, 0.8f);
  plug.render(noise, h.blocks);
  if (h.stoppedInAChange) plug.holdWork(true);
  ASSERT_TRUE(plug.applyPreset(presetOf(h.program)));
  plug.render(slice(noise, 0, 300), h.blocks);
  plug.deactivate();
  plug.holdWork(false);
  plug.activate();

  // The same program, restored into a new instance as a session is.
  World& w = World::get();
  LilvState* saved = plug.saveState(dir.path("state"));
  ASSERT_NE(saved, nullptr);
  Instance fresh(h.rate);
  ASSERT_TRUE(fresh.ok());
  fresh.restoreState(saved);
  lilv_state_free(saved);
  (void)w;

  const Stereo in = lv2host::testSignal(static_cast<size_t>(h.rate * 0.6), h.rate);
  const Stereo got = plug.render(in, h.blocks);
  EXPECT_TRUE(sameAudio(got, fresh.render(in, h.blocks)));
}

INSTANTIATE_TEST_SUITE_P(
    Histories, Lv2Activate,
    testing::Values(History{"program 37 at 48 kHz in blocks of 64", 37, 48000.0, {64}, false},
                    History{"program 12 at 44.1 kHz in blocks of 256 and 100", 12, 44100.0,
                            {256, 100}, false},
                    History{"program 61 at 96 kHz in blocks of 1024", 61, 96000.0, {1024}, false},
                    History{"program 5 at 22.05 kHz, stopped in a change", 5, 22050.0, {33, 700},
                            true},
                    History{"program 88 at 48 kHz, stopped in a change", 88, 48000.0, {128}, true}),
    [](const testing::TestParamInfo<History>& p) {
      return "program" + std::to_string(p.param.program) + "_" +
             std::to_string(static_cast<int>(p.param.rate)) + "Hz" +
             (p.param.stoppedInAChange ? "_stopped_in_a_change" : "");
    });

}  // namespace
