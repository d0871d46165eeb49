#include "gs/scene/scn_tpl_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Root 0 with children 1 and 2 (a ring); 1 has child 3. Depth-first: 0 1 3 2.
struct FIXTURE {
  std::vector<float> farVerts{0, 0, 1, 3, 4, 2, -1, 1, 0};   // farthest (3, 4): 5
  std::vector<float> axisVerts{0, 0, 1, 0, 0, -7};            // all on the axis
  scnSTREAM_SET farSet, axisSet;
  scnPART meshes[2];
  scnTPL_GEOM geomFar{0}, geomAxis{1};
  scnTPL_OBJ objs[4];
  scnTPL tpl;

  FIXTURE() {
    farSet.streams[1] = {scnSTREAM_POSITION, 12, reinterpret_cast<const uint8_t *>(farVerts.data()), 36};
    axisSet.streams[0] = {scnSTREAM_POSITION, 12, reinterpret_cast<const uint8_t *>(axisVerts.data()), 24};
    meshes[0].vertexCount = 3;
    meshes[0].streams = &farSet;
    meshes[1].vertexCount = 2;
    meshes[1].streams = &axisSet;
    objs[0].firstChild = 1;
    objs[1] = Obj(0, 3, 2);
    objs[2] = Obj(0, -1, 1);
    objs[3] = Obj(1, -1, 3);
    tpl.objects = objs;
    tpl.objectCount = 4;
    tpl.rootIndex = 0;
    tpl.meshes = meshes;
    tpl.meshCount = 2;
  }
  static scnTPL_OBJ Obj(int16_t parent, int16_t child, int16_t next) {
    scnTPL_OBJ o;
    o.parent = parent;
    o.firstChild = child;
    o.nextSibling = next;
    return o;
  }
};

struct RECORDER final : scnMESH_COLLECTOR {
  void Collect(const scnTPL &, int32_t i, const dsARRAY<m3dMATRIX> &m) override {
    seen.push_back(i);
    translations.push_back(m[i].GetTranslation());
  }
  std::vector<int32_t> seen;
  std::vector<m3dV> translations;
};
}  // namespace

TEST(ScnTplGeometry, WalksDepthFirstThroughSiblingRings) {
  FIXTURE f;
  dsARRAY<int32_t> order;
  ASSERT_TRUE(scnTplWalkOrder(f.tpl, order));
  ASSERT_EQ(order.Length(), 4);
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[1], 1);
  EXPECT_EQ(order[2], 3);
  EXPECT_EQ(order[3], 2);
}

TEST(ScnTplGeometry, RadiusComesFromTheLastMeshInWalkOrder) {
  FIXTURE f;
  scnTPL_SCALE scale{2.0f, 1.0f, 100.0f, 3.0f, 1.5f};  // reserved field is not a factor
  float r = -1;
  f.objs[3].geometry = &f.geomAxis;
  f.objs[2].geometry = &f.geomFar;  // visited last
  scnTplGetGeometryRadius(f.tpl, scale, r);
  EXPECT_FLOAT_EQ(r, 5.0f * 2.0f * 3.0f);

  f.objs[2].geometry = nullptr;  // now object 3 (on the axis) is last
  scnTplGetGeometryRadius(f.tpl, scale, r);
  EXPECT_FLOAT_EQ(r, 0.0f);
}

TEST(ScnTplGeometry, RadiusLeftAloneWithoutRootOrMesh) {
  FIXTURE f;
  float r = 42;
  scnTplGetGeometryRadius(f.tpl, scnTPL_SCALE(), r);  // no object has geometry
  EXPECT_EQ(r, 42);
  f.objs[2].geometry = &f.geomFar;
  f.tpl.rootIndex = -1;
  scnTplGetGeometryRadius(f.tpl, scnTPL_SCALE(), r);
  EXPECT_EQ(r, 42);
  scnTPL_GEOM bad{9};  // mesh index outside the table
  f.tpl.rootIndex = 0;
  f.objs[2].geometry = &bad;
  scnTplGetGeometryRadius(f.tpl, scnTPL_SCALE(), r);
  EXPECT_EQ(r, 42);
}

TEST(ScnTplGeometry, BrokenLinksAndLoopsEndTheWalk) {
  FIXTURE f;
  dsARRAY<int32_t> order;
  f.objs[3].firstChild = 40;  // outside the table
  EXPECT_FALSE(scnTplWalkOrder(f.tpl, order));
  f.objs[3].firstChild = 1;  // a loop back up the tree
  EXPECT_FALSE(scnTplWalkOrder(f.tpl, order));
  EXPECT_LE(order.Length(), 5);
}

TEST(ScnTplGeometry, CollectsObjectsWithGeometryInRootSpace) {
  FIXTURE f;
  f.objs[0].local.SetTranslationMatrix(1, 0, 0);
  f.objs[1].local.SetTranslationMatrix(0, 2, 0);
  f.objs[3].local.SetTranslationMatrix(0, 0, 3);
  f.objs[2].flags = scnTPL_OBJ_NO_MATRIX;
  f.objs[2].local.SetTranslationMatrix(50, 50, 50);  // ignored: flagged as having none
  f.objs[3].geometry = &f.geomAxis;
  f.objs[2].geometry = &f.geomFar;
  RECORDER rec;
  scnTplCollectGeometry(f.tpl, rec);
  ASSERT_EQ(rec.seen.size(), 2u);
  EXPECT_EQ(rec.seen[0], 3);
  EXPECT_EQ(rec.seen[1], 2);
  EXPECT_FLOAT_EQ(rec.translations[0].x, 1);
  EXPECT_FLOAT_EQ(rec.translations[0].y, 2);
  EXPECT_FLOAT_EQ(rec.translations[0].z, 3);
  EXPECT_FLOAT_EQ(rec.translations[1].x, 1);
  EXPECT_FLOAT_EQ(rec.translations[1].y, 0);
}
