// harshbloom-render: the effect on audio files, on every core.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RenderEffect.h"
#include "RenderFile.h"
#include "RenderOptions.h"

#ifndef HB_VERSION
#define HB_VERSION "unknown"
#endif

using namespace hbrender;

namespace {

std::mutex gSay;
bool gBarShown = false;  // a progress line is on the terminal

void say(const std::string& text) {
  std::lock_guard<std::mutex> lock(gSay);
  if (gBarShown) fputs("\r\033[K", stderr);
  fprintf(stderr, "harshbloom-render: %s\n", text.c_str());
  gBarShown = false;
}

// The programs by the editor's numbers; a heading takes a number of its
// own there, and shows as the editor's menu shows it.
void listPrograms() {
  for (int i = 0; i < numPrograms(); ++i) {
    if (isHeading(i))
      printf("    >> %s\n", headingLabel(i).c_str());
    else
      printf("%2d  %s\n", i + 1, programName(i).c_str());
  }
}

void listParameters() {
  for (int i = 0; i < numParameters(); ++i) {
    const ParameterInfo p = parameterInfo(i);
    if (p.steps == 2)
      printf("%s: off or on\n", p.name.c_str());
    else if (p.steps > 2) {
      printf("%s: steps %d to %d, by number or name:\n", p.name.c_str(), p.first,
             p.first + p.steps - 1);
      for (int s = 0; s < p.steps; ++s)
        printf("  %2d  %s\n", p.first + s, p.stepNames[static_cast<size_t>(s)].c_str());
    }
    else
      printf("%s: %.6g to %.6g%s%s\n", p.name.c_str(), p.lo, p.hi, p.unit.empty() ? "" : " ",
             p.unit.c_str());
  }
  printf("Quality: Classic (0) or Alias-free (1), the instance's, in no program\n");
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files done, the audio rendered and its speed, on one line.
void drawBar(size_t done, size_t total, double audioSeconds, double wallSeconds) {
  const int width = 24;
  const int filled = total ? static_cast<int>(width * done / total) : width;
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
  bar[width] = '\0';
  const double speed = wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0;
  std::lock_guard<std::mutex> lock(gSay);
  fprintf(stderr, "\r\033[K[%s] %zu/%zu files, %.1f s of audio, %.1fx real time", bar, done, total,
          audioSeconds, speed);
  fflush(stderr);
  gBarShown = true;
}

// Memory a job frees stays in its heap for its next file: handed back to
// the system after each file, it would be faulted in again for the next,
// and every handing back stops the other jobs' processors to forget the
// mappings. A job's heap grows by 4 MB at a time, not by the page: each
// growth holds every other job's page faults up.
void keepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  mallopt(M_TOP_PAD, 4 * 1024 * 1024);
}

}  // namespace

int main(int argc, char** argv) {
  keepFreedMemory();
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string why;
  int code = parseOptions(args, &options, &why);
  if (code != kExitOk) {
    say(why);
    return code;
  }
  if (options.help) {
    fputs(usageText().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    printf("harshbloom-render %s\n", HB_VERSION);
    return kExitOk;
  }
  if (options.listPrograms || options.listParameters) {
    if (options.listPrograms) listPrograms();
    if (options.listParameters) listParameters();
    return kExitOk;
  }

  // The program and curve files once, before any input: a bad one stops
  // everything.
  {
    RenderEffect probe;
    std::string remark;
    if (!prepareEffect(options, &probe, &code, &why, &remark)) {
      say(why);
      return code;
    }
    if (!remark.empty()) say(remark);
  }

  // Nothing but what was asked goes to standard output: a render asks for
  // nothing there, and libsndfile's codecs print there on some failures.
  fflush(stdout);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // (With standard output closed, /dev/null opens in its place.)
  if (quiet >= 0 && quiet != STDOUT_FILENO) {
    dup2(quiet, STDOUT_FILENO);
    close(quiet);
  }

  // Where each output goes.
  const size_t total = options.inputs.size();
  const bool intoFolder = total > 1 || isFolder(options.output) || options.output.back() == '/';
  std::vector<std::string> outputs;
  if (intoFolder) {
    if (!isFolder(options.output)) {
      std::string bare = options.output;
      while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
      struct stat st;
      if (stat(bare.c_str(), &st) == 0 || lstat(bare.c_str(), &st) == 0) {
        say("\"" + bare + "\" is a file, not a folder for the outputs");
        return kExitUsage;
      }
      // Another render may make it at the same moment: one made is as good.
      if (mkdir(options.output.c_str(), 0777) != 0 && !(errno == EEXIST && isFolder(options.output))) {
        say("the folder \"" + options.output + "\" cannot be made: " + strerror(errno));
        return kExitWriteFailed;
      }
    }
    std::map<std::string, size_t> made;
    for (size_t i = 0; i < total; ++i) {
      outputs.push_back(outputNameIn(options.output, options.inputs[i], options.container));
      const auto m = made.emplace(outputs.back(), i);
      if (!m.second) {
        say("two inputs would make the same output \"" + outputs.back() + "\": \"" +
            options.inputs[m.first->second] + "\" and \"" + options.inputs[i] + "\"");
        return kExitUsage;
      }
    }
  } else {
    // The output's name says its container, unless --format does.
    const Container named = containerOfName(options.output);
    if (options.container == Container::kKeep) {
      options.container = named;
    } else if (named != Container::kKeep && named != options.container) {
      auto word = [](Container c) {
        return c == Container::kWav    ? "wav"
               : c == Container::kFlac ? "flac"
               : c == Container::kAiff ? "aiff"
                                       : "ogg";
      };
      say("\"" + options.output + "\" is a name for " + word(named) + ", but --format asks for " +
          word(options.container));
      return kExitUsage;
    }
    if (options.container == Container::kOgg && options.samples != Samples::kKeep) {
      say("an Ogg file has no bit depth to choose");
      return kExitUsage;
    }
    outputs.push_back(options.output);
  }

  // Temporary files that renders killed outright left behind.
  {
    std::set<std::string> folders;
    for (const std::string& out : outputs) folders.insert(folderOf(out));
    for (const std::string& folder : folders) removeStaleTemporaries(folder);
  }

  // Signals stop the renders between two blocks; this thread takes them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  // The last file done wakes this thread at once.
  sigset_t waits = stops;
  sigaddset(&waits, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &waits, nullptr);
  const pthread_t mainThread = pthread_self();

  RenderShared shared;
  shared.options = &options;
  std::vector<FileOutcome> results(total);
  const std::vector<size_t> order = renderOrder(options.inputs);
  std::atomic<size_t> next{0}, done{0};
  unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs)
                                   : std::max(1u, std::thread::hardware_concurrency());
  jobs = std::min<unsigned>(jobs, static_cast<unsigned>(total));
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j)
    workers.emplace_back([&] {
      while (!shared.stop.load()) {
        const size_t n = next.fetch_add(1);
        if (n >= total) break;
        const size_t i = order[n];
        results[i] = renderFile(options.inputs[i], outputs[i], &shared);
        if (results[i].code != kExitOk && results[i].code != kInterrupted)
          say(options.inputs[i] + ": " + results[i].why);
        else if (!results[i].remark.empty())
          say(options.inputs[i] + ": " + results[i].remark);
        if (done.fetch_add(1) + 1 == total) pthread_kill(mainThread, SIGUSR1);
      }
    });

  const bool bar = isatty(STDERR_FILENO) == 1;
  const auto begun = std::chrono::steady_clock::now();
  int signal = 0;
  while (done.load() < total && !signal) {
    timespec wait = {0, 200 * 1000 * 1000};
    siginfo_t info;
    const int got = sigtimedwait(&waits, &info, &wait);
    if (got > 0 && got != SIGUSR1) {
      signal = got;
      shared.stop.store(true);
      break;
    }
    if (bar && got != SIGUSR1) {
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
      drawBar(done.load(), total, shared.audioNanos.load() * 1e-9, wall);
    }
  }
  if (signal) {
    // The renders stop between two blocks and remove their files. One that
    // does not stop within seconds (a file system that does not answer)
    // is not waited for: its files are removed here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done.load() < std::min(total, next.load()) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done.load() < std::min(total, next.load())) {
      shared.removeAllTemporary();
      say(std::string("stopped by ") + strsignal(signal) + "; no output is left half-written");
      fflush(stderr);
      _exit(128 + signal);
    }
  }
  for (std::thread& w : workers) w.join();
  if (bar && !signal) {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    drawBar(done.load(), total, shared.audioNanos.load() * 1e-9, wall);
    std::lock_guard<std::mutex> lock(gSay);
    fputc('\n', stderr);
    gBarShown = false;
  }
  if (signal) {
    say(std::string("stopped by ") + strsignal(signal) + "; no output is left half-written");
    return 128 + signal;
  }
  for (const FileOutcome& r : results)
    if (r.code != kExitOk) return r.code;
  return kExitOk;
}
