// Math value serializers: plain-data flag, distinct type ids for types of
// equal size, and the stream forms through single and array operations.
#include "common/m3d/m3d_serializer.h"

#include <cstring>
#include <memory>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "m3d_test_util.h"

TEST(M3dSerializer, FlagsSizesAndDistinctIds) {
  std::unique_ptr<dsPLAIN_SERIALIZER> m(m3dGetMatrixSerializer()), q(m3dGetQuatSerializer()),
      v(m3dGetVSerializer()), v2(m3dGetV2Serializer()), v4(m3dGetV4Serializer());
  ASSERT_TRUE(m && q && v && v2 && v4);
  EXPECT_EQ(m->GetFlags(), 16);
  EXPECT_EQ(m->GetValueSize(), 64);
  EXPECT_EQ(q->GetValueSize(), 16);
  EXPECT_EQ(v->GetValueSize(), 12);
  EXPECT_EQ(v2->GetValueSize(), 8);
  EXPECT_EQ(v4->GetValueSize(), 16);
  int32_t idQ, idV4, idQ2;
  q->GetTypeId(&idQ);
  v4->GetTypeId(&idV4);
  std::unique_ptr<dsPLAIN_SERIALIZER> q2(m3dGetQuatSerializer());
  q2->GetTypeId(&idQ2);
  EXPECT_NE(idQ, idV4);  // same size, different types
  EXPECT_EQ(idQ, idQ2);
}

TEST(M3dSerializer, WritesTheStreamForm) {
  std::unique_ptr<dsPLAIN_SERIALIZER> ser(m3dGetQuatSerializer());
  const m3dQUAT qs[3] = {{1, 0, 0, 0}, {0.5f, -0.5f, 0.5f, 0.5f}, {0, 0, 1, 0}};
  apMEM_STREAM w;
  ASSERT_TRUE(w.Create(0, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  ser->Write(&qs[0], w);
  ser->WriteArray(qs, 3, w);
  ASSERT_EQ(w.GetSize(), 64);
  EXPECT_EQ(w.GetBuffer()[0], 0x3F);  // w = 1.0 big-endian first
  apMEM_STREAM r(w.GetBuffer(), 64, apSTREAM_READ | apSTREAM_SWAP_BYTES);
  m3dQUAT one, arr[3];
  ser->Read(&one, r);
  ser->ReadArray(arr, 3, r);
  EXPECT_EQ(std::memcmp(&one, &qs[0], 16), 0);
  EXPECT_EQ(std::memcmp(arr, qs, 48), 0);
  EXPECT_FALSE(r.HasError());
}
