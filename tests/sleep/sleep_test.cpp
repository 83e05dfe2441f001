// Sleep on silence: an engine that may sleep against one that never does,
// block by block, over a table of programs (light, heavy, one with an
// offset at the input, the dynamic shaper's bump, the gate) each fed
// music, silence, a click after silence, controls moved and a program
// changed while asleep, and music again. While awake the outputs are the
// same bits; after a sleep they differ by no more than 1e-6; asleep the
// blocks give exact zeros; the first sound wakes the engine in its own
// block; the meters fall as they would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "HarshbloomDisplays.h"
#include "HarshbloomEngine.h"
#include "programs/HarshbloomProgram.h"
#include "programs/ParameterTags.h"

namespace Tags = Rawnfield::Harshbloom;

namespace {

constexpr double kRate = 48000.0;
// An odd block length: sleeps of odd lengths too, whose waking must put the
// guards back in step.
constexpr int kBlock = 255;
constexpr double kBound = 1e-6;
constexpr double kPi = 3.141592653589793;

// An engine as a host runs it, its displays wanting the levels (the about
// page).
struct Player {
  explicit Player(bool mayRest) {
    displays.setWanted(HarshbloomDisplays::kWantLevels);
    engine.reset(new HarshbloomEngine(&displays));
    engine->prepare(kRate, kBlock + 1);
    engine->allowSleep(mayRest);
  }
  void program(int index) {
    static const std::vector<Rawnfield::HarshbloomProgram> factory =
        Rawnfield::HarshbloomProgram::getFactoryPrograms();
    const Rawnfield::HarshbloomProgram& p = factory[static_cast<size_t>(index)];
    engine->setRecord(p.getProgram());
    for (int i = 0; i < Tags::kNumProgramValues; ++i)
      engine->setValue(i, p.getParameterValue(static_cast<Tags::eParameterTags>(i)));
  }
  void set(int tag, double value) { engine->setValue(tag, value); }
  // One block of input through the engine; the output kept.
  void run(const std::vector<double>& l, const std::vector<double>& r) {
    outL.assign(l.size(), 0.0);
    outR.assign(r.size(), 0.0);
    engine->process(l.data(), r.data(), outL.data(), outR.data(), static_cast<int>(l.size()));
  }
  HarshbloomDisplays displays;
  std::unique_ptr<HarshbloomEngine> engine;
  std::vector<double> outL, outR;
};

// Two tones, a little noise and a slow swell, different on each side.
struct Music {
  void next(std::vector<double>& l, std::vector<double>& r) {
    l.resize(kBlock);
    r.resize(kBlock);
    for (int i = 0; i < kBlock; ++i, ++t) {
      const double s = t / kRate;
      noise = noise * 1664525u + 1013904223u;
      const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
      const double swell = 0.6 + 0.4 * std::sin(2.0 * kPi * 0.7 * s);
      l[i] = swell * (0.5 * std::sin(2.0 * kPi * 110.0 * s) + 0.2 * std::sin(2.0 * kPi * 1320.0 * s)) + n;
      r[i] = swell * (0.4 * std::sin(2.0 * kPi * 165.0 * s) + 0.2 * std::sin(2.0 * kPi * 990.0 * s)) - n;
    }
  }
  long t = 0;
  uint32_t noise = 1;
};

struct Case {
  std::string name;
  int program;
  std::function<void(Player&)> tweak;
  bool sleeps;  // whether the program falls asleep on silence (all of them here)
};

std::ostream& operator<<(std::ostream& o, const Case& c) {
  return o << c.name;
}

class Sleep : public testing::TestWithParam<Case> {
protected:
  void SetUp() override {
    for (Player* p : {&sleeper, &awake}) {
      p->program(GetParam().program);
      if (GetParam().tweak) GetParam().tweak(*p);
    }
  }

  // One block through both; what the sleeper gave against the other.
  // Awake and never asleep before: the same bits. Asleep: exact zeros,
  // where the other gives the guards' tone alone (below the floor, and
  // nothing below half the sample rate above -150 dBFS). Awake after a
  // sleep: within 1e-6.
  void block(const std::vector<double>& l, const std::vector<double>& r) {
    const bool was = sleeper.engine->asleep();
    sleeper.run(l, r);
    awake.run(l, r);
    ASSERT_FALSE(awake.engine->asleep());
    const bool rested = was && sleeper.engine->asleep();
    for (size_t i = 0; i < l.size(); ++i) {
      const double got[2] = {sleeper.outL[i], sleeper.outR[i]};
      const double want[2] = {awake.outL[i], awake.outR[i]};
      const double before[2] = {i ? awake.outL[i - 1] : lastL, i ? awake.outR[i - 1] : lastR};
      for (int c = 0; c < 2; ++c) {
        if (rested) {
          ASSERT_EQ(got[c], 0.0) << "asleep, block " << blocks << ", frame " << i;
          ASSERT_LT(std::fabs(want[c]), HarshbloomSleep::kFloorOutput) << blocks << " " << i;
          ASSERT_LT(std::fabs(want[c] + before[c]), 2.0 * HarshbloomSleep::kQuietOutput)
              << blocks << " " << i;
          continue;
        }
        if (!slept) {
          ASSERT_EQ(0, std::memcmp(&got[c], &want[c], sizeof(double)))
              << "awake, block " << blocks << ", frame " << i;
        }
        const double d = std::fabs(got[c] - want[c]);
        worst = d > worst ? d : worst;
      }
    }
    ASSERT_LE(worst, kBound) << "block " << blocks;
    slept = slept || rested;
    lastL = awake.outL.back();
    lastR = awake.outR.back();
    ++blocks;
  }
  void music(int count) {
    std::vector<double> l, r;
    for (int k = 0; k < count; ++k) {
      tune.next(l, r);
      block(l, r);
    }
  }
  void silence(int count) {
    const std::vector<double> zero(kBlock, 0.0);
    for (int k = 0; k < count; ++k) block(zero, zero);
  }
  // Frames of silence until the sleeper sleeps (-1: it did not within
  // `most`).
  int framesToSleep(int most) {
    for (int k = 0; k < most; ++k) {
      if (sleeper.engine->asleep()) return k * kBlock;
      silence(1);
    }
    return sleeper.engine->asleep() ? most * kBlock : -1;
  }

  Player sleeper{true}, awake{false};
  Music tune;
  double worst = 0.0;  // awake blocks after a sleep
  bool slept = false;
  int blocks = 0;
  double lastL = 0.0, lastR = 0.0;
};

TEST_P(Sleep, SleepsOnSilenceWakesAtOnceAndStaysCloseToAnEngineThatNeverSleeps) {
  const Case& c = GetParam();
  const int second = static_cast<int>(kRate) / kBlock;

  // Music: awake, the same bits.
  music(second / 2);
  ASSERT_FALSE(sleeper.engine->asleep());

  // Silence: asleep once the tail has passed.
  const int waited = framesToSleep(3 * second);
  ASSERT_TRUE(c.sleeps);
  // The tail: the chain's own (every glide at rest), and the time its
  // output takes to fall below -150 dBFS.
  ASSERT_GE(waited, HarshbloomSleep::kTailFrames);
  EXPECT_LE(waited, 2 * static_cast<int>(kRate));
  silence(second / 4);
  ASSERT_TRUE(sleeper.engine->asleep());
  // The meters fell as the other engine's did, to within its floor.
  for (int ch = 0; ch < 2; ++ch)
    EXPECT_NEAR(sleeper.displays.level(ch), awake.displays.level(ch),
                HarshbloomSleep::kFloorOutput)
        << ch;
  EXPECT_EQ(sleeper.displays.maxLevel(0), awake.displays.maxLevel(0));

  // A single click: the sleeper wakes in its block and plays it.
  std::vector<double> l(kBlock, 0.0), r(kBlock, 0.0);
  l[100] = r[100] = 0.5;
  block(l, r);
  EXPECT_FALSE(sleeper.engine->asleep());

  // Back asleep; controls moved while asleep are taken (the engine wakes
  // and glides to them on silence, as the other does).
  ASSERT_GE(framesToSleep(2 * second), 0);
  for (Player* p : {&sleeper, &awake}) {
    p->set(Tags::kVolume, 0.6);
    p->set(Tags::kDistortion, 0.3);
  }
  silence(second / 8);
  music(second / 4);

  // Asleep again, a program chosen while asleep; then music.
  ASSERT_GE(framesToSleep(2 * second), 0);
  for (Player* p : {&sleeper, &awake}) {
    ASSERT_TRUE(p->engine->lend());
    ASSERT_TRUE(p->engine->claim());
    p->program((c.program + 7) % 90);
    p->engine->settleLent();
  }
  silence(second / 2);
  music(second / 2);
  std::ostringstream text;
  text << std::scientific << worst;
  RecordProperty("largest_difference", text.str());
}

const Case kCases[] = {
    {"light", 1, nullptr, true},
    {"heavy", 37, [](Player& p) { p.set(Tags::kOversampling, 1.0); }, true},
    // The output sweep's 20 Hz high-pass, always in the chain, takes the
    // input's offset out of the output: silent input gives a quiet output
    // and the engine sleeps (with the offset's smoother at rest).
    {"offset", 1, [](Player& p) { p.set(Tags::kInputDCOffset, 0.7); }, true},
    {"shaper_bump", 1,
     [](Player& p) {
       p.set(Tags::kDynShaper, 1.0);
       p.set(Tags::kDynShaperType, 0.0);
     },
     true},
    {"gate", 12, [](Player& p) { p.set(Tags::kGate, 0.4); }, true},
};

INSTANTIATE_TEST_SUITE_P(Programs, Sleep, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// The criterion on its own, with made-up outputs: silent input and an
// output that is the guards' tone falls asleep after the tail; an offset,
// a low tone below the floor, or a tone above it, never; a ring falls
// asleep only once it is quiet, counting from then.
TEST(SleepCriterion, OnlyTheGuardsToneBelowTheFloorCountsAsQuiet) {
  struct Made {
    const char* name;
    std::function<double(long)> out;  // output sample t
    long sleepsAfter;                 // frames, -1: never
  };
  const long tail = 4800;  // 0.1 s at 48 kHz
  const long ringQuiet = 6000;
  const Made cases[] = {
      {"guard tone", [](long t) { return t % 2 ? 2e-6 : -2e-6; }, tail},
      {"exact zeros", [](long) { return 0.0; }, tail},
      {"offset", [](long) { return 2e-7; }, -1},
      {"low tone", [](long t) { return 1e-7 * std::sin(0.01 * t); }, -1},
      {"loud guard tone", [](long t) { return t % 2 ? 2e-5 : -2e-5; }, -1},
      {"ring",
       [](long t) { return t < ringQuiet ? 0.3 * std::exp(-0.001 * t) * std::sin(0.05 * t) : 0.0; },
       ringQuiet + tail},
  };
  for (const Made& m : cases) {
    SCOPED_TRACE(m.name);
    HarshbloomSleep s;
    s.prepare(kRate, 1000.0);
    ASSERT_EQ(s.tailFrames(), tail);
    const std::vector<double> in(64, 0.0);
    std::vector<double> out(64);
    long asleepAt = -1;
    for (long t = 0; t < 40000 && asleepAt < 0; t += 64) {
      for (int i = 0; i < 64; ++i) out[static_cast<size_t>(i)] = m.out(t + i);
      const double* ins[2] = {in.data(), in.data()};
      const double* outs[2] = {out.data(), out.data()};
      s.ran(ins, outs, 64, true);
      if (s.asleep()) asleepAt = t + 64;
    }
    if (m.sleepsAfter < 0) {
      EXPECT_EQ(asleepAt, -1);
    } else {
      EXPECT_GE(asleepAt, m.sleepsAfter);
      EXPECT_LT(asleepAt, m.sleepsAfter + 128);
    }
  }
}

// A sleeping block writes zeros whatever the output buffers held, and a
// block of silence that is not all silence (a sample above -200 dBFS at
// its end) wakes the engine.
TEST(SleepEdges, ZerosWrittenAndTheLastSampleWakes) {
  Player p(true);
  p.program(1);
  const std::vector<double> zero(kBlock, 0.0);
  for (int k = 0; k < 200 && !p.engine->asleep(); ++k) p.run(zero, zero);
  ASSERT_TRUE(p.engine->asleep());
  std::vector<double> outL(kBlock, 7.0), outR(kBlock, -7.0);
  p.engine->process(zero.data(), zero.data(), outL.data(), outR.data(), kBlock);
  for (int i = 0; i < kBlock; ++i) ASSERT_TRUE(outL[i] == 0.0 && outR[i] == 0.0) << i;
  // Below -200 dBFS, non-finite and beyond the input limit: still silence.
  std::vector<double> faint(kBlock, 0.0);
  faint[3] = 1e-11;
  faint[9] = NAN;
  faint[10] = 1e9;
  p.run(faint, zero);
  EXPECT_TRUE(p.engine->asleep());
  std::vector<double> last(kBlock, 0.0);
  last[kBlock - 1] = 1e-9;
  p.run(zero, last);
  EXPECT_FALSE(p.engine->asleep());
}

}  // namespace
