// Shared geometry helpers of the description and scene code: segment tests,
// range wrapping, the slab classification of boxes, vertex motion grouping
// and packing, and re-triangulation runs.
#include <gtest/gtest.h>

#include <cmath>

#include "common/m3d/geometry/m3d_geom2d.h"
#include "common/m3d/geometry/m3d_intersect.h"
#include "common/m3d/geometry/m3d_polygon_runs.h"
#include "common/m3d/geometry/m3d_vertex_motion.h"
#include "common/m3d/m3d_v.h"

namespace {

TEST(M3dSharedGeometry, NormalizeFallsBackToUp) {
  m3dV zero{0, 0, 0};
  m3dVecNormalizeInPlace(zero);
  EXPECT_EQ(zero.y, 1.0f);
  EXPECT_EQ(zero.x, 0.0f);
  m3dV v{3, 0, 4};
  m3dVecNormalizeInPlace(v);
  EXPECT_NEAR(v.x, 0.6f, 1e-6f);
  EXPECT_NEAR(v.z, 0.8f, 1e-6f);
}

TEST(M3dSharedGeometry, SegmentsIntersect2D) {
  struct CASE { m3dV2 a, b, c, d; bool hit; } cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true},        // crossing
      {{0, 0}, {1, 1}, {1, 1}, {2, 0}, true},        // shared end point
      {{0, 0}, {2, 0}, {1, 0}, {1, 3}, true},        // T touch
      {{0, 0}, {2, 0}, {1, 0}, {3, 0}, true},        // collinear overlap
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false},       // collinear, apart
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false},       // parallel, apart
      {{0, 0}, {2, 2}, {0, 1}, {0.9f, 3}, false},    // boxes overlap, no crossing
      {{0, 0}, {0.5f, 0.5f}, {0, 2}, {2, 0}, false}, // only the extension crosses
  };
  for (const CASE &c : cases) {
    EXPECT_EQ(m3dSegmentsIntersect2D(c.a, c.b, c.c, c.d), c.hit);
    EXPECT_EQ(m3dSegmentsIntersect2D(c.c, c.d, c.a, c.b), c.hit);
  }
}

TEST(M3dSharedGeometry, WrapToRange) {
  struct CASE { float x, lo, hi, expected; } cases[] = {
      {7.5f, 0, 5, 2.5f}, {-0.5f, 0, 5, 4.5f}, {5.0f, 0, 5, 0.0f}, {3.0f, 0, 5, 3.0f},
      {-7.0f, -2, 2, 1.0f}, {9.0f, 1, 1.0000001f, 1.0f},  // a range that is too narrow gives lo
  };
  for (const CASE &c : cases) {
    m3dV2 r = m3dWrapToRange({c.x, 42.0f}, c.lo, c.hi);
    EXPECT_NEAR(r.x, c.expected, 1e-5f) << c.x;
    EXPECT_EQ(r.y, 42.0f);
  }
  // Far beyond the int32 step range the quotient is used as is.
  EXPECT_TRUE(std::isfinite(m3dWrapToRange({1e30f, 0}, 0, 1).x));
}

TEST(M3dSharedGeometry, ClassifyBoxInSlab) {
  const m3dV half[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const m3dV ahead[4] = {{0, 1, 0}, {0, 2, 0}, {1, 1, 0}, {0, 3, 1}};  // n . e = 1, 2, 1, 3
  const m3dV behind[4] = {{0, -1, 0}, {0, -2, 0}, {1, -1, 0}, {0, -3, 1}};
  const m3dV mixed[4] = {{0, 1, 0}, {0, -2, 0}, {1, 1, 0}, {0, 3, 1}};
  const m3dV n{0, 1, 0}, apex{0, 0, 0};
  struct CASE { m3dV n; const m3dV *edges; float centreY; int32_t expected; } cases[] = {
      // ahead: the swept face nearest the apex is at min(1,2,1,3) x 4 = 4
      {n, ahead, 2, 1}, {n, ahead, 4.5f, 0}, {n, ahead, 10, -1},
      // behind: the face is at max(-1,-2,-1,-3) x 4 = -4
      {n, behind, -10, -1}, {n, behind, -4.5f, 0}, {n, behind, 2, 1},
      {n, mixed, 10, -1},                  // edges on both sides
      {{0, 0.0005f, 0}, ahead, 10, -1},    // n too short
  };
  for (const CASE &c : cases)
    EXPECT_EQ(m3dClassifyBoxInSlab(c.n, {0, c.centreY, 0}, half, apex, c.edges, 4.0f), c.expected) << c.centreY;
}

m3dV MovingPosition(void *, int32_t vertex, int32_t frame) {
  if (frame < 0) return {0, 0, 0};
  return {static_cast<float>(vertex % 2) * 1.5f + 0.25f * static_cast<float>(frame), 0, 0};
}

int32_t PlaceInRows(void *, dsARRAY<m3dVERTEX_MOTION> &records, dsARRAY<m3dMOTION_GROUP> &groups, int32_t) {
  for (int32_t g = 0; g < groups.Length(); ++g) {
    groups[g].column = g;
    groups[g].row = 2 * g;
  }
  return records.Length();
}

int32_t PlaceTooMany(void *, dsARRAY<m3dVERTEX_MOTION> &records, dsARRAY<m3dMOTION_GROUP> &, int32_t) {
  return records.Length() + 1;
}

TEST(M3dSharedGeometry, VertexMotionCollectGroupAndPack) {
  dsARRAY<m3dMOTION_FRAME> frames;
  frames.Resize(2);
  frames[0].frame = 0;
  for (int32_t v : {0, 1, 2, 3}) frames[0].vertices.Add(v);
  frames[1].frame = 4;
  for (int32_t v : {1, 3}) frames[1].vertices.Add(v);
  dsARRAY<m3dVERTEX_MOTION> records;
  m3dCollectVertexMotion(frames, MovingPosition, nullptr, records);
  ASSERT_EQ(records.Length(), 4);
  // Odd vertices move 1.5 then 2.5: frame entries {0, 1}, three slots; even
  // ones move 0 in entry 0: one slot.
  EXPECT_EQ(records[1].frames.Length(), 2);
  EXPECT_EQ(records[1].frames[1], 1);
  EXPECT_NEAR(records[1].displacements[1].x, 2.5f, 1e-6f);
  EXPECT_NEAR(records[1].maxLength, 2.5f, 1e-6f);
  EXPECT_EQ(records[1].frameSlotCount, 3);
  EXPECT_EQ(records[0].frameSlotCount, 1);

  dsARRAY<m3dMOTION_GROUP> groups;
  m3dGroupVertexMotion(records, groups);
  ASSERT_EQ(groups.Length(), 2);
  EXPECT_EQ(records[0].groupId, 0u);  // fewer slots orders first
  EXPECT_EQ(records[2].groupId, 0u);
  EXPECT_EQ(records[1].groupId, 1u);
  EXPECT_EQ(records[3].groupId, 1u);
  EXPECT_EQ(groups[1].frameSlotCount, 3);
  ASSERT_EQ(groups[1].frames.Length(), 2);
  EXPECT_EQ(groups[1].frames[1], 1);

  dsARRAY<m3dV4> packed;
  ASSERT_TRUE(m3dPackMotionCoords(records, groups, 8, PlaceInRows, nullptr, packed));
  ASSERT_EQ(packed.Length(), 4);
  EXPECT_FLOAT_EQ(packed[3].x, 1.0f / 1024 + 1.0f / 2048);
  EXPECT_FLOAT_EQ(packed[3].y, 2.5f / 8);
  EXPECT_FLOAT_EQ(packed[3].z, 2.0f / 256);
  EXPECT_FLOAT_EQ(packed[3].w, 0.03f);
  EXPECT_FLOAT_EQ(packed[0].x, 1.0f / 2048);

  // A placement that counts past the records, or no frame rows, packs nothing.
  EXPECT_FALSE(m3dPackMotionCoords(records, groups, 8, PlaceTooMany, nullptr, packed));
  EXPECT_EQ(packed.Length(), 0);
  EXPECT_FALSE(m3dPackMotionCoords(records, groups, 0, PlaceInRows, nullptr, packed));
}

// Triangulates a fan when the context says so; a failing run leaves junk.
bool FanOrFail(void *context, int32_t polygon, dsARRAY<int32_t> &indices) {
  bool ok = *static_cast<bool *>(context);
  indices.Add(100 * polygon);
  indices.Add(100 * polygon + 1);
  if (!ok) return false;
  indices.Add(100 * polygon + 2);
  return true;
}

TEST(M3dSharedGeometry, RetriangulateKeepsRunsAndFailedSet) {
  dsARRAY<int32_t> indices;
  dsARRAY<dsINDEX_RUN> runs;
  dsARRAY<int32_t> failed;
  bool ok = true;
  for (int32_t p = 0; p < 3; ++p)
    ASSERT_TRUE(m3dPolygonRetriangulate(p, 3, FanOrFail, &ok, indices, &runs, &failed));
  ASSERT_EQ(indices.Length(), 9);
  EXPECT_EQ(runs[2].first, 6);
  EXPECT_EQ(runs[2].count, 3);

  ok = false;
  EXPECT_FALSE(m3dPolygonRetriangulate(1, 3, FanOrFail, &ok, indices, &runs, &failed));
  EXPECT_FALSE(m3dPolygonRetriangulate(1, 3, FanOrFail, &ok, indices, &runs, &failed));
  ASSERT_EQ(indices.Length(), 6);  // the old run is gone, no partial triangles
  EXPECT_EQ(indices[3], 200);
  EXPECT_EQ(runs[2].first, 3);
  ASSERT_EQ(failed.Length(), 1);  // once only
  EXPECT_EQ(failed[0], 1);

  ok = true;
  EXPECT_TRUE(m3dPolygonRetriangulate(1, 3, FanOrFail, &ok, indices, &runs, &failed));
  EXPECT_EQ(failed.Length(), 0);
  EXPECT_EQ(runs[1].first, 6);

  // Without runs a failure only cuts the list back.
  ok = false;
  EXPECT_FALSE(m3dPolygonRetriangulate(0, 3, FanOrFail, &ok, indices, nullptr, nullptr));
  EXPECT_EQ(indices.Length(), 9);
}

}  // namespace
