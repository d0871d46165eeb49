#include "common/m3d/m3d_qframe.h"

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dQFrame, FrameFromBox) {
  m3dBOX b;
  b.SetCorners({0.5f, 4, 11}, {-0.5f, 2, 10.2f});
  m3dQFRAME f{};
  ASSERT_TRUE(m3dQFrameFromBox(b, f));
  EXPECT_EQ(f.cx, 0);
  EXPECT_EQ(f.cy, 3);
  EXPECT_EQ(f.cz, 10);
  EXPECT_EQ(f.ex, 1);
  EXPECT_EQ(f.ey, 1);
  EXPECT_EQ(f.ez, 1);

  m3dBOX wide;
  wide.SetCorners({35000, 1, 1}, {-35000, 0, 0});
  m3dQFRAME w{0, 0, 0, 7, 7, 7};
  int32_t ex;
  EXPECT_FALSE(m3dQFrameFromBoxEx(wide, w, &ex, nullptr, nullptr));
  EXPECT_EQ(ex, 35000);
  EXPECT_EQ(w.ex, 7);  // extents untouched on failure

  m3dBOX point;
  point.SetCorners({3, 3, 3}, {3, 3, 3});
  ASSERT_TRUE(m3dQFrameFromBox(point, f));
  EXPECT_EQ(f.ex, 1);

  m3dBOX far;
  far.SetCorners({100001, 1, 1}, {100000, 0, 0});  // centre beyond 16 bits: clamped, not wrapped
  m3dQFrameFromBox(far, f);
  EXPECT_EQ(f.cx, 32767);
}

TEST(M3dQFrame, PositionsAndPairs) {
  m3dQFRAME f{0, 0, 0, 2, 2, 2};
  int16_t k[4] = {0, 0, 0, 0};
  m3dQuantizePos({0, 2, 1e9f}, k, f);
  EXPECT_EQ(k[0], 0);
  EXPECT_EQ(k[1], 32500);
  EXPECT_EQ(k[2], 32500);
  m3dQuantizePos4({-5, 1, 0}, k, f);
  EXPECT_EQ(k[0], -32500);
  EXPECT_EQ(k[1], 16250);
  EXPECT_EQ(k[3], 32767);
  const int16_t codes[4] = {32500, -32500, 0, 0};
  m3dV p;
  m3dDequantizeVec(codes, p, f);
  EXPECT_VEC_NEAR(p, (m3dV{2, -2, 0}), 1e-6f);
  m3dV s{0.70001f, 5, -1};
  m3dSnapToQFrame(s, f);
  EXPECT_NEAR(s.x, 0.70001f, 2 / 32500.0f);
  EXPECT_NEAR(s.y, 5.0f, 1e-4f);  // no clamping

  const float in[2] = {2, -8};
  int16_t c16[2];
  m3dPackScaledSnorm16x2(4, in, c16);
  EXPECT_EQ(c16[0], 16383);
  EXPECT_EQ(c16[1], -32767);
  float back[2];
  m3dUnpackScaledSnorm16x2(4, c16, back);
  EXPECT_NEAR(back[0], 1.99988f, 1e-4f);
  EXPECT_NEAR(back[1], -4.0f, 1e-4f);
  int8_t c8[2];
  m3dPackScaledSnorm8x2(4, in, c8);
  EXPECT_EQ(c8[0], 63);
  EXPECT_EQ(c8[1], -127);
  m3dUnpackScaledSnorm8x2(4, c8, back);
  EXPECT_NEAR(back[1], -4.0f, 1e-4f);
  EXPECT_EQ(m3dRoundHalfAway(-2.5f), -3.0f);
  EXPECT_EQ(m3dRoundHalfAway(2.5f), 3.0f);
}
