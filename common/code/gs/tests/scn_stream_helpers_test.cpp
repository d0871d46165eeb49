// The names of a scene-object stream's records, and the corners of a part's
// triangles read through the geometry accessor, plain and compressed.
#include <gtest/gtest.h>

#include <vector>

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/m3d_qframe.h"
#include "gs/scene/scn_geom_accessor.h"
#include "gs/scene/scn_stream_name_map.h"

namespace {

TEST(ScnStreamNameMap, OneNamePerIndexAndEmptyNamesIgnored) {
  scnSTREAM_NAME_MAP map;
  map.Set(5, dsSTRID());
  map.Set(6, dsStrIdFromCStr(""));
  EXPECT_EQ(map.Count(), 0);
  map.Set(5, dsStrIdFromCStr("door"));
  map.Set(5, dsStrIdFromCStr("gate"));
  map.Set(-3, dsStrIdFromCStr("lamp"));
  map.Set(-32768, dsStrIdFromCStr("first"));
  EXPECT_EQ(map.Count(), 3);
  EXPECT_STREQ(map.Get(5).CStr(), "gate");
  EXPECT_STREQ(map.Get(-3).CStr(), "lamp");
  EXPECT_STREQ(map.Get(-32768).CStr(), "first");
  EXPECT_TRUE(map.Get(7).IsEmpty());
  // The bucket rule of the records' index keys.
  EXPECT_EQ(dsHashKey(scnRECORD_INDEX{0}), 0u);
  uint32_t x = 0xFFFFFFFDu;  // -3 sign-extended
  uint32_t h = x ^ ((x ^ (x >> 8)) >> 12);
  EXPECT_EQ(dsHashKey(scnRECORD_INDEX{-3}), h ^ ((h ^ (h >> 3)) >> 4));
}

// A part starting at vertex 2 and triangle 1 of a shared stream set.
struct PART_FIXTURE {
  std::vector<float> pos{9, 9, 9, 9, 9, 9, /* part: */ 0, 0, 0, 1, 0, 0, 0, 2, 0};
  std::vector<int16_t> packed;
  std::vector<uint16_t> tris{7, 7, 7, /* part: */ 2, 3, 4};
  scnSTREAM_SET set;
  scnPART part;
  scnGEOM_SET geom{0, 1};
  scnOBJ obj;

  explicit PART_FIXTURE(bool compressed) {
    part.firstVertex = 2;
    part.vertexCount = 3;
    part.firstTriangle = 1;
    part.triangleCount = 1;
    part.streams = &set;
    set.streams[5] = {0, 6, reinterpret_cast<const uint8_t *>(tris.data()), static_cast<int32_t>(tris.size() * 2)};
    if (compressed) {
      m3dBOX box{{-1, -1, -1}, {3, 3, 3}};
      m3dQFrameFromBoxEx(box, part.decode, nullptr, nullptr, nullptr);
      for (size_t v = 0; v < pos.size() / 3; ++v) {
        int16_t q[3];
        m3dQuantizePos(m3dV{pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]}, q, part.decode);
        packed.insert(packed.end(), q, q + 3);
      }
      set.flags = scnSTREAMS_COMPRESSED;
      set.streams[0] = {scnSTREAM_POSITION, 6, reinterpret_cast<const uint8_t *>(packed.data()),
                        static_cast<int32_t>(packed.size() * 2)};
    } else {
      set.streams[0] = {scnSTREAM_POSITION, 12, reinterpret_cast<const uint8_t *>(pos.data()),
                        static_cast<int32_t>(pos.size() * 4)};
    }
    obj.geom = &geom;
    obj.parts = &part;
    obj.partTableCount = 1;
  }
};

TEST(ScnGeomAccessor, CornersPlainAndCompressed) {
  for (bool compressed : {false, true}) {
    PART_FIXTURE f(compressed);
    scnGEOM_ACCESSOR a;
    ASSERT_TRUE(a.Init(f.obj, 0, false));
    m3dV p;
    ASSERT_TRUE(a.GetCornerPosition(0, 1, p));
    float tol = compressed ? 1e-3f : 0.0f;
    EXPECT_NEAR(p.x, 1.0f, tol);
    EXPECT_NEAR(p.y, 0.0f, tol);
    ASSERT_TRUE(a.GetCornerPosition(0, 2, p));
    EXPECT_NEAR(p.y, 2.0f, tol);
    m3dV n;
    ASSERT_TRUE(a.GetTriangleNormal(0, n));
    EXPECT_NEAR(n.z, 1.0f, 1e-3f);
    // Outside the part's triangles or corners: refused, out untouched.
    p = m3dV{7, 7, 7};
    EXPECT_FALSE(a.GetCornerPosition(1, 0, p));
    EXPECT_FALSE(a.GetCornerPosition(0, 3, p));
    EXPECT_EQ(p.x, 7.0f);
  }
  PART_FIXTURE f(false);
  scnGEOM_ACCESSOR a;
  EXPECT_FALSE(a.Init(f.obj, 1, false));
}

}  // namespace
