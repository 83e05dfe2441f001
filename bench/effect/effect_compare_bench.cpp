// The whole effect's speed, as the real-time factor (seconds of audio per
// second of CPU time, the "rt_factor" counter), for one or two builds of it
// in the same process: today's (`new`, the effect_module built beside this
// program) and, when HB_BENCH_REFERENCE names another build's effect_module
// (see reference/build_reference.sh), that one as `old`; HB_BENCH_MODULE
// names another module to take as `new`. Each case runs
// old then new, so both see the same machine; add
// --benchmark_enable_random_interleaving=true --benchmark_repetitions=N
// to interleave the repetitions as well.
//
// Cases, at 48 kHz on a stereo signal of two tones:
//   EveryStage/<frames>    program 37 with every stage it leaves off on,
//                          oversampled, at blocks of 16, 64 and 512 frames;
//   Program/<p>            each factory program as stored, blocks of 64;
//   ProgramOversampled/<p> the same with oversampling switched on.
//
// With --check (and a reference) it runs no benchmark but both builds over
// every program (as stored and oversampled), the every-stage case, and
// settings that change mid-run, and programs chosen mid-run, and prints the
// largest difference between them (relative above 1).
// With --blocks=N it runs N blocks of 64 frames of the every-stage case on
// each build and nothing else, for counting instructions:
//   valgrind --tool=callgrind --toggle-collect=hbBenchProcess
//            build-release/bench/effect/effect_compare_bench --blocks=2000
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effect_builds.h"
#include "programs/ParameterTags.h"

namespace {

using effect_builds::Build;
using effect_builds::kRate;
using effect_builds::kSignalFrames;
using effect_builds::load;
using effect_builds::Signal;
using effect_builds::signal;

void run(benchmark::State& state, const Build* b, int program, int stages, int frames) {
  HbBenchEffect* e = b->create(kRate, frames);
  b->program(e, program, stages);
  const Signal& sig = signal();
  std::vector<double> outL(frames), outR(frames);
  double* out[2] = {outL.data(), outR.data()};
  int at = 0;
  for (auto _ : state) {
    if (at + frames > kSignalFrames) at = 0;
    double* in[2] = {const_cast<double*>(sig.left.data()) + at,
                     const_cast<double*>(sig.right.data()) + at};
    b->process(e, in, out, frames);
    benchmark::ClobberMemory();
    at += frames;
  }
  state.counters["rt_factor"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frames / kRate, benchmark::Counter::kIsRate);
  b->destroy(e);
}

// Largest difference between the two builds' outputs, relative above 1;
// non-finite values must sit in the same places.
struct Difference {
  void add(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
      if (std::memcmp(&a, &b, sizeof a) != 0) worst = INFINITY;
      return;
    }
    const double scale = std::max(1.0, std::fabs(a));
    worst = std::max(worst, std::fabs(a - b) / scale);
  }
  double worst = 0.0;
};

// One run of both builds: `change` may set parameters before block k, and
// `choose` a program (-1: none), chosen as the editor chooses one while the
// blocks run. Each build is prepared for blocks of `frames`.
template <class Change>
double compare(const Build& a, const Build& b, int program, int stages, int frames, int blocks,
               Change change, int (*choose)(int k) = nullptr) {
  HbBenchEffect* ea = a.create(kRate, frames);
  HbBenchEffect* eb = b.create(kRate, frames);
  a.program(ea, program, stages);
  b.program(eb, program, stages);
  const Signal& sig = signal();
  std::vector<double> la(frames), ra(frames), lb(frames), rb(frames);
  double* oa[2] = {la.data(), ra.data()};
  double* ob[2] = {lb.data(), rb.data()};
  Difference d;
  int at = 0;
  for (int k = 0; k < blocks; ++k) {
    change(k, [&](int tag, double v) {
      a.parameter(ea, tag, v);
      b.parameter(eb, tag, v);
    });
    const int next = choose ? choose(k) : -1;
    if (next >= 0) {
      a.program(ea, next, kHbAsStored);
      b.program(eb, next, kHbAsStored);
    }
    if (at + frames > kSignalFrames) at = 0;
    // Louder stretches too, so that the stages clip.
    std::vector<double> il(frames), ir(frames);
    const double level = 1.0 + 3.0 * ((k / 50) % 2);
    for (int i = 0; i < frames; ++i) {
      il[i] = level * sig.left[at + i];
      ir[i] = level * sig.right[at + i];
    }
    double* in[2] = {il.data(), ir.data()};
    a.process(ea, in, oa, frames);
    b.process(eb, in, ob, frames);
    for (int i = 0; i < frames; ++i) {
      d.add(la[i], lb[i]);
      d.add(ra[i], rb[i]);
    }
    at += frames;
  }
  a.destroy(ea);
  b.destroy(eb);
  return d.worst;
}

void runBlocks(const Build& b, int blocks) {
  HbBenchEffect* e = b.create(kRate, 64);
  b.program(e, 37, kHbEveryStage);
  const Signal& sig = signal();
  std::vector<double> outL(64), outR(64);
  double* out[2] = {outL.data(), outR.data()};
  for (int k = 0, at = 0; k<blocks; ++k, at = at + 128> kSignalFrames ? 0 : at + 64) {
    double* in[2] = {const_cast<double*>(sig.left.data()) + at,
                     const_cast<double*>(sig.right.data()) + at};
    b.process(e, in, out, 64);
  }
  b.destroy(e);
}

// Blocks of 4096 frames (which today's engine takes in pieces): every
// program as stored and oversampled, and the every-stage case.
double checkLongBlocks(const Build& a, const Build& b) {
  const auto none = [](int, auto) {};
  double worst = 0.0;
  const int programs = a.programCount();
  for (int p = 0; p < programs; ++p) {
    const double d = compare(a, b, p, kHbAsStored, 4096, 12, none);
    const double o = compare(a, b, p, kHbOversampled, 4096, 12, none);
    if (d != 0.0 || o != 0.0)
      std::printf("program %2d in blocks of 4096: %.3g, oversampled: %.3g\n", p, d, o);
    worst = std::max(worst, std::max(d, o));
  }
  const double e = compare(a, b, 37, kHbEveryStage, 4096, 12, none);
  std::printf("every stage, 4096 frames: %.3g\n", e);
  worst = std::max(worst, e);
  std::printf("every program in blocks of 4096: %.3g\n", worst);
  return worst;
}

int check(const Build& a, const Build& b) {
  namespace Tags = Rawnfield::Harshbloom;
  const auto none = [](int, auto) {};
  double worst = checkLongBlocks(a, b);
  const int programs = a.programCount();
  for (int p = 0; p < programs; ++p) {
    const double d = compare(a, b, p, kHbAsStored, 64, 400, none);
    const double o = compare(a, b, p, kHbOversampled, 64, 400, none);
    worst = std::max(worst, std::max(d, o));
    std::printf("program %2d: %.3g, oversampled: %.3g\n", p, d, o);
  }
  for (int frames : {16, 64, 512}) {
    const double d = compare(a, b, 37, kHbEveryStage, frames, 25600 / frames, none);
    worst = std::max(worst, d);
    std::printf("every stage, %d frames: %.3g\n", frames, d);
  }
  // Settings of the oversampled stages moving between blocks, and
  // oversampling switched.
  for (int p : {0, 37, 74}) {
    const double d = compare(a, b, p, kHbAsStored, 64, 600, [](int k, auto set) {
      if (k % 40 == 10) set(Tags::kSaturation, (k / 40) % 3 == 0 ? 0.0 : 0.1 * (k % 7));
      if (k % 90 == 45) set(Tags::kLimiterMode, (k / 90) % 2 ? 0.0 : 1.0);
      if (k % 150 == 149) set(Tags::kOversampling, (k / 150) % 2 ? 1.0 : 0.0);
      if (k % 70 == 20) set(Tags::kSaturationMode, 0.25 * ((k / 70) % 5));
    });
    worst = std::max(worst, d);
    std::printf("program %d, settings moving: %.3g\n", p, d);
  }
  // Long blocks with switches, glides and the rate reducer moving between
  // them (a unit's switch ramp, a filter's glide and the bypass's fade
  // cross the pieces such blocks are taken in).
  for (int p : {11, 37, 74}) {
    const double d = compare(a, b, p, kHbAsStored, 4096, 48, [](int k, auto set) {
      set(Tags::kBypassFX, k % 12 == 5 ? 1.0 : 0.0);
      if (k % 5 == 1) set(Tags::kSubBandProcOnOff, (k / 5) % 2 ? 0.0 : 1.0);
      if (k % 7 == 2) set(Tags::kFilterOnOff, (k / 7) % 2 ? 0.0 : 1.0);
      if (k % 3 == 0) set(Tags::kFilterCutoff, 0.2 + 0.07 * (k % 9));
      if (k % 4 == 3) set(Tags::kSampleRate, 0.3 + 0.1 * (k % 6));
      if (k % 9 == 4) set(Tags::kDistortionOnOff, (k / 9) % 2 ? 1.0 : 0.0);
      if (k % 6 == 2) set(Tags::kSubBandCutoff, 0.1 + 0.1 * (k % 5));
      if (k % 8 == 6) set(Tags::kOversampling, (k / 8) % 2 ? 1.0 : 0.0);
      if (k % 10 == 7) set(Tags::kDumpExpand, 0.1 * (k % 7));
    });
    worst = std::max(worst, d);
    std::printf("program %d in blocks of 4096, settings moving: %.3g\n", p, d);
  }
  // Programs chosen while the blocks run: the old fades out, the chain
  // settles, the new fades in.
  for (int frames : {64, 512, 4096}) {
    static int sFrames;
    sFrames = frames;
    const double d = compare(a, b, 37, kHbAsStored, frames, 96000 / frames, none, [](int k) {
      const int every = sFrames < 9600 ? 9600 / sFrames : 1;
      return k > 0 && k % every == 0 ? (37 + 13 * (k / every)) % 90 : -1;
    });
    worst = std::max(worst, d);
    std::printf("programs chosen while playing, %d frames: %.3g\n", frames, d);
  }
  std::printf("largest difference: %.3g\n", worst);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Build> builds;
  Build b;
  if (const char* ref = std::getenv("HB_BENCH_REFERENCE")) {
    if (!load(ref, "old", b)) return 1;
    builds.push_back(b);
  }
  const char* own = std::getenv("HB_BENCH_MODULE");
  if (!load(own ? own : HB_EFFECT_MODULE, "new", b)) return 1;
  builds.push_back(b);

  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) {
      if (builds.size() < 2) {
        std::fprintf(stderr, "--check needs HB_BENCH_REFERENCE\n");
        return 1;
      }
      return check(builds[0], builds[1]);
    }
    if (std::strncmp(argv[i], "--blocks=", 9) == 0) {
      for (const Build& build : builds) runBlocks(build, std::atoi(argv[i] + 9));
      return 0;
    }
  }

  for (int frames : {16, 64, 512})
    for (const Build& build : builds)
      benchmark::RegisterBenchmark(
          ("EveryStage/" + std::to_string(frames) + "/" + build.name).c_str(),
          [&build, frames](benchmark::State& s) { run(s, &build, 37, kHbEveryStage, frames); });
  const int programs = builds.back().programCount();
  for (int p = 0; p < programs; ++p)
    for (const Build& build : builds)
      benchmark::RegisterBenchmark(
          ("Program/" + std::to_string(p) + "/" + build.name).c_str(),
          [&build, p](benchmark::State& s) { run(s, &build, p, kHbAsStored, 64); });
  for (int p = 0; p < programs; ++p)
    for (const Build& build : builds)
      benchmark::RegisterBenchmark(
          ("ProgramOversampled/" + std::to_string(p) + "/" + build.name).c_str(),
          [&build, p](benchmark::State& s) { run(s, &build, p, kHbOversampled, 64); });

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
