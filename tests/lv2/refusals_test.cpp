// What the plug-in refuses, it says why on the host's log (log:log), and
// nothing it holds changes: states cut short or of another layout, files
// it cannot read, messages of the wrong shape, a message too large to
// take (passed over alone: the later messages of its block are taken).
// Messages about another plug-in (patch:subject) are not its own. Text
// fields a state brings are cut at their field's size and terminated.

#include <gtest/gtest.h>
#include <lv2/log/log.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ByteChunk.h"
#include "HarshbloomLv2.h"
#include "HarshbloomState.h"
#include "lv2_host.h"
#include "state_props.h"
#include "temp_dir.h"

using lv2host::Features;
using lv2host::Instance;
using lv2host::Stereo;
using lv2host::World;

namespace {

constexpr double kRate = 48000.0;

void run(Instance& plug, int blocks = 2) {
  const Stereo in = lv2host::testSignal(256, kRate);
  Stereo out(256);
  for (int b = 0; b < blocks; ++b)
    plug.runBlock(in.l.data(), in.r.data(), out.l.data(), out.r.data(), 256);
}

// The state's chunk and name, as save() gives them.
std::string chunkOf(Instance& plug) {
  World& w = World::get();
  for (const StateProp& p : savedProps(plug))
    if (p.key == w.map(HarshbloomLv2::kStateUri)) return p.value;
  return "";
}

// Activates a plug-in, runs a block and empties its log, so that what it
// says next is the case's alone; gives its chunk then.
std::string atRest(Instance& plug) {
  plug.activate();
  run(plug);
  plug.takeLog();
  return chunkOf(plug);
}

// The log since it was last taken, a line each: "[level] text".
std::string logText(Instance& plug) {
  std::string all;
  for (const Instance::LogLine& line : plug.takeLog())
    all += "[" + line.level + "] " + line.text + "\n";
  return all;
}

// A patch:Set of a property, with a value of any type and size, and a
// subject when given (a URID, or a URI as atom:URI when asUri).
std::vector<uint64_t> patchSet(const std::string& property, const char* type, const void* value,
                               size_t size, const char* subject = nullptr, bool asUri = false) {
  return lv2host::patchMessage(LV2_PATCH__Set, property, type, value, size, subject, asUri);
}

const LV2_Atom* atom(const std::vector<uint64_t>& m) {
  return reinterpret_cast<const LV2_Atom*>(m.data());
}

std::vector<uint64_t> programChoice(int32_t index, const char* subject = nullptr,
                                    bool asUri = false) {
  return patchSet(HarshbloomLv2::kProgramUri, LV2_ATOM__Int, &index, sizeof index, subject, asUri);
}

// A state's chunk whose every value is within range: a program as the
// plug-in writes it, changed by `change`.
std::string chunkWith(const std::function<void(HarshbloomState&)>& change) {
  HarshbloomState s;
  for (int i = 0; i < HarshbloomState::kNumParams; ++i) s.values[i] = HarshbloomState::defaults()[i];
  for (int i = 0; i < HarshbloomState::kCurveSize; ++i)
    s.curve[i] = -1.0 + 2.0 * i / (HarshbloomState::kCurveSize - 1);
  change(s);
  ByteChunk chunk;
  EXPECT_TRUE(s.write(&chunk));
  std::string bytes(static_cast<size_t>(chunk.Size()), '\0');
  chunk.GetBytes(&bytes[0], chunk.Size(), 0);
  return bytes;
}

}  // namespace

// Each refusal in a table: what is given, what the log then says (in part)
// and at which level; the state saved after it is the one before.
TEST(Lv2Refusals, EachSaysWhyOnTheLogAndChangesNothing) {
  World& w = World::get();
  TempDir dir;
  const std::string notProgram = dir.path("image.rn"), wrongName = dir.path("curve.txt");
  writeText(notProgram, "\x89PNG\r\n\x1a\nnot a program");
  writeText(wrongName, "0.5\n");
  const LV2_URID stateKey = w.map(HarshbloomLv2::kStateUri);

  // A state saved from a fresh instance, to cut and bend.
  std::vector<StateProp> good;
  {
    Instance fresh(kRate);
    ASSERT_TRUE(fresh.ok());
    good = savedProps(fresh);
  }
  auto withChunk = [&](const std::function<void(StateProp&)>& bend) {
    std::vector<StateProp> props = good;
    for (StateProp& p : props)
      if (p.key == stateKey) bend(p);
    return props;
  };
  auto refusedState = [](std::vector<StateProp> props) {
    return [props](Instance& plug) { EXPECT_NE(restoreProps(plug, props), LV2_STATE_SUCCESS); };
  };
  auto message = [](std::vector<uint64_t> m) {
    return [m](Instance& plug) {
      ASSERT_TRUE(plug.sendMessage(atom(m)));
      run(plug);
    };
  };
  auto file = [](const char* property, std::string path) {
    return [property, path](Instance& plug) {
      plug.sendPatchSetPath(property, path);
      run(plug);
    };
  };
  const double curve[3] = {0.1, 0.2, 0.3};
  const double notNumbers[5] = {0, 0, 0, 0, 0};
  const int32_t noProgram = 90, noAction = 1000, kHeading = 13;
  struct Case {
    const char* what;
    std::function<void(Instance&)> give;
    const char* said;
    const char* level;
    bool worker;
  } cases[] = {
      {"a state cut short", refusedState(withChunk([](StateProp& p) { p.value.resize(4000); })),
       "the state was refused: it is 4000 bytes long", LV2_LOG__Error, true},
      {"a state of another count",
       refusedState(withChunk([](StateProp& p) {
         const uint32_t count = 596;
         memcpy(&p.value[HarshbloomState::kCountOffset], &count, 4);
       })),
       "it says it holds 596 values, not 597", LV2_LOG__Error, true},
      {"a state that ends early",
       refusedState(withChunk([](StateProp& p) { p.value.resize(9000); })),
       "it ends after 9000 bytes of the 9976", LV2_LOG__Error, true},
      {"a state with a value that is no number",
       refusedState(withChunk([](StateProp& p) {
         const uint64_t nan = 0x7ff8000000000000ull;
         memcpy(&p.value[HarshbloomState::kParamsOffset + 8 * 9], &nan, 8);
       })),
       "is not a number", LV2_LOG__Error, true},
      {"a state with bytes after it",
       refusedState(withChunk([](StateProp& p) { p.value += "more"; })),
       "it holds 4 bytes more than a state", LV2_LOG__Error, true},
      {"a state without its chunk",
       refusedState([&] {
         std::vector<StateProp> props;
         for (const StateProp& p : good)
           if (p.key != stateKey) props.push_back(p);
         return props;
       }()),
       "the state holds no program", LV2_LOG__Error, true},
      {"a state's chunk as a string",
       refusedState(withChunk([&](StateProp& p) { p.type = w.map(LV2_ATOM__String); })),
       "not a chunk of bytes", LV2_LOG__Error, true},
      {"a curve file that is not there", file(HarshbloomLv2::kCurveFileUri, dir.path("none.csv")),
       "The curve could not be imported from", LV2_LOG__Error, true},
      {"a curve file of another kind", file(HarshbloomLv2::kCurveFileUri, wrongName),
       "A curve file's name ends in .csv or .wav", LV2_LOG__Error, true},
      {"a program file that is not one", file(HarshbloomLv2::kProgramFileUri, notProgram),
       "is not a Harshbloom program", LV2_LOG__Error, true},
      {"a path too long", file(HarshbloomLv2::kProgramFileUri, "/" + std::string(5000, 'p')),
       "The file's path is too long.", LV2_LOG__Error, true},
      {"no path", file(HarshbloomLv2::kCurveFileUri, ""), "No file was given.", LV2_LOG__Error, true},
      // Without a worker, what run() says goes out at once as a trace (the
      // only kind a host takes on its audio thread).
      {"a file without a worker", file(HarshbloomLv2::kProgramFileUri, notProgram),
       "This host offers no worker thread: files cannot be read.", LV2_LOG__Trace, false},
      {"a program it does not have", message(programChoice(noProgram)),
       "a program it does not have was chosen", LV2_LOG__Warning, true},
      // A category heading's slot (the one before program 14) holds no
      // program of its own.
      {"a heading chosen as a program", message(programChoice(kHeading)),
       "program 13, \"HARDCORE\", is the heading of the programs after it, not a program",
       LV2_LOG__Warning, true},
      {"a heading chosen without a worker", message(programChoice(kHeading)),
       "program 13, \"HARDCORE\", is the heading", LV2_LOG__Trace, false},
      {"a program chosen without a worker", message(programChoice(5)),
       "this host offers no worker thread: a program cannot be chosen", LV2_LOG__Trace, false},
      {"a drawn curve too short",
       message(patchSet(HarshbloomLv2::kCurveUri, LV2_ATOM__Chunk, curve, sizeof curve)),
       "a drawn curve came as something else than", LV2_LOG__Warning, true},
      {"a curve action it does not know",
       message(patchSet(HarshbloomLv2::kCurveActionUri, LV2_ATOM__Int, &noAction, 4)),
       "a curve action it does not know", LV2_LOG__Warning, true},
      {"the view as a string",
       message(patchSet(HarshbloomLv2::kViewUri, LV2_ATOM__String, "page", 5)),
       "the editor's view came as something else than 5 numbers", LV2_LOG__Warning, true},
      {"the view's numbers as a chunk",
       message(patchSet(HarshbloomLv2::kViewUri, LV2_ATOM__Chunk, notNumbers, sizeof notNumbers)),
       "the editor's view came as something else than 5 numbers", LV2_LOG__Warning, true},
      {"a set without a value", message(patchSet(HarshbloomLv2::kProgramUri, nullptr, nullptr, 0)),
       "without a value; it was passed over", LV2_LOG__Warning, true},
      {"a Reset of the peaks without its number",
       message(patchSet(HarshbloomLv2::kPeakResetUri, LV2_ATOM__String, "now", 4)),
       "a Reset of the peaks came without its number", LV2_LOG__Warning, true},
      {"a name that is not a string",
       message(patchSet(HarshbloomLv2::kNameUri, LV2_ATOM__Int, &noProgram, 4)),
       "a program's name came as another type than a string", LV2_LOG__Warning, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Features f;
    f.log = true;
    f.worker = c.worker;
    Instance plug(kRate, f);
    ASSERT_TRUE(plug.ok());
    const std::string before = atRest(plug);
    c.give(plug);
    run(plug);
    const std::vector<Instance::LogLine> log = plug.takeLog();
    bool found = false;
    std::string all;
    for (const Instance::LogLine& line : log) {
      all += "[" + line.level + "] " + line.text + "\n";
      if (line.text.find(c.said) != std::string::npos) {
        found = true;
        EXPECT_EQ(line.level, c.level) << line.text;
      }
    }
    EXPECT_TRUE(found) << "the log said:\n" << all;
    EXPECT_TRUE(chunkOf(plug) == before) << "the state changed";
  }
}

// A state that holds none of the plug-in's properties (the host's port
// values alone, as jalv makes one from the description's defaults) is no
// refusal: nothing said, nothing changed.
TEST(Lv2Refusals, AStateOfTheHostsPortsAloneIsTakenQuietly) {
  Features f;
  f.log = true;
  Instance plug(kRate, f);
  ASSERT_TRUE(plug.ok());
  const std::string before = atRest(plug);
  EXPECT_EQ(restoreProps(plug, {}), LV2_STATE_SUCCESS);
  run(plug);
  EXPECT_EQ(logText(plug), "");
  EXPECT_TRUE(chunkOf(plug) == before) << "the state changed";
}

// A message about another plug-in is not this one's, whether the subject
// comes as a URID or as a URI; about this one, or about no one, it is.
TEST(Lv2Refusals, AMessageAboutAnotherPluginIsNotTaken) {
  const char* other = "urn:another:plugin";
  struct Case {
    const char* what;
    const char* subject;
    bool asUri;
    bool taken;
  } cases[] = {
      {"no subject", nullptr, false, true},
      {"this plug-in", HarshbloomLv2::kPluginUri, false, true},
      {"this plug-in as a URI", HarshbloomLv2::kPluginUri, true, true},
      {"another plug-in", other, false, false},
      {"another plug-in as a URI", other, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Features f;
    f.log = true;
    Instance plug(kRate, f);
    ASSERT_TRUE(plug.ok());
    const std::string before = atRest(plug);
    ASSERT_TRUE(plug.sendMessage(atom(programChoice(61, c.subject, c.asUri))));
    run(plug, 4);
    EXPECT_EQ(chunkOf(plug) != before, c.taken);
    if (!c.taken) {
      EXPECT_EQ(logText(plug), "") << "a message not its own is no fault";
    }
  }
}

// A message larger than the plug-in takes (64 KB) in a sequence the host
// says is larger: passed over alone, said on the log, and the messages
// after it in the same block taken.
TEST(Lv2Refusals, AMessageTooLargeIsPassedOverAlone) {
  Features f;
  f.log = true;
  f.inputBytes = 256 * 1024;
  Instance plug(kRate, f);
  ASSERT_TRUE(plug.ok());
  plug.activate();
  run(plug);
  const std::string before = chunkOf(plug);
  const std::vector<double> large(100 * 1024 / 8, 0.5);
  ASSERT_TRUE(plug.sendMessage(atom(
      patchSet(HarshbloomLv2::kCurveUri, LV2_ATOM__Chunk, large.data(), large.size() * 8))));
  ASSERT_TRUE(plug.sendMessage(atom(programChoice(61))));
  run(plug, 4);
  bool said = false;
  for (const Instance::LogLine& line : plug.takeLog())
    if (line.text.find("was passed over") != std::string::npos &&
        line.text.find("messages of up to 65536 bytes") != std::string::npos)
      said = true;
  EXPECT_TRUE(said);
  // The program chosen after it came in; the curve is program 61's own.
  Instance alone(kRate);
  alone.activate();
  ASSERT_TRUE(alone.sendMessage(atom(programChoice(61))));
  run(alone, 4);
  const std::string want = chunkOf(alone), got = chunkOf(plug);
  EXPECT_NE(got, before);
  EXPECT_TRUE(got == want) << doublesThatDiffer(got, want);
}

// A state's text fields and name that fill their fields with no end: the
// restore takes them cut at their field's size, terminated, and a save
// gives them so.
TEST(Lv2Refusals, RestoredTextsAreCutAtTheirFieldsAndTerminated) {
  World& w = World::get();
  using Rawnfield::PlugConfig;
  const std::string chunk = chunkWith([](HarshbloomState& s) {
    for (int t = 0; t < PlugConfig::kNumTexts; ++t)
      memset(s.config.texts[t], 'a' + t, PlugConfig::kTextSize);
  });
  std::vector<StateProp> props;
  StateProp state;
  state.key = w.map(HarshbloomLv2::kStateUri);
  state.type = w.map(LV2_ATOM__Chunk);
  state.value = chunk;
  props.push_back(state);
  StateProp name;
  name.key = w.map(HarshbloomLv2::kNameUri);
  name.type = w.map(LV2_ATOM__String);
  name.value = std::string(400, 'n');  // no terminator at all
  props.push_back(name);

  Instance plug(kRate);
  ASSERT_TRUE(plug.ok());
  ASSERT_EQ(restoreProps(plug, props), LV2_STATE_SUCCESS);
  std::string savedChunk, savedName;
  for (const StateProp& p : savedProps(plug)) {
    if (p.key == state.key) savedChunk = p.value;
    if (p.key == name.key) savedName = p.value;
  }
  HarshbloomState read;
  ASSERT_TRUE(read.read(reinterpret_cast<const unsigned char*>(savedChunk.data()), savedChunk.size(),
                        nullptr, nullptr));
  for (int t = 0; t < PlugConfig::kNumTexts; ++t) {
    SCOPED_TRACE(t);
    const char* text = read.config.texts[t];
    const size_t n = strnlen(text, PlugConfig::kTextSize);
    ASSERT_LT(n, PlugConfig::kTextSize) << "not terminated";
    // The files' fields name no file (a state names its files beside the
    // chunk); the others keep what fits.
    const bool file = t == PlugConfig::kLastProgramFile || t == PlugConfig::kLastCurveFile;
    EXPECT_EQ(std::string(text), file ? std::string() : std::string(PlugConfig::kTextSize - 1, 'a' + t));
  }
  ASSERT_FALSE(savedName.empty());
  EXPECT_EQ(savedName.back(), '\0') << "the name is stored terminated";
  EXPECT_EQ(std::string(savedName.c_str()), std::string(HarshbloomState::kNameSize - 1, 'n'));
}
