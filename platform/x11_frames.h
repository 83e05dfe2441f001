#pragma once

// Sending a window's pictures to the X server by what changed. A display
// pass redraws an area of the window; of that area only the pixels that now
// differ from what the server was last sent go to it, as a few rectangles.
// Where the server offers shared memory (MIT-SHM, a server on this
// machine), the pixels travel through a segment both see and the socket
// carries only the request.

#include <stdint.h>

#include <vector>

#include "bitmap.h"
#include "geometry.h"

namespace plat {
namespace x11 {

// Rows are compared in bands of this many; each band that changed gives
// one rectangle, from its first to its last changed column.
constexpr int kChangeBand = 16;

// The parts of `area` (window pixels, clipped to the bitmap) where `now`
// differs from `sent` (a picture of the same size, `sentSpan` pixels from
// one row to the next), alpha ignored: one rectangle per band of rows that
// changed, bands of the same columns joined. Empty when nothing changed.
std::vector<Rect> changedAreas(const Bitmap& now, const uint32_t* sent, int sentSpan,
                               const Rect& area);

// Copies those rectangles of `from` into `to` (same size, `toSpan` apart).
void copyAreas(const Bitmap& from, uint32_t* to, int toSpan, const std::vector<Rect>& areas);

// What a window's pictures cost: requests and pixel bytes through the
// socket, and pixels sent through shared memory. Counted per process.
struct FrameTraffic {
  uint64_t requests = 0;
  uint64_t socketBytes = 0;
  uint64_t sharedPixels = 0;
};
FrameTraffic& frameTraffic();

// The picture of one X window as the server was last sent it, and the way
// to send it: a shared-memory image when the server takes one, else plain
// image requests. Made for a window's size; made again when that changes.
class FrameSender {
public:
  // display: an Xlib Display*; window and gc: the X window and a GC of it.
  // `allowShared` false keeps to the socket.
  FrameSender(void* display, unsigned long window, void* gc, bool allowShared = true);
  ~FrameSender();
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;

  // Sends what changed of `area` in `b` (all of it with `whole`, as after
  // an expose); the area null means the whole bitmap.
  void send(const Bitmap& b, const Rect* area, bool whole);
  bool usesSharedMemory() const { return m_shm != nullptr; }
  // The connection is gone: what is freed from now on is freed here only.
  void connectionLost() { m_lost = true; }

private:
  void prepare(int w, int h);
  void release();
  void put(const Bitmap& b, const Rect& r);

  void* m_dpy;
  unsigned long m_window;
  void* m_gc;
  bool m_allowShared;
  int m_w = 0, m_h = 0;
  // With shared memory: the image whose pixels are the segment's.
  void* m_shm = nullptr;    // XShmSegmentInfo*
  void* m_image = nullptr;  // XImage*
  // Without: what was sent.
  std::vector<uint32_t> m_sent;
  bool m_valid = false;
  bool m_lost = false;  // the server holds the picture m_sent / the segment says
};

}  // namespace x11
}  // namespace plat
