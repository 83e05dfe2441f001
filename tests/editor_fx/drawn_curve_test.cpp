// The curve as the user draws it in the curve editor: its columns, its
// interpolation, and its exchange with the effect's curve.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DrawnCurve.h"

namespace {

using Rawnfield::DrawnCurve;

TEST(DrawnCurve, StartsAsTheIdentityInScreenOrientation) {
  DrawnCurve curve(133);
  EXPECT_EQ(curve.size(), 133);
  EXPECT_DOUBLE_EQ(curve.getCurveValue(0.0), 1.0);
  EXPECT_NEAR(curve.getCurveValue(0.5), 0.0, 1e-12);
  EXPECT_EQ(curve.getCurveValue(1.0), curve.value(132));
  EXPECT_EQ(curve.getCurveValue(7.0), curve.value(132));
  EXPECT_EQ(curve.getCurveValue(-3.0), 1.0);
  EXPECT_EQ(curve.value(133), 0.0);
  curve.setCurveValue(133, 0.7);  // outside: ignored
  curve.setCurveValue(-1, 0.7);
  EXPECT_EQ(curve.value(132), 1.0 - 2.0 * 132 / 133);
}

// Cubic through the neighbouring columns, clamped to -1..1 even where the
// stored values are not.
TEST(DrawnCurve, InterpolatesCubicallyAndClamps) {
  DrawnCurve curve(10);
  const double v[10] = {0.1, -0.3, 0.5, 0.2, -0.4, 0.0, 0.9, -0.8, 0.3, 0.6};
  for (int k = 0; k < 10; ++k) curve.setCurveValue(k, v[k]);
  const double x = 0.43;  // i = 4, t = 0.3
  const double t = std::fmod(x, 0.1) / 0.1;
  const double y0 = v[3], y1 = v[4], y2 = v[5], y3 = v[6];
  const double a = y3 - y2 - y0 + y1;
  EXPECT_DOUBLE_EQ(curve.getCurveValue(x),
                   a * t * t * t + (y0 - y1 - a) * t * t + (y2 - y0) * t + y1);
  EXPECT_EQ(curve.getCurveValue(0.4), v[4]);
  // Columns 0 and 1 share the left neighbour column 0.
  curve.setCurveValue(3, 5.0);
  curve.setCurveValue(4, 5.0);
  EXPECT_EQ(curve.getCurveValue(0.35), 1.0);
  curve.setCurveValue(3, -5.0);
  curve.setCurveValue(4, -5.0);
  EXPECT_EQ(curve.getCurveValue(0.35), -1.0);
}

// The effect's curve shown the other way up, column k of n showing entry
// floor(k / n * 511) (what is no number as 0); a drawing of a column per
// entry read back as the effect's curve, exactly.
TEST(DrawnCurve, ShowsAndReadsTheEffectsCurveTheOtherWayUp) {
  std::vector<double> curve(512);
  for (int i = 0; i < 512; ++i) curve[i] = std::sin(0.02 * i) * 0.9;
  curve[200] = std::nan("");
  for (int n : {133, 512}) {
    DrawnCurve drawing(n);
    drawing.show(curve.data(), 512);
    for (int k = 0; k < n; ++k) {
      const int i = static_cast<int>(std::floor(static_cast<double>(k) / n * 511));
      EXPECT_EQ(drawing.value(k), i == 200 ? 0.0 : -curve[i]) << n << " " << k;
    }
  }
  DrawnCurve whole(512);
  curve[200] = 0.5;
  for (int k = 0; k < 512; ++k) whole.setCurveValue(k, -curve[k]);
  std::vector<double> back(512);
  whole.read(back.data(), 512);
  EXPECT_EQ(back, curve);
}

}  // namespace
