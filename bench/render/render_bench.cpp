// harshbloom-render on a folder of 64 files with 1, 2, 4 and 8 jobs: audio
// seconds rendered per second, the speed-up over one job, and how busy the
// machine was with other work meanwhile: its load average when the run
// began, and the cores its other processes kept busy on average during the
// run (the machine may be shared: a figure taken beside other work says
// less than one taken on a quiet machine).
//
// Two more runs tell what the jobs of one process cost each other from
// what the machine itself costs them: the folder split between 8
// processes of one job each (nothing shared but the machine), and a loop
// of arithmetic in registers alone on 1 and 8 threads (no memory, nothing
// shared at all: where its processor time per loop rises on 8 threads,
// the processors themselves are slower with 8 busy, as virtual processors
// on one host's shared cores are).
//
//   render_bench --benchmark_repetitions=3
//
// HB_BENCH_RENDER names another build of harshbloom-render to measure.
//
// The files (64 of 10 s, 48 kHz, 16 bits, stereo) are made once in a
// folder of their own in $TMPDIR (/tmp by default), which is removed at
// the end.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kFiles = 64;
constexpr double kSeconds = 10.0;
constexpr int kRate = 48000;

struct Folder {
  std::string dir;
  std::vector<std::string> inputs;
  Folder() {
    const char* tmp = getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/hb-render-bench-XXXXXX";
    dir = mkdtemp(&name[0]) ? name : "";
    const long n = static_cast<long>(kSeconds * kRate);
    std::vector<short> frames(static_cast<size_t>(2 * n));
    for (int f = 0; f < kFiles; ++f) {
      for (long i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double swell = 0.3 + 0.6 * std::fabs(std::sin((1.0 + 0.1 * f) * t));
        frames[static_cast<size_t>(2 * i)] = static_cast<short>(20000 * swell * std::sin(2 * M_PI * (80 + f) * t));
        frames[static_cast<size_t>(2 * i + 1)] =
            static_cast<short>(20000 * swell * std::sin(2 * M_PI * (120 + 2 * f) * t));
      }
      SF_INFO info = {};
      info.samplerate = kRate;
      info.channels = 2;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      inputs.push_back(dir + "/in" + std::to_string(f) + ".wav");
      SNDFILE* file = sf_open(inputs.back().c_str(), SFM_WRITE, &info);
      if (file) {
        sf_writef_short(file, frames.data(), n);
        sf_close(file);
      }
    }
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

double load1() {
  double l = -1.0;
  if (FILE* f = fopen("/proc/loadavg", "r")) {
    if (fscanf(f, "%lf", &l) != 1) l = -1.0;
    fclose(f);
  }
  return l;
}

// Processor time of the whole machine, busy (not idle or waiting), in
// seconds.
double machineBusySeconds() {
  unsigned long long v[10] = {};
  if (FILE* f = fopen("/proc/stat", "r")) {
    if (fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3],
               &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) < 8)
      v[0] = 0;
    fclose(f);
  }
  const unsigned long long busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
  return static_cast<double>(busy) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double childrenSeconds() {
  rusage r;
  getrusage(RUSAGE_CHILDREN, &r);
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + 1e-6 * (r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

long childrenFaults() {
  rusage r;
  getrusage(RUSAGE_CHILDREN, &r);
  return r.ru_minflt + r.ru_majflt;
}

// When a render's outputs appeared, from its start, in seconds: its first
// temporary file (the files' work begun), each whole output (renamed into
// place) and the end of its last process.
struct Timeline {
  double firstBegun = 0.0;
  std::vector<double> outputs;
  double end = 0.0;
};

// The render of the whole folder by `processes` processes of `jobs` jobs
// each, every process with its share of the files, into folders watched
// for its outputs; 0 when all succeed.
int renderAll(const Folder& folder, int processes, int jobs, Timeline* timeline) {
  const std::string out = folder.dir + "/out";
  std::filesystem::remove_all(out);
  std::filesystem::create_directory(out);
  const int watch = inotify_init1(IN_CLOEXEC);
  for (int p = 0; p < processes; ++p) {
    const std::string into = out + "/" + std::to_string(p);
    std::filesystem::create_directory(into);
    inotify_add_watch(watch, into.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  const auto t0 = std::chrono::steady_clock::now();
  auto now = [t0] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  std::atomic<bool> finished{false};
  std::thread watcher([&] {
    alignas(inotify_event) char events[4096];
    bool begun = false;
    while (!finished.load()) {
      pollfd p = {watch, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const ssize_t got = read(watch, events, sizeof events);
      const double at = now();
      for (ssize_t i = 0; i < got;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(events + i);
        if ((e->mask & IN_CREATE) && !begun) {
          timeline->firstBegun = at;
          begun = true;
        }
        if (e->mask & IN_MOVED_TO) timeline->outputs.push_back(at);
        i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  });
  std::vector<pid_t> started;
  for (int p = 0; p < processes; ++p) {
    const char* program = getenv("HB_BENCH_RENDER");
    std::vector<std::string> args{program && *program ? program : HB_RENDER_PROGRAM,
                                  "-p", "38", "-s", "Oversampling=on", "-j", std::to_string(jobs),
                                  "-o", out + "/" + std::to_string(p)};
    for (size_t f = static_cast<size_t>(p); f < folder.inputs.size(); f += static_cast<size_t>(processes))
      args.push_back(folder.inputs[f]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) started.push_back(pid);
  }
  int failed = processes - static_cast<int>(started.size());
  for (pid_t pid : started) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  timeline->end = now();
  // The last events are read before the watch ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  finished.store(true);
  watcher.join();
  close(watch);
  return failed;
}

std::map<int, double> gSpeed;  // audio seconds a second, by jobs in one process

// The folder by state.range(0) processes of state.range(1) jobs each.
void BM_RenderFolder(benchmark::State& state) {
  static Folder folder;
  const int processes = static_cast<int>(state.range(0));
  const int jobs = static_cast<int>(state.range(1));
  double load = 0.0, wall = 0.0, others = 0.0, own = 0.0, begun = 0.0, lastRound = 0.0, exit = 0.0;
  long faults = 0;
  for (auto _ : state) {
    load = load1();
    const double busy0 = machineBusySeconds(), own0 = childrenSeconds();
    const long faults0 = childrenFaults();
    Timeline timeline;
    if (renderAll(folder, processes, jobs, &timeline) != 0 || timeline.outputs.size() != kFiles) {
      state.SkipWithError("the render failed");
      return;
    }
    const double seconds = timeline.end;
    // From the first job out of files to the last output: some processors
    // idle meanwhile. Then from the last output to the end.
    const size_t all = static_cast<size_t>(processes * jobs);
    begun += timeline.firstBegun;
    lastRound += timeline.outputs.back() - timeline.outputs[timeline.outputs.size() - std::min(all, timeline.outputs.size())];
    exit += timeline.end - timeline.outputs.back();
    own += childrenSeconds() - own0;
    faults += childrenFaults() - faults0;
    others += (machineBusySeconds() - busy0) - (childrenSeconds() - own0);
    state.SetIterationTime(seconds);
    wall += seconds;
  }
  const double runs = static_cast<double>(state.iterations());
  const double speed = kFiles * kSeconds * runs / wall;
  if (processes == 1 && (jobs == 1 || !gSpeed.count(1))) gSpeed[jobs] = speed;
  state.counters["audio_x_realtime"] = speed;
  state.counters["load_at_start"] = load;
  state.counters["other_work_cores"] = others / wall;
  // Processor time per second of audio: the same with any number of jobs
  // when nothing is shared between them.
  state.counters["cpu_ms_per_audio_s"] = 1000.0 * own / (kFiles * kSeconds * runs);
  state.counters["page_faults_per_file"] = static_cast<double>(faults) / (kFiles * runs);
  state.counters["first_file_begun_ms"] = 1000.0 * begun / runs;
  state.counters["last_round_ms"] = 1000.0 * lastRound / runs;
  state.counters["exit_ms"] = 1000.0 * exit / runs;
  if (gSpeed.count(1)) state.counters["speedup_over_1"] = speed / gSpeed[1];
}

// Arithmetic in registers alone: processor seconds per thread for a fixed
// count of steps, on state.range(0) threads at once.
double arithmeticSeconds() {
  timespec t0, t1;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  double a = 1.0, b = 1.0;
  for (long i = 0; i < 200000000L; ++i) {
    a = a * 1.0000001 + 1e-9;
    b = b * 0.9999999 + 1e-9;
  }
  benchmark::DoNotOptimize(a);
  benchmark::DoNotOptimize(b);
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) + 1e-9 * static_cast<double>(t1.tv_nsec - t0.tv_nsec);
}

double gArithmeticAlone = 0.0;  // processor seconds per thread on one thread

void BM_Arithmetic(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  double cpu = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<double> each(static_cast<size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) running.emplace_back([&each, t] { each[static_cast<size_t>(t)] = arithmeticSeconds(); });
    for (std::thread& t : running) t.join();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    for (double c : each) cpu += c / threads;
  }
  cpu /= static_cast<double>(state.iterations());
  if (threads == 1) gArithmeticAlone = cpu;
  state.counters["cpu_s_per_thread"] = cpu;
  state.counters["load_at_start"] = load1();
  if (gArithmeticAlone > 0.0) state.counters["slowdown_over_1"] = cpu / gArithmeticAlone;
}

}  // namespace

// One process of 1, 2, 4 and 8 jobs; then 8 processes of one job each.
BENCHMARK(BM_RenderFolder)
    ->ArgNames({"processes", "jobs"})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 4})
    ->Args({1, 8})
    ->Args({8, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Arithmetic)->ArgName("threads")->Arg(1)->Arg(8)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
