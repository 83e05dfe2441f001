// Messages given to the plug-in's editor through its port_event, as a host
// hands it what the plug-in wrote (or anything else): whatever the bytes
// say, the editor reads none past the buffer the host gives (exactly as
// long as the host says), and goes on showing.
//
// Input: byte 0 picks the port (even: the plug-in's notify output as an
// atom; odd: a control port, bytes 1-4 its value); the rest is the atom.
// Runs on a display (xvfb-run); without one every input is skipped.
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IFxLv2.h"
#include "message_uris.h"

// Last: Xlib's macros would break other headers.
#include <X11/Xlib.h>

namespace {

struct Editor {
  Display* dpy = XOpenDisplay(nullptr);
  const LV2UI_Descriptor* desc = nullptr;
  LV2UI_Handle ui = nullptr;
  const LV2UI_Idle_Interface* idle = nullptr;
  std::vector<std::string> uris;
  LV2_URID_Map map = {this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                        auto* self = static_cast<Editor*>(h);
                        for (size_t i = 0; i < self->uris.size(); ++i)
                          if (self->uris[i] == uri) return LV2_URID(i + 1);
                        self->uris.push_back(uri);
                        return LV2_URID(self->uris.size());
                      }};
  LV2_URID eventTransfer = 0;

  Editor() {
    // The messages' URIs first, so that a seed's numbers are theirs.
    int n = 0;
    const char* const* list = messageUris::all(&n);
    for (int i = 0; i < n; ++i) map.map(this, list[i]);
    if (!dpy) {
      fprintf(stderr, "no display: the editor's messages are not fuzzed\n");
      return;
    }
    void* lib = dlopen(HB_LV2_BUNDLE "/harshbloom_ui.so", RTLD_NOW | RTLD_LOCAL);
    auto entry = lib ? reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(
                           dlsym(lib, "lv2ui_descriptor"))
                     : nullptr;
    desc = entry ? entry(0) : nullptr;
    if (!desc) abort();
    Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 650, 830, 0, 0, 0);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
    LV2_Feature parentF = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
    LV2_Feature idleF = {LV2_UI__idleInterface, nullptr};
    LV2_Feature mapF = {LV2_URID__map, &map};
    const LV2_Feature* features[] = {&parentF, &idleF, &mapF, nullptr};
    LV2UI_Widget widget = nullptr;
    ui = desc->instantiate(desc, "urn:harshbloom:harshbloom", HB_LV2_BUNDLE,
                           [](LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, this,
                           &widget, features);
    idle = static_cast<const LV2UI_Idle_Interface*>(desc->extension_data(LV2_UI__idleInterface));
    if (!ui || !idle) abort();
    eventTransfer = map.map(this, LV2_ATOM__eventTransfer);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Editor* e = new Editor;
  if (!e->ui || size < 1) return 0;
  if (data[0] & 1) {
    if (size < 5) return 0;
    const float value = [&] {
      float v;
      memcpy(&v, data + 1, sizeof v);
      return v;
    }();
    e->desc->port_event(e->ui, IFxLv2::kFirstControl + data[0] / 2 % 70, sizeof value, 0, &value);
  } else {
    // Exactly the bytes the host says it hands over.
    std::vector<uint8_t> bytes(data + 1, data + size);
    e->desc->port_event(e->ui, IFxLv2::kNotifyOut, uint32_t(bytes.size()), e->eventTransfer,
                        bytes.data());
  }
  e->idle->idle(e->ui);
  return 0;
}
