// What a session that adds instances while playing pays: the first block an
// instance runs after activate() against its steady blocks, and the time a
// state restore of a factory program takes, through lilv at 48 kHz with
// blocks of 64 frames (the host's largest block 8192).
//
//   build-release/bench/dsp/first_block_bench
//
// FirstBlock/<program>: kInstances instances made one after another, each
// given the factory program's state (program 0 is the one an instance
// starts on, restored all the same), activated, and run for one block
// (timed: first_us), then for kSteady more (steady_us, their median). The
// time is the audio thread's processor time in the plug-in's calls (a
// preempted thread adds nothing; page faults count). Counters: the medians
// over the instances, first_ratio = first_us / steady_us, and the largest
// first block (first_max_us); first_faults, the page faults the first block
// took (median); next7_us and next7_ratio, the median of blocks 2 to 8 and
// its ratio to steady_us.
//
// Restore/<program>: one playing instance given the factory program's state
// (lilv_state_restore, as a host does from its non-audio thread) again and
// again, two blocks run between restores. restore_us: the median wall time
// of a restore; restore_max_us the largest.
#include <benchmark/benchmark.h>
#include <lilv/lilv.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "session_host.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kFrames = 64;
constexpr int kInstances = 16;
constexpr int kSteady = 64;
constexpr int kRestores = 200;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// A factory program's state as the presets hold it, loaded once, outside
// any timing.
using session::factoryState;

struct Tone {
  Tone() : l(kFrames), r(kFrames), outL(kFrames), outR(kFrames) {}
  void fill(long at) {
    for (int i = 0; i < kFrames; ++i) {
      const double t = static_cast<double>(at + i);
      l[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.0573 * t));
      r[static_cast<size_t>(i)] = 0.4f * static_cast<float>(std::sin(0.0411 * t));
    }
  }
  std::vector<float> l, r, outL, outR;
};

void BM_FirstBlock(benchmark::State& state) {
  const int program = static_cast<int>(state.range(0));
  LilvState* saved = factoryState(program);
  if (!saved) {
    state.SkipWithError("no such factory program");
    return;
  }
  lv2host::Features features;
  features.maxBlock = 8192;
  std::vector<double> first, steady, ratios, faults, next, nextRatios;
  Tone tone;
  for (auto _ : state) {
    for (int n = 0; n < kInstances; ++n) {
      lv2host::Instance plug(kRate, features);
      if (!plug.ok()) {
        state.SkipWithError("the plug-in was not made");
        break;
      }
      plug.restoreState(saved);
      plug.activate();
      long at = 0;
      tone.fill(at);
      plug.runBlock(tone.l.data(), tone.r.data(), tone.outL.data(), tone.outR.data(), kFrames);
      const double f = plug.audioSecondsInLastBlock() * 1e6;
      faults.push_back(static_cast<double>(plug.pageFaultsInLastBlock()));
      std::vector<double> blocks;
      for (int b = 0; b < kSteady; ++b) {
        at += kFrames;
        tone.fill(at);
        plug.runBlock(tone.l.data(), tone.r.data(), tone.outL.data(), tone.outR.data(), kFrames);
        blocks.push_back(plug.audioSecondsInLastBlock() * 1e6);
      }
      // Blocks 2 to 8 (the filters' glides from activation last 512 frames).
      const std::vector<double> early(blocks.begin(), blocks.begin() + 7);
      // The last half: settled after the program's first changes.
      blocks.erase(blocks.begin(), blocks.begin() + kSteady / 2);
      const double s = median(blocks);
      first.push_back(f);
      steady.push_back(s);
      ratios.push_back(f / s);
      next.push_back(median(early));
      nextRatios.push_back(median(early) / s);
    }
  }
  lilv_state_free(saved);
  state.counters["first_us"] = median(first);
  state.counters["first_max_us"] =
      first.empty() ? 0.0 : *std::max_element(first.begin(), first.end());
  state.counters["steady_us"] = median(steady);
  state.counters["first_ratio"] = median(ratios);
  state.counters["first_faults"] = median(faults);
  state.counters["next7_us"] = median(next);
  state.counters["next7_ratio"] = median(nextRatios);
}

void BM_Restore(benchmark::State& state) {
  const int program = static_cast<int>(state.range(0));
  LilvState* saved = factoryState(program);
  if (!saved) {
    state.SkipWithError("no such factory program");
    return;
  }
  lv2host::Instance plug(kRate);
  Tone tone;
  long at = 0;
  auto play = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      tone.fill(at);
      at += kFrames;
      plug.runBlock(tone.l.data(), tone.r.data(), tone.outL.data(), tone.outR.data(), kFrames);
    }
  };
  plug.activate();
  play(8);
  std::vector<double> times;
  for (auto _ : state) {
    for (int i = 0; i < kRestores; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      plug.restoreState(saved);
      times.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      play(2);
    }
  }
  lilv_state_free(saved);
  state.counters["restore_us"] = median(times);
  state.counters["restore_max_us"] =
      times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
}

BENCHMARK(BM_FirstBlock)->Arg(0)->Arg(37)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Arg(0)->Arg(37)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
