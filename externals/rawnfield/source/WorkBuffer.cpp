#include "WorkBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Rawnfield {

WorkBuffer::WorkBuffer(int n) {
  grow(n);
}

namespace {

// The array starts on a cache line, so that wide loads of whole frames do
// not straddle two lines.
constexpr int kLineDoubles = 64 / sizeof(double);

double* lineAligned(double* block) {
  const auto at = reinterpret_cast<uintptr_t>(block);
  const uintptr_t skip = (64 - at % 64) % 64;
  return block + skip / sizeof(double);
}

}  // namespace

// From this size on an array is mapped on its own: the heap would write
// every entry to zero it. The address sanitizer guards heap arrays only.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMapBytes = SIZE_MAX;
#else
constexpr size_t kMapBytes = 16384;
#endif

WorkBuffer::~WorkBuffer() {
  release();
}

void WorkBuffer::release() {
  if (mapped)
    munmap(block, mapped);
  else
    std::free(block);
  block = nullptr;
  mapped = 0;
}

bool WorkBuffer::grow(int n) {
  if (n <= capacity) return false;
  const size_t bytes = sizeof(double) * (static_cast<size_t>(n) + kLineDoubles - 1);
  void* fresh;
  if (bytes >= kMapBytes) {
    fresh = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) throw std::bad_alloc();
  } else {
    // Written here, not only cleared: calloc leaves pages fresh from the
    // system untouched, and the block that first wrote them would wait on
    // the kernel for them.
    fresh = std::malloc(bytes);
    if (!fresh) throw std::bad_alloc();
    std::memset(fresh, 0, bytes);
  }
  release();
  block = static_cast<double*>(fresh);
  mapped = bytes >= kMapBytes ? bytes : 0;
  data = lineAligned(block);
  capacity = length = n;
  return true;
}

void WorkBuffer::touchFirstPage() {
  if (!data || capacity <= 0) return;
  // An array mapped on its own: the page of its first entries. One from the
  // heap (under kMapBytes) may lie on pages the heap has never written
  // (calloc leaves fresh ones as they come): all of its pages.
  constexpr uintptr_t kPage = 4096;
  const uintptr_t start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t end = mapped ? (start / kPage + 1) * kPage
                               : start + sizeof(double) * static_cast<size_t>(capacity);
  for (uintptr_t at = start; at < end; at = (at / kPage + 1) * kPage) {
    // Written as it is: a read alone would map the shared zero page.
    volatile double* entry = data + (at - start + sizeof(double) - 1) / sizeof(double);
    if (entry >= data + capacity) break;
    *entry = *entry;
  }
}

void WorkBuffer::clear() {
  if (capacity > 0) std::memset(data, 0, sizeof(double) * capacity);
}

}  // namespace Rawnfield
