// Preloaded into a host that will not start without the kernel's MIDI
// sequencer (/dev/snd/seq), on a machine that has none (a container, CI):
// opening the device gives a quiet socket, and the device's requests get
// the answers of a sequencer with one client and no other ports. Events
// written go nowhere; none ever comes in.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sound/asequencer.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#define MAX_FD 4096
static unsigned char fake[MAX_FD];
static int nextPort;

static int isFake(int fd) { return fd >= 0 && fd < MAX_FD && fake[fd]; }

// Returns one end of a fresh socket pair, or -1 with the errno of socketpair. Only descriptors
// below MAX_FD are marked, so the wrappers treat only those as the sequencer.
static int openFake(void) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  // The other end stays open and silent: the socket never turns readable.
  if (sv[0] < MAX_FD) fake[sv[0]] = 1;
  return sv[0];
}

// Only this exact path is faked. Any other path, and any null path, goes to the real open.
static int isSequencer(const char* path) { return path && !strcmp(path, "/dev/snd/seq"); }

// The real function is looked up on the first call and kept. A sequencer path returns before the
// variadic mode argument is read.
#define OPEN_LIKE(name)                                                  \
  int name(const char* path, int flags, ...) {                           \
    static int (*real)(const char*, int, ...);                           \
    if (!real) real = dlsym(RTLD_NEXT, #name);                           \
    if (isSequencer(path)) return openFake();                            \
    va_list ap;                                                          \
    va_start(ap, flags);                                                 \
    int mode = va_arg(ap, int);                                          \
    va_end(ap);                                                          \
    return real(path, flags, mode);                                      \
  }
OPEN_LIKE(open)
OPEN_LIKE(open64)

int __open_2(const char* path, int flags) {
  // This is glibc's checked open, which has no mode argument, so it needs a wrapper of its own.
  static int (*real)(const char*, int);
  if (!real) real = dlsym(RTLD_NEXT, "__open_2");
  return isSequencer(path) ? openFake() : real(path, flags);
}

ssize_t read(int fd, void* buf, size_t n) {
  static ssize_t (*real)(int, void*, size_t);
  if (!real) real = dlsym(RTLD_NEXT, "read");
  // A fake descriptor acts like a nonblocking one with nothing queued. EAGAIN on every call means
  // no event ever arrives.
  if (!isFake(fd)) return real(fd, buf, n);
  errno = EAGAIN;
  return -1;
}

ssize_t write(int fd, const void* buf, size_t n) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = dlsym(RTLD_NEXT, "write");
  // Every byte is reported as written, so a writer never waits or retries, and the data goes
  // nowhere.
  return isFake(fd) ? (ssize_t)n : real(fd, buf, n);
}

int close(int fd) {
  static int (*real)(int);
  if (!real) real = dlsym(RTLD_NEXT, "close");
  // The mark is cleared before the real close. Once the kernel hands that number out again, it
  // must not still count as the sequencer.
  if (isFake(fd)) fake[fd] = 0;
  return real(fd);
}

int ioctl(int fd, unsigned long req, ...) {
  static int (*real)(int, unsigned long, ...);
  if (!real) real = dlsym(RTLD_NEXT, "ioctl");
  va_list ap;
  va_start(ap, req);
  // The third argument is taken as a pointer for every request. Each faked request writes through
  // it.
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (!isFake(fd)) return real(fd, req, arg);
  switch (req) {
    case SNDRV_SEQ_IOCTL_PVERSION: *(int*)arg = SNDRV_SEQ_VERSION; return 0;
    // 128 is the one client number used throughout: CREATE_PORT and CREATE_QUEUE give it as owner,
    // and GET_CLIENT_INFO accepts only it.
    case SNDRV_SEQ_IOCTL_CLIENT_ID: *(int*)arg = 128; return 0;
    case SNDRV_SEQ_IOCTL_SYSTEM_INFO: {
      struct snd_seq_system_info* s = arg;
      memset(s, 0, sizeof *s);
      s->queues = 32;
      s->clients = 192;
      s->ports = 254;
      s->channels = 256;
      // One current client, the caller itself, matching the one client GET_CLIENT_INFO knows.
      s->cur_clients = 1;
      s->cur_queues = 1;
      return 0;
    }
    case SNDRV_SEQ_IOCTL_GET_CLIENT_INFO: {
      struct snd_seq_client_info* c = arg;
      // Any other client number breaks out to the ENOENT at the end, so no other client exists.
      if (c->client != 128) break;
      c->type = USER_CLIENT;
      return 0;
    }
    case SNDRV_SEQ_IOCTL_CREATE_PORT: {
      struct snd_seq_port_info* p = arg;
      p->addr.client = 128;
      p->addr.port = (unsigned char)nextPort++;
      return 0;
    }
    case SNDRV_SEQ_IOCTL_CREATE_QUEUE: {
      struct snd_seq_queue_info* q = arg;
      q->queue = 0;
      q->owner = 128;
      return 0;
    }
    case SNDRV_SEQ_IOCTL_GET_QUEUE_STATUS: {
      struct snd_seq_queue_status* q = arg;
      // The queue number is saved and written back after clearing, so the caller gets a status for
      // the queue it asked about.
      const int queue = q->queue;
      memset(q, 0, sizeof *q);
      q->queue = queue;
      return 0;
    }
    case SNDRV_SEQ_IOCTL_GET_QUEUE_TEMPO: {
      struct snd_seq_queue_tempo* t = arg;
      const int queue = t->queue;
      memset(t, 0, sizeof *t);
      t->queue = queue;
      t->tempo = 500000;
      t->ppq = 96;
      return 0;
    }
    case SNDRV_SEQ_IOCTL_GET_CLIENT_POOL: {
      struct snd_seq_client_pool* p = arg;
      p->output_pool = 500;
      p->input_pool = 200;
      p->output_room = 250;
      p->output_free = 500;
      p->input_free = 200;
      return 0;
    }
    // These requests fall through to ENOENT. Client, port and subscription enumerations therefore
    // end at once with nothing found.
    case SNDRV_SEQ_IOCTL_QUERY_SUBS:
    case SNDRV_SEQ_IOCTL_GET_SUBSCRIPTION:
    case SNDRV_SEQ_IOCTL_QUERY_NEXT_CLIENT:
    case SNDRV_SEQ_IOCTL_QUERY_NEXT_PORT:
    case SNDRV_SEQ_IOCTL_GET_NAMED_QUEUE:
      break;
    default:
      // Every other request succeeds and leaves its argument as the caller filled it.
      return 0;
  }
  errno = ENOENT;
  return -1;
}
