// Per-instance data of instanced draws (lights, decals, skinned meshes): the
// bone records of every instance gathered into one block of a frame ring,
// the per-instance constant blocks, a plain constant-block copy, and the test
// whether an instance's slot carries a component of a type.
#pragma once

#include <cstdint>

class vidFRAME_BUF_RING;
struct vidRING_LOCATION;
struct scnINST_SLOT;

// What the mesh's streams add to each bone record.
struct rendINSTANCE_MESH {
  bool compact = false;      // bones are 32 bytes of packed data, not a 3 x 4 float matrix
  bool hasPrevious = false;  // a second record of the same size: last frame's bones
  bool hasThirdStream = false;  // 32 more bytes per bone
};
enum : int32_t {
  rendBONE_MATRIX_BYTES = 48,
  rendBONE_PACKED_BYTES = 32,
  rendBONE_THIRD_BYTES = 32,
};
// Bytes one bone takes in the gathered block.
int32_t rendBoneRecordBytes(const rendINSTANCE_MESH &mesh);

// One instance's bones: boneCount records of the mesh's bone size in current
// (and in previous and third, when the mesh has them).
struct rendINSTANCE_BONES {
  const uint8_t *current = nullptr;
  const uint8_t *previous = nullptr;
  const uint8_t *third = nullptr;
  int32_t boneCount = 0;
};

// For each instance, for each index of bones, copies the instance's records
// of that bone (current, previous, third) one after the other into one block
// of ring. False (logged, nothing taken) for a bone index outside an
// instance's bones, a record the mesh needs but the instance lacks, or a
// ring that cannot hold the block.
bool rendGatherInstanceBones(vidFRAME_BUF_RING &ring, const rendINSTANCE_MESH &mesh,
                             const rendINSTANCE_BONES *instances, int32_t instanceCount, const int32_t *bones,
                             int32_t boneListCount, vidRING_LOCATION &out);

// The constant block of one instance: the renderer's per-instance data, a
// visibility word and where the instance's bones start in the gathered block
// (in bone records).
struct rendINSTANCE_CONSTANTS {
  float data[8];
  uint32_t visibility;
  uint32_t boneOffset;
  uint32_t reserved[2];
};
static_assert(sizeof(rendINSTANCE_CONSTANTS) == 48, "three constant records");

// Fills one block per instance: data[i] and visibility[i], with instance i's
// bones at i x bonesPerInstance. False (logged) when the ring is full.
bool rendFillInstanceConstants(vidFRAME_BUF_RING &ring, const float (*data)[8], const uint32_t *visibility,
                               int32_t instanceCount, int32_t bonesPerInstance, vidRING_LOCATION &out);

// Copies one constant block of the ring's element size.
bool rendCopyConstantBlock(vidFRAME_BUF_RING &ring, const void *block, vidRING_LOCATION &out);

// True when the slot holds a non-null component of the type.
bool rendSlotHasComponent(const scnINST_SLOT *slot, int32_t typeIndex);
