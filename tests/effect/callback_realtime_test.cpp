// The effect as the standalone program's audio callback drives it, over a
// million blocks and until another thread has done what the program's main
// thread and editor do, ten times over: presets and states restored as
// program changes, program files loaded, states saved, every control
// moved, curves drawn and curve actions taken. Not one block takes a lock,
// waits, calls for a file or allocates; and every change that thread asks
// goes in while the blocks run (the blocks run flat out, so a loan the
// asking thread takes up late is taken back and must be asked again).
// The probes are shown first to see the effect's own calls, so that a
// count of zero means something.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "alloc_probe.h"
#include "effect_fixture.h"
#include "lock_probe.h"
#include "temp_dir.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;

constexpr double kRate = 48000.0;

// A million blocks, or what HB_RT_BLOCKS says.
long blocksToRun() {
  const char* n = std::getenv("HB_RT_BLOCKS");
  const long v = n ? std::atol(n) : 0;
  return v > 0 ? v : 1000000;
}

// Started as the program starts its stream: blocks of up to 64 frames.
std::unique_ptr<Harshbloom> streamingEffect() {
  auto fx = makeEffect();
  fx->SetBlockSize(64);
  fx->SetSampleRate(kRate);
  fx->Reset();
  fx->OnActivate(true);
  return fx;
}

}  // namespace

// Saving a state takes the effect's lock and allocates: both probes see it.
TEST(CallbackRealtime, TheProbesSeeTheEffectsOwnCalls) {
  if (!LockProbe::counts()) GTEST_SKIP() << "the thread sanitizer keeps the lock functions";
  auto fx = makeEffect();
  LockProbe locks;
  AllocationProbe allocations;
  ByteChunk chunk;
  EXPECT_TRUE(fx->SerializeState(&chunk));
  EXPECT_GT(locks.locks(), 0);
  // Under a sanitizer only operator new is counted.
  if (AllocationProbe::countsMalloc()) {
    EXPECT_GT(allocations.count(), 0);
  }
}

TEST(CallbackRealtime, AMillionBlocksTakeNoLockAndAllocateNothing) {
  const long kBlocks = blocksToRun();
  TempDir dir;
  const std::string program = dir.path("other.rn");
  std::vector<std::string> states;
  {
    auto maker = makeEffect();
    ASSERT_TRUE(maker->RestorePreset(12));
    ASSERT_TRUE(maker->saveProgramFile(program).done);
    for (int p : {0, 37, 61}) {
      ASSERT_TRUE(maker->RestorePreset(p));
      states.push_back(stateOf(*maker));
    }
  }
  auto fx = streamingEffect();
  constexpr int kKinds = 7, kRounds = 10 * kKinds;
  // The blocks end after a million and the other thread's rounds, or after
  // two minutes whatever happens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  std::atomic<bool> done{false}, roundsDone{false};
  std::atomic<long> blocksRun{0};
  long allocations = 0, locks = 0;
  std::string firstLock;

  std::thread audio([&] {
    std::vector<double> in(2 * 64), out(2 * 64);
    for (long b = 0; b < kBlocks || !roundsDone.load(std::memory_order_acquire); ++b) {
      if (b % 4096 == 0 && std::chrono::steady_clock::now() > deadline) break;
      // Sub-blocks of the callback's buffer, as the program cuts them.
      const int n = b % 7 == 0 ? 64 : 16;
      for (int i = 0; i < n; ++i) {
        in[static_cast<size_t>(i)] = 0.5 * std::sin(0.05 * static_cast<double>(b * 64 + i));
        in[static_cast<size_t>(64 + i)] = 0.4 * std::sin(0.03 * static_cast<double>(b * 64 + i));
      }
      double* ins[2] = {in.data(), in.data() + 64};
      double* outs[2] = {out.data(), out.data() + 64};
      {
        LockProbe lockProbe;
        AllocationProbe allocationProbe;
        fx->ProcessDoubleReplacing(ins, outs, n);
        allocations += allocationProbe.count();
        if (lockProbe.locks() + lockProbe.files() && !locks) firstLock = lockProbe.first();
        locks += lockProbe.locks() + lockProbe.files();
      }
      blocksRun.store(b + 1, std::memory_order_release);
    }
    done.store(true, std::memory_order_release);
  });

  // The main thread's and the editor's work, turn about.
  long roundsWhileBlocksRan = 0;
  std::vector<double> drawn(Harshbloom::kCurveSize);
  for (int k = 0; k < kRounds; ++k) {
    if (!done.load(std::memory_order_acquire)) ++roundsWhileBlocksRan;
    switch (k % kKinds) {
      case 0:
        fx->RestorePreset((k * 7) % Harshbloom::kNumPresets);
        break;
      case 1: {
        ByteChunk chunk;
        toChunk(states[static_cast<size_t>(k / 7 % 3)], &chunk);
        fx->loadState(&chunk, true);
        break;
      }
      case 2: {
        ByteChunk chunk;
        fx->SerializeState(&chunk);
        break;
      }
      case 3:
        for (int p = 0; p < Tags::kNumProgramValues; ++p)
          fx->SetParameterFromGUI(p, 0.5 + 0.4 * std::sin(0.7 * (p + k)));
        break;
      case 4:
        for (size_t i = 0; i < drawn.size(); ++i)
          drawn[i] = 0.9 * std::sin(0.01 * static_cast<double>(i + static_cast<size_t>(k)));
        fx->setCurve(drawn.data());
        break;
      case 5:
        fx->distoCurveAction(static_cast<Rawnfield::Types::eDistoCurveAction>(k % 8));
        break;
      default:
        fx->loadProgramFile(program);
        break;
    }
  }
  roundsDone.store(true, std::memory_order_release);
  audio.join();
  fx->OnActivate(false);
  EXPECT_GE(blocksRun.load(), kBlocks);
  EXPECT_EQ(roundsWhileBlocksRan, kRounds) << "a change was held up until the blocks stopped";
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(locks, 0) << "first: " << firstLock;
}
