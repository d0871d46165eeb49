#include "common/m3d/bv/m3d_hull.h"

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {
// Right, up, forward: (1,0,0), (0,1,0), (0,0,1), so right x up = forward.
m3dMATRIX Frame() { return m3dIdentityMatrix(); }
}  // namespace

TEST(M3dHull, PyramidShape) {
  m3dHULL h;
  h.BuildPyramid(Frame(), 1, 1, {0, 0, 0});
  EXPECT_EQ(h.vertCount, 9);
  EXPECT_EQ(h.edgeCount, 32);
  EXPECT_EQ(h.faceCount, 9);
  EXPECT_EQ(h.triCount, 14);
  const m3dV &v1 = h.verts[1];
  EXPECT_NEAR(std::sqrt(v1.x * v1.x + v1.y * v1.y), 1.0824f, 1e-4f);
  EXPECT_NEAR(std::atan2(v1.y, v1.x) * 57.295776f, 22.5f, 1e-3f);
  EXPECT_NEAR(v1.z, 1.0f, 1e-6f);
  // Normals point out of the shape for this frame handedness too.
  m3dV inside{0, 0, 0.7f};
  for (int f = 0; f < h.faceCount; ++f)
    EXPECT_LT(m3dDot(h.normals[f], inside - h.verts[h.faceVert[f]]), 0.0f) << f;
}

TEST(M3dHull, CappedConeRings) {
  m3dHULL h;
  h.BuildCappedCone(Frame(), 1, 60, {0, 0, 0});
  EXPECT_EQ(h.vertCount, 17);
  EXPECT_EQ(h.edgeCount, 64);
  EXPECT_EQ(h.faceCount, 17);
  EXPECT_EQ(h.triCount, 30);
  auto radial = [](const m3dV &v) { return std::sqrt(v.x * v.x + v.y * v.y); };
  EXPECT_NEAR(h.verts[1].z, 0.866f, 1e-3f);
  EXPECT_NEAR(radial(h.verts[1]), 0.565f, 1e-3f);
  EXPECT_NEAR(h.verts[9].z, 1.0f, 1e-6f);
  EXPECT_NEAR(radial(h.verts[9]), 0.215f, 1e-3f);
}

TEST(M3dHull, OverlapTransformAndClear) {
  m3dHULL a, b, moved;
  a.BuildPyramid(Frame(), 2, 1, {0, 0, 0});
  b.BuildPyramid(Frame(), 2, 1, {0, 0, 1});
  EXPECT_TRUE(a.Intersects(b));
  m3dMATRIX t;
  t.SetTranslationMatrix(5, 0, 0);
  m3dHullTransform(b, moved, t);
  EXPECT_FALSE(a.Intersects(moved));
  EXPECT_FALSE(moved.Intersects(a));
  // Turned to face back at a, from beyond its base: apexes apart but bodies overlap.
  m3dMATRIX turn;
  turn.SetRotationYDeg(180);
  turn.SetRow(3, {0, 0, 3});
  m3dHullTransform(a, moved, turn);
  EXPECT_TRUE(a.Intersects(moved));
  turn.SetRow(3, {0, 0, 4.5f});
  m3dHullTransform(a, moved, turn);
  EXPECT_FALSE(a.Intersects(moved));

  m3dHULL empty = a;
  empty.Clear();
  EXPECT_EQ(empty.faceCount, 0);
  EXPECT_EQ(empty.edgeCount, 0);
  EXPECT_TRUE(empty.Intersects(moved));
  EXPECT_TRUE(moved.Intersects(empty));
}
