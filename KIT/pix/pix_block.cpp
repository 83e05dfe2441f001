#include "pix_block.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

namespace {

// What precedes the block handed out, keeping it on a 64-byte boundary
// when it starts on one.
struct Header {
  size_t mapped;  // the pages' length; 0 for a block from the heap
  size_t bytes;   // the size asked for
};
const size_t kHeader = 64;
static_assert(sizeof(Header) <= kHeader, "the header fits");

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer every block comes from the heap, where it is watched.
const size_t kOwnPagesFrom = ~size_t(0);
#else
const size_t kOwnPagesFrom = 256 * 1024;
#endif

Header* headerOf(void* block) { return (Header*)((char*)block - kHeader); }

}  // namespace

void* PIX_AllocBlock(size_t bytes, bool cleared) {
  if (bytes > ~size_t(0) - 2 * kHeader - 4096) return 0;
  const size_t total = bytes + kHeader;
  Header* h = 0;
  size_t mapped = 0;
  if (bytes >= kOwnPagesFrom) {
    mapped = (total + 4095) & ~size_t(4095);
    void* p = mmap(0, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return 0;
    h = (Header*)p;  // new pages read as zeros
  } else {
    h = (Header*)(cleared ? calloc(1, total) : malloc(total));
    if (!h) return 0;
  }
  h->mapped = mapped;
  h->bytes = bytes;
  return (char*)h + kHeader;
}

void* PIX_GrowBlock(void* block, size_t bytes) {
  if (!block) return PIX_AllocBlock(bytes, false);
  const size_t old = headerOf(block)->bytes;
  void* p = PIX_AllocBlock(bytes, false);
  if (!p) return 0;
  memcpy(p, block, old < bytes ? old : bytes);
  PIX_FreeBlock(block);
  return p;
}

void PIX_FreeBlock(void* block) {
  if (!block) return;
  Header* h = headerOf(block);
  if (h->mapped) munmap(h, h->mapped);
  else free(h);
}
