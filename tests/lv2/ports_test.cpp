// The control ports a host holds at a block are what the effect plays,
// whatever came before them: a fresh instance, a preset, a saved state
// opened again, a preset chosen while playing. A port set back to the value
// an earlier program had left in it is an ask like any other.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "HarshbloomLv2.h"
#include "HarshbloomState.h"
#include "IFxLv2.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::World;
using lv2host::settle;

namespace {

constexpr double kRate = 48000.0;
// The first factory program has the limiter off; this one has it on.
const char* const kLimiterOnPreset = "urn:harshbloom:harshbloom:preset:01";

// The program the effect holds, as its state saves it.
HarshbloomState programOf(Instance& plug) {
  World& w = World::get();
  std::string chunk;
  for (const StateProp& p : savedProps(plug))
    if (p.key == w.map(HarshbloomLv2::kStateUri)) chunk = p.value;
  HarshbloomState state;
  EXPECT_TRUE(state.read(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(),
                         nullptr, nullptr));
  return state;
}

// Every control port's value shows the effect's value after the blocks.
void expectPortsPlayed(Instance& plug) {
  const HarshbloomState program = programOf(plug);
  for (int k = 0; k < HarshbloomLv2::kNumControls; ++k) {
    const IFxLv2Control& c = HarshbloomLv2::controls()[k];
    const std::string symbol = plug.symbolAt(IFxLv2::kFirstControl + static_cast<uint32_t>(k));
    SCOPED_TRACE(symbol);
    const float port = plug.control(symbol);
    const float shown = IFxLv2::PortValue(c, program.values[c.param], c.lo);
    if (c.steps >= 2)
      EXPECT_EQ(shown, port);
    else
      EXPECT_NEAR(shown, port, 1e-5 * std::max(1.0f, std::fabs(port)));
  }
}

enum Before {
  kFresh,           // a new instance
  kPreset,          // a new instance given the preset
  kOpened,          // a new instance given a session saved with the preset
  kPresetPlaying,   // the preset chosen while blocks of the first program ran
  kPortsOnlyState,  // a state of the host's ports alone, after the preset
};

struct Case {
  Before before;
  const char* symbol;
  float value;
};

std::string nameOf(Before b) {
  switch (b) {
    case kFresh: return "fresh";
    case kPreset: return "preset";
    case kOpened: return "opened";
    case kPresetPlaying: return "preset while playing";
    case kPortsOnlyState: return "ports-only state";
  }
  return "";
}

// The instance as the case has it before the port is set.
void prepare(Instance& plug, Before before, TempDir& dir) {
  plug.activate();
  switch (before) {
    case kFresh: break;
    case kPreset: ASSERT_TRUE(plug.applyPreset(kLimiterOnPreset)); break;
    case kOpened: {
      Instance source(kRate);
      ASSERT_TRUE(source.ok());
      source.activate();
      ASSERT_TRUE(source.applyPreset(kLimiterOnPreset));
      settle(source, 2, 256);
      LilvState* saved = source.saveState(dir.path("session"));
      ASSERT_NE(saved, nullptr);
      plug.restoreState(saved);
      lilv_state_free(saved);
      break;
    }
    case kPresetPlaying:
      settle(plug, 4, 256);
      ASSERT_TRUE(plug.applyPreset(kLimiterOnPreset));
      break;
    case kPortsOnlyState:
      ASSERT_TRUE(plug.applyPreset(kLimiterOnPreset));
      settle(plug, 2, 256);
      // A state of the host's ports alone (as jalv makes one): the ports
      // are all the host asks.
      ASSERT_EQ(restoreProps(plug, {}), LV2_STATE_SUCCESS);
      break;
  }
}

}  // namespace

// Each port at 0, at its default and at another value before the first
// block after each situation: the block plays what the host holds.
TEST(Lv2Ports, TheFirstBlockTakesEveryPortTheHostHolds) {
  std::vector<Case> cases;
  for (Before b : {kFresh, kPreset, kOpened, kPresetPlaying, kPortsOnlyState}) {
    cases.push_back({b, "output_limiter_mode", 0.0f});
    cases.push_back({b, "output_limiter_mode", 1.0f});
    cases.push_back({b, "output_limiter_level", 0.0f});
    cases.push_back({b, "output_limiter_level", -3.0f});  // its default
    cases.push_back({b, "output_limiter_level", -17.5f});
    cases.push_back({b, "oversampling", 0.0f});
    cases.push_back({b, "oversampling", 1.0f});
    cases.push_back({b, "enabled", 0.0f});
    cases.push_back({b, "enabled", 1.0f});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(nameOf(c.before) + ", " + c.symbol + " = " + std::to_string(c.value));
    TempDir dir;
    Instance plug(kRate);
    ASSERT_TRUE(plug.ok());
    prepare(plug, c.before, dir);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(plug.setControl(c.symbol, c.value));
    settle(plug, 1, 256);
    expectPortsPlayed(plug);
  }
}
