#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/curve/m3d_curve_dist.h"
#include "common/m3d/m3d_random.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dCurveText, LenientParser) {
  struct Case {
    const char *text;
    float scale;
    int keys;
    float x1, y1;
  } cases[] = {
      {"1;5", 1, 2, 2, 5},         {"0;1||1;2", 1, 2, 1, 2}, {"0;1|abc|1;2", 1, 2, 1, 2},
      {"|0;1", 1, 2, 1, 1},        {"0;1|", 1, 2, 1, 1},     {"0;1|1;3", 2, 2, 1, 6},
      {"0;1|0.5;2|1;0", 1, 3, 0.5f, 2},
  };
  for (const Case &c : cases) {
    m3dCURVE_LINEAR curve;
    ASSERT_TRUE(curve.ParseText(c.text, c.scale)) << c.text;
    EXPECT_EQ(curve.keyCount, c.keys) << c.text;
    EXPECT_FLOAT_EQ(curve.GetX(1), c.x1) << c.text;
    EXPECT_FLOAT_EQ(curve.GetScalar(1), c.y1) << c.text;
  }
  m3dCURVE_LINEAR keep;
  keep.Resize(1);
  keep.SetKey(0, 4, 4);
  EXPECT_FALSE(keep.ParseText("", 1));
  EXPECT_FALSE(keep.ParseText("abc|;5", 1));
  EXPECT_EQ(keep.keyCount, 1);
}

TEST(M3dCurveText, StrictChecker) {
  EXPECT_TRUE(m3dCheckSplineText("0;1|0.5;2|1;0", "engine/math"));
  for (const char *bad : {"0;1||1;2", "0;1|abc|1;2", "|0;1", "0;1|", "", "0;1|0.5;2x"})
    EXPECT_FALSE(m3dCheckSplineText(bad, "engine/math")) << bad;
  EXPECT_TRUE(m3dCheckKeyPoint("0.5 ;2", "engine/math"));
  EXPECT_FALSE(m3dCheckKeyPoint("0.5;2x", "engine/math"));
  EXPECT_FALSE(m3dCheckKeyPoint(";2", "engine/math"));
  EXPECT_FALSE(m3dCheckKeyPoint("x0.5;2", "engine/math"));
  EXPECT_FALSE(m3dCheckKeyPoint("0.00000000000000000001;2", "engine/math"));  // 22 characters or more
}

TEST(M3dCurveDist, IndexAndTriangleDistributions) {
  m3dCURVE_INDEX_PICKER p;
  p.Resize(4);
  p.SetWeight(0, 1);
  p.SetWeight(1, 1);
  p.SetWeight(2, 2);
  p.BuildDistribution();
  const float expect[4] = {0, 0.25f, 0.5f, 1};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p.GetX(i), expect[i]);
  int counts[3] = {};
  dsGlobalRandom.state = 12345;
  for (int k = 0; k < 4000; ++k) ++counts[p.Sample(nullptr)];
  EXPECT_NEAR(counts[2] / 4000.0f, 0.5f, 0.05f);
  EXPECT_NEAR(counts[0] / 4000.0f, 0.25f, 0.05f);

  m3dCURVE_INDEX_PICKER zero;
  zero.Resize(3);
  zero.SetWeight(0, 0);
  zero.SetWeight(1, 0);
  zero.BuildDistribution();
  EXPECT_FLOAT_EQ(zero.GetX(1), 0.5f);  // no weights: even shares, no not-a-number

  m3dCURVE_TRI_PICKER t;
  EXPECT_EQ(t.kind, 232);
  t.Resize(2);
  t.SetValue(0, m3dV{0, 0, 0}, m3dV{1, 0, 0}, m3dV{0, 0, 1});
  t.BuildDistribution();
  for (int k = 0; k < 200; ++k) {
    float out[4];
    EXPECT_EQ(t.Sample(out), 0);
    EXPECT_GE(out[1], 0.0f);
    EXPECT_GE(out[3], 0.0f);
    EXPECT_LE(out[1] + out[3], 1.0f + 1e-6f);
    EXPECT_EQ(out[2], 0.0f);
  }
}
