// What an instance costs in a session of many, against the same instance
// alone: 64 instances through lilv at 48 kHz (the host's largest block
// 4096), each on a factory program of its own (the programs in turn,
// headings skipped), blocks of 64 frames run in turn on one thread pinned
// to one core, as a host's audio thread does.
//
//   build-release/bench/dsp/session_bench
//
// Session64: after a warm-up, each instance alone for kAlone blocks (its
// median block is its cost alone), then kRounds rounds of all 64 in turn
// (its median block in the session). Times are the thread's processor time
// in run(). Counters:
//   alone_us, session_us   medians over the instances of those medians;
//   ratio                  the median over the instances of session/alone,
//   ratio_max              the largest;
//   total_ratio            the sum of the session medians over the sum of
//                          the alone ones.
// Touched/<program>: what one 64-frame block of one instance touches, in
// pages of 4 KB: the pages the kernel saw referenced during the block
// (/proc/self/clear_refs, then the Referenced counts of /proc/self/smaps),
// counted apart for memory of the process's own (heap, anonymous maps,
// the stack: data_kb) and for the plug-in library's mapped file (code and
// read-only tables: code_kb). The host's own share is measured with an
// empty call in place of the block and taken off.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstring>
#include <fstream>
#include <string>

#include "session_host.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kMaxBlock = 4096;
constexpr int kInstances = 64;
constexpr int kFrames = 64;
constexpr int kWarmBlocks = 200;
constexpr int kAlone = 400;
constexpr int kRounds = 400;

double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void pinToThisCore() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

std::vector<LilvState*> programStates(int count) {
  std::vector<LilvState*> states;
  for (int p = 0; static_cast<int>(states.size()) < count && p < 4 * count; ++p)
    if (LilvState* s = session::factoryState(p % 90)) states.push_back(s);
  return states;
}

void BM_Session64(benchmark::State& state) {
  pinToThisCore();
  session::Host host(kRate, kMaxBlock);
  std::vector<LilvState*> programs = programStates(kInstances);
  std::vector<session::Plug> plugs;
  for (int i = 0; i < kInstances; ++i) {
    session::Plug p = host.make();
    if (!p.instance) {
      state.SkipWithError("the plug-in was not made");
      return;
    }
    host.restore(p, programs[static_cast<size_t>(i) % programs.size()]);
    lilv_instance_activate(p.instance);
    plugs.push_back(std::move(p));
  }
  long at = 0;
  const auto block = [&](session::Plug& p) {
    host.fillTone(at, kFrames);
    const double t0 = threadSeconds();
    host.run(p, kFrames);
    return (threadSeconds() - t0) * 1e6;
  };
  for (auto _ : state) {
    for (int b = 0; b < kWarmBlocks; ++b, at += kFrames)
      for (session::Plug& p : plugs) block(p);
    std::vector<double> alone, inSession;
    std::vector<std::vector<double>> rounds(plugs.size());
    for (size_t i = 0; i < plugs.size(); ++i) {
      std::vector<double> t;
      for (int b = 0; b < kAlone; ++b, at += kFrames) t.push_back(block(plugs[i]));
      alone.push_back(session::median(t));
    }
    for (int r = 0; r < kRounds; ++r, at += kFrames)
      for (size_t i = 0; i < plugs.size(); ++i) rounds[i].push_back(block(plugs[i]));
    double sumAlone = 0.0, sumSession = 0.0;
    std::vector<double> ratios;
    for (size_t i = 0; i < plugs.size(); ++i) {
      inSession.push_back(session::median(rounds[i]));
      ratios.push_back(inSession.back() / alone[i]);
      sumAlone += alone[i];
      sumSession += inSession.back();
    }
    state.counters["alone_us"] = session::median(alone);
    state.counters["session_us"] = session::median(inSession);
    state.counters["ratio"] = session::median(ratios);
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["total_ratio"] = sumSession / sumAlone;
  }
  for (session::Plug& p : plugs) session::Host::free(p);
  for (LilvState* s : programs) lilv_state_free(s);
}

// The referenced memory of the process, in kB: the plug-in library's file
// mapping apart from the rest (anonymous memory, heap, stack).
struct Referenced {
  double data = 0.0, code = 0.0;
};

Referenced referenced() {
  Referenced r;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool library = false;
  while (std::getline(smaps, line)) {
    // A mapping's first line: "start-end perms offset dev inode [path]".
    const size_t dash = line.find('-');
    if (dash != std::string::npos && dash < 16 && line.find(':') > dash &&
        std::isxdigit(static_cast<unsigned char>(line[0]))) {
      library = line.find("harshbloom") != std::string::npos && line.find(".so") != std::string::npos;
      continue;
    }
    if (line.compare(0, 11, "Referenced:") == 0) {
      const double kb = std::atof(line.c_str() + 11);
      (library ? r.code : r.data) += kb;
    }
  }
  return r;
}

bool clearReferenced() {
  std::ofstream f("/proc/self/clear_refs");
  f << "1";
  return static_cast<bool>(f);
}

void BM_Touched(benchmark::State& state) {
  const int program = static_cast<int>(state.range(0));
  LilvState* saved = session::factoryState(program);
  if (!saved) {
    state.SkipWithError("no such factory program");
    return;
  }
  session::Host host(kRate, kMaxBlock);
  session::Plug p = host.make();
  host.restore(p, saved);
  lilv_instance_activate(p.instance);
  long at = 0;
  for (int b = 0; b < kWarmBlocks; ++b, at += kFrames) {
    host.fillTone(at, kFrames);
    host.run(p, kFrames);
  }
  std::vector<double> data, code, baseData, baseCode;
  for (auto _ : state) {
    for (int k = 0; k < 20; ++k, at += kFrames) {
      host.fillTone(at, kFrames);
      if (!clearReferenced()) {
        state.SkipWithError("/proc/self/clear_refs cannot be written");
        break;
      }
      const Referenced before = referenced();
      if (!clearReferenced()) break;
      host.run(p, kFrames);
      const Referenced after = referenced();
      // The host's own: the same reading and clearing, no block.
      if (!clearReferenced()) break;
      const Referenced none = referenced();
      (void)before;
      data.push_back(after.data);
      code.push_back(after.code);
      baseData.push_back(none.data);
      baseCode.push_back(none.code);
    }
  }
  state.counters["data_kb"] = session::median(data) - session::median(baseData);
  state.counters["code_kb"] = session::median(code) - session::median(baseCode);
  session::Host::free(p);
  lilv_state_free(saved);
}

BENCHMARK(BM_Session64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Touched)->Arg(0)->Arg(12)->Arg(37)->Arg(61)->Arg(74)->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
