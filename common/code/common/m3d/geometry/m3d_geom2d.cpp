// 2D geometry helpers: rectangle clipping, hull and rectangle wrappers over
// the math library's implementations, and small vector helpers.
#include "common/m3d/geometry/m3d_geom2d.h"

#include <cmath>

#include "common/ap/ps/ps_value.h"
#include "common/m3d/m3d_random.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_obb_fit.h"

namespace {

bool Same(const m3dV2 &a, const m3dV2 &b) { return std::fabs(a.x - b.x) <= 1e-12f && std::fabs(a.y - b.y) <= 1e-12f; }

void Emit(dsARRAY<m3dV2> &out, const m3dV2 &p) {
  if (out.IsEmpty() || !Same(out.Back(), p)) out.Add(p);
}

// One side: axis 0 (x) or 1 (y), keep values >= bound (keepAbove) or <=.
bool ClipStage(const dsARRAY<m3dV2> &in, int axis, float bound, bool keepAbove, dsARRAY<m3dV2> &out) {
  out.Clear();
  bool crossed = false;
  const int32_t n = in.Length();
  auto inside = [&](const m3dV2 &p) { return keepAbove ? p[axis] >= bound : p[axis] <= bound; };
  for (int32_t i = 0; i < n; ++i) {
    const m3dV2 &a = in[i], &b = in[(i + 1) % n];
    const bool ina = inside(a), inb = inside(b);
    if (ina) Emit(out, a);
    if (ina != inb) {
      const float t = (bound - a[axis]) / (b[axis] - a[axis]);
      m3dV2 p = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
      p[axis] = bound;
      Emit(out, p);
      crossed = true;
    }
  }
  return crossed;
}

}  // namespace

int32_t m3dClipPolygonToRect(const dsARRAY<m3dV2> &polygon, const m3dV2 &cornerA, const m3dV2 &cornerB, int32_t flags,
                             int32_t sideCount, dsARRAY<m3dV2> &out) {
  const float minX = std::fmin(cornerA.x, cornerB.x), maxX = std::fmax(cornerA.x, cornerB.x);
  const float minY = std::fmin(cornerA.y, cornerB.y), maxY = std::fmax(cornerA.y, cornerB.y);
  const struct {
    int32_t flag;
    int axis;
    float bound;
    bool keepAbove;
  } kSides[4] = {{m3dCLIP_MIN_X, 0, minX, true},
                 {m3dCLIP_MIN_Y, 1, minY, true},
                 {m3dCLIP_MAX_X, 0, maxX, false},
                 {m3dCLIP_MAX_Y, 1, maxY, false}};
  int32_t result = -1;
  dsARRAY<m3dV2> current(polygon), next;
  int32_t applied = 0;
  for (const auto &side : kSides) {
    if (applied >= sideCount) break;
    if (!(flags & side.flag)) continue;
    ++applied;
    if (ClipStage(current, side.axis, side.bound, side.keepAbove, next)) result = 0;
    if (next.Length() < 3) {
      out.Clear();
      return 1;
    }
    current = next;
  }
  if (current.Length() > 1 && Same(current.Back(), current[0])) current.RemoveAt(current.Length() - 1);
  out = current;
  return out.Length() < 3 ? 1 : result;
}

void m3dConvexHull2D(dsARRAY<m3dV2> &points, dsARRAY<m3dV2> &out) {
  out.Clear();
  if (points.Length() < 2) return;
  out.Resize(2 * points.Length());
  const int n = m3dMonotoneHull2D(points.Begin(), points.Length(), out.Begin());
  out.Resize(n);
}

float m3dMinAreaRect2D(const dsARRAY<m3dV2> &hull, float spans[2], m3dV2 axes[2]) {
  float axis4[4];
  m3dMinAreaRect2D(hull.Begin(), hull.Length(), spans, axis4);
  axes[0] = {axis4[0], axis4[1]};
  axes[1] = {axis4[2], axis4[3]};
  return spans[0] * spans[1];
}

bool m3dNormalise2D(m3dV2 &v) {
  const float m = std::fmax(std::fabs(v.x), std::fabs(v.y));
  if (!(m > 0)) return false;
  v.x /= m;
  v.y /= m;
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  if (len >= 1e-6f) {
    v.x /= len;
    v.y /= len;
  }
  return true;
}

float m3dRemap(float a, float b, float c, float d, float e) {
  if (std::fabs(d - c) < 1e-6f) return (a + b) * 0.5f;
  const float lo = std::fmin(c, d), hi = std::fmax(c, d);
  const float atLo = c <= d ? a : b, atHi = c <= d ? b : a;
  return (e - lo) * (atHi - atLo) / (hi - lo) + atLo;
}

float m3dProjectOnPlane(const m3dV &planePoint, const m3dV &n, const m3dV &point, m3dV &out) {
  const float d = n.x * (point.x - planePoint.x) + n.y * (point.y - planePoint.y) + n.z * (point.z - planePoint.z);
  out = {point.x - n.x * d, point.y - n.y * d, point.z - n.z * d};
  return d;
}

bool m3dRandomPermutation(dsARRAY<int32_t> &out, int32_t n) {
  out.Clear();
  if (n < 0) return false;
  dsARRAY<int32_t> pool(n);
  for (int32_t i = 0; i < n; ++i) pool[i] = i;
  out.Reserve(n);
  for (int32_t j = 0; j < n; ++j) {
    // A draw scaled by 2^-32 lies in [0, 1), so r < n - j always.
    const double u = double(dsGlobalRandom.NextRaw()) * (1.0 / 4294967296.0);
    int32_t r = int32_t(u * double(n - j));
    for (int32_t k = 0; k < n; ++k) {
      if (pool[k] < 0) continue;
      if (r-- == 0) {
        out.Add(pool[k]);
        pool[k] = -1;
        break;
      }
    }
  }
  return true;
}

float m3dTransformDirLength(const m3dMATRIX &m, const m3dV &v, float scale, m3dV &outDir) {
  m3dV r = {(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0]) * scale,
            (v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1]) * scale,
            (v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]) * scale};
  const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  if (len < 1e-6f) {
    outDir = v;
  } else {
    outDir = {r.x / len, r.y / len, r.z / len};
  }
  return len;
}

void m3dTransformPoints(const dsARRAY<m3dV> &points, dsARRAY<m3dV> &out, const m3dMATRIX &m) {
  out.Resize(points.Length());
  for (int32_t i = 0; i < points.Length(); ++i) {
    const m3dV &p = points[i];
    out[i] = {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
              p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
              p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
  }
}

bool m3dV3FromValues(const psVALUE &x, const psVALUE &y, const psVALUE &z, m3dV &out) {
  return x.GetFloat(out.x) && y.GetFloat(out.y) && z.GetFloat(out.z);
}

m3dV2 m3dWrapToRange(const m3dV2 &p, float lo, float hi) {
  float range = hi - lo;
  if (std::fabs(range) < 0.000001f) return {lo, p.y};
  float steps = (p.x - lo) / range;
  if (steps > -2147483648.0f && steps < 2147483648.0f) steps = std::floor(steps);
  return {p.x - steps * range, p.y};
}
