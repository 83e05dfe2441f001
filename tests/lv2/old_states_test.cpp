// States and sessions saved by the plug-in's releases, kept in data/v<release>
// with what that release rendered after opening them (rendered again by a
// later build where the sound has since changed on purpose: the limiter's
// level glides whole, the output carries no offset): 0.2.0's (its ports in
// 0..1, its chunk, its keys) and 0.4.0's (ports in their units, its chunk's
// count carrying a version). This release opens them and renders the same,
// sample for sample; 0.2.0's whether the host sets the ports as they were
// saved or brings them into the ports' new ranges, a control moved after
// still counting; saved again they open again the same. Through the tests'
// lilv host and through Ardour's own session tools. And what this release
// saves, 0.2.0 would read.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <sys/wait.h>

#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HarshbloomLv2.h"
#include "ardour_run.h"
#include "effect_reference.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;
using lv2host::settle;

namespace {

namespace Tags = Rawnfield::Harshbloom;
constexpr double kRate = 44100.0;
const char* const kStates[] = {"program_and_curve", "program_file"};
const char* const kReleases[] = {"0.2.0", "0.4.0"};

// Where a release's states and sessions are kept.
std::string statesOf(const std::string& release) {
  return std::string(HB_LV2_RELEASES) + "/v" + release + "/states";
}
std::string sessionsOf(const std::string& release) {
  return std::string(HB_LV2_RELEASES) + "/v" + release + "/ardour";
}
const std::string kOldStates = statesOf("0.2.0");

// What a release rendered after opening a state of its folder.
Stereo rendered(const std::string& folder, const std::string& name) {
  const std::string bytes = readText(folder + "/" + name + ".f32");
  const size_t frames = bytes.size() / 8;
  Stereo s(frames);
  memcpy(s.l.data(), bytes.data(), frames * 4);
  memcpy(s.r.data(), bytes.data() + frames * 4, frames * 4);
  return s;
}

LilvState* stateOf(const std::string& folder) {
  World& w = World::get();
  return lilv_state_new_from_file(w.world(), w.mapFeature(), nullptr,
                                  (folder + "/state.ttl").c_str());
}

// The state of the folder restored into plug, and one block run to take it
// in; false when there is no state there.
bool openInto(Instance& plug, const std::string& folder) {
  LilvState* state = stateOf(folder);
  if (!state) return false;
  plug.restoreState(state);
  lilv_state_free(state);
  settle(plug, 1, 64);
  return true;
}

// The state's port values as saved: symbol and value.
std::vector<std::pair<std::string, float>> portValues(const std::string& folder) {
  std::vector<std::pair<std::string, float>> out;
  std::istringstream in(readText(folder + "/state.ttl"));
  std::string line, symbol;
  while (std::getline(in, line)) {
    const size_t s = line.find("lv2:symbol \"");
    if (s != std::string::npos) symbol = line.substr(s + 12, line.find('"', s + 12) - s - 12);
    const size_t v = line.find("pset:value ");
    if (v != std::string::npos && !symbol.empty()) out.push_back({symbol, std::stof(line.substr(v + 11))});
  }
  return out;
}

// The render the fixtures were made with.
Stereo render(Instance& plug) {
  return plug.render(lv2host::testSignal(static_cast<size_t>(kRate * 0.3), kRate), {512});
}

// The effect given the program that `holder` would save now.
bool takeSaved(Instance& holder, EffectReference& ref) {
  const std::vector<StateProp> saved = savedProps(holder);
  if (saved.empty()) return false;
  const std::string& bytes = saved[largestProp(saved)].value;
  ByteChunk chunk;
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return ref.effect().loadState(&chunk, false) >= 0;
}

}  // namespace

// Opened as lilv (and jalv) open a state: the plug-in's properties, then
// the ports set to the values saved (in 0..1 for 0.2.0).
TEST(Lv2OldStates, OpenAsTheyWereSavedAndSoundTheSame) {
  for (const char* release : kReleases) {
    for (const char* name : kStates) {
      SCOPED_TRACE(std::string(release) + " " + name);
      LilvState* state = stateOf(statesOf(release) + "/" + name);
      ASSERT_NE(state, nullptr);
      Instance plug(kRate);
      plug.restoreState(state);
      lilv_state_free(state);
      EXPECT_TRUE(sameAudio(render(plug), rendered(statesOf(release), name)));
    }
  }
}

// Opened as a host that keeps the ports' values itself and brings each
// into the port's new range (Ardour), or that leaves them where they were
// (a port it did not know): the state's program holds all the same. A
// control moved after that counts, in the port's unit.
TEST(Lv2OldStates, PortsBroughtIntoTheNewRangesChangeNothingAMovedOneCounts) {
  for (const char* name : kStates) {
    SCOPED_TRACE(name);
    const std::string folder = kOldStates + "/" + name;
    for (bool moved : {false, true}) {
      SCOPED_TRACE(moved ? "the volume moved after" : "nothing moved");
      // The properties alone, through a state of this instance's own.
      Instance holder(kRate);
      ASSERT_TRUE(openInto(holder, folder));
      Instance plug(kRate);
      LilvState* props = lilv_state_new_from_file(World::get().world(), World::get().mapFeature(),
                                                  nullptr, (folder + "/state.ttl").c_str());
      lilv_state_restore(props, plug.raw(), nullptr, nullptr, 0, plug.features());
      lilv_state_free(props);
      // The host's values, each within the port's new range.
      const LilvPlugin* p = World::get().plugin();
      for (const auto& v : portValues(folder)) {
        LilvNode* sym = lilv_new_string(World::get().world(), v.first.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol(p, sym);
        lilv_node_free(sym);
        if (!port) continue;  // a port of 0.2.0's this release has not
        LilvNode *def, *lo, *hi;
        lilv_port_get_range(p, port, &def, &lo, &hi);
        float value = v.second;
        if (lo) value = std::max(value, lilv_node_as_float(lo));
        if (hi) value = std::min(value, lilv_node_as_float(hi));
        lilv_node_free(def);
        lilv_node_free(lo);
        lilv_node_free(hi);
        plug.setControl(v.first, value);
      }
      if (!moved) {
        EXPECT_TRUE(sameAudio(render(plug), rendered(kOldStates, name)));
        continue;
      }
      // A block with the state, then the volume moved.
      std::vector<float> quiet(64, 0.0f), spare(64);
      plug.runBlock(quiet.data(), quiet.data(), spare.data(), spare.data(), 64);
      plug.setControl(symbolOf(plug, Tags::kVolume), -12.0f);
      // The effect with the state's program and the volume at -12 dB.
      EffectReference ref(kRate, -1);
      ASSERT_TRUE(takeSaved(holder, ref));
      ref.render(Stereo(64), {64});
      ref.effect().SetParameterFromGUI(Tags::kVolume, valueOfPort(Tags::kVolume, -12.0f));
      EXPECT_TRUE(sameAudio(render(plug),
                            ref.render(lv2host::testSignal(static_cast<size_t>(kRate * 0.3), kRate),
                                       {512})));
    }
  }
}

// A host whose own record of a port is newer than the state's (a control
// moved just before the session was saved, before the plug-in had run
// again): the value counts as 0.2.0 took it.
TEST(Lv2OldStates, AHostsNewerPortValueCountsAs020TookIt) {
  const std::string folder = kOldStates + "/program_and_curve";
  LilvState* state = stateOf(folder);
  ASSERT_NE(state, nullptr);
  Instance plug(kRate);
  plug.restoreState(state);
  lilv_state_free(state);
  // 0.2.0's output volume port carried the parameter's value.
  plug.setControl(symbolOf(plug, Tags::kVolume), 0.3f);

  Instance holder(kRate);
  ASSERT_TRUE(openInto(holder, folder));
  EffectReference ref(kRate, -1);
  ASSERT_TRUE(takeSaved(holder, ref));
  ref.effect().SetParameterFromGUI(Tags::kVolume, double(0.3f));
  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.3), kRate);
  EXPECT_TRUE(sameAudio(plug.render(in, {512}), ref.render(in, {512})));
}

// Saved again by this release, an older release's state opens again as it
// sounded.
TEST(Lv2OldStates, SavedAgainTheyOpenTheSame) {
  for (const char* release : kReleases) for (const char* name : kStates) {
    SCOPED_TRACE(std::string(release) + " " + name);
    TempDir dir;
    World& w = World::get();
    Instance a(kRate);
    ASSERT_TRUE(openInto(a, statesOf(release) + "/" + name));
    LilvState* saved = a.saveState(dir.path("scratch"));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(lilv_state_save(w.world(), w.mapFeature(), w.unmapFeature(), saved, nullptr,
                              dir.path("again.lv2").c_str(), "state.ttl"),
              0);
    lilv_state_free(saved);
    LilvState* again = stateOf(dir.path("again.lv2"));
    ASSERT_NE(again, nullptr);
    Instance b(kRate);
    b.restoreState(again);
    lilv_state_free(again);
    EXPECT_TRUE(sameAudio(render(b), rendered(statesOf(release), name)));
  }
}

namespace {

bool haveArdour() {
  return system("command -v ardour7-export > /dev/null && command -v ardour7-lua > /dev/null") == 0;
}

// The samples of a float WAVE file.
std::string samplesOf(const std::string& path) {
  const std::string w = readText(path);
  const size_t at = w.find("data");
  if (at == std::string::npos || at + 8 > w.size()) return std::string();
  uint32_t n;
  memcpy(&n, &w[at + 4], 4);
  return w.substr(at + 8, n);
}

// Where two exports (interleaved float samples) first differ by more than
// steps steps of a float's precision (0: in any bit).
::testing::AssertionResult sameSamples(const std::string& got, const std::string& want,
                                       int steps = 0) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " bytes against " << want.size();
  // A float's bits as a number that counts its steps in order.
  auto place = [](float f) {
    int32_t bits;
    memcpy(&bits, &f, 4);
    return bits < 0 ? -static_cast<int64_t>(bits & 0x7fffffff) : static_cast<int64_t>(bits);
  };
  for (size_t i = 0; i + 4 <= got.size(); i += 4) {
    if (!got.compare(i, 4, want, i, 4)) continue;
    float a, b;
    memcpy(&a, &got[i], 4);
    memcpy(&b, &want[i], 4);
    const int64_t apart = place(a) - place(b);
    if (steps > 0 && std::isfinite(a) && std::isfinite(b) && apart <= steps && -apart <= steps)
      continue;
    ::testing::AssertionResult fail = ::testing::AssertionFailure();
    fail << "frame " << i / 8 << (i % 8 ? " right" : " left") << ": " << a << " against " << b;
    // Says so when the render is the one wanted, only late or early.
    const size_t frames = got.size() / 8;
    for (size_t shift = 1; shift < 8192 && shift < frames / 2; ++shift) {
      const size_t n = (frames - shift) * 8;
      if (!got.compare(shift * 8, n, want, 0, n)) return fail << " (the whole render " << shift << " frames late)";
      if (!got.compare(0, n, want, shift * 8, n)) return fail << " (the whole render " << shift << " frames early)";
    }
    return fail;
  }
  return ::testing::AssertionSuccess();
}

// Ardour exports a session's range with this build's plug-in. Its export
// tool can stall on a machine too busy for its dummy engine: it is stopped
// after a while and asked once more.
std::string exportSession(const TempDir& dir, const std::string& session, const std::string& name,
                          std::string* log) {
  const std::string wav = dir.path(name + "_export.wav");
  const std::string cmd = lv2host::outsideHostCommandPrefix() + "ardour7-export -b float -o '" +
                          wav + "' '" + session + "' " + name;
  if (ardour::run(cmd, log) != 0) return std::string();
  return samplesOf(wav);
}

// The session exported renders what is wanted (see sameSamples). On a busy
// machine Ardour's export tool now and then renders the range some frames
// off (the whole render late by 976 frames, in about one export of a
// hundred, more often while other builds load the machine): a render that
// is not the one wanted is asked for again, up to four times in all, and
// the last one stands. The render is left in *got.
::testing::AssertionResult rendersAs(const TempDir& dir, const std::string& session, const std::string& name,
                                     const std::string& want, int steps, std::string* log,
                                     std::string* got = nullptr) {
  ::testing::AssertionResult same = ::testing::AssertionFailure();
  for (int attempt = 0; attempt < 4 && !same; ++attempt) {
    if (attempt) *log += "(" + std::string(same.message()) + ": the render asked for again)\n";
    const std::string samples = exportSession(dir, session, name, log);
    same = sameSamples(samples, want, steps);
    if (got) *got = samples;
  }
  return same;
}

// What a session renders, taken as two of its renders agree on it: the
// render that made the session (first) may be off as any other export may.
// With no two alike after four more, first is kept and the comparisons
// with it say how the renders differ.
std::string agreedRender(const TempDir& dir, const std::string& session, const std::string& name,
                         const std::string& first, std::string* log) {
  std::vector<std::string> seen = {first};
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string samples = exportSession(dir, session, name, log);
    for (const std::string& other : seen)
      if (!samples.empty() && samples == other) return samples;
    *log += "(a render unlike those before it: the render asked for again)\n";
    seen.push_back(samples);
  }
  return first;
}

// Ardour opens a session with this build's plug-in and saves it again.
bool resave(const TempDir& dir, const std::string& session, const std::string& name,
            std::string* log) {
  const std::string script = dir.path("resave.lua");
  std::ofstream(script) << "AudioEngine:set_backend(\"None (Dummy)\", \"\", \"\")\n"
                        << "local s = load_session(\"" << session << "\", \"" << name << "\")\n"
                        << "assert(s)\ns:save_state(\"\", false, false, false, false, false)\n"
                        << "close_session()\n";
  return ardour::run(lv2host::outsideHostCommandPrefix() + "ardour7-lua '" + script + "'", log) == 0;
}

}  // namespace

// An Ardour session saved with an older release (a factory program,
// controls moved, the plug-in on the master bus after a sine): Ardour
// renders it with this release as that release did, and saved again by it,
// exactly as when it opened.
TEST(Lv2OldStates, ArdourSessionsOfOlderReleasesRenderTheSame) {
#ifdef HB_SANITIZER_BUILD
  // Ardour is not built with the sanitizers and hangs with their runtimes
  // loaded first; the plug-in's side of these sessions is checked here by
  // the cases above, through the tests' own host.
  GTEST_SKIP() << "Ardour does not run the sanitizers' build of the plug-in";
#endif
  if (!haveArdour()) GTEST_SKIP() << "Debian's ardour is not installed";
  for (const char* release : kReleases) {
    SCOPED_TRACE(release);
    TempDir dir;
    const std::string session = dir.path("tube");
    ASSERT_EQ(system(("cp -r '" + sessionsOf(release) + "/tube' '" + session + "'").c_str()), 0);
    const std::string want = samplesOf(sessionsOf(release) + "/tube.wav");
    ASSERT_EQ(want.size(), 24000u * 8u);
    std::string log;
    // 0.2.0 went on at each of Ardour's activations with what ran before;
    // later releases start afresh: the effect's smoothing may end a step of
    // a float's precision apart from 0.2.0's, and no further.
    const int steps = std::string(release) == "0.2.0" ? 1 : 0;
    std::string opened;
    EXPECT_TRUE(rendersAs(dir, session, "tube", want, steps, &log, &opened)) << log;
    // Saved again, it renders as it did when opened.
    ASSERT_TRUE(resave(dir, session, "tube", &log)) << log;
    EXPECT_TRUE(rendersAs(dir, session, "tube", opened, 0, &log)) << log;
  }
}

// A session made with this release (controls in their units) renders,
// saved and opened again, and moved to another folder, what it rendered
// when it was made.
TEST(Lv2OldStates, AnArdourSessionOfThisReleaseLasts) {
#ifdef HB_SANITIZER_BUILD
  // Ardour is not built with the sanitizers and hangs with their runtimes
  // loaded first; the plug-in's side of these sessions is checked here by
  // the cases above, through the tests' own host.
  GTEST_SKIP() << "Ardour does not run the sanitizers' build of the plug-in";
#endif
  if (!haveArdour()) GTEST_SKIP() << "Debian's ardour is not installed";
  TempDir dir;
  std::string log;
  const std::string make = std::string(HB_LV2_SESSION_MAKER) + " '" + lv2host::World::bundleDir() +
                           "' '" + dir.path("made") + "' now 'return { [\"Distortion Amount\"] = 0.61, " +
                           "[\"Output Volume\"] = -6.02, [\"Filter Cutoff Frequency\"] = 1200, " +
                           "[\"Disto-Band EQ Bass Range\"] = 9.6, [\"Noise-Gate Level\"] = -120 }'";
  ASSERT_EQ(ardour::run(make, &log), 0) << log;
  const std::string made = samplesOf(dir.path("made/now.wav"));
  ASSERT_EQ(made.size(), 24000u * 8u) << log;
  const std::string first = agreedRender(dir, dir.path("made/now"), "now", made, &log);
  ASSERT_TRUE(resave(dir, dir.path("made/now"), "now", &log)) << log;
  EXPECT_TRUE(rendersAs(dir, dir.path("made/now"), "now", first, 0, &log)) << log;
  ASSERT_EQ(system(("mv '" + dir.path("made") + "' '" + dir.path("moved") + "'").c_str()), 0);
  EXPECT_TRUE(rendersAs(dir, dir.path("moved/now"), "now", first, 0, &log)) << log;
}

// What 0.2.0 asks of a state before it restores it, as its code did: the
// plug-in's state property an atom:Chunk of exactly its 9,976 bytes, the
// configuration block's length 5,192 at its head, the count 597, and a
// number for every value but the high-quality filter's; then its name an
// atom:String. A state this release saves meets every rule, for a factory
// program and for a program of the user's (its own curve, a file, a long
// name), and what that reader takes from it (the values and the curve at
// their places) is the program this release holds.
TEST(Lv2OldStates, WhatThisReleaseSavesPassesTheRulesOf020sReader) {
  World& w = World::get();
  const std::string curveProperty = w.writableParameter("curve");
  ASSERT_FALSE(curveProperty.empty());
  TempDir dir;
  const std::string curve = dir.path("bent.csv");
  std::ofstream(curve) << csvCurve();
  const struct {
    const char* what;
    void (*make)(Instance& plug, const std::string& curveProperty, const std::string& curve);
  } programs[] = {
      {"a factory program",
       [](Instance& plug, const std::string&, const std::string&) {
         ASSERT_TRUE(plug.applyPreset(presetOf(37)));
       }},
      {"a program of the user's",
       [](Instance& plug, const std::string& property, const std::string& file) {
         ASSERT_TRUE(plug.applyPreset(presetOf(12)));
         settle(plug);
         plug.sendPatchSetPath(property, file);
         settle(plug);
         plug.setControl(symbolOf(plug, Tags::kVolume), -7.5f);
         plug.sendPatchSetString(HarshbloomLv2::kNameUri, std::string(200, 'x') + " \xc3\xa9");
       }},
  };
  const LV2_URID chunkType = w.map(LV2_ATOM__Chunk), stringType = w.map(LV2_ATOM__String);
  const LV2_URID stateKey = w.map(HarshbloomLv2::kStateUri), nameKey = w.map(HarshbloomLv2::kNameUri);
  // A chunk 0.2.0 itself saved, for the head it wrote.
  const std::string theirs = chunkInSession(kOldStates + "/program_and_curve");
  ASSERT_EQ(theirs.size(), 9976u);
  for (const auto& p : programs) {
    SCOPED_TRACE(p.what);
    Instance plug(kRate);
    p.make(plug, curveProperty, curve);
    settle(plug);
    const std::vector<StateProp> saved = savedProps(plug);
    const StateProp* state = nullptr;
    const StateProp* name = nullptr;
    for (const StateProp& s : saved) {
      if (s.key == stateKey) state = &s;
      if (s.key == nameKey) name = &s;
    }
    ASSERT_NE(state, nullptr);
    const std::string& c = state->value;
    int32_t head = 0, count = 0;
    memcpy(&head, c.data(), 4);
    memcpy(&count, c.data() + 5196, 4);
    const struct {
      const char* rule;
      bool met;
    } rules[] = {
        {"an atom:Chunk", state->type == chunkType},
        {"9,976 bytes", c.size() == 9976u},
        {"5,192 at its head", head == 5192 && c.compare(0, 4, theirs, 0, 4) == 0},
        {"the count 597", count == 597 && c.compare(5196, 4, theirs, 5196, 4) == 0},
        {"a number for every value but the high-quality filter's",
         [&c] {
           for (int i = 0; i < 85; ++i) {
             double v;
             memcpy(&v, c.data() + 9296 + 8 * i, 8);
             if (std::isnan(v) && i != Tags::kHqFilter) return false;
           }
           return true;
         }()},
        {"its name an atom:String", name && name->type == stringType},
    };
    for (const auto& r : rules) EXPECT_TRUE(r.met) << r.rule;
    if (c.size() != 9976u) continue;
    // What 0.2.0 takes from it: the values, in order, and the curve.
    EffectReference ref(kRate, -1);
    ASSERT_TRUE(takeSaved(plug, ref));
    for (int i = 0; i < 85; ++i) {
      const double v = ref.effect().GetParam(i)->Value();
      EXPECT_EQ(0, memcmp(&v, c.data() + 9296 + 8 * i, 8)) << "value " << i;
    }
    const Rawnfield::Distortion& master = ref.effect().getDistoFx().chains[0].distortion;
    for (int i = 0; i < 512; ++i) {
      const double v = master.getLutValue(static_cast<unsigned short>(i));
      EXPECT_EQ(0, memcmp(&v, c.data() + 5200 + 8 * i, 8)) << "curve " << i;
    }
  }
}
