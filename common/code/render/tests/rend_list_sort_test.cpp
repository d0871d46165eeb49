#include "render/pipeline/rend_list_sort.h"

#include <gtest/gtest.h>

#include "render/texture/txm_rt_desc.h"

TEST(RendListSort, VolumeOrdersUseGeometryExtentsFirst) {
  rendLIST_OBJ small, big, same;
  small.extents = {1, 1, 1};
  big.extents = {1, 1, 1};
  m3dV geom{2, 2, 2};
  big.geometryExtents = &geom;  // its geometry's extents win over its own
  same.extents = {8, 1, 1};
  EXPECT_LT(rendCompareVolumeLargestFirst(big, small), 0);
  EXPECT_GT(rendCompareVolumeSmallestFirst(big, small), 0);
  EXPECT_EQ(rendCompareVolumeLargestFirst(big, same), 0);
  EXPECT_EQ(rendCompareVolumeSmallestFirst(big, same), 0);
}

TEST(RendListSort, DistanceFromTheReferenceCentre) {
  rendDISTANCE_ORDER order;
  order.reference.bll = {-1, -1, -1};
  order.reference.fur = {1, 1, 1};
  rendLIST_OBJ nearBox, farBox;
  nearBox.origin = {-1, 0, 0};
  nearBox.extents = {2, 0, 0};  // centre (0, 0, 0)
  nearBox.position = {100, 0, 0};
  farBox.origin = {5, 0, 0};
  farBox.extents = {2, 2, 2};   // centre (6, 1, 1)
  EXPECT_LT(order(nearBox, farBox), 0);
  order.usePosition = true;    // now the stored positions count
  EXPECT_GT(order(nearBox, farBox), 0);
}

TEST(RendListSort, RenderKeyOrder) {
  struct CASE {
    rendKEYED_ITEM a, b;
    int sign;
  } cases[] = {
      {{0x0200, 0, 0, 0, 0}, {0x0100, 0, 0, 0, 0}, 1},     // high byte first
      {{0x0180, 0, 0, 0, 0}, {0x0100, 0, 0, 0, 0}, 1},     // then bit 0x80
      {{0x0100, 0, 0, 0, 0}, {0x0140, 0, 0, 0, 0}, -1},    // then bit 0x40
      {{0x0101, 2, 0, 0, 0}, {0x0102, 0, 3, 5, 0}, -1},    // value below the other's range
      {{0x0101, 9, 0, 0, 0}, {0x0102, 0, 3, 5, 0}, 1},     // above it
      {{0x0101, 4, 0, 0, 7}, {0x0102, 0, 3, 5, 3}, 0},     // other's flags a subset
      {{0x0101, 4, 0, 0, 1}, {0x0103, 0, 3, 5, 3}, -1},    // else the key difference
  };
  for (const CASE &c : cases) {
    int32_t r = rendCompareRenderKey(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.key << " " << c.b.key;
  }
}

TEST(TxmRtDesc, ConstructorFillsTheGivenFieldsAndMarksTheRestUnset) {
  txmRT_DESC d("SSAO fullres", 0x80001, 3, 4, 28, 2, 1);
  EXPECT_STREQ(d.name.CStr(), "SSAO fullres");
  EXPECT_EQ(d.flags, 0x80001u);
  EXPECT_EQ(d.format, 28);
  EXPECT_EQ(d.sizeClass, 2);
  EXPECT_EQ(d.unset1, -1);
  EXPECT_EQ(d.unset3, -1);
  EXPECT_EQ(d.unset64, -1);
  EXPECT_EQ(d.width, 0);
}

TEST(RendListSort, DrawSortKeyBits) {
  static const struct {
    rendDRAW_KEY_INPUT draw;
    uint32_t key;
  } kCases[] = {
      {{0, 0, false, nullptr, false}, rendKEY_SHADER_BASIC},
      {{0x3 | 0x4, 1, false, nullptr, false}, rendKEY_STREAM0 | rendKEY_STREAM1 | rendKEY_SHADER_LIT},  // bit 2 ignored
      {{0x2, 2, true, "1", true},
       rendKEY_STREAM1 | rendKEY_SHADER_LIT | rendKEY_TRANSPARENT | rendKEY_MATERIAL_TAG | rendKEY_TWO_SIDED},
      {{0, 3, false, "10", false}, 0},  // neither shader group; only the tag "1" counts
      {{0, -1, false, "", true}, rendKEY_TWO_SIDED},
  };
  for (const auto &c : kCases) EXPECT_EQ(rendDrawSortKeyBits(c.draw), c.key) << c.draw.shaderClass;
}
