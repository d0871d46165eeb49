#include "render/lighting/rend_shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drv/source/video/context/vid_recording_context.h"

TEST(RendShadow, AtlasFaceTransformAndMatrixRow) {
  m3dMATRIX vp = m3dIdentityMatrix();
  rendATLAS_FACE f;
  ASSERT_TRUE(rendAtlasFace(vp, 3, 2, false, f));
  EXPECT_FLOAT_EQ(f.atlas[0], 1.0f / 6);
  EXPECT_FLOAT_EQ(f.atlas[1], 0.25f);
  EXPECT_FLOAT_EQ(f.atlas[2], 0.5f);
  EXPECT_FLOAT_EQ(f.atlas[3], 0.5f);
  EXPECT_FLOAT_EQ(f.depthRange[0], 0.0f);
  EXPECT_FLOAT_EQ(f.depthRange[1], 1.0f);
  // Identity view-projection: the texture-space matrix, transposed.
  EXPECT_FLOAT_EQ(f.texMatrix.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(f.texMatrix.m[1][1], -0.5f);
  EXPECT_FLOAT_EQ(f.texMatrix.m[0][3], 0.5f);
  EXPECT_FLOAT_EQ(f.texMatrix.m[1][3], 0.5f);
  ASSERT_TRUE(rendAtlasFace(vp, 0, 0, true, f));
  EXPECT_FLOAT_EQ(f.depthRange[0], 1.0f / 256);
  EXPECT_FLOAT_EQ(f.depthRange[1], 255.0f / 256);
  EXPECT_FALSE(rendAtlasFace(vp, 6, 0, false, f));
  EXPECT_FALSE(rendAtlasFace(vp, 0, 4, false, f));

  EXPECT_EQ(rendAtlasMatrixRow(1, 2), 24 + 8 + 37);
  float rows[100][4] = {};
  EXPECT_TRUE(rendStoreAtlasMatrix(rows, 100, 1, 2, f));
  EXPECT_FLOAT_EQ(rows[69][0], 0.5f);
  EXPECT_FALSE(rendStoreAtlasMatrix(rows, 100, 3, 0, f));  // would end past the table
}

TEST(RendShadow, ShadowLevelsStayBetweenFloorAndFour) {
  struct CASE {
    int32_t cur, bias;
    float dist, size, radius;
    int32_t floor, level;
  } cases[] = {
      {1, 0, 0, 1, 10, 0, 1},      // distance 0 keeps the level
      {1, 1, 0, 1, 10, 0, 2},      // plus the frame bias
      {0, 0, 0, 1, 10, 2, 2},      // never below the floor
      {1, 0, 20, 1, 10, 0, 3},     // 1.5 x 20 / max(10, 15) = 2
      {1, 0, 20, 1, 30, 0, 2},     // 1.5 x 20 / 30 = 1
      {3, 1, 1e9f, 1, 10, 0, 4},   // never above 4
  };
  for (const CASE &c : cases)
    EXPECT_EQ(rendShadowLevel(c.cur, c.bias, c.dist, c.size, c.radius, c.floor), c.level) << c.dist;
  EXPECT_EQ(rendShadowLevelNoDistance(4, 1, 0), 4);
  EXPECT_EQ(rendShadowLevelNoDistance(0, 0, 3), 3);
}

TEST(RendShadow, LightRangeMapping) {
  EXPECT_FLOAT_EQ(rendLightRangeMap(13), 16.72f);
  EXPECT_FLOAT_EQ(rendLightRangeMap(-100), 1.0f);
  EXPECT_FLOAT_EQ(rendLightRangeMap(2000), 1000.0f);
  EXPECT_NEAR(rendLightRangeMap(23), 16.72f + 6.594805f, 1e-4);
}

TEST(RendShadow, DirectionalLightCamera) {
  m3dBOX scene;
  scene.bll = {-10, -10, 0};
  scene.fur = {10, 30, 20};
  rendDIR_LIGHT light;
  light.direction = {0, 0, -1};
  light.centre = {100, 100, 100};  // ignored: the box has a zero extent
  rendSHADOW_CAMERA cam;
  static int fits = 0;
  rendDirLightShadowCamera(light, scene, m3dV{0, 1, 0}, [](const m3dV *, m3dMATRIX &) { ++fits; }, cam);
  EXPECT_TRUE(cam.fitted);
  EXPECT_EQ(fits, 1);
  EXPECT_FLOAT_EQ(cam.centre.x, 0);
  EXPECT_FLOAT_EQ(cam.centre.y, 10);
  EXPECT_FLOAT_EQ(cam.centre.z, 10);

  light.centre = {0, 10, 10};
  light.width = 5;
  light.height = 4;
  light.depth = 50;
  rendDirLightShadowCamera(light, scene, m3dV{0, 1, 0}, nullptr, cam);
  EXPECT_FALSE(cam.fitted);
  EXPECT_FLOAT_EQ(cam.nearValue, 10);  // the highest corner lies 10 above the centre
  EXPECT_FLOAT_EQ(cam.farValue, 60);
  EXPECT_FLOAT_EQ(cam.atlasWidth, 10);
  EXPECT_FLOAT_EQ(cam.atlasHeight, 8);
  // The centre lies pull-back units in front of the camera.
  m3dV c = cam.view.TransformPoint(light.centre);
  EXPECT_NEAR(std::fabs(c.z), 10.0f, 1e-4);
  EXPECT_NEAR(c.x, 0.0f, 1e-4);
}

TEST(RendShadow, SpotLightVisibility) {
  rendSPOT_LIGHT spot;
  spot.cullCentre = {0, 0, 50};
  spot.cullRadius = 5;
  // Far 10, 90 x 90 degrees: r = 10 x sqrt(3).
  EXPECT_FALSE(rendSpotVisible({0, 0, 0}, 10, 90, 90, spot));
  EXPECT_TRUE(rendSpotVisible({0, 0, 30}, 10, 90, 90, spot));
  m3dMATRIX toLight = m3dIdentityMatrix();
  toLight.m[3][2] = -45;  // light at z = 45 looking along +z
  spot.worldToLight = &toLight;
  spot.coneAngle = 3.14159265f / 2;  // d = range
  spot.range = 10;
  EXPECT_TRUE(rendSpotVisible({0, 0, 40}, 10, 90, 90, spot));   // 5 behind the cone's apex
  EXPECT_FALSE(rendSpotVisible({0, 40, 50}, 10, 90, 90, spot)); // 30 to the side of a 10-wide box
}

TEST(RendShadow, StencilStatesAndDraws) {
  struct CASE {
    uint32_t flags, state;
  } cases[] = {{0, 0x3}, {0x8, 0x2}, {0x2, 0x1}, {0x1, 0x103}, {0x41, 0x203}, {0x81, 0x303},
               {0x4, 0x403}, {0x10, 0x503}, {0x20, 0x603}, {0xA, 0x0}};
  for (const CASE &c : cases) EXPECT_EQ(rendShadowDepthStencilState(c.flags), c.state) << c.flags;

  vidRECORDING_CONTEXT ctx;
  m3dV box[8];
  for (int32_t i = 0; i < 8; ++i) box[i] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)};
  rendDrawShadowStencil(ctx, 0x8, 0.5f, box);
  rendDrawShadowStencil(ctx, 0x1, 0.25f, nullptr);
  ASSERT_EQ(ctx.commands.size(), 4u);
  EXPECT_EQ(ctx.commands[0].op, vidREC_SET_PASS_DS);
  EXPECT_EQ(ctx.commands[0].a, 44);
  EXPECT_EQ(ctx.commands[1].op, vidREC_DRAW_DYNAMIC);
  EXPECT_EQ(ctx.commands[1].a, 8);
  EXPECT_EQ(ctx.commands[1].c, 36);
  // Every index names a corner, and every corner is used.
  int used = 0;
  for (size_t i = 24; i < ctx.commands[1].records.size(); ++i) {
    ASSERT_LT(ctx.commands[1].records[i], 8);
    used |= 1 << ctx.commands[1].records[i];
  }
  EXPECT_EQ(used, 0xFF);
  EXPECT_EQ(ctx.commands[3].op, vidREC_FULL_TARGET);
  float depth;
  std::memcpy(&depth, ctx.commands[3].records.data(), 4);
  EXPECT_FLOAT_EQ(depth, 0.25f);
}

TEST(RendShadow, SmallHelpers) {
  float d[7];
  rendLightEffectDefaults(d);
  EXPECT_FLOAT_EQ(d[1], 3.0f);
  EXPECT_FLOAT_EQ(d[4], 0.1f);
  EXPECT_TRUE(rendAreaRatioWithin4(4, 4, 2, 2));
  EXPECT_FALSE(rendAreaRatioWithin4(5, 4, 2, 2));
  EXPECT_FALSE(rendAreaRatioWithin4(1, 1, 0, 2));
  rendCHANGE6 ch;
  float v[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(ch.Update(v));
  v[5] = 1;
  EXPECT_TRUE(ch.Update(v));
  EXPECT_FALSE(ch.Update(v));
  float r[5];
  rendRectOp(2, 3, 4, 5, 6, 7, r);
  EXPECT_FLOAT_EQ(r[1], 12);
  EXPECT_FLOAT_EQ(r[2], 21);
  EXPECT_FLOAT_EQ(r[3], 8);
  EXPECT_FLOAT_EQ(r[4], 15);
}
