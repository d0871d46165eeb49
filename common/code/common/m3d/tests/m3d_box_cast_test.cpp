#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dBoxCast, RayCastResultsAndFaces) {
  m3dBOX b = UnitBox();
  struct Case {
    m3dV o, d;
    float len;
    int result, face;
    float dist;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, 10, 2, 0, 0},     // inside, even pointing away
      {{0.5f, 0.5f, -2}, {0, 0, 1}, 10, 1, 0, 2},       // -Z face
      {{3, 0.5f, 0.5f}, {-1, 0, 0}, 10, 1, 1, 2},       // +X
      {{0.5f, 0.5f, 3}, {0, 0, -2}, 10, 1, 2, 2},       // direction need not be unit
      {{-3, 0.5f, 0.5f}, {1, 0, 0}, 10, 1, 3, 3},
      {{0.5f, -4, 0.5f}, {0, 1, 0}, 10, 1, 4, 4},
      {{0.5f, 5, 0.5f}, {0, -1, 0}, 10, 1, 5, 4},
      {{3, 0.5f, 0.5f}, {-1, 0, 0}, 1.5f, 0, 0, 0},     // plane beyond the length
      {{3, 0.5f, 0.5f}, {1, 0, 0}, 10, 0, 0, 0},        // pointing away
      {{-1, 2, 0.5f}, {1, 0, 0}, 10, 0, 0, 0},          // parallel above the box
      {{2, 2, 0.5f}, {-1, -1, 0}, 10, 1, 1, std::sqrt(2.0f)},  // grazes the +X/+Y edge: the lower face wins
  };
  for (const Case &c : cases) {
    m3dV hit;
    float d = -1;
    int face = -1;
    ASSERT_EQ(b.RayCast(c.o, c.d, c.len, &hit, &d, &face), c.result) << c.o.x << "," << c.o.y << "," << c.o.z;
    if (c.result == 0) continue;
    EXPECT_EQ(face, c.face);
    EXPECT_NEAR(d, c.dist, 1e-5f);
  }
  // The nearest front-face plane beyond the length ends the cast even when a
  // later face would be within it.
  EXPECT_EQ(b.RayCast({-0.5f, 0.5f, -5}, {1, 0, 10}, 3.0f), 0);
}

TEST(M3dBoxCast, SweepSphereContactPoints) {
  m3dBOX b = UnitBox();
  m3dV c;
  float d;
  int face;
  ASSERT_EQ(b.SweepSphere({0.5f, 0.5f, -5}, {0, 0, 1}, 10, 0.5f, &c, &d, &face), 1);
  EXPECT_VEC_NEAR(c, (m3dV{0.5f, 0.5f, 0}), 1e-5f);  // face region: clamped onto the face
  EXPECT_NEAR(d, 4.5f, 1e-5f);
  EXPECT_EQ(face, 0);
  // Towards the +X/+Z edge: the contact lies on that edge.
  ASSERT_EQ(b.SweepSphere({3, 0.5f, 3}, {-1, 0, -1}, 10, 0.5f, &c, &d, &face), 1);
  EXPECT_NEAR(c.x, 1.0f, 1e-5f);
  EXPECT_NEAR(c.z, 1.0f, 1e-5f);
  EXPECT_NEAR(c.y, 0.5f, 1e-5f);
  EXPECT_EQ(b.SweepSphere({3, 0.5f, 3}, {1, 0, 1}, 10, 0.5f, &c), 0);
  EXPECT_EQ(b.SweepSphere({0.5f, 0.5f, -5}, {0, 0, 1}, 10, 0.5f), 1);
}

TEST(M3dBoxCast, SegmentHits) {
  m3dBOX b = UnitBox();
  m3dV ea, eb;
  EXPECT_EQ(b.SegmentHits({0.2f, 0.5f, 0.5f}, {0.8f, 0.5f, 0.5f}, ea, eb), -1);
  EXPECT_EQ(b.SegmentHits({0.5f, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, ea, eb), 0);
  EXPECT_VEC_NEAR(eb, (m3dV{1, 0.5f, 0.5f}), 1e-5f);
  EXPECT_EQ(b.SegmentHits({-2, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, ea, eb), 0);
  EXPECT_VEC_NEAR(ea, (m3dV{0, 0.5f, 0.5f}), 1e-5f);
  EXPECT_VEC_NEAR(eb, (m3dV{1, 0.5f, 0.5f}), 1e-5f);
  EXPECT_EQ(b.SegmentHits({-2, 3, 0.5f}, {3, 3, 0.5f}, ea, eb), 1);
  EXPECT_VEC_NEAR(ea, (m3dV{0, 0, 0}), 0.0f);
}

TEST(M3dBoxCast, ClipSegment) {
  m3dBOX b = UnitBox();
  m3dV q0, q1;
  EXPECT_EQ(b.ClipSegment({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, q0, q1), 1);
  EXPECT_VEC_NEAR(q0, (m3dV{0, 0.5f, 0.5f}), 1e-6f);
  EXPECT_VEC_NEAR(q1, (m3dV{1, 0.5f, 0.5f}), 1e-6f);
  // Exactly through a corner.
  EXPECT_EQ(b.ClipSegment({-1, -1, -1}, {0, 0, 0}, q0, q1), 1);
  EXPECT_VEC_NEAR(q0, (m3dV{0, 0, 0}), 1e-6f);
  EXPECT_VEC_NEAR(q1, (m3dV{0, 0, 0}), 1e-6f);
  EXPECT_EQ(b.ClipSegment({2, 0, 0}, {3, 1, 1}, q0, q1), 0);  // both beyond +X
  EXPECT_EQ(b.ClipSegment({2, 2, 0.5f}, {-1, 3, 0.5f}, q0, q1), 0);
  m3dBOX inverted;
  inverted.SetCorners({0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(inverted.ClipSegment({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, q0, q1), 1);
}
