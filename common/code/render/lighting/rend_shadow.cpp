// Shadow, light and stencil routines.
#include "render/lighting/rend_shadow.h"

#include <algorithm>
#include <cmath>

#include "drv/source/video/context/vid_gpu.h"

namespace {
// The twelve triangles of a box whose corner i has x from bit 0, y from bit 1, z from bit 2.
const uint16_t kBoxIndices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
const float kPi = 3.14159265358979f;

void Corners(const m3dBOX &b, m3dV out[8]) {
  for (int32_t i = 0; i < 8; ++i)
    out[i] = {(i & 1) ? b.fur.x : b.bll.x, (i & 2) ? b.fur.y : b.bll.y, (i & 4) ? b.fur.z : b.bll.z};
}
}  // namespace

uint32_t rendShadowDepthStencilState(uint32_t flags) {
  uint32_t state = 0;
  if (!(flags & rendSTENCIL_NO_DEPTH_WRITE)) state |= 1;
  if (!(flags & rendSTENCIL_NO_DEPTH_TEST)) state |= 2;
  uint32_t op = 0;
  if (flags & rendSTENCIL_WRITE) op = (flags & rendSTENCIL_WRITE_B) ? 2 : (flags & rendSTENCIL_WRITE_C) ? 3 : 1;
  else if (flags & rendSTENCIL_CMP_A) op = 4;
  else if (flags & rendSTENCIL_CMP_B) op = 5;
  else if (flags & rendSTENCIL_CMP_C) op = 6;
  return state | (op << 8);
}

void rendDrawShadowStencil(vidDRIVER_INTERFACE &context, uint32_t flags, float depth, const m3dV *boxCorners) {
  context.SetPassWithDepthStencil(rendPASS_SHADOW_STENCIL, rendShadowDepthStencilState(flags));
  if (boxCorners) context.DrawDynamic(boxCorners, 8, sizeof(m3dV), kBoxIndices, 36);
  else context.DrawFullTarget(depth);
}

bool rendAtlasFace(const m3dMATRIX &viewProj, int32_t face, int32_t row, bool narrowDepth, rendATLAS_FACE &out) {
  const int32_t faces = rendATLAS_WIDTH / rendATLAS_TILE, rows = rendATLAS_HEIGHT / rendATLAS_TILE;
  if (face < 0 || face >= faces || row < 0 || row >= rows) return false;
  m3dMATRIX tex = m3dIdentityMatrix();
  tex.m[0][0] = 0.5f;
  tex.m[1][1] = -0.5f;
  tex.m[3][0] = 0.5f;
  tex.m[3][1] = 0.5f;
  m3dMATRIX product;
  m3dMatrixMul(viewProj, tex, product);
  product.GetTransposed(out.texMatrix);
  out.depthRange[0] = narrowDepth ? 1.0f / 256 : 0.0f;
  out.depthRange[1] = narrowDepth ? 255.0f / 256 : 1.0f;
  out.atlas[0] = 1.0f / faces;
  out.atlas[1] = 1.0f / rows;
  out.atlas[2] = static_cast<float>(face * rendATLAS_TILE) / static_cast<float>(rendATLAS_WIDTH);
  out.atlas[3] = static_cast<float>(row * rendATLAS_TILE) / static_cast<float>(rendATLAS_HEIGHT);
  return true;
}

bool rendStoreAtlasMatrix(float (*rows)[4], int32_t rowCount, int32_t slot, int32_t face, const rendATLAS_FACE &f) {
  const int32_t at = rendAtlasMatrixRow(slot, face);
  if (!rows || slot < 0 || face < 0 || face > 5 || at + 4 > rowCount) return false;
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) rows[at + r][c] = f.texMatrix.m[r][c];
  return true;
}

void rendDirLightShadowCamera(const rendDIR_LIGHT &light, const m3dBOX &sceneBounds, const m3dV &fallbackUp,
                              void (*fit)(const m3dV corners[8], m3dMATRIX &projection), rendSHADOW_CAMERA &out) {
  const bool valid = light.width > 0 && light.height > 0 && light.depth > 0;
  out.centre = valid ? light.centre : (sceneBounds.bll + sceneBounds.fur) * 0.5f;
  m3dV dir = light.direction;
  if (m3dNormalize(dir) <= 0) dir = {0, 0, -1};

  m3dV corners[8];
  Corners(sceneBounds, corners);
  float pull = 0;
  for (const m3dV &c : corners) pull = std::max(pull, m3dDot(c - out.centre, -dir));

  m3dV side = m3dCross(dir, m3dV{0, 0, 1});
  m3dV up = m3dLengthSq(side) < 1e-12f ? fallbackUp : m3dCross(side, dir);
  if (m3dNormalize(up) <= 1e-6f) up = fallbackUp;
  const m3dV eye = out.centre - dir * pull;
  out.view.SetLookAt(eye, eye + dir, up);

  out.fitted = !valid;
  if (valid) {
    out.nearValue = pull;
    out.farValue = light.depth + pull;
    out.projection.SetOrthoOffCenter(-light.width, light.width, -light.height, light.height, out.nearValue,
                                     out.farValue);
    out.atlasWidth = 2 * light.width;
    out.atlasHeight = 2 * light.height;
  } else {
    out.projection = m3dIdentityMatrix();
    if (fit) fit(corners, out.projection);
  }
}

int32_t rendShadowLevel(int32_t current, int32_t frameBias, float distance, float sizeFactor, float radius,
                        int32_t floor) {
  const float steps = 1.5f * distance * sizeFactor / std::max(radius, 15.0f);
  // A huge or non-finite distance saturates at the coarsest level.
  const int32_t add = std::isfinite(steps) ? static_cast<int32_t>(std::min(steps, 64.0f)) : rendSHADOW_LEVEL_MAX;
  return std::clamp(current + frameBias + std::max(add, 0), floor, std::max(floor, int32_t(rendSHADOW_LEVEL_MAX)));
}

int32_t rendShadowLevelNoDistance(int32_t level, int32_t frameBias, int32_t floor) {
  return std::clamp(level + frameBias, floor, std::max(floor, int32_t(rendSHADOW_LEVEL_MAX)));
}

float rendLightRangeMap(float x) { return std::clamp((x - 13.0f) * 0.6594805f + 16.72f, 1.0f, 1000.0f); }

bool rendSpotVisible(const m3dV &cameraPos, float farDistance, float fovXDeg, float fovYDeg, const rendSPOT_LIGHT &l) {
  const float tx = std::tan(fovXDeg * kPi / 360.0f), ty = std::tan(fovYDeg * kPi / 360.0f);
  const float r = farDistance * std::sqrt(tx * tx + ty * ty + 1.0f);
  const float reach = r + l.cullRadius;
  if (m3dLengthSq(cameraPos - l.cullCentre) > reach * reach) return false;
  if (!l.worldToLight) return true;
  const m3dV p = l.worldToLight->TransformPoint(cameraPos);
  const float d = std::tan(l.coneAngle * 0.5f) * l.range;
  const float dx = std::max(std::fabs(p.x) - d, 0.0f);
  const float dy = std::max(std::fabs(p.y) - d, 0.0f);
  const float dz = p.z < 0 ? -p.z : std::max(p.z - l.range, 0.0f);
  return dx * dx + dy * dy + dz * dz < r * r;
}

void rendLightEffectDefaults(float out[7]) {
  const float d[7] = {1.0f, 3.0f, 0.1f, 3.0f, 0.1f, 0.0f, 0.0f};
  for (int32_t i = 0; i < 7; ++i) out[i] = d[i];
}

bool rendAreaRatioWithin4(float a, float b, float c, float d) {
  const float den = c * d;
  if (den == 0.0f) return false;
  return a * b / den <= 4.0f;
}

bool rendCHANGE6::Update(const float next[6]) {
  bool changed = false;
  for (int32_t i = 0; i < 6; ++i) {
    changed = changed || values[i] != next[i];
    values[i] = next[i];
  }
  return changed;
}

void rendRectOp(float a, float b, float c, float d, float e, float f, float out[5]) {
  out[0] = 0;
  out[1] = a * e;
  out[2] = b * f;
  out[3] = c * a;
  out[4] = d * b;
}
