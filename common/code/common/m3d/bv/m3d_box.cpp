// Axis-aligned boxes: construction, measures, faces and corners, point, box,
// plane and polygon tests, transforms and the stream form. Ray casts, sweeps
// and segment clipping are in m3d_box_cast.cpp.
#include "common/m3d/bv/m3d_box.h"

#include <cmath>
#include <cstdio>
#include <cstdint>

#include "common/ap/streams/ap_stream.h"
#include "common/m3d/geometry/m3d_clip.h"
#include "common/m3d/geometry/m3d_geom_inl.h"
#include "common/m3d/geometry/m3d_intersect.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "common/m3d/bv/m3d_sphere.h"

using namespace m3dg;

namespace {

const int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                 {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Corner c of the face table: bit 0 picks x, bit 1 y, bit 2 z from fur (1) or bll (0).
const uint8_t kFaceCorners[6][4] = {
    {0, 2, 3, 1},  // -Z: (L,L,L) (L,U,L) (U,U,L) (U,L,L)
    {1, 3, 7, 5},  // +X: (U,L,L) (U,U,L) (U,U,U) (U,L,U)
    {4, 5, 7, 6},  // +Z: (L,L,U) (U,L,U) (U,U,U) (L,U,U)
    {0, 4, 6, 2},  // -X: (L,L,L) (L,L,U) (L,U,U) (L,U,L)
    {1, 5, 4, 0},  // -Y: (U,L,L) (U,L,U) (L,L,U) (L,L,L)
    {2, 6, 7, 3},  // +Y: (L,U,L) (L,U,U) (U,U,U) (U,U,L)
};

const m3dV kFaceNormals[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};

m3dV BitCorner(const m3dBOX &b, int bits) {
  return V(bits & 1 ? b.fur.x : b.bll.x, bits & 2 ? b.fur.y : b.bll.y, bits & 4 ? b.fur.z : b.bll.z);
}

// Compare with a tolerance: 0 within it, else the sign of a - b.
int CompareTol(float a, float b, float t) {
  if (std::fabs(a - b) < t) return 0;
  return a - b > 0.0f ? 1 : -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

m3dBOX &m3dBOX::FromHalfSize(float h) {
  bll = V(-h, -h, -h);
  fur = V(h, h, h);
  return *this;
}

m3dBOX &m3dBOX::FromHalfSizeVec(const m3dV &h) {
  bll = Neg(h);
  fur = h;
  return *this;
}

m3dBOX &m3dBOX::FromCenterSize(const m3dV &c, const m3dV &s) {
  bll = Sub(c, Mul(s, 0.5f));
  fur = Add(c, Mul(s, 0.5f));
  return *this;
}

m3dBOX &m3dBOX::FromTwoPoints(const m3dV &a, const m3dV &b) {
  bll = Min(a, b);
  fur = Max(a, b);
  return *this;
}

m3dBOX &m3dBOX::SetCorners(const m3dV &upper, const m3dV &lower) {
  fur = upper;
  bll = lower;
  return *this;
}

m3dBOX &m3dBOX::FromOBB(const m3dOBB &obb) {
  obb.GetBox(*this);
  return *this;
}

void m3dBoxFromPoints(m3dBOX &out, const m3dV *p, int count) {
  if (count <= 0) return;
  out.bll = out.fur = p[0];
  for (int i = 1; i < count; ++i) {
    out.bll = Min(out.bll, p[i]);
    out.fur = Max(out.fur, p[i]);
  }
}

void m3dBoxFromPointsMinSize(m3dBOX &out, const m3dV *p, int count, float m) {
  if (count <= 0) return;
  m3dBoxFromPoints(out, p, count);
  for (int i = 0; i < 3; ++i)
    if (Comp(out.fur, i) - Comp(out.bll, i) < m) CompRef(out.fur, i) = Comp(out.bll, i) + m;
}

static void XZFinish(m3dBOX &out, float m) {
  if (std::fabs(out.fur.x - out.bll.x) < m) out.fur.x = out.bll.x + m;
  if (std::fabs(out.fur.z - out.bll.z) < m) out.fur.z = out.bll.z + m;
}

// The ground-plane extent of a point list; depth(p) gives a point's z on the
// ground plane (a 3D point's z, a 2D point's y).
template <class POINT, class DEPTH>
static void XZFromPoints(m3dBOX &out, const POINT *p, int count, float m, DEPTH depth) {
  if (count <= 0) return;
  out.bll.x = out.fur.x = p[0].x;
  out.bll.z = out.fur.z = depth(p[0]);
  for (int i = 1; i < count; ++i) {
    out.bll.x = std::fmin(out.bll.x, p[i].x);
    out.fur.x = std::fmax(out.fur.x, p[i].x);
    out.bll.z = std::fmin(out.bll.z, depth(p[i]));
    out.fur.z = std::fmax(out.fur.z, depth(p[i]));
  }
  XZFinish(out, m);
}

void m3dBoxXZFromPoints(m3dBOX &out, const m3dV *p, int count, float m) {
  XZFromPoints(out, p, count, m, [](const m3dV &v) { return v.z; });
}

void m3dBoxXZFromPoints2D(m3dBOX &out, const m3dV2 *p, int count, float m) {
  XZFromPoints(out, p, count, m, [](const m3dV2 &v) { return v.y; });
}

void m3dBoxIntersection(m3dBOX &out, const m3dBOX &a, const m3dBOX &b) {
  m3dV lo = Max(a.bll, b.bll), hi = Min(a.fur, b.fur);
  out.bll = lo;
  out.fur = hi;
}

// ---------------------------------------------------------------------------
// Measures and parts
// ---------------------------------------------------------------------------

m3dV m3dBOX::GetCenter() const { return Mul(Add(bll, fur), 0.5f); }

float m3dBOX::GetArea() const {
  m3dV d = Sub(fur, bll);
  return 2.0f * (d.z * d.x + d.y * d.x + d.z * d.y);
}

float m3dBOX::GetVolume() const {
  m3dV d = Sub(fur, bll);
  return std::fabs(d.x * d.y * d.z);
}

void m3dBOX::GetBoundingSphere(m3dSPHERE &out) const {
  out.center = GetCenter();
  out.radius = Dist(out.center, bll);
}

void m3dBOX::GetCorners(m3dV out[8]) const {
  // Corner order (x, y) = (lo,lo) (hi,lo) (hi,hi) (lo,hi), then the same at fur.z.
  static const int kBits[8] = {0, 1, 3, 2, 4, 5, 7, 6};
  for (int i = 0; i < 8; ++i) out[i] = BitCorner(*this, kBits[i]);
}

void m3dBOX::GetFace(int k, m3dPOLYGON3D &out, m3dV *normal) const {
  if (k < 0 || k > 5) k = 0;
  out.count = 4;
  for (int i = 0; i < 4; ++i) out.verts[i] = BitCorner(*this, kFaceCorners[k][i]);
  if (normal) *normal = kFaceNormals[k];
}

void m3dBOX::GetFaces(m3dPOLYGON3D out[6]) const {
  for (int k = 0; k < 6; ++k) GetFace(k, out[k]);
}

m3dV m3dBOX::GetFaceCenter(int k) const {
  m3dV c = GetCenter();
  switch (k) {
    case 0: c.z = bll.z; break;
    case 1: c.x = fur.x; break;
    case 2: c.z = fur.z; break;
    case 3: c.x = bll.x; break;
    case 4: c.y = bll.y; break;
    case 5: c.y = fur.y; break;
    default: break;
  }
  return c;
}

bool m3dBOX::GetFaceCorner(int k, m3dV &out) const {
  if (k < 0 || k > 5) return false;
  out = (k == 1 || k == 2 || k == 5) ? fur : bll;
  return true;
}

bool m3dBoxEdgeCorners(int k, int &a, int &b) {
  if (k < 0 || k > 11) return false;
  a = kEdgeCorners[k][0];
  b = kEdgeCorners[k][1];
  return true;
}

bool m3dBOX::GetEdge(int k, m3dV &a, m3dV &b) const {
  int ca, cb;
  if (!m3dBoxEdgeCorners(k, ca, cb)) return false;
  m3dV c[8];
  GetCorners(c);
  a = c[ca];
  b = c[cb];
  return true;
}

// ---------------------------------------------------------------------------
// Modification
// ---------------------------------------------------------------------------

void m3dBOX::Expand(float m) {
  bll = Sub(bll, V(m, m, m));
  fur = Add(fur, V(m, m, m));
}

void m3dBOX::ScaleAroundCenter(float a, float b, float c) {
  float f[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    float e = (Comp(fur, i) - Comp(bll, i)) * 0.5f;
    float q = Comp(bll, i) + e;
    CompRef(bll, i) = q - e * f[i];
    CompRef(fur, i) = q + e * f[i];
  }
}

void m3dBOX::TransformCorners(const m3dMATRIX &m) {
  bll = m.TransformPoint(bll);
  fur = m.TransformPoint(fur);
}

void m3dBoxTransform(m3dBOX &out, const m3dBOX &box, const m3dMATRIX &m) {
  m3dV h = Mul(Sub(box.fur, box.bll), 0.5f);
  m3dV c = m.TransformPoint(box.GetCenter());
  m3dV e;
  for (int j = 0; j < 3; ++j)
    CompRef(e, j) = std::fabs(m.m[0][j]) * h.x + std::fabs(m.m[1][j]) * h.y + std::fabs(m.m[2][j]) * h.z;
  out.fur = Add(c, e);
  out.bll = Sub(Mul(c, 2.0f), out.fur);
}

// ---------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------

bool m3dBOX::IsValid() const {
  if (!IsValidVec(bll) || !IsValidVec(fur)) return false;
  return fur.x + 0.000001f > bll.x || fur.y + 0.000001f > bll.y || fur.z + 0.000001f > bll.z;
}

bool m3dBOX::IsPointInside(const m3dV &p, float t) const {
  if (t > 0.0f) {
    // For a positive tolerance "within t or above" is simply "above -t".
    return p.x - bll.x > -t && p.y - bll.y > -t && p.z - bll.z > -t && p.x - fur.x < t && p.y - fur.y < t &&
           p.z - fur.z < t;
  }
  for (int i = 0; i < 3; ++i) {
    if (CompareTol(Comp(p, i), Comp(bll, i), t) < 0) return false;
    if (CompareTol(Comp(p, i), Comp(fur, i), t) > 0) return false;
  }
  return true;
}

bool m3dBOX::IsSegmentInside(const m3dV &a, const m3dV &b, float t) const {
  return IsPointInside(a, t) && IsPointInside(b, t);
}

bool m3dBOX::IsPointInsideXZ(const m3dV &p) const {
  return p.x > bll.x - 0.0001f && p.z > bll.z - 0.0001f && p.x < fur.x + 0.0001f && p.z < fur.z + 0.0001f;
}

bool m3dBOX::IsPointOnFace(int k, const m3dV &p) const {
  if (k < 0 || k > 5) return false;
  int a, b;
  if (k == 1 || k == 3) {
    a = 1, b = 2;
  } else if (k == 4 || k == 5) {
    a = 0, b = 2;
  } else {
    a = 0, b = 1;
  }
  const float e = 0.000001f;
  return Comp(p, a) > Comp(bll, a) - e && Comp(p, a) < Comp(fur, a) + e && Comp(p, b) > Comp(bll, b) - e &&
         Comp(p, b) < Comp(fur, b) + e;
}

bool m3dBOX::Intersects(const m3dBOX &o) const {
  for (int i = 0; i < 3; ++i)
    if (Comp(o.bll, i) > Comp(fur, i) || Comp(o.fur, i) < Comp(bll, i)) return false;
  return true;
}

int m3dBOX::Classify(const m3dBOX &s, m3dBOX *out) const {
  static const int kOrder[3] = {0, 2, 1};
  for (int i : kOrder)
    if (Comp(s.bll, i) > Comp(fur, i) || Comp(s.fur, i) < Comp(bll, i)) return 1;
  if (out) m3dBoxIntersection(*out, *this, s);
  bool inside = s.bll.x >= bll.x && s.bll.y >= bll.y && s.bll.z >= bll.z && s.fur.x <= fur.x &&
                s.fur.y <= fur.y && s.fur.z <= fur.z;
  return inside ? -1 : 0;
}

bool m3dBOX::IntersectsCells(const m3dBOX &o) const {
  // Truncation of values outside the 32-bit range is undefined; saturate.
  auto cell = [](float v) -> int64_t {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
  };
  for (int i = 0; i < 3; ++i)
    if (cell(Comp(o.bll, i)) > cell(Comp(fur, i)) || cell(Comp(o.fur, i)) < cell(Comp(bll, i))) return false;
  return true;
}

bool m3dBOX::NearlyEqual(const m3dBOX &o, float tol) const {
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(Comp(bll, i) - Comp(o.bll, i)) < tol)) return false;
    if (!(std::fabs(Comp(fur, i) - Comp(o.fur, i)) < tol)) return false;
  }
  return true;
}

bool m3dBOX::IsInsideSphere(const m3dSPHERE &s) const {
  m3dV c[8];
  GetCorners(c);
  return CornersInsideSphere(c, s.center, s.radius);
}

// ---------------------------------------------------------------------------
// Point queries
// ---------------------------------------------------------------------------

m3dV m3dBOX::ClosestPoint(const m3dV &p) const {
  return V(std::fmin(std::fmax(p.x, bll.x), fur.x), std::fmin(std::fmax(p.y, bll.y), fur.y),
           std::fmin(std::fmax(p.z, bll.z), fur.z));
}

float m3dBOX::DistanceSq(const m3dV &p) const { return DistSq(p, ClosestPoint(p)); }

namespace {

// The shared body of the two point queries: face regions with the priority
// y over x over z; squared chooses whether limit and distance are squared.
int BoxPointQuery(const m3dBOX &b, const m3dV &p, float limit, bool squared, m3dV *closest, float *dist,
                  int *face) {
  if (face) *face = 0;
  if (b.IsPointInside(p, 0.01f)) {
    if (closest) *closest = p;
    if (dist) *dist = 0.0f;
    return 2;
  }
  int code;
  float cx;
  if (p.x > b.fur.x) {
    code = 1;
    cx = b.fur.x;
  } else if (p.x >= b.bll.x) {
    cx = p.x;
    code = p.z > b.fur.z ? 2 : 0;
  } else {
    code = 3;
    cx = b.bll.x;
  }
  float cz = std::fmin(std::fmax(p.z, b.bll.z), b.fur.z);
  float hx = p.x - cx, hz = p.z - cz;
  float hSq = hx * hx + hz * hz;
  float cy, dSq;
  if (p.y > b.fur.y || p.y < b.bll.y) {
    bool above = p.y > b.fur.y;
    code = above ? 5 : 4;
    cy = above ? b.fur.y : b.bll.y;
    float gap = std::fabs(p.y - cy);
    if (squared ? gap * gap > limit : gap > limit) return 0;
    dSq = gap * gap + hSq;
    if (dSq > (squared ? limit : limit * limit)) return 0;
  } else {
    cy = p.y;
    dSq = hSq;
    if (squared ? dSq > limit : std::sqrt(dSq) > limit) return 0;
  }
  if (closest) *closest = V(cx, cy, cz);
  if (dist) *dist = squared ? dSq : std::sqrt(dSq);
  if (face) *face = code;
  return 1;
}

}  // namespace

int m3dBOX::PointQuery(const m3dV &p, float limit, m3dV *closest, float *dist, int *face) const {
  return BoxPointQuery(*this, p, limit, false, closest, dist, face);
}

int m3dBOX::PointQuerySq(const m3dV &p, float limitSq, m3dV *closest, float *distSq, int *face) const {
  return BoxPointQuery(*this, p, limitSq, true, closest, distSq, face);
}

// ---------------------------------------------------------------------------
// Planes and polygons
// ---------------------------------------------------------------------------

namespace {

// The normal the caller passed, else the polygon's own.
m3dV GivenOrOwnNormal(const m3dPOLYGON3D &poly, const m3dV *normal) {
  if (normal) return *normal;
  m3dV n;
  m3dPolygon3DNormal(poly, n);
  return n;
}

// The box's face on the plane of axes (ia, ib), as the rectangle polygons
// projected onto that plane are clipped to.
void FootprintRect(const m3dBOX &box, int ia, int ib, m3dPOLYGON2D &rect) {
  rect.count = 4;
  rect.verts[0] = m3dV2{Comp(box.bll, ia), Comp(box.bll, ib)};
  rect.verts[1] = m3dV2{Comp(box.fur, ia), Comp(box.bll, ib)};
  rect.verts[2] = m3dV2{Comp(box.fur, ia), Comp(box.fur, ib)};
  rect.verts[3] = m3dV2{Comp(box.bll, ia), Comp(box.fur, ib)};
}

}  // namespace

int m3dBOX::ClassifyPlane(const m3dV &planePoint, const m3dV &n) const {
  m3dV c[8];
  GetCorners(c);
  return m3dClassifyPointsPlane(planePoint, n, 8, c);
}

int m3dBOX::ClassifyPolygon(const m3dPOLYGON3D &poly, const m3dV *normal) const {
  int cnt = m3dPolygonCount(poly.count);
  if (cnt <= 0) return 1;
  const m3dV n = GivenOrOwnNormal(poly, normal);
  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  // Rename so the dominant axis is the height h and the others (a, b).
  int ia, ih, ib;
  if (ax >= ay && ax >= az) {
    ia = 2, ih = 0, ib = 1;
  } else if (ay >= ax && ay >= az) {
    ia = 0, ih = 1, ib = 2;
  } else if (az >= ax && az >= ay) {
    ia = 1, ih = 2, ib = 0;
  } else {
    return 0;  // not a number
  }
  m3dPOLYGON2D proj, rect, clipped;
  proj.count = cnt;
  for (int i = 0; i < cnt; ++i) proj.verts[i] = m3dV2{Comp(poly.verts[i], ia), Comp(poly.verts[i], ib)};
  FootprintRect(*this, ia, ib, rect);
  int clip = m3dClipPolygon2DToRect(proj, rect, clipped);
  if (clip == m3dCLIP_OUTSIDE || clipped.count <= 0) return 1;

  const m3dV &v = poly.verts[0];
  float na = Comp(n, ia), nb = Comp(n, ib), nh = Comp(n, ih);
  float lo = Comp(bll, ih), hi = Comp(fur, ih);
  int below = 0, within = 0, above = 0, total = 0;
  if (std::fabs(nh) >= 0.0001f) {
    for (int i = 0; i < clipped.count; ++i) {
      float a = clipped.verts[i].x, b = clipped.verts[i].y;
      float h = Comp(v, ih) + (na * (Comp(v, ia) - a) + nb * (Comp(v, ib) - b)) / nh;
      ++total;
      if (h < lo)
        ++below;
      else if (h > hi)
        ++above;
      else
        ++within;
    }
  }
  if (total > 0 && above == total) return 1;
  if (above > 0) return 0;
  if (within == 0) return 1;
  if (below > 0) return 0;
  return clip == m3dCLIP_UNCUT ? -1 : 0;
}

int m3dBOX::ClassifyPolygonXZ(const m3dPOLYGON3D &poly, const m3dV *normal) const {
  int cnt = m3dPolygonCount(poly.count);
  if (cnt <= 0) return 1;
  const m3dV n = GivenOrOwnNormal(poly, normal);
  m3dPOLYGON2D rect;
  FootprintRect(*this, 0, 2, rect);
  if (std::fabs(n.y) > 0.00001f) {
    m3dPOLYGON2D proj, clipped;
    m3dPolygon3DToXZ(poly, proj);
    return m3dClipPolygon2DToRect(proj, rect, clipped);
  }
  // A vertical polygon seen from above is a segment: its widest vertex pair.
  int bi = 0, bj = 0;
  float best = -1.0f;
  for (int i = 0; i < cnt; ++i)
    for (int j = i + 1; j < cnt; ++j) {
      float dx = poly.verts[j].x - poly.verts[i].x, dz = poly.verts[j].z - poly.verts[i].z;
      if (dx * dx + dz * dz > best) {
        best = dx * dx + dz * dz;
        bi = i;
        bj = j;
      }
    }
  m3dV2 a, b;
  return m3dClipSegment2DToRect(m3dV2{poly.verts[bi].x, poly.verts[bi].z}, m3dV2{poly.verts[bj].x, poly.verts[bj].z},
                                rect, a, b);
}

// ---------------------------------------------------------------------------
// Text and stream forms
// ---------------------------------------------------------------------------

int m3dBoxFormat(const m3dBOX &b, char *buf, int size) {
  return std::snprintf(buf, size > 0 ? static_cast<size_t>(size) : 0, "{ bll = (%.3f, %.3f, %.3f), fur = (%.3f, %.3f, %.3f) }",
                       b.bll.x, b.bll.y, b.bll.z, b.fur.x, b.fur.y, b.fur.z);
}

// ---------------------------------------------------------------------------
// Stream form
// ---------------------------------------------------------------------------

void m3dBoxWrite(apSTREAM &s, const m3dBOX &box) { s.Write(&box, sizeof(m3dBOX), 4); }
void m3dBoxRead(apSTREAM &s, m3dBOX &box) { s.Read(&box, sizeof(m3dBOX), 4); }

void m3dBoxWriteArray(apSTREAM &s, const m3dBOX *boxes, int32_t count) {
  if (count <= 0 || count > INT32_MAX / static_cast<int32_t>(sizeof(m3dBOX))) return;
  s.Write(boxes, count * static_cast<int32_t>(sizeof(m3dBOX)), 4);
}

void m3dBoxReadArray(apSTREAM &s, m3dBOX *boxes, int32_t count) {
  if (count <= 0 || count > INT32_MAX / static_cast<int32_t>(sizeof(m3dBOX))) return;
  s.Read(boxes, count * static_cast<int32_t>(sizeof(m3dBOX)), 4);
}
