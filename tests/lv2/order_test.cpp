// Every change reaches the plug-in's program in the order it was asked, and
// the last one asked wins, whatever the host's worker does: late (its
// requests held over many blocks, past the second after which a loan is
// taken back), twice, never, or refusing the job; or no worker at all.
// Each case is a history of asks (states restored, program files, programs
// chosen in the editor, control ports moved, deactivate()) and the asks
// that must win; a second plug-in given only those, with a worker that
// answers at once, is the reference. What save() gives right after the
// history, and what the plug-in renders once activated again, are the
// reference's; and it is never silent for longer than a loan nobody takes
// up is held.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HarshbloomLv2.h"
#include "HarshbloomSizes.h"
#include "IFxLv2.h"
#include "effect_reference.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"

using lv2host::Features;
using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;
using lv2host::WorkerScript;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
// Longer than any change takes, and than the second after which a loan
// nobody takes up comes back.
constexpr int kSettleBlocks = static_cast<int>(1.5 * kRate / kBlock);

// A plug-in playing a test signal, block after block.
struct Player {
  explicit Player(const Features& f) : plug(kRate, f) {}
  Instance plug;
  Stereo in = lv2host::testSignal(static_cast<size_t>(kRate), kRate);
  Stereo out = Stereo(kBlock);
  size_t at = 0;
  // Blocks silent in a row: now, and the longest run.
  int silent = 0, longestSilent = 0;
  void blocks(int n) {
    for (int b = 0; b < n; ++b) {
      if (at + kBlock > in.size()) at = 0;
      plug.runBlock(&in.l[at], &in.r[at], out.l.data(), out.r.data(), kBlock);
      at += kBlock;
      float peak = 0.0f;
      for (int i = 0; i < kBlock; ++i)
        peak = std::max({peak, std::fabs(out.l[i]), std::fabs(out.r[i])});
      silent = peak < 1e-4f ? silent + 1 : 0;
      longestSilent = std::max(longestSilent, silent);
    }
  }
};

using Step = std::function<void(Player&)>;

// What the histories are made of: factory programs as states, program
// files and editor choices.
struct Programs {
  Programs() {
    const std::vector<int> presets = presetPrograms();
    for (size_t i : {3u, 20u, 40u, 60u}) chosen.push_back(presets[i % presets.size()]);
    for (int p : chosen) {
      Instance source(kRate);
      if (!source.applyPreset(presetOf(p))) ADD_FAILURE() << "preset of " << p;
      states.push_back(savedProps(source));
      EffectReference maker(kRate, p);
      files.push_back(dir.path("program" + std::to_string(p) + ".rn"));
      if (!maker.effect().saveProgramFile(files.back()).done) ADD_FAILURE() << "file of " << p;
    }
  }
  TempDir dir;
  std::vector<int> chosen;  // four of the factory programs
  std::vector<std::vector<StateProp>> states;
  std::vector<std::string> files;
};

const Programs& programs() {
  static const Programs p;
  return p;
}

// Program i (0-3) of those above, asked in one way or another.
// A state is restored as a host restores a session: its properties, then
// the control ports as the state says the host held them.
Step state(int i) {
  return [i](Player& p) {
    const std::vector<StateProp>& props = programs().states[static_cast<size_t>(i)];
    EXPECT_EQ(restoreProps(p.plug, props), LV2_STATE_SUCCESS);
    for (const StateProp& prop : props) {
      if (prop.key != World::get().map(HarshbloomLv2::kPortsUri)) continue;
      ASSERT_EQ(prop.value.size(), HarshbloomLv2::kNumControls * sizeof(float));
      for (int k = 0; k < HarshbloomLv2::kNumControls; ++k) {
        uint32_t bits = 0;
        for (int b = 3; b >= 0; --b)
          bits = bits << 8 | static_cast<unsigned char>(prop.value[4 * static_cast<size_t>(k) + b]);
        float v;
        memcpy(&v, &bits, sizeof v);
        EXPECT_TRUE(p.plug.setControl(p.plug.symbolAt(IFxLv2::kFirstControl + k), v));
      }
    }
  };
}
Step file(int i) {
  return [i](Player& p) {
    p.plug.sendPatchSetPath(World::get().writableParameter("program"),
                            programs().files[static_cast<size_t>(i)]);
  };
}
Step chosen(int i) {
  return [i](Player& p) {
    p.plug.sendPatchSetInt(HarshbloomLv2::kProgramUri, programs().chosen[static_cast<size_t>(i)]);
  };
}
// The distortion amount's port moved (taken at the next block).
Step edit(float value) {
  return [value](Player& p) { EXPECT_TRUE(p.plug.setControl(p.plug.symbolNamed("Distortion Amount"), value)); };
}
// A curve drawn in the editor, one of many: curve k bends more than k-1.
std::vector<double> curveOf(int k) {
  std::vector<double> v(HarshbloomSizes::kCurveSize);
  for (size_t i = 0; i < v.size(); ++i) {
    const double x = -1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(v.size() - 1);
    v[i] = std::tanh(x * (1.0 + 0.25 * k)) / std::tanh(1.0 + 0.25 * k);
  }
  return v;
}
Step curve(int k) {
  return [k](Player& p) { p.plug.sendPatchSetDoubles(HarshbloomLv2::kCurveUri, curveOf(k)); };
}
// Curves 0..n-1 drawn one after the other, as many in a block as its input
// holds.
Step curves(int n) {
  return [n](Player& p) {
    for (int k = 0; k < n; ++k) {
      if (k && k % 10 == 0) p.blocks(1);
      p.plug.sendPatchSetDoubles(HarshbloomLv2::kCurveUri, curveOf(k));
    }
  };
}
Step name(const char* text) {
  return [text](Player& p) { p.plug.sendPatchSetString(HarshbloomLv2::kNameUri, text); };
}
// The host's worker refuses every job from now on (or loses them: says it
// took them, and never does them), or takes them again.
Step refuse(bool on) {
  return [on](Player& p) {
    WorkerScript s;
    s.refuse = on;
    p.plug.scriptWorker(s);
  };
}
Step lose(bool on) {
  return [on](Player& p) {
    WorkerScript s;
    s.lose = on;
    p.plug.scriptWorker(s);
  };
}
Step blocks(int n) {
  return [n](Player& p) { p.blocks(n); };
}
Step hold(bool on) {
  return [on](Player& p) { p.plug.holdWork(on); };
}
Step deactivate() {
  return [](Player& p) { p.plug.deactivate(); };
}

struct Case {
  const char* what;
  WorkerScript script;
  std::vector<Step> history;
  // The asks that must win, given to a plug-in whose worker answers at once.
  std::vector<Step> winners;
  bool worker = true;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

std::string chunkOf(Instance& plug) {
  for (const StateProp& p : savedProps(plug))
    if (p.key == World::get().map(HarshbloomLv2::kStateUri)) return p.value;
  return "";
}

Features featuresOf(bool worker) {
  Features f;
  f.worker = worker;
  f.log = true;
  return f;
}

// A plug-in that has played its first program a while, given the steps.
void play(Player& p, const std::vector<Step>& steps) {
  p.plug.applyPreset(presetOf(presetPrograms().front()));
  p.blocks(100);
  for (const Step& s : steps) s(p);
}

class Lv2Order : public testing::TestWithParam<Case> {};

TEST_P(Lv2Order, TheLastChangeAskedWins) {
  const Case& c = GetParam();
  Player want(featuresOf(true));
  play(want, c.winners);
  want.blocks(kSettleBlocks);
  const std::string wanted = chunkOf(want.plug);
  ASSERT_FALSE(wanted.empty());

  Player got(featuresOf(c.worker));
  got.plug.scriptWorker(c.script);
  play(got, c.history);
  // What save() gives at once is what was asked last.
  const std::string saved = chunkOf(got.plug);
  EXPECT_TRUE(saved == wanted) << "saved at once: " << doublesThatDiffer(saved, wanted);
  // Played on with the same worker: never silent for longer than a loan
  // nobody takes up is held (a second).
  got.blocks(kSettleBlocks);
  EXPECT_LT(got.longestSilent, static_cast<int>(1.1 * kRate / kBlock)) << "blocks silent in a row";
  got.plug.scriptWorker(WorkerScript());
  got.plug.holdWork(false);
  EXPECT_TRUE(chunkOf(got.plug) == wanted) << doublesThatDiffer(chunkOf(got.plug), wanted);

  // Activated again, both sound as the program that won.
  for (Player* p : {&want, &got}) {
    p->plug.deactivate();
    p->plug.activate();
  }
  EXPECT_TRUE(chunkOf(got.plug) == wanted) << "after activate(): "
                                           << doublesThatDiffer(chunkOf(got.plug), wanted);
  const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate * 0.3), kRate);
  EXPECT_TRUE(sameAudio(got.plug.render(in, {kBlock}), want.plug.render(in, {kBlock})));
}

WorkerScript late() {
  return WorkerScript();
}
WorkerScript script(bool refuse, bool lose, bool twice) {
  WorkerScript s;
  s.refuse = refuse;
  s.lose = lose;
  s.answerTwice = twice;
  return s;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Histories, Lv2Order,
    testing::Values(
        Case{"a file then a state, the file's answer after it", late(),
             {file(0), blocks(1), state(1), blocks(3)}, {state(1)}},
        Case{"a file then a state, the file read late", late(),
             {hold(true), file(0), blocks(2), state(1), blocks(2), hold(false)}, {state(1)}},
        Case{"a state then a file", late(),
             {state(0), file(1), blocks(3)}, {file(1), blocks(3)}},
        Case{"a state then a file read late", late(),
             {state(0), hold(true), file(1), blocks(20), hold(false), blocks(2)},
             {file(1), blocks(3)}},
        Case{"a file then a program chosen, in one block", late(),
             {file(0), chosen(1), blocks(3)}, {chosen(1), blocks(3)}},
        Case{"a file then a program chosen while it is read", late(),
             {hold(true), file(0), blocks(2), chosen(1), blocks(2), hold(false), blocks(2)},
             {chosen(1), blocks(3)}},
        Case{"a program chosen then a state", late(),
             {hold(true), chosen(0), blocks(2), state(2), hold(false), blocks(2)}, {state(2)}},
        Case{"edits while a change settles", late(),
             {chosen(0), blocks(1), edit(0.3f), blocks(1), edit(0.4f), blocks(1), chosen(2), edit(0.7f), blocks(2)},
             {chosen(2), blocks(3), edit(0.7f), blocks(1)}},
        Case{"edits while the worker holds a change", late(),
             {hold(true), chosen(1), blocks(1), edit(0.3f), blocks(5), hold(false), blocks(2)},
             {chosen(1), blocks(3), edit(0.3f), blocks(1)}},
        Case{"deactivate with edits pending", late(),
             {hold(true), chosen(1), blocks(1), edit(0.3f), blocks(1), deactivate(), hold(false)},
             {chosen(1), blocks(3), edit(0.3f), blocks(1)}},
        Case{"deactivate with a file being read", late(),
             {hold(true), file(3), blocks(1), deactivate(), hold(false)}, {file(3), blocks(3)}},
        Case{"a worker that answers after two seconds", late(),
             {hold(true), chosen(3), blocks(1500), hold(false), blocks(2)}, {chosen(3), blocks(3)}},
        Case{"a worker that answers twice", script(false, false, true),
             {chosen(1), blocks(3), chosen(2), blocks(3), file(3), blocks(3), chosen(0), blocks(3)},
             {chosen(0), blocks(3)}},
        Case{"a worker that never answers", script(false, true, false),
             {chosen(2), blocks(3)}, {chosen(2), blocks(3)}},
        Case{"a worker that refuses every job", script(true, false, false),
             {state(1), blocks(2), chosen(2), blocks(2), file(3), blocks(2)}, {file(3), blocks(3)}},
        Case{"a program the worker refused, then took", late(),
             {refuse(true), chosen(2), blocks(3), refuse(false), blocks(3)}, {chosen(2), blocks(3)}},
        Case{"a file the worker refused, then took", late(),
             {refuse(true), file(1), blocks(3), refuse(false), blocks(3)}, {file(1), blocks(3)}},
        Case{"edits and programs while the worker refuses", late(),
             {refuse(true), chosen(1), blocks(2), edit(0.3f), blocks(2), chosen(2), blocks(2)},
             {chosen(2), blocks(3)}},
        Case{"a file the worker lost, then edits", late(),
             {lose(true), file(1), blocks(3), lose(false), blocks(kSettleBlocks), edit(0.3f), blocks(2)},
             {file(1), blocks(3), edit(0.3f), blocks(1)}},
        Case{"a program the worker lost, then edits", late(),
             {lose(true), chosen(2), blocks(3), lose(false), blocks(kSettleBlocks), edit(0.3f), blocks(2)},
             {chosen(2), blocks(3), edit(0.3f), blocks(1)}},
        Case{"many curves drawn while a program is on its way", late(),
             {hold(true), chosen(1), blocks(1), curves(24), blocks(1), hold(false), blocks(3)},
             {chosen(1), blocks(3), curve(23), blocks(2)}},
        Case{"curves and a name while a file is read", late(),
             {hold(true), file(0), blocks(1), curve(1), name("Mine"), curve(2), blocks(1), hold(false), blocks(3)},
             {file(0), blocks(3), curve(2), name("Mine"), blocks(2)}},
        Case{"saved while a file is read", late(),
             {hold(true), file(0), blocks(2)}, {file(0), blocks(3)}},
        Case{"saved with a program chosen while a file is read", late(),
             {hold(true), file(0), blocks(2), chosen(1), blocks(2)}, {file(0), blocks(3), chosen(1), blocks(3)}},
        Case{"ports moved while a change settles, then a program chosen", late(),
             {hold(true), chosen(0), blocks(1), edit(0.3f), blocks(1), chosen(2), blocks(1), hold(false), blocks(3)},
             {chosen(2), blocks(3)}},
        Case{"no worker", late(),
             {state(2), blocks(2), chosen(1), blocks(2), file(3), blocks(2), edit(0.6f), blocks(1)},
             {state(2), blocks(1), edit(0.6f), blocks(1)}, false}),
    [](const testing::TestParamInfo<Case>& p) {
      std::string name;
      for (const char* s = p.param.what; *s; ++s)
        name += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
      return name;
    });
// clang-format on

}  // namespace
