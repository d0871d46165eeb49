// Per-instance data gathered into frame rings, and the slot component test.
#include "render/pipeline/rend_instance_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drv/source/video/buffers/vid_frame_buf_ring.h"
#include "gs/scene/scn_inst_slot.h"

namespace {
// Bone b of instance i in stream s is a run of bytes of value (i, b, s).
std::vector<uint8_t> Bones(int32_t instance, int32_t stream, int32_t count, int32_t size) {
  std::vector<uint8_t> v(static_cast<size_t>(count * size));
  for (int32_t b = 0; b < count; ++b)
    std::memset(v.data() + b * size, instance * 64 + b * 4 + stream, static_cast<size_t>(size));
  return v;
}
}  // namespace

TEST(RendInstanceData, BonesOfEveryInstanceGoIntoOneRingBlock) {
  static const struct {
    rendINSTANCE_MESH mesh;
    int32_t bytes;
  } kMeshes[] = {
      {{false, false, false}, 48},
      {{true, false, false}, 32},
      {{false, true, false}, 96},
      {{true, true, true}, 96},
  };
  const int32_t boneList[] = {3, 0};
  for (const auto &m : kMeshes) {
    ASSERT_EQ(rendBoneRecordBytes(m.mesh), m.bytes);
    const int32_t bone = m.mesh.compact ? 32 : 48;
    std::vector<uint8_t> cur[2], prev[2], third[2];
    rendINSTANCE_BONES inst[2];
    for (int32_t i = 0; i < 2; ++i) {
      cur[i] = Bones(i, 0, 4, bone);
      prev[i] = Bones(i, 1, 4, bone);
      third[i] = Bones(i, 2, 4, 32);
      inst[i] = {cur[i].data(), prev[i].data(), third[i].data(), 4};
    }
    vidFRAME_BUF_RING ring(4096, 48);
    vidRING_LOCATION at;
    ring.Alloc(4, at);  // the block starts on the next record
    ASSERT_TRUE(rendGatherInstanceBones(ring, m.mesh, inst, 2, boneList, 2, at));
    EXPECT_EQ(at.offset, 16);
    ASSERT_EQ(at.bytes, 2 * 2 * m.bytes);
    // Walk the block: per instance, per listed bone, current then previous then third.
    const uint8_t *p = at.data;
    for (int32_t i = 0; i < 2; ++i) {
      for (int32_t b : boneList) {
        EXPECT_EQ(p[0], i * 64 + b * 4 + 0);
        EXPECT_EQ(p[bone - 1], i * 64 + b * 4 + 0);
        p += bone;
        if (m.mesh.hasPrevious) {
          EXPECT_EQ(p[0], i * 64 + b * 4 + 1);
          p += bone;
        }
        if (m.mesh.hasThirdStream) {
          EXPECT_EQ(p[31], i * 64 + b * 4 + 2);
          p += 32;
        }
      }
    }
    EXPECT_EQ(p, at.data + at.bytes);
  }
}

TEST(RendInstanceData, BadBoneListsAndFullRingsTakeNothing) {
  std::vector<uint8_t> cur = Bones(0, 0, 2, 48);
  rendINSTANCE_BONES inst{cur.data(), nullptr, nullptr, 2};
  vidFRAME_BUF_RING ring(256, 48);
  vidRING_LOCATION at;
  const int32_t outside[] = {0, 2}, negative[] = {-1}, fine[] = {1};
  EXPECT_FALSE(rendGatherInstanceBones(ring, {}, &inst, 1, outside, 2, at));
  EXPECT_FALSE(rendGatherInstanceBones(ring, {}, &inst, 1, negative, 1, at));
  rendINSTANCE_MESH withPrevious;
  withPrevious.hasPrevious = true;  // the instance has no previous records
  EXPECT_FALSE(rendGatherInstanceBones(ring, withPrevious, &inst, 1, fine, 1, at));
  EXPECT_EQ(ring.Used(), 0);
  rendINSTANCE_BONES many[6] = {inst, inst, inst, inst, inst, inst};  // 6 x 48 > 256
  EXPECT_FALSE(rendGatherInstanceBones(ring, {}, many, 6, fine, 1, at));
  EXPECT_EQ(ring.Used(), 0);
  EXPECT_TRUE(rendGatherInstanceBones(ring, {}, many, 5, fine, 1, at));
}

TEST(RendInstanceData, ConstantBlocksAndBlockCopies) {
  vidFRAME_BUF_RING ring(1024, 64);
  const float data[3][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9}, {10}};
  const uint32_t visible[3] = {1, 0, 0xFFFFFFFFu};
  vidRING_LOCATION at;
  ASSERT_TRUE(rendFillInstanceConstants(ring, data, visible, 3, 5, at));
  ASSERT_EQ(at.bytes, 3 * 48);
  rendINSTANCE_CONSTANTS c[3];
  std::memcpy(c, at.data, sizeof(c));
  EXPECT_FLOAT_EQ(c[0].data[7], 8.0f);
  EXPECT_FLOAT_EQ(c[1].data[0], 9.0f);
  EXPECT_EQ(c[2].visibility, 0xFFFFFFFFu);
  EXPECT_EQ(c[0].boneOffset, 0u);
  EXPECT_EQ(c[2].boneOffset, 10u);

  uint8_t block[64];
  for (int32_t i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(rendCopyConstantBlock(ring, block, at));
  EXPECT_EQ(at.bytes, 64);  // the ring's element size
  EXPECT_EQ(std::memcmp(at.data, block, 64), 0);
  EXPECT_FALSE(rendCopyConstantBlock(ring, nullptr, at));
}

TEST(RendInstanceData, SlotComponentTest) {
  int component = 0;
  scnINST_SLOT slot;
  slot.extensions[0] = {3, nullptr};
  slot.extensions[1] = {5, &component};
  slot.used = 2;
  EXPECT_TRUE(rendSlotHasComponent(&slot, 5));
  EXPECT_FALSE(rendSlotHasComponent(&slot, 3));  // present, but null
  EXPECT_FALSE(rendSlotHasComponent(&slot, 7));
  EXPECT_FALSE(rendSlotHasComponent(nullptr, 5));
  slot.used = 1;  // entries past the count are not looked at
  EXPECT_FALSE(rendSlotHasComponent(&slot, 5));
}
