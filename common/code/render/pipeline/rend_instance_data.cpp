// Gathering of per-instance data into frame rings.
#include "render/pipeline/rend_instance_data.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "drv/source/video/buffers/vid_frame_buf_ring.h"
#include "gs/scene/scn_inst_slot.h"

int32_t rendBoneRecordBytes(const rendINSTANCE_MESH &mesh) {
  const int32_t bone = mesh.compact ? rendBONE_PACKED_BYTES : rendBONE_MATRIX_BYTES;
  return bone * (mesh.hasPrevious ? 2 : 1) + (mesh.hasThirdStream ? rendBONE_THIRD_BYTES : 0);
}

bool rendGatherInstanceBones(vidFRAME_BUF_RING &ring, const rendINSTANCE_MESH &mesh,
                             const rendINSTANCE_BONES *instances, int32_t instanceCount, const int32_t *bones,
                             int32_t boneListCount, vidRING_LOCATION &out) {
  if (instanceCount <= 0 || boneListCount <= 0 || !instances || !bones) return false;
  // Bone lists and counts come from mesh files: check every index before
  // anything is taken from the ring.
  for (int32_t i = 0; i < instanceCount; ++i) {
    const rendINSTANCE_BONES &inst = instances[i];
    if (!inst.current || (mesh.hasPrevious && !inst.previous) || (mesh.hasThirdStream && !inst.third)) {
      apLOG(apLOG_LEVEL_ERROR, "render", "Instance %d lacks bone records its mesh needs", i);
      return false;
    }
    for (int32_t b = 0; b < boneListCount; ++b) {
      if (bones[b] < 0 || bones[b] >= inst.boneCount) {
        apLOG(apLOG_LEVEL_ERROR, "render", "Bone %d outside the %d bones of instance %d", bones[b], inst.boneCount,
              i);
        return false;
      }
    }
  }
  const int64_t total = static_cast<int64_t>(instanceCount) * boneListCount * rendBoneRecordBytes(mesh);
  if (total > INT32_MAX || !ring.Alloc(static_cast<int32_t>(total), out)) return false;

  const size_t bone = mesh.compact ? rendBONE_PACKED_BYTES : rendBONE_MATRIX_BYTES;
  uint8_t *dst = out.data;
  for (int32_t i = 0; i < instanceCount; ++i) {
    const rendINSTANCE_BONES &inst = instances[i];
    for (int32_t b = 0; b < boneListCount; ++b) {
      const size_t at = static_cast<size_t>(bones[b]);
      std::memcpy(dst, inst.current + at * bone, bone);
      dst += bone;
      if (mesh.hasPrevious) {
        std::memcpy(dst, inst.previous + at * bone, bone);
        dst += bone;
      }
      if (mesh.hasThirdStream) {
        std::memcpy(dst, inst.third + at * rendBONE_THIRD_BYTES, rendBONE_THIRD_BYTES);
        dst += rendBONE_THIRD_BYTES;
      }
    }
  }
  return true;
}

bool rendFillInstanceConstants(vidFRAME_BUF_RING &ring, const float (*data)[8], const uint32_t *visibility,
                               int32_t instanceCount, int32_t bonesPerInstance, vidRING_LOCATION &out) {
  if (instanceCount <= 0 || !data || !visibility || bonesPerInstance < 0) return false;
  const int64_t total = static_cast<int64_t>(instanceCount) * sizeof(rendINSTANCE_CONSTANTS);
  if (total > INT32_MAX || !ring.Alloc(static_cast<int32_t>(total), out)) return false;
  for (int32_t i = 0; i < instanceCount; ++i) {
    rendINSTANCE_CONSTANTS c{};
    std::memcpy(c.data, data[i], sizeof(c.data));
    c.visibility = visibility[i];
    c.boneOffset = static_cast<uint32_t>(static_cast<int64_t>(i) * bonesPerInstance);
    std::memcpy(out.data + static_cast<size_t>(i) * sizeof(c), &c, sizeof(c));
  }
  return true;
}

bool rendCopyConstantBlock(vidFRAME_BUF_RING &ring, const void *block, vidRING_LOCATION &out) {
  if (!block || !ring.Alloc(ring.ElementSize(), out)) return false;
  std::memcpy(out.data, block, static_cast<size_t>(ring.ElementSize()));
  return true;
}

bool rendSlotHasComponent(const scnINST_SLOT *slot, int32_t typeIndex) {
  return slot && slot->FindExtension(typeIndex) != nullptr;
}
