// The program's process and its children: a write to a closed pipe fails
// instead of ending the process, the end signals become a quit on the main
// thread (once, whatever comes after), and a child gets nothing of the
// program but its standard streams and starts with every signal at its
// default. Each check runs in a process of its own: it changes what the
// whole process does with signals.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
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
// ignores, its child gets none of it: the child's descriptors and signal
// masks as /proc shows them, looked at from outside while it sleeps.
TEST(Process, AChildGetsOnlyItsStandardStreamsAndDefaultSignals) {
  const std::string result = RunInChildProcess([]() -> std::string {
    plat::ignoreBrokenPipes();
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    const int leaked = open("/dev/null", O_RDONLY);  // no close-on-exec
    if (leaked < 0) return "no descriptor";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    plat::childStartsClean(&actions, &attr);
    char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("30"), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sleep", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return "no child";
    const std::string proc = "/proc/" + std::to_string(pid);
    auto file = [](const std::string& path) {
      std::ifstream in(path);
      return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Once it runs the program it was started for.
    for (int i = 0; i < 500 && file(proc + "/comm") != "sleep\n"; ++i) usleep(10000);
    // What the program holds beyond its standard streams, and what of that
    // the child holds (the child's own files, such as the locale its C
    // library reads at its start, are its business).
    auto targets = [](const std::string& fdFolder) {
      std::vector<std::string> out;
      if (DIR* dir = opendir(fdFolder.c_str())) {
        while (const dirent* e = readdir(dir)) {
          if (e->d_name[0] == '.' || atoi(e->d_name) <= 2) continue;
          char link[4096];
          const ssize_t n = readlink((fdFolder + "/" + e->d_name).c_str(), link, sizeof link - 1);
          if (n > 0) out.push_back(std::string(link, size_t(n)));
        }
        closedir(dir);
      }
      return out;
    };
    const std::vector<std::string> ours = targets("/proc/self/fd");
    std::string shared;
    for (const std::string& t : targets(proc + "/fd"))
      if (std::find(ours.begin(), ours.end(), t) != ours.end()) shared += t + " ";
    // The classic signals, 1 to 31; the C library keeps two of its own
    // above them ignored in any child it starts.
    std::istringstream lines(file(proc + "/status"));
    unsigned long long blocked = ~0ull, ignored = ~0ull;
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, 7, "SigBlk:") == 0) blocked = strtoull(line.c_str() + 7, nullptr, 16);
      if (line.compare(0, 7, "SigIgn:") == 0) ignored = strtoull(line.c_str() + 7, nullptr, 16);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    CHECK_TEXT(shared, "");
    if (blocked & 0x7FFFFFFFull) return "signals blocked in the child: " + std::to_string(blocked);
    if (ignored & 0x7FFFFFFFull) return "signals ignored in the child: " + std::to_string(ignored);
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
