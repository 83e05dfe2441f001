// Before and after the tests on JACK servers: the registry entries that
// servers whose process is gone left behind (killed test servers, or any
// other) are taken back, so that they keep no server of this run or a
// later one out. What the registry and JACK's
// folder hold then is printed.

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include "jack_harness.h"

int main() {
  const std::vector<std::string> taken = TakeBackStaleServers();
  for (const std::string& name : taken) printf("took back the registry entry of %s\n", name.c_str());
  if (taken.empty()) printf("no registry entry to take back\n");
  const std::vector<std::string> left = RegisteredServers();
  printf("servers in the registry: %zu\n", left.size());
  for (const std::string& s : left) printf("  %s\n", s.c_str());
  if (DIR* dir = opendir("/dev/shm")) {
    while (dirent* d = readdir(dir))
      if (!strncmp(d->d_name, "jack", 4) && strcmp(d->d_name, "jack-shm-registry"))
        printf("in /dev/shm: %s\n", d->d_name);
    closedir(dir);
  }
  return 0;
}
