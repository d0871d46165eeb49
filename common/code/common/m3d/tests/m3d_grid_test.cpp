#include "common/m3d/geometry/m3d_grid.h"

#include <set>
#include <vector>

#include "common/m3d/tests/m3d_geom_test_util.h"

namespace {
m3dGRID MakeGrid(float size = 1, const m3dV &fur = {4, 4, 4}) {
  m3dBOX b;
  b.SetCorners(fur, {0, 0, 0});
  m3dGRID g;
  g.Init(size, size, size, 0, 0, 0, b);
  return g;
}
}  // namespace

TEST(M3dGrid, InitCountsAndCells) {
  m3dBOX b;
  b.SetCorners({100, 10, 100}, {0, 0, 0});
  m3dGRID g;
  EXPECT_TRUE(g.Init(10, 10, 10, 0, 0, 0, b));
  EXPECT_EQ(g.nx, 11);
  EXPECT_EQ(g.ny, 2);
  EXPECT_EQ(g.nz, 11);
  EXPECT_FLOAT_EQ(g.cellSize.x, 100.0f / 11);
  EXPECT_FLOAT_EQ(g.cellSize.y, 5.0f);
  EXPECT_TRUE(g.Init(10, -1, 10, 0, 0, 0, b));
  EXPECT_EQ(g.ny, 1);
  EXPECT_TRUE(g.Init(10, 10, 10, 4, 0, 0, b));
  EXPECT_EQ(g.nx, 4);
  EXPECT_EQ(g.CellCount(), 4 * 2 * 11);

  m3dGRID u = MakeGrid(1, {4, 4, 4});  // 5 cells per axis of 0.8
  int32_t x, y, z;
  u.CellOfPoint({1.6f, 0, 0}, &x, &y, &z, false);
  EXPECT_EQ(x, 1);  // on a cell's upper face: the lower cell
  EXPECT_EQ(y, 0);  // the grid's lower corner is cell 0
  u.CellOfPoint({-5, 50, 2}, &x, &y, &z, true);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 4);
  u.CellOfPoint({3e30f, 0, 0}, &x, nullptr, nullptr, false);  // far away saturates, no overflow
  EXPECT_GT(x, 1000000);
  for (m3dV p : {m3dV{0.1f, 3.9f, 2.5f}, m3dV{9, -9, 1}, m3dV{2, 2, 2}}) {
    int32_t cx, cy, cz, sx, sy, sz;
    u.CellOfPoint(p, &cx, &cy, &cz, true);
    u.SplitIndex(u.IndexOfPoint(p), &sx, &sy, &sz);
    EXPECT_EQ(sx, cx);
    EXPECT_EQ(sy, cy);
    EXPECT_EQ(sz, cz);
  }
  m3dBOX cb;
  u.CellBox(1, 2, 3, cb);
  EXPECT_VEC_NEAR(cb.bll, (m3dV{0.8f, 1.6f, 2.4f}), 1e-5f);
  EXPECT_TRUE(u.IsValidCell(4, 4, 4));
  EXPECT_FALSE(u.IsValidCell(5, 0, 0));
  int32_t n0 = 7;
  m3dGRID empty;
  empty.ClampCell(&n0, nullptr, nullptr);
  EXPECT_EQ(n0, 0);  // n = 0 clamps into [-1, 0]
}

TEST(M3dGrid, BoxIteratorShells) {
  m3dGRID g = MakeGrid(1, {4, 4, 4});  // 5 x 5 x 5 cells of 0.8
  m3dGRID_BOX_ITER it(&g);
  m3dBOX q;
  q.SetCorners({2.1f, 2.1f, 2.1f}, {1.7f, 1.7f, 1.7f});  // inside the centre cell
  it.SetBox(q);
  ASSERT_TRUE(it.Start());
  int32_t out[200], n = 0;
  ASSERT_TRUE(it.Next(out, n, 200));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[0], g.IndexOfCell(2, 2, 2));
  EXPECT_FALSE(it.Next(out, n, 200));  // a query inside one cell ends on the second call

  q.SetCorners({4, 4, 4}, {0, 0, 0});
  m3dGRID_BOX_ITER all(&g);
  all.SetBox(q);
  ASSERT_TRUE(all.Start());
  std::set<int32_t> seen;
  std::vector<int> shellSizes;
  while (all.Next(out, n, 200)) {
    shellSizes.push_back(n);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(seen.insert(out[i]).second) << "cell handed out twice";
  }
  EXPECT_EQ(seen.size(), 125u);
  ASSERT_GE(shellSizes.size(), 2u);
  EXPECT_EQ(shellSizes[0], 1);
  EXPECT_EQ(shellSizes[1], 26);

  // Touching the grid box still starts; missing it fails.
  m3dGRID_BOX_ITER touch(&g);
  q.SetCorners({5, 5, 5}, {4, 4, 4});
  touch.SetBox(q);
  EXPECT_TRUE(touch.Start());
  m3dGRID_BOX_ITER miss(&g);
  q.SetCorners({6, 6, 6}, {5, 5, 5});
  miss.SetBox(q);
  EXPECT_FALSE(miss.Start());
  m3dGRID_BOX_ITER nan(&g);
  q.SetCorners({NAN, 1, 1}, {0, 0, 0});
  nan.SetBox(q);
  EXPECT_FALSE(nan.Start());
}

TEST(M3dGrid, CapacityAbortingAndTruncating) {
  m3dGRID g = MakeGrid(1, {4, 4, 4});
  m3dBOX q;
  q.SetCorners({4, 4, 4}, {0, 0, 0});
  int32_t out[4], n = 5;
  m3dGRID_BOX_ITER aborting(&g);
  aborting.SetBox(q);
  ASSERT_TRUE(aborting.Start());
  EXPECT_FALSE(aborting.Next(out, n, 0));
  m3dGRID_BOX_ITER_UNCLIPPED truncating(&g);
  truncating.SetBox(q);
  ASSERT_TRUE(truncating.Start());
  float r0 = truncating.radius;
  EXPECT_TRUE(truncating.Next(out, n, 0));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(truncating.shellMax[0] - truncating.shellMin[0], 2);  // the shell grew
  EXPECT_GT(truncating.radius, r0);
}

TEST(M3dGrid, PointIteratorStartsAtNearestCells) {
  m3dGRID g = MakeGrid(1, {4, 4, 4});
  m3dGRID_POINT_ITER it(&g);
  it.SetPoint({1.6f, 2.0f, 2.0f});  // on the boundary between x cells 1 and 2
  ASSERT_TRUE(it.Start());
  int32_t out[200], n;
  ASSERT_TRUE(it.Next(out, n, 200));
  std::set<int32_t> first(out, out + n);
  EXPECT_TRUE(first.count(g.IndexOfCell(1, 2, 2)));
  EXPECT_TRUE(first.count(g.IndexOfCell(2, 2, 2)));
}

TEST(M3dGrid, SegmentIteratorWalksCellsInOrder) {
  m3dGRID g = MakeGrid(1, {4, 4, 4});  // cells of 0.8
  int32_t out[1], n;
  // Parallel to x inside one row: |dx| + 1 cells, the other axes never step.
  m3dGRID_SEGMENT_ITER row(&g);
  row.SetSegment({0.1f, 0.5f, 0.5f}, {3.9f, 0.5f, 0.5f});
  ASSERT_TRUE(m3dGridSegmentIterStart(row));
  EXPECT_EQ(row.tMax[1], 2000000.0f);
  EXPECT_EQ(row.tMax[2], 2000000.0f);
  std::vector<int32_t> cells;
  while (row.Next(out, n, 1)) cells.push_back(out[0]);
  ASSERT_EQ(cells.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cells[i], g.IndexOfCell(i, 0, 0));

  m3dGRID_SEGMENT_ITER one(&g);
  one.SetSegment({0.1f, 0.1f, 0.1f}, {0.2f, 0.3f, 0.2f});
  ASSERT_TRUE(one.Start());
  EXPECT_TRUE(one.Next(out, n, 1));
  EXPECT_EQ(out[0], 0);
  EXPECT_FALSE(one.Next(out, n, 1));

  m3dGRID_SEGMENT_ITER outside(&g);
  outside.SetSegment({5, 5, 5}, {6, 7, 8});
  EXPECT_FALSE(outside.Start());

  // Exactly through a cell corner: z steps before y before x.
  m3dGRID_SEGMENT_ITER diag(&g);
  diag.SetSegment({0.4f, 0.4f, 0.4f}, {1.2f, 1.2f, 1.2f});
  ASSERT_TRUE(diag.Start());
  const int32_t expect[4][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (const auto &c : expect) {
    ASSERT_TRUE(diag.Next(out, n, 1));
    EXPECT_EQ(out[0], g.IndexOfCell(c[0], c[1], c[2]));
  }
  EXPECT_FALSE(diag.Next(out, n, 1));
}
