// What a block costs asleep, against a playing block of the same program,
// and what the block that wakes the engine costs.
//
//   nice -n -5 build-release/bench/dsp/sleep_bench
//
// Cases, at 48 kHz, blocks of 64 and 256 frames, a light program (0, as
// stored) and the heavy ones (35, 37 and 38 with oversampling on):
//   Asleep/<program>/<oversampled>/<frames>
//     two engines of the same program: one fed music throughout, the other
//     fed silence until it has fallen asleep. Each iteration runs 16 blocks
//     through each, the order alternating, and times both: the counters are
//     the median block times, playing_us and asleep_us, and their ratio
//     asleep_share (asleep / playing).
//   Waking/<program>/<oversampled>/<frames>
//     one engine put to sleep again and again (silence until it sleeps, not
//     timed), then the first block of music, timed, and a playing block
//     after it: waking_us and playing_us are their medians, waking_share
//     their ratio.
// Medians, because on a busy machine a block now and then waits for the
// processor, and such waits would otherwise decide the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "HarshbloomDisplays.h"
#include "HarshbloomEngine.h"
#include "programs/HarshbloomProgram.h"
#include "programs/ParameterTags.h"

namespace Tags = Rawnfield::Harshbloom;

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.141592653589793;
// The longest silence a program may need before it sleeps.
constexpr double kMostSilenceSeconds = 30.0;
// Blocks timed together, so that reading the clock weighs little even
// beside a sleeping block.
constexpr int kBatch = 16;

// An engine as a host runs it, its displays wanting the levels (the about
// page).
struct Player {
  Player(int program, bool oversampled, int frames) : outL(frames), outR(frames) {
    displays.setWanted(HarshbloomDisplays::kWantLevels);
    engine.reset(new HarshbloomEngine(&displays));
    engine->prepare(kRate, frames);
    engine->allowSleep(true);
    const Rawnfield::HarshbloomProgram& p =
        Rawnfield::HarshbloomProgram::getFactoryPrograms()[static_cast<size_t>(program)];
    engine->setRecord(p.getProgram());
    for (int i = 0; i < Tags::kNumProgramValues; ++i)
      engine->setValue(i, p.getParameterValue(static_cast<Tags::eParameterTags>(i)));
    if (oversampled) engine->setValue(Tags::kOversampling, 1.0);
  }
  void run(const double* l, const double* r) {
    engine->process(l, r, outL.data(), outR.data(), static_cast<int>(outL.size()));
  }
  // Silence until asleep; false when it never sleeps.
  bool sleep(const double* silence) {
    const long most = static_cast<long>(kMostSilenceSeconds * kRate) / static_cast<long>(outL.size());
    for (long k = 0; k < most && !engine->asleep(); ++k) run(silence, silence);
    return engine->asleep();
  }
  HarshbloomDisplays displays;
  std::unique_ptr<HarshbloomEngine> engine;
  std::vector<double> outL, outR;
};

// Two tones, a little noise and a slow swell, different on each side, one
// second of it, played round.
struct Music {
  Music() : l(static_cast<size_t>(kRate)), r(static_cast<size_t>(kRate)) {
    uint32_t noise = 1;
    for (size_t i = 0; i < l.size(); ++i) {
      const double s = static_cast<double>(i) / kRate;
      noise = noise * 1664525u + 1013904223u;
      const double n = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
      const double swell = 0.6 + 0.4 * std::sin(2.0 * kPi * 2.0 * s);
      l[i] = swell * (0.5 * std::sin(2.0 * kPi * 110.0 * s) + 0.2 * std::sin(2.0 * kPi * 1320.0 * s)) + n;
      r[i] = swell * (0.4 * std::sin(2.0 * kPi * 165.0 * s) + 0.2 * std::sin(2.0 * kPi * 990.0 * s)) - n;
    }
  }
  // The next block of frames.
  void next(int frames, const double*& left, const double*& right) {
    if (at + static_cast<size_t>(frames) > l.size()) at = 0;
    left = l.data() + at;
    right = r.data() + at;
    at += static_cast<size_t>(frames);
  }
  std::vector<double> l, r;
  size_t at = 0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double timeUs(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Asleep(benchmark::State& state) {
  const int program = static_cast<int>(state.range(0));
  const bool oversampled = state.range(1) != 0;
  const int frames = static_cast<int>(state.range(2));
  Player playing(program, oversampled, frames), sleeping(program, oversampled, frames);
  const std::vector<double> silence(static_cast<size_t>(frames), 0.0);
  Music music;
  const double *l = nullptr, *r = nullptr;
  // Both past their start: the playing one settled, the other asleep.
  for (int k = 0; k < 200; ++k) {
    music.next(frames, l, r);
    playing.run(l, r);
  }
  if (!sleeping.sleep(silence.data())) {
    state.SkipWithError("the program never sleeps");
    return;
  }
  std::vector<double> play, rest;
  const auto playBlocks = [&] {
    return timeUs([&] {
             for (int k = 0; k < kBatch; ++k) {
               music.next(frames, l, r);
               playing.run(l, r);
             }
           }) /
           kBatch;
  };
  const auto restBlocks = [&] {
    return timeUs([&] {
             for (int k = 0; k < kBatch; ++k) sleeping.run(silence.data(), silence.data());
           }) /
           kBatch;
  };
  bool playFirst = true;
  for (auto _ : state) {
    if (playFirst) {
      play.push_back(playBlocks());
      rest.push_back(restBlocks());
    } else {
      rest.push_back(restBlocks());
      play.push_back(playBlocks());
    }
    playFirst = !playFirst;
  }
  if (!sleeping.engine->asleep()) state.SkipWithError("the silent engine woke");
  const double p = median(play), s = median(rest);
  state.counters["playing_us"] = p;
  state.counters["asleep_us"] = s;
  state.counters["asleep_share"] = p > 0.0 ? s / p : 0.0;
}

void BM_Waking(benchmark::State& state) {
  const int program = static_cast<int>(state.range(0));
  const bool oversampled = state.range(1) != 0;
  const int frames = static_cast<int>(state.range(2));
  Player player(program, oversampled, frames);
  const std::vector<double> silence(static_cast<size_t>(frames), 0.0);
  Music music;
  const double *l = nullptr, *r = nullptr;
  std::vector<double> waking, play;
  for (auto _ : state) {
    state.PauseTiming();
    const bool slept = player.sleep(silence.data());
    state.ResumeTiming();
    if (!slept) {
      state.SkipWithError("the program never sleeps");
      return;
    }
    music.next(frames, l, r);
    waking.push_back(timeUs([&] { player.run(l, r); }));
    if (player.engine->asleep()) {
      state.SkipWithError("music did not wake the engine");
      return;
    }
    // A playing block of the same engine, for the ratio.
    music.next(frames, l, r);
    play.push_back(timeUs([&] { player.run(l, r); }));
  }
  const double w = median(waking), p = median(play);
  state.counters["waking_us"] = w;
  state.counters["playing_us"] = p;
  state.counters["waking_share"] = p > 0.0 ? w / p : 0.0;
}

void cases(benchmark::internal::Benchmark* b) {
  for (int frames : {64, 256}) {
    b->Args({0, 0, frames});
    for (int program : {35, 37, 38}) b->Args({program, 1, frames});
  }
  b->ArgNames({"program", "oversampled", "frames"});
}

BENCHMARK(BM_Asleep)->Apply(cases)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Waking)->Apply(cases)->Iterations(60)->Unit(benchmark::kMicrosecond);

}  // namespace
