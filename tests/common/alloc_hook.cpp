/*
 * Counts allocations for the tests, and can make them fail. The linker's --wrap sends malloc,
 * calloc, realloc and mmap to the __wrap_ functions, which note each call and then either return
 * the failure value or pass it on to the __real_ ones. Two file-level flags drive this, switched
 * on and off by the AllocationCounter and AllocFailure constructors and destructors. The replaced
 * operator new is counted too, but it never reads the failing flag.
 */
#include "alloc_hook.h"

#include <sys/mman.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __real_mmap(void*, size_t, int, int, int, off_t);
}

namespace {
// Guards of one kind share one flag, so the first destructor to run clears it even if another
// guard of that kind is still alive.
bool s_counting = false;
bool s_failing = false;
long s_count = 0;

void note() {
  if (s_counting) ++s_count;
}
}  // namespace

AllocationCounter::AllocationCounter() {
  // The count is reset before counting starts, so count() reports only allocations made since this
  // counter was built.
  s_count = 0;
  s_counting = true;
}
AllocationCounter::~AllocationCounter() {
  s_counting = false;
}
long AllocationCounter::count() const {
  return s_count;
}

AllocFailure::AllocFailure() {
  s_failing = true;
}
AllocFailure::~AllocFailure() {
  s_failing = false;
}

extern "C" void* __wrap_malloc(size_t n) {
  note();
  return s_failing ? nullptr : __real_malloc(n);
}
extern "C" void* __wrap_calloc(size_t n, size_t size) {
  note();
  return s_failing ? nullptr : __real_calloc(n, size);
}
extern "C" void* __wrap_realloc(void* p, size_t n) {
  note();
  return s_failing ? nullptr : __real_realloc(p, n);
}

// Memory mapped by the project's own code (large work buffers, curve room)
// counts as an allocation too.
extern "C" void* __wrap_mmap(void* at, size_t n, int prot, int flags, int fd, off_t offset) {
  note();
  return s_failing ? MAP_FAILED : __real_mmap(at, n, prot, flags, fd, offset);
}

// operator new from the C++ library calls malloc behind the wrapper's back,
// so it is replaced here and counted once.
void* operator new(size_t n) {
  note();
  // A zero-byte request asks for 1 byte so that a non-null pointer comes back. Calling
  // __real_malloc directly skips the wrapper, so each new is counted once and AllocFailure does
  // not affect it.
  void* p = __real_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) {
  note();
  void* p = __real_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  note();
  return __real_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  note();
  return __real_malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
  // Releases go straight to free and are never counted.
  free(p);
}
void operator delete[](void* p) noexcept {
  free(p);
}
void operator delete(void* p, size_t) noexcept {
  free(p);
}
void operator delete[](void* p, size_t) noexcept {
  free(p);
}
