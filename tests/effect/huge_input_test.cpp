// A burst of absurdly large samples from a broken source (a misbehaving
// client upstream) leaves nothing behind: the output follows the input
// again at once, while everything up to +-1000 passes as it always did.
#include <cfloat>
#include <cmath>
#include <vector>

#include "effect_fixture.h"
#include "tone.h"

namespace {

namespace Tags = Rawnfield::Harshbloom;

constexpr double kToneHz = 441.0;

struct Stream {
  double rate;
  int frames;
  bool oversampling;
};

std::unique_ptr<Harshbloom> effectAt(const Stream& s) {
  auto plug = makeEffect();
  plug->SetSampleRate(s.rate);
  plug->SetBlockSize(s.frames);
  if (s.oversampling) setParam(*plug, Tags::kOversampling, 1.0);
  plug->Reset();
  return plug;
}

// The effect's left output for `in` (both channels), in blocks of the
// prepared size.
std::vector<double> play(Harshbloom& plug, const std::vector<double>& in, int frames) {
  std::vector<double> out;
  for (auto at = in.begin(); at < in.end(); at += frames) {
    const std::vector<double> part(at, at + frames);
    Block block(part, part);
    const Block played = runBlock(plug, block);
    out.insert(out.end(), played.l.begin(), played.l.end());
  }
  return out;
}

// Whole blocks of at least `ms` milliseconds.
size_t framesOf(const Stream& s, double ms) {
  const size_t n = static_cast<size_t>(s.rate * ms / 1000.0);
  const size_t f = static_cast<size_t>(s.frames);
  return (n + f - 1) / f * f;
}

// The tone in radians per frame.
double toneAt(const Stream& s) {
  return 2.0 * M_PI * kToneHz / s.rate;
}

std::vector<double> sine(const Stream& s, size_t n) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = 0.5 * std::sin(toneAt(s) * static_cast<double>(i));
  return x;
}

// An odd block size takes its last frame apart from the pairs.
const Stream kStreams[] = {{44100.0, 512, false},
                           {48000.0, 16, false},
                           {192000.0, 4096, false},
                           {44100.0, 64, true},
                           {96000.0, 127, false}};

}  // namespace

// A 0.5 sine, a burst of +-1e12 or +-FLT_MAX (alternating, or held on one
// side), then the sine again: 10 ms after the burst ends the sine comes out
// at the level of a run that never had the burst, and at no time is the
// output anywhere near the clamp. The run is exactly the one with silence
// in place of the burst.
TEST(HugeInput, TheOutputFollowsTheInputSoonAfterABurst) {
  const double bursts[] = {1e12, FLT_MAX, -FLT_MAX};
  for (const Stream& s : kStreams) {
    const size_t before = framesOf(s, 100), burst = framesOf(s, 50), after = framesOf(s, 30);
    const std::vector<double> clean = sine(s, before + burst + after);
    auto reference = effectAt(s);
    const std::vector<double> cleanOut = play(*reference, clean, s.frames);
    const size_t settled = before + burst + static_cast<size_t>(s.rate / 100.0);  // 10 ms
    const double level = toneAmplitude(cleanOut, toneAt(s), settled);
    ASSERT_GT(level, 0.4);

    for (double b : bursts) {
      for (bool alternating : {true, false}) {
        SCOPED_TRACE(::testing::Message() << s.rate << " Hz, " << s.frames << " frames"
                                          << (s.oversampling ? ", oversampled" : "") << ", burst "
                                          << b << (alternating ? " alternating" : " held"));
        std::vector<double> in = clean, quiet = clean;
        for (size_t i = before; i < before + burst; ++i) {
          in[i] = alternating && i % 2 ? -b : b;
          quiet[i] = 0.0;
        }
        auto plug = effectAt(s);
        const std::vector<double> out = play(*plug, in, s.frames);
        auto silent = effectAt(s);
        const std::vector<double> quietOut = play(*silent, quiet, s.frames);
        for (size_t i = 0; i < out.size(); ++i) {
          ASSERT_EQ(out[i], quietOut[i]) << i;
          ASSERT_LT(std::fabs(out[i]), 0.6) << i;
        }
        EXPECT_NEAR(toneAmplitude(out, toneAt(s), settled), level, 0.01 * level);
      }
    }
  }
}

// The bound lies just beyond +-1000 (+60 dB): a block at 1000 still drives
// the output to the clamp, the next larger number enters as silence.
TEST(HugeInput, UpToAThousandPassesBeyondItIsSilence) {
  const double top = Harshbloom::kMaxInputLevel;
  ASSERT_EQ(top, 1000.0);
  for (const Stream& s : kStreams) {
    for (double sign : {1.0, -1.0}) {
      SCOPED_TRACE(::testing::Message() << s.frames << " frames, sign " << sign);
      auto loud = effectAt(s), beyond = effectAt(s), silent = effectAt(s);
      const size_t n = static_cast<size_t>(s.frames) * 4;
      const std::vector<double> a = play(*loud, std::vector<double>(n, sign * top), s.frames);
      const std::vector<double> b =
          play(*beyond, std::vector<double>(n, sign * std::nextafter(top, 2 * top)), s.frames);
      const std::vector<double> z = play(*silent, std::vector<double>(n, 0.0), s.frames);
      // Oversampled, the output (the dry share of the mix included) starts
      // as late as the effect reports.
      const size_t first = static_cast<size_t>(loud->engine().latencyFrames());
      EXPECT_EQ(first, s.oversampling ? 1u : 0u);
      EXPECT_EQ(a[first], sign * Harshbloom::kMaxOutputLevel);
      EXPECT_EQ(a[s.frames - 1], sign * Harshbloom::kMaxOutputLevel);
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(b[i], z[i]) << i;
    }
  }
}
