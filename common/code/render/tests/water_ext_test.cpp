#include "render/water/water_ext.h"

#include <gtest/gtest.h>

#include "common/ap/ps/ap_value_types.h"
#include "gs/scene/scn_inst_slot.h"

TEST(WaterExt, TypeIndexIsTakenOnceAndFindsTheExtension) {
  int32_t first = -7, again = -7;
  EXPECT_EQ(&waterExtTypeIndex(first), &first);
  dsNewTypeIndex();  // other types taking indices do not move it
  waterExtTypeIndex(again);
  EXPECT_GE(first, 0);
  EXPECT_EQ(first, again);

  int32_t water = 0, other = 0;
  scnINST_SLOT slot;
  slot.extensions[0] = {first + 1, &other};
  slot.extensions[1] = {first, &water};
  slot.used = 2;
  EXPECT_EQ(slot.FindWaterExtension(), nullptr);  // hook not installed yet
  ASSERT_TRUE(waterExtInit());
  EXPECT_EQ(slot.FindWaterExtension(), &water);
  slot.used = 1;
  EXPECT_EQ(slot.FindWaterExtension(), nullptr);
  waterExtDone();
}
