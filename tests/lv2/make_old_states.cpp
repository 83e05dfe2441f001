// Writes states as a release of the plug-in saved them, with what that
// release rendered after opening each of them, for the tests that open
// them with this build. Run it against the older release's bundle:
//   HB_LV2_FIXTURE_DIR=<folder holding its harshbloom.lv2> \
//     build/tests/lv2/lv2_make_old_states <output folder>
// Each state is a folder as lilv (and jalv) saves one: manifest.ttl and
// state.ttl, the port values beside the plug-in's own properties. Beside
// it, <name>.f32: the render of the test signal (0.3 s at 44.1 kHz in
// blocks of 512, left then right, little-endian floats) by a fresh
// instance that opened the state, as a host opens a session.
// After a change of the sound made on purpose, the renders of the states
// kept in a release's folder are taken anew with this build (the states
// stay as the release saved them):
//   build/tests/lv2/lv2_make_old_states --render tests/lv2/data/v<release>/states
#include <lilv/lilv.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Harshbloom.h"
#include "effect_reference.h"
#include "lv2_host.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;
using lv2host::settle;

namespace {

constexpr double kRate = 44100.0;

bool save(Instance& plug, const std::string& dir, const std::string& name) {
  World& w = World::get();
  LilvState* state = plug.saveState(dir + "/scratch");
  if (!state) return false;
  const int status = lilv_state_save(w.world(), w.mapFeature(), w.unmapFeature(), state, nullptr,
                                     (dir + "/" + name).c_str(), "state.ttl");
  lilv_state_free(state);
  return status == 0;
}

bool render(const std::string& dir, const std::string& name) {
  World& w = World::get();
  LilvState* state = lilv_state_new_from_file(w.world(), w.mapFeature(), nullptr,
                                              (dir + "/" + name + "/state.ttl").c_str());
  if (!state) return false;
  Instance plug(kRate);
  plug.restoreState(state);
  lilv_state_free(state);
  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.3), kRate);
  const Stereo out = plug.render(in, {512});
  std::ofstream f(dir + "/" + name + ".f32", std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.l.data()), static_cast<std::streamsize>(out.size() * 4));
  f.write(reinterpret_cast<const char*>(out.r.data()), static_cast<std::streamsize>(out.size() * 4));
  return static_cast<bool>(f);
}

bool setNamed(Instance& plug, const char* name, float value) {
  const std::string symbol = plug.symbolNamed(name);
  if (symbol.empty()) fprintf(stderr, "no control named %s\n", name);
  return !symbol.empty() && plug.setControl(symbol, value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--render") {
    for (const char* name : {"program_and_curve", "program_file"})
      if (!render(argv[2], name)) {
        fprintf(stderr, "cannot render %s/%s\n", argv[2], name);
        return 1;
      }
    printf("rendered the states of %s again\n", argv[2]);
    return 0;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: lv2_make_old_states <output folder>\n"
                    "       lv2_make_old_states --render <folder of kept states>\n");
    return 2;
  }
  const std::string dir = argv[1];
  World& w = World::get();
  const std::string curveProperty = w.writableParameter("curve");
  const std::string programProperty = w.writableParameter("program");
  if (curveProperty.empty() || programProperty.empty()) return 1;

  // A factory program, a curve file, and controls moved: the ports follow.
  {
    Instance plug(kRate);
    const std::string curve = dir + "/bent.csv";
    std::ofstream(curve) << csvCurve();
    if (!plug.applyPreset(presetOf(37))) return 1;
    // The host sets the preset's port values after its state.
    settle(plug);
    plug.sendPatchSetPath(curveProperty, curve);
    settle(plug);
    if (!setNamed(plug, "Distortion Amount", 0.61f) ||
        !setNamed(plug, "Filter Cutoff Frequency", 0.25f) || !setNamed(plug, "Output Volume", 0.5f) ||
        !setNamed(plug, "Disto-Band EQ Bass Range", 0.7f) || !setNamed(plug, "Noise-Gate Level", 0.3f))
      return 1;
    settle(plug);
    if (!save(plug, dir, "program_and_curve") || !render(dir, "program_and_curve")) return 1;
  }

  // A program file read through the host's parameter, which no port
  // follows, then one control moved: the ports the host saves are not the
  // program's values.
  {
    const std::string program = dir + "/heavy.rn";
    EffectReference made(kRate, 12);
    Harshbloom& fx = made.effect();
    fx.SetParameterFromGUI(Rawnfield::Harshbloom::kFilterCutoff, 0.8);
    fx.SetParameterFromGUI(Rawnfield::Harshbloom::kVolume, 0.7);
    fx.SetParameterFromGUI(Rawnfield::Harshbloom::kSubBandCutoff, 0.42);
    if (!fx.saveProgramFile(program).done) return 1;
    Instance plug(kRate);
    if (!plug.applyPreset(presetOf(3))) return 1;
    settle(plug);
    plug.sendPatchSetPath(programProperty, program);
    settle(plug);
    if (!setNamed(plug, "Dynamic Shaper Amount", 0.35f)) return 1;
    settle(plug);
    if (!save(plug, dir, "program_file") || !render(dir, "program_file")) return 1;
  }
  printf("wrote the states into %s\n", dir.c_str());
  return 0;
}
