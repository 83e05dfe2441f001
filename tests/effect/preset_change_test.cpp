// Preset changes while blocks run: silence stays silent through every
// factory preset, and music goes from one preset to the next without a step.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "effect_fixture.h"
#include "temp_dir.h"

namespace {

// -90 dBFS.
const double kSilent = std::pow(10.0, -90.0 / 20.0);

std::unique_ptr<Harshbloom> activeEffect(double rate, int frames) {
  auto plug = makeEffect();
  plug->SetSampleRate(rate);
  plug->SetBlockSize(frames);
  plug->Reset();
  plug->OnActivate(true);
  return plug;
}

// A stereo recording of the effect's output.
struct Take {
  std::vector<double> l, r;
  size_t size() const { return l.size(); }
  void append(const Block& b) {
    l.insert(l.end(), b.l.begin(), b.l.end());
    r.insert(r.end(), b.r.begin(), b.r.end());
  }
  double peak(size_t from, size_t to) const {
    double m = 0.0;
    for (size_t i = from; i < to && i < size(); ++i)
      m = std::max({m, std::fabs(l[i]), std::fabs(r[i])});
    return m;
  }
  // The largest step from one sample to the next in [from, to).
  double jump(size_t from, size_t to) const {
    double m = 0.0;
    for (size_t i = std::max<size_t>(from, 1); i < to && i < size(); ++i)
      m = std::max({m, std::fabs(l[i] - l[i - 1]), std::fabs(r[i] - r[i - 1])});
    return m;
  }
};

// Two tones, 220 Hz left and 330 Hz right, continuing from frame `at`.
Block tones(int n, long at, double rate, double amplitude) {
  Block b(n);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(at + i) / rate;
    b.l[i] = amplitude * std::sin(2.0 * M_PI * 220.0 * t);
    b.r[i] = amplitude * std::sin(2.0 * M_PI * 330.0 * t);
  }
  return b;
}

struct Format {
  double rate;
  int frames;
};

void PrintTo(const Format& f, std::ostream* os) {
  *os << f.rate << " Hz, " << f.frames << " frames";
}

class SilentPresets : public testing::TestWithParam<Format> {};

// Before, silence came out of some changes at up to -8 dBFS: a DC step from
// the new curve through the crossover and the sweep's high-pass, ringing for
// half a second.
TEST_P(SilentPresets, EveryPresetChangeStaysBelowMinus90dB) {
  const Format f = GetParam();
  auto plug = activeEffect(f.rate, f.frames);
  Block silence(f.frames);
  const int blocks = static_cast<int>(0.15 * f.rate / f.frames) + 1;
  double worst = 0.0;
  int worstPreset = -1;
  for (int step = 0; step <= Harshbloom::kNumPresets; ++step) {  // and back to the first
    const int preset = step % Harshbloom::kNumPresets;
    ASSERT_TRUE(plug->RestorePreset(preset));
    Take take;
    for (int b = 0; b < blocks; ++b) take.append(runBlock(*plug, silence));
    const double peak = take.peak(0, take.size());
    if (peak > worst) {
      worst = peak;
      worstPreset = preset;
    }
  }
  EXPECT_LT(worst, kSilent) << "at " << 20.0 * std::log10(worst) << " dBFS after preset "
                            << worstPreset;
}

INSTANTIATE_TEST_SUITE_P(PresetChange, SilentPresets,
                         testing::Values(Format{48000.0, 512}, Format{44100.0, 64}),
                         [](const testing::TestParamInfo<Format>& p) {
                           return std::to_string(static_cast<int>(p.param.rate)) + "Hz_" +
                                  std::to_string(p.param.frames);
                         });

// Music through a change: the output steps no more than the old program or
// the new one do by themselves. Before, the change cut in with a step of up to
// 21 times the programs' own.
TEST(PresetChange, MusicGoesOverWithoutAStep) {
  const double rate = 48000.0;
  const int n = 512;
  const struct { int from, to; } changes[] = {{33, 34}, {88, 89}, {89, 0}, {10, 11}, {25, 26}};
  for (const auto& c : changes) {
    auto plug = activeEffect(rate, n);
    ASSERT_TRUE(plug->RestorePreset(c.from));
    long frame = 0;
    Take take;
    for (int b = 0; b < 60; ++b, frame += n) {
      if (b == 20) {
        ASSERT_TRUE(plug->RestorePreset(c.to));
      }
      Block in = tones(n, frame, rate, 0.5);
      take.append(runBlock(*plug, in));
    }
    const size_t at = 20 * n;
    // The change with its pause is over within 0.17 s.
    const double own = std::max(take.jump(at - 4096, at), take.jump(at + 12288, take.size()));
    EXPECT_LE(take.jump(at, at + 8192), 1.05 * own) << c.from << " to " << c.to;
    // The first sample of the new program takes up where the old one ended.
    EXPECT_EQ(take.l[at], take.l[at - 1]) << c.from << " to " << c.to;
    EXPECT_EQ(take.r[at], take.r[at - 1]) << c.from << " to " << c.to;
  }
}

// A program file loaded while blocks run settles like a preset.
TEST(PresetChange, LoadingAProgramFileStaysSilent) {
  TempDir dir;
  const std::string path = dir.path("loud.txt");
  auto source = makeEffect();
  ASSERT_TRUE(source->RestorePreset(11));  // the loudest change on silence before
  source->saveProgramFile(path);

  auto plug = activeEffect(48000.0, 512);
  ASSERT_TRUE(plug->RestorePreset(10));
  Block silence(512);
  for (int b = 0; b < 20; ++b) runBlock(*plug, silence);
  plug->loadProgramFile(path);
  const int type = Rawnfield::Harshbloom::kDistortionType;
  ASSERT_EQ(plug->GetParam(type)->Value(), source->GetParam(type)->Value());
  Take take;
  for (int b = 0; b < 20; ++b) take.append(runBlock(*plug, silence));
  EXPECT_LT(take.peak(0, take.size()), kSilent);
}

// Loops burning CPU on every core for as long as the fixture lives, so that
// the audio and editor threads are preempted at any instruction.
class BusyMachine : public testing::Test {
 protected:
  void SetUp() override {
    const unsigned cores = std::max(4u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i)
      burners.emplace_back([this] {
        volatile double x = 1.0;
        while (!stop.load(std::memory_order_relaxed)) x = std::sqrt(x + 1.0);
      });
  }
  void TearDown() override {
    stop = true;
    for (std::thread& t : burners) t.join();
  }

  std::atomic<bool> stop{false};
  std::vector<std::thread> burners;
};

// Changes made from this thread as the editor makes them (`change` makes
// the step-th, from 1, and says whether it was taken) while a second thread
// runs blocks as fast as it can, on the tone or on silence: the recording;
// for each change, the frames played when it began and when it returned;
// and for each block, a fingerprint of the parameter values it ran with.
struct SteppedTake {
  Take take;
  std::vector<std::pair<size_t, size_t>> changes;
  std::vector<uint64_t> values;
};

// The values the engine runs with (read on the blocks' thread between two
// blocks, while it is not lent).
uint64_t fingerprint(Harshbloom& plug) {
  uint64_t h = 14695981039346656037ull;
  for (int i = 0; i < plug.NParams(); ++i) {
    const double v = plug.engine().value(i);
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h;
}

constexpr double kRate = 44100.0;
constexpr int kFrames = 64;
constexpr double kToneAmplitude = 0.25, kToneHz = 440.0;

SteppedTake stepThrough(bool tone, int count, const std::function<bool(Harshbloom&, int)>& change) {
  auto plug = activeEffect(kRate, kFrames);
  const size_t between = static_cast<size_t>(0.25 * kRate);
  // The blocks may run this far ahead while a change goes in.
  const size_t ahead = static_cast<size_t>(0.3 * kRate);
  SteppedTake s;
  const size_t capacity = static_cast<size_t>(count + 1) * (between + ahead + kFrames);
  s.take.l.reserve(capacity);
  s.take.r.reserve(capacity);
  s.values.reserve(capacity / kFrames + 1);
  std::atomic<size_t> played{0}, until{between};
  std::atomic<bool> done{false};
  std::thread audio([&] {
    Block in(kFrames);
    long frame = 0;
    while (!done.load()) {
      if (played.load() >= until.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      for (int i = 0; i < kFrames && tone; ++i)
        in.l[i] = in.r[i] =
            kToneAmplitude * std::sin(2.0 * M_PI * kToneHz * static_cast<double>(frame + i) / kRate);
      frame += kFrames;
      // The values the block runs with: while the engine is lent for a
      // change it runs none (it holds its output).
      s.values.push_back(plug->changes().lent() && !s.values.empty() ? s.values.back()
                                                                       : fingerprint(*plug));
      s.take.append(runBlock(*plug, in));
      played.store(s.take.size());
    }
  });
  const auto waitFor = [&](size_t frames) {
    until = frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (played.load() < frames && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    return played.load() >= frames;
  };
  bool ok = waitFor(between);
  for (int step = 1; ok && step <= count; ++step) {
    const size_t from = played.load();
    until = from + ahead;
    ok = change(*plug, step);
    const size_t to = played.load();
    s.changes.emplace_back(from, to);
    ok = ok && waitFor(to + between);
  }
  done = true;
  audio.join();
  EXPECT_TRUE(ok) << "the blocks or the changes stalled after " << s.changes.size() << " changes";
  return s;
}

// Every factory preset in turn, the first last.
SteppedTake stepThroughPresets(bool tone) {
  return stepThrough(tone, Harshbloom::kNumPresets, [](Harshbloom& plug, int step) {
    return plug.RestorePreset(step % Harshbloom::kNumPresets);
  });
}

// Runs of exact zeros on both channels at least `shortest` long in [from, to).
std::vector<std::pair<size_t, size_t>> silences(const Take& t, size_t from, size_t to,
                                                size_t shortest) {
  std::vector<std::pair<size_t, size_t>> runs;
  size_t start = from;
  for (size_t i = from; i <= to && i <= t.size(); ++i) {
    const bool zero = i < to && i < t.size() && t.l[i] == 0.0 && t.r[i] == 0.0;
    if (zero) continue;
    if (i - start >= shortest) runs.emplace_back(start, i);
    start = i + 1;
  }
  return runs;
}

// The second of two changes close together: a preset or a program file
// chosen while the first still fades out or is silent cuts nothing again (the
// fade runs on as it was, and the silence ends once, after the second has
// settled); one chosen while the first fades in starts its fade-out from
// where the fade-in had got to.
TEST(PresetChange, ASecondChangeCloseBehindTheFirst) {
  const int frames = 64;
  const size_t fade = static_cast<size_t>(std::ceil(Harshbloom::kProgramFadeSeconds * kRate));
  const double toneStep = 2.0 * kToneAmplitude * std::sin(M_PI * kToneHz / kRate);
  TempDir dir;
  const std::string file = dir.path("twelve.txt");
  {
    auto source = makeEffect();
    ASSERT_TRUE(source->RestorePreset(12));
    source->saveProgramFile(file);
  }
  enum Second { kNone, kPreset, kProgramFile };
  const int at = 100;  // the block before which the first change comes
  const auto play = [&](Second second, int secondAt) {
    auto plug = activeEffect(kRate, frames);
    EXPECT_TRUE(plug->RestorePreset(10));
    Take take;
    long frame = 0;
    for (int b = 0; b < 260; ++b, frame += frames) {
      if (b == at) {
        EXPECT_TRUE(plug->RestorePreset(11));
      }
      if (b == secondAt && second == kPreset) {
        EXPECT_TRUE(plug->RestorePreset(12));
      }
      if (b == secondAt && second == kProgramFile) plug->loadProgramFile(file);
      Block in = tones(frames, frame, kRate, kToneAmplitude);
      take.append(runBlock(*plug, in));
    }
    return take;
  };
  const Take once = play(kNone, -1);
  const size_t first = static_cast<size_t>(at) * frames;
  const auto onceGaps = silences(once, first, once.size(), fade / 2);
  ASSERT_EQ(onceGaps.size(), 1u);
  // The block in which the first preset is halfway through its fade-in.
  const int inFadeIn = static_cast<int>((onceGaps[0].second + fade / 2) / frames);
  ASSERT_LT(inFadeIn, 150);

  const struct {
    const char* when;
    int secondAt;
    bool cuts;  // the second change starts a fade-out of its own
  } cases[] = {{"in the fade-out", at + 2, false},
               {"in the silence", at + 6, false},
               {"in the fade-in", inFadeIn, true}};
  for (Second second : {kPreset, kProgramFile}) {
    for (const auto& c : cases) {
      const std::string what = std::string(second == kPreset ? "preset " : "program file ") + c.when;
      const Take twice = play(second, c.secondAt);
      const size_t at2 = static_cast<size_t>(c.secondAt) * frames;
      // Up to the second change nothing differs; a first fade-out still
      // running goes on as it was.
      const size_t same = c.cuts ? at2 : std::max(at2, first + fade + 1);
      for (size_t i = 0; i < same; ++i) {
        ASSERT_EQ(twice.l[i], once.l[i]) << what << ", frame " << i;
        ASSERT_EQ(twice.r[i], once.r[i]) << what << ", frame " << i;
      }
      // A new fade-out takes up the last sample and steps no more than the
      // tone does.
      if (c.cuts) {
        EXPECT_EQ(twice.l[at2], twice.l[at2 - 1]) << what;
        EXPECT_EQ(twice.r[at2], twice.r[at2 - 1]) << what;
      }
      EXPECT_LE(twice.jump(at2, at2 + fade + 1), toneStep) << what;
      const auto gaps = silences(twice, first, twice.size(), fade / 2);
      ASSERT_EQ(gaps.size(), c.cuts ? 2u : 1u) << what;
      EXPECT_GE(gaps.back().second, at2 + fade) << what;
      EXPECT_GT(twice.peak(gaps.back().second, twice.size()), 0.1) << what;
    }
  }
}

// The silence lasts as long as the new chain takes to settle, not the
// settling's cap. Before, the check for a settled chain failed on the half
// of a signal the filters' denormal guards leave, and every change took the
// whole cap: 94 ms at 64 frames.
TEST(PresetChange, TheSilenceEndsOnceTheChainHasSettled) {
  const int frames = 64;
  const size_t fade = static_cast<size_t>(std::ceil(Harshbloom::kProgramFadeSeconds * kRate));
  const size_t cap =
      static_cast<size_t>(Harshbloom::kProgramSettleSeconds * kRate / Harshbloom::kProgramSettleSpeed);
  for (int preset : {0, 1}) {  // the one playing, and the next
    auto plug = activeEffect(kRate, frames);
    ASSERT_TRUE(plug->RestorePreset(0));
    Take take;
    long frame = 0;
    for (int b = 0; b < 200; ++b, frame += frames) {
      if (b == 100) {
        ASSERT_TRUE(plug->RestorePreset(preset));
      }
      Block in = tones(frames, frame, kRate, kToneAmplitude);
      take.append(runBlock(*plug, in));
    }
    const size_t at = 100 * frames;
    const auto gaps = silences(take, at, take.size(), fade / 2);
    ASSERT_EQ(gaps.size(), 1u) << "preset " << preset;
    EXPECT_LT(gaps[0].second - gaps[0].first, cap / 3) << "preset " << preset;
    EXPECT_GT(take.peak(gaps[0].second, take.size()), 0.1) << "preset " << preset;
  }
}

using PresetChangesFromTheEditor = BusyMachine;

// Each change of a stepped take on the tone fades the old program out and
// the new one in, with one silence between; `name(c)` names the c-th change.
void expectEachChangeFades(const SteppedTake& s, const std::function<std::string(size_t)>& name) {
  const double toneStep = 2.0 * kToneAmplitude * std::sin(M_PI * kToneHz / kRate);
  const size_t fade = static_cast<size_t>(std::ceil(Harshbloom::kProgramFadeSeconds * kRate));
  // Once the last value is in: settling for at most its cap, the unheard
  // fade length, and a few blocks late.
  const size_t longest = static_cast<size_t>(
      Harshbloom::kProgramSettleSeconds * kRate / Harshbloom::kProgramSettleSpeed + 2 * fade +
      8 * kFrames);
  for (size_t c = 0; c < s.changes.size(); ++c) {
    const std::string what = name(c);
    const size_t from = s.changes[c].first;
    const size_t next = c + 1 < s.changes.size() ? s.changes[c + 1].first : s.take.size();
    const auto gaps = silences(s.take, from, next, fade / 2);
    ASSERT_EQ(gaps.size(), 1u) << what;
    const size_t start = gaps[0].first, end = gaps[0].second;
    // The fade-out begins once the change has begun, and no later than a
    // few blocks after it returned; no block runs with any of its values
    // before (on a busy machine blocks run while they go in).
    EXPECT_GE(start, from + fade) << what;
    const uint64_t oldValues = s.values[from / kFrames - 1];
    for (size_t b = from / kFrames; b < s.values.size() && b * kFrames < start; ++b)
      if (s.values[b] != oldValues) {
        EXPECT_GE(b * kFrames, start - fade) << "a block heard " << what << " before its fade-out";
        break;
      }
    EXPECT_LE(start, s.changes[c].second + 4 * kFrames + fade) << what;
    EXPECT_LE(end, s.changes[c].second + longest) << what;
    // Into the silence: the held output's fade, which takes up the last
    // sample of the old program.
    EXPECT_EQ(s.take.l[start - fade], s.take.l[start - fade - 1]) << what;
    EXPECT_EQ(s.take.r[start - fade], s.take.r[start - fade - 1]) << what;
    EXPECT_LE(s.take.jump(start - fade, start + 1), 4.0 * toneStep) << "fade-out, " << what;
    // Out of it: the first tenth of the fade-in.
    EXPECT_LE(s.take.jump(end, end + fade / 10), 4.0 * toneStep) << "fade-in, " << what;
    EXPECT_GT(s.take.peak(end, next), 0.0) << what;
  }
}

// Before, the early end of the settling never came, and a change whose
// values went in while the blocks had already settled was heard in part and
// then cut to silence without a fade.
TEST_F(PresetChangesFromTheEditor, EveryChangeFadesOutAndIn) {
  const SteppedTake s = stepThroughPresets(true);
  ASSERT_EQ(s.changes.size(), static_cast<size_t>(Harshbloom::kNumPresets));
  expectEachChangeFades(s, [](size_t c) {
    return "change to preset " + std::to_string((c + 1) % Harshbloom::kNumPresets);
  });
}

// Program files loaded as the editor loads them go over like presets.
TEST_F(PresetChangesFromTheEditor, EveryProgramFileLoadFadesOutAndIn) {
  TempDir dir;
  // Some of the slowest to settle and the loudest.
  const int sources[] = {10, 11, 50, 53, 61};
  std::vector<std::string> files;
  for (int preset : sources) {
    auto source = makeEffect();
    ASSERT_TRUE(source->RestorePreset(preset));
    files.push_back(dir.path("preset" + std::to_string(preset) + ".txt"));
    source->saveProgramFile(files.back());
  }
  const int loads = 3 * static_cast<int>(files.size());
  const SteppedTake s = stepThrough(true, loads, [&](Harshbloom& plug, int step) {
    plug.loadProgramFile(files[static_cast<size_t>(step) % files.size()]);
    return true;
  });
  ASSERT_EQ(s.changes.size(), static_cast<size_t>(loads));
  expectEachChangeFades(s, [&](size_t c) {
    return "load of " + files[(c + 1) % files.size()];
  });
}

// A change made as a plug-in host's audio thread makes one: between two
// blocks it takes the configuration in and lends the engine; another thread
// (the host's worker) puts the values in and settles the chain while the
// blocks hold their output. The blocks never touch what that thread
// changes, and the change sounds as one made between blocks (unless the
// other thread is late, when the silence lasts until it is done).
TEST_F(PresetChangesFromTheEditor, AChangeFinishedOnAnotherThreadSoundsAsOneMadeHere) {
  const int frames = 64;
  const int changes[] = {11, 53, 0, 61, 10};
  std::vector<HarshbloomState> states;
  for (int p : changes) {
    auto source = makeEffect();
    ASSERT_TRUE(source->RestorePreset(p));
    states.emplace_back();
    source->captureState(&states.back());
  }
  const int every = 400;  // blocks between two changes
  const int blocks = every * (static_cast<int>(states.size()) + 1);
  // Between blocks, on this thread.
  Take here;
  {
    auto plug = activeEffect(kRate, frames);
    long frame = 0;
    for (int b = 0; b < blocks; ++b, frame += frames) {
      if (b % every == 0 && b > 0)
        plug->takeState(states[static_cast<size_t>(b / every - 1)], Harshbloom::kWholeState,
                        Harshbloom::kProgramChange);
      Block in = tones(frames, frame, kRate, kToneAmplitude);
      here.append(runBlock(*plug, in));
    }
  }
  // Finished on another thread, the blocks running at their pace.
  auto plug = activeEffect(kRate, frames);
  std::atomic<const HarshbloomState*> posted{nullptr};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    while (!done.load()) {
      const HarshbloomState* state = posted.exchange(nullptr);
      if (state) {
        HarshbloomChanges::Program program;
        program.values = state->values;
        program.curve = state->curve;
        plug->changes().prepareLent(program);
      } else
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  // The worker stops however the test ends.
  struct Join {
    std::atomic<bool>& done;
    std::thread& worker;
    ~Join() {
      done = true;
      worker.join();
    }
  } join{done, worker};
  Take there;
  long frame = 0;
  for (int b = 0; b < blocks; ++b, frame += frames) {
    if (b % every == 0 && b > 0) {
      const HarshbloomState& state = states[static_cast<size_t>(b / every - 1)];
      plug->takeConfig(state.config);
      ASSERT_TRUE(plug->changes().lendHere()) << "block " << b;
      posted.store(&state);
      // The worker has its time, however busy the machine (up to ten
      // seconds), as it has in a host between two blocks.
      for (int w = 0; w < 20000 && plug->changes().lent(); ++w)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    Block in = tones(frames, frame, kRate, kToneAmplitude);
    there.append(runBlock(*plug, in));
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  ASSERT_EQ(there.size(), here.size());
  // Until the blocks take a chain back later than the change made here
  // would have had it (the worker had no time on a busy machine), every
  // sample is the same; from then on each change still fades out, is
  // silent once, and fades in without a step.
  const size_t fade = static_cast<size_t>(std::ceil(Harshbloom::kProgramFadeSeconds * kRate));
  const double toneStep = 2.0 * kToneAmplitude * std::sin(M_PI * kToneHz / kRate);
  bool same = true;
  size_t checked = 0;
  for (size_t c = 1; c <= states.size(); ++c) {
    SCOPED_TRACE("change " + std::to_string(c));
    const size_t from = c * every * frames, next = from + every * frames;
    const auto gapsHere = silences(here, from, next, fade / 2);
    const auto gapsThere = silences(there, from, next, fade / 2);
    ASSERT_EQ(gapsHere.size(), 1u);
    ASSERT_EQ(gapsThere.size(), 1u);
    EXPECT_GE(gapsThere[0].second, gapsHere[0].second) << "faded in sooner";
    const size_t until = same && gapsThere[0].second == gapsHere[0].second ? next : gapsThere[0].first;
    for (size_t i = checked; i < until && same; ++i) {
      ASSERT_EQ(there.l[i], here.l[i]) << "frame " << i;
      ASSERT_EQ(there.r[i], here.r[i]) << "frame " << i;
    }
    if (until != next) same = false;
    checked = next;
    EXPECT_LE(there.jump(gapsThere[0].second, gapsThere[0].second + fade / 10), 4.0 * toneStep);
    EXPECT_GT(there.peak(gapsThere[0].second, next), 0.1);
  }
}

TEST_F(PresetChangesFromTheEditor, SilenceStaysSilent) {
  const SteppedTake s = stepThroughPresets(false);
  ASSERT_EQ(s.changes.size(), static_cast<size_t>(Harshbloom::kNumPresets));
  const double peak = s.take.peak(0, s.take.size());
  EXPECT_LT(peak, kSilent) << "at " << 20.0 * std::log10(peak) << " dBFS";
}

}  // namespace
