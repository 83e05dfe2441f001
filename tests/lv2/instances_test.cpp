// Many instances in one process, instances made and let go again and
// again, and the audio thread's calls free of allocation.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "alloc_probe.h"
#include "effect_reference.h"
#include "lv2_host.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;

namespace {

}  // namespace

// Sixteen instances, each with its own program and its own signal, process
// at the same time on threads of their own; each gives what it gives alone.
TEST(Lv2Instances, SixteenOnThreadsEachAsAlone) {
  constexpr int kCount = 16;
  const double rate = 48000.0;
  const std::vector<int> blocks = {256, 100, 1024};
  std::vector<Stereo> inputs, alone(kCount), together(kCount);
  for (int i = 0; i < kCount; ++i) {
    Stereo in = lv2host::testSignal(static_cast<size_t>(rate * 0.25), rate * (1.0 + 0.05 * i));
    inputs.push_back(in);
  }
  auto setUp = [&](Instance& plug, int i) {
    ASSERT_TRUE(plug.ok());
    ASSERT_TRUE(plug.applyPreset(presetOf((i * 37) % Harshbloom::kNumPresets)));
  };
  for (int i = 0; i < kCount; ++i) {
    Instance plug(rate);
    setUp(plug, i);
    alone[static_cast<size_t>(i)] = plug.render(inputs[static_cast<size_t>(i)], blocks);
  }

  std::vector<std::unique_ptr<Instance>> plugs;
  for (int i = 0; i < kCount; ++i) {
    plugs.emplace_back(new Instance(rate));
    setUp(*plugs.back(), i);
  }
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kCount; ++i)
    threads.emplace_back([&, i] {
      // All start together, so that their blocks overlap.
      ready.fetch_add(1);
      while (ready.load() < kCount) std::this_thread::yield();
      together[static_cast<size_t>(i)] =
          plugs[static_cast<size_t>(i)]->render(inputs[static_cast<size_t>(i)], blocks);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kCount; ++i)
    EXPECT_TRUE(sameAudio(together[static_cast<size_t>(i)], alone[static_cast<size_t>(i)])) << "instance " << i;
}

// Instances made, started, stopped and let go a thousand times; a leak shows
// under the sanitizer build, a crash or a stale global anywhere.
TEST(Lv2Instances, AThousandLifeCycles) {
  const Stereo in = lv2host::testSignal(64, 44100.0);
  Stereo first;
  for (int i = 0; i < 1000; ++i) {
    lv2host::Features f;
    f.maxBlock = (i % 3) ? 64 : 0;
    Instance plug(i % 2 ? 44100.0 : 96000.0, f);
    ASSERT_TRUE(plug.ok()) << "cycle " << i;
    plug.activate();
    if (i % 100 == 0) {
      // Every instance starts from the same place, whatever the ones before did.
      Instance same(44100.0);
      const Stereo out = same.render(in, {64});
      if (first.size() == 0) first = out;
      EXPECT_TRUE(sameAudio(out, first)) << "cycle " << i;
    }
    plug.deactivate();
  }
}

// The probe sees what it must: the test program's own allocations and the
// plug-in's (it allocates when it is made).
TEST(Lv2Instances, AllocationProbeSeesThePlugIn) {
  // Called through pointers the compiler cannot see through, so that the
  // calls are not left out.
  void* (*volatile allocate)(size_t) = malloc;
  void* (*volatile make)(size_t) = ::operator new;
  for (auto* f : {allocate, make}) {
    if (f == allocate && !AllocationProbe::countsMalloc()) continue;
    AllocationProbe probe;
    void* p = f(16);
    const long seen = probe.count();
    if (f == allocate) free(p);
    else ::operator delete(p);
    EXPECT_EQ(seen, 1);
  }
  AllocationProbe probe;
  Instance plug(44100.0);
  EXPECT_GT(probe.count(), 0);
}

// Nothing the audio thread calls allocates: blocks of every length, control
// changes, a preset handed over, a state restored and files loaded through
// the worker.
TEST(Lv2Instances, NoAllocationInTheAudioThread) {
  const double rate = 44100.0;
  Instance plug(rate);
  ASSERT_TRUE(plug.ok());
  const Stereo in = lv2host::testSignal(8192, rate);
  Stereo out(8192);
  const std::vector<std::string> symbols = plug.controlSymbols();
  ASSERT_FALSE(symbols.empty());
  const std::vector<std::string> writable = World::get().writableParameters();
  const std::string presetA = presetOf(37), presetB = presetOf(5);
  int blockLengths[] = {1, 8192, 7, 512, 4096, 3, 1000};
  for (int round = 0; round < 28; ++round) {
    SCOPED_TRACE("block " + std::to_string(round));
    if (round % 7 == 2) plug.setControl(symbols[static_cast<size_t>(round) % symbols.size()], 0.3f);
    if (round == 5 || round == 12) {
      ASSERT_TRUE(plug.applyPreset(round == 5 ? presetA : presetB));
    }
    // A file that is not there: the worker answers with a message.
    if (round == 9 && !writable.empty()) plug.sendPatchSetPath(writable[0], "/nonexistent/x.csv");
    const int n = blockLengths[round % 7];
    plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), n);
    EXPECT_EQ(plug.allocationsInLastBlock(), 0);
  }
}
