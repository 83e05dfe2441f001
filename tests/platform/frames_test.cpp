// A window's pictures sent to the X server by what changed: the areas found
// between a new picture and the one sent before, and the sender on the
// test's own server, with shared memory and without, read back from the
// server pixel for pixel.

#include <gtest/gtest.h>

#include <vector>

#include "platform/bitmap.h"
#include "platform/x11_frames.h"
#include "x11_count_proxy.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using plat::Bitmap;
using plat::Rect;
using plat::x11::changedAreas;
using plat::x11::kChangeBand;

struct ChangeCase {
  const char* name;
  std::vector<Rect> painted;  // filled with another colour in the new picture
  Rect area;                  // the area the display pass drew
  std::vector<Rect> want;
};

TEST(ChangedAreas, OnlyThePixelsThatDifferWithinTheDrawnArea) {
  const ChangeCase cases[] = {
      {"nothing changed", {}, {0, 0, 200, 100}, {}},
      {"one pixel", {{17, 33, 1, 1}}, {0, 0, 200, 100}, {{17, 33, 1, 1}}},
      {"two bands far apart", {{10, 2, 5, 3}, {150, 80, 20, 4}}, {0, 0, 200, 100},
       {{10, 2, 5, 3}, {150, 80, 20, 4}}},
      // A block over several bands of rows, the same columns in each: one.
      {"a block across bands", {{40, 5, 30, 50}}, {0, 0, 200, 100}, {{40, 5, 30, 50}}},
      // Two changes in one band: the band's columns from the first to the last.
      {"two in one band", {{10, 1, 2, 2}, {90, 4, 3, 3}}, {0, 0, 200, 100}, {{10, 1, 83, 6}}},
      {"a change outside the drawn area is not looked at", {{150, 50, 10, 10}}, {0, 0, 100, 100}, {}},
      {"the area clipped to the picture", {{190, 90, 10, 10}}, {180, 80, 500, 500}, {{190, 90, 10, 10}}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap before(200, 100, 0xFF203040), now(200, 100, 0xFF203040);
    for (const Rect& r : c.painted)
      for (int y = int(r.y); y < int(r.maxY()); ++y)
        for (int x = int(r.x); x < int(r.maxX()); ++x) now.row(y)[x] = 0xFF208040;
    const std::vector<Rect> got = changedAreas(now, before.bits(), before.width(), c.area);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << i;
  }
}

TEST(ChangedAreas, AlphaAloneIsNoChangeAndACopyMakesThePicturesEqual) {
  Bitmap before(64, 3 * kChangeBand, 0x00112233), now(64, 3 * kChangeBand, 0xFF112233);
  const Rect all{0, 0, 64, double(3 * kChangeBand)};
  EXPECT_TRUE(changedAreas(now, before.bits(), 64, all).empty());
  now.row(kChangeBand + 3)[60] = 0xFFFFFFFF;
  const std::vector<Rect> parts = changedAreas(now, before.bits(), 64, all);
  ASSERT_EQ(parts.size(), 1u);
  plat::x11::copyAreas(now, before.bits(), 64, parts);
  EXPECT_TRUE(changedAreas(now, before.bits(), 64, all).empty());
}

// The server's picture of a window.
Bitmap ServerPixels(Display* dpy, ::Window w, int width, int height) {
  Bitmap b(width, height);
  XImage* img = XGetImage(dpy, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!img) return Bitmap();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) b.row(y)[x] = 0xFF000000u | uint32_t(XGetPixel(img, x, y));
  XDestroyImage(img);
  return b;
}

// Through a counting proxy: what the socket carried for each picture sent.
TEST(FrameSender, SendsWhatChangedAndTheServerHoldsThePicture) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared memory" : "socket");
    X11CountProxy proxy;
    ASSERT_TRUE(proxy.ok());
    Display* dpy = XOpenDisplay(proxy.display().c_str());
    ASSERT_NE(dpy, nullptr);
    const int w = 300, h = 200;
    XSetWindowAttributes a = {};
    a.override_redirect = True;
    a.background_pixel = 0;
    ::Window win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, w, h, 0, 24, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy, win);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    XSync(dpy, False);
    {
      plat::x11::FrameSender sender(dpy, win, gc, shared);
      Bitmap picture(w, h, 0xFF405060);
      for (int y = 20; y < 60; ++y)
        for (int x = 30; x < 90; ++x) picture.row(y)[x] = 0xFFE0C000 + uint32_t(x);
      sender.send(picture, nullptr, true);
      XSync(dpy, False);
      EXPECT_EQ(sender.usesSharedMemory(), shared);
      Bitmap server = ServerPixels(dpy, win, w, h);
      ASSERT_EQ(server.width(), w);
      EXPECT_EQ(memcmp(server.bits(), picture.bits(), size_t(w) * h * 4), 0);

      // Drawn all over again, the same picture: nothing goes.
      const uint64_t before = proxy.toServer();
      const Rect all{0, 0, double(w), double(h)};
      sender.send(picture, &all, false);
      XSync(dpy, False);
      EXPECT_LT(proxy.toServer() - before, 64u);

      // A 10 x 10 square changed: at most its pixels through the socket,
      // and none with shared memory.
      for (int y = 150; y < 160; ++y)
        for (int x = 200; x < 210; ++x) picture.row(y)[x] = 0xFF00FF00;
      const uint64_t before2 = proxy.toServer();
      sender.send(picture, &all, false);
      XSync(dpy, False);
      const uint64_t sent = proxy.toServer() - before2;
      if (shared)
        EXPECT_LT(sent, 200u);
      else {
        EXPECT_GE(sent, 400u);
        EXPECT_LT(sent, 400u + 200u);
      }
      server = ServerPixels(dpy, win, w, h);
      EXPECT_EQ(memcmp(server.bits(), picture.bits(), size_t(w) * h * 4), 0);
    }
    XFreeGC(dpy, gc);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
  }
}

}  // namespace
