// Long blocks run in pieces (so that the work buffers stay small) give the
// same samples as the same blocks run in one go: the glides, switch ramps,
// the bypass, the rate reducer, program changes and the sleep decide what
// they decide once per block, whatever pieces the block is taken in.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "HarshbloomEngine.h"
#include "HarshbloomPrograms.h"
#include "programs/ParameterTags.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
constexpr double kRate = 48000.0;
constexpr int kBlock = 4096;

void load(HarshbloomEngine& e, int program) {
  const HarshbloomState* s = HarshbloomPrograms::factory(program);
  for (int i = 0; i < HarshbloomEngine::kNumParams; ++i) e.setValue(i, s->values[i]);
  e.setCurve(s->curve);
}

// What happens before block k (the same on both engines).
using Script = std::function<void(HarshbloomEngine& e, int k)>;
// Block k's input: a tone, or silence where `silent` says so.
using Silence = std::function<bool(int k)>;

struct Case {
  const char* name;
  int program;
  int blocks;
  Script script;
  Silence silent;
  bool sleeps = false;  // the engine falls asleep on the way
};

// Runs the case on an engine whose pieces hold `piece` frames; the blocks'
// lengths cycle through kBlock, 3000 and kBlock - 1.
std::vector<double> render(const Case& c, int piece, bool* slept = nullptr) {
  HarshbloomEngine e;
  load(e, c.program);
  e.prepare(kRate, kBlock, piece);
  e.reset();
  std::vector<double> all, inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
  long at = 0;
  for (int k = 0; k < c.blocks; ++k) {
    if (c.script) c.script(e, k);
    const int n = k % 3 == 0 ? kBlock : (k % 3 == 1 ? 3000 : kBlock - 1);
    const bool quiet = c.silent && c.silent(k);
    const double level = 1.0 + 2.0 * (k / 4 % 2);
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(at + i) / kRate;
      inL[i] = quiet ? 0.0 : level * 0.6 * std::sin(2.0 * M_PI * 110.0 * t);
      inR[i] = quiet ? 0.0 : level * 0.4 * std::sin(2.0 * M_PI * 173.0 * t + 0.4);
    }
    e.process(inL.data(), inR.data(), outL.data(), outR.data(), n);
    if (slept && e.asleep()) *slept = true;
    all.insert(all.end(), outL.begin(), outL.begin() + n);
    all.insert(all.end(), outR.begin(), outR.begin() + n);
    at += n;
  }
  return all;
}

// A program change between two blocks: the chain lent, the program put in
// and settled, the blocks fading it in at their pace.
void change(HarshbloomEngine& e, int program) {
  ASSERT_TRUE(e.lend());
  ASSERT_TRUE(e.claim());
  load(e, program);
  e.settleLent();
}

const Case kCases[] = {
    // From a reset every smoothed filter glides from its design's defaults
    // to the program's values; program 33 reduces the rate.
    {"glides_after_reset", 11, 4, nullptr, nullptr},
    {"rate_reducer", 33, 4, nullptr, nullptr},
    {"reducer_down_to_two_samples", 37, 6,
     [](HarshbloomEngine& e, int k) { e.setValue(Tags::kSampleRate, k % 2 ? 0.05 : 0.5); },
     nullptr},
    {"switches_and_glides_moving", 37, 24,
     [](HarshbloomEngine& e, int k) {
       e.setValue(Tags::kBypassFX, k % 6 == 2 ? 1.0 : 0.0);
       if (k % 5 == 1) e.setValue(Tags::kSubBandProcOnOff, (k / 5) % 2 ? 0.0 : 1.0);
       if (k % 7 == 2) e.setValue(Tags::kFilterOnOff, (k / 7) % 2 ? 0.0 : 1.0);
       if (k % 3 == 0) e.setValue(Tags::kFilterCutoff, 0.2 + 0.07 * (k % 9));
       if (k % 4 == 3) e.setValue(Tags::kSampleRate, 0.3 + 0.1 * (k % 6));
       if (k % 9 == 4) e.setValue(Tags::kDistortionOnOff, (k / 9) % 2 ? 1.0 : 0.0);
       if (k % 6 == 2) e.setValue(Tags::kSubBandCutoff, 0.1 + 0.1 * (k % 5));
       if (k % 8 == 6) e.setValue(Tags::kOversampling, (k / 8) % 2 ? 1.0 : 0.0);
       if (k % 2 == 1) e.setValue(Tags::kDynShaper, 0.1 * (k % 5));
     },
     nullptr},
    {"programs_changed_while_playing", 37, 30,
     [](HarshbloomEngine& e, int k) {
       if (k % 5 == 2) change(e, (37 + 11 * k) % 90);
     },
     nullptr},
    // Silence long enough for the engine to fall asleep, then sound again.
    {"sleep_and_wake", 0, 40, nullptr, [](int k) { return k >= 2 && k < 37; }, true},
};

class Pieces : public ::testing::TestWithParam<Case> {};

TEST_P(Pieces, GiveTheSamplesOfTheWholeBlock) {
  const Case& c = GetParam();
  bool slept = false;
  const std::vector<double> whole = render(c, kBlock, &slept);
  EXPECT_EQ(slept, c.sleeps);
  for (int piece : {HarshbloomEngine::kPieceFrames, 64, 1000}) {
    SCOPED_TRACE(piece);
    const std::vector<double> pieces = render(c, piece);
    ASSERT_EQ(whole.size(), pieces.size());
    for (size_t i = 0; i < whole.size(); ++i)
      ASSERT_EQ(0, std::memcmp(&whole[i], &pieces[i], sizeof(double)))
          << "sample " << i << ": " << whole[i] << " against " << pieces[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, Pieces, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

// The work buffers hold a piece, whatever the host's largest block; the
// largest block is what the engine is prepared for.
TEST(Pieces, WorkBuffersHoldAPiece) {
  HarshbloomEngine e;
  e.prepare(kRate, 8192);
  EXPECT_EQ(e.maxBlock(), 8192);
  EXPECT_EQ(e.pieceFrames(), HarshbloomEngine::kPieceFrames);
  e.prepare(kRate, 64);
  EXPECT_EQ(e.maxBlock(), 64);
  EXPECT_EQ(e.pieceFrames(), 64);
}

}  // namespace
