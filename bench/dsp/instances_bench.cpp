// What an instance of the plug-in costs when a host makes many: memory and
// the time to make one, through lilv at 48 kHz with the host's largest
// block at 4096 frames (bufsz:maxBlockLength), as a session with many
// tracks would.
//
//   build-release/bench/dsp/instances_bench
//
// Instances64: 64 instances made one after another, each activated and run
// for one block of 256 frames (so that what it touches is resident). The
// counters:
//   resident_mb   growth of the process's resident memory, per instance;
//   resident_full_mb  the same once every instance has also run one block
//                 of the host's largest size (memory an instance holds for
//                 such blocks is touched only when one comes);
//   heap_mb       growth of the heap in use, per instance (memory mapped
//                 on its own, large work buffers and curve room, is not
//                 counted here);
//   first_ms      making the first instance (the tables shared by all
//                 instances are built then);
//   make_ms       making each later one: the median, and make_max_ms the
//                 largest;
//   activate_ms   activate(), the median.
// The host keeps almost nothing per instance: every instance's ports share
// one set of buffers (the instances run one after another).
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lv2_host.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kMaxBlock = 4096;
constexpr int kInstances = 64;
constexpr int kFrames = 256;

double residentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// In use in the heap, large blocks (mapped on their own) included.
double heapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

LV2_Worker_Status noWork(LV2_Worker_Schedule_Handle, uint32_t, const void*) {
  return LV2_WORKER_SUCCESS;
}

// The features and port buffers every instance shares.
struct Host {
  Host() {
    lv2host::World& w = lv2host::World::get();
    plugin = w.plugin();
    const LV2_URID intType = w.map(LV2_ATOM__Int), floatType = w.map(LV2_ATOM__Float);
    options = {
        {LV2_OPTIONS_INSTANCE, 0, w.map(LV2_PARAMETERS__sampleRate), sizeof(float), floatType,
         &rate},
        {LV2_OPTIONS_INSTANCE, 0, w.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType,
         &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, w.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType,
         &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    schedule.handle = nullptr;
    schedule.schedule_work = &noWork;
    map = {LV2_URID__map, w.mapFeature()};
    unmap = {LV2_URID__unmap, w.unmapFeature()};
    work = {LV2_WORKER__schedule, &schedule};
    opts = {LV2_OPTIONS__options, options.data()};
    bounded = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    features = {&map, &unmap, &work, &opts, &bounded, nullptr};

    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    controls.assign(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, controls.data());
    for (float& v : controls)
      if (v != v) v = 0.0f;
    audio.assign(4, std::vector<float>(kMaxBlock, 0.0f));
    atomIn.assign(1024, 0);
    atomOut.assign(8192, 0);
    sequenceType = w.map(LV2_ATOM__Sequence);
    chunkType = w.map(LV2_ATOM__Chunk);
  }

  // A tone in both inputs from now on, where they had silence.
  void playTone() {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kMaxBlock; ++i)
        audio[static_cast<size_t>(c)][static_cast<size_t>(i)] =
            0.5f * static_cast<float>(std::sin(0.0573 * i));
  }

  LilvInstance* make() const { return lilv_plugin_instantiate(plugin, kRate, features.data()); }
  // Every port of the instance to the shared buffers.
  void connect(LilvInstance* in) {
    LilvWorld* world = lv2host::World::get().world();
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    int audioAt = 0;
    for (uint32_t i = 0; i < controls.size(); ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
      if (lilv_port_is_a(plugin, port, audioClass))
        lilv_instance_connect_port(in, i, audio[static_cast<size_t>(audioAt++ % 4)].data());
      else if (lilv_port_is_a(plugin, port, atomClass))
        lilv_instance_connect_port(
            in, i, lilv_port_is_a(plugin, port, inputClass) ? atomIn.data() : atomOut.data());
      else
        lilv_instance_connect_port(in, i, &controls[i]);
    }
    lilv_node_free(inputClass);
    lilv_node_free(atomClass);
    lilv_node_free(audioClass);
  }
  void run(LilvInstance* in, uint32_t frames = kFrames) {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomIn.data());
    seq->atom.type = sequenceType;
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->body.unit = 0;
    seq->body.pad = 0;
    auto* out = reinterpret_cast<LV2_Atom*>(atomOut.data());
    out->type = chunkType;
    out->size = static_cast<uint32_t>(atomOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
    lilv_instance_run(in, frames);
  }

  const LilvPlugin* plugin = nullptr;
  float rate = static_cast<float>(kRate);
  int32_t minBlock = 1, maxBlock = kMaxBlock;
  std::vector<LV2_Options_Option> options;
  LV2_Worker_Schedule schedule;
  LV2_Feature map, unmap, work, opts, bounded;
  std::vector<const LV2_Feature*> features;
  std::vector<float> controls;
  std::vector<std::vector<float>> audio;
  std::vector<uint64_t> atomIn, atomOut;
  LV2_URID sequenceType = 0, chunkType = 0;
};

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Instances64(benchmark::State& state) {
  for (auto _ : state) {
    Host host;
    // The world and the host's buffers are in place before the count.
    const double resident0 = residentBytes(), heap0 = heapBytes();
    std::vector<LilvInstance*> made;
    std::vector<double> makeMs, activateMs;
    double firstMs = 0.0;
    for (int i = 0; i < kInstances; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      LilvInstance* in = host.make();
      const double ms = msSince(t0);
      if (!in) {
        state.SkipWithError("the plug-in was not made");
        break;
      }
      if (i == 0)
        firstMs = ms;
      else
        makeMs.push_back(ms);
      host.connect(in);
      t0 = std::chrono::steady_clock::now();
      lilv_instance_activate(in);
      activateMs.push_back(msSince(t0));
      host.run(in);
      made.push_back(in);
    }
    const double resident = (residentBytes() - resident0) / kInstances;
    const double heap = (heapBytes() - heap0) / kInstances;
    host.playTone();
    for (LilvInstance* in : made) host.run(in, kMaxBlock);
    const double residentFull = (residentBytes() - resident0) / kInstances;
    for (LilvInstance* in : made) {
      lilv_instance_deactivate(in);
      lilv_instance_free(in);
    }
    state.counters["resident_mb"] = resident / 1e6;
    state.counters["resident_full_mb"] = residentFull / 1e6;
    state.counters["heap_mb"] = heap / 1e6;
    state.counters["first_ms"] = firstMs;
    state.counters["make_ms"] = median(makeMs);
    state.counters["make_max_ms"] =
        makeMs.empty() ? 0.0 : *std::max_element(makeMs.begin(), makeMs.end());
    state.counters["activate_ms"] = median(activateMs);
  }
}

// One process, one round: the first instance's figure is only a first
// once.
BENCHMARK(BM_Instances64)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
