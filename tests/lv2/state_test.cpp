// The plug-in's whole state saved with a host's session and opened again,
// and states that are cut, oversized, of the wrong type or garbage.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effect_reference.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;

namespace {

namespace Tags = Rawnfield::Harshbloom;

constexpr double kRate = 44100.0;
constexpr int kProgram = 37;

// Blocks of silence, so that what was handed to the plug-in (a state, a
// control, a file through the worker) has arrived.
void settle(Instance& plug, int blocks = 4) {
  std::vector<float> in(256, 0.0f), out(256);
  for (int i = 0; i < blocks; ++i) plug.runBlock(in.data(), in.data(), out.data(), out.data(), 256);
}

// The 8-byte words where two saved values differ, read as doubles (the
// state chunk is made of them): "@offset:first/second".
std::string doublesThatDiffer(const std::string& a, const std::string& b) {
  std::string s;
  for (size_t i = 0; i + 8 <= std::min(a.size(), b.size()); i += 8)
    if (a.compare(i, 8, b, i, 8)) {
      double x, y;
      memcpy(&x, &a[i], 8);
      memcpy(&y, &b[i], 8);
      s += " @" + std::to_string(i) + ":" + std::to_string(x) + "/" + std::to_string(y);
      if (s.size() > 400) break;
    }
  return s;
}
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

  // Saved again, the state is the same, and it names the program.
  const std::vector<StateProp> first = savedProps(a), again = savedProps(b);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].key, again[i].key);
    EXPECT_EQ(first[i].type, again[i].type);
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
