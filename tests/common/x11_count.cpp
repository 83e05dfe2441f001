// hb_x11_count: runs a command with its X connections through a counting
// proxy (x11_count_proxy.h) in front of the server DISPLAY names.
//
//   hb_x11_count FILE command [args...]
//
// FILE is rewritten every 50 ms with the bytes sent so far to the server
// and back ("<to server> <to clients>\n"), and a last time when the command
// ends; the exit status is the command's. The command dies with the
// wrapper.

#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "x11_count_proxy.h"

namespace {

void WriteCounts(const std::string& path, const X11CountProxy& proxy) {
  const std::string temp = path + ".new";
  FILE* f = fopen(temp.c_str(), "w");
  if (!f) return;
  fprintf(f, "%llu %llu\n", static_cast<unsigned long long>(proxy.toServer()),
          static_cast<unsigned long long>(proxy.toClients()));
  fclose(f);
  rename(temp.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: hb_x11_count FILE command [args...]\n");
    return 2;
  }
  X11CountProxy proxy;
  if (!proxy.ok()) {
    fprintf(stderr, "hb_x11_count: no proxy for DISPLAY\n");
    return 1;
  }
  const std::string path = argv[1];
  WriteCounts(path, proxy);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    setenv("DISPLAY", proxy.display().c_str(), 1);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  if (child < 0) return 1;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child) break;
    WriteCounts(path, proxy);
    usleep(50000);
  }
  WriteCounts(path, proxy);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
