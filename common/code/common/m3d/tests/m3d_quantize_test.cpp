#include "common/m3d/m3d_quantize.h"

#include <cmath>

#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dQuantize, RangeQuantisers) {
  EXPECT_EQ(m3dQuantize(5, 0, 10, 8), 127u);
  EXPECT_FLOAT_EQ(m3dDequantize(127, 8, 0, 10), 4.9803922f);
  EXPECT_EQ(m3dQuantize(2, 10, 0, 8), 204u);  // reversed: 10 maps to 0
  EXPECT_EQ(m3dQuantize(-1, 0, 10, 8), 0u);
  EXPECT_EQ(m3dQuantize(11, 0, 10, 8), 255u);
  EXPECT_EQ(m3dQuantize(NAN, 0, 10, 8), 0u);
  EXPECT_EQ(m3dQuantize(NAN, 10, 0, 8), 255u);
  EXPECT_EQ(m3dQuantize(1.0000002f, 1.0f, 1.0000005f, 8), 0u);  // narrower than 1e-6
  EXPECT_EQ(m3dQuantize(5, 0, 10, 40), m3dQuantize(5, 0, 10, 31));  // widths beyond 31 bits are read as 31
  EXPECT_EQ(m3dQuantizeU8(5, 0, 10), 127u);
  EXPECT_EQ(m3dQuantizeU16(10, 0, 10), 65535u);
  EXPECT_FLOAT_EQ(m3dDequantizeU8(0x1FF, 0, 10), 10.0f);  // only the low 8 bits count
  EXPECT_FLOAT_EQ(m3dDequantizeU16(0, 3, 9), 3.0f);

  m3dQRANGE r;
  r.Set(10, -100, 100);
  EXPECT_EQ(r.bits, 10);
  uint32_t c = r.Quantize(50);
  EXPECT_NEAR(r.Dequantize(c), 50.0f, 0.5f);
}

TEST(M3dQuantize, WideTableAndDirections) {
  m3dQPARAMS t[8];
  m3dInitWideCodecTable(t);
  EXPECT_EQ(t[0].qMax, 131071);
  EXPECT_FLOAT_EQ(t[1].encScale, 16383.0f / 6000.0f);
  EXPECT_FLOAT_EQ(t[4].decScale, 180.0f / 255.0f);
  EXPECT_FLOAT_EQ(t[5].encOffset, 127.5f);

  EXPECT_EQ(m3dPackDirLen32({0, 500, 0}), 0x007FFFFFu);
  uint8_t d8[2];
  m3dPackDir8({0, -1, 0}, d8);
  EXPECT_EQ(d8[0], 255);
  m3dV back;
  m3dPackDir8({0, 0, 0}, d8);
  EXPECT_EQ(d8[0], 0);
  m3dUnpackDir8(d8, back);
  EXPECT_VEC_NEAR(back, (m3dV{0, 1, 0}), 1e-5f);
  uint8_t th, ph;
  uint16_t len;
  m3dPackDirLen({0, 0, 0}, th, ph, len);
  m3dUnpackDirLen(th, ph, len, back);
  EXPECT_VEC_NEAR(back, (m3dV{0, 0, 0}), 1e-6f);

  const m3dV dirs[] = {{1, 0, 0}, {0, 0, 1}, {-0.6f, 0.48f, 0.64f}, {0.3f, -0.9f, -0.3f}};
  for (m3dV d : dirs) {
    m3dV u = d * (1.0f / m3dLength(d));
    uint8_t b3[3];
    m3dPackDir12(d, b3);
    m3dUnpackDir12(b3, back);
    EXPECT_VEC_NEAR(back, u, 0.01f);
    m3dQuantizeDir12(d, b3);
    m3dDequantizeDir12(b3, back);
    EXPECT_VEC_NEAR(back, u, 0.01f);
    m3dQuantizeDir8(d, d8);
    m3dDequantizeDir8(d8, back);
    EXPECT_VEC_NEAR(back, u, 0.03f);
    uint16_t w[3];
    m3dQuantizeDirLen16(d * 40.0f, w);
    m3dDequantizeDirLen16(w, back);
    EXPECT_VEC_NEAR(back, d * 40.0f, 0.05f);
    m3dQuantizeDirLen8(d * 40.0f, th, ph, len);
    m3dDequantizeDirLen8(th, ph, len, back);
    EXPECT_VEC_NEAR(back, d * 40.0f, 1.0f);
  }
}

TEST(M3dQuantize, OffsetsKeepTheirHighBits) {
  uint16_t w[3];
  m3dV back;
  m3dPackOffset({5000, -2500, -5999}, w);
  m3dUnpackOffset(w, back);
  EXPECT_VEC_NEAR(back, (m3dV{5000, -2500, -5999}), 0.5f);
  m3dPackOffset({9000, 9000, -9000}, w);  // beyond the wide ranges: clamped
  m3dUnpackOffset(w, back);
  EXPECT_VEC_NEAR(back, (m3dV{6000, 3000, -6000}), 1e-3f);
  m3dQuantizeOffset({1999, 100, 1500}, w);
  EXPECT_NE(w[2] & 0xC000, 0);  // x and z codes carry their 17th bit
  m3dDequantizeOffset(w, back);
  EXPECT_VEC_NEAR(back, (m3dV{1999, 100, 1500}), 0.05f);
  m3dQuantizeOffset({-3000, -300, 3000}, w);
  m3dDequantizeOffset(w, back);
  EXPECT_VEC_NEAR(back, (m3dV{-2000, -250, 2000}), 1e-3f);
}
