/*
 * Sends a window's bitmap to its X window, only where it changed. changedAreas compares a band of
 * rows at a time against the copy last sent, copyAreas writes those rectangles into that copy, and
 * put sends each one. The copy is either the pixels of an MIT-SHM image or the m_sent vector;
 * prepare makes it for the bitmap's size and release frees it. send runs these steps in order:
 * prepare, find the rectangles, copy them, put them, flush.
 */
#include "x11_frames.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>

namespace plat {
namespace x11 {

namespace {

// Only the low 24 bits are compared, so two pixels that differ only in the top byte count as the
// same.
constexpr uint32_t kColour = 0x00FFFFFF;

// The area as whole pixels inside a w x h picture.
bool clipArea(const Rect& area, int w, int h, int* x0, int* y0, int* x1, int* y1) {
  *x0 = std::max(0, int(std::floor(area.x)));
  *y0 = std::max(0, int(std::floor(area.y)));
  *x1 = std::min(w, int(std::ceil(area.maxX())));
  *y1 = std::min(h, int(std::ceil(area.maxY())));
  // False when nothing of the area lies inside the picture.
  return *x1 > *x0 && *y1 > *y0;
}

}  // namespace

std::vector<Rect> changedAreas(const Bitmap& now, const uint32_t* sent, int sentSpan,
                               const Rect& area) {
  std::vector<Rect> out;
  int x0, y0, x1, y1;
  if (!clipArea(area, now.width(), now.height(), &x0, &y0, &x1, &y1)) return out;
  for (int band = y0; band < y1; band += kChangeBand) {
    const int end = std::min(y1, band + kChangeBand);
    // left at x1 and right at x0 - 1 let the first changed row set both; top -1 means no row of
    // this band changed yet.
    int left = x1, right = x0 - 1, top = -1, bottom = -1;
    for (int y = band; y < end; ++y) {
      const uint32_t* a = now.row(y);
      const uint32_t* b = sent + size_t(y) * size_t(sentSpan);
      // The whole row at once first: most rows are the same.
      int l = x0;
      while (l < x1 && ((a[l] ^ b[l]) & kColour) == 0) ++l;
      if (l == x1) continue;
      // The scan from the right stops at l, so a row with one changed pixel gives r equal to l.
      int r = x1 - 1;
      while (r > l && ((a[r] ^ b[r]) & kColour) == 0) --r;
      left = std::min(left, l);
      right = std::max(right, r);
      if (top < 0) top = y;
      bottom = y;
    }
    if (top < 0) continue;
    // For example, a band of rows 16..31 with changes in rows 18 and 20, columns 5..9, gives {5,
    // 18, 5, 3}.
    const Rect r{double(left), double(top), double(right - left + 1), double(bottom - top + 1)};
    // A band of the same columns right below the last one: one rectangle.
    if (!out.empty() && out.back().x == r.x && out.back().w == r.w && out.back().maxY() == band &&
        r.y == band)
      out.back().h += r.h;
    else
      out.push_back(r);
  }
  return out;
}

void copyAreas(const Bitmap& from, uint32_t* to, int toSpan, const std::vector<Rect>& areas) {
  for (const Rect& a : areas) {
    int x0, y0, x1, y1;
    if (!clipArea(a, from.width(), from.height(), &x0, &y0, &x1, &y1)) continue;
    for (int y = y0; y < y1; ++y)
      memcpy(to + size_t(y) * size_t(toSpan) + x0, from.row(y) + x0, size_t(x1 - x0) * 4);
  }
}

FrameTraffic& frameTraffic() {
  static FrameTraffic t;
  return t;
}

namespace {

// Set by noteShmError while it is the installed handler during the attach in prepare.
bool g_shmFailed = false;
int noteShmError(Display*, XErrorEvent*) {
  g_shmFailed = true;
  return 0;
}

}  // namespace

FrameSender::FrameSender(void* display, unsigned long window, void* gc, bool allowShared)
    : m_dpy(display), m_window(window), m_gc(gc), m_allowShared(allowShared) {}

FrameSender::~FrameSender() { release(); }

void FrameSender::release() {
  Display* dpy = static_cast<Display*>(m_dpy);
  if (m_shm) {
    auto* info = static_cast<XShmSegmentInfo*>(m_shm);
    // While the connection lives, the server detaches first and XSync waits for that before the
    // segment is detached here.
    if (!m_lost) {
      XShmDetach(dpy, info);
      XSync(dpy, False);
    }
    if (m_image) XDestroyImage(static_cast<XImage*>(m_image));
    shmdt(info->shmaddr);
    delete info;
  }
  m_shm = nullptr;
  m_image = nullptr;
  m_sent.clear();
  // The next send then goes out whole, since nothing is known to be on the server.
  m_valid = false;
  m_w = m_h = 0;
}

void FrameSender::prepare(int w, int h) {
  // Same size and a buffer already made: kept, with what it says was sent.
  if (w == m_w && h == m_h && (m_shm || !m_sent.empty())) return;
  release();
  m_w = w;
  m_h = h;
  Display* dpy = static_cast<Display*>(m_dpy);
  const int screen = DefaultScreen(dpy);
  // Shared memory only for the usual 24-bit true colour screen, whose
  // pixels are ours as they are.
  if (m_allowShared && DefaultDepth(dpy, screen) == 24 && XShmQueryExtension(dpy)) {
    auto* info = new XShmSegmentInfo{};
    XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, screen), 24, ZPixmap, nullptr, info,
                                  unsigned(w), unsigned(h));
    // Rows must be exactly w * 4 bytes, as the bitmap's are, because the segment serves as the
    // sent copy with span w.
    if (img && img->bits_per_pixel == 32 && img->bytes_per_line == w * 4) {
      info->shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
      if (info->shmid >= 0) {
        info->shmaddr = img->data = static_cast<char*>(shmat(info->shmid, nullptr, 0));
        if (info->shmaddr != reinterpret_cast<char*>(-1)) {
          info->readOnly = True;
          // Earlier errors come in before the handler changes; the second XSync brings any attach
          // error in while it is installed.
          XSync(dpy, False);
          g_shmFailed = false;
          auto prev = XSetErrorHandler(noteShmError);
          const bool attached = XShmAttach(dpy, info);
          XSync(dpy, False);
          XSetErrorHandler(prev);
          // Gone once both sides let go of it.
          shmctl(info->shmid, IPC_RMID, nullptr);
          if (attached && !g_shmFailed) {
            m_shm = info;
            m_image = img;
            return;
          }
          shmdt(info->shmaddr);
        } else {
          shmctl(info->shmid, IPC_RMID, nullptr);
        }
      }
    }
    if (img) {
      // data is cleared so XDestroyImage does not free memory that was never allocated for it.
      img->data = nullptr;
      XDestroyImage(img);
    }
    delete info;
  }
  // The socket fallback starts from zeros; m_valid is false, so the first send is whole anyway.
  m_sent.assign(size_t(w) * size_t(h), 0);
}

void FrameSender::put(const Bitmap& b, const Rect& r) {
  Display* dpy = static_cast<Display*>(m_dpy);
  GC gc = static_cast<GC>(m_gc);
  const int x = int(r.x), y = int(r.y), w = int(r.w), h = int(r.h);
  FrameTraffic& t = frameTraffic();
  ++t.requests;
  if (m_shm) {
    // The segment already holds the new pixels of r, copied there by send.
    XShmPutImage(dpy, m_window, gc, static_cast<XImage*>(m_image), x, y, x, y, unsigned(w),
                 unsigned(h), False);
    t.sharedPixels += uint64_t(w) * uint64_t(h);
    return;
  }
  const int screen = DefaultScreen(dpy);
  // Wraps the bitmap's own pixels for this one request, with rows width * 4 bytes apart.
  XImage* img = XCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap,
                             0, reinterpret_cast<char*>(const_cast<uint32_t*>(b.bits())),
                             unsigned(b.width()), unsigned(b.height()), 32, b.width() * 4);
  if (!img) return;
  XPutImage(dpy, m_window, gc, img, x, y, x, y, unsigned(w), unsigned(h));
  t.socketBytes += uint64_t(w) * uint64_t(h) * 4;
  img->data = nullptr;  // the bitmap's own
  XDestroyImage(img);
}

void FrameSender::send(const Bitmap& b, const Rect* area, bool whole) {
  if (b.width() <= 0 || b.height() <= 0) return;
  prepare(b.width(), b.height());
  const Rect all{0, 0, double(b.width()), double(b.height())};
  const Rect want = area ? area->intersect(all) : all;
  if (want.isEmpty()) return;
  uint32_t* sent = m_shm ? reinterpret_cast<uint32_t*>(static_cast<XImage*>(m_image)->data)
                         : m_sent.data();
  std::vector<Rect> parts;
  // With no valid copy the whole bitmap goes, whatever area was asked for; with whole, only the
  // asked area.
  if (whole || !m_valid) {
    int x0, y0, x1, y1;
    if (clipArea(m_valid ? want : all, b.width(), b.height(), &x0, &y0, &x1, &y1))
      parts.push_back({double(x0), double(y0), double(x1 - x0), double(y1 - y0)});
  } else {
    parts = changedAreas(b, sent, b.width(), want);
  }
  if (parts.empty()) return;
  // Before put: with shared memory the request reads its pixels from this copy.
  copyAreas(b, sent, b.width(), parts);
  m_valid = true;
  for (const Rect& r : parts) put(b, r);
  // Pushes the requests out now instead of leaving them in Xlib's buffer.
  XFlush(static_cast<Display*>(m_dpy));
}

}  // namespace x11
}  // namespace plat
