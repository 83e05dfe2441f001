// The heavy programs and every program oversampled, today's effect against
// an older build of it in the same process, block by block.
//
//   bench/effect/reference/build_reference.sh <commit> /tmp/hb-reference Release
//   export HB_BENCH_REFERENCE=/tmp/hb-reference/build/effect_module.so
//   build-release/bench/dsp/heavy_programs_bench
//
// Cases, at 48 kHz on a stereo signal of two tones, with oversampling on:
//   Heavy/<program>/<frames>  programs 35, 37 and 38, blocks of 64, 256 and
//                             1024 frames;
//   EveryProgram/<frames>     each factory program in turn (one program per
//                             iteration, its first blocks not timed).
// Each iteration runs a block through each build, the order alternating,
// and times each block: both see the same machine at the same moment. The
// counters are the median block times, old_us and new_us (for
// EveryProgram the sum over the programs of each one's median), and
// speedup = old / new: medians, because on a busy machine a block now and
// then waits for the processor, and such waits would otherwise decide the
// ratio.
//
// With --check it runs no benchmark but both builds over every program as
// stored and oversampled, at blocks of 64, 256 and 1024 frames, and prints
// the largest absolute difference between their outputs; the exit status
// is 1 when it is above 1e-9.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effect_builds.h"

namespace {

constexpr double kBound = 1e-9;

using effect_builds::Build;
using effect_builds::kRate;
using effect_builds::kSignalFrames;
using effect_builds::load;
using effect_builds::Signal;
using effect_builds::signal;

// One build's effect with its program and its own copy of the input.
struct Player {
  Player(const Build& b, int program, int stages, int frames)
      : build(b), frames(frames), inL(frames), inR(frames), outL(frames), outR(frames) {
    effect = b.create(kRate, frames);
    b.program(effect, program, stages);
  }
  ~Player() { build.destroy(effect); }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Block k of the signal (level times louder), through the effect.
  void block(long k, double level = 1.0) {
    const Signal& s = signal();
    const long at = (k * frames) % (kSignalFrames - frames);
    for (int i = 0; i < frames; ++i) {
      inL[i] = level * s.left[at + i];
      inR[i] = level * s.right[at + i];
    }
    double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {outL.data(), outR.data()};
    build.process(effect, in, out, frames);
  }
  // The time of block k, in seconds.
  double timed(long k) {
    const auto t0 = std::chrono::steady_clock::now();
    block(k);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }

  const Build& build;
  const int frames;
  HbBenchEffect* effect = nullptr;
  std::vector<double> inL, inR, outL, outR;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Block times of both builds.
struct Times {
  std::vector<double> old, fresh;
};

// Both builds' blocks in turn, the order alternating.
void alternate(Player& a, Player& b, long k, Times& t) {
  if (k % 2 == 0) {
    t.old.push_back(a.timed(k));
    t.fresh.push_back(b.timed(k));
  } else {
    t.fresh.push_back(b.timed(k));
    t.old.push_back(a.timed(k));
  }
}

void report(benchmark::State& state, double old, double fresh) {
  state.counters["old_us"] = 1e6 * old;
  state.counters["new_us"] = 1e6 * fresh;
  state.counters["speedup"] = fresh > 0.0 ? old / fresh : 0.0;
}

constexpr int kWarmBlocks = 64;

// Both builds with the program, through their first blocks untimed.
struct Pair {
  Pair(const Build& old, const Build& fresh, int program, int frames)
      : a(old, program, kHbOversampled, frames), b(fresh, program, kHbOversampled, frames) {
    for (long k = 0; k < kWarmBlocks; ++k) {
      a.block(k);
      b.block(k);
    }
  }
  Player a, b;
};

void heavy(benchmark::State& state, const Build* old, const Build* fresh, int program,
           int frames) {
  Pair p(*old, *fresh, program, frames);
  Times t;
  long k = kWarmBlocks;
  for (auto _ : state) alternate(p.a, p.b, k++, t);
  report(state, median(t.old), median(t.fresh));
}

// One program per iteration: made, warmed, then a fixed number of timed
// blocks.
void everyProgram(benchmark::State& state, const Build* old, const Build* fresh, int frames) {
  const int programs = fresh->programCount();
  const long timedBlocks = 16384 / frames + 8;
  double oldSum = 0.0, freshSum = 0.0;
  int program = 0;
  for (auto _ : state) {
    Pair p(*old, *fresh, program, frames);
    Times t;
    for (long k = 0; k < timedBlocks; ++k) alternate(p.a, p.b, kWarmBlocks + k, t);
    oldSum += median(t.old);
    freshSum += median(t.fresh);
    program = (program + 1) % programs;
  }
  report(state, oldSum / programs, freshSum / programs);
}

// The largest absolute difference between the builds' outputs.
double compare(const Build& old, const Build& fresh, int program, int stages, int frames) {
  Player a(old, program, stages, frames);
  Player b(fresh, program, stages, frames);
  const long blocks = 25600 / frames + 4;
  double worst = 0.0;
  for (long k = 0; k < blocks; ++k) {
    const double level = 1.0 + 3.0 * ((k * frames / 3200) % 2);
    a.block(k, level);
    b.block(k, level);
    const auto add = [&worst](double x, double y) {
      // Non-finite output (none is expected) must sit in the same places.
      if (!std::isfinite(x) || !std::isfinite(y)) {
        if (std::memcmp(&x, &y, sizeof x) != 0) worst = INFINITY;
        return;
      }
      worst = std::max(worst, std::fabs(x - y));
    };
    for (int i = 0; i < frames; ++i) {
      add(a.outL[i], b.outL[i]);
      add(a.outR[i], b.outR[i]);
    }
  }
  return worst;
}

int check(const Build& old, const Build& fresh) {
  double worst = 0.0;
  const int programs = fresh.programCount();
  for (int frames : {64, 256, 1024}) {
    double stored = 0.0, oversampled = 0.0;
    int worstProgram = 0;
    for (int p = 0; p < programs; ++p) {
      stored = std::max(stored, compare(old, fresh, p, kHbAsStored, frames));
      const double o = compare(old, fresh, p, kHbOversampled, frames);
      if (o > oversampled) worstProgram = p;
      oversampled = std::max(oversampled, o);
    }
    std::printf("%4d frames: as stored %.3g, oversampled %.3g (program %d)\n", frames, stored,
                oversampled, worstProgram);
    worst = std::max(worst, std::max(stored, oversampled));
  }
  std::printf("largest difference: %.3g (bound %.0e)\n", worst, kBound);
  return worst <= kBound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  static Build old, fresh;
  const char* ref = std::getenv("HB_BENCH_REFERENCE");
  if (!ref) {
    std::fprintf(stderr, "HB_BENCH_REFERENCE must name the older build's effect_module\n");
    return 2;
  }
  if (!load(ref, "old", old, false) || !load(HB_EFFECT_MODULE, "new", fresh, false)) return 2;

  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--check") == 0) return check(old, fresh);

  for (int program : {35, 37, 38})
    for (int frames : {64, 256, 1024})
      benchmark::RegisterBenchmark(
          ("Heavy/" + std::to_string(program) + "/" + std::to_string(frames)).c_str(),
          [program, frames](benchmark::State& s) { heavy(s, &old, &fresh, program, frames); });
  for (int frames : {64, 256, 1024})
    benchmark::RegisterBenchmark(("EveryProgram/" + std::to_string(frames)).c_str(),
                                 [frames](benchmark::State& s) {
                                   everyProgram(s, &old, &fresh, frames);
                                 })
        ->Iterations(fresh.programCount());

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
