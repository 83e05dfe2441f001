// What an instance of the plug-in holds in a host that locks its memory
// (mlockall(MCL_CURRENT | MCL_FUTURE), as JACK hosts do): then every page
// an instance maps or takes from the heap is resident at once, touched or
// not. 64 instances through lilv at 48 kHz, the host's largest block 4096
// frames, each given a factory program of its own (the programs in turn,
// headings skipped), activated and run for one block of 64 frames.
//
//   build-release/bench/dsp/locked_bench
//
// It locks the whole process, so it runs alone in a process of its own
// (memory an earlier benchmark freed would be locked and reused). Counters,
// per instance:
//   locked_mb        growth of the process's locked memory (VmLck);
//   resident_mb      growth of its resident memory;
//   locked_full_mb   the locked growth once every instance has also run a
//                    block of the host's largest size;
//   heap_mb          growth of the heap in use (large blocks mapped on
//                    their own included).
// Where the locks fail (RLIMIT_MEMLOCK without the privilege to pass it),
// the benchmark says so and measures nothing.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "session_host.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kMaxBlock = 4096;
constexpr int kInstances = 64;
constexpr int kFrames = 64;

void BM_Locked64(benchmark::State& state) {
  session::Host host(kRate, kMaxBlock);
  // The states the host keeps are its own: loaded before the count.
  std::vector<LilvState*> programs;
  for (int p = 0; static_cast<int>(programs.size()) < kInstances && p < 4 * kInstances; ++p)
    if (LilvState* s = session::factoryState(p % 90)) programs.push_back(s);
  if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) {
    state.SkipWithError((std::string("mlockall: ") + std::strerror(errno)).c_str());
    for (LilvState* s : programs) lilv_state_free(s);
    return;
  }
  for (auto _ : state) {
    const double locked0 = session::lockedBytes(), resident0 = session::residentBytes(),
                 heap0 = session::heapBytes();
    std::vector<session::Plug> plugs;
    for (int i = 0; i < kInstances; ++i) {
      session::Plug p = host.make();
      if (!p.instance) {
        state.SkipWithError("the plug-in was not made");
        break;
      }
      host.restore(p, programs[static_cast<size_t>(i) % programs.size()]);
      lilv_instance_activate(p.instance);
      host.fillTone(0, kFrames);
      host.run(p, kFrames);
      plugs.push_back(std::move(p));
    }
    const double n = static_cast<double>(kInstances);
    state.counters["locked_mb"] = (session::lockedBytes() - locked0) / n / 1e6;
    state.counters["resident_mb"] = (session::residentBytes() - resident0) / n / 1e6;
    state.counters["heap_mb"] = (session::heapBytes() - heap0) / n / 1e6;
    host.fillTone(0, kMaxBlock);
    for (session::Plug& p : plugs) host.run(p, kMaxBlock);
    state.counters["locked_full_mb"] = (session::lockedBytes() - locked0) / n / 1e6;
    for (session::Plug& p : plugs) session::Host::free(p);
  }
  munlockall();
  for (LilvState* s : programs) lilv_state_free(s);
}

BENCHMARK(BM_Locked64)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
