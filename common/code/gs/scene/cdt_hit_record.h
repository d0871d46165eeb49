// The stored hit record: a compact copy of a collision result that outlives
// the frame its query ran in. It holds the hit instance's entity weakly, so
// a record whose entity has died (or is being destroyed) reads as empty.
#pragma once

#include <cstdint>

#include "common/ds/ds_weak_ref.h"
#include "common/m3d/m3d_v.h"

class cdtINFO;
class dsDESC;
struct scnINST;
struct scnOBJ;

// What the record needs from the scene and actor layers, which sit above
// the collision result: installed by them, empty until then (no entity, no
// object index, no face descriptions).
struct cdtHIT_HOOKS {
  // The entity that owns the instance; null when none.
  dsWEAK_TARGET *(*instanceEntity)(const scnINST *inst) = nullptr;
  // The entity's state word; bit 0x4 means it is being destroyed.
  uint32_t (*entityState)(const dsWEAK_TARGET *entity) = nullptr;
  // The scene object's own index within its instance.
  int32_t (*sceneObjIndex)(const scnOBJ *obj) = nullptr;
  // The description of face `face` of the instance's object, or null when
  // the object has no face table or no such face.
  const dsDESC *(*faceDesc)(const scnINST *inst, int32_t face) = nullptr;
};
void cdtSetHitHooks(const cdtHIT_HOOKS &hooks);

// Record flags.
enum : uint32_t {
  cdtHIT_HAS_HIT = 0x1,
  cdtHIT_HAS_INST = 0x2,
  cdtHIT_FACE_PRIMARY = 0x4,   // from the result's 0x100: primary is the face index
  cdtHIT_OBJ_PRIMARY = 0x10,   // from 0x400: primary is the object index
  cdtHIT_FACE_SECONDARY = 0x20 // from 0x800: secondary is the face index
};

struct cdtHIT_RECORD {
  uint32_t flags = 0;
  dsWEAK_PTR<dsWEAK_TARGET> entity;
  const scnINST *inst = nullptr;
  const scnOBJ *sceneObj = nullptr;
  m3dV point{0, 0, 0};
  float distance = 0.0f;
  int32_t primary = -1;
  int32_t secondary = -1;
  uint8_t material = 255;
};

void cdtHitRecordInit(cdtHIT_RECORD &record);
// Drops the entity reference and sets every field to its unset value.
void cdtHitRecordClear(cdtHIT_RECORD &record);
void cdtHitRecordSet(cdtHIT_RECORD &record, const cdtINFO &result);
// A hit whose entity (when it has one) still lives and is not being destroyed.
bool cdtHitRecordIsValid(const cdtHIT_RECORD &record);
// The record referred to an entity that is gone or being destroyed.
bool cdtHitRecordIsGone(const cdtHIT_RECORD &record);

// Accessors: the "none" value unless the record is valid.
dsWEAK_TARGET *cdtHitRecordGetEntity(const cdtHIT_RECORD &record);
const scnINST *cdtHitRecordGetInst(const cdtHIT_RECORD &record);
const scnOBJ *cdtHitRecordGetSceneObj(const cdtHIT_RECORD &record);
uint8_t cdtHitRecordGetMaterial(const cdtHIT_RECORD &record);   // 255 unless valid with the face flag
int32_t cdtHitRecordGetPrimary(const cdtHIT_RECORD &record);    // -1 unless valid with the object flag
inline const m3dV &cdtHitRecordGetPoint(const cdtHIT_RECORD &record) { return record.point; }
const dsDESC *cdtHitRecordGetFaceDesc(const cdtHIT_RECORD &record);

// Clears result, then refills it from a valid record.
void cdtHitRecordToResult(const cdtHIT_RECORD &record, cdtINFO &result);
