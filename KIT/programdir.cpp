/*
 * Locates the running program through /proc/self/exe and derives its resource folder from that
 * path. A folder beside the program is preferred over an installed share folder;
 * KIT_ProgramResourceDir chains the two lookups.
 */
#include "programdir.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The part before the last '/' ("/" for a file at the root).
std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string KIT_ExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminator; the length it returns bounds the copy.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // A name that filled the buffer may have been cut.
  if (n <= 0 || size_t(n) >= sizeof buf) return std::string();
  return std::string(buf, size_t(n));
}

std::string KIT_ResourceDirFor(const std::string& exePath) {
  if (exePath.empty()) return "resources/";
  const std::string dir = parentOf(exePath);
  // /usr/bin/app gives /usr/bin/resources/ and, failing that, /usr/share/app/resources/. /app
  // gives /resources/ and /share/app/resources/.
  const std::string beside = (dir == "/" ? std::string() : dir) + "/resources/";
  if (isFolder(beside)) return beside;
  const std::string name = exePath.substr(exePath.rfind('/') + 1);
  const std::string prefix = parentOf(dir);
  const std::string installed =
      (prefix == "/" ? std::string() : prefix) + "/share/" + name + "/resources/";
  return isFolder(installed) ? installed : beside;
}

std::string KIT_ProgramResourceDir() { return KIT_ResourceDirFor(KIT_ExecutablePath()); }
