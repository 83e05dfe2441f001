// reset() forgets everything a history left in the engine: after it, the
// engine sounds exactly as a new one given the same program and then
// prepared the same, whatever ran before (loud input, other programs,
// controls moving, a program change under way).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "HarshbloomEngine.h"
#include "HarshbloomPrograms.h"

namespace {

struct Render {
  std::vector<double> l, r;
};

// A new engine on a factory program, prepared as a host prepares it.
void take(HarshbloomEngine& e, int program) {
  const HarshbloomState* s = HarshbloomPrograms::factory(program);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < HarshbloomEngine::kNumParams; ++i) e.setValue(i, s->values[i]);
  e.setCurve(s->curve);
}

Render render(HarshbloomEngine& e, int frames, int block, double level, uint32_t seed,
              int other = 0) {
  Render out;
  out.l.resize(static_cast<size_t>(frames));
  out.r.resize(static_cast<size_t>(frames));
  std::vector<double> inL(static_cast<size_t>(block)), inR(inL.size());
  uint32_t x = seed;
  if (other > block) {
    inL.resize(static_cast<size_t>(other));
    inR.resize(static_cast<size_t>(other));
  }
  int k = 0;
  for (int at = 0, n = 0; at < frames; at += n, ++k) {
    const int want = other && (k % 2) ? other : block;
    n = frames - at < want ? frames - at : want;
    for (int i = 0; i < n; ++i) {
      const double t = (at + i) / 48000.0;
      x = x * 1664525u + 1013904223u;
      inL[static_cast<size_t>(i)] = level * (std::sin(2 * M_PI * 110 * t) + (x >> 8) / 16777216.0 - 0.5);
      inR[static_cast<size_t>(i)] = level * std::sin(2 * M_PI * 167 * t);
    }
    e.process(inL.data(), inR.data(), &out.l[static_cast<size_t>(at)], &out.r[static_cast<size_t>(at)], n);
  }
  return out;
}

::testing::AssertionResult same(const Render& a, const Render& b) {
  for (size_t i = 0; i < a.l.size(); ++i)
    if (std::memcmp(&a.l[i], &b.l[i], 8) || std::memcmp(&a.r[i], &b.r[i], 8))
      return ::testing::AssertionFailure()
             << "frame " << i << ": " << a.l[i] << " " << a.r[i] << " against " << b.l[i] << " "
             << b.r[i];
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(EngineReset, AfterAnyHistoryItSoundsAsANewEngine) {
  const struct {
    int program, before, block;
    double rate;
    bool inAChange;  // stopped while a program change settles
    int other = 0;   // blocks of block and other frames in turn
  } cases[] = {
      {37, 5, 64, 48000.0, false},  {12, 61, 256, 44100.0, false}, {61, 88, 1024, 96000.0, false},
      {5, 37, 33, 22050.0, true},   {88, 12, 128, 48000.0, true},  {0, 53, 64, 48000.0, false},
      {53, 0, 512, 44100.0, false}, {30, 74, 100, 48000.0, true},  {5, 12, 33, 22050.0, true, 700}, {5, 12, 33, 22050.0, false, 700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("program " + std::to_string(c.program) + " after " + std::to_string(c.before));
    HarshbloomEngine fresh;
    take(fresh, c.program);
    fresh.prepare(c.rate, 8192);

    HarshbloomEngine used;
    used.prepare(c.rate, 8192);
    take(used, c.before);
    render(used, 9000, c.block, 3.0, 7, c.other);
    for (int i : {0, 25, 57, 61}) used.setValue(i, 0.9);
    render(used, 3000, c.block, 1.0, 8);
    // Every value away from where it was, a block at a time.
    for (int i = 0; i < 65; ++i) {
      const double v = used.value(i);
      used.setValue(i, v > 0.5 ? v * 0.7 : v + (1.0 - v) * 0.3);
      render(used, c.block, c.block, 1.5, 20 + i);
    }
    if (c.inAChange) {
      // A change lent out and never given back.
      ASSERT_TRUE(used.lend());
      ASSERT_TRUE(used.claim());
      take(used, c.program);
    } else {
      // A change settled and heard in part.
      ASSERT_TRUE(used.lend());
      ASSERT_TRUE(used.claim());
      take(used, c.before);
      used.settleLent();
      render(used, 300, c.block, 1.0, 10);
      take(used, c.program);
    }
    used.reset();
    EXPECT_FALSE(used.isLent());
    EXPECT_TRUE(same(render(used, 6000, c.block, 0.8, 9, c.other),
                     render(fresh, 6000, c.block, 0.8, 9, c.other)));
  }
}

// reset() on a new engine given its program and prepared changes nothing
// (what a host's activate() of a new instance relies on).
TEST(EngineReset, ANewEngineResetSoundsAsItDid) {
  for (int program : {0, 5, 12, 33, 37, 61, 88, 89}) {
    SCOPED_TRACE(program);
    HarshbloomEngine a, b;
    for (HarshbloomEngine* e : {&a, &b}) {
      take(*e, program);
      e->prepare(48000.0, 1024);
    }
    b.reset();
    EXPECT_TRUE(same(render(a, 6000, 64, 0.8, 3), render(b, 6000, 64, 0.8, 3)));
  }
}
