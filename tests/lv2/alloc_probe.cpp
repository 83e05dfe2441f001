#include "alloc_probe.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "../common/sanitizers.h"

// The plug-in is a shared object of its own, so a link-time wrap of the
// test program does not see its calls; symbols the program exports do.

namespace {
thread_local bool tArmed = false;
thread_local long tCount = 0;
thread_local long tFrees = 0;

inline void note() {
  if (tArmed) ++tCount;
}
inline void noteFree() {
  if (tArmed) ++tFrees;
}
}  // namespace

AllocationProbe::AllocationProbe() {
  tCount = tFrees = 0;
  tArmed = true;
}
AllocationProbe::~AllocationProbe() {
  tArmed = false;
}
long AllocationProbe::count() const {
  return tCount;
}
long AllocationProbe::frees() const {
  return tFrees;
}

#if defined(HB_SANITIZER_OWNS_MALLOC)
bool AllocationProbe::countsMalloc() {
  return false;
}

void* operator new(size_t n) {
  note();
  void* p = malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) {
  note();
  void* p = malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  note();
  return malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  note();
  return malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
  if (p) noteFree();
  free(p);
}
void operator delete[](void* p) noexcept {
  if (p) noteFree();
  free(p);
}
void operator delete(void* p, size_t) noexcept {
  if (p) noteFree();
  free(p);
}
void operator delete[](void* p, size_t) noexcept {
  if (p) noteFree();
  free(p);
}
#else
bool AllocationProbe::countsMalloc() {
  return true;
}

// The C library's own entry points stay reachable under these names, so the
// replacements forward to the same allocator everything else uses.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
  note();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  note();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  note();
  return __libc_realloc(p, n);
}
void free(void* p) {
  if (p) noteFree();
  __libc_free(p);
}
void* memalign(size_t align, size_t n) {
  note();
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
  note();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  note();
  void* p = __libc_memalign(align, n);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
#endif
