// The plug-in's entry: LV2's descriptor and extension interfaces, each
// handing the call to the plug-in (the framework's LV2 layer over the
// effect).

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <cstring>

#include "HarshbloomPlugin.h"

namespace {

// The handle LV2 passes back is the pointer instantiate returned, so each callback casts it back
// to the plug-in.
HarshbloomPlugin* self(LV2_Handle h) {
  return static_cast<HarshbloomPlugin*>(h);
}

// The descriptor and bundle path go unused; the sample rate and host features go to Create, whose
// result becomes the handle.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const* features) {
  return HarshbloomPlugin::Create(rate, features);
}

void connectPort(LV2_Handle h, uint32_t port, void* data) {
  self(h)->ConnectPort(port, data);
}
void activate(LV2_Handle h) {
  self(h)->Activate();
}
void run(LV2_Handle h, uint32_t frames) {
  self(h)->Run(frames);
}
void deactivate(LV2_Handle h) {
  self(h)->Deactivate();
}
void cleanup(LV2_Handle h) {
  // LV2 calls nothing more on the handle after cleanup, so the instance is deleted here.
  delete self(h);
}

// The flags argument is ignored; the host's store callback goes straight to the plug-in.
LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle,
                      uint32_t, const LV2_Feature* const* features) {
  return self(h)->Save(store, handle, features);
}

LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve,
                         LV2_State_Handle handle, uint32_t, const LV2_Feature* const* features) {
  return self(h)->Restore(retrieve, handle, features);
}

LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
  return self(h)->Work(respond, handle, size, data);
}

LV2_Worker_Status workResponse(LV2_Handle h, uint32_t size, const void* data) {
  return self(h)->WorkResponse(size, data);
}

// Returned by pointer from extensionData, so they live at namespace scope; kWorker's null last
// slot tells the host there is no end_run callback.
const LV2_State_Interface kState = {save, restore};
const LV2_Worker_Interface kWorker = {work, workResponse, nullptr};

const void* extensionData(const char* uri) {
  // Null and unknown URIs get null, which the host reads as an unsupported extension.
  if (!uri) return nullptr;
  if (!strcmp(uri, LV2_STATE__interface)) return &kState;
  if (!strcmp(uri, LV2_WORKER__interface)) return &kWorker;
  return nullptr;
}

const LV2_Descriptor kDescriptor = {
    HarshbloomLv2::kPluginUri,
    instantiate,
    connectPort,
    activate,
    run,
    deactivate,
    cleanup,
    extensionData,
};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  // One plug-in in this library: index 0 gets the descriptor, and any other index ends the host's
  // enumeration with null.
  return index == 0 ? &kDescriptor : nullptr;
}
