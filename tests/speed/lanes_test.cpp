// The two-lane operations against the scalar expressions they stand for,
// on the values where such replacements usually go wrong: signed zeros,
// halves, the edges of exact integers, NaN, infinities and denormals.
#include "DspLib/Lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace Dsp;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Built once on first call and shared by every test. Besides signed zeros and halves, it holds the
// largest double below 0.5, denormals, values on both sides of 2^52 where the spacing of doubles
// reaches 1, 2^53 + 2 where the spacing is 2, huge values, and infinities and NaN of both signs.
const std::vector<double>& values() {
  static const std::vector<double> v = {0.0,
                                        -0.0,
                                        0.5,
                                        -0.5,
                                        1.5,
                                        -1.5,
                                        2.5,
                                        0.49999999999999994,
                                        -1.0,
                                        1.0,
                                        3.7,
                                        -3.7,
                                        1e-310,
                                        -1e-310,
                                        0x1p52 - 0.5,
                                        -(0x1p52 - 0.5),
                                        0x1p52,
                                        -0x1p52,
                                        0x1p52 + 1.0,
                                        0x1p53 + 2.0,
                                        1e300,
                                        -1e300,
                                        kInf,
                                        -kInf,
                                        kNaN,
                                        -kNaN,
                                        4503599627370495.5,
                                        123456789.75};
  return v;
}

// Compares the stored bits, so 0.0 and -0.0 count as different and a NaN matches a NaN with the
// same bits; == would do neither.
bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every value paired with every other, both lane orders covered.
template <class Check>
void forPairs(Check&& check) {
  // With the 28 values this makes 784 calls, each value also paired with itself.
  for (double a : values())
    for (double b : values()) check(a, b);
}

// Each lane is checked on its own against std::trunc, so -0.5 must give -0.0; a NaN input only
// needs some NaN out, whatever its bits.
TEST(Lanes, TruncationIsStdTrunc) {
  forPairs([](double a, double b) {
    const Lanes t = truncateLanes(lanes(a, b));
    EXPECT_TRUE(sameBits(lane0(t), std::trunc(a)) || (std::isnan(a) && std::isnan(lane0(t)))) << a;
    EXPECT_TRUE(sameBits(lane1(t), std::trunc(b)) || (std::isnan(b) && std::isnan(lane1(t)))) << b;
  });
}

// With x = (a, b) and y = (b, a), the ternaries fix which operand wins when the comparison is
// false: for a = 0.0 and b = -0.0, a > b fails and max must return -0.0, and with a NaN on either
// side the second operand comes out.
TEST(Lanes, MinAndMaxKeepTheTernaryOrder) {
  forPairs([](double a, double b) {
    const Lanes x = lanes(a, b), y = lanes(b, a);
    EXPECT_TRUE(sameBits(lane0(maxLanes(x, y)), a > b ? a : b)) << a << " " << b;
    EXPECT_TRUE(sameBits(lane1(minLanes(x, y)), b < a ? b : a)) << a << " " << b;
  });
}

// Since y swaps the lanes of x, allLanes of greaterEqual holds only when a and b compare equal,
// which includes 0.0 against -0.0 and excludes NaN; keepWhere must give +0.0 in lanes whose mask
// is false.
TEST(Lanes, ComparisonsSelectionAndMagnitude) {
  forPairs([](double a, double b) {
    const Lanes x = lanes(a, b), y = lanes(b, a);
    const Lanes pick = select(lessThan(x, y), splat(1.0), splat(2.0));
    EXPECT_EQ(lane0(pick), a < b ? 1.0 : 2.0);
    EXPECT_TRUE(sameBits(lane0(select(lessEqual(x, y), x, y)), a <= b ? a : b));
    EXPECT_EQ(anyLane(greaterThan(x, y)), a > b || b > a);
    EXPECT_EQ(allLanes(greaterEqual(x, y)), a >= b && b >= a);
    EXPECT_TRUE(sameBits(lane1(absLanes(x)), std::fabs(b)) || std::isnan(b));
    EXPECT_TRUE(sameBits(lane0(keepWhere(lessThan(x, y), x)), a < b ? a : 0.0));
  });
}

TEST(Lanes, TruncationToIntAndBack) {
  // Between -1 and 0 the whole part is +0, as the int it comes from gives it, not -0.
  for (double v : {0.0, -0.0, 0.99, 1.0, 510.9999, 511.0, 65534.5, -0.5, -0.99, -1.5, -2.0,
                   -65534.5, 2147483646.5, -2147483647.5}) {
    int a = -1, b = -1;
    // v + 1.0 stays within int range for every listed value: 2147483646.5 + 1 truncates to
    // 2147483647.
    const Lanes whole = truncLanes(lanes(v, v + 1.0), a, b);
    EXPECT_EQ(a, static_cast<int>(v)) << v;
    EXPECT_EQ(b, static_cast<int>(v + 1.0)) << v;
    EXPECT_TRUE(sameBits(lane0(whole), static_cast<double>(a))) << v;
    EXPECT_TRUE(sameBits(lane1(whole), static_cast<double>(b))) << v;
  }
}

}  // namespace
