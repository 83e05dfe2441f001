/*
 * A heap-backed 32-bit bitmap whose rows are padded to a whole number of pixels, plus two helpers
 * the bitmap classes share. The constructor turns the line alignment into a padding mask. __resize
 * records the new size through PIX_StoreSize, then keeps, grows or replaces the block.
 * PIX_GetSurface turns any bitmap into a first-row pointer and a signed byte stride.
 */
#include "pix_bitmap.h"

#include "pix_block.h"

PIX_MemBitmap::PIX_MemBitmap(int w, int h, unsigned int linealign)
    : m_block(0), m_width(0), m_height(0), m_blocksize(0), m_rowmask(0) {
  if (linealign >= 2) {
    // The lowest set bit of linealign, capped at 16. So 4 or 12 give mask 3, 32 gives 15, and 0 or
    // 1 leave 0 (no padding).
    const unsigned int lowest = linealign & (0u - linealign);
    m_rowmask = lowest > 16 ? 15 : (int)lowest - 1;
  }
  if (w >= 1 && h >= 1) __resize(w, h);
}

PIX_MemBitmap::~PIX_MemBitmap() { PIX_FreeBlock(m_block); }

void PIX_MemBitmap::release() {
  PIX_FreeBlock(m_block);
  m_block = 0;
  m_blocksize = 0;
  m_width = m_height = 0;
}

bool PIX_MemBitmap::__resize(int w, int h) {
  if (!PIX_StoreSize(w, h, &m_width, &m_height)) return false;
  w = m_width;
  h = m_height;
  if (w >= 1 && h >= 1) {
    // In 64 bits: the block of a huge size must not wrap to a small one.
    const long long span = ((long long)w + m_rowmask) & ~(long long)m_rowmask;
    const long long pixels = (long long)h * span;  // below 2^62
    if (pixels <= PIX_MAX_BITMAP_BYTES / 4) {
      const long long bytes = pixels * 4;
      // A block at least as large is kept, so shrinking never reallocates.
      if (m_block && (size_t)bytes <= m_blocksize) return true;
      if (m_block) {
        // The block grows with a quarter spare, so a run of small enlargements does not copy each
        // time. If growing fails, the old block is freed and a fresh one is tried.
        const size_t grown = (size_t)bytes + (size_t)bytes / 4;
        void* p = PIX_GrowBlock(m_block, grown + 63);
        if (p) {
          m_block = p;
          m_blocksize = grown;
          return true;
        }
        PIX_FreeBlock(m_block);
        m_block = 0;
        m_blocksize = 0;
      }
      m_block = PIX_AllocBlock((size_t)bytes + 63, false);
      if (m_block) {
        m_blocksize = (size_t)bytes;
        return true;
      }
      // Out of memory: the size drops to 0 but true is still returned, as the size did change.
      m_blocksize = 0;
      m_width = m_height = 0;
      return true;
    }
  }
  release();
  return true;
}

bool PIX_StoreSize(int w, int h, int* width, int* height) {
  // A negative size means none.
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  // False means unchanged, and __resize then does nothing.
  if (w == *width && h == *height) return false;
  *width = w;
  *height = h;
  return true;
}

bool PIX_GetSurface(PIX_IBitmap* bmp, PIX_Surface* s, bool honourFlip) {
  if (!bmp) return false;
  unsigned char* bits = (unsigned char*)bmp->getBits();
  const int w = bmp->getWidth(), h = bmp->getHeight(), rs = bmp->getRowSpan();
  if (!bits || w < 1 || h < 1 || rs < 1) return false;
  s->width = w;
  s->height = h;
  s->rowspan = rs;
  s->span = (ptrdiff_t)rs * 4;
  s->row0 = bits;
  // A flipped bitmap is walked from its last row with a negative stride: h 3 and row span 8 give
  // row0 = bits + 64 and span -32.
  if (honourFlip && bmp->isFlipped()) {
    s->row0 = bits + (ptrdiff_t)(h - 1) * s->span;
    s->span = -s->span;
  }
  return true;
}
