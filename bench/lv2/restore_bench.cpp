// What making an instance and restoring a state cost the plug-in, through
// the tests' lilv host at 48 kHz: the instance made (with its ports and
// buffers), the first restore into a fresh instance (a session opened, a
// preset chosen at once), and a restore into one that has restored before.
// Each restore hands the plug-in a factory preset's saved state directly
// through its state interface, so that lilv's own work is not counted.
//   build/bench/lv2/lv2_restore_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effect_reference.h"
#include "lv2_host.h"
#include "state_props.h"

namespace {

constexpr double kRate = 48000.0;

// The saved states of two factory presets.
const std::vector<StateProp>& presetState(int which) {
  static const std::vector<std::vector<StateProp>> states = [] {
    std::vector<std::vector<StateProp>> s;
    for (int program : {37, 61}) {
      lv2host::Instance source(kRate);
      source.applyPreset(presetOf(program));
      s.push_back(savedProps(source));
    }
    return s;
  }();
  return states[static_cast<size_t>(which)];
}

void play(lv2host::Instance& plug) {
  std::vector<float> in(256, 0.0f), out(256);
  plug.runBlock(in.data(), in.data(), out.data(), out.data(), 256);
}

void BM_Instantiate(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<lv2host::Instance> plug(new lv2host::Instance(kRate));
    benchmark::DoNotOptimize(plug.get());
    state.PauseTiming();
    plug.reset();
    state.ResumeTiming();
  }
}

void BM_FirstRestore(benchmark::State& state) {
  const std::vector<StateProp>& props = presetState(0);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<lv2host::Instance> plug(new lv2host::Instance(kRate));
    play(*plug);
    state.ResumeTiming();
    if (restoreProps(*plug, props) != LV2_STATE_SUCCESS) state.SkipWithError("refused");
    state.PauseTiming();
    plug.reset();
    state.ResumeTiming();
  }
}

void BM_LaterRestore(benchmark::State& state) {
  lv2host::Instance plug(kRate);
  play(plug);
  int which = 0;
  for (auto _ : state) {
    if (restoreProps(plug, presetState(which)) != LV2_STATE_SUCCESS) state.SkipWithError("refused");
    state.PauseTiming();
    play(plug);  // taken in, and the one before freed
    which ^= 1;
    state.ResumeTiming();
  }
}

// Each iteration makes an instance outside the timing: a fixed count keeps
// the run short.
BENCHMARK(BM_Instantiate)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_FirstRestore)->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(BM_LaterRestore)->Unit(benchmark::kMicrosecond)->Iterations(400);

}  // namespace
