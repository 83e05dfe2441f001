#pragma once

// A lean lilv host for the benchmarks of many instances: the features and
// the audio and atom buffers are shared by every instance (they run one
// after another, as on a host's one thread); each instance has only its
// control values of its own. Nothing here is measured: the benchmarks read
// the process's memory and the time of the plug-in's calls around it.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lv2_host.h"

namespace session {

inline double residentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// The process's locked memory (VmLck), in bytes.
inline double lockedBytes() {
  double kb = 0.0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmLck:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
  }
  return kb * 1024.0;
}

// In use in the heap, large blocks (mapped on their own) included.
inline double heapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// A factory program's state as the presets hold it (null for a program
// number without one, a heading).
inline LilvState* factoryState(int program) {
  char uri[96];
  std::snprintf(uri, sizeof uri, "%s:preset:%02d", lv2host::kPluginUri, program);
  lv2host::World& w = lv2host::World::get();
  LilvNode* node = lilv_new_uri(w.world(), uri);
  lilv_world_load_resource(w.world(), node);
  LilvState* state = lilv_state_new_from_world(w.world(), w.mapFeature(), node);
  lilv_node_free(node);
  return state;
}

inline LV2_Worker_Status noWork(LV2_Worker_Schedule_Handle, uint32_t, const void*) {
  return LV2_WORKER_SUCCESS;
}

class Host;

// One instance, its control values its own.
struct Plug {
  LilvInstance* instance = nullptr;
  std::vector<float> controls;
  Host* host = nullptr;
};

class Host {
public:
  Host(double rate, int32_t maxBlock) : mRate(static_cast<float>(rate)), mMaxBlock(maxBlock) {
    lv2host::World& w = lv2host::World::get();
    mPlugin = w.plugin();
    const LV2_URID intType = w.map(LV2_ATOM__Int), floatType = w.map(LV2_ATOM__Float);
    mOptions = {{LV2_OPTIONS_INSTANCE, 0, w.map(LV2_PARAMETERS__sampleRate), sizeof(float),
                 floatType, &mRate},
                {LV2_OPTIONS_INSTANCE, 0, w.map(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t),
                 intType, &mMinBlock},
                {LV2_OPTIONS_INSTANCE, 0, w.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                 intType, &mMaxBlock},
                {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    mSchedule.handle = nullptr;
    mSchedule.schedule_work = &noWork;
    mMap = {LV2_URID__map, w.mapFeature()};
    mUnmap = {LV2_URID__unmap, w.unmapFeature()};
    mWork = {LV2_WORKER__schedule, &mSchedule};
    mOpts = {LV2_OPTIONS__options, mOptions.data()};
    mBounded = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    mFeatures = {&mMap, &mUnmap, &mWork, &mOpts, &mBounded, nullptr};

    const uint32_t ports = lilv_plugin_get_num_ports(mPlugin);
    mDefaults.assign(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(mPlugin, nullptr, nullptr, mDefaults.data());
    for (float& v : mDefaults)
      if (v != v) v = 0.0f;
    LilvWorld* world = w.world();
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    mKinds.assign(ports, kControl);
    for (uint32_t i = 0; i < ports; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(mPlugin, i);
      const bool input = lilv_port_is_a(mPlugin, port, inputClass);
      if (lilv_port_is_a(mPlugin, port, audioClass))
        mKinds[i] = input ? kAudioIn : kAudioOut;
      else if (lilv_port_is_a(mPlugin, port, atomClass))
        mKinds[i] = input ? kAtomIn : kAtomOut;
      mSymbols.emplace_back(lilv_node_as_string(lilv_port_get_symbol(mPlugin, port)));
    }
    lilv_node_free(inputClass);
    lilv_node_free(atomClass);
    lilv_node_free(audioClass);
    mAudio.assign(4, std::vector<float>(static_cast<size_t>(maxBlock), 0.0f));
    mAtomIn.assign(1024, 0);
    mAtomOut.assign(8192, 0);
    mSequenceType = w.map(LV2_ATOM__Sequence);
    mChunkType = w.map(LV2_ATOM__Chunk);
  }

  // A tone in both inputs (left and right apart), frames from `at` on.
  void fillTone(long at, int frames) {
    for (int i = 0; i < frames && i < mMaxBlock; ++i) {
      const double t = static_cast<double>(at + i);
      mAudio[0][static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.0573 * t));
      mAudio[1][static_cast<size_t>(i)] = 0.4f * static_cast<float>(std::sin(0.0411 * t));
    }
  }
  const float* outLeft() const { return mAudio[2].data(); }

  // Made, its ports on the shared buffers and its own controls (the
  // defaults); null instance when the plug-in was not made.
  Plug make() {
    Plug p;
    p.host = this;
    p.controls = mDefaults;
    p.instance = lilv_plugin_instantiate(mPlugin, static_cast<double>(mRate), mFeatures.data());
    if (!p.instance) return p;
    int audioIn = 0, audioOut = 2;
    for (uint32_t i = 0; i < mKinds.size(); ++i) {
      void* where = &p.controls[i];
      switch (mKinds[i]) {
        case kAudioIn: where = mAudio[static_cast<size_t>(audioIn++ % 2)].data(); break;
        case kAudioOut: where = mAudio[static_cast<size_t>(2 + audioOut++ % 2)].data(); break;
        case kAtomIn: where = mAtomIn.data(); break;
        case kAtomOut: where = mAtomOut.data(); break;
        default: break;
      }
      lilv_instance_connect_port(p.instance, i, where);
    }
    return p;
  }
  // A state (its ports into the instance's controls), as a host restores
  // one from its own thread.
  void restore(Plug& p, const LilvState* state) {
    lilv_state_restore(state, p.instance, &Host::setPort, &p, 0, mFeatures.data());
  }
  void run(Plug& p, uint32_t frames) {
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(mAtomIn.data());
    seq->atom.type = mSequenceType;
    seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq->body.unit = 0;
    seq->body.pad = 0;
    auto* out = reinterpret_cast<LV2_Atom*>(mAtomOut.data());
    out->type = mChunkType;
    out->size = static_cast<uint32_t>(mAtomOut.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
    lilv_instance_run(p.instance, frames);
  }
  static void free(Plug& p) {
    if (!p.instance) return;
    lilv_instance_deactivate(p.instance);
    lilv_instance_free(p.instance);
    p.instance = nullptr;
  }

private:
  enum Kind { kControl, kAudioIn, kAudioOut, kAtomIn, kAtomOut };
  static void setPort(const char* symbol, void* user, const void* value, uint32_t size,
                      uint32_t type) {
    auto* p = static_cast<Plug*>(user);
    lv2host::World& w = lv2host::World::get();
    float v;
    if (type == w.map(LV2_ATOM__Float) && size == sizeof(float))
      v = *static_cast<const float*>(value);
    else if (type == w.map(LV2_ATOM__Double) && size == sizeof(double))
      v = static_cast<float>(*static_cast<const double*>(value));
    else if (type == w.map(LV2_ATOM__Int) && size == sizeof(int32_t))
      v = static_cast<float>(*static_cast<const int32_t*>(value));
    else
      return;
    const std::vector<std::string>& symbols = p->host->mSymbols;
    for (size_t i = 0; i < symbols.size(); ++i)
      if (symbols[i] == symbol && p->host->mKinds[i] == kControl) p->controls[i] = v;
  }

  const LilvPlugin* mPlugin = nullptr;
  float mRate;
  int32_t mMinBlock = 1, mMaxBlock;
  std::vector<LV2_Options_Option> mOptions;
  LV2_Worker_Schedule mSchedule;
  LV2_Feature mMap, mUnmap, mWork, mOpts, mBounded;
  std::vector<const LV2_Feature*> mFeatures;
  std::vector<float> mDefaults;
  std::vector<Kind> mKinds;
  std::vector<std::string> mSymbols;
  std::vector<std::vector<float>> mAudio;
  std::vector<uint64_t> mAtomIn, mAtomOut;
  LV2_URID mSequenceType = 0, mChunkType = 0;
};

}  // namespace session
