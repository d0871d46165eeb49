#include "common/m3d/bv/m3d_box.h"

#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_sphere.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dBox, ConstructionAndMeasures) {
  m3dBOX b;
  b.FromCenterSize({1, 2, 3}, {2, 4, 6});
  EXPECT_VEC_NEAR(b.bll, (m3dV{0, 0, 0}), 0.0f);
  EXPECT_VEC_NEAR(b.fur, (m3dV{2, 4, 6}), 0.0f);
  EXPECT_FLOAT_EQ(b.GetVolume(), 48.0f);
  EXPECT_FLOAT_EQ(b.GetArea(), 2 * (12 + 8 + 24));
  m3dSPHERE s;
  b.GetBoundingSphere(s);
  EXPECT_FLOAT_EQ(s.radius, std::sqrt(14.0f));
  b.FromTwoPoints({3, -1, 0}, {1, 1, -2});
  EXPECT_VEC_NEAR(b.bll, (m3dV{1, -1, -2}), 0.0f);
  b.FromHalfSizeVec({1, 2, 3});
  EXPECT_VEC_NEAR(b.bll, (m3dV{-1, -2, -3}), 0.0f);

  m3dV p{5, 5, 5};
  m3dBoxFromPointsMinSize(b, &p, 1, 1.0f);
  EXPECT_VEC_NEAR(b.bll, p, 0.0f);
  EXPECT_VEC_NEAR(b.fur, (m3dV{6, 6, 6}), 0.0f);
  m3dBOX xz;
  xz.bll.y = -7;
  xz.fur.y = 7;
  m3dV2 pts[2] = {{1, 2}, {3, 2}};
  m3dBoxXZFromPoints2D(xz, pts, 2, 0.5f);
  EXPECT_EQ(xz.bll.y, -7.0f);  // y untouched
  EXPECT_FLOAT_EQ(xz.fur.x, 3.0f);
  EXPECT_FLOAT_EQ(xz.fur.z, 2.5f);

  m3dBOX a = UnitBox(), far;
  far.SetCorners({4, 4, 4}, {3, 3, 3});
  m3dBOX cut;
  m3dBoxIntersection(cut, a, far);
  EXPECT_GT(cut.bll.x, cut.fur.x);  // disjoint boxes give an inverted box
}

TEST(M3dBox, ValidityAndInsideTolerance) {
  m3dBOX b = UnitBox();
  EXPECT_TRUE(b.IsValid());
  m3dBOX flippedY = b;
  flippedY.bll.y = 2;
  EXPECT_TRUE(flippedY.IsValid());
  m3dBOX allFlipped;
  allFlipped.SetCorners({0, 0, 0}, {1, 1, 1});
  EXPECT_FALSE(allFlipped.IsValid());
  m3dBOX huge = b;
  huge.fur.x = 4000001.0f;
  EXPECT_FALSE(huge.IsValid());

  EXPECT_TRUE(b.IsPointInside({1.009f, 0.5f, 0.5f}, 0.01f));
  EXPECT_FALSE(b.IsPointInside({1.0101f, 0.5f, 0.5f}, 0.01f));
  EXPECT_FALSE(b.IsPointInside({0, 0.5f, 0.5f}, 0.0f));  // on a bll face, zero tolerance
  EXPECT_TRUE(b.IsPointInside({1, 0.5f, 0.5f}, 0.0f));   // on a fur face
}

TEST(M3dBox, OverlapClassifyAndCells) {
  m3dBOX a = UnitBox();
  m3dBOX face, edge, corner, apart;
  face.SetCorners({2, 1, 1}, {1, 0, 0});
  edge.SetCorners({2, 2, 1}, {1, 1, 0});
  corner.SetCorners({2, 2, 2}, {1, 1, 1});
  apart.SetCorners({3, 3, 3}, {1.5f, 1.5f, 1.5f});
  for (const m3dBOX *o : {&face, &edge, &corner}) EXPECT_TRUE(a.Intersects(*o));
  EXPECT_FALSE(a.Intersects(apart));
  m3dBOX inner, out;
  inner.SetCorners({0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f});
  EXPECT_EQ(a.Classify(inner, &out), -1);
  EXPECT_TRUE(out.NearlyEqual(inner, 1e-6f));
  EXPECT_EQ(a.Classify(face), 0);
  EXPECT_EQ(a.Classify(apart), 1);
  m3dBOX cells;
  cells.SetCorners({5, 5, 5}, {1.9f, 1.9f, 1.9f});  // truncates to cell 1, which a's fur reaches
  EXPECT_TRUE(a.IntersectsCells(cells));
  EXPECT_TRUE(a.IsInsideSphere({{0.5f, 0.5f, 0.5f}, 0.87f}));
  EXPECT_FALSE(a.IsInsideSphere({{0.5f, 0.5f, 0.5f}, 0.8f}));
}

TEST(M3dBox, TransformByRotationGrowsExtent) {
  m3dBOX cube;
  cube.FromHalfSize(1);
  m3dMATRIX r;
  r.SetRotationYDeg(45);
  m3dBOX out;
  m3dBoxTransform(out, cube, r);
  EXPECT_NEAR(out.fur.x, std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(out.fur.z, std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(out.fur.y, 1.0f, 1e-6f);
  m3dMATRIX t;
  t.SetTranslationMatrix(10, 0, 0);
  m3dBoxTransform(out, cube, t);
  EXPECT_VEC_NEAR(out.bll, (m3dV{9, -1, -1}), 1e-6f);
}

TEST(M3dBox, PointQueryFaceCodes) {
  m3dBOX b = UnitBox();
  struct Case {
    m3dV p;
    int result, face;
    float dist;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, 2, 0, 0},
      {{1.005f, 0.5f, 0.5f}, 2, 0, 0},        // within the inside tolerance
      {{2, 2, 0.5f}, 1, 5, std::sqrt(2.0f)},  // above and beyond +x: y wins
      {{2, 0.5f, 0.5f}, 1, 1, 1},
      {{-2, 0.5f, 0.5f}, 1, 3, 2},
      {{0.5f, 0.5f, 3}, 1, 2, 2},
      {{0.5f, 0.5f, -3}, 1, 0, 3},
      {{0.5f, -1, 0.5f}, 1, 4, 1},
      {{0.5f, 9, 0.5f}, 0, 5, 0},
  };
  for (const Case &c : cases) {
    int face = -1;
    float d = -1;
    m3dV cp;
    EXPECT_EQ(b.PointQuery(c.p, 5, &cp, &d, &face), c.result);
    if (c.result == 0) continue;
    EXPECT_EQ(face, c.face);
    EXPECT_NEAR(d, c.dist, 1e-5f);
    float dsq;
    EXPECT_EQ(b.PointQuerySq(c.p, 25, &cp, &dsq, &face), c.result);
    EXPECT_NEAR(dsq, c.dist * c.dist, 1e-4f);
  }
  EXPECT_EQ(b.PointQuery({3, 0.5f, 0.5f}, 2, nullptr, nullptr, nullptr), 1);  // a distance equal to the limit passes
  EXPECT_FLOAT_EQ(b.DistanceSq({3, 0.5f, 2}), 5.0f);
}

TEST(M3dBox, FacesEdgesAndPlanes) {
  m3dBOX b;
  b.SetCorners({2, 3, 4}, {1, 1, 1});
  m3dPOLYGON3D faces[6];
  b.GetFaces(faces);
  const m3dV normals[6] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  for (int k = 0; k < 6; ++k) {
    ASSERT_EQ(faces[k].count, 4);
    m3dV n;
    m3dPolygon3DNormal(faces[k], n);
    EXPECT_VEC_NEAR(n, normals[k], 1e-6f);  // outward, counter-clockwise seen from outside
    EXPECT_TRUE(b.IsPointOnFace(k, b.GetFaceCenter(k)));
  }
  m3dV ea, eb;
  ASSERT_TRUE(b.GetEdge(10, ea, eb));
  EXPECT_VEC_NEAR(ea, (m3dV{2, 3, 1}), 0.0f);
  EXPECT_VEC_NEAR(eb, (m3dV{2, 3, 4}), 0.0f);
  EXPECT_FALSE(b.GetEdge(12, ea, eb));
  m3dV fc{9, 9, 9};
  EXPECT_FALSE(b.GetFaceCorner(6, fc));
  EXPECT_EQ(fc.x, 9.0f);

  EXPECT_EQ(b.ClassifyPlane({0, 0, 0}, {0, 1, 0}), -1);
  EXPECT_EQ(b.ClassifyPlane({0, 2, 0}, {0, 1, 0}), 0);
  EXPECT_EQ(b.ClassifyPlane({0, 5, 0}, {0, 1, 0}), 1);
}

TEST(M3dBox, ClassifyPolygon) {
  m3dBOX b = UnitBox();
  m3dPOLYGON3D flat = Poly3({{0.2f, 0.5f, 0.2f}, {0.2f, 0.5f, 0.8f}, {0.8f, 0.5f, 0.2f}});
  m3dPOLYGON3D slicing = Poly3({{-1, 0.5f, -1}, {-1, 0.5f, 3}, {3, 0.5f, -1}});
  m3dPOLYGON3D above = Poly3({{0.2f, 2, 0.2f}, {0.2f, 2, 0.8f}, {0.8f, 2, 0.2f}});
  m3dPOLYGON3D beside = Poly3({{2, 0.5f, 2}, {2, 0.5f, 3}, {3, 0.5f, 2}});
  EXPECT_EQ(b.ClassifyPolygon(flat), -1);
  EXPECT_EQ(b.ClassifyPolygon(slicing), 0);
  EXPECT_EQ(b.ClassifyPolygon(above), 1);
  EXPECT_EQ(b.ClassifyPolygon(beside), 1);
  m3dPOLYGON3D tilted = Poly3({{0.2f, -0.5f, 0.2f}, {0.2f, 1.5f, 0.8f}, {0.8f, 0.5f, 0.2f}});
  EXPECT_EQ(b.ClassifyPolygon(tilted), 0);
  EXPECT_EQ(b.ClassifyPolygonXZ(above), -1);  // top view ignores height
  m3dPOLYGON3D wall = Poly3({{-1, 0, 0.5f}, {-1, 1, 0.5f}, {2, 1, 0.5f}, {2, 0, 0.5f}});
  EXPECT_EQ(b.ClassifyPolygonXZ(wall), 0);
}

TEST(M3dBox, StreamFormIsSixFloatsSwappedPerElement) {
  m3dBOX boxes[2];
  boxes[0].SetCorners({1, 2, 3}, {-1, -2, -3});
  boxes[1].FromHalfSize(7);
  apMEM_STREAM s;
  ASSERT_TRUE(s.Create(0, apSTREAM_WRITE));
  m3dBoxWriteArray(s, boxes, 2);
  m3dBoxWrite(s, boxes[0]);
  ASSERT_EQ(s.GetSize(), 72);
  apMEM_STREAM r(s.GetBuffer(), static_cast<int32_t>(s.GetSize()), apSTREAM_READ);
  m3dBOX back[2], one;
  m3dBoxReadArray(r, back, 2);
  m3dBoxRead(r, one);
  EXPECT_TRUE(back[1].NearlyEqual(boxes[1], 1e-9f));
  EXPECT_TRUE(one.NearlyEqual(boxes[0], 1e-9f));

  apMEM_STREAM swapped;
  ASSERT_TRUE(swapped.Create(0, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  m3dBoxWrite(swapped, boxes[0]);
  const unsigned char *raw = reinterpret_cast<const unsigned char *>(&boxes[0]);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(swapped.GetBuffer()[i], raw[(i / 4) * 4 + 3 - i % 4]);
}

TEST(M3dBox, SnapVecToBoxClampsAndRoundsDownOntoTheGrid) {
  m3dBOX box;
  box.FromTwoPoints(m3dV{-8, 0, 100}, m3dV{8, 65536, 101});
  const float top = 8 - 16.0f / 65536;  // the highest step below the maximum

  m3dV v{-8, 65536, 100};  // minimum unchanged, maximum to the top step
  m3dSnapVecToBox(v, box);
  EXPECT_EQ(v.x, -8.0f);
  EXPECT_EQ(v.y, 65535.0f);
  EXPECT_EQ(v.z, 100.0f);

  v = m3dV{20, -5, 100.5f};  // outside onto the nearest face first
  m3dSnapVecToBox(v, box);
  EXPECT_EQ(v.x, top);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 100.5f);

  v = m3dV{0.0002f, 1234.75f, 100.0f};  // between steps: the step below
  m3dSnapVecToBox(v, box);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 1234.0f);
}
