#pragma once

// A small host of the tests' own for the plug-in's editor: it loads the
// editor's library from the bundle with dlopen, gives it an X window of its
// own as the parent, turns it with idle calls, records what it writes to
// the ports and the gestures it reports, and looks at the parent window's
// pixels; and the standalone's editor as the picture to compare with.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/forge.h>  // before X11, whose Bool it uses
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <stdint.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/image_file.h"

// After every other header: Xlib's macros (None, Bool) would break them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace lv2editor {

constexpr int kW = 650, kH = 830;
// The standalone window's picture: the menu strip, then the editor.
constexpr int kStrip = 22;
// The first control port: audio in and out, the atom ports, the latency.
constexpr uint32_t kFirstControl = 7;
constexpr uint32_t kInputVolumePort = kFirstControl + 0;
constexpr uint32_t kControlInPort = 4, kNotifyPort = 5, kLatencyPort = 6;

inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The editor's library, loaded once for the whole run, as a host keeps it.
struct Library {
  void* handle = nullptr;
  const LV2UI_Descriptor* desc = nullptr;
  static Library& Get() {
    static Library lib;
    if (!lib.handle) {
      lib.handle = dlopen(HB_LV2_BUNDLE "/harshbloom_ui.so", RTLD_NOW | RTLD_LOCAL);
      if (!lib.handle) {
        ADD_FAILURE() << dlerror();
        return lib;
      }
      auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
          dlsym(lib.handle, "lv2ui_descriptor"));
      lib.desc = entry ? entry(0) : nullptr;
    }
    return lib;
  }
};

// A host's map of URIs to numbers.
struct UridMap {
  std::vector<std::string> uris;
  LV2_URID_Map map = {this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                        auto* self = static_cast<UridMap*>(h);
                        for (size_t i = 0; i < self->uris.size(); ++i)
                          if (self->uris[i] == uri) return LV2_URID(i + 1);
                        self->uris.push_back(uri);
                        return LV2_URID(self->uris.size());
                      }};
  LV2_URID operator()(const char* uri) { return map.map(this, uri); }
  LV2_Feature feature = {LV2_URID__map, &map};
};

struct Write {
  uint32_t port;
  float value;
};

struct Touch {
  uint32_t port;
  bool grabbed;
};

// A part of a window as the X server holds it, in 0xFFRRGGBB (a 24-bit
// screen).
inline plat::Bitmap Grab(Display* dpy, ::Window window, int x, int y, int w, int h) {
  plat::Bitmap b(w, h, 0);
  XImage* img = XGetImage(dpy, window, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return b;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      b.row(row)[col] = 0xFF000000u | (XGetPixel(img, col, row) & 0xFFFFFF);
  XDestroyImage(img);
  return b;
}

// One editor in a top-level window of the test.
class EditorHost {
public:
  explicit EditorHost(Display* dpy, int x = 0) : mDpy(dpy) {
    mParent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), x, 0, kW, kH, 0, 0, 0);
    XMapWindow(dpy, mParent);
    XSync(dpy, False);
  }
  ~EditorHost() {
    Close();
    XDestroyWindow(mDpy, mParent);
    XSync(mDpy, False);
  }

  bool Open(const LV2_Feature* const* extra = nullptr) {
    const Library& lib = Library::Get();
    if (!lib.desc) return false;
    mResize = {this, [](LV2UI_Feature_Handle h, int w, int hh) {
                 static_cast<EditorHost*>(h)->mSize = {w, hh};
                 return 0;
               }};
    mTouch = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                static_cast<EditorHost*>(h)->touches.push_back({port, grabbed});
              }};
    LV2_Feature parent = {LV2_UI__parent, reinterpret_cast<void*>(mParent)};
    LV2_Feature resize = {LV2_UI__resize, &mResize};
    LV2_Feature touch = {LV2_UI__touch, &mTouch};
    LV2_Feature idle = {LV2_UI__idleInterface, nullptr};
    std::vector<const LV2_Feature*> features = {&parent, &resize, &touch, &idle};
    // The host's map of URIs, or this one's own.
    mMap = &mOwnUrids.map;
    for (int i = 0; extra && extra[i]; ++i) {
      features.push_back(extra[i]);
      if (extra[i]->URI && !strcmp(extra[i]->URI, LV2_URID__map))
        mMap = static_cast<LV2_URID_Map*>(extra[i]->data);
    }
    if (mMap == &mOwnUrids.map) features.push_back(&mOwnUrids.feature);
    features.push_back(nullptr);
    mUi = lib.desc->instantiate(lib.desc, "urn:harshbloom:harshbloom", HB_LV2_BUNDLE, &OnWrite,
                                this, &mWidget, features.data());
    if (!mUi) return false;
    mIdle = static_cast<const LV2UI_Idle_Interface*>(
        lib.desc->extension_data(LV2_UI__idleInterface));
    return mIdle != nullptr;
  }
  void Close() {
    if (mUi) Library::Get().desc->cleanup(mUi);
    mUi = nullptr;
  }

  // Idle calls for a while, as a host makes them (about 30 a second).
  void Turn(double seconds) {
    const double end = Now() + seconds;
    do {
      if (mUi && mIdle->idle(mUi)) closedItself = true;
      XSync(mDpy, False);
      const timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    } while (Now() < end);
  }
  // Idle calls until pred() holds or a long deadline passes.
  bool TurnUntil(const std::function<bool()>& pred, double timeout = 20) {
    const double end = Now() + timeout;
    while (!pred()) {
      if (Now() > end) return false;
      Turn(0.02);
    }
    return true;
  }

  void PortEvent(uint32_t port, float value) {
    Library::Get().desc->port_event(mUi, port, sizeof value, 0, &value);
  }
  void PortEventAtom(uint32_t port, const LV2_Atom* atom, uint32_t format) {
    Library::Get().desc->port_event(mUi, port, lv2_atom_total_size(atom), format, atom);
  }
  // Any bytes, of any size, as a host hands them.
  void PortEventRaw(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    Library::Get().desc->port_event(mUi, port, size, format, buffer);
  }

  // The map of URIs the editor was given.
  LV2_URID_Map* map() const { return mMap; }

  // What the parent window shows.
  plat::Bitmap Pixels() { return Grab(mDpy, mParent, 0, 0, kW, kH); }

  // The pointer to a point of the editor, and the left button.
  void PointTo(int x, int y) {
    int ox = 0, oy = 0;
    ::Window child;
    XTranslateCoordinates(mDpy, mParent, DefaultRootWindow(mDpy), 0, 0, &ox, &oy, &child);
    XTestFakeMotionEvent(mDpy, -1, ox + x, oy + y, CurrentTime);
  }
  void Press(bool down) { XTestFakeButtonEvent(mDpy, 1, down, CurrentTime); }
  // A click at a point of the editor, turning between its steps with
  // `turn` (this editor alone, or its plug-in too).
  template <class Turning>
  void Click(int x, int y, Turning turn) {
    PointTo(x, y);
    turn(0.1);
    Press(true);
    turn(0.05);
    Press(false);
  }
  void Click(int x, int y) {
    Click(x, y, [this](double s) { Turn(s); });
  }

  // A press at a point of the editor, a drag by dy pixels, a release.
  void Drag(int x, int y, int dy) {
    PointTo(x, y);
    Turn(0.1);
    Press(true);
    Turn(0.1);
    for (int i = 1; i <= 10; ++i) {
      PointTo(x, y + dy * i / 10);
      Turn(0.03);
    }
    Press(false);
    Turn(0.2);
  }

  LV2UI_Widget widget() const { return mWidget; }
  std::pair<int, int> size() const { return mSize; }
  ::Window parent() const { return mParent; }

  std::vector<Write> writes;
  std::vector<Touch> touches;
  // The editor's idle call said it has closed (its display is gone).
  bool closedItself = false;

private:
  static void OnWrite(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format,
                      const void* buffer) {
    EditorHost* self = static_cast<EditorHost*>(const_cast<void*>(c));
    if (format == 0 && size == sizeof(float))
      self->writes.push_back({port, *static_cast<const float*>(buffer)});
    else if (format != 0 && port == kControlInPort) {
      self->messages.emplace_back(static_cast<const uint8_t*>(buffer),
                                  static_cast<const uint8_t*>(buffer) + size);
      self->sent.push_back(self->messages.back());
    }
  }

public:
  // Atoms the editor sent to the plug-in's control input, oldest first:
  // those not yet handed to a plug-in, and all since the test last cleared
  // them.
  std::deque<std::vector<uint8_t>> messages, sent;

private:

  Display* mDpy;
  UridMap mOwnUrids;
  LV2_URID_Map* mMap = nullptr;
  ::Window mParent = 0;
  LV2UI_Handle mUi = nullptr;
  LV2UI_Widget mWidget = nullptr;
  const LV2UI_Idle_Interface* mIdle = nullptr;
  LV2UI_Resize mResize = {};
  LV2UI_Touch mTouch = {};
  std::pair<int, int> mSize = {0, 0};
};

// Pixels that differ between two pictures, and their bounding box.
struct Difference {
  int count = 0, left = kW, top = kH, right = -1, bottom = -1;
};
inline Difference Compare(const plat::Bitmap& a, const plat::Bitmap& b) {
  Difference d;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((a.row(y)[x] & 0xFFFFFF) != (b.row(y)[x] & 0xFFFFFF)) {
        ++d.count;
        d.left = std::min(d.left, x);
        d.right = std::max(d.right, x);
        d.top = std::min(d.top, y);
        d.bottom = std::max(d.bottom, y);
      }
  return d;
}
inline std::string Where(const Difference& d) {
  return std::to_string(d.count) + " pixels differ within (" + std::to_string(d.left) + "," +
         std::to_string(d.top) + ")-(" + std::to_string(d.right) + "," + std::to_string(d.bottom) + ")";
}

// The standalone's editor below its menu strip, as the program shows it on
// a JACK server at 44,100 Hz with a sine of amplitude 0.5 playing: the same
// start program, the same rate.
inline plat::Bitmap StandaloneEditor() {
  plat::Bitmap reference, editor(kW, kH, 0);
  if (!plat::loadImageFile(HB_APP_REFERENCE, &reference) || reference.width() != kW ||
      reference.height() != kStrip + kH)
    return plat::Bitmap(1, 1, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) editor.row(y)[x] = reference.row(y + kStrip)[x];
  return editor;
}

// The maximum level's figure, which says what was played.
constexpr int kLevelLeft = 512, kLevelTop = 728, kLevelRight = 570, kLevelBottom = 748;
inline void MaskLevel(plat::Bitmap* b) {
  for (int y = kLevelTop; y < kLevelBottom; ++y)
    for (int x = kLevelLeft; x < kLevelRight; ++x) b->row(y)[x] = 0xFF000000u;
}
// The displays whose pictures only the plug-in draws: the curve preview,
// the curve editor and the band display.
inline void MaskPictures(plat::Bitmap* b) {
  const int rects[3][4] = {{57, 123, 187, 187}, {254, 123, 397, 223}, {306, 480, 494, 547}};
  for (const auto& r : rects)
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x) b->row(y)[x] = 0xFF000000u;
}
inline bool SameLevel(const plat::Bitmap& a, const plat::Bitmap& b) {
  for (int y = kLevelTop; y < kLevelBottom; ++y)
    for (int x = kLevelLeft; x < kLevelRight; ++x)
      if ((a.row(y)[x] & 0xFFFFFF) != (b.row(y)[x] & 0xFFFFFF)) return false;
  return true;
}

}  // namespace lv2editor
