// Oriented box fitting: in the box's own axes (fit or extend), and the
// principal fit (covariance eigenvectors, then the minimum-area rectangle of
// the points projected on the two wider axes). Also the 2D monotone-chain
// hull and minimum-area rectangle the principal fit stands on.
#include <algorithm>
#include <cmath>

#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/m3d/m3d_eigen.h"
#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/bv/m3d_obb_fit.h"

using namespace m3dg;

// ---------------------------------------------------------------------------
// Fixed axes
// ---------------------------------------------------------------------------

static void FitAxes(m3dOBB &b, const m3dV *p, int count, float lo[3], float hi[3]) {
  const m3dV *axes[3] = {&b.vx, &b.vy, &b.vz};
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      float d = Dot(p[i], *axes[k]);
      lo[k] = std::fmin(lo[k], d);
      hi[k] = std::fmax(hi[k], d);
    }
  b.size = V(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  b.org = Add(Add(Mul(b.vx, lo[0]), Mul(b.vy, lo[1])), Mul(b.vz, lo[2]));
}

void m3dOBB::FitToPoints(const m3dV *points, int count) {
  if (count <= 0) return;  // no points: the box is left as it was
  float lo[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  float hi[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  FitAxes(*this, points, count, lo, hi);
}

void m3dOBB::FitToOBB(const m3dOBB &o) {
  m3dV c[8];
  o.GetCorners(c);
  FitToPoints(c, 8);
}

void m3dOBB::ExtendByPoints(const m3dV *points, int count) {
  if (count <= 0) return;
  float lo[3] = {Dot(org, vx), Dot(org, vy), Dot(org, vz)};
  float hi[3] = {lo[0] + size.x, lo[1] + size.y, lo[2] + size.z};
  FitAxes(*this, points, count, lo, hi);
}

void m3dOBB::ExtendByOBB(const m3dOBB &o) {
  m3dV c[8];
  o.GetCorners(c);
  ExtendByPoints(c, 8);
}

// ---------------------------------------------------------------------------
// 2D hull and rectangle
// ---------------------------------------------------------------------------

int m3dMonotoneHull2D(m3dV2 *points, int count, m3dV2 *out) {
  if (count <= 0) return 0;
  std::sort(points, points + count, [](const m3dV2 &a, const m3dV2 &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (count < 3) {
    for (int i = 0; i < count; ++i) out[i] = points[i];
    return count;
  }
  auto turn = [](const m3dV2 &o, const m3dV2 &a, const m3dV2 &b) {
    return Cross2(a.x - o.x, a.y - o.y, b.x - o.x, b.y - o.y);
  };
  int k = 0;
  for (int i = 0; i < count; ++i) {
    while (k >= 2 && turn(out[k - 2], out[k - 1], points[i]) < 1e-6f) --k;
    out[k++] = points[i];
  }
  for (int i = count - 2, lower = k + 1; i >= 0; --i) {
    while (k >= lower && turn(out[k - 2], out[k - 1], points[i]) < 1e-6f) --k;
    out[k++] = points[i];
  }
  return k > 1 ? k - 1 : k;  // the last point repeats the first
}

void m3dMinAreaRect2D(const m3dV2 *hull, int count, float outSides[2], float outAxes[4]) {
  outSides[0] = outSides[1] = 0.0f;
  outAxes[0] = 1, outAxes[1] = 0, outAxes[2] = 0, outAxes[3] = 1;
  float bestArea = 3.4028235e38f;
  for (int i = 0; i < count; ++i) {
    const m3dV2 &a = hull[i], &b = hull[(i + 1) % count];
    float ux = b.x - a.x, uy = b.y - a.y;
    float len = std::sqrt(ux * ux + uy * uy);
    if (len < 1e-12f) continue;
    ux /= len;
    uy /= len;
    float vx = -uy, vy = ux;
    float u0 = 3.4028235e38f, u1 = -3.4028235e38f, v0 = 3.4028235e38f, v1 = -3.4028235e38f;
    for (int k = 0; k < count; ++k) {
      float pu = hull[k].x * ux + hull[k].y * uy, pv = hull[k].x * vx + hull[k].y * vy;
      u0 = std::fmin(u0, pu), u1 = std::fmax(u1, pu), v0 = std::fmin(v0, pv), v1 = std::fmax(v1, pv);
    }
    float area = (u1 - u0) * (v1 - v0);
    if (area < bestArea) {
      bestArea = area;
      outSides[0] = u1 - u0;
      outSides[1] = v1 - v0;
      outAxes[0] = ux, outAxes[1] = uy, outAxes[2] = vx, outAxes[3] = vy;
    }
  }
}

// ---------------------------------------------------------------------------
// Principal fit
// ---------------------------------------------------------------------------

namespace {

// Divide by the largest magnitude (keeps the direction, avoids under- and
// overflow), then make unit.
void Condition(m3dV &v) {
  float m = std::fmax(std::fmax(std::fabs(v.x), std::fabs(v.y)), std::fabs(v.z));
  if (m > 0.0f) v = Mul(v, 1.0f / m);
  Normalize(v);
}

void Condition2(float &u, float &v) {
  float m = std::fmax(std::fabs(u), std::fabs(v));
  if (m > 0.0f) u /= m, v /= m;
  float l = std::sqrt(u * u + v * v);
  if (l >= 0.000001f) u /= l, v /= l;
}

}  // namespace

void m3dFitOBB(m3dOBB &out, const m3dV *points, int count) {
  if (count <= 0) return;
  m3dV mean = V(0, 0, 0);
  for (int i = 0; i < count; ++i) mean = Add(mean, points[i]);
  mean = Mul(mean, 1.0f / static_cast<float>(count));
  float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
  for (int i = 0; i < count; ++i) {
    m3dV d = Sub(points[i], mean);
    xx += d.x * d.x, xy += d.x * d.y, xz += d.x * d.z;
    yy += d.y * d.y, yz += d.y * d.z, zz += d.z * d.z;
  }
  float values[3];
  m3dV e[3];
  m3dSymEigenIterative(xx, xy, xz, yy, yz, zz, true, false, values, e);
  for (m3dV &v : e) Condition(v);

  float au = 1.0f, av = 0.0f;
  auto *flat = static_cast<m3dV2 *>(apMalloc(sizeof(m3dV2) * static_cast<size_t>(count)));
  auto *hull = flat ? static_cast<m3dV2 *>(apMalloc(sizeof(m3dV2) * 2 * static_cast<size_t>(count))) : nullptr;
  if (flat && hull) {
    for (int i = 0; i < count; ++i) {
      m3dV p = Sub(points[i], Mul(e[0], Dot(points[i], e[0])));
      flat[i] = m3dV2{Dot(p, e[1]), Dot(p, e[2])};
    }
    int n = m3dMonotoneHull2D(flat, count, hull);
    float sides[2], axes[4];
    m3dMinAreaRect2D(hull, n, sides, axes);
    au = axes[0];
    av = axes[1];
  }
  // Without memory for the hull the principal axes themselves still give a
  // sound (if looser) box.
  if (flat) apFree(flat);
  if (hull) apFree(hull);
  float bu = -av, bv = au;
  Condition2(au, av);
  Condition2(bu, bv);
  m3dV y = Add(Mul(e[1], au), Mul(e[2], av));
  m3dV z = Add(Mul(e[1], bu), Mul(e[2], bv));
  out.InitAxes(e[0], y, &z);
  out.FitToPoints(points, count);
}
