#pragma once

// Counts the calls this thread makes, while a probe is alive, that take a
// lock or wait (pthread mutexes, read-write locks, spin locks, condition
// variables, semaphores, sleeps and yields) or go to the kernel for files
// (open, read, write, close), those of a loaded plug-in or library
// included: a program that links this replaces the C library's functions
// with counting ones that forward to it, and exports them (ENABLE_EXPORTS)
// so that shared objects it loads reach them too. ThreadSanitizer keeps
// these functions for itself: under it nothing is counted.
class LockProbe {
public:
  LockProbe();
  ~LockProbe();
  LockProbe(const LockProbe&) = delete;
  LockProbe& operator=(const LockProbe&) = delete;
  long locks() const;  // lock and wait calls
  long files() const;  // file calls
  // What the first counted call was ("" for none).
  const char* first() const;
  static bool counts();
};
