// The JACK client library's notification threads made safe to cancel.
//
// Linked into the program (through the host's library), never into a
// plug-in's module: it stands in front of the C library's accept and read
// for the whole process.

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stddef.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <algorithm>
#include <string>

namespace {

// Set on the client library's notification threads (one for each client of
// the process): they take cancellation only while they wait for the next
// notification, never inside one.
thread_local bool tNotificationThread = false;

// Whether the socket listens at a path of the client library's own: the
// one that a new client's notification thread takes its connection from.
bool IsJackListener(int fd) {
  sockaddr_un addr;
  socklen_t length = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0 || addr.sun_family != AF_UNIX ||
      length <= offsetof(sockaddr_un, sun_path))
    return false;
  const size_t pathLength = std::min(static_cast<size_t>(length - offsetof(sockaddr_un, sun_path)),
                                     sizeof addr.sun_path);
  const std::string path(addr.sun_path, strnlen(addr.sun_path, pathLength));
  return path.compare(path.rfind('/') + 1, 5, "jack_") == 0;
}

}  // namespace

// A client's notification thread is cancelled when the client is closed,
// at whatever instruction it is on (the client library asks for
// asynchronous cancellation). Cancelled while it takes a notification of a
// client that came or went, it leaves the library's lock of the clients'
// synchronisation held, and every later client of the process waits for it
// for ever: a program whose clients close while other programs' clients
// come and go loses its audio server for good. So once the thread has its
// connection, it takes cancellation only inside its reads, where it waits
// for the next notification and holds nothing. (These stand in front of the
// C library's accept and read: the client library reaches them.)
extern "C" int accept(int fd, struct sockaddr* addr, socklen_t* length) {
  using Accept = int (*)(int, struct sockaddr*, socklen_t*);
  static const Accept next = reinterpret_cast<Accept>(dlsym(RTLD_NEXT, "accept"));
  const int accepted = next(fd, addr, length);
  if (accepted >= 0 && !tNotificationThread && IsJackListener(fd)) {
    const int saved = errno;
    tNotificationThread = true;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    errno = saved;
  }
  return accepted;
}

extern "C" ssize_t read(int fd, void* data, size_t length) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  if (!tNotificationThread) return next(fd, data, length);
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
  const ssize_t got = next(fd, data, length);
  const int saved = errno;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  errno = saved;
  return got;
}

