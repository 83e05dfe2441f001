#include "process.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "app.h"

namespace plat {

namespace {

// The end signals' pipe: the handler writes the signal's number, a thread
// reads it.
int gEndPipe[2] = {-1, -1};
std::function<void(int)>* gQuit = nullptr;

// Only what may run at any instruction of any thread: a write that never
// waits (the pipe does not block), errno as it was.
void onEndSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  ssize_t written = write(gEndPipe[1], &number, 1);
  (void)written;  // a full pipe holds a signal already
  errno = saved;
}

// Turns the first signal into a task of the run loop; later ones change
// nothing, the quit being under way.
void watchEndSignals() {
  bool posted = false;
  for (;;) {
    unsigned char number = 0;
    const ssize_t n = read(gEndPipe[0], &number, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (posted) continue;
    posted = true;
    const int signal = number;
    app().post([signal] { (*gQuit)(signal); });
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define HB_REPORTS_FATAL_SIGNALS 1
#endif

#if HB_REPORTS_FATAL_SIGNALS
// What a fatal signal's handler says: only writes, no allocation.
void say(const char* text) {
  if (write(STDERR_FILENO, text, strlen(text)) < 0) {
  }
}

void sayNumber(long value) {
  char text[24];
  int at = sizeof text - 1;
  text[at] = '\0';
  unsigned long v = value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    text[--at] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v && at > 1);
  if (value < 0) text[--at] = '-';
  say(text + at);
}

void onFatalSignal(int signal) {
  const char* what = signal == SIGSEGV   ? "a segmentation fault"
                     : signal == SIGBUS  ? "a bus error"
                     : signal == SIGILL  ? "an illegal instruction"
                     : signal == SIGFPE  ? "an arithmetic exception"
                     : signal == SIGABRT ? "an abort"
                                         : "a fatal signal";
  say("\nHarshbloom stopped on ");
  say(what);
  say(" (signal ");
  sayNumber(signal);
  say(") on thread ");
  sayNumber(static_cast<long>(syscall(SYS_gettid)));
  say(" of process ");
  sayNumber(static_cast<long>(getpid()));
  say("; where it was:\n");
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  // Ends as it would have without the report (a core dump included).
  ::signal(signal, SIG_DFL);
  raise(signal);
}
#endif

}  // namespace

void reportFatalSignals() {
  // The sanitizers report these themselves.
#if HB_REPORTS_FATAL_SIGNALS
  // The first call loads what backtrace needs: in the handler it must not.
  void* frame[1];
  backtrace(frame, 1);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(signal, &action, nullptr);
#endif
}

void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void quitOnEndSignals(std::function<void(int)> quit) {
  if (gQuit) {
    *gQuit = std::move(quit);
    return;
  }
  if (pipe2(gEndPipe, O_CLOEXEC) != 0) return;
  fcntl(gEndPipe[1], F_SETFL, fcntl(gEndPipe[1], F_GETFL) | O_NONBLOCK);
  gQuit = new std::function<void(int)>(std::move(quit));  // lives to the process's end
  try {
    std::thread(watchEndSignals).detach();
  } catch (const std::system_error&) {
    return;  // no thread: the signals keep their default
  }
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) sigaction(s, &action, nullptr);
}

void childStartsClean(posix_spawn_file_actions_t* actions, posix_spawnattr_t* attr) {
  posix_spawn_file_actions_addclosefrom_np(actions, 3);
  // The classic signals: the C library keeps the real-time ones above them
  // for itself (asking for those too leaves the child with every signal
  // blocked under the address sanitizer).
  sigset_t none, all;
  sigemptyset(&none);
  sigemptyset(&all);
  for (int s = 1; s < SIGRTMIN; ++s)
    if (s != SIGKILL && s != SIGSTOP) sigaddset(&all, s);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setsigdefault(attr, &all);
  short flags = 0;
  posix_spawnattr_getflags(attr, &flags);
  posix_spawnattr_setflags(attr, flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace plat
