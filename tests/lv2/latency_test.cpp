// The delay the plug-in reports and the delay it has, measured from the
// host's side: impulses through a linear setting of the chain (the effect
// units bypassed by the host, the output saturation at 0, the limiter's
// threshold at full scale far above the impulse), at several rates, with
// oversampling and the limiter on and off, and the Dry/Wet mix with
// oversampling on, which must not comb.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

#include "effect_reference.h"
#include "lv2_host.h"

using lv2host::Instance;
using lv2host::Stereo;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kImpulse = 0.05f;

// One instance on a linear setting of a program; switches and Dry/Wet are
// the test's.
class LinearChain {
public:
  LinearChain(double rate, int program) : mPlug(rate) {
    if (!mPlug.ok() || !mPlug.applyPreset(presetOf(program))) return;
    // A block first, which takes the preset's port values in: the plug-in
    // reads a port when it changes.
    std::vector<float> in(64, 0.0f), out(64);
    mPlug.runBlock(in.data(), in.data(), out.data(), out.data(), 64);
    mOk = mPlug.setControl("enabled", 0.0f) && mPlug.setControl("output_saturation", 0.0f) &&
          mPlug.setControl("output_limiter_level", 0.0f);
  }
  bool ok() const { return mOk; }
  Instance& plug() { return mPlug; }

  void set(bool oversampling, bool limiter, double dryWetPercent) {
    mOk = mOk && mPlug.setControl("oversampling", oversampling ? 1.0f : 0.0f) &&
          mPlug.setControl("output_limiter_mode", limiter ? 1.0f : 0.0f) &&
          mPlug.setControl("output_dry_wet_mix", static_cast<float>(dryWetPercent));
  }

  // Silence long enough for every smoother and fade to settle, then an
  // impulse; the left channel's answer, scaled to a unit impulse.
  std::vector<double> impulseResponse(size_t frames) {
    const int block = 512;
    std::vector<float> in(block, 0.0f), outL(block), outR(block);
    const long settle = static_cast<long>(mPlug.rate() * 0.4);
    for (long done = 0; done < settle; done += block)
      mPlug.runBlock(in.data(), in.data(), outL.data(), outR.data(), block);
    std::vector<double> h;
    h.reserve(frames);
    in[0] = kImpulse;
    while (h.size() < frames) {
      mPlug.runBlock(in.data(), in.data(), outL.data(), outR.data(), block);
      in[0] = 0.0f;
      for (int i = 0; i < block && h.size() < frames; ++i) h.push_back(outL[i] / kImpulse);
    }
    return h;
  }

private:
  Instance mPlug;
  bool mOk = false;
};

std::complex<double> responseAt(const std::vector<double>& h, double hz, double rate) {
  const double w = 2.0 * kPi * hz / rate;
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
  return sum;
}

// The delay of b behind a at a low frequency, in frames: the phase of their
// ratio (the phase delay; the oversampled passes keep it within a few
// hundredths of a frame of their group delay below a few kilohertz).
double delayBehind(const std::vector<double>& a, const std::vector<double>& b, double rate) {
  const double hz = 2000.0;
  return -std::arg(responseAt(b, hz, rate) / responseAt(a, hz, rate)) / (2.0 * kPi * hz / rate);
}

// The lag of b behind a where their cross-correlation peaks, in frames.
int correlationLag(const std::vector<double>& a, const std::vector<double>& b) {
  int best = 0;
  double top = -1.0;
  for (int lag = -8; lag <= 8; ++lag) {
    double sum = 0.0;
    for (size_t n = 0; n < a.size(); ++n) {
      const long m = static_cast<long>(n) + lag;
      if (m >= 0 && m < static_cast<long>(b.size())) sum += a[n] * b[static_cast<size_t>(m)];
    }
    if (sum > top) top = sum, best = lag;
  }
  return best;
}

const double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};

// A few presets of different kinds: the first (limiter off), others with
// the limiter on and the output sweep or volume moved.
std::vector<int> someProgramsOf() {
  const std::vector<int> all = presetPrograms();
  std::vector<int> some;
  for (size_t i : {size_t(0), size_t(1), all.size() / 3, all.size() / 2, all.size() - 1})
    some.push_back(all[i]);
  return some;
}

class Lv2Latency : public testing::TestWithParam<double> {};

// The plain chain reports nothing; oversampling reports what its passes
// add, the limiter's included, as the nearest whole frame, the same at
// every rate; the host reads it on the latency port after the block that
// follows the change. The plain chain's own delay is its output filters'
// phase, which is the sound and no latency: their corners are fixed in
// hertz, so in frames it grows with the rate (the neutral sweep's
// 21 kHz low-pass alone some half a frame at 192 kHz).
TEST_P(Lv2Latency, ReportedIsTheDelayTheOversampledPassesAdd) {
  const double rate = GetParam();
  const size_t frames = static_cast<size_t>(rate / 10);
  for (int program : someProgramsOf()) {
    SCOPED_TRACE("program " + std::to_string(program));
    LinearChain chain(rate, program);
    ASSERT_TRUE(chain.ok());
    for (bool limiter : {false, true}) {
      SCOPED_TRACE(limiter ? "limiter on" : "limiter off");
      chain.set(false, limiter, 100.0);
      const std::vector<double> plain = chain.impulseResponse(frames);
      EXPECT_EQ(chain.plug().latency(), 0.0f);
      chain.set(true, limiter, 100.0);
      const std::vector<double> over = chain.impulseResponse(frames);
      const float reported = chain.plug().latency();
      const double added = delayBehind(plain, over, rate);
      // One pass is some 1.00 frames, two some 2.00, at every rate (the
      // shelf that makes up each pass's top-end loss takes back the few
      // hundredths of a frame its filters add to the whole one).
      EXPECT_NEAR(added, limiter ? 2.0 : 1.0, 0.03);
      EXPECT_EQ(reported, static_cast<float>(std::lround(added)));
      EXPECT_EQ(correlationLag(plain, over), static_cast<int>(reported));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, Lv2Latency, testing::ValuesIn(kRates),
                         [](const testing::TestParamInfo<double>& i) {
                           return std::to_string(static_cast<int>(i.param));
                         });

// The latency port follows the switches and the program as they change
// while the plug-in plays, from the next block on.
TEST(Lv2LatencyPort, FollowsSwitchesAndPrograms) {
  Instance plug(48000.0);
  ASSERT_TRUE(plug.ok());
  const std::vector<int> programs = presetPrograms();
  ASSERT_TRUE(plug.applyPreset(presetOf(programs[0])));
  std::vector<float> in(256, 0.1f), outL(256), outR(256);
  const auto block = [&] { plug.runBlock(in.data(), in.data(), outL.data(), outR.data(), 256); };
  block();
  const struct {
    const char* what;
    float oversampling, limiter;
    float expected;
  } steps[] = {
      {"plain", 0.0f, 0.0f, 0.0f},           {"oversampled", 1.0f, 0.0f, 1.0f},
      {"and the limiter", 1.0f, 1.0f, 2.0f}, {"limiter off again", 1.0f, 0.0f, 1.0f},
      {"limiter alone", 0.0f, 1.0f, 0.0f},   {"both", 1.0f, 1.0f, 2.0f},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(plug.setControl("oversampling", s.oversampling));
    ASSERT_TRUE(plug.setControl("output_limiter_mode", s.limiter));
    block();
    EXPECT_EQ(plug.latency(), s.expected);
  }
  // A preset (none switches oversampling on) brings it back to none.
  ASSERT_TRUE(plug.applyPreset(presetOf(programs[1])));
  block();
  EXPECT_EQ(plug.latency(), 0.0f);
}

// Oversampling switched while the plug-in plays an all-dry mix: the dry
// signal moves to its later time and back in a glide, never with a jump of
// a frame (which would click on a high tone), and the blocks that switch
// allocate nothing.
TEST(Lv2DryWetSwitch, DryGlidesToItsTimeWithoutAClick) {
  const double rate = 48000.0;
  LinearChain chain(rate, presetPrograms()[0]);
  ASSERT_TRUE(chain.ok());
  chain.set(false, false, 0.0);
  const int block = 64;
  std::vector<float> in(block), outL(block), outR(block);
  std::vector<double> out;
  long frame = 0;
  long allocations = 0;
  for (int k = 0; k < 1200; ++k) {
    if (k == 600) chain.set(true, false, 0.0);
    if (k == 900) chain.set(false, false, 0.0);
    for (int i = 0; i < block; ++i, ++frame)
      in[static_cast<size_t>(i)] = static_cast<float>(
          0.5 * std::sin(2.0 * kPi * 5000.0 * static_cast<double>(frame) / rate));
    chain.plug().runBlock(in.data(), in.data(), outL.data(), outR.data(), block);
    if (k == 600 || k == 900) allocations += chain.plug().allocationsInLastBlock();
    out.insert(out.end(), outL.begin(), outL.end());
  }
  // The largest second difference: a jump of a frame on a 5 kHz tone at
  // half scale is some 2.4 times the steady one.
  const auto bend = [&](int fromBlock, int toBlock) {
    double most = 0.0;
    for (size_t n = static_cast<size_t>(fromBlock * block);
         n < static_cast<size_t>(toBlock * block); ++n)
      most = std::fmax(most, std::fabs(out[n] - 2.0 * out[n - 1] + out[n - 2]));
    return most;
  };
  const double steady = bend(500, 598);
  EXPECT_GT(steady, 0.1);
  EXPECT_LT(bend(598, 610), steady * 1.05);
  EXPECT_LT(bend(898, 910), steady * 1.05);
  EXPECT_EQ(allocations, 0);
}

// Oversampling on, the Dry/Wet mix of a linear program is as flat as with
// oversampling off, within half a decibel from 20 Hz to 20 kHz at every
// mix, rate and limiter setting: the passes' top-end loss is made up, and
// the mix costs no more at any frequency than oversampling costs the wet
// signal alone. A dry signal out of step with the wet one would comb: at
// half and half it lost 16 dB at 20 kHz. Without the make-up, one pass
// lost about 0.55 dB at 20 kHz at 44.1 kHz, and two (the limiter's too)
// twice that.
struct MixCase {
  double rate;
  bool limiter;
};

void PrintTo(const MixCase& c, std::ostream* os) {
  *os << c.rate << " Hz, limiter " << (c.limiter ? "on" : "off");
}

class Lv2DryWet : public testing::TestWithParam<MixCase> {};

TEST_P(Lv2DryWet, MixedWithOversamplingNoFrequencyDips) {
  const MixCase& c = GetParam();
  const size_t frames = static_cast<size_t>(c.rate / 4);
  const std::vector<int> programs = presetPrograms();
  LinearChain chain(c.rate, programs[0]);
  ASSERT_TRUE(chain.ok());
  std::vector<double> freqs;
  for (double f = 20.0; f <= 20000.0 * 1.0001; f *= std::pow(1000.0, 1.0 / 30.0))
    freqs.push_back(f);
  const auto levels = [&](bool oversampling, double mix) {
    chain.set(oversampling, c.limiter, mix);
    const std::vector<double> h = chain.impulseResponse(frames);
    std::vector<double> db;
    for (double f : freqs) db.push_back(20.0 * std::log10(std::abs(responseAt(h, f, c.rate))));
    return db;
  };
  // What oversampling costs the wet signal alone.
  const std::vector<double> wetOver = levels(true, 100.0), wetPlain = levels(false, 100.0);
  for (double mix : {0.0, 25.0, 50.0, 75.0, 100.0}) {
    SCOPED_TRACE("Dry/Wet " + std::to_string(static_cast<int>(mix)) + " %");
    const std::vector<double> over = levels(true, mix), plain = levels(false, mix);
    for (size_t i = 0; i < freqs.size(); ++i) {
      const double cost = wetOver[i] - wetPlain[i];
      const double change = over[i] - plain[i];
      EXPECT_GE(change, cost - 0.1) << freqs[i] << " Hz";
      EXPECT_NEAR(change, 0.0, 0.5) << freqs[i] << " Hz";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndLimiter, Lv2DryWet,
                         testing::Values(MixCase{44100.0, false}, MixCase{44100.0, true},
                                         MixCase{48000.0, false}, MixCase{48000.0, true},
                                         MixCase{96000.0, false}, MixCase{96000.0, true},
                                         MixCase{192000.0, false}, MixCase{192000.0, true}),
                         [](const testing::TestParamInfo<MixCase>& i) {
                           return std::to_string(static_cast<int>(i.param.rate)) +
                                  (i.param.limiter ? "_limiter" : "_plain");
                         });

}  // namespace

namespace {

// The quality port: Classic unless asked, Alias-free reporting the delay
// its passes and rate converters add (the impulse's, measured), the latency
// port following it both ways from the next block on, and a preset leaving
// it as it is (no program holds it).
TEST(Lv2Quality, PortSwitchesTheModeAndItsLatency) {
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    LinearChain chain(rate, presetPrograms()[0]);
    ASSERT_TRUE(chain.ok());
    chain.set(false, false, 100.0);
    const size_t frames = static_cast<size_t>(rate / 10);
    const std::vector<double> classic = chain.impulseResponse(frames);
    EXPECT_EQ(chain.plug().latency(), 0.0f);
    ASSERT_TRUE(chain.plug().setControl("quality", 1.0f));
    const std::vector<double> aliasFree = chain.impulseResponse(frames);
    const float reported = chain.plug().latency();
    ASSERT_GT(reported, 0.0f);
    // Taken back by the frames reported, the answer lines up with Classic's.
    const std::vector<double> back(aliasFree.begin() + static_cast<long>(reported), aliasFree.end());
    const std::vector<double> same(classic.begin(), classic.begin() + static_cast<long>(back.size()));
    EXPECT_NEAR(delayBehind(same, back, rate), 0.0, 0.25);
    ASSERT_TRUE(chain.plug().applyPreset(presetOf(presetPrograms()[1])));
    std::vector<float> in(64, 0.0f), out(64);
    chain.plug().runBlock(in.data(), in.data(), out.data(), out.data(), 64);
    EXPECT_EQ(chain.plug().latency(), reported);
    ASSERT_TRUE(chain.plug().setControl("quality", 0.0f));
    chain.plug().runBlock(in.data(), in.data(), out.data(), out.data(), 64);
    EXPECT_EQ(chain.plug().latency(), 0.0f);
  }
}

}  // namespace
