#include "common/m3d/bv/m3d_cone.h"

#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dCone, DirectionsFromAnglesAndBack) {
  struct Case {
    m3dPITCH_YAW a;
    m3dV dir;
  } cases[] = {
      {{0, 90}, {1, 0, 0}},
      {{90, 0}, {0, 1, 0}},
      {{30, 90}, {0.8660254f, 0.5f, 0}},
      {{0, 0}, {0, 0, 1}},
      {{-45, -90}, {-0.70710678f, -0.70710678f, 0}},
  };
  for (const Case &c : cases) {
    m3dV d = m3dDirFromAngles(c.a);
    EXPECT_VEC_NEAR(d, c.dir, 2e-3f);  // the rotation table has 32,768 steps per turn
    m3dPITCH_YAW back = m3dDirToAngles(c.dir);
    EXPECT_NEAR(back.pitch, c.a.pitch, 0.05f);
    if (std::fabs(c.a.pitch) < 89.0f) {
      EXPECT_NEAR(back.yaw, c.a.yaw, 0.05f);
    }
  }
  m3dPITCH_YAW up = m3dDirToAngles({0, 1, 0});
  EXPECT_EQ(up.yaw, 0.0f);
  EXPECT_NEAR(up.pitch, 90.0f, 1e-3f);
  m3dV r = m3dRotateDirByAngles({0, 0, 1}, {0, 90});
  EXPECT_VEC_NEAR(r, (m3dV{1, 0, 0}), 2e-3f);
  r = m3dRotateDirByAngles({1, 0, 0}, {90, 0});
  EXPECT_NEAR(std::fabs(r.y), 1.0f, 2e-3f);
}

TEST(M3dCone, ConeTests) {
  m3dV apex{0, 0, 0}, axis{0, 0, 1};
  EXPECT_TRUE(m3dIsPointInCone({0.5f, 0, 5}, apex, axis, 10, 10));
  EXPECT_FALSE(m3dIsPointInCone({3, 0, 5}, apex, axis, 10, 10));
  EXPECT_FALSE(m3dIsPointInCone({0, 0, 11}, apex, axis, 10, 10));
  // Between the inner and outer angles only when near.
  EXPECT_FALSE(m3dIsPointInConeInner({2, 0, 5}, apex, axis, 10, 1, 10, 30));
  EXPECT_TRUE(m3dIsPointInConeInner({0.4f, 0, 0.9f}, apex, axis, 10, 1.5f, 10, 30));
  EXPECT_TRUE(m3dIsPointInConeInner({0.1f, 0, 5}, apex, axis, 10, 1, 10, 30));
  // Closer than the near distance, even behind the apex.
  EXPECT_TRUE(m3dIsPointInConeNear({0, 0, -0.5f}, apex, axis, 10, 1, 10));
  EXPECT_FALSE(m3dIsPointInConeNear({0, 0, -2}, apex, axis, 10, 1, 10));

  EXPECT_FALSE(m3dIsInConeCos(apex, axis, {0, 0, -1}, 120, 0));  // behind, whatever the angle
  EXPECT_TRUE(m3dIsInConeCos(apex, axis, {0, 0, 1000}, 10, 0));  // R = 0: no range limit
  EXPECT_FALSE(m3dIsInConeCos(apex, axis, {0, 0, 1000}, 10, 100));
  EXPECT_FALSE(m3dIsInConeCos(apex, axis, {3, 0, 5}, 10, 0));
  EXPECT_TRUE(m3dIsInConeCosSq(apex, axis, {0.1f, 0, 5}, 0.9f, 100));
}
