// hb_with_display: runs a command on an X server of its own.
//
//   hb_with_display [--screen WxHxD] [--tmpdir FOLDER] [--] command [args...]
//
// HB_XVFB_NO_EXTENSIONS, when set, names extensions the server goes without
// ("MIT-SHM": clients send their pictures through the socket).
//
// Xvfb picks a free display number itself (-displayfd): it takes the
// number's lock file atomically and tells which number it got once it
// accepts connections, so any number of these start at once, from this test
// run or another, without a lock and without ever sharing a display. The
// server reads a cookie of its own (XAUTHORITY), listens on no TCP port and
// does not start over when its last client leaves (-noreset: it would refuse
// connections while it does). The command runs with DISPLAY and XAUTHORITY
// set; its exit status, or the signal that ended it, is the wrapper's own.
// The server goes when the command ends, and with the wrapper if that is
// killed. The server's files (its cookie, its log) are kept in a new folder
// of their own, removed at the end, under FOLDER or else $TMPDIR or /tmp: a
// test whose wrapper may be killed outright names a folder of its own, which
// it removes itself.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "own_dev_shm.h"

namespace {

// A loaded machine can take a while to start a server.
constexpr int kStartSeconds = 60;

volatile sig_atomic_t gChild = 0;

void Forward(int sig) {
  if (gChild > 0) kill(gChild, sig);
}

int Usage() {
  fprintf(stderr,
          "usage: hb_with_display [--screen WxHxD] [--tmpdir FOLDER] [--] command [args...]\n");
  return 2;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// An authority file with one cookie for any display number (family "wild",
// no address, no number): the number is known only once the server runs,
// and the server takes every cookie of its file whatever number it names.
bool WriteCookie(const std::string& path) {
  unsigned char cookie[16];
  const int rnd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (rnd < 0 || read(rnd, cookie, sizeof cookie) != ssize_t(sizeof cookie)) {
    if (rnd >= 0) close(rnd);
    return false;
  }
  close(rnd);
  static const char kName[] = "MIT-MAGIC-COOKIE-1";
  std::string entry;
  auto field = [&](const void* data, size_t size) {
    entry += char(size >> 8);
    entry += char(size & 0xFF);
    entry.append(static_cast<const char*>(data), size);
  };
  entry += '\xFF';  // family: wild
  entry += '\xFF';
  field("", 0);  // address
  field("", 0);  // display number
  field(kName, sizeof kName - 1);
  field(cookie, sizeof cookie);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = WriteAll(fd, entry.data(), entry.size());
  return close(fd) == 0 && ok;
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The display number the server writes once it accepts connections, or -1
// when it ends first or takes too long.
int ReadDisplayNumber(int fd) {
  std::string text;
  const double deadline = Now() + kStartSeconds;
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) return -1;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, int(left * 1000) + 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    char buf[32];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    text.append(buf, size_t(n));
    const size_t eol = text.find('\n');
    if (eol != std::string::npos) {
      char* end = nullptr;
      const long number = strtol(text.c_str(), &end, 10);
      return end != text.c_str() && number >= 0 ? int(number) : -1;
    }
    if (text.size() > 16) return -1;
  }
}

void PrintLog(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) fwrite(buf, 1, n, stderr);
  fclose(f);
}

void EndServer(pid_t server) {
  kill(server, SIGTERM);
  // It ends at once unless the machine is very busy; then it is killed.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(server, nullptr, WNOHANG) == server) return;
    usleep(50 * 1000);
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string screen = "1280x1024x24", under;
  int first = 1;
  for (; first < argc; ++first) {
    const std::string a = argv[first];
    if (a == "--") {
      ++first;
      break;
    }
    if ((a == "--screen" || a == "--tmpdir") && first + 1 < argc) {
      (a == "--screen" ? screen : under) = argv[++first];
      continue;
    }
    if (a.compare(0, 2, "--") == 0) return Usage();
    break;
  }
  if (first >= argc) return Usage();
  // The command's JACK servers and clients meet no other test's.
  TakeOwnDevShm();

  if (under.empty()) {
    const char* tmp = getenv("TMPDIR");
    under = tmp && *tmp ? tmp : "/tmp";
  }
  std::string folder = under + "/hb-display-XXXXXX";
  if (!mkdtemp(&folder[0])) {
    fprintf(stderr, "hb_with_display: cannot make a folder in %s: %s\n", under.c_str(),
            strerror(errno));
    return 1;
  }
  const std::string auth = folder + "/Xauthority", log = folder + "/Xvfb.log";
  auto cleanUp = [&] {
    unlink(auth.c_str());
    unlink(log.c_str());
    rmdir(folder.c_str());
  };
  if (!WriteCookie(auth)) {
    fprintf(stderr, "hb_with_display: cannot write %s: %s\n", auth.c_str(), strerror(errno));
    cleanUp();
    return 1;
  }

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    perror("hb_with_display: pipe");
    cleanUp();
    return 1;
  }
  const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t parent = getpid();
  const pid_t server = fork();
  if (server == 0) {
    // The server goes with the wrapper, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    // Its own process group: a terminal's Ctrl+C reaches the command, which
    // decides; the server ends when the wrapper does.
    setpgid(0, 0);
    dup2(pipeFds[1], 3);  // dup2 clears close-on-exec
    if (logFd >= 0) {
      dup2(logFd, STDOUT_FILENO);
      dup2(logFd, STDERR_FILENO);
    }
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    std::vector<std::string> args = {"Xvfb",   "-displayfd", "3",         "-auth",   auth,
                                     "-screen", "0",          screen,      "-nolisten", "tcp",
                                     "-noreset"};
    // A server without some of its extensions: HB_XVFB_NO_EXTENSIONS names
    // them, blank-separated ("MIT-SHM").
    if (const char* off = getenv("HB_XVFB_NO_EXTENSIONS")) {
      std::string names = off;
      for (size_t at = 0; at < names.size();) {
        const size_t end = names.find(' ', at);
        const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!name.empty()) args.insert(args.end(), {"-extension", name});
        if (end == std::string::npos) break;
        at = end + 1;
      }
    }
    std::vector<char*> list;
    for (std::string& s : args) list.push_back(&s[0]);
    list.push_back(nullptr);
    execvp(list[0], list.data());
    fprintf(stderr, "cannot run Xvfb: %s (Debian package xvfb)\n", strerror(errno));
    _exit(127);
  }
  close(pipeFds[1]);
  if (logFd >= 0) close(logFd);
  if (server < 0) {
    perror("hb_with_display: fork");
    cleanUp();
    return 1;
  }
  const int number = ReadDisplayNumber(pipeFds[0]);
  close(pipeFds[0]);
  if (number < 0) {
    fprintf(stderr, "hb_with_display: Xvfb did not start within %d s; its words:\n", kStartSeconds);
    EndServer(server);
    PrintLog(log);
    cleanUp();
    return 1;
  }

  const std::string display = ":" + std::to_string(number);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("XAUTHORITY", auth.c_str(), 1);
  struct sigaction sa = {};
  sa.sa_handler = Forward;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);

  const pid_t child = fork();
  if (child == 0) {
    // The command goes with the wrapper too (a test run that times out
    // kills the wrapper alone).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
    execvp(argv[first], argv + first);
    fprintf(stderr, "hb_with_display: cannot run %s: %s\n", argv[first], strerror(errno));
    _exit(127);
  }
  if (child < 0) {
    perror("hb_with_display: fork");
    EndServer(server);
    cleanUp();
    return 1;
  }
  gChild = child;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  gChild = 0;
  EndServer(server);
  cleanUp();
  if (WIFSIGNALED(status)) {
    // Ended the same way, so that the test run reports the signal.
    const int sig = WTERMSIG(status);
    signal(sig, SIG_DFL);
    prctl(PR_SET_DUMPABLE, 0);  // the command dumped its core already
    raise(sig);
    return 128 + sig;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
