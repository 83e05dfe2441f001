#pragma once

// Environment variables set for one test, a temporary folder's own path,
// and what a test asks of a file besides its contents.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

// Sets (or, with null, removes) an environment variable for the lifetime of
// the guard.
class EnvGuard {
public:
  EnvGuard(const char* name, const char* value) : mName(name) {
    const char* old = getenv(name);
    mHad = old != nullptr;
    if (old) mOld = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    if (mHad)
      setenv(mName.c_str(), mOld.c_str(), 1);
    else
      unsetenv(mName.c_str());
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

private:
  std::string mName, mOld;
  bool mHad = false;
};

// The test's environment for a program it starts, as "NAME=value"
// entries: each variable given replaces the one of the same name before it
// (the test's own or given earlier), and one given as "NAME=" is left out.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& given) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) out.push_back(*e);
  for (const std::string& g : given) {
    const size_t name = g.find('=') + 1;
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const std::string& kv) { return kv.compare(0, name, g, 0, name) == 0; }),
              out.end());
    if (name != g.size()) out.push_back(g);
  }
  return out;
}

// Pointers to the strings, then a null one: an argv or envp for execve
// (made before fork, valid while the strings are).
inline std::vector<char*> ExecList(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(&s[0]);
  out.push_back(nullptr);
  return out;
}

// The folder itself, without a trailing '/'.
inline std::string FolderOf(const TempDir& dir) {
  std::string p = dir.path("");
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Gives a file an old modification time, as a file left untouched for a
// while has.
inline void SetOldTime(const std::string& path, time_t seconds = 1600000000) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Counts the times a file is replaced by a rename (a rewrite through a
// temporary file) from the watch's start on.
class RenameCounter {
public:
  explicit RenameCounter(const std::string& file) {
    const size_t slash = file.rfind('/');
    mName = file.substr(slash + 1);
    mFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mFd >= 0) inotify_add_watch(mFd, file.substr(0, slash).c_str(), IN_MOVED_TO);
  }
  ~RenameCounter() {
    if (mFd >= 0) close(mFd);
  }
  RenameCounter(const RenameCounter&) = delete;
  RenameCounter& operator=(const RenameCounter&) = delete;

  // The renames onto the file since the last call (-1 when the folder
  // cannot be watched).
  int Take() {
    if (mFd < 0) return -1;
    int count = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(mFd, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len && mName == e->name) ++count;
        p += sizeof(inotify_event) + e->len;
      }
    }
    return count;
  }

private:
  std::string mName;
  int mFd = -1;
};
