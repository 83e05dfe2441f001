// What a program change costs the audio thread, and what a moving control
// costs it: at 48 kHz, blocks of 64 frames, every program with its 8x
// oversampling on, over random changes among the 90 factory programs.
//
// Blocks are timed in processor time of the thread that runs them, so that
// a busy machine preempting it adds nothing; the threaded case times them
// on the clock, as any wait of the audio thread would count there.
//
// For each change: the block in which the new program is taken in (for a
// state restored or a program file set through the patch parameter, the
// first block after the host handed it over; for the effect as the
// standalone drives it, the first block after the change was made between
// blocks), and the dearest block until the change is over (its fade-in
// done), each against the median steady block of the new program measured
// after it. A threaded case runs the standalone's audio callback at its
// real pace while its main thread changes programs, and takes the dearest
// callback of each change, any wait included.
// Then a control port moving every block against steady ports, beside
// the same parameter moved in the effect itself as its editor moves it in
// the standalone (what the parameter's own change costs the chain).
// Then the dearest block of the plug-in's changes in microseconds and as a
// share of the period, with a worker, without one and with one that
// refuses every job; last, what deactivate() and activate() cost and
// allocate.
//
// Prints one table; bench/lv2/change.sh runs it and keeps its figures.
//   build/bench/lv2/change_bench [changes] [seed]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Harshbloom.h"
#include "HarshbloomLv2.h"
#include "alloc_probe.h"
#include "effect_reference.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
constexpr int kFrames = 64;
// Blocks a change may take at most: its settling's cap at eight times the
// pace, the fades, and some more.
constexpr int kChangeBlocks = static_cast<int>(0.75 / 8 * kRate / kFrames) + 16;
constexpr int kSteadyBlocks = 96;
constexpr int kParamsOffset = 9296;

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return v[std::min(i, v.size() - 1)];
}

// Two tones, 110 Hz and 165 Hz, from frame `at`.
struct Tone {
  std::vector<float> l = std::vector<float>(kFrames), r = std::vector<float>(kFrames);
  std::vector<double> dl = std::vector<double>(kFrames), dr = std::vector<double>(kFrames);
  long at = 0;
  void next() {
    for (int i = 0; i < kFrames; ++i) {
      const double t = static_cast<double>(at + i) / kRate;
      dl[i] = 0.5 * std::sin(2.0 * M_PI * 110.0 * t);
      dr[i] = 0.4 * std::sin(2.0 * M_PI * 165.0 * t);
      l[i] = static_cast<float>(dl[i]);
      r[i] = static_cast<float>(dr[i]);
    }
    at += kFrames;
  }
};

// What one kind of change cost, change by change.
struct Costs {
  std::vector<double> first, worst;  // over the new program's steady block
  std::vector<double> firstUs, worstUs, steadyUs;
  void add(double firstSeconds, double worstSeconds, double steadySeconds) {
    first.push_back(firstSeconds / steadySeconds);
    worst.push_back(worstSeconds / steadySeconds);
    firstUs.push_back(1e6 * firstSeconds);
    worstUs.push_back(1e6 * worstSeconds);
    steadyUs.push_back(1e6 * steadySeconds);
  }
};

void row(const char* what, const Costs& c) {
  std::printf("%-44s %7.2f %7.2f %7.2f   %7.2f %7.2f %7.2f   %7.1f %7.1f\n", what, median(c.first),
              percentile(c.first, 0.9), *std::max_element(c.first.begin(), c.first.end()),
              median(c.worst), percentile(c.worst, 0.9),
              *std::max_element(c.worst.begin(), c.worst.end()), median(c.firstUs),
              median(c.steadyUs));
}

// A block source the cases share: runs one block, returns its seconds.
using RunBlock = std::function<double()>;

// The blocks of one change: those until the change is over (the first
// carries it), then the new program's steady ones.
struct ChangeBlocks {
  std::vector<double> during, steady;
};

ChangeBlocks recordChange(const RunBlock& block) {
  ChangeBlocks c;
  for (int b = 0; b < kChangeBlocks; ++b) c.during.push_back(block());
  // Settled and faded in long since: the new program's own cost.
  for (int b = 0; b < 200; ++b) block();
  for (int b = 0; b < kSteadyBlocks; ++b) c.steady.push_back(block());
  return c;
}

// A case run `runs` times over the same changes from the same start: each
// block's cost is its least over the runs, so that what the machine did
// meanwhile (another program on the same core) drops out. The block the
// change is taken in is `takenAt` blocks after the one that carried it.
Costs repeated(int runs, int takenAt, const std::function<std::vector<ChangeBlocks>()>& run) {
  std::vector<ChangeBlocks> least = run();
  for (int r = 1; r < runs; ++r) {
    const std::vector<ChangeBlocks> again = run();
    for (size_t c = 0; c < least.size() && c < again.size(); ++c) {
      for (size_t b = 0; b < least[c].during.size(); ++b)
        least[c].during[b] = std::min(least[c].during[b], again[c].during[b]);
      for (size_t b = 0; b < least[c].steady.size(); ++b)
        least[c].steady[b] = std::min(least[c].steady[b], again[c].steady[b]);
    }
  }
  Costs costs;
  for (const ChangeBlocks& c : least) {
    const double first = c.during[static_cast<size_t>(takenAt)];
    const double worst = *std::max_element(c.during.begin() + takenAt, c.during.end());
    costs.add(first, worst, median(c.steady));
  }
  return costs;
}

std::vector<int> randomChanges(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, Harshbloom::kNumPresets - 1);
  std::vector<int> programs;
  int last = -1;
  while (static_cast<int>(programs.size()) < count) {
    const int p = pick(rng);
    if (p == last) continue;
    programs.push_back(p);
    last = p;
  }
  return programs;
}

// The factory programs with oversampling on, as the effect's states.
std::vector<std::string> oversampledStates() {
  std::vector<std::string> states;
  std::unique_ptr<Harshbloom> fx(MakePlug());
  for (int p = 0; p < Harshbloom::kNumPresets; ++p) {
    fx->RestorePreset(p);
    fx->SetParameterFromGUI(Tags::kOversampling, 1.0);
    ByteChunk chunk;
    fx->SerializeState(&chunk);
    states.emplace_back(reinterpret_cast<const char*>(chunk.GetBytes()), chunk.Size());
  }
  return states;
}

lv2host::Features pluginFeatures() {
  lv2host::Features f;
  f.maxBlock = 1024;
  return f;
}

// How the host treats the plug-in's worker.
struct Host {
  const char* name;
  bool worker = true;             // offers one, served between blocks
  bool refuse = false;            // schedule_work refuses every job
};

// The plug-in playing the tone, each program given by `change` between two
// blocks.
std::vector<ChangeBlocks> pluginChanges(const std::vector<int>& programs,
                                        const std::function<void(lv2host::Instance&, int)>& change,
                                        const Host& host = Host{"worker"}) {
  lv2host::Features features = pluginFeatures();
  features.worker = host.worker;
  lv2host::Instance plug(kRate, features);
  lv2host::WorkerScript script;
  script.refuse = host.refuse;
  plug.scriptWorker(script);
  Tone tone;
  std::vector<float> outL(kFrames), outR(kFrames);
  const RunBlock block = [&] {
    tone.next();
    plug.runBlock(tone.l.data(), tone.r.data(), outL.data(), outR.data(), kFrames);
    return plug.audioSecondsInLastBlock();
  };
  for (int b = 0; b < 400; ++b) block();
  std::vector<ChangeBlocks> changes;
  for (int p : programs) {
    change(plug, p);
    changes.push_back(recordChange(block));
    plug.takeMessages();
  }
  return changes;
}

// Each program as a host restores a saved state: the effect's state alone
// (the host here leaves its ports as they are).
std::vector<ChangeBlocks> pluginRestores(const std::vector<int>& programs,
                                         const std::vector<std::string>& states,
                                         const Host& host = Host{"worker"}) {
  lv2host::Instance source(kRate, pluginFeatures());
  const std::vector<StateProp> saved = savedProps(source);
  StateProp state = saved[largestProp(saved)];
  return pluginChanges(programs, [&](lv2host::Instance& plug, int p) {
    state.value = states[static_cast<size_t>(p)];
    if (restoreProps(plug, {state}) != LV2_STATE_SUCCESS) std::fprintf(stderr, "refused %d\n", p);
  }, host);
}

// Each program as a program file through the patch parameter: read on the
// worker after the block that carried it, taken in the block after.
std::vector<std::string> programFiles(TempDir& dir) {
  std::vector<std::string> files;
  for (int p = 0; p < Harshbloom::kNumPresets; ++p) {
    EffectReference maker(kRate, p);
    maker.effect().SetParameterFromGUI(Tags::kOversampling, 1.0);
    files.push_back(dir.path("program" + std::to_string(p) + ".rn"));
    maker.effect().saveProgramFile(files.back());
  }
  return files;
}

std::vector<ChangeBlocks> pluginProgramFiles(const std::vector<int>& programs,
                                             const std::vector<std::string>& files,
                                             const Host& host = Host{"worker"}) {
  const std::string property = lv2host::World::get().writableParameter("program");
  return pluginChanges(programs, [&](lv2host::Instance& plug, int p) {
    plug.sendPatchSetPath(property, files[static_cast<size_t>(p)]);
  }, host);
}

// Each program chosen in the editor (a factory program by its number).
std::vector<ChangeBlocks> pluginChosen(const std::vector<int>& programs, const Host& host) {
  return pluginChanges(programs, [&](lv2host::Instance& plug, int p) {
    plug.sendPatchSetInt(HarshbloomLv2::kProgramUri, p);
  }, host);
}

// The dearest block of a change in the plug-in, from the block that carries
// it until its fade-in is done, against the period of a 64-frame block at
// 48 kHz, with and without a worker and with a worker whose schedule_work
// refuses. Without a usable worker a program chosen or a file is refused
// (said on the log and to the editor): that block's cost is the refusal's.
void periodRows(const std::vector<int>& programs, const std::vector<std::string>& states,
                const std::vector<std::string>& files, int runs) {
  const double periodUs = 1e6 * kFrames / kRate;
  std::printf("\nThe dearest block of a change against the period (%.1f microseconds at %d frames, "
              "%.0f Hz)\n", periodUs, kFrames, kRate);
  std::printf("%-44s %23s   %23s\n", "", "microseconds", "% of the period");
  std::printf("%-44s %7s %7s %7s   %7s %7s %7s\n", "plug-in change, host's worker", "median",
              "p90", "worst", "median", "p90", "worst");
  const Host hosts[] = {{"worker"}, {"no worker", false, false}, {"schedule refused", true, true}};
  for (const Host& host : hosts) {
    const struct {
      const char* what;
      std::function<std::vector<ChangeBlocks>()> run;
    } kinds[] = {
        {"state restored", [&] { return pluginRestores(programs, states, host); }},
        {"program file", [&] { return pluginProgramFiles(programs, files, host); }},
        {"program chosen", [&] { return pluginChosen(programs, host); }},
    };
    for (const auto& kind : kinds) {
      const Costs c = repeated(runs, 0, kind.run);
      const std::string what = std::string(kind.what) + ", " + host.name;
      const double med = median(c.worstUs), p90 = percentile(c.worstUs, 0.9),
                   worst = *std::max_element(c.worstUs.begin(), c.worstUs.end());
      std::printf("%-44s %7.1f %7.1f %7.1f   %7.2f %7.2f %7.2f\n", what.c_str(), med, p90, worst,
                  100.0 * med / periodUs, 100.0 * p90 / periodUs, 100.0 * worst / periodUs);
    }
  }
}

// deactivate() and activate() of a plug-in that has played and changed
// programs: their time on the calling thread's clock and processor, and the
// allocations they make.
void activateRows() {
  lv2host::Instance plug(kRate, pluginFeatures());
  const std::vector<int> presets = presetPrograms();
  Tone tone;
  std::vector<float> outL(kFrames), outR(kFrames);
  std::vector<double> offUs, onUs, offCpuUs, onCpuUs;
  long offAllocs = 0, onAllocs = 0;
  const int rounds = 60;
  for (int r = 0; r < rounds; ++r) {
    plug.applyPreset(presetOf(presets[static_cast<size_t>(r * 7) % presets.size()]));
    for (int b = 0; b < 200; ++b) {
      tone.next();
      plug.runBlock(tone.l.data(), tone.r.data(), outL.data(), outR.data(), kFrames);
    }
    for (int step = 0; step < 2; ++step) {
      long allocs = 0;
      double us = 0.0, cpuUs = 0.0;
      {
        AllocationProbe probe;
        const double cpu = lv2host::threadSeconds();
        const Clock::time_point t = Clock::now();
        if (step == 0) plug.deactivate();
        else plug.activate();
        us = 1e6 * seconds(t, Clock::now());
        cpuUs = 1e6 * (lv2host::threadSeconds() - cpu);
        allocs = probe.count();
      }
      (step == 0 ? offUs : onUs).push_back(us);
      (step == 0 ? offCpuUs : onCpuUs).push_back(cpuUs);
      (step == 0 ? offAllocs : onAllocs) += allocs;
    }
  }
  std::printf("\ndeactivate() and activate() after playing, %d times; microseconds     %7s %7s "
              "%7s   %s\n", rounds, "median", "p90", "worst", "allocations");
  const auto line = [](const char* what, const std::vector<double>& us, long allocs) {
    std::printf("%-70s %7.1f %7.1f %7.1f   %ld\n", what, median(us), percentile(us, 0.9),
                *std::max_element(us.begin(), us.end()), allocs);
  };
  line("  deactivate(), clock", offUs, offAllocs);
  line("  deactivate(), processor", offCpuUs, offAllocs);
  line("  activate(), clock", onUs, onAllocs);
  line("  activate(), processor", onCpuUs, onAllocs);
  if (!AllocationProbe::countsMalloc()) std::printf("  (malloc not counted in this build)\n");
}

// The effect as the standalone program drives it: blocks without a lock, of
// at most 1024 frames prepared; the change made between blocks by
// `change`.
std::vector<ChangeBlocks> effectChanges(const std::vector<int>& programs,
                                        const std::function<void(Harshbloom&, int)>& change) {
  std::unique_ptr<Harshbloom> fx(MakePlug());
  fx->SetSampleRate(kRate);
  fx->SetBlockSize(1024);
  fx->Reset();
  fx->SetParameterFromGUI(Tags::kOversampling, 1.0);
  fx->OnActivate(true);
  Tone tone;
  std::vector<double> outL(kFrames), outR(kFrames);
  double* out[2] = {outL.data(), outR.data()};
  const RunBlock block = [&] {
    tone.next();
    double* in[2] = {tone.dl.data(), tone.dr.data()};
    const double start = lv2host::threadSeconds();
    fx->ProcessDoubleReplacing(in, out, kFrames);
    return lv2host::threadSeconds() - start;
  };
  for (int b = 0; b < 400; ++b) block();
  std::vector<ChangeBlocks> changes;
  for (int p : programs) {
    change(*fx, p);
    changes.push_back(recordChange(block));
  }
  fx->OnActivate(false);
  return changes;
}

// The standalone's audio callback at its own pace on a thread of its own,
// its main thread changing the program meanwhile (as the editor's menu
// does): for each change, the dearest callback from the change's start
// until it is over, any wait included.
Costs threadedEffectChanges(const std::vector<int>& programs,
                            const std::vector<std::string>& states) {
  std::unique_ptr<Harshbloom> fx(MakePlug());
  fx->SetSampleRate(kRate);
  fx->SetBlockSize(1024);
  fx->Reset();
  fx->OnActivate(true);
  struct Timed {
    double start, cost;
  };
  std::vector<Timed> blocks;
  blocks.reserve(static_cast<size_t>(programs.size() + 2) * 2000);
  std::atomic<bool> done{false};
  const Clock::time_point t0 = Clock::now();
  std::thread audio([&] {
    Tone tone;
    std::vector<double> outL(kFrames), outR(kFrames);
    double* out[2] = {outL.data(), outR.data()};
    const double period = kFrames / kRate;
    Clock::time_point due = Clock::now();
    while (!done.load()) {
      tone.next();
      double* in[2] = {tone.dl.data(), tone.dr.data()};
      const Clock::time_point start = Clock::now();
      fx->ProcessDoubleReplacing(in, out, kFrames);
      const Clock::time_point end = Clock::now();
      if (blocks.size() < blocks.capacity())
        blocks.push_back({seconds(t0, start), seconds(start, end)});
      due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
      if (due > end) std::this_thread::sleep_until(due);
      else due = end;
    }
  });
  std::vector<std::pair<double, double>> changes;  // start and end, in seconds from t0
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int p : programs) {
    ByteChunk chunk;
    chunk.PutBytes(states[static_cast<size_t>(p)].data(),
                   static_cast<int>(states[static_cast<size_t>(p)].size()));
    const double start = seconds(t0, Clock::now());
    fx->loadState(&chunk, true);
    changes.emplace_back(start, seconds(t0, Clock::now()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  done = true;
  audio.join();
  fx->OnActivate(false);
  Costs costs;
  const double over = 0.75 / 8 + 0.03;  // settling at its cap, and the fades
  for (size_t c = 0; c < changes.size(); ++c) {
    double first = -1.0, worst = 0.0;
    std::vector<double> steady;
    const double next = c + 1 < changes.size() ? changes[c + 1].first : 1e9;
    for (const Timed& b : blocks) {
      if (b.start + b.cost >= changes[c].first && b.start <= changes[c].second + over) {
        if (first < 0.0) first = b.cost;
        worst = std::max(worst, b.cost);
      } else if (b.start > changes[c].second + 0.15 && b.start < next) {
        steady.push_back(b.cost);
      }
    }
    if (first >= 0.0 && !steady.empty()) costs.add(first, worst, median(steady));
  }
  return costs;
}

// Median block of the plug-in on a program, with ports steady or with one
// port moving every block (a host's automation).
double pluginPortBlock(int program, bool oversampled, const std::string& portName) {
  lv2host::Instance plug(kRate, pluginFeatures());
  plug.applyPreset(presetOf(program));
  if (oversampled) plug.setControl(plug.symbolNamed("Oversampling"), 1.0f);
  const std::string symbol = portName.empty() ? "" : plug.symbolNamed(portName);
  if (!portName.empty() && symbol.empty()) {
    std::fprintf(stderr, "no port named %s\n", portName.c_str());
    std::exit(1);
  }
  Tone tone;
  std::vector<float> outL(kFrames), outR(kFrames);
  std::vector<double> times;
  for (int b = 0; b < 6000; ++b) {
    if (!symbol.empty()) plug.setControl(symbol, b % 2 ? 0.55f : 0.6f);
    tone.next();
    plug.runBlock(tone.l.data(), tone.r.data(), outL.data(), outR.data(), kFrames);
    if (b >= 1000) times.push_back(plug.audioSecondsInLastBlock());
  }
  return median(times);
}

// The same moves made in the effect itself, as its editor makes them in
// the standalone: what the parameter's own change costs the chain.
double effectPortBlock(int program, bool oversampled, int param) {
  std::unique_ptr<Harshbloom> fx(MakePlug());
  fx->SetSampleRate(kRate);
  fx->SetBlockSize(1024);
  fx->Reset();
  fx->RestorePreset(program);
  if (oversampled) fx->SetParameterFromGUI(Tags::kOversampling, 1.0);
  fx->OnActivate(true);
  Tone tone;
  std::vector<double> outL(kFrames), outR(kFrames);
  double* out[2] = {outL.data(), outR.data()};
  std::vector<double> times;
  for (int b = 0; b < 6000; ++b) {
    if (param >= 0) fx->SetParameterFromGUI(param, b % 2 ? 0.55 : 0.6);
    tone.next();
    double* in[2] = {tone.dl.data(), tone.dr.data()};
    const double start = lv2host::threadSeconds();
    fx->ProcessDoubleReplacing(in, out, kFrames);
    if (b >= 1000) times.push_back(lv2host::threadSeconds() - start);
  }
  fx->OnActivate(false);
  return median(times);
}

void portRows(const char* what, int program, bool oversampled) {
  const double steady = pluginPortBlock(program, oversampled, "");
  const double volume = pluginPortBlock(program, oversampled, "Output Volume");
  const double cutoff = pluginPortBlock(program, oversampled, "Filter Cutoff Frequency");
  const double fxSteady = effectPortBlock(program, oversampled, -1);
  const double fxVolume = effectPortBlock(program, oversampled, Tags::kVolume);
  const double fxCutoff = effectPortBlock(program, oversampled, Tags::kFilterCutoff);
  std::printf("\n%s, median block in microseconds     %9s %9s %9s %9s\n", what, "plug-in",
              "x steady", "effect", "x steady");
  std::printf("%-44s %9.2f %9s %9.2f\n", "  controls steady", 1e6 * steady, "", 1e6 * fxSteady);
  std::printf("%-44s %9.2f %9.2f %9.2f %9.2f\n", "  output volume moving every block", 1e6 * volume,
              volume / steady, 1e6 * fxVolume, fxVolume / fxSteady);
  std::printf("%-44s %9.2f %9.2f %9.2f %9.2f\n", "  filter cutoff moving every block", 1e6 * cutoff,
              cutoff / steady, 1e6 * fxCutoff, fxCutoff / fxSteady);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 40;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  if (count < 1 || runs < 1) {
    std::fprintf(stderr, "usage: change_bench [changes] [seed] [runs]\n");
    return 2;
  }
  const std::vector<int> programs = randomChanges(count, seed);
  TempDir dir;
  const std::vector<std::string> states = oversampledStates();
  const std::vector<std::string> files = programFiles(dir);

  std::printf("%d random changes among the %d factory programs (seed %u), %d frames, %.0f Hz, "
              "8x oversampling on; each block the least of %d runs\n",
              count, Harshbloom::kNumPresets, seed, kFrames, kRate, runs);
  std::printf("%-44s %23s   %23s   %15s\n", "", "block taken in / steady",
              "dearest block / steady", "microseconds");
  std::printf("%-44s %7s %7s %7s   %7s %7s %7s   %7s %7s\n", "change", "median", "p90", "worst",
              "median", "p90", "worst", "taken", "steady");
  row("plug-in: state restored",
      repeated(runs, 0, [&] { return pluginRestores(programs, states); }));
  row("plug-in: program file (patch parameter)",
      repeated(runs, 1, [&] { return pluginProgramFiles(programs, files); }));
  row("effect: program changed between blocks", repeated(runs, 0, [&] {
        return effectChanges(programs, [&](Harshbloom& fx, int p) {
          ByteChunk chunk;
          chunk.PutBytes(states[static_cast<size_t>(p)].data(),
                         static_cast<int>(states[static_cast<size_t>(p)].size()));
          fx.loadState(&chunk, true);
        });
      }));
  row("effect: preset chosen between blocks", repeated(runs, 0, [&] {
        return effectChanges(programs, [](Harshbloom& fx, int p) {
          fx.RestorePreset(p);
          fx.SetParameterFromGUI(Tags::kOversampling, 1.0);
        });
      }));
  row("standalone threads: program changed (clock)", threadedEffectChanges(programs, states));

  portRows("the starting program", 0, false);
  portRows("program 37 oversampled", 37, true);
  periodRows(programs, states, files, runs);
  activateRows();
  return 0;
}
