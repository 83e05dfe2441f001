// Preset changes while blocks run: silence stays silent through every
// factory preset, and music goes from one preset to the next without a step.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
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
  source->SaveProgAsRN(KIT_String(path.c_str()));

  auto plug = activeEffect(48000.0, 512);
  ASSERT_TRUE(plug->RestorePreset(10));
  Block silence(512);
  for (int b = 0; b < 20; ++b) runBlock(*plug, silence);
  plug->LoadProgFromRN(KIT_String(path.c_str()));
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

// Every factory preset in turn, restored from this thread as the editor does
// while a second thread runs blocks on `input` as fast as it can: the
// recording and, for each change, the frames played when it began and when
// it returned.
struct SteppedTake {
  Take take;
  std::vector<std::pair<size_t, size_t>> changes;
};

constexpr double kRate = 44100.0;
constexpr int kFrames = 64;
constexpr double kToneAmplitude = 0.25, kToneHz = 440.0;

SteppedTake stepThroughPresets(bool tone) {
  auto plug = activeEffect(kRate, kFrames);
  const size_t between = static_cast<size_t>(0.25 * kRate);
  // The blocks may run this far ahead while a preset goes in.
  const size_t ahead = static_cast<size_t>(0.3 * kRate);
  SteppedTake s;
  const size_t capacity = (Harshbloom::kNumPresets + 1) * (between + ahead + kFrames);
  s.take.l.reserve(capacity);
  s.take.r.reserve(capacity);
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
  for (int step = 1; ok && step <= Harshbloom::kNumPresets; ++step) {
    const size_t from = played.load();
    until = from + ahead;
    ok = plug->RestorePreset(step % Harshbloom::kNumPresets);
    const size_t to = played.load();
    s.changes.emplace_back(from, to);
    ok = ok && waitFor(to + between);
  }
  done = true;
  audio.join();
  EXPECT_TRUE(ok) << "the blocks or the presets stalled after " << s.changes.size() << " changes";
  return s;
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

// A change while the one before still fades out or is silent cuts nothing
// again: the fade runs on as it was, and the silence ends once, after the
// second preset has settled.
TEST(PresetChange, AChangeWhileTheOneBeforeSettlesStartsNoSecondCut) {
  const int frames = 64;
  const size_t fade = static_cast<size_t>(std::ceil(Harshbloom::kProgramFadeSeconds * kRate));
  const auto play = [&](int secondAfter) {
    auto plug = activeEffect(kRate, frames);
    EXPECT_TRUE(plug->RestorePreset(10));
    Take take;
    long frame = 0;
    for (int b = 0; b < 200; ++b, frame += frames) {
      if (b == 100) {
        EXPECT_TRUE(plug->RestorePreset(11));
      }
      if (secondAfter > 0 && b == 100 + secondAfter) {
        EXPECT_TRUE(plug->RestorePreset(12));
      }
      Block in = tones(frames, frame, kRate, kToneAmplitude);
      take.append(runBlock(*plug, in));
    }
    return take;
  };
  const Take once = play(0);
  const size_t at = 100 * frames;
  for (int secondAfter : {2, 6}) {  // in the fade, in the silence
    const Take twice = play(secondAfter);
    for (size_t i = at; i < at + fade + 1; ++i) {
      ASSERT_EQ(twice.l[i], once.l[i]) << "second change after " << secondAfter << " blocks";
      ASSERT_EQ(twice.r[i], once.r[i]) << "second change after " << secondAfter << " blocks";
    }
    const auto gaps = silences(twice, at, twice.size(), fade / 2);
    ASSERT_EQ(gaps.size(), 1u) << "second change after " << secondAfter << " blocks";
    EXPECT_GE(gaps[0].second, at + static_cast<size_t>(secondAfter * frames) + fade)
        << "second change after " << secondAfter << " blocks";
    EXPECT_GT(twice.peak(gaps[0].second, twice.size()), 0.1);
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

// Before, the early end of the settling never came, and a change whose
// values went in while the blocks had already settled was heard in part and
// then cut to silence without a fade.
TEST_F(PresetChangesFromTheEditor, EveryChangeFadesOutAndIn) {
  const SteppedTake s = stepThroughPresets(true);
  ASSERT_EQ(s.changes.size(), static_cast<size_t>(Harshbloom::kNumPresets));
  const double toneStep = 2.0 * kToneAmplitude * std::sin(M_PI * kToneHz / kRate);
  const size_t fade = static_cast<size_t>(std::ceil(Harshbloom::kProgramFadeSeconds * kRate));
  // Once the last value is in: settling for at most its cap, the unheard
  // fade length, and a few blocks late.
  const size_t longest = static_cast<size_t>(
      Harshbloom::kProgramSettleSeconds * kRate / Harshbloom::kProgramSettleSpeed + 2 * fade +
      8 * kFrames);
  for (size_t c = 0; c < s.changes.size(); ++c) {
    const int preset = static_cast<int>((c + 1) % Harshbloom::kNumPresets);
    const size_t from = s.changes[c].first;
    const size_t next = c + 1 < s.changes.size() ? s.changes[c + 1].first : s.take.size();
    const auto gaps = silences(s.take, from, next, fade / 2);
    ASSERT_EQ(gaps.size(), 1u) << "change to preset " << preset;
    const size_t start = gaps[0].first, end = gaps[0].second;
    EXPECT_LE(start, s.changes[c].second + 4 * kFrames + fade) << "preset " << preset;
    EXPECT_LE(end, s.changes[c].second + longest) << "preset " << preset;
    // Into the silence: the held output's fade, and the step from the last
    // sample of the old program onto it.
    EXPECT_LE(s.take.jump(start - fade, start + 1), 4.0 * toneStep)
        << "fade-out before preset " << preset;
    // Out of it: the first tenth of the fade-in.
    EXPECT_LE(s.take.jump(end, end + fade / 10), 4.0 * toneStep)
        << "fade-in of preset " << preset;
    EXPECT_GT(s.take.peak(end, next), 0.0) << "preset " << preset;
  }
}

TEST_F(PresetChangesFromTheEditor, SilenceStaysSilent) {
  const SteppedTake s = stepThroughPresets(false);
  ASSERT_EQ(s.changes.size(), static_cast<size_t>(Harshbloom::kNumPresets));
  const double peak = s.take.peak(0, s.take.size());
  EXPECT_LT(peak, kSilent) << "at " << 20.0 * std::log10(peak) << " dBFS";
}

}  // namespace
