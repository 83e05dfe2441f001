#pragma once

// A counting proxy in front of an X server: it takes a free display number
// of its own (its lock file and socket made as an X server makes them),
// passes every connection through to the real server's socket and counts
// the bytes each way. Clients given its DISPLAY reach the real server
// through it; a cookie of the "wild" family (hb_with_display's) serves any
// display number, so XAUTHORITY stays as it is. Shared memory (MIT-SHM)
// still works through it: the server attaches segments by their id.
//
// Header-only; one thread serves all connections until the proxy goes.

#include <errno.h>
#include <stddef.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

class X11CountProxy {
public:
  // For the server named by `display` (":N" or "unix:N"; DISPLAY when null).
  explicit X11CountProxy(const char* display = nullptr) {
    if (!display) display = getenv("DISPLAY");
    const char* colon = display ? strrchr(display, ':') : nullptr;
    if (!colon) return;
    mServer = atoi(colon + 1);
    if (pipe2(mStop, O_CLOEXEC) != 0) return;
    // A number no server holds: its lock file made first, as servers do.
    for (int n = 200; n < 900 && mListen < 0; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (fd < 0) continue;
      char pid[16];
      const int len = snprintf(pid, sizeof pid, "%10d\n", int(getpid()));
      if (write(fd, pid, size_t(len)) != len) {
      }
      close(fd);
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un a = {};
      a.sun_family = AF_UNIX;
      snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      mkdir("/tmp/.X11-unix", 01777);
      unlink(path.c_str());
      if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 16) == 0) {
        mListen = s;
        mNumber = n;
        mLock = lock;
        mPath = path;
      } else {
        if (s >= 0) close(s);
        unlink(lock.c_str());
      }
    }
    if (mListen >= 0) mThread = std::thread([this] { Serve(); });
  }
  ~X11CountProxy() {
    if (mThread.joinable()) {
      const char c = 0;
      if (write(mStop[1], &c, 1) != 1) {
      }
      mThread.join();
    }
    if (mListen >= 0) close(mListen);
    for (int fd : mStop)
      if (fd >= 0) close(fd);
    if (!mPath.empty()) unlink(mPath.c_str());
    if (!mLock.empty()) unlink(mLock.c_str());
  }

  bool ok() const { return mListen >= 0; }
  // The DISPLAY that reaches the server through the proxy.
  std::string display() const { return ":" + std::to_string(mNumber); }
  // Bytes from the clients to the server, and back, since the start.
  uint64_t toServer() const { return mUp.load(); }
  uint64_t toClients() const { return mDown.load(); }
  int connections() const { return mConnections.load(); }

private:
  // The real server's socket: the abstract one first, as Xlib tries it.
  int ConnectServer() {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(mServer);
    for (int abstract = 1; abstract >= 0; --abstract) {
      const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (s < 0) return -1;
      sockaddr_un a = {};
      a.sun_family = AF_UNIX;
      socklen_t len;
      if (abstract) {
        a.sun_path[0] = 0;
        memcpy(a.sun_path + 1, path.c_str(), path.size());
        len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      } else {
        snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        len = sizeof a;
      }
      if (connect(s, reinterpret_cast<sockaddr*>(&a), len) == 0) return s;
      close(s);
    }
    return -1;
  }

  struct Pair {
    int client, server;
  };

  // Passes what one side has on; false when that side closed.
  bool Pass(int from, int to, std::atomic<uint64_t>& count) {
    char buf[65536];
    const ssize_t n = read(from, buf, sizeof buf);
    if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN);
    count += uint64_t(n);
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    return true;
  }

  void Serve() {
    std::vector<Pair> pairs;
    for (;;) {
      std::vector<pollfd> fds = {{mStop[0], POLLIN, 0}, {mListen, POLLIN, 0}};
      for (const Pair& p : pairs) {
        fds.push_back({p.client, POLLIN, 0});
        fds.push_back({p.server, POLLIN, 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents) break;
      // Only the pairs polled this turn have their entries in fds; one
      // accepted now waits for the next turn.
      const size_t polled = pairs.size();
      if (fds[1].revents & POLLIN) {
        const int c = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          const int s = ConnectServer();
          if (s >= 0) {
            pairs.push_back({c, s});
            ++mConnections;
          } else {
            close(c);
          }
        }
      }
      std::vector<Pair> alive(pairs.begin() + long(polled), pairs.end());
      for (size_t i = 0; i < polled; ++i) {
        const pollfd& cf = fds[2 + 2 * i];
        const pollfd& sf = fds[3 + 2 * i];
        bool up = true;
        if (cf.revents & (POLLIN | POLLHUP | POLLERR)) up = Pass(pairs[i].client, pairs[i].server, mUp);
        if (up && (sf.revents & (POLLIN | POLLHUP | POLLERR)))
          up = Pass(pairs[i].server, pairs[i].client, mDown);
        if (up) {
          alive.push_back(pairs[i]);
        } else {
          close(pairs[i].client);
          close(pairs[i].server);
        }
      }
      pairs.swap(alive);
    }
    for (const Pair& p : pairs) {
      close(p.client);
      close(p.server);
    }
  }

  int mServer = -1, mNumber = -1, mListen = -1;
  int mStop[2] = {-1, -1};
  std::string mLock, mPath;
  std::thread mThread;
  std::atomic<uint64_t> mUp{0}, mDown{0};
  std::atomic<int> mConnections{0};
};
