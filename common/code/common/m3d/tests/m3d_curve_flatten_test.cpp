// Bézier flattening: segments, whole paths from every source, arc lengths
// and the 2D helpers beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_value.h"
#include "common/m3d/curve/m3d_bezier_path.h"
#include "common/m3d/geometry/m3d_geom2d.h"
#include "common/m3d/m3d_matrix.h"

namespace {

// A path of knots {anchor, first handle, second handle}.
std::vector<float> Path(std::initializer_list<std::initializer_list<float>> knots) {
  std::vector<float> out;
  for (auto &k : knots) out.insert(out.end(), k.begin(), k.end());
  return out;
}

int CountOf(const dsARRAY<m3dV2> &pts, m3dV2 p) {
  int n = 0;
  for (const m3dV2 &q : pts) n += (q.x == p.x && q.y == p.y);
  return n;
}

}  // namespace

TEST(BezierSegment, StraightSegmentGivesItsEnds) {
  dsARRAY<m3dV2> pts;
  m3dBezierFlatten({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1.0f, 0.005f, 0.5235988f, 0.17453294f, pts);
  ASSERT_EQ(pts.Length(), 2);
  EXPECT_EQ(pts[1].x, 3.0f);
}

TEST(BezierSegment, CurvedSegmentStaysWithinTolerance) {
  const dsBEZIER_SEGMENT s = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  dsARRAY<m3dV2> coarse, fine;
  m3dBezierFlatten(s, 1.0f, 0.05f, 0.0f, 0.0f, coarse);
  m3dBezierFlatten(s, 1.0f, 0.0005f, 0.0f, 0.0f, fine);
  EXPECT_GT(coarse.Length(), 2);
  EXPECT_GT(fine.Length(), coarse.Length());
  // Every point lies on or near the curve's hull and the ends are exact.
  EXPECT_EQ(fine[0].x, 0.0f);
  EXPECT_EQ(fine.Back().x, 1.0f);
  for (const m3dV2 &p : fine) EXPECT_LE(p.y, 0.75f + 1e-4f);
}

TEST(BezierSegment, ArcLength) {
  EXPECT_NEAR(m3dBezierLength({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 1.0f), 3.0f, 1e-5f);
  EXPECT_NEAR(m3dBezierLength({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0.5f), 1.5f, 1e-5f);
  // A quarter circle of radius 1 in its usual cubic form.
  const float k = 0.5522847f;
  EXPECT_NEAR(m3dBezierLength({{1, 0}, {1, k}, {k, 1}, {0, 1}}, 1.0f), 1.5707964f, 1e-3f);
}

TEST(BezierPath, KnotCountsAndJoints) {
  dsARRAY<m3dV2> pts;
  std::vector<float> one = Path({{0, 0, 0, 0, 1, 1}});
  for (int n = 6; n < 12; ++n) dsBezierFlatten(one.data(), n, pts);
  EXPECT_TRUE(pts.IsEmpty());
  dsBezierFlatten(nullptr, 12, pts);
  EXPECT_TRUE(pts.IsEmpty());

  // Two straight segments meeting at (1, 0): the joint appears once.
  std::vector<float> two = Path({{0, 0, 0, 0, 0.25f, 0}, {1, 0, 0.75f, 0, 1.25f, 0}, {2, 0, 1.75f, 0, 0, 0}});
  dsBezierFlatten(two.data(), int32_t(two.size()), pts);
  ASSERT_EQ(pts.Length(), 3);
  EXPECT_EQ(CountOf(pts, {1, 0}), 1);
  EXPECT_EQ(pts[2].x, 2.0f);

  // Points are appended to what the array holds.
  dsBezierFlatten(two.data(), int32_t(two.size()), pts);
  EXPECT_EQ(pts.Length(), 6);
}

TEST(BezierPath, EachSegmentGetsTheToleranceOfItsShare) {
  // A small arc and the same arc ten times larger.
  std::vector<float> path = Path({{0, 0, 0, 0, 0, 1}, {1, 0, 1, 1, 1, -10}, {11, 0, 11, -10, 0, 0}});
  dsFLATTEN_TOLERANCE tol;
  tol.distance = 0.01f;
  tol.angle = 0;
  tol.cusp = 0;
  dsARRAY<m3dV2> pts;
  dsBezierFlatten(path.data(), int32_t(path.size()), tol, pts);

  const dsBEZIER_SEGMENT small = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  const dsBEZIER_SEGMENT large = {{1, 0}, {1, -10}, {11, -10}, {11, 0}};
  const float ls = m3dBezierLength(small, 1), ll = m3dBezierLength(large, 1), total = ls + ll;
  dsARRAY<m3dV2> expected;
  m3dBezierFlatten(small, ls / total, tol.distance, 0, 0, expected);
  const int32_t smallInPath = expected.Length();
  expected.RemoveAt(expected.Length() - 1);
  m3dBezierFlatten(large, ll / total, tol.distance, 0, 0, expected);
  ASSERT_EQ(pts.Length(), expected.Length());
  for (int32_t i = 0; i < pts.Length(); ++i) {
    EXPECT_EQ(pts[i].x, expected[i].x);
    EXPECT_EQ(pts[i].y, expected[i].y);
  }
  // The short segment's tolerance is divided by a small share, so it is
  // coarser inside the path than on its own.
  dsARRAY<m3dV2> alone;
  m3dBezierFlatten(small, 1.0f, tol.distance, 0, 0, alone);
  EXPECT_LT(smallInPath, alone.Length());
}

TEST(BezierPath, DegenerateAndNonNumericPaths) {
  std::vector<float> still = Path({{5, 5, 5, 5, 5, 5}, {5, 5, 5, 5, 5, 5}});
  dsARRAY<m3dV2> pts;
  dsBezierFlatten(still.data(), int32_t(still.size()), pts);
  EXPECT_EQ(pts.Length(), 2);
  std::vector<float> bad = Path({{0, 0, 0, 0, NAN, 0}, {1, 1, 0, 0, 0, 0}});
  pts.Clear();
  dsBezierFlatten(bad.data(), int32_t(bad.size()), pts);
  EXPECT_EQ(pts.Length(), 2);
}

// Coordinates near 2e18 never get within the tolerance; the flattening must
// still finish at once with a bounded polyline between the segment's ends.
TEST(BezierPath, HugeCoordinatesFinishWithBoundedPoints) {
  const std::vector<float> hostile = {0.0f, 1.3e-43f, 0.0f, 0.0f, 0.0f, -1.998e18f, -1.998e18f,
                                      -0.0f, 16.0f, 1.0f, 4e-39f, 5.9e-39f, 5.9e-39f, 5.9e-39f};
  dsARRAY<m3dV2> pts;
  dsBezierFlatten(hostile.data(), int32_t(hostile.size()), pts);
  ASSERT_GE(pts.Length(), 2);
  EXPECT_LE(pts.Length(), 2 + (1 << 14));
  EXPECT_EQ(pts[0].x, 0.0f);
  EXPECT_EQ(pts.Back().x, -1.998e18f);
  // Subdividing directly, as the math library's curve keys do, is bounded too,
  // and the next subdivision starts with a whole budget again.
  const dsBEZIER_SEGMENT huge = {{0, 0}, {0, 2e18f}, {-2e18f, 2e18f}, {-2e18f, 0}};
  dsARRAY<m3dV2> direct;
  m3dBezierSubdivide(huge, {1.0f, 2.5e-5f, 0.0f, 0.0f}, direct, 0);
  EXPECT_LE(direct.Length(), 1 << 14);
  dsARRAY<m3dV2> fine;
  m3dBezierSubdivide({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {1.0f, 1e-6f, 0.0f, 0.0f}, fine, 0);
  EXPECT_GT(fine.Length(), 16);
}

TEST(BezierPath, JsonAndPropertySheetSources) {
  const std::vector<float> path = Path({{0, 0, 0, 0, 0, 1}, {1, 0, 1, 1, 0, 0}});
  dsJSON json = dsJSON::MakeArray();
  psARRAY ps;
  ps.Create();
  for (size_t i = 0; i < path.size(); ++i) {
    if (i == 3)
      json.Append(dsJSON::MakeInt(0));  // integers read as floats
    else
      json.Append(dsJSON::MakeFloat(path[i]));
    ps.Append(psMakeFloatValue(path[i]));
  }
  dsARRAY<m3dV2> fromList, fromJson, fromPs;
  dsBezierFlatten(path.data(), int32_t(path.size()), fromList);
  dsBezierFlatten(json, fromJson);
  dsBezierFlatten(ps, fromPs);
  ASSERT_GT(fromList.Length(), 2);
  ASSERT_EQ(fromJson.Length(), fromList.Length());
  ASSERT_EQ(fromPs.Length(), fromList.Length());
  for (int32_t i = 0; i < fromList.Length(); ++i) {
    EXPECT_EQ(fromJson[i].x, fromList[i].x);
    EXPECT_EQ(fromPs[i].y, fromList[i].y);
  }
  dsARRAY<dsBEZIER_SEGMENT> segs;
  dsBezierReadSegments(json, segs);
  ASSERT_EQ(segs.Length(), 1);
  EXPECT_EQ(segs[0].p2.y, 1.0f);  // the first knot's second handle
  EXPECT_EQ(segs[0].p3.x, 1.0f);  // the second knot's first handle

  dsARRAY<m3dV2> none;
  dsBezierFlatten(dsJSON::MakeObject(), none);
  dsBezierFlatten(dsJSON(), none);
  dsBezierFlatten(psARRAY(), none);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(Geom2D, ClipPolygonToRect) {
  dsARRAY<m3dV2> square, out;
  for (m3dV2 p : {m3dV2{1, 1}, m3dV2{2, 1}, m3dV2{2, 2}, m3dV2{1, 2}}) square.Add(p);
  EXPECT_EQ(m3dClipPolygonToRect(square, {0, 0}, {3, 3}, 15, 4, out), -1);
  EXPECT_EQ(out.Length(), 4);
  EXPECT_EQ(m3dClipPolygonToRect(square, {5, 0}, {8, 3}, 15, 4, out), 1);
  // Cut by x <= 1.5 (corners given in either order): a rectangle of 4 vertices.
  EXPECT_EQ(m3dClipPolygonToRect(square, {1.5f, 3}, {0, 0}, 15, 4, out), 0);
  ASSERT_EQ(out.Length(), 4);
  for (const m3dV2 &p : out) EXPECT_LE(p.x, 1.5f);
  // With only the min-x side asked for, the max-x cut does not happen.
  EXPECT_EQ(m3dClipPolygonToRect(square, {0, 0}, {1.5f, 3}, m3dCLIP_MIN_X, 1, out), -1);
}

TEST(Geom2D, HullAndRectangle) {
  dsARRAY<m3dV2> pts, hull;
  pts.Add({1, 1});
  m3dConvexHull2D(pts, hull);
  EXPECT_TRUE(hull.IsEmpty());
  pts.Add({0, 0});
  m3dConvexHull2D(pts, hull);
  EXPECT_EQ(hull.Length(), 2);
  for (m3dV2 p : {m3dV2{2, 0}, m3dV2{2, 1}, m3dV2{0, 1}, m3dV2{1, 0.5f}, m3dV2{1, 0}}) pts.Add(p);
  m3dConvexHull2D(pts, hull);
  EXPECT_EQ(hull.Length(), 4);  // the centre and the collinear (1, 0) dropped
  float spans[2];
  m3dV2 axes[2];
  EXPECT_NEAR(m3dMinAreaRect2D(hull, spans, axes), 2.0f, 1e-5f);
}

TEST(Geom2D, ScalarAndVectorHelpers) {
  m3dV2 v = {0, 0};
  EXPECT_FALSE(m3dNormalise2D(v));
  v = {3e-30f, 4e-30f};
  ASSERT_TRUE(m3dNormalise2D(v));
  EXPECT_NEAR(v.x, 0.6f, 1e-6f);
  EXPECT_FLOAT_EQ(m3dRemap(10, 20, 1, 1, 5), 15.0f);
  EXPECT_FLOAT_EQ(m3dRemap(10, 20, 0, 2, 1), 15.0f);
  EXPECT_FLOAT_EQ(m3dRemap(10, 20, 2, 0, 0.5f), 17.5f);  // a is the value at c = 2
  m3dV projected;
  EXPECT_FLOAT_EQ(m3dProjectOnPlane({0, 1, 0}, {0, 1, 0}, {3, 4, 5}, projected), 3.0f);
  EXPECT_EQ(projected.y, 1.0f);

  dsARRAY<int32_t> perm;
  ASSERT_TRUE(m3dRandomPermutation(perm, 50));
  std::vector<int> seen(50, 0);
  for (int32_t x : perm) ++seen.at(size_t(x));
  for (int s : seen) EXPECT_EQ(s, 1);

  m3dMATRIX m = {};
  m.m[0][1] = 1;  // x -> y
  m.m[1][0] = -1;
  m.m[2][2] = 1;
  m.m[3][0] = 10;
  m3dV dir;
  EXPECT_FLOAT_EQ(m3dTransformDirLength(m, {2, 0, 0}, 3, dir), 6.0f);
  EXPECT_FLOAT_EQ(dir.y, 1.0f);
  EXPECT_EQ(m3dTransformDirLength(m, {0, 0, 0}, 1, dir), 0.0f);
  dsARRAY<m3dV> in, out;
  in.Add({1, 0, 0});
  m3dTransformPoints(in, out, m);
  ASSERT_EQ(out.Length(), 1);
  EXPECT_FLOAT_EQ(out[0].x, 10.0f);
  EXPECT_FLOAT_EQ(out[0].y, 1.0f);

  m3dV fromValues;
  EXPECT_TRUE(m3dV3FromValues(psMakeFloatValue(1), psMakeFloatValue(2), psMakeFloatValue(3), fromValues));
  EXPECT_EQ(fromValues.z, 3.0f);
  EXPECT_FALSE(m3dV3FromValues(psMakeFloatValue(1), psVALUE(), psMakeFloatValue(3), fromValues));
}
