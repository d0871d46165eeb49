// Frustum and shadow-caster culling planes.
#include "render/lighting/rend_cull_planes.h"

#include <cmath>

namespace {
const float kBehindLight = 10.0f;

m3dV Corner(const rendFRUSTUM_CAMERA &c, float z, float sx, float sy) {
  const float ex = c.orthographic ? c.extentX : c.extentX * z;
  const float ey = c.orthographic ? c.extentY : c.extentY * z;
  return c.position + c.forward * z + c.right * (sx * ex) + c.up * (sy * ey);
}

rendPLANE_RECORD Record(const m3dV &n, const m3dV &p) {
  rendPLANE_RECORD r;
  r.n[0] = n.x;
  r.n[1] = n.y;
  r.n[2] = n.z;
  r.d = -m3dDot(n, p);
  r.signBits = (n.x < 0 ? 1 : 0) | (n.y < 0 ? 2 : 0) | (n.z < 0 ? 4 : 0);
  return r;
}

// The plane through a, b and c, turned so that inside lies behind it.
bool Plane(const m3dV &a, const m3dV &b, const m3dV &c, const m3dV &inside, rendPLANE_RECORD &out) {
  m3dV n = m3dCross(b - a, c - a);
  if (!(m3dNormalize(n) > 1e-12f)) return false;
  if (m3dDot(n, inside - a) > 0) n = -n;
  out = Record(n, a);
  return true;
}
}  // namespace

float rendPlaneDistance(const rendPLANE_RECORD &plane, const m3dV &p) {
  return plane.n[0] * p.x + plane.n[1] * p.y + plane.n[2] * p.z + plane.d;
}

bool rendFrustumPlanes(const rendFRUSTUM_CAMERA &camera, float nearValue, float farValue, rendPLANE_RECORD out[6]) {
  if (!(farValue > nearValue) || !(camera.extentX > 0) || !(camera.extentY > 0)) return false;
  if (!camera.orthographic && !(nearValue >= 0)) return false;
  const float n = nearValue, f = farValue;
  const m3dV inside = camera.position + camera.forward * ((n + f) * 0.5f);
  rendPLANE_RECORD p[6];
  p[rendPLANE_NEAR] = Record(-camera.forward, camera.position + camera.forward * n);
  p[rendPLANE_FAR] = Record(camera.forward, camera.position + camera.forward * f);
  // Two far corners and one near corner: a perspective near plane at 0
  // collapses the near corners into the apex.
  auto side = [&](float sx0, float sy0, float sx1, float sy1, rendPLANE_RECORD &out) {
    return Plane(Corner(camera, n, sx0, sy0), Corner(camera, f, sx0, sy0), Corner(camera, f, sx1, sy1), inside, out);
  };
  const bool ok = side(-1, -1, -1, 1, p[rendPLANE_LEFT]) && side(1, -1, 1, 1, p[rendPLANE_RIGHT]) &&
                  side(-1, -1, 1, -1, p[rendPLANE_BOTTOM]) && side(-1, 1, 1, 1, p[rendPLANE_TOP]);
  if (!ok) return false;
  for (int32_t i = 0; i < 6; ++i) out[i] = p[i];
  return true;
}

int32_t rendShadowCullPlanes(const rendFRUSTUM_CAMERA &light, rendPLANE_RECORD out[6]) {
  rendPLANE_RECORD all[6];
  if (!rendFrustumPlanes(light, light.nearValue, 2.0f * light.farValue, all)) return 0;
  const m3dV behind = light.position - light.forward * kBehindLight;
  int32_t count = 0;
  for (const rendPLANE_RECORD &p : all)
    if (!(rendPlaneDistance(p, behind) > 0)) out[count++] = p;
  return count;
}

bool rendSetShadowCullPlanes(rendRENDERER &renderer, const rendFRUSTUM_CAMERA &light) {
  rendPLANE_RECORD planes[6];
  const int32_t count = rendShadowCullPlanes(light, planes);
  if (count == 0) return false;
  renderer.SetRenderParameters(rendPARAMS_SHADOW_CULL, planes, count);
  return true;
}

bool rendSetCameraCullPlanes(rendRENDERER &renderer, const rendFRUSTUM_CAMERA &camera) {
  rendPLANE_RECORD p[6];
  if (!rendFrustumPlanes(camera, camera.nearValue, camera.farValue, p)) return false;
  const rendPLANE_RECORD ordered[6] = {p[rendPLANE_NEAR],   p[rendPLANE_LEFT], p[rendPLANE_RIGHT],
                                       p[rendPLANE_BOTTOM], p[rendPLANE_TOP],  p[rendPLANE_FAR]};
  renderer.SetRenderParameters(rendPARAMS_CAMERA_CULL, ordered, 6);
  return true;
}
