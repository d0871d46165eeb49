#include "common/m3d/m3d_geom_serializer.h"

#include "common/ap/ap_mem_stream.h"
#include "common/m3d/m3d_box.h"
#include "common/m3d/m3d_obb.h"
#include "common/m3d/m3d_sphere.h"
#include "common/m3d/tests/m3d_geom_test_util.h"

TEST(M3dGeomSerializer, VolumesRoundTripThroughTheirSerializers) {
  dsPLAIN_SERIALIZER *boxSer = m3dGetBoxSerializer();
  dsPLAIN_SERIALIZER *obbSer = m3dGetOBBSerializer();
  ASSERT_NE(boxSer, nullptr);
  ASSERT_NE(obbSer, nullptr);
  EXPECT_EQ(boxSer->GetFlags(), 16);
  EXPECT_EQ(boxSer->GetValueSize(), 24);
  EXPECT_EQ(obbSer->GetValueSize(), 60);
  int32_t boxId = -1, obbId = -1;
  boxSer->GetTypeId(&boxId);
  obbSer->GetTypeId(&obbId);
  EXPECT_NE(boxId, obbId);

  m3dBOX boxes[3];
  for (int i = 0; i < 3; ++i) boxes[i].FromHalfSize(static_cast<float>(i + 1));
  m3dOBB obb;
  obb.Set({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4, 5, 6});
  m3dSPHERE sphere{{7, 8, 9}, 10};
  const dsVALUE_SERIALIZER *sphereSer = m3dGetSphereSerializer();
  EXPECT_EQ(sphereSer, m3dGetSphereSerializer());  // one shared object
  EXPECT_EQ(sphereSer->GetFlags(), 0);

  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  boxSer->WriteArray(boxes, 3, w);
  obbSer->Write(&obb, w);
  sphereSer->Write(&sphere, w);
  ASSERT_EQ(w.GetSize(), 72 + 60 + 16);

  apMEM_STREAM r(w.GetBuffer(), static_cast<int32_t>(w.GetSize()), apSTREAM_READ);
  m3dBOX back[3];
  m3dOBB obbBack;
  m3dSPHERE sphereBack{};
  boxSer->ReadArray(back, 3, r);
  obbSer->Read(&obbBack, r);
  sphereSer->Read(&sphereBack, r);
  EXPECT_TRUE(back[2].NearlyEqual(boxes[2], 1e-9f));
  EXPECT_TRUE(obbBack.NearlyEqual(obb, 1e-9f));
  EXPECT_TRUE(sphereBack.NearlyEqual(sphere));
  delete boxSer;
  delete obbSer;
}
