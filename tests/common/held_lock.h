#pragma once

// Another program's lock on a file: a child process opens the file, takes
// the lock and keeps it until the object goes. Locks of both kinds that
// programs take: flock's, and POSIX record locks (fcntl).

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class HeldLock {
public:
  enum Kind { FlockShared, FlockExclusive, RecordRead, RecordWrite };

  static const char* Name(Kind kind) {
    switch (kind) {
      case FlockShared: return "flock_shared";
      case FlockExclusive: return "flock_exclusive";
      case RecordRead: return "fcntl_read";
      default: return "fcntl_write";
    }
  }

  // held() tells whether the child holds the lock.
  HeldLock(const std::string& path, Kind kind) {
    int ready[2];
    if (pipe(ready) != 0) return;
    fflush(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      close(ready[0]);
      const bool write = kind == RecordWrite;
      const int fd = open(path.c_str(), write ? O_RDWR : O_RDONLY);
      bool ok = fd >= 0;
      if (ok && (kind == FlockShared || kind == FlockExclusive)) {
        ok = flock(fd, kind == FlockShared ? LOCK_SH : LOCK_EX) == 0;
      } else if (ok) {
        struct flock fl;
        memset(&fl, 0, sizeof fl);
        fl.l_type = write ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        ok = fcntl(fd, F_SETLKW, &fl) == 0;
      }
      const char answer = ok ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char answer = 'n';
    m_held = m_pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~HeldLock() { Release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  bool held() const { return m_held; }
  void Release() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_held = false;
  }

private:
  pid_t m_pid = -1;
  bool m_held = false;
};
