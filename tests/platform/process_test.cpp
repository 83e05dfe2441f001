// The program's process and its children: a write to a closed pipe fails
// instead of ending the process, the end signals become a quit on the main
// thread (once, whatever comes after), and a child gets nothing of the
// program but its standard streams and starts with every signal at its
// default. Each check runs in a process of its own: it changes what the
// whole process does with signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>

#include "child_check.h"
#include "platform/app.h"
#include "platform/process.h"

extern char** environ;

namespace {

TEST(Process, AWriteToAClosedPipeFailsAndTheProcessGoesOn) {
  const std::string result = RunInChildProcess([]() -> std::string {
    plat::ignoreBrokenPipes();
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    close(fds[0]);
    const ssize_t n = write(fds[1], "x", 1);
    if (n != -1 || errno != EPIPE) return "the write gave " + std::to_string(n);
    return "";
  });
  EXPECT_EQ(result, "");
}

// Whatever the program holds open (close-on-exec or not), blocks or
// ignores, its child sees none of it: the child's own descriptors and
// signal masks, as it reads them from /proc.
TEST(Process, AChildGetsOnlyItsStandardStreamsAndDefaultSignals) {
  const std::string result = RunInChildProcess([]() -> std::string {
    plat::ignoreBrokenPipes();
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    const int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec
    int out[2];
    if (leaked < 0 || pipe2(out, O_CLOEXEC) != 0) return "no descriptors";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    plat::childStartsClean(&actions, &attr);
    // (The folder's own descriptor, open while the list is read, is gone
    // when its entry is looked at.)
    const char* script =
        "for f in /proc/$$/fd/*; do readlink \"$f\" >/dev/null && echo \"fd ${f##*/}\"; done; "
        "grep -E '^Sig(Blk|Ign):' /proc/$$/status";
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                    const_cast<char*>(script), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    if (rc != 0) return "no child";
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    waitpid(pid, nullptr, 0);
    // The signals of the system's numbers 1 to 31; the C library keeps two
    // of its own above them ignored in any child it starts.
    std::istringstream lines(said);
    std::string fds, line;
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    while (std::getline(lines, line)) {
      if (line.compare(0, 3, "fd ") == 0) fds += line.substr(3) + " ";
      if (line.compare(0, 7, "SigBlk:") == 0) blocked = strtoull(line.c_str() + 7, nullptr, 16);
      if (line.compare(0, 7, "SigIgn:") == 0) ignored = strtoull(line.c_str() + 7, nullptr, 16);
    }
    CHECK_TEXT(fds, "0 1 2 ");
    if (blocked & 0x7FFFFFFFull) return "signals blocked in the child: " + said;
    if (ignored & 0x7FFFFFFFull) return "signals ignored in the child: " + said;
    return "";
  });
  EXPECT_EQ(result, "");
}

// Each end signal, sent from another thread while the loop waits, reaches
// the quit once, on the main thread; the same signal again, and the others,
// change nothing, and the process lives on.
class EndSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndSignal, BecomesOneQuitOnTheMainThread) {
  const int sent = GetParam();
  const std::string result = RunInChildProcess([sent]() -> std::string {
    plat::Application& app = plat::app();
    app.adoptCurrentThreadAsMain();
    int quits = 0, got = 0;
    bool onMain = false;
    plat::quitOnEndSignals([&](int s) {
      ++quits;
      got = s;
      onMain = app.isMainThread();
    });
    std::thread([sent] { kill(getpid(), sent); }).join();
    if (!app.runUntil([&] { return quits > 0; }, 10)) return "no quit came";
    for (int again : {sent, SIGTERM, SIGINT, SIGHUP}) kill(getpid(), again);
    app.runFor(0.3);
    if (quits != 1) return std::to_string(quits) + " quits";
    if (got != sent) return "the quit heard signal " + std::to_string(got);
    if (!onMain) return "the quit ran off the main thread";
    return "";
  });
  EXPECT_EQ(result, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == SIGTERM  ? "Term"
                                              : i.param == SIGINT ? "Int"
                                                                  : "Hup");
                         });

}  // namespace
