#include "common/m3d/bv/m3d_geom_serializer.h"

#include <cstring>
#include <string>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/bv/m3d_sphere.h"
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

#include "common/m3d/curve/m3d_curve.h"

TEST(M3dGeomSerializer, CurveFieldsRoundTrip) {
  const dsVALUE_SERIALIZER *ser = m3dGetCurveFieldSerializer();
  ASSERT_EQ(ser, m3dGetCurveFieldSerializer());
  m3dCURVE *held = m3dCreateCurve(0, 2);
  held->SetKey(0, 0, 1);
  held->SetKey(1, 1, 3);
  m3dCURVE *none = nullptr;
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE));
  ser->Write(&held, w);
  ser->Write(&none, w);
  w.Close();
  apMEM_STREAM r(w.GetBuffer(), static_cast<int32_t>(w.GetSize()), apSTREAM_READ);
  m3dCURVE *back = nullptr, *empty = nullptr;
  ser->Read(&back, r);
  ser->Read(&empty, r);
  ASSERT_NE(back, nullptr);
  EXPECT_FLOAT_EQ(back->EvaluateScalar(0.5f), 2.0f);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->keyCount, 0);
  delete held;
  delete back;
  delete empty;
}

TEST(M3dGeomSerializer, TextForms) {
  m3dBOX b;
  b.SetCorners({4, 5, 6.25f}, {1, -2, 3.5f});
  char buf[128];
  int n = m3dBoxFormat(b, buf, sizeof buf);
  EXPECT_STREQ(buf, "{ bll = (1.000, -2.000, 3.500), fur = (4.000, 5.000, 6.250) }");
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
  char tiny[8];
  EXPECT_EQ(m3dBoxFormat(b, tiny, sizeof tiny), n);  // truncated, never past the buffer
  EXPECT_EQ(std::strlen(tiny), 7u);
  m3dOBB o;
  o.Set({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4, 5, 6});
  char big[256];
  m3dOBBFormat(o, big, sizeof big);
  const std::string text(big), tail = "size = 4.000000; 5.000000; 6.000000;\n";
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(std::string(big).find("org = 1.000000; 2.000000; 3.000000;\nvx = "), 0u);
}
