// Speed of the plug-in through a host beside the effect's own processing,
// in one run: the same program, input, rate and blocks of 512 frames, each
// reported as the real-time factor (seconds of audio per second of CPU
// time, the "rt_factor" counter). speed.sh runs it with lv2bench and the
// effect's benchmark and prints the ratios.
//   build/bench/lv2/lv2_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Harshbloom.h"
#include "effect_reference.h"
#include "lv2_host.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;

constexpr int kFrames = 512;
constexpr double kRate = 44100.0;

// The input of the effect's benchmark: 110 Hz left, 165 Hz right; or
// silence, as lv2bench plays.
bool gSilence = false;
template <class T>
void fill(std::vector<T>& l, std::vector<T>& r, long block) {
  if (gSilence) return;
  for (int i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(block * kFrames + i) / kRate;
    l[static_cast<size_t>(i)] = static_cast<T>(0.7 * std::sin(2.0 * 3.141592653589793 * 110.0 * t));
    r[static_cast<size_t>(i)] = static_cast<T>(0.5 * std::sin(2.0 * 3.141592653589793 * 165.0 * t));
  }
}

void report(benchmark::State& state) {
  state.counters["rt_factor"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrames / kRate, benchmark::Counter::kIsRate);
}

// Volume moved by the host before every block, as automation does.
bool gMoving = false;
float movingVolume(long block) {
  return block % 2 ? 0.5f : 0.6f;
}

void effect(benchmark::State& state, int program, bool oversampled, bool silence = false) {
  gSilence = silence;
  std::unique_ptr<Harshbloom> plug(MakePlug());
  plug->SetSampleRate(kRate);
  plug->SetBlockSize(kFrames);
  plug->Reset();
  plug->RestorePreset(program);
  if (oversampled) plug->SetParameterFromGUI(Tags::kOversampling, 1.0);
  plug->OnActivate(true);
  std::vector<double> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
  double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  long block = 0;
  for (auto _ : state) {
    if (gMoving) plug->SetParameterFromGUI(Tags::kVolume, movingVolume(block));
    fill(inL, inR, block++);
    plug->ProcessDoubleReplacing(in, out, kFrames);
    benchmark::ClobberMemory();
  }
  report(state);
}

void plugin(benchmark::State& state, int program, bool oversampled, bool silence = false) {
  gSilence = silence;
  lv2host::Features f;
  f.maxBlock = kFrames;
  lv2host::Instance plug(kRate, f);
  if (!plug.ok()) {
    state.SkipWithError("the plug-in does not instantiate");
    return;
  }
  const std::string name = programNames()[static_cast<size_t>(program)];
  for (const auto& p : lv2host::World::get().presets())
    if (p.second == name) plug.applyPreset(p.first);
  if (oversampled) plug.setControl(plug.symbolNamed("Oversampling"), 1.0f);
  std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
  long block = 0;
  const std::string volume = plug.symbolNamed("Output Volume");
  for (auto _ : state) {
    if (gMoving) plug.setControl(volume, movingVolume(block));
    fill(inL, inR, block++);
    plug.runBlock(inL.data(), inR.data(), outL.data(), outR.data(), kFrames);
    benchmark::ClobberMemory();
  }
  report(state);
}

// "Quellbrand 1 (8-bit)" oversampled: the effect benchmark's own case.
void BM_EffectOversampled(benchmark::State& s) { effect(s, 37, true); }
void BM_Lv2Oversampled(benchmark::State& s) { plugin(s, 37, true); }
// The starting program on the same tone, and on silence as lv2bench runs
// the plug-in.
void BM_EffectStartingProgram(benchmark::State& s) { effect(s, 0, false); }
void BM_Lv2StartingProgram(benchmark::State& s) { plugin(s, 0, false); }
void BM_EffectVolumeMoving(benchmark::State& s) {
  gMoving = true;
  effect(s, 0, false);
  gMoving = false;
}
void BM_Lv2VolumeMoving(benchmark::State& s) {
  gMoving = true;
  plugin(s, 0, false);
  gMoving = false;
}
void BM_EffectSilence(benchmark::State& s) { effect(s, 0, false, true); }
void BM_Lv2Silence(benchmark::State& s) { plugin(s, 0, false, true); }
// The effect as lv2bench runs the plug-in: started afresh on the starting
// program, then 10 s of silence in blocks of 512 frames, timed from the
// first block to the last. The first blocks after a start cost more (the
// filters glide to their settings), and on a run this short that shows:
// lv2bench's figure is compared with this one.
constexpr long kFromStartFrames = 441000;
void BM_EffectSilenceFromStart(benchmark::State& state) {
  std::vector<double> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
  double* in[2] = {inL.data(), inR.data()};
  double* out[2] = {outL.data(), outR.data()};
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Harshbloom> plug(MakePlug());
    plug->RestorePreset(0);
    plug->SetBlockSize(kFrames);
    plug->SetSampleRate(kRate);
    plug->Reset();
    plug->OnActivate(true);
    state.ResumeTiming();
    for (long done = 0; done < kFromStartFrames; done += kFrames) {
      const long n = kFromStartFrames - done < kFrames ? kFromStartFrames - done : kFrames;
      plug->ProcessDoubleReplacing(in, out, static_cast<int>(n));
      benchmark::ClobberMemory();
    }
    state.PauseTiming();
    plug.reset();
    state.ResumeTiming();
  }
  state.counters["rt_factor"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFromStartFrames / kRate,
                         benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EffectOversampled);
BENCHMARK(BM_Lv2Oversampled);
BENCHMARK(BM_EffectStartingProgram);
BENCHMARK(BM_Lv2StartingProgram);
BENCHMARK(BM_EffectVolumeMoving);
BENCHMARK(BM_Lv2VolumeMoving);
BENCHMARK(BM_EffectSilence);
BENCHMARK(BM_Lv2Silence);
BENCHMARK(BM_EffectSilenceFromStart);

}  // namespace
