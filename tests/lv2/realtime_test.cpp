// The plug-in's audio thread over a million blocks while every other
// thread works: the host's worker, a thread that saves states and restores
// them (holding the audio thread, as LV2 asks of a host), and an editor
// that chooses programs, files, curves and views, opens and closes, while
// the control ports move. Not one block takes a lock, waits, calls for a
// file or allocates. The probes are shown first to see the plug-in's own
// calls, so that a count of zero means something.

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HarshbloomLv2.h"
#include "alloc_probe.h"
#include "effect_reference.h"
#include "lock_probe.h"
#include "lv2_host.h"
#include "../common/sanitizers.h"
#include "state_props.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::Ring;
using lv2host::Stereo;

namespace {

constexpr double kRate = 48000.0;

// The blocks the audio thread runs: a million, or what HB_RT_BLOCKS says.
long blocksToRun() {
  const char* n = std::getenv("HB_RT_BLOCKS");
  const long v = n ? std::atol(n) : 0;
  return v > 0 ? v : 1000000;
}

void pause(int microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// The kernel's automatic balancing between memory nodes is on.
bool numaBalancing() {
  std::FILE* f = std::fopen("/proc/sys/kernel/numa_balancing", "r");
  if (!f) return false;
  int on = 0;
  const bool read = std::fscanf(f, "%d", &on) == 1;
  std::fclose(f);
  return read && on != 0;
}

// What the tests hand the plug-in besides its factory programs: a curve
// file, a program file and states saved from three presets.
struct Material {
  void make() {
    writeText(curve, csvCurve());
    EffectReference maker(kRate, 12);
    ASSERT_TRUE(maker.effect().saveProgramFile(program).done);
    for (int p : {0, 12, 61}) {
      Instance from(kRate);
      ASSERT_TRUE(from.applyPreset(presetOf(p)));
      states.push_back(savedProps(from));
    }
  }
  TempDir dir;
  const std::string curve = dir.path("curve.csv"), program = dir.path("other.rn");
  std::vector<std::vector<StateProp>> states;
};

}  // namespace

// The plug-in's save() takes its lock and allocates: both probes see it
// from inside the plug-in's module.
TEST(Lv2Realtime, TheProbesSeeThePluginsOwnCalls) {
  if (!LockProbe::counts()) GTEST_SKIP() << "the thread sanitizer keeps the lock functions";
  Instance plug(kRate);
  ASSERT_TRUE(plug.ok());
  LockProbe locks;
  AllocationProbe allocations;
  EXPECT_FALSE(savedProps(plug).empty());
  EXPECT_GT(locks.locks(), 0);
  EXPECT_GT(allocations.count(), 0);
}

TEST(Lv2Realtime, AMillionBlocksTakeNoLockAndAllocateNothing) {
  const long kBlocks = blocksToRun();
  Material material;
  ASSERT_NO_FATAL_FAILURE(material.make());
  const std::string &curve = material.curve, &program = material.program;
  const std::vector<std::vector<StateProp>>& states = material.states;
  lv2host::Features features;
  features.workerThread = true;
  Instance plug(kRate, features);
  ASSERT_TRUE(plug.ok());
  ASSERT_TRUE(plug.applyPreset(presetOf(0)));
  const std::vector<std::string> symbols = plug.controlSymbols();
  plug.activate();

  using Message = std::vector<uint64_t>;
  Ring<Message> toPlugin(64);
  std::atomic<bool> hold{false}, held{false}, done{false};
  std::atomic<long> blocksRun{0};
  long allocations = 0, locks = 0;
  std::string firstLock;

  std::thread audio([&] {
    const Stereo in = lv2host::testSignal(4096, kRate);
    std::vector<float> outL(64), outR(64);
    Message pending;
    size_t pos = 0;
    for (long b = 0; b < kBlocks; ++b) {
      if (hold.load(std::memory_order_acquire)) {
        held.store(true, std::memory_order_release);
        while (hold.load(std::memory_order_acquire)) pause(20);
        held.store(false, std::memory_order_release);
      }
      if (!pending.empty() || toPlugin.pop(&pending)) {
        if (plug.sendMessage(reinterpret_cast<const LV2_Atom*>(pending.data()))) pending.clear();
      }
      // A control port moves every block.
      const size_t port = static_cast<size_t>(b % static_cast<long>(symbols.size()));
      plug.setControl(symbols[port], plug.control(symbols[port]) + (b & 1 ? 0.01f : -0.01f));
      const int n = b % 7 == 0 ? 64 : 16;
      if (pos + 64 > in.size()) pos = 0;
      plug.runBlock(&in.l[pos], &in.r[pos], outL.data(), outR.data(), n);
      pos += static_cast<size_t>(n);
      allocations += plug.allocationsInLastBlock();
      if (plug.locksInLastBlock() && !locks) firstLock = plug.firstLockInLastBlock();
      locks += plug.locksInLastBlock();
      plug.takeMessages();
      blocksRun.store(b + 1, std::memory_order_release);
    }
    done.store(true, std::memory_order_release);
  });

  // Saves while blocks run; restores with the audio thread held.
  std::thread state([&] {
    for (int round = 0; !done.load(std::memory_order_acquire); ++round) {
      savedProps(plug);
      pause(2000);
      if (round % 4) continue;
      hold.store(true, std::memory_order_release);
      while (!held.load(std::memory_order_acquire) && !done.load(std::memory_order_acquire))
        pause(20);
      if (held.load(std::memory_order_acquire)) restoreProps(plug, states[round / 4 % 3]);
      hold.store(false, std::memory_order_release);
    }
  });

  // The editor: its messages, forged on its own thread.
  std::thread editor([&] {
    lv2host::World& w = lv2host::World::get();
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, w.mapFeature());
    const LV2_URID set = w.map(LV2_PATCH__Set), get = w.map(LV2_PATCH__Get),
                   property = w.map(LV2_PATCH__property), value = w.map(LV2_PATCH__value);
    auto message = [&](bool isSet, const char* key, const std::function<void()>& body) {
      Message m(1024);
      lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(m.data()), m.size() * 8);
      LV2_Atom_Forge_Frame frame;
      lv2_atom_forge_object(&forge, &frame, 0, isSet ? set : get);
      lv2_atom_forge_key(&forge, property);
      lv2_atom_forge_urid(&forge, w.map(key));
      if (body) {
        lv2_atom_forge_key(&forge, value);
        body();
      }
      lv2_atom_forge_pop(&forge, &frame);
      while (!toPlugin.push(std::move(m)) && !done.load(std::memory_order_acquire)) pause(200);
    };
    std::vector<double> drawn(512);
    for (int k = 0; !done.load(std::memory_order_acquire); ++k) {
      switch (k % 9) {
        case 0:
          message(true, HarshbloomLv2::kProgramUri, [&] { lv2_atom_forge_int(&forge, (k * 7) % 90); });
          break;
        case 1:
          message(true, HarshbloomLv2::kEditorOpenUri, [&] { lv2_atom_forge_bool(&forge, k % 4 != 1); });
          break;
        case 2:
          message(false, HarshbloomLv2::kStateUri, nullptr);
          break;
        case 3:
          for (size_t i = 0; i < drawn.size(); ++i) drawn[i] = std::sin(0.01 * static_cast<double>(i + k));
          message(true, HarshbloomLv2::kCurveUri, [&] {
            lv2_atom_forge_vector(&forge, sizeof(double), w.map(LV2_ATOM__Double),
                                  static_cast<uint32_t>(drawn.size()), drawn.data());
          });
          break;
        case 4:
          message(true, HarshbloomLv2::kCurveActionUri, [&] { lv2_atom_forge_int(&forge, k % 8); });
          break;
        case 5: {
          const std::string& path = k % 2 ? curve : program;
          message(true, k % 2 ? HarshbloomLv2::kCurveFileUri : HarshbloomLv2::kProgramFileUri, [&] {
            lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size() + 1));
          });
          break;
        }
        case 6:
          message(true, HarshbloomLv2::kPeakResetUri, [&] { lv2_atom_forge_int(&forge, k); });
          break;
        case 7: {
          const double view[5] = {static_cast<double>(k % 3), 0, 1, 1, 100};
          message(true, HarshbloomLv2::kViewUri, [&] {
            lv2_atom_forge_vector(&forge, sizeof(double), w.map(LV2_ATOM__Double), 5, view);
          });
          break;
        }
        default:
          message(true, HarshbloomLv2::kNameUri, [&] { lv2_atom_forge_string(&forge, "Live", 4); });
          break;
      }
      pause(1000);
    }
  });

  audio.join();
  state.join();
  editor.join();
  EXPECT_EQ(blocksRun.load(), kBlocks);
  EXPECT_EQ(allocations, 0) << "allocations on the audio thread";
  EXPECT_EQ(locks, 0) << "lock, wait or file calls on the audio thread, the first " << firstLock;
}

// Once each length of block has come, no change of program, state or
// curve and no message of the editor's makes the audio thread wait on the
// kernel for memory: what a change brings in was touched on the thread
// that prepared it, and the room the blocks use while a change is under
// way when the plug-in is activated. (A unit that first runs when a
// control switches it on takes the pages of its room once. A block longer
// than any before takes none: the engine runs it in pieces in the room the
// short blocks use, and the block buffers came in at activation.)
class Lv2PageFaults : public testing::TestWithParam<bool> {};

TEST_P(Lv2PageFaults, ChangesTakeNoneOnTheAudioThread) {
  if (numaBalancing())
    GTEST_SKIP() << "the kernel moves pages between memory nodes here, and its probes fault";
  Material material;
  ASSERT_NO_FATAL_FAILURE(material.make());
  const std::vector<std::vector<StateProp>>& states = material.states;
  // The host's largest block.
  constexpr int kLong = 4096;
  lv2host::Features features;
  // With a worker, or with the blocks preparing every change themselves.
  features.worker = GetParam();
  features.workerThread = GetParam();
  features.maxBlock = kLong;
  Instance plug(kRate, features);
  ASSERT_TRUE(plug.ok());

  const Stereo in = lv2host::testSignal(kLong, kRate);
  Stereo out(kLong);
  // Blocks until the worker is done and a little after; the faults in them.
  const auto play = [&] {
    long faults = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int after = 0; after < 40;) {
      for (int b = 0; b < 10; ++b) {
        const int n = b == 9 ? kLong : 64;
        plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), n);
        faults += plug.pageFaultsInLastBlock();
        plug.takeMessages();
      }
      if (plug.workPending() && std::chrono::steady_clock::now() < giveUp)
        pause(1000);
      else
        after += 10;
    }
    return faults;
  };
  const auto drawn = [](double k) {
    std::vector<double> d(512);
    for (size_t i = 0; i < d.size(); ++i) d[i] = std::sin(k * static_cast<double>(i));
    return d;
  };
  // The probe sees the thread's faults: a page of its own, first written.
  {
    const long before = lv2host::threadPageFaults();
    std::vector<char> fresh(1 << 20);
    for (size_t i = 0; i < fresh.size(); i += 4096) fresh[i] = 1;
    EXPECT_GT(lv2host::threadPageFaults(), before);
  }
  for (int b = 0; b < 10; ++b)
    plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 64);
  plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), kLong);
  EXPECT_EQ(plug.pageFaultsInLastBlock(), 0) << "the first block longer than any before";
  // The type's curve is edited once before the changes.
  plug.sendPatchSetDoubles(HarshbloomLv2::kCurveUri, drawn(0.01));
  play();

  const std::pair<const char*, std::function<void()>> changes[] = {
      {"a curve drawn", [&] { plug.sendPatchSetDoubles(HarshbloomLv2::kCurveUri, drawn(0.02)); }},
      {"a curve action", [&] { plug.sendPatchSetInt(HarshbloomLv2::kCurveActionUri, 3); }},
      {"a curve file", [&] { plug.sendPatchSetPath(HarshbloomLv2::kCurveFileUri, material.curve); }},
      {"a program", [&] { plug.sendPatchSetInt(HarshbloomLv2::kProgramUri, 12); }},
      {"another program", [&] { plug.sendPatchSetInt(HarshbloomLv2::kProgramUri, 40); }},
      {"a preset", [&] { plug.applyPreset(presetOf(61)); }},
      {"a state", [&] { restoreProps(plug, states[1]); }},
      {"another state", [&] { restoreProps(plug, states[2]); }},
      {"a program file", [&] { plug.sendPatchSetPath(HarshbloomLv2::kProgramFileUri, material.program); }},
      {"the editor opened", [&] { plug.sendPatchSetBool(HarshbloomLv2::kEditorOpenUri, true); }},
      {"the state asked for", [&] { plug.sendPatchGet(HarshbloomLv2::kStateUri); }},
      {"a view", [&] { plug.sendPatchSetDoubles(HarshbloomLv2::kViewUri, {1, 0, 1, 1, 100}); }},
      {"a name", [&] { plug.sendPatchSetString(HarshbloomLv2::kNameUri, "Live"); }},
      {"the editor closed", [&] { plug.sendPatchSetBool(HarshbloomLv2::kEditorOpenUri, false); }},
  };
  for (const auto& change : changes) {
    change.second();
    EXPECT_EQ(play(), 0) << "page faults on the audio thread after " << change.first;
  }
}

// The first block after activation, at the length hosts run live, writes
// only pages that activation brought in: an instance added while others
// play costs the audio thread no wait on the kernel for memory. The same
// after the plug-in is activated again.
TEST_P(Lv2PageFaults, FirstBlockAfterActivationTakesNone) {
  if (numaBalancing())
    GTEST_SKIP() << "the kernel moves pages between memory nodes here, and its probes fault";
#ifdef HB_SANITIZER_OWNS_MALLOC
  GTEST_SKIP() << "a sanitizer's heap and shadow memory bring in pages of their own as a block "
                  "first writes its buffers: the shipped build is the one that counts";
#endif
  lv2host::Features features;
  features.worker = GetParam();
  features.maxBlock = 8192;
  const Stereo in = lv2host::testSignal(256, kRate);
  Stereo out(256);
  const int programs[] = {0, 12, 37, 61, 74};
  // The process's first instance of a program runs code and reads shared
  // tables for the first time (their pages fault once per process): an
  // instance added beside others that play finds them in. So the same
  // steps run once unwatched, in the same order (a preset before
  // activation takes paths of its own), then again watched.
  for (const bool watched : {false, true}) {
    for (int program : programs) {
      Instance plug(kRate, features);
      ASSERT_TRUE(plug.ok());
      ASSERT_TRUE(plug.applyPreset(presetOf(program)));
      for (int round = 0; round < 2; ++round) {
        plug.activate();
        plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 64);
        if (watched) {
          EXPECT_EQ(plug.pageFaultsInLastBlock(), 0)
              << "program " << program << (round ? ", activated again" : "");
        }
        for (int b = 0; b < 3; ++b)
          plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 64);
        plug.deactivate();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, Lv2PageFaults, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithAWorker" : "WithoutAWorker");
                         });

// The quality switched back and forth while the plug-in plays, at a rate
// that runs Alias-free behind the rate converters: the blocks that switch
// allocate nothing and take no lock, and the output stays finite.
TEST(Lv2Realtime, SwitchingTheQualityAllocatesNothing) {
  Instance plug(48000.0);
  ASSERT_TRUE(plug.ok());
  ASSERT_TRUE(plug.applyPreset(presetOf(presetPrograms()[7])));
  plug.activate();
  const Stereo in = lv2host::testSignal(4096, 48000.0);
  std::vector<float> outL(256), outR(256);
  long allocations = 0, locks = 0;
  size_t pos = 0;
  // The switch is heard: Alias-free reports its passes' latency by the end
  // of each of its turns (its rooms made by the worker the first time).
  float classicLatency = -1.0f;
  int aliasFreeTurns = 0;
  for (int b = 0; b < 400; ++b) {
    if (b % 25 == 24) {
      if ((b / 25) % 2 == 0 && classicLatency < 0.0f) classicLatency = plug.latency();
      if ((b / 25) % 2 == 1) aliasFreeTurns += plug.latency() != classicLatency;
    }
    if (b % 25 == 0) {
      ASSERT_TRUE(plug.setControl("quality", (b / 25) % 2 ? 1.0f : 0.0f));
    }
    const int n = b % 3 == 0 ? 256 : 100;
    if (pos + 256 > in.size()) pos = 0;
    plug.runBlock(&in.l[pos], &in.r[pos], outL.data(), outR.data(), n);
    pos += static_cast<size_t>(n);
    allocations += plug.allocationsInLastBlock();
    locks += plug.locksInLastBlock();
    for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]));
    plug.takeMessages();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(locks, 0);
  EXPECT_EQ(aliasFreeTurns, 8);
}
