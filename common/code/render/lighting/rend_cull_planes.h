// Culling planes of cameras and shadow casters: a camera's frustum as six
// planes in scene space, the planes a light's shadow casters are culled with
// (the frustum for its near and twice its far distance, without the planes
// the light itself lies outside of), and a camera's planes as the renderer's
// parameters.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"
#include "render/pipeline/rend_renderer.h"

// A camera in scene space: its position and unit, perpendicular axes; the
// extents are the tangents of the half angles (perspective) or the half
// width and height (orthographic).
struct rendFRUSTUM_CAMERA {
  m3dV position{0, 0, 0};
  m3dV forward{0, 0, 1};
  m3dV up{0, 1, 0};
  m3dV right{1, 0, 0};
  bool orthographic = false;
  float extentX = 1.0f;
  float extentY = 1.0f;
  float nearValue = 0.1f;
  float farValue = 100.0f;
};

// Order of rendFrustumPlanes' records.
enum : int32_t {
  rendPLANE_NEAR = 0,
  rendPLANE_FAR = 1,
  rendPLANE_LEFT = 2,
  rendPLANE_RIGHT = 3,
  rendPLANE_BOTTOM = 4,
  rendPLANE_TOP = 5,
};

// The six planes of the camera's frustum between nearValue and farValue,
// normals pointing out; false (out untouched) for a frustum with no volume.
bool rendFrustumPlanes(const rendFRUSTUM_CAMERA &camera, float nearValue, float farValue, rendPLANE_RECORD out[6]);
// n . p + d: above 0 in front of (outside) the plane.
float rendPlaneDistance(const rendPLANE_RECORD &plane, const m3dV &p);

// The shadow caster planes of a light's camera: its frustum for its near and
// twice its far distance, less every plane that has the point 10 units
// behind the light in front of it (casters between the light and the
// frustum still throw shadows into it). Returns the count (0 to 6).
int32_t rendShadowCullPlanes(const rendFRUSTUM_CAMERA &light, rendPLANE_RECORD out[6]);
// Sets them as the renderer's shadow-culling parameters; false when the
// light's frustum has no volume (nothing is set).
bool rendSetShadowCullPlanes(rendRENDERER &renderer, const rendFRUSTUM_CAMERA &light);
// Sets the camera's six planes as its culling parameters, the far plane
// last; false when the frustum has no volume.
bool rendSetCameraCullPlanes(rendRENDERER &renderer, const rendFRUSTUM_CAMERA &camera);
