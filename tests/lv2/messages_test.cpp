// The plug-in's atom messages: every one checked before it is read (a
// hostile host's sequences change nothing and never hold run() up), the
// editor's own edits each taken as the effect takes them in the standalone,
// events that go out only whole in any room a host gives, and meters only
// for an editor that listens.

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "HarshbloomLv2.h"
#include "effect_reference.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;
using lv2host::said;
using lv2host::settle;

namespace {

namespace Tags = Rawnfield::Harshbloom;
constexpr double kRate = 48000.0;
constexpr int kProgram = 37;

// Fails the whole program when work does not end in time: a run() that
// spins must not hang the test run instead.
void withinSeconds(double seconds, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread watch([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done.load()) {
      if (std::chrono::steady_clock::now() > end) {
        fprintf(stderr, "run() did not return within %.0f seconds\n", seconds);
        abort();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  work();
  done.store(true);
  watch.join();
}

// How many patch:Sets of a property, or objects of a type.
int count(const std::vector<Instance::Message>& messages, const std::string& what) {
  int n = 0;
  for (const auto& m : messages)
    if (m.get(LV2_PATCH__property) == what || m.type == what) ++n;
  return n;
}

bool changed(const std::vector<Instance::Message>& messages) {
  for (const auto& m : messages)
    if (m.type == LV2_STATE__StateChanged) return true;
  return false;
}

// Raw atoms, laid out by hand so that their sizes can lie.
struct Bytes {
  std::string b;
  Bytes& u32(uint32_t v) {
    b.append(reinterpret_cast<const char*>(&v), 4);
    return *this;
  }
  Bytes& i64(int64_t v) {
    b.append(reinterpret_cast<const char*>(&v), 8);
    return *this;
  }
  Bytes& raw(const std::string& s) {
    b += s;
    return *this;
  }
  Bytes& pad() {
    while (b.size() % 8) b += '\0';
    return *this;
  }
};

LV2_URID id(const char* uri) {
  return World::get().map(uri);
}

// A sequence of one event holding `body` (an atom as bytes), the sequence's
// and the event's sizes as given (0: true ones).
std::string sequence(const std::string& body, uint32_t seqSize = 0, uint32_t eventSize = 0) {
  Bytes ev;
  ev.i64(0).raw(body).pad();
  Bytes s;
  s.u32(seqSize ? seqSize : static_cast<uint32_t>(8 + ev.b.size())).u32(id(LV2_ATOM__Sequence));
  s.u32(0).u32(0);
  std::string e = ev.b;
  if (eventSize) memcpy(&e[8], &eventSize, 4);  // the event's atom size
  return s.b + e;
}

// A patch:Set object of a property with a value atom of the given type,
// claimed size and bytes; the object's size as given (0: the true one).
std::string patchSet(const char* property, const char* type, uint32_t claimed,
                     const std::string& value, uint32_t objectSize = 0) {
  Bytes props;
  props.u32(id(LV2_PATCH__property)).u32(0).u32(4).u32(id(LV2_ATOM__URID)).u32(id(property)).pad();
  props.u32(id(LV2_PATCH__value)).u32(0).u32(claimed).u32(id(type)).raw(value).pad();
  Bytes obj;
  obj.u32(objectSize ? objectSize : static_cast<uint32_t>(8 + props.b.size()))
      .u32(id(LV2_ATOM__Object))
      .u32(0)
      .u32(id(LV2_PATCH__Set))
      .raw(props.b);
  return obj.b;
}

std::string doubles(const std::vector<double>& v, uint32_t childSize = 8,
                    const char* childType = LV2_ATOM__Double) {
  Bytes b;
  b.u32(childSize).u32(id(childType));
  b.b.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
  return b.b;
}

const char* const kCurve = HarshbloomLv2::kCurveUri;
const char* const kProgramUri = HarshbloomLv2::kProgramUri;
const char* const kNameUri = HarshbloomLv2::kNameUri;
const char* const kViewUri = HarshbloomLv2::kViewUri;
const char* const kCurveAction = HarshbloomLv2::kCurveActionUri;
const char* const kEditorOpen = HarshbloomLv2::kEditorOpenUri;
const char* const kMeters = HarshbloomLv2::kMetersEventUri;
const char* const kProgramEvent = HarshbloomLv2::kProgramEventUri;
const char* const kStateUri = HarshbloomLv2::kStateUri;

}  // namespace

// Messages whose sizes lie, or that hold what the plug-in cannot take:
// run() returns at once, the program and what is saved stay as they were,
// and no file is tried.
TEST(Lv2Messages, HostileMessagesChangeNothing) {
  const std::string name = "Hostile";
  const std::string pathBytes = "/tmp/no-such-curve.csv";
  struct Case {
    const char* what;
    std::string input;
    bool misaligned;
  };
  const std::vector<double> curve(512, 0.25);
  const std::vector<Case> cases = {
      {"a path that claims more bytes than its event holds",
       sequence(patchSet(HarshbloomLv2::kCurveFileUri, LV2_ATOM__Path, 4000, pathBytes)), false},
      {"a path without its end", sequence(patchSet(HarshbloomLv2::kProgramFileUri, LV2_ATOM__Path,
                                                   8, std::string("/tmp/abc"))), false},
      {"a name that claims more bytes than its event holds",
       sequence(patchSet(kNameUri, LV2_ATOM__String, 60000, name + '\0')), false},
      {"a curve that claims more values than its event holds",
       sequence(patchSet(kCurve, LV2_ATOM__Vector, 8 + 8 * 512 + 64, doubles(curve))), false},
      {"a curve of floats", sequence(patchSet(kCurve, LV2_ATOM__Vector, 8 + 4 * 512,
                                              doubles(std::vector<double>(256), 4, LV2_ATOM__Float))),
       false},
      {"a curve one value short",
       sequence(patchSet(kCurve, LV2_ATOM__Vector, 8 + 8 * 511,
                         doubles(std::vector<double>(511, 0.1)))),
       false},
      {"a curve with a value that is no number",
       sequence(patchSet(kCurve, LV2_ATOM__Vector, 8 + 8 * 512,
                         doubles([] { std::vector<double> v(512, 0.2); v[77] = NAN; return v; }()))),
       false},
      {"a 57-byte patch:Set whose property claims 0xFFFFFFF0 bytes",
       sequence(Bytes()
                    .u32(49)
                    .u32(id(LV2_ATOM__Object))
                    .u32(0)
                    .u32(id(LV2_PATCH__Set))
                    .u32(id(LV2_PATCH__property))
                    .u32(0)
                    .u32(0xFFFFFFF0u)
                    .u32(id(LV2_ATOM__URID))
                    .raw(std::string(25, '\x01'))
                    .b),
       false},
      {"an object smaller than its own header",
       sequence(Bytes().u32(4).u32(id(LV2_ATOM__Object)).u32(0).b), false},
      {"an event larger than its sequence",
       sequence(patchSet(kNameUri, LV2_ATOM__String, 8, name + '\0'), 0, 0x7FFFFFF0u), false},
      {"a sequence header claiming more than the buffer holds",
       sequence(Bytes().u32(4).u32(id(LV2_ATOM__Int)).u32(7).b, 0xFFFFFFF0u), false},
      {"the same, in a buffer aligned for 32-bit words only",
       sequence(Bytes().u32(4).u32(id(LV2_ATOM__Int)).u32(7).b, 0xFFFFFFF0u), true},
      {"a program beyond the factory programs",
       sequence(patchSet(kProgramUri, LV2_ATOM__Int, 4, Bytes().u32(90).b)), false},
      {"a program before the first",
       sequence(patchSet(kProgramUri, LV2_ATOM__Int, 4, Bytes().u32(0xFFFFFFFFu).b)), false},
      {"a program as a float",
       sequence(patchSet(kProgramUri, LV2_ATOM__Float, 4, Bytes().u32(0x40a00000u).b)), false},
      {"a curve action the curve menu does not have",
       sequence(patchSet(kCurveAction, LV2_ATOM__Int, 4, Bytes().u32(6).b)), false},
      {"a curve action past the last",
       sequence(patchSet(kCurveAction, LV2_ATOM__Int, 4, Bytes().u32(1000).b)), false},
      {"a page that is not one",
       sequence(patchSet(kViewUri, LV2_ATOM__Vector, 8 + 40, doubles({7, 0, 1, 1, 100}))), false},
      {"an int with no room for it",
       sequence(patchSet(kProgramUri, LV2_ATOM__Int, 2, Bytes().u32(3).b)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lv2host::Features f;
    f.misalignedAtoms = c.misaligned;
    Instance plug(kRate, f);
    ASSERT_TRUE(plug.ok());
    ASSERT_TRUE(plug.applyPreset(presetOf(kProgram)));
    settle(plug);
    const std::vector<StateProp> before = savedProps(plug);
    plug.takeMessages();
    const long jobs = plug.workAnswered();
    plug.setRawInput(c.input);
    withinSeconds(10, [&] { settle(plug, 3); });
    EXPECT_EQ(plug.workAnswered(), jobs) << "a file was tried";
    const std::vector<StateProp> after = savedProps(plug);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_TRUE(after[i].value == before[i].value) << World::get().unmap(before[i].key);
    const std::vector<Instance::Message> messages = plug.takeMessages();
    EXPECT_EQ(count(messages, HarshbloomLv2::kCurveFileUri), 0) << said(messages);
    EXPECT_EQ(count(messages, HarshbloomLv2::kProgramFileUri), 0) << said(messages);
    EXPECT_FALSE(changed(messages)) << said(messages);
    EXPECT_EQ(plug.takeOutputFaults(), "");
  }
}

// The editor's edits, each a message of its own, give what the same edit
// gives the effect in the standalone; a control the host moves meanwhile
// keeps the host's value; the host hears that the session changed, but not
// for the editor's page.
TEST(Lv2Messages, TheEditorsEditsAsTheEffectTakesThem) {
  std::vector<double> drawn(Harshbloom::kCurveSize);
  for (int i = 0; i < Harshbloom::kCurveSize; ++i)
    drawn[static_cast<size_t>(i)] = std::sin(6.0 * i / Harshbloom::kCurveSize) * 0.9;
  struct Case {
    const char* what;
    std::function<void(Instance&)> send;
    std::function<void(Harshbloom&)> edit;  // the same in the effect
    bool tellsHost;
  };
  const std::vector<Case> cases = {
      {"a drawn curve", [&](Instance& p) { p.sendPatchSetDoubles(kCurve, drawn); },
       [&](Harshbloom& fx) { fx.setCurve(drawn.data()); },
       true},
      {"a curve action", [](Instance& p) { p.sendPatchSetInt(kCurveAction, Rawnfield::Types::kSmoothCurve); },
       [](Harshbloom& fx) { fx.distoCurveAction(Rawnfield::Types::kSmoothCurve); }, true},
      {"a factory program", [](Instance& p) { p.sendPatchSetInt(kProgramUri, 5); },
       [](Harshbloom& fx) { fx.RestorePreset(5); }, true},
      {"a name typed", [](Instance& p) { p.sendPatchSetString(kNameUri, "Live Set Intro"); },
       [](Harshbloom& fx) { fx.ModifyCurrentPreset("Live Set Intro"); }, true},
      {"the scope page, its mode and zoom",
       [](Instance& p) { p.sendPatchSetDoubles(kViewUri, {1, 2, 1, 0, 170}); },
       [](Harshbloom& fx) {
         fx.setVisibleTab(Harshbloom::kScopePage);
         fx.setDrawMode(static_cast<Rawnfield::eRnScopeDrawMode>(2));
         fx.setDrawOutputSignal(0.0);
         fx.zoomScope(true, 7);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance plug(kRate);
    ASSERT_TRUE(plug.ok());
    ASSERT_TRUE(plug.applyPreset(presetOf(kProgram)));
    settle(plug);
    plug.takeMessages();
    // The edit, and the host's automation moving the output volume in the
    // same block.
    c.send(plug);
    plug.setControl(symbolOf(plug, Tags::kVolume), -9.5f);
    settle(plug);

    EffectReference made(kRate, kProgram);
    c.edit(made.effect());
    made.effect().SetParameterFromGUI(Tags::kVolume, valueOfPort(Tags::kVolume, -9.5f));
    ByteChunk want;
    ASSERT_TRUE(made.effect().SerializeState(&want));
    const std::vector<StateProp> saved = savedProps(plug);
    const StateProp& chunk = saved[largestProp(saved)];
    ASSERT_EQ(chunk.value.size(), static_cast<size_t>(want.Size()));
    EXPECT_EQ(0, memcmp(chunk.value.data(), want.GetBytes(), chunk.value.size()));
    std::string name;
    for (const StateProp& p : saved)
      if (p.key == id(kNameUri)) name = p.value.c_str();
    EXPECT_EQ(name, made.effect().GetPresetName(made.effect().GetCurrentPresetIdx()));
    const std::vector<Instance::Message> messages = plug.takeMessages();
    EXPECT_EQ(changed(messages), c.tellsHost) << said(messages);
    EXPECT_EQ(plug.takeOutputFaults(), "");
  }
}

// Curve actions on several distortion types, each type chosen by the host
// and edited in the same block: a chain's room for a type's edited curve
// comes from a few spares the worker refills between blocks. Served, every
// type keeps its edit as the effect's does. With the worker losing its
// jobs, the edits that find no room wait, and the ports moved meanwhile
// wait behind them (the last of each counts, as behind a program on its
// way); deactivate() puts them in, in order: nothing is lost.
TEST(Lv2Messages, EditsOfManyTypesAllGoInAsTheEffectTakesThem) {
  const int types[] = {3, 11, 27, 40, 5};
  for (bool lose : {false, true}) {
    SCOPED_TRACE(lose ? "worker loses its jobs" : "worker serves");
    Instance plug(kRate);
    ASSERT_TRUE(plug.ok());
    ASSERT_TRUE(plug.applyPreset(presetOf(kProgram)));
    settle(plug);
    lv2host::WorkerScript script;
    script.lose = lose;
    plug.scriptWorker(script);
    EffectReference made(kRate, kProgram);
    const std::string typePort = symbolOf(plug, Tags::kDistortionType);
    std::vector<float> in(64, 0.0f), outL(64), outR(64);
    int block = 0;
    for (int t : types) {
      plug.setControl(typePort, static_cast<float>(t));
      plug.sendPatchSetInt(kCurveAction, Rawnfield::Types::kSmoothCurve);
      plug.sendPatchSetInt(kCurveAction, Rawnfield::Types::kNormalizeCurve);
      plug.runBlock(in.data(), in.data(), outL.data(), outR.data(), 64);
      // Lost jobs: the two spares serve the first two types; the third's
      // edits wait with its type; the types after it wait, the last counts.
      const int heard = lose && block > 2 ? types[4] : t;
      made.effect().SetParameterFromGUI(Tags::kDistortionType,
                                        valueOfPort(Tags::kDistortionType, static_cast<float>(heard)));
      made.effect().distoCurveAction(Rawnfield::Types::kSmoothCurve);
      made.effect().distoCurveAction(Rawnfield::Types::kNormalizeCurve);
      ++block;
    }
    auto sameState = [&] {
      ByteChunk want;
      ASSERT_TRUE(made.effect().SerializeState(&want));
      const std::vector<StateProp> saved = savedProps(plug);
      const StateProp& chunk = saved[largestProp(saved)];
      ASSERT_EQ(chunk.value.size(), static_cast<size_t>(want.Size()));
      EXPECT_EQ(0, memcmp(chunk.value.data(), want.GetBytes(), chunk.value.size()));
    };
    if (lose) {
      // What still waited for a room goes in as the blocks stop (a new
      // activation starts every type afresh but the one in force).
      plug.deactivate();
      sameState();
      continue;
    }
    settle(plug);
    // Each type again, its curve as the effect's.
    for (int t : types) {
      SCOPED_TRACE(t);
      plug.setControl(typePort, static_cast<float>(t));
      settle(plug);
      made.effect().SetParameterFromGUI(Tags::kDistortionType,
                                        valueOfPort(Tags::kDistortionType, static_cast<float>(t)));
      sameState();
    }
    EXPECT_EQ(plug.takeOutputFaults(), "");
  }
}

// A program chosen in the editor while the host plays goes over as the
// effect's own program change does, to the sample, and run() allocates
// nothing for it; the edits that come while the change is under way are
// taken, in order, once it is done, as if they had come then.
TEST(Lv2Messages, AProgramChosenWhilePlayingGoesOverAsTheEffectsChange) {
  const int from = 10, first = 11, second = 5;
  std::vector<double> drawn(Harshbloom::kCurveSize);
  for (int i = 0; i < Harshbloom::kCurveSize; ++i)
    drawn[static_cast<size_t>(i)] = std::cos(5.0 * i / Harshbloom::kCurveSize) * 0.8;
  // While blocks run the effect takes a drawn curve at the next block.
  auto drawInto = [&](Harshbloom& fx) { fx.setCurve(drawn.data()); };
  struct Case {
    const char* what;
    std::function<void(Instance&)> send;  // in one block
    // The same in the effect: before that block, and before the next.
    std::function<void(Harshbloom&)> before, after;
  };
  const std::vector<Case> cases = {
      {"a program, then a curve drawn",
       [&](Instance& p) {
         p.sendPatchSetInt(kProgramUri, first);
         p.sendPatchSetDoubles(kCurve, drawn);
       },
       [&](Harshbloom& fx) { fx.RestorePreset(first); }, drawInto},
      {"two programs",
       [&](Instance& p) {
         p.sendPatchSetInt(kProgramUri, first);
         p.sendPatchSetInt(kProgramUri, second);
       },
       [&](Harshbloom& fx) { fx.RestorePreset(first); },
       [&](Harshbloom& fx) { fx.RestorePreset(second); }},
  };
  const int block = 64;
  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.6), kRate);
  const size_t at = block * 150;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance plug(kRate);
    ASSERT_TRUE(plug.applyPreset(presetOf(from)));
    Stereo got = plug.render(slice(in, 0, at), {block});
    c.send(plug);
    got = joined(got, plug.render(slice(in, at, at + block), {block}));
    EXPECT_EQ(plug.allocationsInLastBlock(), 0);
    for (size_t pos = at + block; pos < in.size(); pos += block) {
      got = joined(got, plug.render(slice(in, pos, std::min(in.size(), pos + block)), {block}));
      EXPECT_EQ(plug.allocationsInLastBlock(), 0) << "at " << pos;
    }

    EffectReference ref(kRate, from);
    Stereo want = ref.render(slice(in, 0, at), {block});
    c.before(ref.effect());
    want = joined(want, ref.render(slice(in, at, at + block), {block}));
    c.after(ref.effect());
    want = joined(want, ref.render(slice(in, at + block, in.size()), {block}));
    EXPECT_TRUE(sameAudio(got, want));

    // And the state it saves is the effect's.
    ByteChunk chunk;
    ASSERT_TRUE(ref.effect().SerializeState(&chunk));
    const std::vector<StateProp> saved = savedProps(plug);
    const StateProp& state = saved[largestProp(saved)];
    ASSERT_EQ(state.value.size(), static_cast<size_t>(chunk.Size()));
    const std::string effects(reinterpret_cast<const char*>(chunk.GetBytes()), state.value.size());
    EXPECT_TRUE(state.value == effects) << doublesThatDiffer(state.value, effects);
  }
}

// Whatever room the host gives the atom output, from 50 bytes to 64 KB,
// every event in it is whole and every patch:Set has its value; what does
// not fit now goes out later, in order, once it fits (the state, about
// 10 KB, the files' answers, the meters); what can never fit is left out.
TEST(Lv2Messages, EventsGoOutWholeInAnyRoom) {
  TempDir dir;
  const std::string curve = dir.path("bent.csv");
  writeText(curve, csvCurve());
  const std::string missing = dir.path("missing.csv");
  auto run = [&](uint32_t room, std::vector<Instance::Message>* messages) {
    lv2host::Features f;
    f.notifyBytes = room;
    Instance plug(kRate, f);
    ASSERT_TRUE(plug.ok());
    plug.sendPatchGet(kStateUri);
    plug.sendPatchSetBool(kEditorOpen, true);
    plug.sendPatchSetPath(HarshbloomLv2::kCurveFileUri, missing);
    plug.sendPatchSetPath(HarshbloomLv2::kCurveFileUri, curve);
    const lv2host::Stereo in = lv2host::testSignal(256, kRate);
    lv2host::Stereo out(256);
    for (int i = 0; i < 40; ++i) {
      plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 256);
      const std::vector<Instance::Message> some = plug.takeMessages();
      messages->insert(messages->end(), some.begin(), some.end());
    }
    EXPECT_EQ(plug.takeOutputFaults(), "");
    EXPECT_LE(plug.largestEvent() + 16, room);
  };
  std::vector<Instance::Message> all;
  run(65536, &all);
  // Sent when asked, and again once the file has changed the program.
  ASSERT_EQ(count(all, kProgramEvent), 2) << said(all);
  // The room the state takes: the atom's and the sequence's headers, the
  // event's time and header, the object's header, then the chunk, the name
  // and the rate, each a key and a value with its header.
  size_t stateRoom = 0;
  {
    Instance plug(kRate);
    const std::vector<StateProp> props = savedProps(plug);
    size_t chunk = 0, name = 0;
    for (const StateProp& p : props) {
      if (p.key == id(kStateUri)) chunk = p.value.size();
      if (p.key == id(kNameUri)) name = strlen(p.value.c_str()) + 1;
    }
    ASSERT_GT(chunk, 0u);
    auto padded = [](size_t n) { return (n + 7) & ~size_t(7); };
    stateRoom = 16 + 16 + 16 + 16 + padded(chunk) + 16 + padded(name) + 24;
  }
  for (uint32_t room : {50u, 64u, 100u, 200u, 333u, 1024u, 4096u, 9000u,
                        static_cast<uint32_t>(stateRoom - 1), static_cast<uint32_t>(stateRoom),
                        16384u, 65536u}) {
    SCOPED_TRACE("room of " + std::to_string(room) + " bytes");
    std::vector<Instance::Message> messages;
    run(room, &messages);
    int state = -1, message = -1, file = -1;
    for (size_t i = 0; i < messages.size(); ++i) {
      const std::string p = messages[i].get(LV2_PATCH__property);
      if (messages[i].type == kProgramEvent && state < 0) state = static_cast<int>(i);
      if (p == HarshbloomLv2::kMessageUri && message < 0) message = static_cast<int>(i);
      if (p == HarshbloomLv2::kCurveFileUri && file < 0) file = static_cast<int>(i);
    }
    // The state goes out once there is room for it, and only then.
    EXPECT_EQ(state >= 0, room >= stateRoom) << said(messages);
    if (room >= 1024) {
      // The refusal, then the file read: in the order they happened.
      EXPECT_GE(message, 0) << said(messages);
      EXPECT_GT(file, message) << said(messages);
    }
    if (room >= 200) {
      EXPECT_GE(count(messages, kMeters), 30);
    }
    if (room < 100) {
      EXPECT_EQ(count(messages, kMeters), 0);
    }
  }
}

// Meters go out only while an editor says it listens: not before, not
// after it says it closed, and not once it has been silent for a few
// seconds (an editor gone without a word).
TEST(Lv2Messages, MetersOnlyForAListeningEditor) {
  Instance plug(kRate);
  ASSERT_TRUE(plug.ok());
  const lv2host::Stereo in = lv2host::testSignal(480, kRate);
  lv2host::Stereo out(480);
  // Meters in a number of blocks of 10 ms.
  auto meters = [&](int blocks) {
    int n = 0;
    for (int i = 0; i < blocks; ++i) {
      plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 480);
      n += count(plug.takeMessages(), kMeters);
    }
    return n;
  };
  EXPECT_EQ(meters(50), 0) << "no editor";
  plug.sendPatchSetBool(kEditorOpen, true);
  EXPECT_EQ(meters(50), 50) << "an editor listens";
  plug.sendPatchSetBool(kEditorOpen, false);
  EXPECT_EQ(meters(50), 0) << "the editor closed";
  // Open again, then silent: the meters stop within the few seconds its
  // word lasts, and a word again brings them back.
  plug.sendPatchSetBool(kEditorOpen, true);
  const int first = meters(100);
  EXPECT_EQ(first, 100);
  const int lasting = meters(500);
  EXPECT_GE(lasting, 150);
  EXPECT_LE(lasting, 250);
  EXPECT_EQ(meters(100), 0) << "an editor gone without a word";
  plug.sendPatchGet(kStateUri);
  EXPECT_EQ(meters(10), 10) << "an editor opening asks for the program";
  EXPECT_EQ(plug.takeOutputFaults(), "");
}

// The host's bypass is the effect's own bypass (lv2:enabled, 1 while the
// effect works): it sounds as the effect's switch, and it fades. Its
// largest step from one sample to the next is no larger than the signal's
// own, where switching without a fade jumps by the effect's whole
// difference.
TEST(Lv2Messages, TheHostsBypassFadesAsTheEffectsOwn) {
  const double rate = 48000.0;
  const Stereo in = lv2host::testSignal(static_cast<size_t>(rate * 0.5), rate);
  const size_t at = 480 * 20;
  Instance plug(rate);
  ASSERT_TRUE(plug.ok());
  ASSERT_TRUE(plug.applyPreset(presetOf(kProgram)));
  const std::string enabled = symbolOf(plug, Tags::kBypassFX);
  EXPECT_EQ(enabled, "enabled");
  EXPECT_EQ(plug.control(enabled), 1.0f);
  Stereo got = plug.render(slice(in, 0, at), {480});
  plug.setControl(enabled, 0.0f);
  got = joined(got, plug.render(slice(in, at, in.size()), {480}));

  EffectReference ref(rate, kProgram);
  Stereo want = ref.render(slice(in, 0, at), {480});
  ref.effect().SetParameterFromGUI(Tags::kBypassFX, 1.0);
  want = joined(want, ref.render(slice(in, at, in.size()), {480}));
  EXPECT_TRUE(sameAudio(got, want));

  auto largestStep = [&](const Stereo& s, size_t from, size_t to) {
    double most = 0;
    for (size_t i = from + 1; i < to; ++i)
      most = std::max(most, std::fabs(double(s.l[i]) - double(s.l[i - 1])));
    return most;
  };
  // The effect's and the dry signal's own steps, and the switch's.
  const double wet = largestStep(got, 0, at), dry = largestStep(in, 0, in.size());
  const double across = largestStep(got, at - 1, at + 2400);
  EXPECT_LE(across, std::max(wet, dry) * 1.05) << "wet " << wet << ", dry " << dry;
}

// The pictures are drawn by the worker, never in run(): sent once drawn
// after an editor opens, again after a curve action, not while nothing
// changes; a drawing the host lost is asked again after a loan's time; a
// host without a worker sends none, and its meters still go out.
TEST(Lv2Messages, PicturesAreDrawnByTheWorker) {
  const char* const kPictures = HarshbloomLv2::kPicturesEventUri;
  struct Case {
    const char* what;
    bool worker, workerThread, loseFirst;
  };
  const Case cases[] = {
      {"a worker between blocks", true, false, false},
      {"a worker on a thread of its own", true, true, false},
      {"the first drawing lost by the host", true, false, true},
      {"no worker", false, false, false},
  };
  constexpr int kBlock = 480;  // 10 ms
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lv2host::Features f;
    f.worker = c.worker;
    f.workerThread = c.workerThread;
    Instance plug(kRate, f);
    ASSERT_TRUE(plug.ok());
    const lv2host::Stereo in = lv2host::testSignal(kBlock, kRate);
    lv2host::Stereo out(kBlock);
    // Pictures and meters in up to `blocks` blocks, stopping at the first
    // pictures when `untilPictures`.
    int meters = 0;
    auto pictures = [&](int blocks, bool untilPictures) {
      int n = 0;
      for (int i = 0; i < blocks && !(untilPictures && n > 0); ++i) {
        plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), kBlock);
        const std::vector<Instance::Message> some = plug.takeMessages();
        n += count(some, kPictures);
        meters += count(some, HarshbloomLv2::kMetersEventUri);
        // A thread's worker is given the time to come to it.
        if (c.workerThread) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return n;
    };
    EXPECT_EQ(pictures(20, false), 0) << "no editor";
    if (c.loseFirst) plug.scriptWorker({false, true, false, false});
    plug.sendPatchSetBool(kEditorOpen, true);
    if (!c.worker) {
      EXPECT_EQ(pictures(200, false), 0);
      EXPECT_GT(meters, 0);
      EXPECT_EQ(plug.takeOutputFaults(), "");
      continue;
    }
    if (c.loseFirst) {
      EXPECT_EQ(pictures(50, false), 0) << "the drawing was lost";
      plug.scriptWorker({});
      // Asked again once a loan's time has passed since (1 s).
      EXPECT_EQ(pictures(120, true), 1);
    } else {
      EXPECT_EQ(pictures(500, true), 1) << "the editor opened";
    }
    EXPECT_EQ(pictures(30, false), 0) << "nothing changed";
    plug.sendPatchSetInt(kCurveAction, 2);  // smooth
    EXPECT_EQ(pictures(500, true), 1) << "a curve action";
    EXPECT_EQ(plug.takeOutputFaults(), "");
  }
}
