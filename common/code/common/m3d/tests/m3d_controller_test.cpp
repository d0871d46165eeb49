#include "common/m3d/curve/m3d_controller.h"

#include <memory>

#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/m3d_noise.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dController, ClockSteps) {
  struct Case {
    uint32_t flags;
    float start, dt, expect;
    bool playing;
  } cases[] = {
      {m3dCTRL_PLAYING, 1.5f, 1, 0.5f, true},
      {m3dCTRL_PLAYING | m3dCTRL_NO_WRAP, 1.5f, 1, 2.5f, true},
      {m3dCTRL_PLAYING | m3dCTRL_STOP_AT_END, 1.5f, 1, 2.0f, false},
      {m3dCTRL_PLAYING, 0, 5, 3.0f, true},  // one cycle removed per step
      {0, 1.5f, 1, 1.5f, false},            // not playing: time kept
  };
  for (const Case &c : cases) {
    m3dVALUE_CONTROLLER k;
    k.duration = 2;
    k.playFlags = c.flags;
    k.time = c.start;
    k.AdvanceTime(c.dt);
    EXPECT_FLOAT_EQ(k.time, c.expect);
    EXPECT_EQ((k.playFlags & m3dCTRL_PLAYING) != 0, c.playing);
  }
}

TEST(M3dController, CurveAndNoise) {
  std::unique_ptr<m3dCURVE> c(m3dCreateCurve(0, 2));
  c->SetKey(0, 0, 10);
  c->SetKey(1, 1, 20);
  m3dCURVE_CONTROLLER k;
  k.curve = c.get();
  k.duration = 4;
  k.time = 1;
  float v;
  k.EvaluateCurve(&v);
  EXPECT_FLOAT_EQ(v, 12.5f);
  k.duration = -4;  // backwards
  k.time = -1;
  k.EvaluateCurve(&v);
  EXPECT_FLOAT_EQ(v, 12.5f);
  k.duration = 0;
  k.time = 7;
  k.EvaluateCurve(&v);
  EXPECT_FLOAT_EQ(v, 10.0f);
  EXPECT_FLOAT_EQ(k.CurveMaxValue(), 20.0f);

  m3dGRADIENT_NOISE noise;
  ASSERT_TRUE(noise.Init());
  m3dNOISE_CONTROLLER n;
  n.noise = &noise;
  n.minValue = n.maxValue = 3;
  EXPECT_FLOAT_EQ(n.EvaluateNoise(), 3.0f);
  n.minValue = -2;
  n.maxValue = 5;
  n.frequency = 1.3f;
  n.colour[0] = 2;
  for (int i = 0; i < 200; ++i) {
    n.time = i * 0.37f;
    float e = n.EvaluateNoise();
    EXPECT_GE(e, -2.0f);
    EXPECT_LE(e, 5.0f);
    float col[4];
    n.EvaluateNoiseColour(col);
    EXPECT_FLOAT_EQ(col[0], 2 * e);
    EXPECT_EQ(col[3], 1.0f);
  }
  EXPECT_EQ(n.GetMaxValue(), 5.0f);
}
