// The plug-in's whole state saved with a host's session and opened again,
// and states that are cut, oversized, of the wrong type or garbage.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "HarshbloomLv2.h"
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
constexpr int kProgram = 37;

// Saves the state of `from` through lilv into a session file in dir and
// opens it into `into`, as a host does with a session.
void saveAndOpen(Instance& from, TempDir& dir, Instance& into) {
  World& w = World::get();
  LilvState* saved = from.saveState(dir.path("scratch"));
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(lilv_state_save(w.world(), w.mapFeature(), w.unmapFeature(), saved, nullptr,
                            dir.path("session.lv2").c_str(), "state.ttl"),
            0);
  lilv_state_free(saved);
  LilvState* opened = lilv_state_new_from_file(w.world(), w.mapFeature(), nullptr,
                                               dir.path("session.lv2/state.ttl").c_str());
  ASSERT_NE(opened, nullptr);
  into.restoreState(opened);
  lilv_state_free(opened);
}

// A fresh effect given the state of `made`, as a session would be.
void takeState(EffectReference& made, EffectReference& into) {
  ByteChunk chunk;
  ASSERT_TRUE(made.effect().SerializeState(&chunk));
  ASSERT_GT(into.effect().UnserializeState(&chunk, 0), 0);
}
}  // namespace

// Program, a changed control and an imported curve are saved through lilv
// into a session file, opened into a new instance, and sound as the effect
// sounds with the same state; the state saved again is the same.
TEST(Lv2State, SavedAndOpenedAgainSoundsTheSame) {
  TempDir dir;
  const std::string curvePath = dir.path("bent.csv");
  writeText(curvePath, csvCurve());
  const std::string curveProperty = World::get().writableParameter("curve");
  ASSERT_FALSE(curveProperty.empty());

  Instance a(kRate);
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(a.applyPreset(presetOf(kProgram)));
  const std::string amount = a.symbolNamed("Distortion Amount");
  ASSERT_FALSE(amount.empty());
  a.sendPatchSetPath(curveProperty, curvePath);
  settle(a);
  a.setControl(amount, 0.61f);
  settle(a);

  World& w = World::get();
  Instance b(kRate);
  ASSERT_TRUE(b.ok());
  saveAndOpen(a, dir, b);

  // The effect with the same program, control and curve, its state taken
  // into a fresh effect as a session would be.
  EffectReference made(kRate, kProgram);
  made.effect().SetParameterFromGUI(Tags::kDistortion, static_cast<double>(0.61f));
  ASSERT_TRUE(made.effect().importCurveFile(curvePath, false).done);
  EffectReference ref(kRate, -1);
  takeState(made, ref);
  EffectReference withoutCurve(kRate, kProgram);
  withoutCurve.effect().SetParameterFromGUI(Tags::kDistortion, static_cast<double>(0.61f));

  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.3), kRate);
  const Stereo got = b.render(in, {512});
  EXPECT_TRUE(sameAudio(got, ref.render(in, {512})));
  // The curve is part of what was saved: without it the sound differs.
  EXPECT_FALSE(sameAudio(got, withoutCurve.render(in, {512})));

  // Saved again, the state is the same, and it names the program. The
  // curve file is where the session keeps it now (lilv links it into the
  // session's folder): the same file.
  const std::vector<StateProp> first = savedProps(a), again = savedProps(b);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].key, again[i].key);
    EXPECT_EQ(first[i].type, again[i].type);
    if (first[i].type == w.map(LV2_ATOM__Path)) {
      char* was = realpath(first[i].value.c_str(), nullptr);
      char* now = realpath(again[i].value.c_str(), nullptr);
      ASSERT_TRUE(was && now) << first[i].value << " " << again[i].value;
      EXPECT_STREQ(was, now);
      EXPECT_NE(first[i].value, again[i].value) << "the path went into the state as it was";
      free(was);
      free(now);
      continue;
    }
    EXPECT_TRUE(first[i].value == again[i].value) << w.unmap(first[i].key) << doublesThatDiffer(first[i].value, again[i].value);
  }
  bool named = false;
  const std::string name = programNames()[kProgram];
  for (const StateProp& p : again)
    if (p.type == w.map(LV2_ATOM__String)) named |= p.value.compare(0, name.size(), name) == 0;
  EXPECT_TRUE(named) << "no string property holds " << name;
}

// A program file replaces every value while the host's control ports keep
// showing the old ones (a plug-in cannot move them). A session saved then
// reopens as the program sounded, not as those ports say; a control moved
// after it still counts.
TEST(Lv2State, SessionSavedAfterAProgramFileSoundsTheSame) {
  TempDir dir;
  const std::string programProperty = World::get().writableParameter("program");
  ASSERT_FALSE(programProperty.empty());
  const std::string program = dir.path("other.rn");
  const int other = 12;
  {
    EffectReference maker(kRate, other);
    ASSERT_TRUE(maker.effect().saveProgramFile(program).done);
  }
  // The volume the host's port is left at differs from both programs' and
  // from the starting one: a port taken for a move would show.
  const float volume = 0.3f;
  for (int p : {0, kProgram, other}) {
    EffectReference check(kRate, p);
    ASSERT_NE(check.effect().GetParam(Tags::kVolume)->Value(), static_cast<double>(volume)) << p;
  }

  for (bool movedAfter : {false, true}) {
    SCOPED_TRACE(movedAfter ? "amount moved after the file" : "nothing moved after the file");
    Instance a(kRate);
    ASSERT_TRUE(a.applyPreset(presetOf(kProgram)));
    const std::string amount = a.symbolNamed("Distortion Amount");
    a.setControl(a.symbolNamed("Volume"), volume);
    settle(a);
    a.sendPatchSetPath(programProperty, program);
    settle(a);
    if (movedAfter) {
      a.setControl(amount, 0.61f);
      settle(a);
    }
    Instance b(kRate);
    saveAndOpen(a, dir, b);

    EffectReference made(kRate, kProgram);
    made.effect().SetParameterFromGUI(Tags::kVolume, static_cast<double>(volume));
    ASSERT_TRUE(made.effect().loadProgramFile(program).done);
    if (movedAfter)
      made.effect().SetParameterFromGUI(Tags::kDistortion, static_cast<double>(0.61f));
    EffectReference ref(kRate, -1);
    takeState(made, ref);
    const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.2), kRate);
    EXPECT_TRUE(sameAudio(b.render(in, {512}), ref.render(in, {512})));
  }
}

// A state that is cut, oversized, of the wrong type or garbage changes
// nothing: neither the sound nor what is saved afterwards. The plug-in's
// largest property (its state chunk) is refused outright.
TEST(Lv2State, HostileStatesChangeNothing) {
  World& w = World::get();
  Instance base(kRate);
  ASSERT_TRUE(base.ok());
  ASSERT_TRUE(base.applyPreset(presetOf(kProgram)));
  settle(base, 1);
  const std::vector<StateProp> good = savedProps(base);
  ASSERT_FALSE(good.empty());
  const size_t chunkIndex = largestProp(good);

  // Another program's state, so that a restore that went through shows.
  Instance other(kRate);
  ASSERT_TRUE(other.applyPreset(presetOf(5)));
  settle(other, 1);
  const std::vector<StateProp> otherState = savedProps(other);
  ASSERT_EQ(otherState.size(), good.size());

  struct Variant {
    const char* what;
    bool (*make)(StateProp& p);  // false: the property is left out
  };
  const Variant variants[] = {
      {"left out", [](StateProp&) { return false; }},
      {"empty", [](StateProp& p) { p.value.clear(); return true; }},
      {"cut to half", [](StateProp& p) { p.value.resize(p.value.size() / 2); return true; }},
      {"one byte short", [](StateProp& p) { if (!p.value.empty()) p.value.pop_back(); return true; }},
      {"one byte more", [](StateProp& p) { p.value.push_back('\x01'); return true; }},
      {"twice over", [](StateProp& p) { p.value += p.value; return true; }},
      {"four megabytes", [](StateProp& p) { p.value.resize(4u << 20, '\x7f'); return true; }},
      {"an int", [](StateProp& p) {
         p.type = World::get().map(LV2_ATOM__Int);
         p.value.assign("\x05\x00\x00\x00", 4);
         return true; }},
      {"typed as a float", [](StateProp& p) { p.type = World::get().map(LV2_ATOM__Float); return true; }},
      {"of no type", [](StateProp& p) { p.type = 0; return true; }},
      {"garbage", [](StateProp& p) {
         uint32_t x = 99;
         for (char& c : p.value) { x = x * 1103515245u + 12345u; c = static_cast<char>(x >> 24); }
         return true; }},
  };

  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.1), kRate);
  Instance untouched(kRate);
  ASSERT_TRUE(untouched.applyPreset(presetOf(kProgram)));
  settle(untouched, 1);
  const Stereo want = untouched.render(in, {333});

  for (const Variant& v : variants) {
    for (size_t k = 0; k < otherState.size(); ++k) {
      SCOPED_TRACE(std::string(w.unmap(otherState[k].key)) + " " + v.what);
      // Every other property is whole (and another program's): only the
      // one spoilt can make the restore fail.
      std::vector<StateProp> props;
      for (size_t i = 0; i < otherState.size(); ++i) {
        StateProp p = otherState[i];
        if (i == k && !v.make(p)) continue;
        props.push_back(p);
      }
      Instance plug(kRate);
      ASSERT_TRUE(plug.applyPreset(presetOf(kProgram)));
      settle(plug, 1);
      const LV2_State_Status status = restoreProps(plug, props);
      if (k == chunkIndex) {
        EXPECT_NE(status, LV2_STATE_SUCCESS);
        EXPECT_TRUE(sameAudio(plug.render(in, {333}), want));
        const std::vector<StateProp> after = savedProps(plug);
        ASSERT_EQ(after.size(), good.size());
        for (size_t i = 0; i < good.size(); ++i) EXPECT_TRUE(after[i].value == good[i].value);
      } else if (status != LV2_STATE_SUCCESS) {
        // A refused state leaves the program as it was.
        EXPECT_TRUE(sameAudio(plug.render(in, {333}), want));
      }
    }
  }
}

namespace {

// The folder of a session saved by the version before this one: a factory
// preset, then a curve of its own, a long name with accents and a control
// moved.
std::string oldSession() {
  return std::string(HB_TEST_DATA_DIR) + "/session-long-name-0.2.0.lv2";
}


std::string stringProp(const std::vector<StateProp>& props) {
  for (const StateProp& p : props)
    if (p.type == World::get().map(LV2_ATOM__String)) return p.value.c_str();
  return std::string();
}

}  // namespace

// A session saved by 0.2.0 opens as it was: the program, its own curve, its
// long name and the moved control; saved again, the state is the same, and
// it sounds as the effect with that state.
TEST(Lv2State, SessionOfTheVersionBeforeOpensAsItWas) {
  const std::string old = chunkInSession(oldSession());
  ASSERT_EQ(old.size(), 9976u);
  World& w = World::get();
  LilvState* state = lilv_state_new_from_file(w.world(), w.mapFeature(), nullptr,
                                              (oldSession() + "/state.ttl").c_str());
  ASSERT_NE(state, nullptr);
  Instance plug(kRate);
  ASSERT_TRUE(plug.ok());
  plug.restoreState(state);
  lilv_state_free(state);

  const std::vector<StateProp> saved = savedProps(plug);
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved[largestProp(saved)].value == old)
      << doublesThatDiffer(saved[largestProp(saved)].value, old);
  const std::string name = stringProp(saved);
  EXPECT_EQ(name.size(), 240u);
  EXPECT_EQ(name.rfind("Mêlée d'un très long nom: bloom harsh", 0), 0u) << name;

  EffectReference ref(kRate, -1);
  ByteChunk chunk;
  chunk.PutBytes(old.data(), static_cast<int>(old.size()));
  ASSERT_EQ(ref.effect().loadState(&chunk, false), 9976);
  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.2), kRate);
  EXPECT_TRUE(sameAudio(plug.render(in, {512}), ref.render(in, {512})));
}

// A state's chunk counts 597 values. One that counts others (a parameter
// fewer or more, another version) is refused and the program stays; 0.4.0's
// form of the count is read as 597, and saved again it counts 597.
TEST(Lv2State, OnlyAChunkOf597ValuesIsTaken) {
  Instance source(kRate);
  ASSERT_TRUE(source.applyPreset(presetOf(kProgram)));
  settle(source);
  const std::vector<StateProp> props = savedProps(source);
  ASSERT_FALSE(props.empty());
  const size_t chunkAt = largestProp(props);
  const std::string chunk = props[chunkAt].value;
  ASSERT_EQ(chunk.size(), 9976u);
  const struct {
    const char* what;
    int32_t count;
    size_t size;
    bool taken;
  } cases[] = {
      {"597", 597, 9976, true},
      {"0.4.0's form", 2 << 16 | 597, 9976, true},
      {"a parameter fewer", 596, 9968, false},
      {"a parameter more", 598, 9984, false},
      {"0.4.0's form, a parameter fewer", 2 << 16 | 596, 9968, false},
      {"0.4.0's form, a parameter more", 2 << 16 | 598, 9984, false},
      {"a later version", 3 << 16 | 597, 9976, false},
  };
  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.1), kRate);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StateProp> other = props;
    std::string& bytes = other[chunkAt].value;
    bytes.resize(c.size, '\0');
    memcpy(&bytes[5196], &c.count, sizeof c.count);
    // Without the ports the host held: the host here leaves its ports as
    // they are.
    const LV2_URID ports = World::get().map(HarshbloomLv2::kPortsUri);
    for (size_t i = other.size(); i-- > 0;)
      if (other[i].key == ports) other.erase(other.begin() + static_cast<long>(i));
    Instance plug(kRate);
    ASSERT_TRUE(plug.applyPreset(presetOf(5)));
    settle(plug);
    const std::vector<StateProp> before = savedProps(plug);
    EXPECT_EQ(restoreProps(plug, other) == LV2_STATE_SUCCESS, c.taken);
    settle(plug);
    const std::vector<StateProp> after = savedProps(plug);
    const std::string& got = after[largestProp(after)].value;
    EXPECT_TRUE(got == (c.taken ? chunk : before[largestProp(before)].value))
        << doublesThatDiffer(got, chunk);
  }
}

// A session moved to another folder with the files it uses: the plug-in
// finds them where the session is now, through the host's paths.
TEST(Lv2State, ASessionMovedWithItsFilesFindsThem) {
  TempDir dir;
  World& w = World::get();
  const std::string project = dir.path("project"), moved = dir.path("moved");
  ASSERT_EQ(mkdir(project.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((project + "/curves").c_str(), 0755), 0);
  const std::string curve = project + "/curves/bent.csv";
  writeText(curve, csvCurve());
  const std::string curveProperty = World::get().writableParameter("curve");
  Instance a(kRate);
  a.sendPatchSetPath(curveProperty, curve);
  settle(a);
  LilvState* saved = a.saveState(project + "/scratch");
  ASSERT_NE(saved, nullptr);
  ASSERT_EQ(lilv_state_save(w.world(), w.mapFeature(), w.unmapFeature(), saved, nullptr,
                            (project + "/session.lv2").c_str(), "state.ttl"),
            0);
  lilv_state_free(saved);
  ASSERT_EQ(rename(project.c_str(), moved.c_str()), 0);

  LilvState* opened = lilv_state_new_from_file(w.world(), w.mapFeature(), nullptr,
                                               (moved + "/session.lv2/state.ttl").c_str());
  ASSERT_NE(opened, nullptr);
  Instance b(kRate);
  b.restoreState(opened);
  lilv_state_free(opened);
  settle(b);
  // The file it names now is in the moved folder and reads as the curve.
  b.takeMessages();
  b.sendPatchGet(curveProperty);
  settle(b);
  std::string named;
  for (const auto& m : b.takeMessages())
    if (m.get(LV2_PATCH__property) == curveProperty) named = m.get(LV2_PATCH__value);
  ASSERT_FALSE(named.empty());
  EXPECT_EQ(named.rfind(moved, 0), 0u) << named;
  EXPECT_EQ(readText(named), csvCurve());
}

// A state restored while the host plays goes over as the effect's own
// program change does in the standalone, to the sample: the old program
// fades out, the chain settles (on the worker, or without one on the next
// blocks), the new one fades in after the same silence.
TEST(Lv2State, AStateRestoredWhilePlayingGoesOverAsTheEffectsChange) {
  const int from = 10, to = 11;  // one of the longest to settle
  struct Case {
    const char* what;
    bool worker;
    std::vector<int> blocks;
  } cases[] = {{"on the worker, blocks of 64", true, {64}},
               {"on the worker, blocks of 256 and 100", true, {256, 100}},
               {"without a worker, blocks of 64", false, {64}}};
  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.8), kRate);
  const size_t at = 64 * 200;  // where the state comes
  Instance source(kRate);
  ASSERT_TRUE(source.applyPreset(presetOf(to)));
  const std::vector<StateProp> saved = savedProps(source);
  ASSERT_FALSE(saved.empty());
  // The effect's state alone: the host here leaves its ports as they are.
  const std::vector<StateProp> state = {saved[largestProp(saved)]};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lv2host::Features f;
    f.worker = c.worker;
    Instance plug(kRate, f);
    ASSERT_TRUE(plug.applyPreset(presetOf(from)));
    Stereo got = plug.render(slice(in, 0, at), c.blocks);
    ASSERT_EQ(restoreProps(plug, state), LV2_STATE_SUCCESS);
    got = joined(got, plug.render(slice(in, at, in.size()), c.blocks));

    EffectReference ref(kRate, from);
    Stereo want = ref.render(slice(in, 0, at), c.blocks);
    ByteChunk chunk;
    chunk.PutBytes(state[0].value.data(), static_cast<int>(state[0].value.size()));
    ASSERT_GT(ref.effect().loadState(&chunk, true), 0);
    want = joined(want, ref.render(slice(in, at, in.size()), c.blocks));
    EXPECT_TRUE(sameAudio(got, want));

    // The silence between the two programs.
    size_t silent = 0, longest = 0;
    for (size_t i = at; i < got.size(); ++i) {
      silent = got.l[i] == 0.0f && got.r[i] == 0.0f ? silent + 1 : 0;
      longest = std::max(longest, silent);
    }
    EXPECT_GT(longest, static_cast<size_t>(kRate * 0.005)) << "no silence between the programs";
  }
}
