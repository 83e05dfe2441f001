// State restores fed to the plug-in through its state interface: one of
// the properties it saves is replaced, spliced, retyped or left out, then
// blocks run. Whatever the state, nothing crashes and the output stays
// finite and within the effect's limits.
//
// Input: byte 0 picks the property, byte 1 what is done with it, bytes 2-3
// an offset for a splice, the rest the bytes.
#include <lv2/atom/atom.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lv2_host.h"
#include "state_props.h"

namespace {

struct Target {
  lv2host::Instance plug{44100.0};
  std::vector<StateProp> good;
  lv2host::Stereo in = lv2host::testSignal(128, 44100.0);
  lv2host::Stereo out{128};

  Target() {
    run();
    good = savedProps(plug);
    if (good.empty()) abort();
  }
  void run() {
    plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 64);
    plug.runBlock(in.l.data() + 64, in.r.data() + 64, out.l.data(), out.r.data(), 64);
  }
};

const char* const kTypes[] = {LV2_ATOM__Chunk, LV2_ATOM__String, LV2_ATOM__Int, LV2_ATOM__Path,
                              LV2_ATOM__Float, LV2_ATOM__Vector, ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target* t = new Target;
  if (size < 4) return 0;
  std::vector<StateProp> props = t->good;
  const size_t k = data[0] % props.size();
  const std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
  StateProp& p = props[k];
  switch (data[1] % 4) {
    case 0:  // another value of the same type
      p.value = bytes;
      break;
    case 1: {  // another value and type
      const char* type = kTypes[(data[1] / 4) % (sizeof kTypes / sizeof kTypes[0])];
      p.type = *type ? lv2host::World::get().map(type) : 0;
      p.value = bytes;
      break;
    }
    case 2: {  // the bytes written over the saved value at an offset
      const size_t at = (static_cast<size_t>(data[2]) << 8 | data[3]) * 8;
      if (at < p.value.size()) p.value.replace(at, std::min(bytes.size(), p.value.size() - at), bytes);
      break;
    }
    default:  // left out, another one cut to the length of the bytes
      props.erase(props.begin() + static_cast<long>(k));
      if (!props.empty()) props[0].value.resize(std::min(bytes.size(), props[0].value.size()));
      break;
  }
  restoreProps(t->plug, props);
  t->run();
  for (size_t i = 0; i < 64; ++i)
    for (float x : {t->out.l[i], t->out.r[i]})
      if (!std::isfinite(x) || std::fabs(x) > 3.1622777f) abort();
  // Back to the good state for the next input.
  restoreProps(t->plug, t->good);
  return 0;
}
