/*
 * Runs the program under test as a child process with its own scratch folder as HOME, a filtered
 * environment and its output sent to files, then returns the exit status and both output streams.
 * ProgramHome makes the scratch folder once and removes it with rm -rf when destroyed. Each run()
 * makes home/ below it and truncates the out and err files, so runs go one after another and
 * files() lists what earlier runs left in home/. A child that outlasts its time is killed with
 * SIGKILL and reaped.
 */
#include "run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>

extern char** environ;

namespace {

// Uses the monotonic clock, so the deadlines in WaitFor do not move when the wall clock is
// changed.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

// A file that cannot be opened gives an empty string, which is also what a child that never wrote
// leaves.
std::string ReadAll(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(fd);
  return text;
}

// Paths are built relative to root and each starts with "/", e.g. "/x/y". lstat does not follow
// symbolic links, so a link to a folder is listed as an entry and not walked into.
void Walk(const std::string& root, const std::string& below, std::vector<std::string>* out) {
  DIR* d = opendir((root + below).c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = below + "/" + name;
    struct stat st;
    if (lstat((root + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      Walk(root, path, out);
    else
      out->push_back(path);
  }
  closedir(d);
}

// Polls every 20 ms. Returns true only when the child was reaped in time. A true from stop ends
// the wait early with false and leaves the child running, for the caller to signal.
bool WaitFor(pid_t pid, double seconds, int* status, const std::function<bool()>& stop = {}) {
  const double end = Now() + seconds;
  while (Now() < end) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    if (stop && stop()) return false;
    usleep(20000);
  }
  return false;
}

}  // namespace

ProgramHome::ProgramHome() {
  char name[] = "/tmp/hb_product_XXXXXX";
  mPath = mkdtemp(name) ? name : "";
}

ProgramHome::~ProgramHome() {
  if (!mPath.empty()) {
    const std::string command = "rm -rf '" + mPath + "'";
    if (system(command.c_str()) != 0) perror(mPath.c_str());
  }
}

std::vector<std::string> ProgramHome::files() const {
  std::vector<std::string> out;
  Walk(mPath + "/home", "", &out);
  return out;
}

ProgramRun ProgramHome::run(const std::vector<std::string>& args, double seconds,
                            const std::string& until) const {
  ProgramRun r;
  const std::string home = mPath + "/home", outPath = mPath + "/out", errPath = mPath + "/err";
  mkdir(home.c_str(), 0700);
  // Everything the child needs is made before fork.
  std::vector<std::string> env;
  // A variable is dropped when it starts with any listed prefix, so no display, audio server or
  // HB_ setting from the test's session reaches the child; HOME is set again below.
  const auto dropped = [](const std::string& v) {
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_", "JACK_", "PULSE_",
                             "HB_"})
      if (v.compare(0, strlen(name), name) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!dropped(*e)) env.push_back(*e);
  // The JACK server name carries the test's pid, so it names a server that is not running. The
  // Pulse socket path does not exist. LC_ALL=C keeps messages and number formats fixed.
  env.insert(env.end(), {"HOME=" + home, "HB_HEADLESS=1",
                         "JACK_DEFAULT_SERVER=hb_absent_" + std::to_string(getpid()),
                         "JACK_NO_START_SERVER=1", "PULSE_SERVER=unix:/nonexistent/hb-pulse",
                         "LC_ALL=C"});
  std::vector<char*> envp, argv{const_cast<char*>(HB_PROGRAM)};
  for (std::string& v : env) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves only through _exit, so buffered output and destructors are not run a second
    // time; 126 marks a failed chdir and 127 a failed execve.
    if (chdir(home.c_str()) != 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  close(err);
  int status = 0;
  bool ended = false;
  if (until.empty()) {
    ended = WaitFor(pid, seconds, &status);
  } else {
    ended = WaitFor(pid, seconds, &status,
                    [&] { return ReadAll(errPath).find(until) != std::string::npos; });
    // SIGTERM follows either the text showing up or the time running out, and the child then gets
    // the full time again to end.
    if (!ended) {
      kill(pid, SIGTERM);
      ended = WaitFor(pid, seconds, &status);
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  r.ended = ended;
  // A death by signal maps to 128 plus the signal, e.g. SIGKILL (9) gives 137, as a shell reports
  // it.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  return r;
}
