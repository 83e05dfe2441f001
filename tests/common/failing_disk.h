#pragma once

// Writes that fail as a user's disk makes them fail: a full disk and a file
// size limit. Each check runs in a child process (see child_check.h), so
// the mount and the limit end with it.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "child_check.h"

// The start of the answer when no full disk can be had here (not root, or
// no mount namespaces): the test is then skipped with that message.
constexpr const char* kNoFullDisk = "no full disk here: ";

// True, after saying that the case is skipped, when a check's answer is
// that no full disk could be had.
inline bool NoFullDisk(const std::string& answer) {
  if (answer.rfind(kNoFullDisk, 0) != 0) return false;
  printf("[  SKIPPED ] %s\n", answer.c_str());
  return true;
}

// Mounts a 64 KiB memory file system over the empty folder mountPoint in a
// mount namespace of its own, runs prepare(mountPoint) (to put files
// there), fills what space is left with the file "filler", then runs the
// check in that folder.
inline std::string RunOnFullDisk(const std::string& mountPoint,
                                 const std::function<std::string(const std::string&)>& prepare,
                                 const std::function<std::string(const std::string&)>& check) {
  return RunInChildProcess([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string(kNoFullDisk) + "no mount namespace";
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
      return std::string(kNoFullDisk) + "cannot mount a small disk";
    const std::string prepared = prepare(mountPoint);
    if (!prepared.empty()) return prepared;
    const int fd = open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return "cannot make the filler";
    const char block[4096] = {};
    while (write(fd, block, sizeof block) > 0) {
    }
    while (write(fd, block, 1) > 0) {
    }
    close(fd);
    return check(mountPoint);
  });
}

// Runs the check with files limited to limit bytes; a write past the limit
// fails with "File too large" rather than ending the process.
inline std::string RunWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& check) {
  return RunInChildProcess([&]() -> std::string {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl;
    if (getrlimit(RLIMIT_FSIZE, &rl) != 0) return "cannot read the file size limit";
    rl.rlim_cur = limit;
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return "cannot set the file size limit";
    return check();
  });
}
