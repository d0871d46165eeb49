// The math library's start-up: m3dInit hands the shared noise to the
// platform's early start-up, which creates it, and to its shutdown.
#include "common/m3d/m3d_init.h"

#include <gtest/gtest.h>

#include "common/ap/startup/ap_init.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/m3d_noise.h"

TEST(M3dInit, EarlyStartupCreatesTheSharedNoise) {
  EXPECT_EQ(m3dSharedNoise(), nullptr);
  ASSERT_TRUE(m3dInit());
  EXPECT_TRUE(m3dInit());  // once
  EXPECT_EQ(m3dSharedNoise(), nullptr);  // nothing runs before the platform starts
  apSERVICE_REGISTRY registry;
  ASSERT_TRUE(apPlatformStartup(registry));
  ASSERT_NE(m3dSharedNoise(), nullptr);
  ASSERT_NE(m3dSharedNoiseCurve(), nullptr);
  EXPECT_EQ(m3dSharedNoiseCurve()->keyCount, 4);
  EXPECT_EQ(m3dGetState(), 2u);
  m3dNoiseShutdown();
}
