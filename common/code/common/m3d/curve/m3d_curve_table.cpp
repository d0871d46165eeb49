// Scalar and colour lookup tables and the Bezier key converter.
#include "common/m3d/curve/m3d_curve_table.h"

#include <array>
#include <cmath>
#include <vector>

#include "common/m3d/curve/m3d_bezier.h"
#include "common/m3d/curve/m3d_curve.h"

namespace {

// Mean over [a, b] of the polyline through points (t, v[C]) per component,
// by exact trapezoids.
template <int C>
void MeanOver(const std::vector<std::array<float, C + 1>> &pts, float a, float b, float *out) {
  for (int c = 0; c < C; ++c) out[c] = 0.0f;
  float w = b - a;
  if (!(w > 0.0f)) return;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    float t0 = pts[i][0], t1 = pts[i + 1][0];
    float lo = std::fmax(a, t0), hi = std::fmin(b, t1);
    if (!(hi > lo) || !(t1 > t0)) continue;
    for (int c = 0; c < C; ++c) {
      float v0 = pts[i][c + 1], v1 = pts[i + 1][c + 1];
      float vlo = v0 + (v1 - v0) * (lo - t0) / (t1 - t0), vhi = v0 + (v1 - v0) * (hi - t0) / (t1 - t0);
      out[c] += (vlo + vhi) * 0.5f * (hi - lo);
    }
  }
  for (int c = 0; c < C; ++c) out[c] /= w;
}

void Empty(m3dFLOAT_LIST_VIEW &v) {
  v.data = nullptr;
  v.count = 0;
}

}  // namespace

bool m3dCURVE_TABLE::Build(m3dFLOAT_LIST_VIEW &view) {
  const float *k = view.data;
  int32_t n = view.count;
  Empty(view);
  if (n <= 0 || !k) return false;
  if (n == 1) return true;
  if (n == 2) {
    for (float &v : values) v = k[1];
    return true;
  }
  if (n % 2) return false;
  int32_t keys = n / 2;
  float s = k[0], r = k[n - 2] - s;
  if (r <= 1e-6f) {
    for (float &v : values) v = k[n - 1];
    return true;
  }
  float step = r * 0.015625f;
  invStep = 1.0f / step;
  range = r;
  start = s;
  std::vector<std::array<float, 2>> pts;
  for (int32_t i = 0; i < keys; ++i) pts.push_back({k[2 * i], k[2 * i + 1]});
  pts.push_back({s + 2.0f * r, 0.0f});  // beyond the last key the function heads for 0
  for (int i = 0; i < 64; ++i) MeanOver<1>(pts, s + i * step, s + (i + 1) * step, &values[i]);
  // Each key's exact value in its bucket, so peaks survive the averaging.
  for (int32_t i = 0; i < keys; ++i) {
    float b = std::fmax((k[2 * i] - s) * invStep - 0.5f, 0.0f);
    int32_t bi = b >= 63.0f ? 63 : static_cast<int32_t>(b);
    values[bi] = k[2 * i + 1];
  }
  return true;
}

bool m3dCOLOR_TABLE::Build(m3dFLOAT_LIST_VIEW &view) {
  const float *k = view.data;
  int32_t n = view.count;
  Empty(view);
  if (!k) return false;
  if (n >= 3 && n <= 5) {
    float c[4];  // r, g, b, a
    if (n == 3) {
      c[0] = k[0], c[1] = k[1], c[2] = k[2], c[3] = 255.0f;
    } else {
      const float *a = n == 4 ? k : k + 1;
      c[0] = a[1], c[1] = a[2], c[2] = a[3], c[3] = a[0];
    }
    for (auto &e : colors)
      for (int i = 0; i < 4; ++i) e[i] = c[i];
    resolution = 256.0f;
    return true;
  }
  if (n <= 5 || n % 5) return false;
  int32_t keys = n / 5;
  std::vector<std::array<float, 5>> pts;
  auto colourOf = [&](int32_t i) {
    const float *e = k + 5 * i;
    return std::array<float, 5>{e[0], e[2], e[3], e[4], e[1]};
  };
  if (k[0] > 1e-6f) {
    auto first = colourOf(0);
    first[0] = 0.0f;
    pts.push_back(first);
  }
  for (int32_t i = 0; i < keys; ++i) pts.push_back(colourOf(i));
  auto last = colourOf(keys - 1);
  last[0] = 1.1f;
  pts.push_back(last);
  for (int j = 0; j < 256; ++j) MeanOver<4>(pts, j / 256.0f, (j + 1) / 256.0f, colors[j]);
  resolution = 256.0f;
  for (int32_t i = 0; i < keys; ++i) {
    auto c = colourOf(i);
    float b = std::fmax(c[0] * resolution - 0.5f, 0.0f);
    int32_t bi = b >= 255.0f ? 255 : static_cast<int32_t>(b);
    for (int ch = 0; ch < 4; ++ch) colors[bi][ch] = c[ch + 1];
  }
  return true;
}

bool m3dCurveFromFloatList(m3dFLOAT_LIST_VIEW &view, m3dCURVE &curve) {
  const float *k = view.data;
  int32_t n = view.count;
  Empty(view);
  if (!k || n < 0 || n % 6) return false;
  std::vector<m3dV2> pts;
  m3dFlattenBezierKeys(k, n / 6, m3dV{0.005f, 0.5235988f, 0.17453294f}, pts);
  curve.Resize(static_cast<int32_t>(pts.size()));
  if (curve.keyCount != static_cast<int32_t>(pts.size())) return false;
  for (int32_t i = 0; i < curve.keyCount; ++i) curve.SetKey(i, pts[i].x, pts[i].y);
  return true;
}
