// Routines of the shadow maps and lights: the stencil and box draws of cached
// shadow maps, the texture matrices of the point-light shadow atlas, the
// directional light's shadow camera, shadow levels, the light-range mapping,
// the spot-light visibility test and a few small helpers of the light code.
#pragma once

#include <cstdint>

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_v.h"

class vidDRIVER_INTERFACE;

enum : int32_t {
  rendPASS_SHADOW_STENCIL = 44,
  rendATLAS_WIDTH = 3072,
  rendATLAS_HEIGHT = 2048,
  rendATLAS_TILE = 512,
  rendSHADOW_LEVEL_MAX = 4,
};

// Flags of a cached shadow map's stencil draw.
enum : uint32_t {
  rendSTENCIL_WRITE = 0x1,     // write the stencil (0x40 and 0x80 choose the variant)
  rendSTENCIL_NO_DEPTH_TEST = 0x2,
  rendSTENCIL_CMP_A = 0x4,     // compare variants when not writing
  rendSTENCIL_NO_DEPTH_WRITE = 0x8,
  rendSTENCIL_CMP_B = 0x10,
  rendSTENCIL_CMP_C = 0x20,
  rendSTENCIL_WRITE_B = 0x40,
  rendSTENCIL_WRITE_C = 0x80,
};

// The depth-stencil state word handed to the driver: bit 0 depth writes,
// bit 1 depth test, bits 8-15 the stencil operation (0 none, 1-3 the
// writing variants, 4-6 the compare variants).
uint32_t rendShadowDepthStencilState(uint32_t flags);
// Selects pass 44 with that state, then draws the box (eight corners, its
// twelve triangles) or, without one, covers the target at depth.
void rendDrawShadowStencil(vidDRIVER_INTERFACE &context, uint32_t flags, float depth, const m3dV *boxCorners);

// One face of a light in the point-light shadow atlas.
struct rendATLAS_FACE {
  m3dMATRIX texMatrix;      // view-projection x texture space, transposed
  float depthRange[2];
  float atlas[4];           // {1/6, 1/4, x offset, y offset}
};
// face 0-5, row 0-3 (one light per row). False for a face or row outside the atlas.
bool rendAtlasFace(const m3dMATRIX &viewProj, int32_t face, int32_t row, bool narrowDepth, rendATLAS_FACE &out);
// Row of the shadow constants where the matrix of light slot a, face b starts.
inline int32_t rendAtlasMatrixRow(int32_t slot, int32_t face) { return slot * 24 + face * 4 + 37; }
// Stores the face's matrix in a table of rowCount float4 rows; false when it would not fit.
bool rendStoreAtlasMatrix(float (*rows)[4], int32_t rowCount, int32_t slot, int32_t face, const rendATLAS_FACE &f);

// The directional light's shadow camera.
struct rendDIR_LIGHT {
  m3dV direction{0, 0, -1};   // unit
  m3dV centre{};
  float width = 0, height = 0, depth = 0;  // half extents of the light's box, and its depth
};
struct rendSHADOW_CAMERA {
  m3dMATRIX view;
  m3dMATRIX projection;
  float nearValue = 0, farValue = 0;
  float atlasWidth = 0, atlasHeight = 0;
  m3dV centre{};
  bool fitted = false;  // the projection came from the shadow renderer's fit
};
// fit: the shadow renderer's fit of a projection to eight corners (used
// when the light's box is not valid); may be null, leaving the identity.
void rendDirLightShadowCamera(const rendDIR_LIGHT &light, const m3dBOX &sceneBounds, const m3dV &fallbackUp,
                              void (*fit)(const m3dV corners[8], m3dMATRIX &projection), rendSHADOW_CAMERA &out);

// Shadow level of a light seen from a distance; the frame bias is 0 or 1.
int32_t rendShadowLevel(int32_t current, int32_t frameBias, float distance, float sizeFactor, float radius,
                        int32_t floor);
int32_t rendShadowLevelNoDistance(int32_t level, int32_t frameBias, int32_t floor);

// The light-range mapping of shadow distances, limited to [1, 1000].
float rendLightRangeMap(float x);

// Spot-light visibility: the sphere around the camera's frustum against the
// light's culling sphere and, when given, the light-space box of its cone.
struct rendSPOT_LIGHT {
  m3dV cullCentre{};
  float cullRadius = 0;
  const m3dMATRIX *worldToLight = nullptr;  // light space: the cone along +z
  float coneAngle = 0;  // radians, full angle
  float range = 0;
};
bool rendSpotVisible(const m3dV &cameraPos, float farDistance, float fovXDeg, float fovYDeg, const rendSPOT_LIGHT &l);

// Small helpers
// The default parameters of a light effect record.
void rendLightEffectDefaults(float out[7]);
// a x b / (c x d) <= 4; false when c x d is 0 (no ratio to compare).
bool rendAreaRatioWithin4(float a, float b, float c, float d);
// Stores six values and answers whether any differed from those stored.
struct rendCHANGE6 {
  float values[6] = {};
  bool Update(const float next[6]);
};
// {0, a e, b f, c a, d b}.
void rendRectOp(float a, float b, float c, float d, float e, float f, float out[5]);
