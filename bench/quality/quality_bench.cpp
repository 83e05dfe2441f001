// What Alias-free costs against Classic with oversampling on, through the
// engine's block, and that silence still sleeps in Alias-free.
//
//   nice -n -5 build-release/bench/quality/quality_bench
//
// Cases, blocks of 256 frames, the heaviest factory programs (35, 37, 38)
// with oversampling on:
//   Cost/<program>/<rate>
//     two engines of the program fed the same music, one Classic, one
//     Alias-free; each iteration runs 16 blocks through each, the order
//     alternating. Counters: the median block times classic_us and
//     aliasfree_us, and their ratio (aliasfree / classic).
//   Asleep/<program>
//     an Alias-free engine fed music against one fed silence until asleep
//     (48 kHz): playing_us, asleep_us and asleep_share.
// Medians, so that a block that waits for the processor now and then on
// a busy machine does not decide the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "HarshbloomEngine.h"
#include "programs/HarshbloomProgram.h"
#include "programs/ParameterTags.h"

namespace Tags = Rawnfield::Harshbloom;

namespace {

constexpr int kFrames = 256;
constexpr int kBatch = 16;
constexpr double kPi = 3.141592653589793;

struct Player {
  Player(int program, int quality, double rate) : outL(kFrames), outR(kFrames) {
    engine.reset(new HarshbloomEngine());
    engine->setQuality(quality);
    engine->prepare(rate, kFrames);
    engine->allowSleep(true);
    const Rawnfield::HarshbloomProgram& p =
        Rawnfield::HarshbloomProgram::getFactoryPrograms()[static_cast<size_t>(program)];
    engine->setRecord(p.getProgram());
    for (int i = 0; i < Tags::kNumProgramValues; ++i)
      engine->setValue(i, p.getParameterValue(static_cast<Tags::eParameterTags>(i)));
    engine->setValue(Tags::kOversampling, 1.0);
  }
  void run(const double* l, const double* r) {
    engine->process(l, r, outL.data(), outR.data(), kFrames);
  }
  std::unique_ptr<HarshbloomEngine> engine;
  std::vector<double> outL, outR;
};

// A few partials that move, so that nothing settles into a pattern: a
// second of them worked out beforehand and played round, so that the timed
// blocks hold the engines' work alone (the sines would add the same to
// both sides and shrink the ratio).
struct Music {
  explicit Music(double rate) {
    const long total = static_cast<long>(rate) / kFrames * kFrames;
    bankL.resize(static_cast<size_t>(total));
    bankR.resize(static_cast<size_t>(total));
    for (long i = 0; i < total; ++i) {
      const double t = static_cast<double>(i) / rate;
      bankL[static_cast<size_t>(i)] = 0.3 * std::sin(2 * kPi * 110 * t) +
                                      0.2 * std::sin(2 * kPi * 1375 * t) +
                                      0.1 * std::sin(2 * kPi * 5200 * t * (1 + 0.01 * std::sin(t)));
      bankR[static_cast<size_t>(i)] = 0.9 * bankL[static_cast<size_t>(i)];
    }
  }
  void next() {
    if (at + kFrames > bankL.size()) at = 0;
    l = bankL.data() + at;
    r = bankR.data() + at;
    at += kFrames;
  }
  const double* l = nullptr;
  const double* r = nullptr;
  std::vector<double> bankL, bankR;
  size_t at = 0;
};

double median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class F>
double timeBatch(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int b = 0; b < kBatch; ++b) f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / kBatch;
}

void Cost(benchmark::State& state) {
  const int program = static_cast<int>(state.range(0));
  const double rate = static_cast<double>(state.range(1));
  Player classic(program, HarshbloomEngine::kClassic, rate);
  Player aliasFree(program, HarshbloomEngine::kAliasFree, rate);
  Music music(rate);
  for (int i = 0; i < 200; ++i) {  // past the fades and glides of a new engine
    music.next();
    classic.run(music.l, music.r);
    aliasFree.run(music.l, music.r);
  }
  std::vector<double> c, a;
  bool flip = false;
  for (auto _ : state) {
    const auto runClassic = [&] {
      return timeBatch([&] {
        music.next();
        classic.run(music.l, music.r);
      });
    };
    const auto runAliasFree = [&] {
      return timeBatch([&] {
        music.next();
        aliasFree.run(music.l, music.r);
      });
    };
    if (flip) {
      a.push_back(runAliasFree());
      c.push_back(runClassic());
    } else {
      c.push_back(runClassic());
      a.push_back(runAliasFree());
    }
    flip = !flip;
  }
  const double mc = median(c), ma = median(a);
  state.counters["classic_us"] = mc;
  state.counters["aliasfree_us"] = ma;
  state.counters["ratio"] = mc > 0.0 ? ma / mc : 0.0;
}

void Asleep(benchmark::State& state) {
  const int program = static_cast<int>(state.range(0));
  const double rate = 48000.0;
  Player playing(program, HarshbloomEngine::kAliasFree, rate);
  Player sleeping(program, HarshbloomEngine::kAliasFree, rate);
  Music music(rate);
  std::vector<double> silence(kFrames, 0.0);
  for (long i = 0; i < static_cast<long>(30.0 * rate / kFrames) && !sleeping.engine->asleep(); ++i)
    sleeping.run(silence.data(), silence.data());
  if (!sleeping.engine->asleep()) {
    state.SkipWithError("the engine did not fall asleep on silence");
    return;
  }
  std::vector<double> p, s;
  for (auto _ : state) {
    p.push_back(timeBatch([&] {
      music.next();
      playing.run(music.l, music.r);
    }));
    s.push_back(timeBatch([&] { sleeping.run(silence.data(), silence.data()); }));
  }
  const double mp = median(p), ms = median(s);
  state.counters["playing_us"] = mp;
  state.counters["asleep_us"] = ms;
  state.counters["asleep_share"] = mp > 0.0 ? ms / mp : 0.0;
}

}  // namespace

BENCHMARK(Cost)->ArgsProduct({{35, 37, 38}, {44100, 48000}})->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(Asleep)->Arg(38)->Iterations(60)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
