// Frustum planes of cameras and the shadow-caster planes of lights.
#include "render/lighting/rend_cull_planes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/tests/rend_recording_renderer.h"

namespace {
// A camera at (1, 2, 3) looking along +x, up +z: the planes' arithmetic must
// not assume the scene's axes.
rendFRUSTUM_CAMERA Camera(bool ortho) {
  rendFRUSTUM_CAMERA c;
  c.position = {1, 2, 3};
  c.forward = {1, 0, 0};
  c.up = {0, 0, 1};
  c.right = {0, -1, 0};
  c.orthographic = ortho;
  c.extentX = ortho ? 4.0f : 0.5f;  // perspective: tan of a half angle of about 26.6 degrees
  c.extentY = ortho ? 2.0f : 0.25f;
  c.nearValue = 1;
  c.farValue = 10;
  return c;
}

bool Inside(const rendPLANE_RECORD *planes, int32_t count, const m3dV &p) {
  for (int32_t i = 0; i < count; ++i)
    if (rendPlaneDistance(planes[i], p) > 1e-4f) return false;
  return true;
}
}  // namespace

TEST(RendCullPlanes, FrustumPlanesBoundTheCameraVolume) {
  for (bool ortho : {false, true}) {
    const rendFRUSTUM_CAMERA c = Camera(ortho);
    rendPLANE_RECORD p[6];
    ASSERT_TRUE(rendFrustumPlanes(c, c.nearValue, c.farValue, p));
    for (const rendPLANE_RECORD &r : p) {
      EXPECT_NEAR(r.n[0] * r.n[0] + r.n[1] * r.n[1] + r.n[2] * r.n[2], 1.0f, 1e-5f);
      EXPECT_EQ(r.signBits, (r.n[0] < 0 ? 1 : 0) | (r.n[1] < 0 ? 2 : 0) | (r.n[2] < 0 ? 4 : 0));
    }
    // Near and far: 1 and 10 units along +x from x = 1.
    EXPECT_NEAR(rendPlaneDistance(p[rendPLANE_NEAR], {2, 2, 3}), 0.0f, 1e-5f);
    EXPECT_NEAR(rendPlaneDistance(p[rendPLANE_FAR], {11, 2, 3}), 0.0f, 1e-5f);
    // Points on the axis inside; past each face, out through that face.
    const float depth = 5.0f;
    const float ex = ortho ? 4.0f : 0.5f * depth, ey = ortho ? 2.0f : 0.25f * depth;
    const m3dV mid = c.position + c.forward * depth;
    EXPECT_TRUE(Inside(p, 6, mid));
    EXPECT_TRUE(Inside(p, 6, mid + c.right * (ex * 0.99f) + c.up * (ey * 0.99f)));
    const struct {
      m3dV at;
      int32_t plane;
    } outside[] = {{c.position + c.forward * 0.5f, rendPLANE_NEAR}, {c.position + c.forward * 10.5f, rendPLANE_FAR},
                   {mid - c.right * (ex * 1.01f), rendPLANE_LEFT},  {mid + c.right * (ex * 1.01f), rendPLANE_RIGHT},
                   {mid - c.up * (ey * 1.01f), rendPLANE_BOTTOM},   {mid + c.up * (ey * 1.01f), rendPLANE_TOP}};
    for (const auto &o : outside) {
      EXPECT_GT(rendPlaneDistance(p[o.plane], o.at), 0.0f) << "plane " << o.plane << (ortho ? " ortho" : "");
      for (int32_t i = 0; i < 6; ++i) {
        if (i == o.plane) continue;
        EXPECT_LE(rendPlaneDistance(p[i], o.at), 1e-4f) << i << " for " << o.plane;
      }
    }
  }
  // A frustum with no volume gives no planes.
  rendFRUSTUM_CAMERA c = Camera(false);
  rendPLANE_RECORD p[6];
  EXPECT_FALSE(rendFrustumPlanes(c, 5, 5, p));
  c.extentX = 0;
  EXPECT_FALSE(rendFrustumPlanes(c, 1, 10, p));
}

TEST(RendCullPlanes, ShadowPlanesDropThoseTheLightLiesOutside) {
  // Orthographic (a directional light): only the near plane has the point
  // behind the light in front of it; the far plane moves to twice the far.
  rendFRUSTUM_CAMERA light = Camera(true);
  rendPLANE_RECORD p[6];
  ASSERT_EQ(rendShadowCullPlanes(light, p), 5);
  EXPECT_NEAR(rendPlaneDistance(p[0], {21, 2, 3}), 0.0f, 1e-5f);  // far at 2 x 10 from x = 1
  EXPECT_TRUE(Inside(p, 5, {-50, 2, 3}));  // casters between the light and its frustum stay
  EXPECT_FALSE(Inside(p, 5, {-50, 2, 8}));

  // Perspective (a spot light): the sides meet at the light, so the point
  // behind it is outside them too; only the far plane remains.
  light = Camera(false);
  ASSERT_EQ(rendShadowCullPlanes(light, p), 1);
  EXPECT_GT(p[0].n[0], 0.999f);

  RECORDING_RENDERER renderer;
  ASSERT_TRUE(rendSetShadowCullPlanes(renderer, Camera(true)));
  ASSERT_EQ(renderer.calls.size(), 1u);
  EXPECT_EQ(renderer.calls[0].a, rendPARAMS_SHADOW_CULL);
  EXPECT_EQ(renderer.calls[0].b, 5);
  light.farValue = 0;  // nothing to cull with: nothing set
  EXPECT_FALSE(rendSetShadowCullPlanes(renderer, light));
  EXPECT_EQ(renderer.calls.size(), 1u);
}

TEST(RendCullPlanes, CameraPlanesPutTheFarPlaneLast) {
  RECORDING_RENDERER renderer;
  const rendFRUSTUM_CAMERA c = Camera(false);
  ASSERT_TRUE(rendSetCameraCullPlanes(renderer, c));
  ASSERT_EQ(renderer.calls.size(), 1u);
  const RECORDING_RENDERER::CALL &call = renderer.calls[0];
  EXPECT_EQ(call.a, rendPARAMS_CAMERA_CULL);
  ASSERT_EQ(call.planes.size(), 6u);
  rendPLANE_RECORD p[6];
  ASSERT_TRUE(rendFrustumPlanes(c, c.nearValue, c.farValue, p));
  EXPECT_EQ(std::memcmp(&call.planes[5], &p[rendPLANE_FAR], sizeof(rendPLANE_RECORD)), 0);
  EXPECT_EQ(std::memcmp(&call.planes[0], &p[rendPLANE_NEAR], sizeof(rendPLANE_RECORD)), 0);
  EXPECT_EQ(std::memcmp(&call.planes[4], &p[rendPLANE_TOP], sizeof(rendPLANE_RECORD)), 0);
}
