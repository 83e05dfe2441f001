// The plug-in called from the threads a host calls it from, all at once:
// run() on an audio thread; the worker's work() on a worker thread; save()
// on a thread of the host's while blocks run, and restore() on it while the
// audio thread is held (LV2's rule for a plug-in that does not declare its
// restores safe beside run(); the worker goes on meanwhile, as in hosts);
// the editor's messages and control values from a GUI thread, through the
// host's rings into the next block, and the plug-in's replies back to it.
// The output stays finite and within the effect's limits, the audio thread
// allocates nothing, every file asked for is answered, good states are
// taken and bad ones refused, and the state saved at the end is the live
// program. A program of its own, so that a ThreadSanitizer build (HB_TSAN)
// builds and runs it alone.

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HarshbloomLv2.h"
#include "HarshbloomState.h"
#include "effect_reference.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"

using lv2host::Instance;
using lv2host::Ring;
using lv2host::Stereo;
using lv2host::World;

namespace {

constexpr double kRate = 48000.0;

void pause(int microseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

// A small generator of its own, so that every run makes the same choices.
struct Choices {
  uint32_t seed;
  uint32_t next(uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  }
};

// What the editor's thread sends: messages forged on it, and control port
// values (a port's index among the host's control symbols).
using Message = std::vector<uint64_t>;
struct ControlWrite {
  size_t port = 0;
  float value = 0.0f;
};

// A program as the editor holds it: the plug-in's state chunk and the
// program's name.
struct Program {
  std::string chunk, name;
};

struct Lv2Threads : ::testing::Test {
  World& world = World::get();
  TempDir dir;
  std::string curve = dir.path("curve.csv"), program = dir.path("other.rn"),
              missing = dir.path("missing.csv"), garbage = dir.path("garbage.rn");
  std::vector<Program> programs;
  std::vector<std::vector<StateProp>> sessions;  // whole saved states
  std::vector<std::string> symbols;
  std::vector<float> lows, highs;

  // URIDs, mapped before the threads start: the threads then never take
  // the map's lock, which would order them as the plug-in does not.
  LV2_URID patchSet = world.map(LV2_PATCH__Set), patchGet = world.map(LV2_PATCH__Get),
           property = world.map(LV2_PATCH__property), value = world.map(LV2_PATCH__value),
           sequence = world.map(LV2_PATCH__sequenceNumber),
           stateKey = world.map(HarshbloomLv2::kStateUri),
           nameKey = world.map(HarshbloomLv2::kNameUri),
           programChoice = world.map(HarshbloomLv2::kProgramUri),
           peakReset = world.map(HarshbloomLv2::kPeakResetUri),
           curveFile = world.map(HarshbloomLv2::kCurveFileUri),
           programFile = world.map(HarshbloomLv2::kProgramFileUri);

  void SetUp() override {
    writeText(curve, csvCurve());
    writeText(garbage, "not a program\n\x01\x02\x03");
    {
      EffectReference maker(kRate, 12);
      ASSERT_TRUE(maker.effect().saveProgramFile(program).done);
    }
    const Stereo in = lv2host::testSignal(256, kRate);
    Stereo out(256);
    for (int p : {0, 5, 37, 61}) {
      Instance plug(kRate);
      ASSERT_TRUE(plug.ok());
      ASSERT_TRUE(plug.applyPreset(presetOf(p)));
      plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 256);
      const std::vector<StateProp> props = savedProps(plug);
      ASSERT_FALSE(props.empty());
      Program prog;
      for (const StateProp& s : props) {
        if (s.key == stateKey) prog.chunk = s.value;
        if (s.key == nameKey) prog.name = s.value.c_str();
      }
      ASSERT_FALSE(prog.chunk.empty());
      programs.push_back(prog);
      sessions.push_back(props);
    }
    const LilvPlugin* plugin = world.plugin();
    Instance probe(kRate);
    symbols = probe.controlSymbols();
    // The quality is the instance's own setting, kept by no program or
    // state: the asks here leave it alone (its own tests switch it).
    symbols.erase(std::remove(symbols.begin(), symbols.end(), std::string("quality")),
                  symbols.end());
    for (const std::string& symbol : symbols) {
      LilvNode* sym = lilv_new_string(world.world(), symbol.c_str());
      const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, sym);
      lilv_node_free(sym);
      LilvNode *def = nullptr, *lo = nullptr, *hi = nullptr;
      lilv_port_get_range(plugin, port, &def, &lo, &hi);
      lows.push_back(lo ? lilv_node_as_float(lo) : 0.0f);
      highs.push_back(hi ? lilv_node_as_float(hi) : 1.0f);
      lilv_node_free(def);
      lilv_node_free(lo);
      lilv_node_free(hi);
    }
  }

  // The editor's messages, forged on its thread with a forge made here.
  Message patch(LV2_Atom_Forge& forge, bool set, LV2_URID key,
                const std::function<void(LV2_Atom_Forge&)>& body) {
    Message m(8192);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(m.data()), m.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, set ? patchSet : patchGet);
    lv2_atom_forge_key(&forge, property);
    lv2_atom_forge_urid(&forge, key);
    if (body) body(forge);
    lv2_atom_forge_pop(&forge, &frame);
    return m;
  }
};

}  // namespace

TEST_F(Lv2Threads, RunWorkerStateAndEditorAtOnce) {
  lv2host::Features features;
  features.workerThread = true;
  Instance plug(kRate, features);
  ASSERT_TRUE(plug.ok());
  ASSERT_TRUE(plug.applyPreset(presetOf(37)));
  plug.activate();

  Ring<Message> toPlugin(64);
  Ring<ControlWrite> controls(64);
  Ring<std::vector<Instance::Message>> toEditor(4096);
  // hold and held: the state thread holds the audio thread between two
  // blocks (both sides store, then load the other's: sequentially
  // consistent, so that one of them sees the other).
  std::atomic<bool> hold{false}, held{false};
  std::atomic<bool> guiActed{false}, finish{false}, audioDone{false};

  // The other threads go on until at least this many blocks have run.
  const long kBlocks = 400;
  std::atomic<long> blocksRun{0};

  // The audio thread: blocks of several lengths, back to back.
  long allocations = 0, locks = 0, insane = 0;
  std::string firstInsane, firstLock;
  std::thread audio([&] {
    const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate), kRate);
    const int lengths[] = {16, 64, 17, 256, 1024, 32};
    const float limit = static_cast<float>(Harshbloom::kMaxOutputLevel);
    std::vector<float> outL(1024), outR(1024);
    std::vector<Instance::Message> replies;
    Message pending;
    size_t pos = 0;
    // Once told to finish: until the worker has done everything asked and
    // a few blocks more have sent the answers.
    int settled = 0;
    while (settled < 4) {
      if (hold) {
        held = true;
        while (hold) pause(50);
        held = false;
        continue;
      }
      // What the GUI thread sent since the last block, as far as the
      // input's buffer holds it.
      while (pending.empty() ? toPlugin.pop(&pending) : true) {
        if (!plug.sendMessage(reinterpret_cast<const LV2_Atom*>(pending.data()))) break;
        pending.clear();
      }
      ControlWrite c;
      while (controls.pop(&c)) plug.setControl(symbols[c.port], c.value);
      const int n = lengths[blocksRun % 6];
      if (pos + static_cast<size_t>(n) > in.size()) pos = 0;
      plug.runBlock(&in.l[pos], &in.r[pos], outL.data(), outR.data(), n);
      pos += static_cast<size_t>(n);
      ++blocksRun;
      allocations += plug.allocationsInLastBlock();
      if (plug.locksInLastBlock() && !locks) firstLock = plug.firstLockInLastBlock();
      locks += plug.locksInLastBlock();
      for (int i = 0; i < n; ++i)
        for (float x : {outL[static_cast<size_t>(i)], outR[static_cast<size_t>(i)]})
          if (!std::isfinite(x) || std::fabs(x) > limit) {
            if (!insane++) firstInsane = std::to_string(x) + " in block " + std::to_string(blocksRun);
          }
      for (Instance::Message& m : plug.takeMessages()) replies.push_back(std::move(m));
      if (!replies.empty() && toEditor.push(std::move(replies))) replies.clear();
      if (finish.load(std::memory_order_acquire) && pending.empty() && !plug.workPending())
        ++settled;
    }
    while (!replies.empty() && !toEditor.push(std::move(replies))) pause(100);
    audioDone.store(true, std::memory_order_release);
  });

  // The host's state thread: saves while blocks run, and restores with the
  // audio thread held: programs, states saved during the run, and a state
  // cut short, which is refused.
  int saves = 0, failedSaves = 0, restores = 0, wrongRestores = 0;
  std::thread state([&] {
    Choices choose{7};
    std::vector<std::vector<StateProp>> saved;
    for (int round = 0; round < 60 || blocksRun < kBlocks; ++round) {
      std::vector<StateProp> props = savedProps(plug);
      ++saves;
      if (props.empty()) ++failedSaves;
      else if (saved.size() < 8) saved.push_back(props);
      pause(500);
      if (round % 2) continue;
      std::vector<StateProp> restore;
      bool good = true;
      switch (choose.next(3)) {
        case 0:
          restore = sessions[choose.next(static_cast<uint32_t>(sessions.size()))];
          break;
        case 1:
          restore = saved.empty() ? sessions[0]
                                  : saved[choose.next(static_cast<uint32_t>(saved.size()))];
          break;
        default:
          restore = sessions[1];
          for (StateProp& p : restore)
            if (p.key == stateKey) p.value.resize(p.value.size() / 2);
          good = false;
          break;
      }
      hold = true;
      while (!held) pause(50);
      const LV2_State_Status status = restoreProps(plug, restore);
      hold = false;
      ++restores;
      if ((status == LV2_STATE_SUCCESS) != good) ++wrongRestores;
    }
  });

  // The GUI thread: the editor's messages and a generic control's values
  // and files, and the plug-in's replies read.
  int fileRequests = 0, fileAnswers = 0, statesSeen = 0, missingTaken = 0;
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, world.mapFeature());
  const std::string curveUri = HarshbloomLv2::kCurveFileUri,
                    programUri = HarshbloomLv2::kProgramFileUri,
                    messageUri = HarshbloomLv2::kMessageUri,
                    stateUri = HarshbloomLv2::kStateUri;
  const std::string folder = curve.substr(0, curve.rfind('/') + 1);
  std::thread gui([&] {
    Choices choose{11};
    auto read = [&] {
      std::vector<Instance::Message> got;
      while (toEditor.pop(&got))
        for (const Instance::Message& m : got) {
          if (m.type == HarshbloomLv2::kProgramEventUri) ++statesSeen;
          if (m.type != LV2_PATCH__Set) continue;
          const std::string key = m.get(LV2_PATCH__property);
          // A refusal answers a file when it names one (a heading chosen
          // is refused too).
          if (key == curveUri || key == programUri ||
              (key == messageUri && m.get(LV2_PATCH__value).find(folder) != std::string::npos))
            ++fileAnswers;
          if ((key == curveUri || key == programUri) && m.get(LV2_PATCH__value) == missing)
            ++missingTaken;
        }
    };
    auto send = [&](Message m) {
      while (!toPlugin.push(std::move(m))) pause(200);
    };
    int resets = 0;
    for (int action = 0; action < 400 || blocksRun < kBlocks; ++action) {
      read();
      switch (choose.next(5)) {
        case 0: {
          const size_t port = choose.next(static_cast<uint32_t>(symbols.size()));
          const float t = static_cast<float>(choose.next(1001)) / 1000.0f;
          ControlWrite w{port, lows[port] + t * (highs[port] - lows[port])};
          while (!controls.push(w)) pause(200);
          break;
        }
        case 1:
          send(patch(forge, false, stateKey, nullptr));
          break;
        case 2: {
          // The editor's own program menu: one of the factory programs.
          const int32_t index = static_cast<int32_t>(choose.next(90));
          send(patch(forge, true, programChoice, [&](LV2_Atom_Forge& f) {
            lv2_atom_forge_key(&f, value);
            lv2_atom_forge_int(&f, index);
          }));
          break;
        }
        case 3:
          send(patch(forge, true, peakReset, [&](LV2_Atom_Forge& f) {
            lv2_atom_forge_key(&f, value);
            lv2_atom_forge_int(&f, ++resets);
          }));
          break;
        default: {
          // Two at most on their way, as a user chooses files: the plug-in
          // answers at most eight requests in one block.
          if (fileRequests - fileAnswers >= 2) break;
          const std::string* files[] = {&curve, &program, &missing, &garbage};
          const std::string& path = *files[choose.next(4)];
          send(patch(forge, true, &path == &curve || &path == &missing ? curveFile : programFile,
                     [&](LV2_Atom_Forge& f) {
                       lv2_atom_forge_key(&f, value);
                       lv2_atom_forge_path(&f, path.c_str(), static_cast<uint32_t>(path.size() + 1));
                     }));
          ++fileRequests;
          break;
        }
      }
      pause(500);
    }
    guiActed.store(true, std::memory_order_release);
    // The answers still on their way.
    while (!audioDone.load(std::memory_order_acquire)) {
      read();
      pause(1000);
    }
    read();
  });

  // Once the state and GUI threads are done, the audio thread settles and
  // the GUI thread reads the last replies.
  state.join();
  while (!guiActed.load(std::memory_order_acquire)) pause(1000);
  finish.store(true, std::memory_order_release);
  audio.join();
  gui.join();

  EXPECT_EQ(insane, 0) << "first: " << firstInsane;
  EXPECT_EQ(allocations, 0) << "allocations on the audio thread";
  EXPECT_EQ(locks, 0) << "lock, wait or file calls on the audio thread, the first " << firstLock;
  EXPECT_EQ(failedSaves, 0) << "of " << saves << " saves";
  EXPECT_EQ(wrongRestores, 0) << "of " << restores << " restores";
  EXPECT_GT(fileRequests, 0);
  EXPECT_EQ(fileAnswers, fileRequests) << "every file asked for is answered once";
  EXPECT_EQ(missingTaken, 0) << "a missing file was taken";
  EXPECT_GT(statesSeen, 0) << "the editor asked for the state and got none";

  // What a save gives is the live program, as the plug-in sends it to the
  // editor, whatever came in meanwhile; the files last read are saved as
  // properties of their own (through the host's path mapping), not in the
  // chunk.
  const Message ask = patch(forge, false, stateKey, nullptr);
  ASSERT_TRUE(plug.sendMessage(reinterpret_cast<const LV2_Atom*>(ask.data())));
  const Stereo in = lv2host::testSignal(256, kRate);
  Stereo out(256);
  plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 256);
  std::string live, liveName;
  for (const Instance::Message& m : plug.takeMessages())
    if (m.type == HarshbloomLv2::kProgramEventUri) {
      live = m.get(stateUri);
      liveName = m.get(HarshbloomLv2::kNameUri);
    }
  ASSERT_FALSE(live.empty()) << "no state sent when asked";
  std::string saved, savedName, savedFiles[2];
  const LV2_URID curveKey = world.map(curveUri.c_str()), programKey = world.map(programUri.c_str());
  for (const StateProp& p : savedProps(plug)) {
    if (p.key == stateKey) saved = p.value;
    if (p.key == nameKey) savedName = p.value.c_str();
    if (p.key == curveKey) savedFiles[0] = p.value.c_str();
    if (p.key == programKey) savedFiles[1] = p.value.c_str();
  }
  using Rawnfield::PlugConfig;
  HarshbloomState liveState;
  ASSERT_TRUE(liveState.read(reinterpret_cast<const unsigned char*>(live.data()), live.size(),
                             nullptr, nullptr));
  EXPECT_EQ(savedFiles[0], liveState.config.getText(PlugConfig::kLastCurveFile));
  EXPECT_EQ(savedFiles[1], liveState.config.getText(PlugConfig::kLastProgramFile));
  liveState.config.setText(PlugConfig::kLastCurveFile, "");
  liveState.config.setText(PlugConfig::kLastProgramFile, "");
  ByteChunk withoutFiles;
  ASSERT_TRUE(liveState.write(&withoutFiles));
  std::string bare(static_cast<size_t>(withoutFiles.Size()), '\0');
  withoutFiles.GetBytes(&bare[0], withoutFiles.Size(), 0);
  EXPECT_TRUE(saved == bare) << "the saved state is not the live one: "
                             << doublesThatDiffer(saved, bare);
  EXPECT_EQ(savedName, liveName);
}

namespace {

// The state a save gives, as far as it is the program: values, curve and
// name (the editor's settings and the files last read depend on what came
// before).
struct Saved {
  bool ok = false;
  std::vector<double> values, curve;
  std::string name;
};

Saved programIn(const std::vector<StateProp>& props, LV2_URID stateKey) {
  Saved s;
  for (const StateProp& p : props) {
    if (p.key != stateKey) continue;
    std::unique_ptr<HarshbloomState> st(new HarshbloomState);
    if (!st->read(reinterpret_cast<const unsigned char*>(p.value.data()), p.value.size(), nullptr,
                  nullptr))
      return s;
    s.values.assign(st->values, st->values + HarshbloomState::kNumParams);
    s.curve.assign(st->curve, st->curve + HarshbloomState::kCurveSize);
    s.name = st->name;
    s.ok = true;
  }
  return s;
}

// Bit for bit, NaNs included.
bool same(const Saved& a, const Saved& b) {
  return a.ok && b.ok && a.name == b.name && a.values.size() == b.values.size() &&
         a.curve.size() == b.curve.size() &&
         !memcmp(a.values.data(), b.values.data(), sizeof(double) * a.values.size()) &&
         !memcmp(a.curve.data(), b.curve.data(), sizeof(double) * a.curve.size());
}

// A curve the editor draws: k bends it more.
std::vector<double> drawnCurve(int k) {
  std::vector<double> v(HarshbloomState::kCurveSize);
  for (size_t i = 0; i < v.size(); ++i) {
    const double x = -1.0 + 2.0 * static_cast<double>(i) / static_cast<double>(v.size() - 1);
    v[i] = std::tanh(x * (1.0 + 0.3 * k)) / std::tanh(1.0 + 0.3 * k);
  }
  return v;
}

}  // namespace

// Bursts of everything at once: a state thread restoring states and
// presets and saving, an editor thread choosing programs, files, curves,
// curve actions and names, a control thread moving ports, while the audio
// thread plays blocks of random lengths and now and then deactivates and
// activates the plug-in, and the host's worker thread works. Each burst
// ends with one last ask, made once the others have all reached the
// plug-in: a state, a preset, a program file, a program chosen in the
// editor, or one chosen and a curve drawn after it. When the changes have
// settled, what save() gives is that ask's program and, activated again,
// the plug-in sounds as a new one given only that ask.
TEST_F(Lv2Threads, EveryBurstEndsOnTheLastAsk) {
  const int kBursts = 28;
  lv2host::Features features;
  features.workerThread = true;
  // The plug-in's refusals go to its log, not to the test's output.
  features.log = true;
  Instance plug(kRate, features);
  ASSERT_TRUE(plug.ok());
  ASSERT_TRUE(plug.applyPreset(presetOf(37)));
  plug.activate();
  const std::vector<int> presets = presetPrograms();
  ASSERT_GT(presets.size(), 10u);
  const LV2_URID curveKey = world.map(HarshbloomLv2::kCurveUri),
                 actionKey = world.map(HarshbloomLv2::kCurveActionUri),
                 nameMessage = world.map(HarshbloomLv2::kNameUri),
                 portsKey = world.map(HarshbloomLv2::kPortsUri),
                 doubleType = world.map(LV2_ATOM__Double);

  // The messages, forged with a forge of each thread's own, made here.
  auto choice = [&](LV2_Atom_Forge& f, int32_t index) {
    return patch(f, true, programChoice, [&](LV2_Atom_Forge& g) {
      lv2_atom_forge_key(&g, value);
      lv2_atom_forge_int(&g, index);
    });
  };
  auto drawn = [&](LV2_Atom_Forge& f, int k) {
    const std::vector<double> c = drawnCurve(k);
    return patch(f, true, curveKey, [&](LV2_Atom_Forge& g) {
      lv2_atom_forge_key(&g, value);
      lv2_atom_forge_vector(&g, sizeof(double), doubleType, static_cast<uint32_t>(c.size()), c.data());
    });
  };
  auto fileAsk = [&](LV2_Atom_Forge& f, LV2_URID key, const std::string& path) {
    return patch(f, true, key, [&](LV2_Atom_Forge& g) {
      lv2_atom_forge_key(&g, value);
      lv2_atom_forge_path(&g, path.c_str(), static_cast<uint32_t>(path.size() + 1));
    });
  };
  LV2_Atom_Forge editorForge, lastForge;
  lv2_atom_forge_init(&editorForge, world.mapFeature());
  lv2_atom_forge_init(&lastForge, world.mapFeature());

  // What the editor and the controls send goes through the host's rings
  // into the next block; counted, so that the last ask comes after all of
  // it.
  Ring<Message> toPlugin(256);
  Ring<ControlWrite> controls(256);
  std::atomic<long> pushed{0}, delivered{0};
  // The host keeps apart what must not meet: deactivate()/activate() on
  // the audio thread, save() and restore() on the others.
  std::mutex instanceCalls;
  std::atomic<bool> hold{false}, held{false}, stopAudio{false}, workIdle{false};
  // While the changes are not left to settle, the host's worker now and
  // then refuses jobs (its queue full) or loses them for a few blocks.
  std::atomic<bool> calm{false};
  std::atomic<long> blocksRun{0}, framesRun{0};

  std::thread audio([&] {
    Choices choose{3};
    const Stereo in = lv2host::testSignal(static_cast<size_t>(kRate), kRate);
    std::vector<float> outL(2048), outR(2048);
    Message pending;
    size_t pos = 0;
    int refusing = 0, losing = 0;
    while (!stopAudio.load(std::memory_order_acquire)) {
      if (hold.load()) {
        held.store(true);
        while (hold.load()) pause(50);
        held.store(false);
        continue;
      }
      long taken = 0;
      while (pending.empty() ? toPlugin.pop(&pending) : true) {
        if (!plug.sendMessage(reinterpret_cast<const LV2_Atom*>(pending.data()))) break;
        pending.clear();
        ++taken;
      }
      ControlWrite c;
      while (controls.pop(&c)) {
        plug.setControl(symbols[c.port], c.value);
        ++taken;
      }
      const int n = 1 + static_cast<int>(choose.next(2048));
      if (pos + static_cast<size_t>(n) > in.size()) pos = 0;
      // Asked on this thread, which schedules the jobs.
      if (refusing > 0) --refusing;
      else if (!calm.load() && choose.next(30) == 0) refusing = 1 + static_cast<int>(choose.next(20));
      if (losing > 0) --losing;
      else if (!calm.load() && choose.next(60) == 0) losing = 1 + static_cast<int>(choose.next(10));
      if (calm.load()) refusing = losing = 0;
      lv2host::WorkerScript script;
      script.refuse = refusing > 0;
      script.lose = losing > 0;
      plug.scriptWorker(script);
      plug.runBlock(&in.l[pos], &in.r[pos], outL.data(), outR.data(), n);
      pos += static_cast<size_t>(n);
      plug.takeMessages();
      delivered.fetch_add(taken);
      framesRun.fetch_add(n);
      workIdle.store(!plug.workPending());
      blocksRun.fetch_add(1);
      if (choose.next(400) == 0) {
        std::lock_guard<std::mutex> lock(instanceCalls);
        plug.deactivate();
        plug.activate();
      }
    }
  });

  // f with the audio thread held between two blocks.
  auto whileHeld = [&](const std::function<void()>& f) {
    hold.store(true);
    while (!held.load()) pause(50);
    {
      std::lock_guard<std::mutex> lock(instanceCalls);
      f();
    }
    hold.store(false);
    while (held.load()) pause(20);
  };
  // A state restored as a host restores a session: its properties, then
  // the control ports as it says the host held them.
  auto restoreSession = [&](Instance& p, const std::vector<StateProp>& props) {
    const LV2_State_Status status = restoreProps(p, props);
    for (const StateProp& prop : props) {
      if (prop.key != portsKey || prop.value.size() != symbols.size() * sizeof(float)) continue;
      for (size_t k = 0; k < symbols.size(); ++k) {
        uint32_t bits = 0;
        for (int b = 3; b >= 0; --b)
          bits = bits << 8 | static_cast<unsigned char>(prop.value[4 * k + static_cast<size_t>(b)]);
        float v;
        memcpy(&v, &bits, sizeof v);
        p.setControl(symbols[k], v);
      }
    }
    return status;
  };
  auto send = [&](Message m) {
    while (!toPlugin.push(std::move(m))) pause(200);
    pushed.fetch_add(1);
  };

  // The burst's threads: each makes some asks, then waits for the next
  // burst.
  std::atomic<int> burst{0};
  std::atomic<int> done[3] = {{0}, {0}, {0}};
  std::atomic<bool> over{false};
  auto worker = [&](int who, uint32_t seed, const std::function<void(Choices&)>& act) {
    return std::thread([&, who, seed, act] {
      Choices choose{seed};
      for (int b = 1;; ++b) {
        while (burst.load() < b && !over.load()) pause(200);
        if (over.load()) return;
        const int asks = 5 + static_cast<int>(choose.next(25));
        for (int a = 0; a < asks; ++a) {
          act(choose);
          pause(100 + static_cast<int>(choose.next(1500)));
        }
        if (who == 1) {
          // The editor ends the burst at once with a program, a program
          // file and a flurry of drawn curves.
          send(choice(editorForge, static_cast<int32_t>(presets[choose.next(static_cast<uint32_t>(presets.size()))])));
          send(fileAsk(editorForge, programFile, program));
          for (int k = 0; k < 24; ++k) send(drawn(editorForge, k));
        }
        done[who].store(b);
      }
    });
  };
  std::thread stateThread = worker(0, 7, [&](Choices& choose) {
    switch (choose.next(4)) {
      case 0:
        whileHeld([&] { restoreSession(plug, sessions[choose.next(static_cast<uint32_t>(sessions.size()))]); });
        break;
      case 1: {
        const int p = presets[choose.next(static_cast<uint32_t>(presets.size()))];
        const std::string uri = presetOf(p);
        whileHeld([&] { plug.applyPreset(uri); });
        break;
      }
      default: {
        std::lock_guard<std::mutex> lock(instanceCalls);
        savedProps(plug);
        break;
      }
    }
  });
  std::thread editorThread = worker(1, 11, [&](Choices& choose) {
    switch (choose.next(7)) {
      case 0:
        send(choice(editorForge, static_cast<int32_t>(presets[choose.next(static_cast<uint32_t>(presets.size()))])));
        break;
      case 1:
        send(drawn(editorForge, static_cast<int>(choose.next(20))));
        break;
      case 2: {
        const int32_t action = static_cast<int32_t>(choose.next(7));
        send(patch(editorForge, true, actionKey, [&](LV2_Atom_Forge& g) {
          lv2_atom_forge_key(&g, value);
          lv2_atom_forge_int(&g, action);
        }));
        break;
      }
      case 3: {
        const std::string n = "Burst " + std::to_string(choose.next(100));
        send(patch(editorForge, true, nameMessage, [&](LV2_Atom_Forge& g) {
          lv2_atom_forge_key(&g, value);
          lv2_atom_forge_string(&g, n.c_str(), static_cast<uint32_t>(n.size()));
        }));
        break;
      }
      case 4:
        send(fileAsk(editorForge, choose.next(2) ? programFile : curveFile,
                     choose.next(2) ? program : curve));
        break;
      case 5:
        send(patch(editorForge, false, stateKey, nullptr));
        break;
      default:
        send(fileAsk(editorForge, programFile, choose.next(2) ? garbage : missing));
        break;
    }
  });
  std::thread controlThread = worker(2, 13, [&](Choices& choose) {
    for (int k = 1 + static_cast<int>(choose.next(4)); k > 0; --k) {
      const size_t port = choose.next(static_cast<uint32_t>(symbols.size()));
      const float t = static_cast<float>(choose.next(1001)) / 1000.0f;
      ControlWrite w{port, lows[port] + t * (highs[port] - lows[port])};
      while (!controls.push(w)) pause(200);
      pushed.fetch_add(1);
    }
  });

  // The last asks and what a plug-in given only that ask holds and plays.
  struct Want {
    Saved program;
    Stereo sound;
  };
  const Stereo probe = lv2host::testSignal(static_cast<size_t>(kRate * 0.2), kRate);
  auto settleFresh = [&](Instance& p) {
    lv2host::settle(p, 8, 256);
    p.deactivate();
    p.activate();
  };
  Choices chooseLast{17};
  int lost = 0, bursts = 0, lostAtOnce = 0;
  std::string lostWhat;
  auto waitBlocks = [&](long n) {
    const long until = blocksRun.load() + n;
    while (blocksRun.load() < until) pause(100);
  };
  for (int b = 1; b <= kBursts; ++b) {
    burst.store(b);
    for (std::atomic<int>& d : done)
      while (d.load() < b) pause(500);
    // Everything the threads sent has reached the plug-in.
    while (delivered.load() < pushed.load()) pause(100);
    waitBlocks(1);

    // The last ask, and a new plug-in given only it.
    Want want;
    std::string what;
    {
      Instance fresh(kRate);
      fresh.activate();
      switch (chooseLast.next(5)) {
        case 0: {
          const size_t i = chooseLast.next(static_cast<uint32_t>(sessions.size()));
          what = "state " + std::to_string(i);
          whileHeld([&] { restoreSession(plug, sessions[i]); });
          restoreSession(fresh, sessions[i]);
          break;
        }
        case 1: {
          const int p = presets[chooseLast.next(static_cast<uint32_t>(presets.size()))];
          what = "preset " + std::to_string(p);
          whileHeld([&] { plug.applyPreset(presetOf(p)); });
          fresh.applyPreset(presetOf(p));
          break;
        }
        case 2:
          what = "program file";
          send(fileAsk(lastForge, programFile, program));
          fresh.sendPatchSetPath(HarshbloomLv2::kProgramFileUri, program);
          break;
        default: {
          const int p = presets[chooseLast.next(static_cast<uint32_t>(presets.size()))];
          const bool withCurve = chooseLast.next(2);
          what = "program " + std::to_string(p) + (withCurve ? " and a curve" : "");
          send(choice(lastForge, p));
          fresh.sendPatchSetInt(HarshbloomLv2::kProgramUri, p);
          if (withCurve) {
            settleFresh(fresh);
            send(drawn(lastForge, 21));
            fresh.sendPatchSetDoubles(HarshbloomLv2::kCurveUri, drawnCurve(21));
          }
          break;
        }
      }
      settleFresh(fresh);
      want.program = programIn(savedProps(fresh), stateKey);
      want.sound = fresh.render(probe, {256});
    }
    // What save() gives as soon as the ask is in, whatever is on its way.
    while (delivered.load() < pushed.load()) pause(100);
    waitBlocks(1);
    Saved atOnce;
    {
      std::lock_guard<std::mutex> lock(instanceCalls);
      atOnce = programIn(savedProps(plug), stateKey);
    }
    if (!same(atOnce, want.program)) {
      ++lostAtOnce;
      lostWhat += "\n  burst " + std::to_string(b) + ", last ask " + what +
                  ": saved at once another program (\"" + atOnce.name + "\")";
    }
    // Played on until the changes have settled: the worker idle, and long
    // past the second after which a loan nobody takes up comes back and a
    // job the worker lost is given again.
    calm.store(true);
    const long from = framesRun.load();
    while (framesRun.load() - from < static_cast<long>(4.0 * kRate) || !workIdle.load()) pause(200);
    waitBlocks(4);
    ++bursts;
    Saved got;
    Stereo sound;
    whileHeld([&] {
      got = programIn(savedProps(plug), stateKey);
      plug.deactivate();
      plug.activate();
      sound = plug.render(probe, {256});
    });
    calm.store(false);
    const bool sameProgram = same(got, want.program);
    const ::testing::AssertionResult sameSound = sameAudio(sound, want.sound);
    if (!sameProgram || !sameSound) {
      ++lost;
      lostWhat += "\n  burst " + std::to_string(b) + ", last ask " + what + ": " +
                  (sameProgram ? "" : "saved another program (\"" + got.name + "\" for \"" +
                                          want.program.name + "\"); ") +
                  (sameSound ? "" : sameSound.message());
    }
  }
  over.store(true);
  stateThread.join();
  editorThread.join();
  controlThread.join();
  stopAudio.store(true);
  audio.join();
  std::printf("bursts run: %d, lost: %d, saved at once wrong: %d\n", bursts, lost, lostAtOnce);
  EXPECT_EQ(lost, 0) << "of " << bursts << " bursts:" << lostWhat;
  EXPECT_EQ(lostAtOnce, 0) << "of " << bursts << " bursts:" << lostWhat;
}
