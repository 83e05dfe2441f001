#pragma once

// File permissions as an ordinary user meets them, also in test runs as
// root (who reads and writes anything): RunUnprivileged runs a check in a
// child process under the "nobody" identity. The check returns "" when all
// held, else what failed; the child's answer is the result.

#include <grp.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "child_check.h"

// The identity the check takes when the tests run as root.
constexpr uid_t kUnprivilegedId = 65534;

// The paths a root run hands over to that identity before the check (made
// by the test as root); without root they are the test user's already.
inline std::string RunUnprivileged(const std::function<std::string()>& check,
                                   const std::vector<std::string>& handOver = {}) {
  if (geteuid() != 0) return check();
  return RunInChildProcess([&]() -> std::string {
    for (const std::string& p : handOver)
      if (chown(p.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) return "cannot hand over " + p;
    if (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0)
      return "cannot give up root";
    return check();
  });
}
