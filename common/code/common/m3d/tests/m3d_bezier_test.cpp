#include "common/m3d/curve/m3d_bezier.h"

#include <cmath>
#include <memory>

#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/curve/m3d_curve_table.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dBezier, EvaluationSpeedLength) {
  const float lin[4] = {0, 1, 2, 3}, step[4] = {0, 0, 1, 1};
  for (float t : {0.0f, 0.3f, 1.0f}) EXPECT_FLOAT_EQ(m3dBezierComponent(1, t, lin, 4), 3.0f);
  EXPECT_FLOAT_EQ(m3dBezierComponent(0, 0.5f, step, 4), 0.5f);
  m3dBEZIER2 line{{{0, 0}, {1, 0}, {2, 0}, {3, 0}}};
  EXPECT_FLOAT_EQ(line.Speed(0.7f), 3.0f);
  EXPECT_NEAR(line.Length(1), 3.0f, 1e-5f);
  EXPECT_NEAR(line.Length(0.5f), 1.5f, 1e-5f);
  EXPECT_EQ(line.Length(0), 0.0f);
  // A quarter circle approximation: length near pi / 2.
  m3dBEZIER2 arc{{{1, 0}, {1, 0.5522847f}, {0.5522847f, 1}, {0, 1}}};
  EXPECT_NEAR(arc.Length(1), 1.5708f, 1e-3f);
  std::vector<m3dV2> pts;
  arc.Flatten(1.0f, m3dV{0.005f, 0.5235988f, 0.17453294f}, pts);
  ASSERT_GT(pts.size(), 4u);
  EXPECT_EQ(pts.front().x, 1.0f);
  EXPECT_EQ(pts.back().y, 1.0f);
  for (const m3dV2 &p : pts) EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 1.0f, 0.01f);
}

TEST(M3dCurveTable, ScalarTables) {
  const float keys[4] = {0, 0, 1, 1};
  m3dFLOAT_LIST_VIEW v{keys, 4};
  m3dCURVE_TABLE t;
  ASSERT_TRUE(t.Build(v));
  EXPECT_EQ(v.data, nullptr);
  EXPECT_EQ(v.count, 0);
  EXPECT_EQ(t.start, 0.0f);
  EXPECT_EQ(t.range, 1.0f);
  EXPECT_FLOAT_EQ(t.invStep, 64.0f);
  EXPECT_EQ(t.values[0], 0.0f);  // the key pass
  EXPECT_FLOAT_EQ(t.values[1], 3.0f / 128.0f);
  EXPECT_EQ(t.values[63], 1.0f);
  const float flat[4] = {0, 5, 0, 7};
  m3dFLOAT_LIST_VIEW f{flat, 4};
  ASSERT_TRUE(t.Build(f));
  for (float x : t.values) EXPECT_EQ(x, 7.0f);
  const float odd[3] = {0, 1, 2};
  m3dFLOAT_LIST_VIEW o{odd, 3};
  EXPECT_FALSE(t.Build(o));
  EXPECT_EQ(o.count, 0);
}

TEST(M3dCurveTable, ColourTables) {
  m3dCOLOR_TABLE t;
  const float one[5] = {0.3f, 255, 10, 20, 30};
  m3dFLOAT_LIST_VIEW v{one, 5};
  ASSERT_TRUE(t.Build(v));
  EXPECT_EQ(t.colors[100][0], 10.0f);
  EXPECT_EQ(t.colors[100][3], 255.0f);
  EXPECT_EQ(t.resolution, 256.0f);
  const float two[10] = {0.5f, 255, 100, 0, 0, 0.75f, 0, 0, 200, 0};
  m3dFLOAT_LIST_VIEW v2{two, 10};
  ASSERT_TRUE(t.Build(v2));
  for (int j = 0; j <= 127; ++j) EXPECT_EQ(t.colors[j][0], 100.0f) << j;
  for (int j = 191; j <= 255; ++j) EXPECT_EQ(t.colors[j][1], 200.0f) << j;
  m3dCOLOR_TABLE untouched;
  const float seven[7] = {};
  m3dFLOAT_LIST_VIEW v7{seven, 7};
  EXPECT_FALSE(untouched.Build(v7));
  EXPECT_EQ(untouched.resolution, -1.0f);
  EXPECT_EQ(v7.data, nullptr);
}

// Keys that are not numbers never meet the flattening tolerance; the curve
// must still come back at once with a bounded number of keys.
TEST(M3dCurveTable, BezierKeysThatAreNotNumbersStayBounded) {
  const float keys[18] = {0, 2e-38f, 3e-40f, 0, 0, 0, 0, 0, 0, 0, 0, 2e-39f, NAN, NAN, 8e-21f, 8e-21f, 8e-21f, 8e-21f};
  m3dFLOAT_LIST_VIEW v{keys, 18};
  m3dCURVE_LINEAR c;
  m3dCurveFromFloatList(v, c);
  EXPECT_LE(c.keyCount, 2 * (2 + (1 << 14)));
}

TEST(M3dCurveTable, BezierKeysBecomeACurve) {
  // Two keys with handles along the line y = x.
  const float keys[12] = {0, 0, -0.3f, -0.3f, 0.3f, 0.3f, 1, 1, 0.7f, 0.7f, 1.3f, 1.3f};
  m3dFLOAT_LIST_VIEW v{keys, 12};
  m3dCURVE_LINEAR c;
  ASSERT_TRUE(m3dCurveFromFloatList(v, c));
  EXPECT_EQ(v.count, 0);
  ASSERT_GE(c.keyCount, 2);
  EXPECT_EQ(c.GetX(0), 0.0f);
  EXPECT_EQ(c.GetX(c.keyCount - 1), 1.0f);
  EXPECT_NEAR(c.EvaluateScalar(0.5f), 0.5f, 1e-4f);
  m3dFLOAT_LIST_VIEW bad{keys, 7};
  EXPECT_FALSE(m3dCurveFromFloatList(bad, c));
}
