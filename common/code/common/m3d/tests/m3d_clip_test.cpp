#include "common/m3d/geometry/m3d_clip.h"

#include <cmath>
#include <utility>

#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {
const m3dPOLYGON2D kRect = Poly2({{0, 0}, {0, 2}, {2, 2}, {2, 0}});  // only V0 and V2 are read
}

TEST(M3dClip, PolygonByEdge) {
  m3dPOLYGON2D sq = Poly2({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  m3dPOLYGON2D out;
  // Keep the right of A -> B: the line x = 1 pointing +Y keeps x > 1.
  EXPECT_EQ(m3dClipPolygon2DByEdge(sq, {1, -5}, {1, 5}, out), m3dCLIP_CUT);
  EXPECT_FLOAT_EQ(m3dPolygon2DArea(out), 2.0f);
  for (int i = 0; i < out.count; ++i) EXPECT_GE(out.verts[i].x, 1.0f - 1e-6f);
  EXPECT_EQ(m3dClipPolygon2DByEdge(sq, {-1, -5}, {-1, 5}, out), m3dCLIP_UNCUT);
  EXPECT_EQ(out.count, 4);
  EXPECT_EQ(m3dClipPolygon2DByEdge(sq, {3, -5}, {3, 5}, out), m3dCLIP_OUTSIDE);
}

TEST(M3dClip, PolygonByConvexGivesTheOverlap) {
  m3dPOLYGON2D sq = Poly2({{0, 0}, {0, 2}, {2, 2}, {2, 0}});
  m3dPOLYGON2D shifted = Poly2({{1, 1}, {1, 3}, {3, 3}, {3, 1}});  // clockwise
  m3dPOLYGON2D out;
  EXPECT_NE(m3dClipPolygon2DByConvex(sq, shifted, out), m3dCLIP_OUTSIDE);
  EXPECT_NEAR(m3dPolygon2DArea(out), 1.0f, 1e-5f);
  m3dV2 lo, hi;
  m3dPolygon2DBounds(out, lo, hi);
  EXPECT_NEAR(lo.x, 1.0f, 1e-6f);
  EXPECT_NEAR(hi.y, 2.0f, 1e-6f);
}

TEST(M3dClip, PolygonToRect) {
  m3dPOLYGON2D out;
  m3dPOLYGON2D inside = Poly2({{0.5f, 0.5f}, {1, 1.5f}, {1.5f, 0.5f}});
  EXPECT_EQ(m3dClipPolygon2DToRect(inside, kRect, out), m3dCLIP_UNCUT);
  EXPECT_TRUE(m3dPolygon2DEqual(out, inside, 1e-9f));
  m3dPOLYGON2D left = Poly2({{-3, 0}, {-2, 1}, {-1, 0}});
  EXPECT_EQ(m3dClipPolygon2DToRect(left, kRect, out), m3dCLIP_OUTSIDE);
  m3dV2 tri[3] = {{1, 0.5f}, {3, 1}, {1, 1.5f}};
  EXPECT_EQ(m3dClipTriangle2DToRect(tri, kRect, out), m3dCLIP_CUT);
  int onSide = 0;
  for (int i = 0; i < out.count; ++i) {
    EXPECT_LE(out.verts[i].x, 2.0f);
    onSide += out.verts[i].x == 2.0f;
  }
  EXPECT_EQ(onSide, 2);
}

TEST(M3dClip, SegmentToRect) {
  m3dV2 a, b;
  EXPECT_EQ(m3dClipSegment2DToRect({-1, -1}, {3, 3}, kRect, a, b), m3dCLIP_CUT);
  EXPECT_NEAR(a.x, 0.0f, 1e-6f);
  EXPECT_NEAR(a.y, 0.0f, 1e-6f);
  EXPECT_NEAR(b.x, 2.0f, 1e-6f);
  EXPECT_NEAR(b.y, 2.0f, 1e-6f);
  EXPECT_EQ(m3dClipSegment2DToRect({-3, 0}, {-1, 2}, kRect, a, b), m3dCLIP_OUTSIDE);
  EXPECT_EQ(m3dClipSegment2DToRect({0.5f, 0.5f}, {1, 1}, kRect, a, b), m3dCLIP_UNCUT);
  // Perspective depth: halfway in x from depth 1 to depth 3 gives 1.5.
  m3dV pa, pb;
  EXPECT_EQ(m3dClipSegment2DToRectPersp({-2, 1, 1}, {2, 1, 3}, kRect, pa, pb), m3dCLIP_CUT);
  EXPECT_NEAR(pa.x, 0.0f, 1e-6f);
  EXPECT_NEAR(pa.z, 1.5f, 1e-6f);
}

TEST(M3dClip, PolygonByPlaneAndHeight) {
  // V1 is kept a hair above the plane; the leaving edge V1 -> V2 would put its
  // crossing right next to V1, so no point is added there.
  m3dPOLYGON3D tri = Poly3({{0, 1, 0}, {1, 1e-6f, 0}, {0.5f, -1, 1}});
  m3dPOLYGON3D out;
  m3dV up{0, 1, 0};
  EXPECT_EQ(m3dClipPolygon3DByPlane(tri, nullptr, up, out), m3dCLIP_CUT);
  EXPECT_EQ(out.count, 3);  // no extra point beside the kept vertex

  m3dPOLYGON3D quad = Poly3({{0, 0, -1}, {1, 0, -1}, {1, 0, 1}, {0, 0, 1}});
  m3dV o{0, 0, 0.5f}, zn{0, 0, -1};
  EXPECT_EQ(m3dClipPolygon3DByPlane(quad, &o, zn, out), m3dCLIP_CUT);
  m3dV lo, hi;
  m3dPolygon3DBounds(out, lo, hi);
  EXPECT_FLOAT_EQ(hi.z, 0.5f);
  EXPECT_FLOAT_EQ(lo.z, -1.0f);

  m3dPOLYGON3D wall = Poly3({{0, 0, -2}, {0, 1, -2}, {0, 1, 2}, {0, 0, 2}});
  EXPECT_EQ(m3dClipPolygon3DBelowZ(wall, 1, out), m3dCLIP_CUT);
  ASSERT_EQ(out.count, 4);
  int atH = 0;
  for (int i = 0; i < out.count; ++i) {
    EXPECT_LE(out.verts[i].z, 1.0f);
    atH += out.verts[i].z == 1.0f;
  }
  EXPECT_EQ(atH, 2);
  EXPECT_EQ(m3dClipPolygon3DAboveZ(wall, 5, out), m3dCLIP_OUTSIDE);
  EXPECT_EQ(m3dClipPolygon3DAboveZ(wall, -5, out), m3dCLIP_UNCUT);
  m3dPOLYGON3D none{};
  EXPECT_EQ(m3dClipPolygon3DAboveZ(none, 0, out), m3dCLIP_OUTSIDE);
}

namespace {

// A record followed by slots it does not own, filled with a value no clip of
// the rings below can produce, so a write past the twenty slots shows.
template <typename P, typename T>
struct GUARDED {
  P poly;
  T guard[4];
};
constexpr float kGuard = -777.0f;

template <typename P, typename T>
void FillGuard(GUARDED<P, T> &g) {
  for (T &v : g.guard)
    for (int i = 0; i < int(sizeof(T) / sizeof(float)); ++i) reinterpret_cast<float *>(&v)[i] = kGuard;
}

template <typename P, typename T>
bool GuardIntact(const GUARDED<P, T> &g) {
  for (const T &v : g.guard)
    for (int i = 0; i < int(sizeof(T) / sizeof(float)); ++i)
      if (reinterpret_cast<const float *>(&v)[i] != kGuard) return false;
  return true;
}

// n vertices on the unit circle, clockwise, the first at (1, 0); its
// neighbours lie at x = cos(360 / n) < 0.96 for n <= 20.
m3dPOLYGON2D Ring2(int n) {
  m3dPOLYGON2D ring{};
  for (int i = 0; i < n; ++i) {
    const float a = -6.2831853f * float(i) / float(n);
    ring.verts[ring.count++] = m3dV2{std::cos(a), std::sin(a)};
  }
  return ring;
}

// The same ring in the plane y = 0, x and z from the 2D ring.
m3dPOLYGON3D Ring3(int n) {
  const m3dPOLYGON2D r = Ring2(n);
  m3dPOLYGON3D ring{};
  for (int i = 0; i < n; ++i) ring.verts[ring.count++] = m3dV{r.verts[i].x, 0, r.verts[i].y};
  return ring;
}

}  // namespace

// Cutting off one vertex of a ring removes one vertex and adds two crossings.
// With nineteen vertices the result fills the record exactly; with twenty it
// needs a twenty-first slot, and every clipper must report nothing left
// rather than write past the record. The edge clipper builds straight into
// the caller's record, so the guard behind it sees a write past the end; the
// others build in a scratch record on the stack, where the sanitizer build
// sees it.
TEST(M3dClip, CutPastTheTwentySlotsIsRefused) {
  const m3dPOLYGON2D rect = Poly2({{-2, -2}, {-2, 2}, {0.99f, 2}, {0.99f, -2}});  // keeps x <= 0.99
  const m3dV keepLow{-1, 0, 0}, atCut{0.99f, 0, 0};
  const struct {
    int verts;
    int want;
    int wantCount;
  } cases[] = {{19, m3dCLIP_CUT, 20}, {20, m3dCLIP_OUTSIDE, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.verts);
    GUARDED<m3dPOLYGON2D, m3dV2> out2;
    GUARDED<m3dPOLYGON3D, m3dV> out3;

    // Keep the right of the line x = 0.99 pointing -Y: x < 0.99.
    FillGuard(out2);
    EXPECT_EQ(m3dClipPolygon2DByEdge(Ring2(c.verts), {0.99f, 5}, {0.99f, -5}, out2.poly), c.want);
    EXPECT_EQ(out2.poly.count, c.wantCount);
    EXPECT_TRUE(GuardIntact(out2));

    FillGuard(out2);
    EXPECT_EQ(m3dClipPolygon2DToRect(Ring2(c.verts), rect, out2.poly), c.want);
    EXPECT_EQ(out2.poly.count, c.wantCount);
    EXPECT_TRUE(GuardIntact(out2));

    FillGuard(out3);
    EXPECT_EQ(m3dClipPolygon3DByPlane(Ring3(c.verts), &atCut, keepLow, out3.poly), c.want);
    EXPECT_EQ(out3.poly.count, c.wantCount);
    EXPECT_TRUE(GuardIntact(out3));

    FillGuard(out3);
    m3dPOLYGON3D upright = Ring3(c.verts);  // the ring turned so that the cut vertex is the highest
    for (int i = 0; i < upright.count; ++i) std::swap(upright.verts[i].x, upright.verts[i].z);
    EXPECT_EQ(m3dClipPolygon3DBelowZ(upright, 0.99f, out3.poly), c.want);
    EXPECT_EQ(out3.poly.count, c.wantCount);
    EXPECT_TRUE(GuardIntact(out3));
  }
}

TEST(M3dClip, SegmentToZRange) {
  m3dV p{0, 0, -1}, q{4, 0, 3};
  EXPECT_EQ(m3dClipSegmentToZRange(p, q, 0, 2), m3dCLIP_CUT);
  EXPECT_FLOAT_EQ(p.z, 0.0f);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(q.z, 2.0f);
  EXPECT_FLOAT_EQ(q.x, 3.0f);
  m3dV a{0, 0, 0.5f}, b{0, 0, 1};
  EXPECT_EQ(m3dClipSegmentToZRange(a, b, 0, 2), m3dCLIP_UNCUT);
  m3dV c{0, 0, 3}, d{0, 0, 4};
  EXPECT_EQ(m3dClipSegmentToZRange(c, d, 0, 2), m3dCLIP_OUTSIDE);
}
