// The stored hit record.
#include "gs/scene/cdt_hit_record.h"

#include "gs/scene/cdt_info.h"

static cdtHIT_HOOKS g_hooks;

void cdtSetHitHooks(const cdtHIT_HOOKS &hooks) { g_hooks = hooks; }

void cdtHitRecordInit(cdtHIT_RECORD &record) {
  record.flags = 0;
  record.inst = nullptr;
  record.sceneObj = nullptr;
  record.distance = 0.0f;
  record.primary = record.secondary = -1;
  cdtHitRecordClear(record);
}

void cdtHitRecordClear(cdtHIT_RECORD &record) {
  record.entity.Reset();
  record.flags = 0;
  record.inst = nullptr;
  record.sceneObj = nullptr;
  record.point = m3dV{0, 0, 0};
  record.distance = 0.0f;
  record.primary = record.secondary = -1;
  record.material = 255;
}

void cdtHitRecordSet(cdtHIT_RECORD &record, const cdtINFO &result) {
  cdtHitRecordClear(record);
  if (!(result.GetHitCode() & 0xff)) return;
  record.inst = result.GetInst();
  if (record.inst) {
    record.flags |= cdtHIT_HAS_INST;
    record.entity.Set(g_hooks.instanceEntity ? g_hooks.instanceEntity(record.inst) : nullptr);
  }
  record.flags |= cdtHIT_HAS_HIT;
  const uint32_t f = result.GetFlags();
  if (f & cdtINFO_PART_MATERIAL) record.flags |= cdtHIT_FACE_PRIMARY;
  if (f & cdtINFO_OBJ_INDEX) record.flags |= cdtHIT_OBJ_PRIMARY;
  if (f & cdtINFO_FACE_INDEX) record.flags |= cdtHIT_FACE_SECONDARY;
  record.sceneObj = result.GetSceneObj();
  record.material = result.GetMaterial();
  record.distance = result.GetDistance();
  record.point = result.GetPoint();
  if (record.flags & cdtHIT_FACE_PRIMARY) {
    record.primary = result.GetFaceIndex();
  } else if (record.flags & cdtHIT_OBJ_PRIMARY) {
    record.primary = result.GetObjIndex();
    if (record.flags & cdtHIT_FACE_SECONDARY) record.secondary = result.GetFaceIndex();
  }
}

static bool EntityBeingDestroyed(const dsWEAK_TARGET *entity) {
  return entity && g_hooks.entityState && (g_hooks.entityState(entity) & 0x4) != 0;
}

bool cdtHitRecordIsGone(const cdtHIT_RECORD &record) {
  if ((record.flags & cdtHIT_HAS_INST) && !record.entity.Get()) return true;
  return EntityBeingDestroyed(record.entity.Get());
}

bool cdtHitRecordIsValid(const cdtHIT_RECORD &record) {
  return (record.flags & cdtHIT_HAS_HIT) && !cdtHitRecordIsGone(record);
}

dsWEAK_TARGET *cdtHitRecordGetEntity(const cdtHIT_RECORD &record) {
  return cdtHitRecordIsValid(record) ? record.entity.Get() : nullptr;
}

const scnINST *cdtHitRecordGetInst(const cdtHIT_RECORD &record) {
  return cdtHitRecordIsValid(record) ? record.inst : nullptr;
}

const scnOBJ *cdtHitRecordGetSceneObj(const cdtHIT_RECORD &record) {
  return cdtHitRecordIsValid(record) ? record.sceneObj : nullptr;
}

uint8_t cdtHitRecordGetMaterial(const cdtHIT_RECORD &record) {
  return cdtHitRecordIsValid(record) && (record.flags & cdtHIT_FACE_PRIMARY) ? record.material : 255;
}

int32_t cdtHitRecordGetPrimary(const cdtHIT_RECORD &record) {
  return cdtHitRecordIsValid(record) && (record.flags & cdtHIT_OBJ_PRIMARY) ? record.primary : -1;
}

const dsDESC *cdtHitRecordGetFaceDesc(const cdtHIT_RECORD &record) {
  if (!cdtHitRecordIsValid(record) || !(record.flags & cdtHIT_OBJ_PRIMARY) || !record.inst || !g_hooks.faceDesc)
    return nullptr;
  return g_hooks.faceDesc(record.inst, record.primary);
}

void cdtHitRecordToResult(const cdtHIT_RECORD &record, cdtINFO &result) {
  result.Clear();
  if (!cdtHitRecordIsValid(record)) return;
  uint32_t flags = 0;
  int32_t objIndex = -1, faceIndex = -1;
  if (record.flags & cdtHIT_FACE_SECONDARY) {
    flags = 0xC02;
    objIndex = record.primary;
    faceIndex = record.secondary;
  } else if (record.flags & cdtHIT_OBJ_PRIMARY) {
    flags = 0x402;
    objIndex = faceIndex = record.primary;
  } else {
    objIndex = record.sceneObj && g_hooks.sceneObjIndex ? g_hooks.sceneObjIndex(record.sceneObj) : 0;
    faceIndex = record.primary;
    flags = (record.flags & cdtHIT_FACE_PRIMARY) ? 0x102 : 0x1002;
  }
  result.Fill(record.inst, record.sceneObj, record.distance, record.point, record.material, flags, objIndex, faceIndex);
}
