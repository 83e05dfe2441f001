// The end of the chain as a listener meets it: moving the limiter's level
// never lets a burst through, and no program leaves a constant offset on
// its output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DcBlocker.h"
#include "HarshbloomEngine.h"
#include "HarshbloomPrograms.h"
#include "programs/ParameterTags.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;

double fromDb(double db) { return std::pow(10.0, db / 20.0); }
double toDb(double x) { return 20.0 * std::log10(std::max(x, 1e-300)); }

void take(HarshbloomEngine& e, int program) {
  const HarshbloomState* s = HarshbloomPrograms::factory(program);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < HarshbloomEngine::kNumParams; ++i) e.setValue(i, s->values[i]);
  e.setCurve(s->curve);
}

// A sine on both channels, played block by block.
class Tone {
public:
  Tone(HarshbloomEngine& e, double hz, double level) : mE(e), mHz(hz), mLevel(level) {}
  // Plays n frames; the output goes to l and r (appended).
  void play(int n, std::vector<double>& l, std::vector<double>& r) {
    std::vector<double> in(static_cast<size_t>(n)), ol(in.size()), orr(in.size());
    for (int i = 0; i < n; ++i)
      in[static_cast<size_t>(i)] = mLevel * std::sin(2.0 * M_PI * mHz * (mAt + i) / mE.rate());
    mE.process(in.data(), in.data(), ol.data(), orr.data(), n);
    mAt += n;
    l.insert(l.end(), ol.begin(), ol.end());
    r.insert(r.end(), orr.begin(), orr.end());
  }

private:
  HarshbloomEngine& mE;
  double mHz, mLevel;
  long mAt = 0;
};

double peakOf(const std::vector<double>& v, size_t from) {
  double p = 0.0;
  for (size_t i = from; i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

// ---------------------------------------------------------------------------
// The limiter's level moved while a tone plays.

struct Move {
  double fromDb, toDb;
  int blocks;  // the move in this many equal steps (in dB), one per block
};

// The largest output peak from the move on, and the larger of the two
// ceilings it must stay under (the levels; with make-up, full scale); the
// peak of the last 20 ms, where the new level holds, and its ceiling.
struct Burst {
  double peak, ceiling, settledPeak, settledCeiling;
};

Burst moveLimiter(double rate, bool oversampling, bool makeUp, const Move& m, int phase) {
  constexpr int kBlock = 64;
  HarshbloomEngine e;
  take(e, 0);
  e.setValue(Tags::kLimiterMode, 1.0);
  e.setValue(Tags::kLimiterLevel, fromDb(m.fromDb));
  e.setValue(Tags::kOversampling, oversampling ? 1.0 : 0.0);
  e.setValue(Tags::kAutoMakeUp, makeUp ? 1.0 : 0.0);
  e.prepare(rate, kBlock);
  Tone tone(e, 220.0, fromDb(-12.0));
  std::vector<double> l, r;
  // Long enough for the chain and the limiter to settle on the old level;
  // phase frames more move the change along the tone's period.
  tone.play(static_cast<int>(rate * 0.1) + phase, l, r);
  const size_t from = l.size();
  for (int k = 1; k <= m.blocks; ++k) {
    const double db = m.fromDb + (m.toDb - m.fromDb) * k / m.blocks;
    e.setValue(Tags::kLimiterLevel, fromDb(db));
    tone.play(kBlock, l, r);
  }
  // The output's offset blocker, which follows the limiter, answers a
  // large drop with a small tail (up to a few thousandths of full scale,
  // gone after a few tenths of a second): the new level is measured after
  // it.
  tone.play(static_cast<int>(rate * 0.4), l, r);
  const size_t last = l.size() - static_cast<size_t>(rate * 0.02);
  const double ceiling = makeUp ? 1.0 : fromDb(std::max(m.fromDb, m.toDb));
  return {std::max(peakOf(l, from), peakOf(r, from)), ceiling,
          std::max(peakOf(l, last), peakOf(r, last)), makeUp ? 1.0 : fromDb(m.toDb)};
}

// One rate per case, every move with oversampling off and on, make-up off
// and on.
class LimiterMoves : public ::testing::TestWithParam<double> {};

TEST_P(LimiterMoves, NeverBurst) {
  // The tone (-12 dBFS) is limited by every level below -12 dB.
  const Move moves[] = {
      {-24.0, 0.0, 1},   {0.0, -24.0, 1},   {-24.0, 0.0, 4},   {0.0, -24.0, 4},
      {-48.0, 0.0, 1},   {0.0, -48.0, 1},   {-40.0, -18.0, 1}, {-18.0, -40.0, 1},
      {-30.0, -20.0, 4}, {-20.0, -30.0, 4}, {0.0, -1.8, 1},
  };
  const double rate = GetParam();
  double worst[2] = {-400.0, -400.0};  // dB over the ceiling, without and with make-up
  // The move lands at another point of the tone's period each time.
  int phase = static_cast<int>(rate) % 218;
  for (bool oversampling : {false, true})
    for (bool makeUp : {false, true})
      for (const Move& m : moves) {
        phase = (phase + 53) % 218;
        const Burst b = moveLimiter(rate, oversampling, makeUp, m, phase);
        SCOPED_TRACE(std::string("oversampling ") + std::to_string(oversampling) + ", make-up " +
                     std::to_string(makeUp) + ", " + std::to_string(m.fromDb) + " dB to " +
                     std::to_string(m.toDb) + " dB in " + std::to_string(m.blocks) +
                     " blocks, phase " + std::to_string(phase));
        EXPECT_LE(b.peak, b.ceiling * fromDb(1.0)) << "peak " << toDb(b.peak) << " dBFS";
        EXPECT_LT(b.peak, HarshbloomEngine::kMaxOutputLevel);
        // Where the new level is below the tone, the tone is held at it
        // (oversampled, the decimation's gain and filter take up to 3 dB
        // off a flattened wave).
        if (m.toDb < -13.0) {
          EXPECT_LE(b.settledPeak, b.settledCeiling * fromDb(1.0));
          EXPECT_GE(b.settledPeak, b.settledCeiling * fromDb(-3.0));
        }
        worst[makeUp] = std::max(worst[makeUp], toDb(b.peak / b.ceiling));
      }
  std::printf("%g Hz: largest peak over the ceiling %.2f dB, with make-up %.2f dB\n", rate,
              worst[0], worst[1]);
}

INSTANTIATE_TEST_SUITE_P(Rates, LimiterMoves,
                         ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0));

// The moves as a listener hears them: 220 Hz at -12 dBFS through program
// 0 at 48 kHz, the level moved at eight points of the tone's period; the
// largest peak of each.
TEST(OutputStage, LimiterMovePeaks) {
  const Move moves[] = {{-24.0, 0.0, 1}, {0.0, -24.0, 1}, {-24.0, 0.0, 4}, {0.0, -24.0, 4}};
  for (bool makeUp : {false, true})
    for (const Move& m : moves) {
      Burst worst{0.0, 0.0, 0.0, 0.0};
      for (int phase = 0; phase < 218; phase += 27) {
        const Burst b = moveLimiter(48000.0, false, makeUp, m, phase);
        if (b.peak > worst.peak) worst = b;
      }
      std::printf("%s%+.0f dB to %+.0f dB in %d block(s): peak %.2f dBFS (ceiling %.2f)\n",
                  makeUp ? "make-up, " : "", m.fromDb, m.toDb, m.blocks, toDb(worst.peak),
                  toDb(worst.ceiling));
      EXPECT_LE(worst.peak, worst.ceiling * fromDb(1.0));
    }
}

// ---------------------------------------------------------------------------
// No constant offset on the output.

// The mean of each channel over the last `seconds` of a render of `total`
// seconds of a tone, the larger of the two magnitudes.
double dcOf(int program, double rate, double hz, double level, bool oversampling, double total,
            double seconds) {
  HarshbloomEngine e;
  take(e, program);
  if (oversampling) e.setValue(Tags::kOversampling, 1.0);
  e.prepare(rate, 256);
  Tone tone(e, hz, level);
  std::vector<double> l, r;
  const int frames = static_cast<int>(rate * total);
  for (int done = 0; done < frames; done += 256) tone.play(256, l, r);
  const size_t n = static_cast<size_t>(rate * seconds);
  double sum[2] = {0.0, 0.0};
  for (size_t i = l.size() - n; i < l.size(); ++i) {
    sum[0] += l[i];
    sum[1] += r[i];
  }
  return std::max(std::fabs(sum[0]), std::fabs(sum[1])) / static_cast<double>(n);
}

// One tone per case (a rate, a frequency, a level, oversampling), every
// factory program.
struct OffsetTone {
  double rate, hz, db;
  bool oversampling;
};

class NoOffset : public ::testing::TestWithParam<OffsetTone> {};

TEST_P(NoOffset, InAnyProgram) {
  const OffsetTone t = GetParam();
  double worst = 0.0;
  int worstProgram = -1, above60 = 0;
  for (int p = 0; p < HarshbloomPrograms::count(); ++p) {
    const double dc = dcOf(p, t.rate, t.hz, fromDb(t.db), t.oversampling, 1.2, 0.5);
    EXPECT_LE(toDb(dc), -80.0) << "program " << p;
    if (dc > worst) worst = dc, worstProgram = p;
    if (toDb(dc) > -60.0) ++above60;
  }
  std::printf("%g Hz at %g Hz%s: largest offset %.1f dBFS (program %d), %d above -60 dBFS\n",
              t.hz, t.rate, t.oversampling ? " oversampled" : "", toDb(worst), worstProgram,
              above60);
}

INSTANTIATE_TEST_SUITE_P(Tones, NoOffset,
                         ::testing::Values(OffsetTone{48000.0, 220.0, -12.0, false},
                                           OffsetTone{44100.0, 1000.0, -6.0, false},
                                           OffsetTone{96000.0, 100.0, 0.0, false},
                                           OffsetTone{48000.0, 220.0, -12.0, true}));

}  // namespace
