// Planar cubic Bezier evaluation, measurement and flattening.
#include "common/m3d/curve/m3d_bezier.h"

#include <cmath>

#include "common/m3d/curve/m3d_curve_flatten.h"

namespace {

const float kBinomial[4][4] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};

// 20-point Gauss-Legendre rule on [-1, 1]: the positive nodes and their weights.
const float kNodes[10] = {0.0765265211f, 0.2277858511f, 0.3737060887f, 0.5108670020f, 0.6360536807f,
                          0.7463319065f, 0.8391169718f, 0.9122344283f, 0.9639719273f, 0.9931285992f};
const float kWeights[10] = {0.1527533871f, 0.1491729865f, 0.1420961093f, 0.1316886384f, 0.1181945320f,
                            0.1019301198f, 0.0832767416f, 0.0626720483f, 0.0406014298f, 0.0176140071f};

}  // namespace

float m3dBezierComponent(int32_t order, float t, const float *values, int32_t count) {
  if (count < 1 || count > 4) return 0.0f;
  float v[4];
  int n = count - 1;
  for (int i = 0; i <= n; ++i) v[i] = values[i];
  for (; order > 0 && n > 0; --order, --n)
    for (int i = 0; i < n; ++i) v[i] = (v[i + 1] - v[i]) * static_cast<float>(n);
  if (order > 0) return 0.0f;  // differentiated past the degree
  float sum = 0.0f;
  for (int i = 0; i <= n; ++i)
    sum += kBinomial[n][i] * std::pow(1.0f - t, static_cast<float>(n - i)) * std::pow(t, static_cast<float>(i)) * v[i];
  return sum;
}

float m3dBEZIER2::Speed(float t) const {
  const float xs[4] = {p[0].x, p[1].x, p[2].x, p[3].x}, ys[4] = {p[0].y, p[1].y, p[2].y, p[3].y};
  float dx = m3dBezierComponent(1, t, xs, 4), dy = m3dBezierComponent(1, t, ys, 4);
  return std::sqrt(dx * dx + dy * dy);
}

float m3dBEZIER2::Length(float t) const {
  float h = t * 0.5f, sum = 0.0f;
  for (int k = 0; k < 10; ++k) {
    sum += kWeights[k] * Speed((kNodes[k] + 1.0f) * h);
    sum += kWeights[k] * Speed((1.0f - kNodes[k]) * h);
  }
  return h * sum;
}

// One subdivision rule serves every planar flattening in the engine: the
// distance, angle and cusp tests of the core library's segment flattening.
void m3dBezierSubdivide(const m3dV2 p[4], const m3dBEZIER_PARAMS &prm, std::vector<m3dV2> &out, int32_t depth) {
  dsARRAY<m3dV2> points;
  m3dBezierSubdivide(dsBEZIER_SEGMENT{p[0], p[1], p[2], p[3]},
                     m3dBEZIER_APPROX{prm.scale, prm.distTolSq, prm.cuspLimit, prm.angleTol}, points, depth);
  out.insert(out.end(), points.begin(), points.end());
}

void m3dBEZIER2::Flatten(float scale, const m3dV &tol, std::vector<m3dV2> &out) const {
  m3dBEZIER_PARAMS prm{scale, (tol.x / scale) * (tol.x / scale), tol.z != 0.0f ? 3.1415927f - tol.z : 0.0f, tol.y};
  out.push_back(p[0]);
  m3dBezierSubdivide(p, prm, out, 0);
  out.push_back(p[3]);
}

void m3dFlattenBezierKeys(const float *keys, int32_t keyCount, const m3dV &tol, std::vector<m3dV2> &out) {
  if (keyCount < 2) {
    if (keyCount == 1) out.push_back(m3dV2{keys[0], keys[1]});
    return;
  }
  auto segment = [&](int32_t i) {
    const float *a = keys + 6 * i, *b = keys + 6 * (i + 1);
    return m3dBEZIER2{{{a[0], a[1]}, {a[4], a[5]}, {b[2], b[3]}, {b[0], b[1]}}};
  };
  float total = 0.0f;
  for (int32_t i = 0; i + 1 < keyCount; ++i) total += segment(i).Length(1.0f);
  for (int32_t i = 0; i + 1 < keyCount; ++i) {
    m3dBEZIER2 s = segment(i);
    float share = total > 0.0f ? s.Length(1.0f) / total : 1.0f;
    if (!(share > 0.0f)) share = 1.0f;  // a zero-length segment cannot set a scale
    if (!out.empty() && i > 0) out.pop_back();  // shared end points appear once
    s.Flatten(share, tol, out);
  }
}
