// The change path with its blocks on a thread of their own: a program
// asked on another thread goes in through a loan while blocks run, is taken
// between two blocks when they have stalled (so that it is neither lost nor
// held up for long), and what is asked around it keeps its order.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "HarshbloomChanges.h"
#include "HarshbloomEngine.h"
#include "HarshbloomPrograms.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 48000.0;
constexpr int kFrames = 64;

HarshbloomChanges::Program programOf(int index, uint64_t number) {
  const HarshbloomState* s = HarshbloomPrograms::factory(index);
  HarshbloomChanges::Program p;
  p.values = s->values;
  p.curve = s->curve;
  p.number = number;
  return p;
}

// An engine on program `start`, prepared, and its change path started; the
// blocks on a thread of their own, running while `run` is set, counting the
// blocks whose output was all zeros.
struct Blocks {
  explicit Blocks(int start) {
    engine.prepare(kRate, kFrames);
    changes.applyNow(programOf(start, 0));
    engine.reset();
    changes.start();
  }
  ~Blocks() {
    stop();
    changes.stop();
  }
  void go() {
    run = true;
    if (thread.joinable()) return;
    thread = std::thread([this] {
      std::vector<double> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
      long frame = 0;
      while (!quit.load()) {
        if (!run.load()) {
          idle = true;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          continue;
        }
        idle = false;
        for (int i = 0; i < kFrames; ++i)
          inL[i] = inR[i] = 0.5 * std::sin(2 * M_PI * 220 * (frame + i) / kRate);
        frame += kFrames;
        changes.process(inL.data(), inR.data(), outL.data(), outR.data(), kFrames);
        bool silent = true;
        for (int i = 0; i < kFrames; ++i) silent = silent && outL[i] == 0.0 && outR[i] == 0.0;
        lastSilent = silent;
        ++blocks;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  // Until go(): the block under way ends first.
  void pause() {
    idle = false;
    run = false;
    while (!idle.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  void stop() {
    quit = true;
    if (thread.joinable()) thread.join();
  }
  // Waits until `n` more blocks have run.
  void waitBlocks(long n) {
    const long until = blocks.load() + n;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (blocks.load() < until && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  bool valuesAre(int index) const {
    const HarshbloomState* s = HarshbloomPrograms::factory(index);
    for (int i = 0; i < HarshbloomChanges::kNumValues; ++i)
      if (engine.value(i) != s->values[i] && !(std::isnan(s->values[i]) && std::isnan(engine.value(i))))
        return false;
    return true;
  }

  HarshbloomEngine engine;
  HarshbloomChanges changes{engine};
  std::thread thread;
  std::atomic<bool> run{false}, quit{false}, idle{false}, lastSilent{false};
  std::atomic<long> blocks{0};
};

}  // namespace

// While the blocks run, a program asked on another thread goes in through
// a loan; the blocks go on, hold their output meanwhile and fade the new
// program in: soon they sound again.
TEST(EngineChanges, AProgramAskedWhileBlocksRunGoesInByALoan) {
  Blocks b(37);
  b.go();
  b.waitBlocks(50);
  ASSERT_TRUE(b.changes.changeProgram(programOf(12, b.changes.ask())));
  b.waitBlocks(0.5 * kRate / kFrames);
  b.pause();
  EXPECT_TRUE(b.valuesAre(12));
  EXPECT_FALSE(b.lastSilent.load()) << "the new program was not faded in";
}

// Blocks that stall (a stream that stopped without a word): the program
// still goes in, taken between two blocks within a little more than the
// stall's time, not after seconds; when the blocks come back they fade it
// in.
TEST(EngineChanges, AProgramAskedWhileBlocksStallIsTakenBetweenThem) {
  Blocks b(37);
  b.go();
  b.waitBlocks(50);
  b.pause();
  const auto start = Clock::now();
  ASSERT_TRUE(b.changes.changeProgram(programOf(61, b.changes.ask())));
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_TRUE(b.valuesAre(61));
  EXPECT_LT(took, HarshbloomChanges::kStallSeconds + 1.0);
  EXPECT_FALSE(b.changes.pending());
  b.go();
  b.waitBlocks(0.5 * kRate / kFrames);
  b.pause();
  EXPECT_TRUE(b.valuesAre(61));
  EXPECT_FALSE(b.lastSilent.load()) << "the blocks stayed silent after the stall";
}

// Before the first block the asking thread takes the engine itself.
TEST(EngineChanges, AProgramAskedBeforeTheFirstBlockGoesInAtOnce) {
  Blocks b(37);
  const auto start = Clock::now();
  ASSERT_TRUE(b.changes.changeProgram(programOf(5, b.changes.ask())));
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
  EXPECT_TRUE(b.valuesAre(5));
}

// A value asked before a program is replaced by the program's; one asked
// after it stays, whichever way the program went in.
TEST(EngineChanges, ValuesKeepTheirOrderAroundAProgram) {
  for (bool stall : {false, true}) {
    SCOPED_TRACE(stall ? "blocks stalled" : "blocks running");
    Blocks b(37);
    b.go();
    b.waitBlocks(20);
    const int param = 9;  // the distortion's amount
    const HarshbloomState* p = HarshbloomPrograms::factory(12);
    b.changes.setValue(param, 0.123);
    if (stall) b.pause();
    ASSERT_TRUE(b.changes.changeProgram(programOf(12, b.changes.ask())));
    b.pause();
    EXPECT_EQ(b.engine.value(param), p->values[param]);
    b.changes.setValue(param, 0.456);
    b.go();
    b.waitBlocks(20);
    b.pause();
    EXPECT_EQ(b.engine.value(param), 0.456);
  }
}

// A host that asks on the blocks' thread refills the engine's rooms for
// edited curves itself. Curves and actions on types not edited before use
// up the spares; what comes then waits, in order and with nothing lost,
// until the host refills them, and the curves come out as those of an
// engine that took every edit at once.
TEST(EngineChanges, CurveEditsWaitForRoomsAndKeepTheirOrder) {
  namespace Types = Rawnfield::Types;
  const int typeParam = 10;  // the distortion type
  auto typeValue = [](int t) { return static_cast<double>(t) / Types::kNumDistortionTypes; };
  double drawn[HarshbloomChanges::kCurveSize];
  for (int i = 0; i < HarshbloomChanges::kCurveSize; ++i) drawn[i] = (i % 41) * 0.04 - 0.8;

  HarshbloomEngine engine;
  HarshbloomChanges changes{engine};
  engine.prepare(kRate, kFrames);
  changes.applyNow(programOf(0, 0));
  engine.reset();
  changes.setRoomsSuppliedByHost(true);
  changes.start();
  std::vector<double> in(kFrames, 0.0), outL(kFrames), outR(kFrames);
  auto block = [&] { changes.process(in.data(), in.data(), outL.data(), outR.data(), kFrames); };

  // The same edits straight into an engine of its own.
  HarshbloomEngine direct;
  direct.prepare(kRate, kFrames);
  HarshbloomChanges directChanges{direct};
  directChanges.applyNow(programOf(0, 0));
  auto curveOf = [](const HarshbloomEngine& e) {
    std::vector<double> c(HarshbloomChanges::kCurveSize);
    e.getCurve(c.data());
    return c;
  };

  int spares = Rawnfield::Distortion::kSpareRooms;
  bool waited = false;
  for (int t : {3, 11, 27}) {
    SCOPED_TRACE(t);
    changes.setValue(typeParam, typeValue(t));
    block();
    direct.setValue(typeParam, typeValue(t));
    const std::vector<double> before = curveOf(engine);
    changes.askCurveAction(Types::kSmoothCurve);
    changes.askCurve(drawn, false);
    changes.askCurveAction(Types::kNormalizeCurve);
    block();
    if (spares == 0) {
      waited = true;
      // Nothing went in, and nothing is dropped while it waits.
      EXPECT_TRUE(changes.curvesPending());
      EXPECT_EQ(curveOf(engine), before);
      EXPECT_TRUE(changes.roomsWanted());
      block();
      EXPECT_TRUE(changes.curvesPending());
      changes.supplyRooms();
      spares = Rawnfield::Distortion::kSpareRooms;
      block();
    }
    --spares;
    EXPECT_FALSE(changes.curvesPending());
    direct.supplyCurveRooms();
    direct.curveAction(Types::kSmoothCurve);
    direct.setCurve(drawn);
    direct.curveAction(Types::kNormalizeCurve);
    EXPECT_EQ(curveOf(engine), curveOf(direct));
    EXPECT_NE(curveOf(engine), before);
  }
  EXPECT_TRUE(waited);
  // Each type kept its own edit.
  for (int t : {3, 11}) {
    changes.setValue(typeParam, typeValue(t));
    direct.setValue(typeParam, typeValue(t));
    block();
    EXPECT_EQ(curveOf(engine), curveOf(direct)) << t;
  }
  changes.stop();
}
