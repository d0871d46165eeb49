#include "common/m3d/geometry/m3d_clip.h"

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

TEST(M3dClip, FullRecordNeverOverflows) {
  // Twenty vertices on a circle cut by a line: one pass can add a vertex,
  // which would not fit; the clipper must refuse rather than write past.
  m3dPOLYGON2D ring{};
  for (int i = 0; i < m3dPOLYGON_MAX_VERTS; ++i) {
    float a = -6.2831853f * i / m3dPOLYGON_MAX_VERTS;  // clockwise
    ring.verts[ring.count++] = m3dV2{std::cos(a), std::sin(a)};
  }
  m3dPOLYGON2D out;
  int r = m3dClipPolygon2DByEdge(ring, {0.05f, -5}, {0.05f, 5}, out);
  EXPECT_TRUE(r == m3dCLIP_CUT || r == m3dCLIP_OUTSIDE);
  EXPECT_LE(out.count, m3dPOLYGON_MAX_VERTS);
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
