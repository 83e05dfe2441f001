/*
 * A 32-bit bitmap whose pixels come from a system memory context when hooks are installed,
 * otherwise from a zeroed heap block aligned here to 64 bytes. PIX_SetSysContextHooks sets
 * process-wide hooks. Each bitmap copies the hooks that made its context, so releaseContext
 * deletes it with those same functions. __resize keeps the context while the new size fits;
 * otherwise it releases it and makes one with the width padded to 4.
 */
#include "pix_sysbitmap.h"

#include "pix_block.h"

namespace {

PIX_SysContextHooks g_hooks;
bool g_hooked = false;

}  // namespace

void PIX_SetSysContextHooks(const PIX_SysContextHooks* hooks) {
  // All three functions are needed. Otherwise hooking is off and later bitmaps use heap blocks.
  g_hooked = hooks && hooks->createMemContext && hooks->getFrameBuffer && hooks->deleteContext;
  if (g_hooked) g_hooks = *hooks;
}

PIX_SysBitmap::PIX_SysBitmap(int w, int h)
    : m_width(0), m_height(0), m_ctx(0), m_pixels(0), m_ctxw(0), m_ctxh(0), m_hooks(),
      m_hooked(false), m_block(0) {
  __resize(w, h);
}

PIX_SysBitmap::~PIX_SysBitmap() { releaseContext(); }

void PIX_SysBitmap::releaseContext() {
  if (m_ctx && m_hooked) m_hooks.deleteContext(m_ctx);
  PIX_FreeBlock(m_block);
  m_ctx = 0;
  m_block = 0;
  m_pixels = 0;
  m_hooked = false;
}

bool PIX_SysBitmap::__resize(int w, int h) {
  if (!PIX_StoreSize(w, h, &m_width, &m_height)) return false;
  w = m_width;
  h = m_height;
  // The context only grows: a smaller size keeps it and its row span.
  if (w != 0 && h != 0 && m_ctxw >= w && m_ctxh >= h && m_pixels) return true;

  // Width padded to a multiple of 4: w 5 gives 8.
  const long long ctxw = ((long long)w + 3) & ~3LL;
  releaseContext();
  m_ctxw = 0;
  m_ctxh = 0;
  // A zero size frees the pixels and returns false.
  if (h < 1 || ctxw < 1) return false;

  // Sizes whose bytes would not fit an int are refused like a failed context.
  if (ctxw * h <= PIX_MAX_BITMAP_BYTES / 4) {
    if (g_hooked) {
      m_ctx = g_hooks.createMemContext(0, (int)ctxw, h);
      if (m_ctx) {
        m_pixels = (unsigned int*)g_hooks.getFrameBuffer(m_ctx);
        m_hooks = g_hooks;
        m_hooked = true;
        if (!m_pixels) releaseContext();
      }
    } else {
      const size_t bytes = (size_t)(ctxw * h * 4);
      m_block = PIX_AllocBlock(bytes + 63, true);
      // The 63 spare bytes let the start be rounded up to a 64-byte boundary.
      if (m_block) m_pixels = (unsigned int*)(((uintptr_t)m_block + 63) & ~(uintptr_t)63);
    }
  }
  // A failed context or block leaves size 0, still reported as a change.
  if (!m_pixels) {
    m_width = m_height = 0;
    return true;
  }
  m_ctxw = (int)ctxw;
  m_ctxh = h;
  return true;
}
