// The state chunk: its exact layout, round trips, refusals that change
// nothing, and the clamping of what a chunk may carry.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>

#include "HarshbloomParams.h"
#include "effect_fixture.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using Rawnfield::PlugConfig;

// A chunk the running plug-in wrote, changed in a few places: the visible
// tab, scope settings, two texts, a curve of its own and some parameters.
std::string editedState(Harshbloom& plug) {
  std::string s = stateOf(plug);
  writeAt(s, kTabOffset, 2.0);
  writeAt(s, kTabOffset + 8, 2.0);   // draw mode
  writeAt(s, kTabOffset + 16, 0.0);  // draw input
  writeAt(s, kTabOffset + 24, 1.0);  // draw output
  writeAt(s, kZoomOffset, 250.0);
  const char path[] = "/some/where/prog.txt";
  std::memcpy(&s[kTextsOffset + 1024], path, sizeof path);
  for (int i = 0; i < 512; ++i) writeAt(s, kCurveOffset + 8 * i, std::sin(i * 0.05) * 0.9);
  writeAt(s, kParamsOffset + 8 * Tags::kDistortionType, 20.0 / 42.0);
  writeAt(s, kParamsOffset + 8 * Tags::kVolume, 0.5);
  writeAt(s, kParamsOffset + 8 * Tags::kLimiterLevel, 0.25);
  writeAt(s, kParamsOffset + 8 * 70, 0.75);
  return s;
}

int load(Harshbloom& plug, const std::string& bytes, int start = 0) {
  ByteChunk chunk;
  toChunk(bytes, &chunk);
  return plug.UnserializeState(&chunk, start);
}

}  // namespace

TEST(StateChunk, LayoutOfTheRunningState) {
  auto plug = makeEffect();
  setParam(*plug, Tags::kVolume, 0.3);
  const std::string s = stateOf(*plug);
  ASSERT_EQ(s.size(), 9976u);
  EXPECT_EQ(readAt<int32_t>(s, 0), 5192);
  const double versions[] = {1.0, 1.0, 0.0, 5302.0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(readAt<double>(s, 4 + 8 * i), versions[i]);
  EXPECT_EQ(readAt<double>(s, kTabOffset), 0.0);
  EXPECT_EQ(readAt<double>(s, kTabOffset + 8), 1.0);
  EXPECT_EQ(readAt<double>(s, kTabOffset + 16), 1.0);
  EXPECT_EQ(readAt<double>(s, kTabOffset + 24), 1.0);
  EXPECT_EQ(readAt<double>(s, kZoomOffset), 100.0);
  EXPECT_EQ(std::string(s.data() + kTextsOffset, 11), std::string("Harshbloom\0", 11));
  for (int t = 1; t < 5; ++t) EXPECT_EQ(s[kTextsOffset + 1024 * t], '\0');
  EXPECT_EQ(readAt<int32_t>(s, kCountOffset), kWrittenCount);
  const Rawnfield::Distortion& master = plug->getDistoFx().chains[0].distortion;
  for (int i = 0; i < 512; ++i)
    EXPECT_EQ(readAt<double>(s, kCurveOffset + 8 * i),
              master.getLutValue(static_cast<unsigned short>(i)));
  for (int i = 0; i < 85; ++i) {
    const double v = readAt<double>(s, kParamsOffset + 8 * i), p = plug->GetParam(i)->Value();
    EXPECT_EQ(0, std::memcmp(&v, &p, 8)) << i;
  }
  EXPECT_EQ(readAt<double>(s, kParamsOffset + 8 * Tags::kVolume), 0.3);
}

TEST(StateChunk, RoundTripRestoresCurveParametersAndConfiguration) {
  auto writer = makeEffect();
  const std::string edited = editedState(*writer);
  auto plug = makeEffect();
  ASSERT_EQ(load(*plug, edited), 9976);

  const PlugConfig& config = plug->getConfig();
  EXPECT_EQ(config.visibleTab, 2.0);
  EXPECT_EQ(config.scopeDrawMode, 2.0);
  EXPECT_EQ(config.scopeDrawInput, 0.0);
  EXPECT_EQ(config.scopeZoom, 250.0);
  EXPECT_STREQ(config.getText(PlugConfig::kLastProgramFile), "/some/where/prog.txt");
  EXPECT_EQ(config.versionRevision, 5302.0);
  EXPECT_TRUE(plug->takeDirty(Harshbloom::kConfigViews));

  EXPECT_EQ(plug->GetParam(Tags::kVolume)->Value(), 0.5);
  EXPECT_EQ(plug->GetParam(Tags::kLimiterLevel)->Value(), 0.25);
  EXPECT_EQ(plug->getSoftClipper().threshold, 0.25);
  EXPECT_EQ(plug->GetParam(70)->Value(), 0.75);
  for (int c = 0; c < 3; ++c) {
    const Rawnfield::Distortion& d = plug->getDistoFx().chains[c].distortion;
    EXPECT_EQ(d.getType(), 20u);
    for (int i = 0; i < 512; i += 17)
      EXPECT_EQ(d.getLutValue(static_cast<unsigned short>(i)), std::sin(i * 0.05) * 0.9) << c;
  }
  // And it saves back byte for byte.
  EXPECT_TRUE(sameBytes(stateOf(*plug), edited));
}

TEST(StateChunk, ReadsFromItsStartPosition) {
  auto plug = makeEffect();
  const std::string edited = editedState(*plug);
  EXPECT_EQ(load(*plug, "prefix" + edited + "tail", 6), 6 + 9976);
  EXPECT_EQ(plug->getConfig().scopeZoom, 250.0);
}

// Every refusal leaves the state exactly as it was.
TEST(StateChunk, RefusedChunksChangeNothing) {
  auto writer = makeEffect();
  const std::string good = editedState(*writer);
  struct Bad {
    const char* what;
    std::string bytes;
  };
  std::vector<Bad> bad;
  bad.push_back({"empty", ""});
  bad.push_back({"three bytes", good.substr(0, 3)});
  bad.push_back({"ends a byte early", good.substr(0, good.size() - 1)});
  bad.push_back({"ends inside the configuration", good.substr(0, 3000)});
  std::string s = good;
  writeAt<int32_t>(s, 0, 5191);
  bad.push_back({"wrong marker", s});
  s = good;
  writeAt<int32_t>(s, kCountOffset, 511);
  bad.push_back({"fewer values than the curve", s});
  s = good;
  writeAt<int32_t>(s, kCountOffset, 598);
  bad.push_back({"a count beyond its bytes", s});
  s = good;
  writeAt(s, kParamsOffset + 8 * Tags::kPan, std::nan(""));
  bad.push_back({"NaN parameter", s});

  auto plug = makeEffect();
  const std::string before = stateOf(*plug);
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(load(*plug, b.bytes), -1);
    EXPECT_TRUE(sameBytes(stateOf(*plug), before));
  }
  EXPECT_EQ(load(*plug, good, -1), -1);
  EXPECT_EQ(plug->UnserializeState(nullptr, 0), -1);
  EXPECT_TRUE(sameBytes(stateOf(*plug), before));
}

// What a chunk carries is kept within bounds: texts end inside their
// fields, numbers stay in range, a NaN number keeps the live one, the curve
// stays within -1..1 and finite.
TEST(StateChunk, ContentsAreKeptWithinBounds) {
  auto plug = makeEffect();
  std::string s = stateOf(*plug);
  for (size_t i = kTextsOffset; i < kTextsOffset + 5 * 1024; ++i) s[i] = 'x';
  writeAt(s, kTabOffset, std::nan(""));
  writeAt(s, kTabOffset + 8, -4.0);
  writeAt(s, kTabOffset + 16, std::numeric_limits<double>::infinity());
  writeAt(s, kZoomOffset, 0.0);
  writeAt(s, kCurveOffset, 7.0);
  writeAt(s, kCurveOffset + 8, std::numeric_limits<double>::quiet_NaN());
  writeAt(s, kParamsOffset + 8 * Tags::kGate, 9.0);
  writeAt(s, kParamsOffset + 8 * Tags::kLimiterLevel, 0.0);
  ASSERT_EQ(load(*plug, s), 9976);

  const PlugConfig& config = plug->getConfig();
  for (int t = 0; t < PlugConfig::kNumTexts; ++t) {
    EXPECT_EQ(config.texts[t][1023], '\0');
    EXPECT_EQ(std::strlen(config.texts[t]), 1023u);
  }
  EXPECT_EQ(config.visibleTab, 0.0);  // kept
  EXPECT_EQ(config.scopeDrawMode, 0.0);
  EXPECT_EQ(config.scopeDrawInput, 1.0);
  EXPECT_EQ(config.scopeZoom, 10.0);
  const Rawnfield::Distortion& master = plug->getDistoFx().chains[0].distortion;
  EXPECT_EQ(master.getLutValue(static_cast<unsigned short>(0)), 1.0);
  EXPECT_EQ(master.getLutValue(static_cast<unsigned short>(1)), 0.0);
  EXPECT_EQ(plug->GetParam(Tags::kGate)->Value(), 1.0);
  EXPECT_EQ(plug->GetParam(Tags::kLimiterLevel)->Value(), 0.003981071705534);
}

// The high-quality filter's NaN travels through a chunk both ways, also back
// over a number.
TEST(StateChunk, HighQualityFilterNaNRoundTrips) {
  auto plug = makeEffect();
  const std::string withNaN = stateOf(*plug);
  EXPECT_TRUE(std::isnan(readAt<double>(withNaN, kParamsOffset + 8 * Tags::kHqFilter)));
  setParam(*plug, Tags::kHqFilter, 1.0);
  ASSERT_EQ(load(*plug, withNaN), 9976);
  EXPECT_TRUE(std::isnan(plug->GetParam(Tags::kHqFilter)->Value()));
  EXPECT_TRUE(std::isnan(plug->getProgram().hqFilter));
  EXPECT_TRUE(sameBytes(stateOf(*plug), withNaN));
}

// Restoring a preset changes the sound only: the visible page, the scope
// settings and the remembered files stay.
TEST(StateChunk, RestoringAPresetKeepsTheLiveConfiguration) {
  auto plug = makeEffect();
  ASSERT_EQ(load(*plug, editedState(*plug)), 9976);
  ASSERT_TRUE(plug->RestorePreset(7));
  const PlugConfig& config = plug->getConfig();
  EXPECT_EQ(config.visibleTab, 2.0);
  EXPECT_EQ(config.scopeZoom, 250.0);
  EXPECT_STREQ(config.getText(PlugConfig::kLastProgramFile), "/some/where/prog.txt");
  EXPECT_STREQ(plug->GetPresetName(7), plug->GetPreset(7)->mName);
  // The preset's own values did arrive.
  Rawnfield::HarshbloomProgram expected = Rawnfield::HarshbloomProgram::getFactoryPrograms()[7];
  EXPECT_EQ(plug->GetParam(Tags::kDistortion)->Value(),
            expected.getParameterValue(Tags::kDistortion));
  // The same chunk given as a state is a session: its configuration comes
  // with it.
  ByteChunk same;
  same.PutChunk(&plug->GetPreset(7)->mChunk);
  ASSERT_EQ(plug->UnserializeState(&same, 0), 9976);
  EXPECT_STRNE(plug->getConfig().getText(PlugConfig::kLastProgramFile), "/some/where/prog.txt");
  EXPECT_NE(plug->getConfig().scopeZoom, 250.0);
}

TEST(StateChunk, CompareStateReadsTheCurveThenTheParameters) {
  auto plug = makeEffect();
  const std::string s = stateOf(*plug);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(s.data());
  // The high-quality filter's NaN never compares equal, so give it a value.
  setParam(*plug, Tags::kHqFilter, 0.0);
  std::string same = stateOf(*plug);
  const unsigned char* cur = reinterpret_cast<const unsigned char*>(same.data());
  EXPECT_TRUE(plug->CompareState(cur, static_cast<int>(kCurveOffset)));
  setParam(*plug, Tags::kVolume, 0.2);
  EXPECT_FALSE(plug->CompareState(cur, static_cast<int>(kCurveOffset)));
  EXPECT_FALSE(plug->CompareState(data, static_cast<int>(kCurveOffset)));
}

namespace {

std::string fileBytes(const std::string& name) {
  std::ifstream in(std::string(HB_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The count field holds 597; 0.4.0 wrote it with a version in its high 16
// bits, which reads as 597. Any other count, a version of 0.4.0's form with
// another number of values, or another version, is refused, with the state
// as it was; an accepted one saves back with 597.
TEST(StateChunk, OnlyTheCountOf597IsTaken) {
  auto writer = makeEffect();
  const std::string edited = editedState(*writer);
  const struct {
    const char* what;
    int32_t count;
    bool taken;
  } cases[] = {
      {"597", 597, true},
      {"0.4.0's form", kVersionedCount, true},
      {"596", 596, false},
      {"598", 598, false},
      {"a version with 84 parameters", 2 << 16 | 596, false},
      {"a version with 86 parameters", 2 << 16 | 598, false},
      {"version 1", 1 << 16 | 597, false},
      {"version 3", 3 << 16 | 597, false},
      {"negative", -597, false},
      {"zero", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string chunk = edited;
    writeAt<int32_t>(chunk, kCountOffset, c.count);
    // Room for whatever the count might claim.
    chunk += std::string(16, '\0');
    auto plug = makeEffect();
    const std::string before = stateOf(*plug);
    HarshbloomState read;
    std::string why;
    size_t used = 0;
    EXPECT_EQ(read.read(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size(), &used,
                        &why),
              c.taken)
        << why;
    if (!c.taken) {
      EXPECT_EQ(why, "it says it holds " + std::to_string(c.count) + " values, not 597");
      EXPECT_EQ(load(*plug, chunk), -1);
      EXPECT_TRUE(sameBytes(stateOf(*plug), before));
      continue;
    }
    EXPECT_EQ(used, 9976u);
    EXPECT_EQ(read.versionedCount, c.count == kVersionedCount);
    ASSERT_EQ(load(*plug, chunk), 9976);
    EXPECT_TRUE(sameBytes(stateOf(*plug), edited));
  }
}

// The chunk's numbers are little-endian whatever the machine: the bytes of
// a state are fixed.
TEST(StateChunk, NumbersAreLittleEndian) {
  auto plug = makeEffect();
  setParam(*plug, Tags::kVolume, 0.3);  // 0x3FD3333333333333
  const std::string s = stateOf(*plug);
  const auto bytesAt = [&s](size_t at, size_t n) { return s.substr(at, n); };
  EXPECT_EQ(bytesAt(0, 4), std::string("\x48\x14\x00\x00", 4));  // 5192
  EXPECT_EQ(bytesAt(kCountOffset, 4), std::string("\x55\x02\x00\x00", 4));
  EXPECT_EQ(bytesAt(kParamsOffset + 8 * Tags::kVolume, 8),
            std::string("\x33\x33\x33\x33\x33\x33\xd3\x3f", 8));
  EXPECT_EQ(bytesAt(kZoomOffset, 8), std::string("\x00\x00\x00\x00\x00\x00\x59\x40", 8));  // 100
}

// What a state that cannot be read says, and that it leaves the program as
// it was.
TEST(StateChunk, ARefusedStateSaysWhy) {
  auto writer = makeEffect();
  const std::string good = editedState(*writer);
  std::string nan = good;
  writeAt(nan, kParamsOffset + 8 * Tags::kPan, std::nan(""));
  // A reserved parameter's row has no name of its own.
  std::string reservedNan = good;
  writeAt(reservedNan, kParamsOffset + 8 * (HarshbloomParams::kFirstReserved + 5), std::nan(""));
  std::string marker = good;
  writeAt<int32_t>(marker, 0, 5191);
  const struct {
    const char* what;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"empty", "", "it is 0 bytes long, shorter than a state's head (5200 bytes)"},
      {"not a state", marker, "it does not begin as a Harshbloom state does"},
      {"cut", good.substr(0, 9000), "it ends after 9000 bytes of the 9976 bytes it says it holds"},
      {"a NaN", nan, "its value of \"Output Stereo Panning\" is not a number"},
      {"a NaN in a reserved parameter", reservedNan,
       "its value of \"Reserved Parameter 05\" is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HarshbloomState state;
    state.values[0] = 0.125;
    std::string why;
    size_t used = 7;
    EXPECT_FALSE(state.read(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                            &used, &why));
    EXPECT_EQ(why, c.said);
    EXPECT_EQ(used, 7u);
    EXPECT_EQ(state.values[0], 0.125);
  }
}

// States saved by 0.2.0 (kept as files) read exactly as that release read
// them: saved again they are the same bytes. One is a factory preset as that version's effect
// saved it, one the preset slot it stored, one a program with a curve of its
// own, changed values and another page and zoom.
TEST(StateChunk, StatesOfTheVersionBeforeReadTheSame) {
  for (const char* file : {"state-0.2.0-preset-37.bin", "preset-slot-0.2.0-37.bin",
                           "state-0.2.0-edited.bin"}) {
    SCOPED_TRACE(file);
    const std::string old = fileBytes(file);
    ASSERT_EQ(old.size(), 9976u);
    ASSERT_EQ(readAt<int32_t>(old, kCountOffset), 597);
    auto plug = makeEffect();
    ASSERT_EQ(load(*plug, old), 9976);
    EXPECT_TRUE(sameBytes(stateOf(*plug), old));
  }
  // The factory preset's: the program this build's preset 37 is.
  auto plug = makeEffect();
  auto preset = makeEffect();
  ASSERT_TRUE(preset->RestorePreset(37));
  ASSERT_EQ(load(*plug, fileBytes("state-0.2.0-preset-37.bin")), 9976);
  EXPECT_TRUE(sameBytes(stateOf(*plug), stateOf(*preset)));
  const std::string slot = fileBytes("preset-slot-0.2.0-37.bin");
  const ByteChunk& own = preset->GetPreset(37)->mChunk;
  const std::string ownSlot(reinterpret_cast<const char*>(own.GetBytes()), own.Size());
  EXPECT_TRUE(sameBytes(ownSlot, slot));
}

// The quality travels in the configuration's first spare text: written as
// "Quality=Alias-free" only in Alias-free (a Classic state is byte for byte
// what it was), read back into the instance; a state without it (an older
// release's, or one with another text there) opens in Classic, and a
// Classic instance leaves another text there as it found it.
TEST(StateChunk, QualityTravelsInTheFirstSpareText) {
  auto plug = makeEffect();
  const std::string classic = stateOf(*plug);
  plug->setQuality(HarshbloomEngine::kAliasFree);
  const std::string aliasFree = stateOf(*plug);
  const size_t spare = kTextsOffset + 1024 * 3;
  EXPECT_EQ(std::string(aliasFree.data() + spare), "Quality=Alias-free");
  std::string same = aliasFree;
  std::memset(&same[spare], 0, 1024);
  EXPECT_EQ(same, classic);

  auto other = makeEffect();
  ASSERT_GT(load(*other, aliasFree), 0);
  EXPECT_EQ(other->quality(), HarshbloomEngine::kAliasFree);
  ASSERT_GT(load(*other, classic), 0);
  EXPECT_EQ(other->quality(), HarshbloomEngine::kClassic);
  std::string foreign = classic;
  std::memcpy(&foreign[spare], "Quality=alias-free", 18);
  ASSERT_GT(load(*other, foreign), 0);
  EXPECT_EQ(other->quality(), HarshbloomEngine::kClassic);
  EXPECT_EQ(stateOf(*other), foreign);
}

// A value from a stored program or state is taken the same way by every
// host: within its parameter's range, and a NaN (which no parameter but the
// high-quality filter holds) is the parameter's default, not whatever the
// live program had there.
TEST(StoredValues, AreKeptWithinRangeAndANaNIsTheDefault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int i = 0; i < HarshbloomState::kNumParams; ++i) {
    SCOPED_TRACE(i);
    const HarshbloomParams::Row* row = HarshbloomParams::row(i);
    ASSERT_NE(row, nullptr);
    const double mid = (row->min + row->max) / 2;
    const struct {
      double in, want;
    } cases[] = {{mid, mid}, {row->min - 1, row->min}, {row->max + 1, row->max},
                 {-inf, row->min},  {inf, row->max}};
    for (const auto& c : cases) EXPECT_EQ(HarshbloomState::storedValue(i, c.in), c.want) << c.in;
    if (i == Tags::kHqFilter)
      EXPECT_TRUE(std::isnan(HarshbloomState::storedValue(i, nan)));
    else
      EXPECT_EQ(HarshbloomState::storedValue(i, nan), HarshbloomState::defaults()[i]);
  }
  // The standalone's effect, set to another program first, takes a state
  // with a NaN value as the plug-in does: the default.
  auto plug = makeEffect();
  setParam(*plug, Tags::kGate, 0.5);
  HarshbloomState state;
  state.values[Tags::kGate] = nan;
  plug->takeState(state, Harshbloom::kProgramOnly, Harshbloom::kAtOnce);
  EXPECT_EQ(plug->GetParam(Tags::kGate)->Value(), HarshbloomState::defaults()[Tags::kGate]);
}
