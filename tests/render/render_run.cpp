/*
 * Runs the program under test as a child process, with standard input from /dev/null and its
 * output and errors sent to files, and makes, writes and reads audio through libsndfile. run
 * spawns, waits with finish, reads both files and removes them along with the scratch base file.
 * start spawns without waiting, so the caller must pass the returned process to finish. testAudio
 * fills samples deterministically, so every call with the same arguments gives the same signal.
 */
#include "render_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace rendertest {

namespace {

// A file that did not open leaves the stream with nothing to copy, so the result is an empty
// string rather than an error.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

pid_t spawn(const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath, const std::string& cwd) {
  // argv points into the strings of all, so all must outlive the posix_spawn call.
  std::vector<std::string> all{program()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // An empty cwd leaves the child in the caller's working directory.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  // pid is forced to -1 on failure so callers test only pid > 0.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// mkstemp creates a unique empty file and rewrites the Xs in place, so appending what gives
// sibling names such as base.out that will not clash; the base file stays on disk until the caller
// unlinks it.
std::string scratch(const char* what) {
  char name[] = "/tmp/hb-render-test-XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return std::string(name) + what;
}

}  // namespace

std::string program() { return HB_RENDER_PROGRAM; }

Result run(const std::vector<std::string>& args, const std::string& cwd) {
  const std::string base = scratch("");
  const std::string outPath = base + ".out", errPath = base + ".err";
  Result r;
  const pid_t pid = spawn(args, outPath, errPath, cwd);
  // When spawning failed, code keeps its default -1, and the reads below find no files and give
  // empty strings.
  if (pid > 0) r.code = finish(pid);
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  unlink(base.c_str());
  return r;
}

pid_t start(const std::vector<std::string>& args, const std::string& errPath) {
  return spawn(args, "/dev/null", errPath, "");
}

int finish(pid_t pid) {
  int status = 0;
  // Retries until waitpid reports the child, so an interrupted wait does not lose the status.
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Mapped as a shell does: a child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

Audio testAudio(double seconds, int rate, int channels, int format) {
  Audio a;
  a.rate = rate;
  a.channels = channels;
  a.format = format;
  // Truncated frame count: 0.5 s at 48000 Hz gives 24000 frames, 48000 samples in stereo.
  const long n = static_cast<long>(seconds * rate);
  a.samples.resize(static_cast<size_t>(n * channels));
  uint32_t noise = 12345;
  for (long i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Swell runs between 0.2 and 0.9.
    const double swell = 0.2 + 0.7 * std::fabs(std::sin(3.1 * t));
    for (int c = 0; c < channels; ++c) {
      noise = noise * 1664525u + 1013904223u;
      // The top 24 bits of the state scaled to [0, 1), centred, then scaled to within ±0.01.
      const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
      // Channel 0 sits at 110 Hz and every other channel at 220 Hz, each with a partial at 3.01
      // times that.
      const double f = c ? 220.0 : 110.0;
      const double v = swell * (0.6 * std::sin(2 * M_PI * f * t) + 0.3 * std::sin(2 * M_PI * 3.01 * f * t)) + hiss;
      // Peak is at most 0.9 × (0.9 × 0.9 + 0.01) ≈ 0.738, under full scale, so 16-bit PCM does not
      // clip.
      a.samples[static_cast<size_t>(i * channels + c)] = v * 0.9;
    }
  }
  return a;
}

bool writeAudio(const std::string& path, const Audio& a) {
  SF_INFO info = {};
  info.samplerate = a.rate;
  info.channels = a.channels;
  info.format = a.format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // The file is still closed after a short write; success needs every frame written and a clean
  // close.
  const bool ok = sf_writef_double(f, a.samples.data(), a.frames()) == a.frames();
  return sf_close(f) == 0 && ok;
}

bool readAudio(const std::string& path, Audio* a) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  Audio got;
  got.rate = info.samplerate;
  got.channels = info.channels;
  got.format = info.format;
  got.samples.resize(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t n = sf_readf_double(f, got.samples.data(), info.frames);
  sf_close(f);
  // got is copied out only after a full read, so a failed read leaves the caller's value as it
  // was.
  if (n != info.frames) return false;
  *a = got;
  return true;
}

}  // namespace rendertest
