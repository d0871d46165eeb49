#include "gs/scene/scn_obj_geometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/m3d/m3d_matrix.h"

namespace {
// One object of float-position parts over shared vertex and triangle data.
struct Mesh {
  std::vector<float> pos;
  std::vector<uint16_t> tris;
  scnSTREAM_SET set;
  std::vector<scnPART> parts;
  scnGEOM_SET geom;
  scnOBJ obj;

  Mesh(std::vector<float> p, std::vector<uint16_t> t) : pos(std::move(p)), tris(std::move(t)) {
    set.streams[0] = {scnSTREAM_POSITION, 12, reinterpret_cast<const uint8_t *>(pos.data()),
                      static_cast<int32_t>(pos.size() * 4)};
    set.streams[5] = {0, 6, reinterpret_cast<const uint8_t *>(tris.data()), static_cast<int32_t>(tris.size() * 2)};
  }
  void AddPart(uint16_t firstVertex, uint16_t vertices, uint16_t firstTri, uint16_t triCount) {
    scnPART p;
    p.firstVertex = firstVertex, p.vertexCount = vertices, p.firstTriangle = firstTri, p.triangleCount = triCount;
    p.streams = &set;
    parts.push_back(p);
  }
  scnOBJ &Finish() {
    geom = {0, static_cast<int32_t>(parts.size())};
    obj.geom = &geom;
    obj.parts = parts.data();
    obj.partTableCount = static_cast<int32_t>(parts.size());
    return obj;
  }
};

Mesh TwoParts() {
  // Part 0: a triangle at vertices 0..2; part 1: two triangles at vertices 3..6.
  Mesh m({0, 0, 0, 1, 0, 0, 0, 1, 0, /**/ 5, 5, 5, 6, 5, 5, 6, 6, 5, 5, 6, -2},
         {0, 1, 2, /**/ 3, 4, 5, 3, 5, 6});
  m.AddPart(0, 3, 0, 1);
  m.AddPart(3, 4, 1, 2);
  return m;
}
}  // namespace

TEST(ScnObjGeometry, CountsBoundsAndTriangles) {
  Mesh m = TwoParts();
  scnOBJ &o = m.Finish();
  scnGEOMETRY_COUNTS c{99, 10, 20};
  o.AddGeometryCounts(c);
  EXPECT_EQ(c.parts, 2);
  EXPECT_EQ(c.triangles, 13);  // added to what the record held
  EXPECT_EQ(c.vertices, 27);

  m3dBOX box;
  o.ComputeLocalBounds(box);
  EXPECT_FLOAT_EQ(box.bll.x, -0.01f);
  EXPECT_FLOAT_EQ(box.bll.z, -2.01f);
  EXPECT_FLOAT_EQ(box.fur.x, 6.01f);
  EXPECT_FLOAT_EQ(box.fur.y, 6.01f);

  std::unique_ptr<m3dTRIANGLE_ARRAY> list(o.BuildTriangleList());
  ASSERT_EQ(list->Length(), 3);
  EXPECT_EQ((*list)[0].corner[1], (m3dV{1, 0, 0}));
  EXPECT_EQ((*list)[2].corner[2], (m3dV{5, 6, -2}));  // part 1, triangle 1, third corner

  scnOBJ none;
  scnGEOMETRY_COUNTS empty{7, 3, 4};
  none.AddGeometryCounts(empty);
  EXPECT_EQ(empty.parts, 0);
  EXPECT_EQ(empty.triangles, 3);
  m3dBOX untouched{{1, 2, 3}, {4, 5, 6}};
  none.ComputeLocalBounds(untouched);
  EXPECT_EQ(untouched.bll, (m3dV{1, 2, 3}));
}

TEST(ScnObjGeometry, OneVertexAndCompressedPositions) {
  Mesh m({3, 4, 5}, {});
  m.AddPart(0, 1, 0, 0);
  m3dBOX box;
  m.Finish().ComputeLocalBounds(box);
  EXPECT_NEAR(box.fur.x - box.bll.x, 0.02f, 1e-6f);
  EXPECT_NEAR(box.GetCenter().y, 4.0f, 1e-6f);

  std::vector<int16_t> codes = {32500, 0, -32500};
  scnSTREAM_SET cs;
  cs.flags = scnSTREAMS_COMPRESSED;
  cs.streams[2] = {scnSTREAM_POSITION, 6, reinterpret_cast<const uint8_t *>(codes.data()), 6};
  scnPART p;
  p.vertexCount = 1;
  p.streams = &cs;
  p.decode = {10, 0, 0, 2, 1, 1};
  m3dV out;
  ASSERT_TRUE(scnReadPosition(cs, p, 0, out));
  EXPECT_EQ(out, (m3dV{12, 0, -1}));
  EXPECT_FALSE(scnReadPosition(cs, p, 1, out));  // past the stream's data
}

TEST(ScnObjGeometry, CompareGeometryOrders) {
  Mesh a = TwoParts(), b = TwoParts();
  scnOBJ &oa = a.Finish(), &ob = b.Finish();
  EXPECT_EQ(oa.CompareGeometry(oa, 0.01f), 0);
  b.pos[4] += 0.001f;  // rounds to the same multiple of 0.01
  EXPECT_EQ(oa.CompareGeometry(ob, 0.01f), 0);
  b.pos[4] += 0.05f;
  EXPECT_EQ(oa.CompareGeometry(ob, 0.01f), -1);
  EXPECT_EQ(ob.CompareGeometry(oa, 0.01f), 1);
  b.pos[4] = a.pos[4];
  b.pos[20] = -3.0f;  // a z component of the last vertex
  EXPECT_EQ(oa.CompareGeometry(ob, 0.01f), 1);

  Mesh c = TwoParts();
  c.parts.pop_back();
  EXPECT_EQ(c.Finish().CompareGeometry(oa, 0.01f), -1);  // fewer parts first
}

TEST(ScnObjGeometry, BrokenTablesAreRefused) {
  Mesh m = TwoParts();
  scnOBJ &o = m.Finish();
  m.geom.partCount = 5;  // claims parts the table does not have
  scnGEOMETRY_COUNTS c;
  o.AddGeometryCounts(c);
  EXPECT_EQ(c.triangles, 3);
  m.geom.partCount = 2;
  m.set.streams[5].bytes = 8;  // triangle stream cut short: only the first triangle fits
  std::unique_ptr<m3dTRIANGLE_ARRAY> list(o.BuildTriangleList());
  EXPECT_EQ(list->Length(), 1);
}

TEST(ScnTreeBounds, WalksTheTree) {
  // root 0 with children 1 and 2 (ring), node 1 with child 3.
  m3dBOX pre{{-10, -10, -10}, {-9, -9, -9}};
  std::vector<scnNODE> n(4);
  n[0].firstChild = 1;
  n[1] = {0, 2, 3, nullptr, 0, -1, {1, 1, 1}};
  n[2] = {0, 1, -1, &pre, -1, -1, {}};
  n[3] = {1, 3, -1, nullptr, 0, 0, {0, 0, 0}};
  m3dMATRIX xf[1];
  xf[0].SetTranslationMatrix(4, 0, 0);
  m3dBOX box{{0, 0, 0}, {0, 0, 0}};
  scnTreeBounds(n.data(), 4, 0, box, xf, 1, nullptr);
  EXPECT_FLOAT_EQ(box.bll.x, -10.0f);
  EXPECT_FLOAT_EQ(box.fur.x, 4.01f);  // node 3 through its transform
  EXPECT_FLOAT_EQ(box.fur.y, 1.01f);

  m3dBOX lone{{0, 0, 0}, {0, 0, 0}};
  scnNODE single;
  scnTreeBounds(&single, 1, 0, lone, nullptr, 0, nullptr);
  EXPECT_EQ(lone.fur, (m3dV{0, 0, 0}));

  n[3].nextSibling = 7;  // a link out of the table ends the walk
  n[3].parent = 9;
  scnTreeBounds(n.data(), 4, 0, lone, nullptr, 0, nullptr);
  EXPECT_FLOAT_EQ(lone.fur.x, 1.01f);  // node 1 was merged before the walk stopped
}
