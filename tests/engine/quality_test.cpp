// The Alias-free quality against Classic, measured on the output: the
// aliasing of tones through distorting programs, the small-signal response
// and the harmonics at every rate against 44.1 kHz, the latency it reports
// against the delay an impulse takes, and the dry/wet mix flat with the
// wet path delayed by the oversampled passes. Classic's own sound is held
// by the stored-reference tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "HalfbandOversampler.h"
#include "alias_measure.h"
#include "alloc_hook.h"
#include "programs/ParameterTags.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;
using AliasMeasure::Response;

// ---------------------------------------------------------------------------
// Aliasing: the largest component off every harmonic, in dBc, of a -6 dBFS
// sine. `bound` is what Alias-free must stay below (the goal less a margin
// where the goal is met; the level reached plus a margin where it is not
// yet, so that nothing slips back); Classic must be at least `gain` dB
// worse.

struct AliasCase {
  int program;
  double hz, rate, bound, gain;
};

void PrintTo(const AliasCase& c, std::ostream* os) {
  *os << "program " << c.program << " " << c.hz << " Hz at " << c.rate;
}

class Aliasing : public ::testing::TestWithParam<AliasCase> {};

TEST_P(Aliasing, AliasFreeStaysBelowItsBoundAndFarBelowClassic) {
  const AliasCase& c = GetParam();
  const AliasMeasure::ToneResult af =
      AliasMeasure::tone(c.program, HarshbloomEngine::kAliasFree, c.rate, c.hz);
  const AliasMeasure::ToneResult classic =
      AliasMeasure::tone(c.program, HarshbloomEngine::kClassic, c.rate, c.hz);
  std::printf("program %02d %5.0f Hz %6.0f: Classic %6.1f dBc, Alias-free %6.1f dBc (at %5.0f Hz)\n",
              c.program, c.hz, c.rate, classic.aliasDbc, af.aliasDbc, af.aliasHz);
  EXPECT_LT(af.aliasDbc, c.bound) << "largest alias at " << af.aliasHz << " Hz";
  EXPECT_LT(af.aliasDbc, classic.aliasDbc - c.gain);
}

// Goals: -60 dBc at 997 and 4999 Hz, -55 at 8999, -45 at 14999.
const AliasCase kAliasCases[] = {
    // The goals met, with a margin of 2 dB. Program 63's 997 Hz holds the
    // last passes' steeper way down: its 23rd harmonic (22.9 kHz) would
    // otherwise fold back to 21.2 kHz through the first filter's edge.
    {7, 997, 44100, -62, 15}, {7, 4999, 44100, -62, 15}, {7, 8999, 44100, -57, 15},
    {7, 14999, 44100, -47, 15}, {7, 997, 48000, -62, 15}, {7, 4999, 48000, -62, 15},
    {7, 8999, 48000, -57, 15}, {7, 14999, 48000, -47, 15},
    {14, 997, 44100, -62, 15}, {14, 4999, 44100, -62, 15}, {14, 8999, 44100, -57, 15},
    {14, 14999, 44100, -47, 15}, {14, 997, 48000, -62, 15}, {14, 4999, 48000, -62, 15},
    {14, 8999, 48000, -57, 15}, {14, 14999, 48000, -47, 15},
    {63, 997, 44100, -62, 15}, {63, 4999, 44100, -62, 15}, {63, 8999, 44100, -57, 15},
    {63, 14999, 44100, -47, 15}, {63, 997, 48000, -62, 15}, {63, 4999, 48000, -62, 15},
    {63, 8999, 48000, -57, 15}, {63, 14999, 48000, -47, 15},
};
INSTANTIATE_TEST_SUITE_P(Programs, Aliasing, ::testing::ValuesIn(kAliasCases));

// ---------------------------------------------------------------------------
// The same program at every rate: its small-signal response from 20 Hz to
// 16 kHz within 1 dB of 44.1 kHz's, and the harmonics of a loud tone
// within 1 dB of 44.1 kHz's.

const double kRates[] = {48000, 88200, 96000, 176400, 192000};
const std::vector<double> kProbe = {20, 45, 100, 220, 500, 1000, 2200, 4700, 8000, 10000, 12500, 16000};

Response responseAt(int program, int quality, double rate) {
  HarshbloomEngine e;
  e.setQuality(quality);
  AliasMeasure::take(e, program);
  e.prepare(rate, 512);
  return AliasMeasure::smallSignal(e, rate, kProbe, -70.0);
}

class SameAtEveryRate : public ::testing::TestWithParam<int> {};

TEST_P(SameAtEveryRate, SmallSignalResponseWithinOneDecibelOf44k) {
  const int program = GetParam();
  const Response base = responseAt(program, HarshbloomEngine::kAliasFree, 44100);
  for (double rate : kRates) {
    const Response r = responseAt(program, HarshbloomEngine::kAliasFree, rate);
    double worst = 0.0;
    for (size_t i = 0; i < kProbe.size(); ++i) {
      if (base.db[i] < -100.0) continue;  // a gate closed on the quiet probe
      EXPECT_NEAR(r.db[i], base.db[i], 1.0)
          << "program " << program << " at " << rate << " Hz, " << kProbe[i] << " Hz";
      worst = std::max(worst, std::fabs(r.db[i] - base.db[i]));
    }
    std::printf("program %02d at %6.0f: largest difference from 44.1 kHz %.2f dB\n", program, rate,
                worst);
  }
}

// Classic, for contrast, moves by several dB with the rate on the first
// of these programs (its filter stage's low-pass is designed at the rate).
TEST(SameAtEveryRate, ClassicMovesWithTheRate) {
  const Response a = responseAt(0, HarshbloomEngine::kClassic, 44100);
  const Response b = responseAt(0, HarshbloomEngine::kClassic, 96000);
  const size_t at10k = 9;
  EXPECT_GT(std::fabs(a.db[at10k] - b.db[at10k]), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Programs, SameAtEveryRate, ::testing::Values(0, 7, 14, 17, 40, 63));

TEST(SameAtEveryRate, HarmonicsWithinOneDecibelOf44k) {
  const AliasMeasure::ToneResult base = AliasMeasure::tone(7, HarshbloomEngine::kAliasFree, 44100, 997);
  for (double rate : kRates) {
    const AliasMeasure::ToneResult r = AliasMeasure::tone(7, HarshbloomEngine::kAliasFree, rate, 997);
    for (size_t k = 0; k < base.harmonicDbc.size() && k < r.harmonicDbc.size(); ++k) {
      // Harmonics above 20 kHz lie in the rate converters' transition band.
      if (base.harmonicDbc[k] < -60.0 || (k + 2) * 997.0 > 20000.0) continue;
      EXPECT_NEAR(r.harmonicDbc[k], base.harmonicDbc[k], 1.0)
          << "harmonic " << k + 2 << " at " << rate << " Hz";
    }
  }
}

// ---------------------------------------------------------------------------
// Latency and the mix. A chain that only delays: every shaping stage, the
// filters and the equalisers off.

void transparent(HarshbloomEngine& e) {
  AliasMeasure::take(e, 0);
  for (int t : {Tags::kInputSaturation, Tags::kFilterOnOff, Tags::kEqOnOff, Tags::kDistortionOnOff,
                Tags::kDistortion, Tags::kDynShaper, Tags::kSubBandProcOnOff, Tags::kSaturation,
                Tags::kLimiterMode})
    e.setValue(t, 0.0);
}

// Where an impulse comes out, and its height there.
struct Peak {
  int at;
  double height;
};

Peak impulseThrough(int quality, double rate, bool limiter, int* reported) {
  HarshbloomEngine e;
  e.setQuality(quality);
  transparent(e);
  if (limiter) {
    e.setValue(Tags::kLimiterMode, 1.0);
    e.setValue(Tags::kLimiterLevel, 1.0);
  }
  const int block = 4096;
  e.prepare(rate, block);
  std::vector<double> in(block, 0.0), l(block), r(block);
  for (int b = 0; b < static_cast<int>(rate) / block + 1; ++b)
    e.process(in.data(), in.data(), l.data(), r.data(), block);
  in[0] = 0.25;
  e.process(in.data(), in.data(), l.data(), r.data(), block);
  int best = 0;
  for (int i = 1; i < block; ++i)
    if (std::fabs(l[static_cast<size_t>(i)]) > std::fabs(l[static_cast<size_t>(best)])) best = i;
  *reported = e.latencyFrames();
  return {best, l[static_cast<size_t>(best)]};
}

class Latency : public ::testing::TestWithParam<double> {};

// The output sweep and the constant-offset filter stay on: their phase
// moves the peak by a fraction of a frame, alike in both qualities, so the
// delay Alias-free adds is the distance between the two peaks.
TEST_P(Latency, ReportedEqualsTheDelayAnImpulseTakes) {
  const double rate = GetParam();
  for (bool limiter : {false, true}) {
    int classicReported = -1, reported = -1;
    const Peak classic = impulseThrough(HarshbloomEngine::kClassic, rate, limiter, &classicReported);
    const Peak af = impulseThrough(HarshbloomEngine::kAliasFree, rate, limiter, &reported);
    std::printf("%6.0f Hz, limiter %s: latency %d frames (%.2f ms)\n", rate, limiter ? "on" : "off",
                reported, 1000.0 * reported / rate);
    EXPECT_EQ(classicReported, 0);
    EXPECT_EQ(af.at - classic.at, reported) << "limiter " << limiter;
    // The impulse band-limited to about 21 kHz: at most the sinc's peak,
    // and a clear peak, not a ripple.
    const double sincPeak = 0.25 * std::min(1.0, 2.0 * 21025.0 / rate);
    EXPECT_GT(af.height, 0.8 * sincPeak);
    EXPECT_LT(af.height, 1.05 * 0.25);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, Latency, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(Latency, ClassicReportsWhatItAlwaysDid) {
  HarshbloomEngine e;
  transparent(e);
  e.prepare(48000, 256);
  EXPECT_EQ(e.latencyFrames(), 0);
  e.setQuality(HarshbloomEngine::kAliasFree);
  EXPECT_GT(e.latencyFrames(), 0);
  e.setQuality(HarshbloomEngine::kClassic);
  EXPECT_EQ(e.latencyFrames(), 0);
}

struct MixCase {
  double rate, mix;
};

class DryWet : public ::testing::TestWithParam<MixCase> {};

TEST_P(DryWet, FlatWithinHalfADecibelTo20k) {
  const MixCase& c = GetParam();
  HarshbloomEngine e;
  e.setQuality(HarshbloomEngine::kAliasFree);
  transparent(e);
  e.setValue(Tags::kDryWet, c.mix);
  e.prepare(c.rate, 512);
  const std::vector<double> freqs = {40, 100, 1000, 5000, 10000, 15000, 18000, 19000, 20000};
  const Response r = AliasMeasure::smallSignal(e, c.rate, freqs, -30.0);
  for (size_t i = 0; i < freqs.size(); ++i)
    EXPECT_NEAR(r.db[i], 0.0, 0.5) << freqs[i] << " Hz at mix " << c.mix;
}

// The sub band's path runs beside the drive and shape passes, delayed as
// much: with the sub band on (and nothing distorting), its split and the
// distorted band add up in Alias-free as in Classic; a path a frame out of
// step would comb around the split.
TEST(SubBand, InStepWithTheDistortedBand) {
  const std::vector<double> freqs = {40, 70, 100, 150, 200, 300, 500, 1000, 5000, 15000};
  Response r[2];
  for (int q : {HarshbloomEngine::kClassic, HarshbloomEngine::kAliasFree}) {
    HarshbloomEngine e;
    e.setQuality(q);
    transparent(e);
    e.setValue(Tags::kSubBandProcOnOff, 1.0);
    e.prepare(44100, 512);
    r[q] = AliasMeasure::smallSignal(e, 44100, freqs, -30.0);
  }
  for (size_t i = 0; i < freqs.size(); ++i)
    EXPECT_NEAR(r[1].db[i], r[0].db[i], 0.3) << freqs[i] << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Mixes, DryWet,
                         ::testing::Values(MixCase{44100, 0.0}, MixCase{44100, 0.5},
                                           MixCase{44100, 1.0}, MixCase{48000, 0.3},
                                           MixCase{48000, 0.5}, MixCase{96000, 0.5}));

}  // namespace

namespace {

// Switching the quality and starting afresh allocate nothing, prepared at
// a rate that runs behind the rate converters and at 44.1 kHz; the blocks
// in between neither.
TEST(QualitySwitch, SwitchResetAndBlocksAllocateNothing) {
  for (double rate : {48000.0, 44100.0}) {
    HarshbloomEngine e;
    AliasMeasure::take(e, 63);
    e.prepare(rate, 256);
    std::vector<double> in(256), l(256), r(256);
    for (int i = 0; i < 256; ++i) in[static_cast<size_t>(i)] = 0.5 * std::sin(0.05 * i);
    e.process(in.data(), in.data(), l.data(), r.data(), 256);
    // Alias-free's rooms are made when it is first asked for, off the
    // blocks' path: from then on nothing allocates.
    EXPECT_FALSE(e.aliasFreeReady());
    e.readyAliasFree();
    ASSERT_TRUE(e.aliasFreeReady());
    AllocationCounter counter;
    for (int q : {1, 0, 1}) {
      e.setQuality(q);
      for (int b = 0; b < 8; ++b) e.process(in.data(), in.data(), l.data(), r.data(), 256);
      e.reset();
      e.process(in.data(), in.data(), l.data(), r.data(), 256);
    }
    EXPECT_EQ(counter.count(), 0) << rate;
    for (double v : l) EXPECT_TRUE(std::isfinite(v));
  }
}

// A pass with nothing in it is a plain delay of delayFrames(): a 1 kHz
// tone comes out as it went in, that many frames later, also where a pass
// of fewer octaves is made as late as a deeper one (its extra delay longer
// than some of the pieces), through blocks longer than a piece.
struct PassCase {
  int stages, minDelayStages, piece, block;
  double downStop;  // Hz, 0 for the way up's edge
};

class PassDelay : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassDelay, ToneComesOutDelayedByTheReportedFrames) {
  const PassCase& c = GetParam();
  Rawnfield::HalfbandOversampler o;
  const int minDelay =
      c.minDelayStages ? Rawnfield::HalfbandOversampler::delayFor(c.minDelayStages) : 0;
  o.prepare(c.stages, c.piece, 100.0, minDelay, c.downStop);
  const int d = o.delayFrames();
  EXPECT_EQ(d, std::max(minDelay, Rawnfield::HalfbandOversampler::delayFor(c.stages, 100.0, c.downStop)));
  const int total = 4000;
  std::vector<double> in(total), l(total), r(total);
  for (int i = 0; i < total; ++i)
    in[static_cast<size_t>(i)] = 0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * i / 44100.0);
  for (int at = 0; at < total; at += c.block) {
    const int n = std::min(c.block, total - at);
    std::copy(in.begin() + at, in.begin() + at + n, l.begin() + at);
    std::copy(in.begin() + at, in.begin() + at + n, r.begin() + at);
    double* io[2] = {l.data() + at, r.data() + at};
    o.run(io, n, [](double**, int) {});
  }
  double worst = 0.0;
  for (int i = 1000; i < total; ++i)
    worst = std::max({worst, std::fabs(l[static_cast<size_t>(i)] - in[static_cast<size_t>(i - d)]),
                      std::fabs(r[static_cast<size_t>(i)] - in[static_cast<size_t>(i - d)])});
  EXPECT_LT(worst, 1e-4) << "delay " << d;
}

INSTANTIATE_TEST_SUITE_P(Designs, PassDelay,
                         ::testing::Values(PassCase{3, 0, 64, 256, 0.0}, PassCase{2, 0, 64, 100, 0.0},
                                           PassCase{2, 3, 64, 256, 0.0}, PassCase{2, 3, 1, 7, 0.0},
                                           PassCase{1, 3, 2, 5, 0.0}, PassCase{3, 3, 3, 3, 0.0},
                                           PassCase{2, 0, 64, 256, 22900.0},
                                           PassCase{3, 0, 5, 9, 22600.0}));

// A tone a stage makes at 23.2 kHz (44.1 kHz base) folds back to 20.9 kHz
// on the way down: through the usual edge in part, through a steeper one
// below the stop band's 80 dB.
TEST(PassWayDown, SteeperEdgeStopsWhatWouldFold) {
  for (double stop : {0.0, 22900.0}) {
    Rawnfield::HalfbandOversampler o;
    o.prepare(2, 64, 80.0, 0, stop);
    const int total = 4096;
    std::vector<double> l(total, 0.0), r(total, 0.0);
    long at = 0;
    for (int b = 0; b < total; b += 64) {
      double* io[2] = {l.data() + b, r.data() + b};
      o.run(io, 64, [&at](double** up, int m) {
        for (int i = 0; i < m; ++i, ++at)
          up[0][i] = up[1][i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 23200.0 * at / (4 * 44100.0));
      });
    }
    double peak = 0.0;
    for (int i = 1024; i < total; ++i) peak = std::max(peak, std::fabs(l[static_cast<size_t>(i)]));
    const double db = 20.0 * std::log10(std::max(peak / 0.5, 1e-12));
    if (stop == 0.0)
      EXPECT_GT(db, -60.0);
    else
      EXPECT_LT(db, -78.0);
  }
}

// Switching the quality while a steady tone plays: the output the host got
// last fades out, the chain with its new quality fades in once its delay
// has passed. No step at the switch larger than the tone's own steps
// (either quality's, with a margin), and the tone back at its level after.
// A program change has the same fades inside the chain: in Alias-free the
// new program's input reaches the output only after the passes' delay,
// which its fade-in waits for.
struct SwitchCase {
  int program;  // -1: nothing that distorts (a click stands out most)
  double rate;
  int from, to;
  bool programChange;  // a change made on the blocks' thread, not a switch
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << "program " << c.program << " at " << c.rate << ", quality " << c.from << " to " << c.to
      << (c.programChange ? ", program change" : "");
}

class QualitySwitchFade : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(QualitySwitchFade, NoStepAtTheSwitch) {
  const SwitchCase& c = GetParam();
  HarshbloomEngine e;
  e.setQuality(c.from);
  if (c.program < 0)
    transparent(e);
  else
    AliasMeasure::take(e, c.program);
  const int block = 256;
  e.prepare(c.rate, block);
  std::vector<double> in(block), l(block), r(block), before, after;
  long at = 0;
  const auto play = [&](int blocks, std::vector<double>* keep) {
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < block; ++i, ++at)
        in[static_cast<size_t>(i)] = 0.25 * std::sin(2.0 * 3.141592653589793 * 997.0 * at / c.rate);
      e.process(in.data(), in.data(), l.data(), r.data(), block);
      keep->insert(keep->end(), l.begin(), l.end());
    }
  };
  const int second = static_cast<int>(c.rate) / block;
  play(second, &before);
  if (c.programChange) {
    // As the hosts change programs: the chain lent between two blocks.
    ASSERT_TRUE(e.lend());
    ASSERT_TRUE(e.claim());
    e.setValue(Tags::kDryWet, 1.0);
    e.settleLent();
  } else {
    e.setQuality(c.to);
  }
  play(second / 2, &after);
  const auto largestStep = [](const std::vector<double>& v, size_t from, size_t to) {
    double step = 0.0;
    for (size_t i = from + 1; i < to; ++i) step = std::max(step, std::fabs(v[i] - v[i - 1]));
    return step;
  };
  const auto rms = [](const std::vector<double>& v, size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i) sum += v[i] * v[i];
    return std::sqrt(sum / static_cast<double>(v.size() - from));
  };
  const size_t tail = static_cast<size_t>(c.rate / 10);
  const double steadyOld = largestStep(before, before.size() - tail, before.size());
  const double steadyNew = largestStep(after, after.size() - tail, after.size());
  std::vector<double> joined(before.end() - 1, before.end());
  joined.insert(joined.end(), after.begin(), after.end());
  const double atSwitch = largestStep(joined, 0, joined.size());
  EXPECT_LE(atSwitch, 1.25 * std::max(steadyOld, steadyNew))
      << "steady steps " << steadyOld << " before, " << steadyNew << " after";
  EXPECT_NEAR(20.0 * std::log10(rms(after, after.size() - tail) / rms(before, before.size() - tail)),
              0.0, c.program < 0 ? 0.5 : 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, QualitySwitchFade,
    ::testing::Values(SwitchCase{-1, 44100, 0, 1, false}, SwitchCase{-1, 44100, 1, 0, false},
                      SwitchCase{-1, 48000, 0, 1, false}, SwitchCase{-1, 48000, 1, 0, false},
                      SwitchCase{-1, 96000, 0, 1, false}, SwitchCase{-1, 96000, 1, 0, false},
                      SwitchCase{14, 44100, 1, 0, false}, SwitchCase{-1, 44100, 1, 1, true},
                      SwitchCase{-1, 48000, 1, 1, true}, SwitchCase{-1, 44100, 0, 0, true}));

}  // namespace

namespace {

// Alias-free's rooms made at any moment (before the engine is prepared, on
// their own after it, or by the switch itself): the same sound, bit for
// bit, as they all prepare the same passes and converters.
enum class Readied { kBeforePrepare, kAfterPrepare, kBySwitch };

std::vector<double> aliasFreeRun(Readied how, double rate) {
  HarshbloomEngine e;
  AliasMeasure::take(e, 63);
  if (how == Readied::kBeforePrepare) e.setQuality(HarshbloomEngine::kAliasFree);
  e.prepare(rate, 512);
  if (how == Readied::kAfterPrepare) e.readyAliasFree();
  e.setQuality(HarshbloomEngine::kAliasFree);
  e.reset();
  std::vector<double> in(512), l(512), r(512), out;
  for (int b = 0; b < 12; ++b) {
    for (int i = 0; i < 512; ++i) in[static_cast<size_t>(i)] = 0.7 * std::sin(0.031 * (512 * b + i));
    e.process(in.data(), in.data(), l.data(), r.data(), 512);
    out.insert(out.end(), l.begin(), l.end());
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

TEST(QualitySwitch, AliasFreeSoundsTheSameWhenceverItsRoomsWereMade) {
  for (double rate : {44100.0, 48000.0}) {
    const std::vector<double> first = aliasFreeRun(Readied::kBeforePrepare, rate);
    for (Readied how : {Readied::kAfterPrepare, Readied::kBySwitch}) {
      const std::vector<double> other = aliasFreeRun(how, rate);
      ASSERT_EQ(other.size(), first.size());
      size_t differ = 0;
      for (size_t i = 0; i < first.size(); ++i)
        differ += std::memcmp(&first[i], &other[i], sizeof(double)) != 0;
      EXPECT_EQ(differ, 0u) << "rate " << rate << " way " << static_cast<int>(how);
    }
  }
}

}  // namespace
