// Curve and program files chosen in a host's generic controls: a patch:Set
// of an atom:Path through the atom input, read on the host's worker. A good
// file sounds as the same file loaded in the standalone; a bad one changes
// nothing and a message comes back on the atom output.

#include <gtest/gtest.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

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
using lv2host::said;

namespace {

constexpr double kRate = 48000.0;
constexpr int kProgram = 37;

// Runs blocks of the signal from `from` until `to`.
Stereo renderPart(Instance& plug, const Stereo& in, size_t from, size_t to) {
  return plug.render(slice(in, from, to), {480});
}
Stereo renderPart(EffectReference& ref, const Stereo& in, size_t from, size_t to) {
  return ref.render(slice(in, from, to), {480});
}

// The host was told that the state changed.
bool changed(const std::vector<Instance::Message>& messages) {
  for (const auto& m : messages)
    if (m.type == LV2_STATE__StateChanged) return true;
  return false;
}

struct Lv2Files : ::testing::Test {
  TempDir dir;
  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.4), kRate);
  const size_t at = 480 * 10;  // the file goes in with this block
  std::string curveProperty = World::get().writableParameter("curve");
  std::string programProperty = World::get().writableParameter("program");

  void SetUp() override {
    ASSERT_FALSE(curveProperty.empty());
    ASSERT_FALSE(programProperty.empty());
    ASSERT_NE(curveProperty, programProperty);
  }

  // The plug-in playing the program, given the file at `at`; what it said.
  Stereo pluginWithFile(const std::string& property, const std::string& path,
                        std::vector<Instance::Message>* messages,
                        const lv2host::Features& f = lv2host::Features()) {
    Instance plug(kRate, f);
    EXPECT_TRUE(plug.ok());
    EXPECT_TRUE(plug.applyPreset(presetOf(kProgram)));
    Stereo out = renderPart(plug, in, 0, at);
    plug.takeMessages();
    plug.sendPatchSetPath(property, path);
    out = joined(out, renderPart(plug, in, at, in.size()));
    *messages = plug.takeMessages();
    return out;
  }
};

}  // namespace

// The file is read between two blocks and sounds from the block after the
// one that carried it, as the file loaded in the standalone at that moment.
TEST_F(Lv2Files, GoodFilesSoundAsInTheStandalone) {
  const std::string curve = dir.path("curve.csv");
  writeText(curve, csvCurve());
  // A program file of another program, as the standalone saves one.
  const std::string program = dir.path("other.rn");
  {
    EffectReference maker(kRate, 12);
    ASSERT_TRUE(maker.effect().saveProgramFile(program).done);
  }
  // A host whose atom buffer is aligned for 32-bit words only.
  lv2host::Features misaligned;
  misaligned.misalignedAtoms = true;
  struct Case {
    const char* what;
    std::string property, path;
    bool wave;
    lv2host::Features features;
  } cases[] = {{"curve file", curveProperty, curve, false, lv2host::Features()},
               {"program file", programProperty, program, false, lv2host::Features()},
               {"curve file, messages not aligned", curveProperty, curve, false, misaligned},
               {"program file, messages not aligned", programProperty, program, false, misaligned}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Instance::Message> messages;
    const Stereo got = pluginWithFile(c.property, c.path, &messages, c.features);

    EffectReference ref(kRate, kProgram);
    Stereo want = renderPart(ref, in, 0, at + 480);
    if (c.property == curveProperty) {
      ASSERT_TRUE(ref.effect().importCurveFile(c.path, c.wave).done);
    } else {
      ASSERT_TRUE(ref.effect().loadProgramFile(c.path).done);
    }
    want = joined(want, renderPart(ref, in, at + 480, in.size()));
    EXPECT_TRUE(sameAudio(got, want));
    // The host hears which file the parameter holds now.
    bool told = false;
    for (const auto& m : messages)
      told |= m.type == LV2_PATCH__Set && m.get(LV2_PATCH__property) == c.property &&
              m.get(LV2_PATCH__value) == c.path;
    EXPECT_TRUE(told) << said(messages);
    // And that its state changed, so that it saves the session again.
    EXPECT_TRUE(changed(messages)) << said(messages);
  }
}

// Missing, unreadable and malformed files, a file of the wrong kind and a
// host without a worker: the sound goes on as before, and a message with
// the reason comes back.
TEST_F(Lv2Files, BadFilesChangeNothingAndSaySo) {
  const std::string garbage = dir.path("garbage.csv");
  writeText(garbage, "these are, not numbers\n\x01\x02");
  const std::string shortCurve = dir.path("short.csv");
  writeText(shortCurve, "0.1,0.2,0.3");
  const std::string badWave = dir.path("bad.wav");
  writeText(badWave, "RIFF\x10\x00\x00\x00WAVEjunk");
  const std::string badProgram = dir.path("bad.rn");
  writeText(badProgram, "\xff\xfe not a program");
  const std::string curve = dir.path("curve.csv");
  writeText(curve, csvCurve());

  std::vector<Instance::Message> none;
  Instance quiet(kRate);
  ASSERT_TRUE(quiet.applyPreset(presetOf(kProgram)));
  const Stereo want = renderPart(quiet, in, 0, in.size());

  lv2host::Features noWorker;
  noWorker.worker = false;
  struct Case {
    const char* what;
    std::string property, path;
    lv2host::Features features;
  } cases[] = {
      {"missing curve file", curveProperty, dir.path("missing.csv"), lv2host::Features()},
      {"curve file of text", curveProperty, garbage, lv2host::Features()},
      {"curve file too short", curveProperty, shortCurve, lv2host::Features()},
      {"broken wave file", curveProperty, badWave, lv2host::Features()},
      {"a folder as curve file", curveProperty, dir.path(""), lv2host::Features()},
      {"missing program file", programProperty, dir.path("missing.rn"), lv2host::Features()},
      {"program file of garbage", programProperty, badProgram, lv2host::Features()},
      {"a curve as program file", programProperty, curve, lv2host::Features()},
      {"empty path", curveProperty, "", lv2host::Features()},
      {"good curve file without a worker", curveProperty, curve, noWorker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Instance::Message> messages;
    EXPECT_TRUE(sameAudio(pluginWithFile(c.property, c.path, &messages, c.features), want));
    ASSERT_FALSE(messages.empty());
    // Some message with a text the host can show or log.
    bool reason = false;
    for (const auto& m : messages)
      if (m.type == LV2_PATCH__Set)
        for (const auto& kv : m.body)
          reason |= kv.first == LV2_PATCH__value && !kv.second.empty() && kv.second != c.path;
    EXPECT_TRUE(reason) << said(messages);
    EXPECT_FALSE(changed(messages)) << said(messages);
  }
}

// A control the host moves while a file is being read keeps its value when
// the file's result comes in: the sound and the saved state have it, as in
// the standalone where the knob is turned and the curve then imported.
// Moved in the block that carries the file, or blocks later while the
// worker is still reading.
TEST_F(Lv2Files, ControlMovedWhileAFileIsReadKeepsItsValue) {
  namespace Tags = Rawnfield::Harshbloom;
  const std::string curve = dir.path("curve.csv");
  writeText(curve, csvCurve());
  struct Case {
    const char* what;
    size_t moveAt, answerAt;  // the control moves, the worker answers
  } cases[] = {{"moved with the file's block", at, at + 480},
               {"moved while the worker reads", at + 3 * 480, at + 6 * 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance plug(kRate);
    ASSERT_TRUE(plug.applyPreset(presetOf(kProgram)));
    const std::string amount = plug.symbolNamed("Distortion Amount");
    Stereo got = renderPart(plug, in, 0, at);
    if (c.moveAt == at) plug.setControl(amount, 0.61f);
    plug.sendPatchSetPath(curveProperty, curve);
    plug.holdWork(true);
    got = joined(got, renderPart(plug, in, at, c.moveAt));
    if (c.moveAt > at) plug.setControl(amount, 0.61f);
    got = joined(got, renderPart(plug, in, c.moveAt, c.answerAt));
    plug.holdWork(false);
    got = joined(got, renderPart(plug, in, c.answerAt, in.size()));

    EffectReference ref(kRate, kProgram);
    Stereo want = renderPart(ref, in, 0, c.moveAt);
    ref.effect().SetParameterFromGUI(Tags::kDistortion, static_cast<double>(0.61f));
    want = joined(want, renderPart(ref, in, c.moveAt, c.answerAt));
    ASSERT_TRUE(ref.effect().importCurveFile(curve, false).done);
    want = joined(want, renderPart(ref, in, c.answerAt, in.size()));
    EXPECT_TRUE(sameAudio(got, want));

    // The parameter's value in the saved state chunk (its largest property).
    const std::vector<StateProp> props = savedProps(plug);
    ASSERT_FALSE(props.empty());
    const StateProp* chunk = &props[largestProp(props)];
    ByteChunk own;
    ASSERT_TRUE(ref.effect().SerializeState(&own));
    ASSERT_EQ(chunk->value.size(), static_cast<size_t>(own.Size()));
    // The parameters close the chunk, in index order.
    const size_t offset = static_cast<size_t>(Harshbloom::kStateChunkSize -
                                              8 * (Harshbloom::kNumParams - Tags::kDistortion));
    double saved;
    memcpy(&saved, chunk->value.data() + offset, sizeof saved);
    EXPECT_EQ(saved, static_cast<double>(0.61f));
  }
}
