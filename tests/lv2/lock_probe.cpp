/*
 * Replaces the C library's lock, wait, sleep, yield and file functions with wrappers that count
 * calls on the calling thread and then forward to the next definition found with dlsym(RTLD_NEXT)
 * or dlvsym. Every counter is thread_local, so a probe sees only calls made on the thread that
 * built it. The constructor zeroes the counters and arms counting, the getters read the live
 * counters, and the destructor disarms. Under HB_UNDER_TSAN none of the wrappers is compiled, and
 * the probe reports zero with counts() false.
 */
#include "lock_probe.h"

#include "../common/sanitizers.h"

#if !defined(HB_UNDER_TSAN)

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdarg.h>
#include <time.h>
#include <unistd.h>

namespace {
// While false, every wrapper forwards without counting; only a live LockProbe on this thread sets
// it.
thread_local bool tArmed = false;
thread_local long tLocks = 0;
thread_local long tFiles = 0;
// Points at a string literal naming the first counted call; it stays "" until something is
// counted.
thread_local const char* tFirst = "";

inline void lockCall(const char* what) {
  if (!tArmed) return;
  // The post-increment tests the old value, so the name is kept only when this is the first lock
  // call and no file call came before it. For example, read then pthread_mutex_lock leaves tFiles
  // at 1, so tFirst stays "read".
  if (!tLocks++ && !tFiles) tFirst = what;
}
inline void fileCall(const char* what) {
  if (!tArmed) return;
  if (!tFiles++ && !tLocks) tFirst = what;
}

// The C library's own, found once.
template <typename F>
F next(const char* name) {
  // RTLD_NEXT skips this program's own definition and returns the next one in search order, which
  // is the wrapped function.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m) {
  lockCall("pthread_mutex_lock");
  // The lookup runs on the first call only and is reused after that; counting happens before it,
  // so that first call is counted too.
  static auto f = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  return f(m);
}
int pthread_mutex_trylock(pthread_mutex_t* m) {
  lockCall("pthread_mutex_trylock");
  static auto f = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
  return f(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
  lockCall("pthread_mutex_timedlock");
  static auto f = next<int (*)(pthread_mutex_t*, const struct timespec*)>("pthread_mutex_timedlock");
  return f(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  lockCall("pthread_rwlock_rdlock");
  static auto f = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
  return f(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  lockCall("pthread_rwlock_wrlock");
  static auto f = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
  return f(l);
}
int pthread_rwlock_tryrdlock(pthread_rwlock_t* l) {
  lockCall("pthread_rwlock_tryrdlock");
  static auto f = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_tryrdlock");
  return f(l);
}
int pthread_rwlock_trywrlock(pthread_rwlock_t* l) {
  lockCall("pthread_rwlock_trywrlock");
  static auto f = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_trywrlock");
  return f(l);
}
int pthread_spin_lock(pthread_spinlock_t* l) {
  lockCall("pthread_spin_lock");
  static auto f = next<int (*)(pthread_spinlock_t*)>("pthread_spin_lock");
  return f(l);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  lockCall("pthread_cond_wait");
  // dlvsym asks for this versioned symbol by name and version, rather than whichever version plain
  // dlsym would return.
  static auto f = reinterpret_cast<int (*)(pthread_cond_t*, pthread_mutex_t*)>(
      dlvsym(RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
  return f(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  lockCall("pthread_cond_timedwait");
  static auto f = reinterpret_cast<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(
      dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
  return f(c, m, t);
}
int sem_wait(sem_t* s) {
  lockCall("sem_wait");
  static auto f = next<int (*)(sem_t*)>("sem_wait");
  return f(s);
}
int sem_timedwait(sem_t* s, const struct timespec* t) {
  lockCall("sem_timedwait");
  static auto f = next<int (*)(sem_t*, const struct timespec*)>("sem_timedwait");
  return f(s, t);
}
int nanosleep(const struct timespec* t, struct timespec* left) {
  lockCall("nanosleep");
  static auto f = next<int (*)(const struct timespec*, struct timespec*)>("nanosleep");
  return f(t, left);
}
int clock_nanosleep(clockid_t c, int flags, const struct timespec* t, struct timespec* left) {
  lockCall("clock_nanosleep");
  static auto f =
      next<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>("clock_nanosleep");
  return f(c, flags, t, left);
}
int usleep(useconds_t us) {
  lockCall("usleep");
  static auto f = next<int (*)(useconds_t)>("usleep");
  return f(us);
}
int sched_yield() {
  lockCall("sched_yield");
  static auto f = next<int (*)()>("sched_yield");
  return f();
}

// The mode argument exists only when O_CREAT or O_TMPFILE is set, so va_arg is read only then;
// otherwise 0 is forwarded in its place.
int open(const char* path, int flags, ...) {
  fileCall("open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static auto f = next<int (*)(const char*, int, ...)>("open");
  return f(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  fileCall("openat");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static auto f = next<int (*)(int, const char*, int, ...)>("openat");
  return f(dir, path, flags, mode);
}
ssize_t read(int fd, void* buf, size_t n) {
  fileCall("read");
  static auto f = next<ssize_t (*)(int, void*, size_t)>("read");
  return f(fd, buf, n);
}
ssize_t write(int fd, const void* buf, size_t n) {
  fileCall("write");
  static auto f = next<ssize_t (*)(int, const void*, size_t)>("write");
  return f(fd, buf, n);
}
int close(int fd) {
  fileCall("close");
  static auto f = next<int (*)(int)>("close");
  return f(fd);
}
}  // extern "C"

// The counters are cleared before arming, so each probe starts at zero even if an earlier probe on
// this thread left counts behind.
LockProbe::LockProbe() {
  tLocks = tFiles = 0;
  tFirst = "";
  tArmed = true;
}
LockProbe::~LockProbe() {
  tArmed = false;
}
// Reads the counter of the thread that calls this getter, so it must be read on the probe's own
// thread to see that thread's calls.
long LockProbe::locks() const {
  return tLocks;
}
long LockProbe::files() const {
  return tFiles;
}
const char* LockProbe::first() const {
  return tFirst;
}
// Tells tests that the counts are real in this build.
bool LockProbe::counts() {
  return true;
}

#else

LockProbe::LockProbe() {}
LockProbe::~LockProbe() {}
long LockProbe::locks() const {
  return 0;
}
long LockProbe::files() const {
  return 0;
}
const char* LockProbe::first() const {
  return "";
}
// False here, so tests can tell that zero counts mean nothing was measured.
bool LockProbe::counts() {
  return false;
}

#endif
