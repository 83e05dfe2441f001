// Whole atom sequences given to the plug-in's control input, as a host
// (or a hostile one) hands them to run(): whatever the bytes say, run()
// returns, reads nothing past the port's buffer (64 KB, as the plug-in
// asks), writes only whole events, and the output stays finite and within
// the effect's limits.
//
// Input: byte 0 picks the buffer's alignment (odd: 4 bytes off, as some
// hosts hand it) and whether an editor listens (bit 1); the rest is the
// buffer's start.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HarshbloomLv2.h"
#include "lv2_host.h"
#include "message_uris.h"

namespace {

struct Target {
  // The messages' URIs first, so that a seed's numbers are theirs.
  bool mapped = [] {
    int n = 0;
    const char* const* uris = messageUris::all(&n);
    for (int i = 0; i < n; ++i)
      if (lv2host::World::get().map(uris[i]) != messageUris::id(uris[i])) abort();
    return true;
  }();
  lv2host::Instance aligned{44100.0};
  lv2host::Instance misaligned{44100.0, [] {
                                 lv2host::Features f;
                                 f.misalignedAtoms = true;
                                 return f;
                               }()};
  lv2host::Stereo in = lv2host::testSignal(128, 44100.0);
  lv2host::Stereo out{128};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Target* t = new Target;
  if (size < 1) return 0;
  lv2host::Instance& plug = data[0] & 1 ? t->misaligned : t->aligned;
  if (data[0] & 2) plug.sendPatchSetBool(HarshbloomLv2::kEditorOpenUri, true);
  plug.runBlock(t->in.l.data(), t->in.r.data(), t->out.l.data(), t->out.r.data(), 64);
  plug.setRawInput(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  for (int block = 0; block < 2; ++block) {
    plug.runBlock(t->in.l.data(), t->in.r.data(), t->out.l.data(), t->out.r.data(), 64);
    for (size_t i = 0; i < 64; ++i)
      for (float x : {t->out.l[i], t->out.r[i]})
        if (!std::isfinite(x) || std::fabs(x) > 3.1622777f) abort();
  }
  const std::string faults = plug.takeOutputFaults();
  if (!faults.empty()) {
    fprintf(stderr, "the plug-in's output: %s\n", faults.c_str());
    abort();
  }
  plug.takeMessages();
  return 0;
}
