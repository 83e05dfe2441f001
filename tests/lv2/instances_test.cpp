// Many instances in one process, instances made and let go again and
// again, and the audio thread's calls free of allocation.

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "alloc_probe.h"
#include "effect_reference.h"
#include "lv2_host.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;

namespace {

// The process's resident memory in bytes.
long residentBytes() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const bool read = fscanf(f, "%ld %ld", &pages, &resident) == 2;
  fclose(f);
  return read ? resident * sysconf(_SC_PAGESIZE) : -1;
}

// The audio ports' indices, inputs then outputs, in port order.
std::vector<uint32_t> audioPorts() {
  World& w = World::get();
  std::vector<uint32_t> audio;
  LilvNode* audioClass = lilv_new_uri(w.world(), LV2_CORE__AudioPort);
  for (uint32_t i = 0; i < lilv_plugin_get_num_ports(w.plugin()); ++i)
    if (lilv_port_is_a(w.plugin(), lilv_plugin_get_port_by_index(w.plugin(), i), audioClass))
      audio.push_back(i);
  lilv_node_free(audioClass);
  return audio;
}

// One block of the signal through a new instance, its audio ports only (the
// others left unconnected, as some hosts do), and the instance freed: the
// left output's peak.
float peakOfOneBlock(LilvInstance* plug, const Stereo& in) {
  const std::vector<uint32_t> audio = audioPorts();
  std::vector<float> outL(in.l.size()), outR(in.l.size());
  lilv_instance_connect_port(plug, audio[0], const_cast<float*>(in.l.data()));
  lilv_instance_connect_port(plug, audio[1], const_cast<float*>(in.r.data()));
  lilv_instance_connect_port(plug, audio[2], outL.data());
  lilv_instance_connect_port(plug, audio[3], outR.data());
  lilv_instance_activate(plug);
  lilv_instance_run(plug, static_cast<uint32_t>(in.l.size()));
  lilv_instance_deactivate(plug);
  lilv_instance_free(plug);
  float level = 0.0f;
  for (float x : outL) level = std::max(level, std::fabs(x));
  return level;
}

// A host's log that keeps what it is told.
struct RecordingLog {
  std::string said;
  LV2_URID type = 0;
  static int VPrintf(LV2_Log_Handle h, LV2_URID type, const char* fmt, va_list args) {
    RecordingLog* l = static_cast<RecordingLog*>(h);
    char text[512];
    const int n = vsnprintf(text, sizeof text, fmt, args);
    l->said += text;
    l->type = type;
    return n;
  }
  static int Printf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = VPrintf(h, type, fmt, args);
    va_end(args);
    return n;
  }
};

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
    static const std::vector<int> programs = presetPrograms();
    ASSERT_TRUE(plug.applyPreset(presetOf(programs[static_cast<size_t>(i * 37) % programs.size()])));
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
  // Files that are read: their results come in on the audio thread too.
  TempDir dir;
  const std::string curve = dir.path("curve.csv"), program = dir.path("other.rn");
  writeText(curve, csvCurve());
  {
    EffectReference maker(rate, 12);
    ASSERT_TRUE(maker.effect().saveProgramFile(program).done);
  }
  int blockLengths[] = {1, 8192, 7, 512, 4096, 3, 1000};
  for (int round = 0; round < 28; ++round) {
    SCOPED_TRACE("block " + std::to_string(round));
    if (round % 7 == 2) plug.setControl(symbols[static_cast<size_t>(round) % symbols.size()], 0.3f);
    if (round == 5 || round == 12) {
      ASSERT_TRUE(plug.applyPreset(round == 5 ? presetA : presetB));
    }
    // A file that is not there: the worker answers with a message.
    if (round == 9 && !writable.empty()) plug.sendPatchSetPath(writable[0], "/nonexistent/x.csv");
    if (round == 16) plug.sendPatchSetPath(World::get().writableParameter("curve"), curve);
    if (round == 23) plug.sendPatchSetPath(World::get().writableParameter("program"), program);
    const int n = blockLengths[round % 7];
    plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), n);
    EXPECT_EQ(plug.allocationsInLastBlock(), 0);
  }
  // Both files were read: their results did come in.
  std::string told;
  for (const auto& m : plug.takeMessages())
    for (const auto& kv : m.body) told += kv.second + "\n";
  EXPECT_NE(told.find(curve), std::string::npos) << told;
  EXPECT_NE(told.find(program), std::string::npos) << told;
}

// The only feature the plug-in needs is urid:map. A list without it, or
// with entries of no URI or no data, is read safely: with a map the plug-in
// plays whatever else the list holds; without one it either refuses to
// start or plays all the same.
TEST(Lv2Instances, FeatureListsOfEveryShape) {
  World& w = World::get();
  LV2_Feature map = {LV2_URID__map, w.mapFeature()};
  LV2_Feature mapWithoutData = {LV2_URID__map, nullptr};
  LV2_Feature noUri = {nullptr, w.mapFeature()};
  LV2_Feature unknown = {"urn:nothing:known", nullptr};
  LV2_Feature noData = {LV2_WORKER__schedule, nullptr};
  LV2_Feature optionsNoData = {LV2_OPTIONS__options, nullptr};
  struct Case {
    const char* what;
    std::vector<const LV2_Feature*> list;
    bool mustPlay;
  } cases[] = {
      {"nothing", {nullptr}, false},
      {"a map without data", {&mapWithoutData, nullptr}, false},
      {"an entry of no URI and one unknown", {&noUri, &unknown, nullptr}, false},
      {"only the map", {&map, nullptr}, true},
      {"the map after entries of no URI or no data",
       {&noUri, &noData, &optionsNoData, &unknown, &map, nullptr}, true},
  };
  ASSERT_EQ(audioPorts().size(), 4u);
  const Stereo in = lv2host::testSignal(256, 44100.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LilvInstance* plug = lilv_plugin_instantiate(w.plugin(), 44100.0, c.list.data());
    if (c.mustPlay) {
      EXPECT_NE(plug, nullptr);
    }
    if (!plug) continue;
    EXPECT_GT(peakOfOneBlock(plug, in), 0.01f);
  }
  // No list at all (lilv hands the plug-in an empty one).
  LilvInstance* none = lilv_plugin_instantiate(w.plugin(), 44100.0, nullptr);
  if (none) lilv_instance_free(none);
}

// The rates it plays at, 22.05 to 192 kHz, and no other: outside them the
// host is told why on its log, and gets no instance.
TEST(Lv2Instances, RatesOutsideItsRangeAreRefusedWithAReason) {
  World& w = World::get();
  RecordingLog log;
  LV2_Log_Log logger = {&log, RecordingLog::Printf, RecordingLog::VPrintf};
  LV2_Feature map = {LV2_URID__map, w.mapFeature()};
  LV2_Feature logFeature = {LV2_LOG__log, &logger};
  const LV2_Feature* features[] = {&map, &logFeature, nullptr};
  struct Case {
    double rate;
    bool plays;
    const char* said;  // in the log's line
  } cases[] = {
      {22050.0, true, ""},
      {192000.0, true, ""},
      {22049.0, false, "a sample rate of 22049 Hz is not one it plays at (22050 to 192000 Hz)"},
      {16000.0, false, "a sample rate of 16000 Hz"},
      {384000.0, false, "a sample rate of 384000 Hz"},
      {0.0, false, "a sample rate of 0 Hz"},
      {-48000.0, false, "a sample rate of -48000 Hz"},
      {NAN, false, "a sample rate of NaN is not one it plays at"},
      {INFINITY, false, "a sample rate of infinity is not one it plays at"},
      {-INFINITY, false, "a sample rate of minus infinity is not one it plays at"},
      {1e300, false, "a sample rate of 1.0000000000000001e+300 Hz is not one it plays at"},
      {44100.25, true, ""},
      {192000.5, false, "a sample rate of 192000.5 Hz is not one it plays at"},
  };
  const Stereo in = lv2host::testSignal(256, 48000.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    log = RecordingLog();
    LilvInstance* plug = lilv_plugin_instantiate(w.plugin(), c.rate, features);
    if (!c.plays) {
      EXPECT_EQ(plug, nullptr);
      if (plug) lilv_instance_free(plug);
      EXPECT_NE(log.said.find(c.said), std::string::npos) << log.said;
      EXPECT_EQ(log.type, w.map(LV2_LOG__Error));
      continue;
    }
    ASSERT_NE(plug, nullptr);
    EXPECT_EQ(log.said, "");
    EXPECT_GT(peakOfOneBlock(plug, in), 0.01f) << "it does not play there";
  }
}

// Sixteen instances keep the memory they started with: restoring a preset
// into each, then many more presets, grows the process by less than a tenth
// of what the instances took. Before, every instance that had a state
// restored made a second whole effect to read it, nearly doubling it.
TEST(Lv2Instances, MemoryDoesNotGrowWithRestores) {
#ifdef HB_SANITIZER_BUILD
  GTEST_SKIP() << "a sanitizer keeps freed memory for itself: the process's size says nothing";
#endif
  constexpr int kCount = 16;
  const double rate = 48000.0;
  World& w = World::get();
  std::vector<LilvState*> presets;
  for (int program : {37, 5, 61, 12, 88}) {
    LilvNode* node = lilv_new_uri(w.world(), presetOf(program).c_str());
    lilv_world_load_resource(w.world(), node);
    presets.push_back(lilv_state_new_from_world(w.world(), w.mapFeature(), node));
    lilv_node_free(node);
    ASSERT_NE(presets.back(), nullptr);
  }
  const Stereo in = lv2host::testSignal(256, rate);
  Stereo out(256);
  const auto play = [&](Instance& plug) {
    for (int b = 0; b < 3; ++b) plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 256);
  };
  // An instance's room for the host's largest block is touched only once
  // a block (or a settling after a restore) uses it: one such block first,
  // so that what a restore adds shows alone.
  const int largest = lv2host::Features().maxBlock;
  const Stereo longIn = lv2host::testSignal(largest, rate);
  Stereo longOut(largest);
  const auto warm = [&](Instance& plug) {
    plug.runBlock(longIn.l.data(), longIn.r.data(), longOut.l.data(), longOut.r.data(), largest);
  };
  {
    // What the first instance of a process makes once for all (the factory
    // programs, the presets' states) is not any instance's.
    Instance first(rate);
    first.restoreState(presets[0]);
    play(first);
  }

  const long before = residentBytes();
  std::vector<std::unique_ptr<Instance>> plugs;
  for (int i = 0; i < kCount; ++i) {
    plugs.emplace_back(new Instance(rate));
    ASSERT_TRUE(plugs.back()->ok());
    warm(*plugs.back());
    play(*plugs.back());
  }
  const long fresh = residentBytes();
  const long instances = fresh - before;
  ASSERT_GT(instances, 0);

  for (auto& plug : plugs) {
    plug->restoreState(presets[0]);
    play(*plug);
  }
  const long afterOne = residentBytes();
  for (int round = 1; round <= 40; ++round)
    for (auto& plug : plugs) {
      plug->restoreState(presets[static_cast<size_t>(round) % presets.size()]);
      play(*plug);
    }
  const long afterMany = residentBytes();
  for (LilvState* p : presets) lilv_state_free(p);

  const double mb = 1.0 / (1 << 20);
  const std::string figures = "per instance " + std::to_string(instances * mb / kCount) +
                              " MB; grown by " + std::to_string((afterOne - fresh) * mb) +
                              " MB after one restore each, " +
                              std::to_string((afterMany - fresh) * mb) + " MB after 41";
  EXPECT_LT(afterOne - fresh, instances / 10) << figures;
  EXPECT_LT(afterMany - fresh, instances / 10) << figures;
  RecordProperty("memory", figures);
}
