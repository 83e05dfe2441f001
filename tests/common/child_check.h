#pragma once

// Checks that must run in a process of their own, because they change what
// the whole process is (its identity, its mounts, its limits): the check
// runs in a child and returns "" when all held, else what failed; the
// child's answer is the result.

#include <errno.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// In a check: returns what failed when got (a string) is not want.
#define CHECK_TEXT(got, want)                                                                      \
  do {                                                                                             \
    const std::string got_ = (got), want_ = (want);                                                \
    if (got_ != want_) return std::string(#got) + " gave \"" + got_ + "\", not \"" + want_ + "\""; \
  } while (0)

inline std::string RunInChildProcess(const std::function<std::string()>& check) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    close(fds[0]);
    const std::string result = check();
    for (size_t at = 0; at < result.size();) {
      const ssize_t n = write(fds[1], result.data() + at, result.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    answer += " (the check's process ended abnormally)";
  return answer;
}
