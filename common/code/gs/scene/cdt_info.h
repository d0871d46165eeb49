// The collision result as its readers see it: what was hit, which face and
// which part material. The casts that fill it belong to the scene's
// collision code; until that lands, callers fill the fields themselves.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

struct scnINST;
struct scnOBJ;

enum : uint32_t {
  cdtINFO_HIT = 0x2,
  cdtINFO_HAS_OBJ = 0x4,
  cdtINFO_PART_MATERIAL = 0x100,  // the hit part's material index is meaningful
  cdtINFO_OBJ_INDEX = 0x400,      // objIndex names the hit object of the instance
  cdtINFO_FACE_INDEX = 0x800,     // faceIndex names the hit face
  cdtINFO_HAS_NORMAL = 0x1000,
};

/*
  cdtINFO: one collision result. The object is only handed out when the
  result says it hit something and names an object.
*/
class cdtINFO {
public:
  // Reading
  uint32_t GetHitCode() const { return hitCode; }  // low 8 bits non-zero: something was hit
  int32_t GetFaceIndex() const { return faceIndex; }
  uint32_t GetFlags() const { return flags; }
  uint8_t GetMaterial() const { return material; }
  int32_t GetObjIndex() const { return objIndex; }
  const scnINST *GetInst() const { return hitCode & 0xff ? inst : nullptr; }
  float GetDistance() const { return distance; }
  const m3dV &GetPoint() const { return point; }
  const scnOBJ *GetSceneObj() const {
    return (flags & cdtINFO_HIT) && (flags & cdtINFO_HAS_OBJ) ? sceneObj : nullptr;
  }

  // Writing
  // Back to "no hit".
  void Clear() { *this = cdtINFO(); }
  // A hit on inst (null for static geometry) with these flags and indices.
  void Fill(const scnINST *hitInst, const scnOBJ *hitObj, float hitDistance, const m3dV &hitPoint, uint8_t hitMaterial,
            uint32_t hitFlags, int32_t hitObjIndex, int32_t hitFaceIndex);

  uint32_t flags = 0;
  uint32_t hitCode = 0;
  int32_t faceIndex = -1;
  int32_t objIndex = -1;
  uint8_t material = 0;  // added to the object's first-part index
  const scnOBJ *sceneObj = nullptr;
  const scnINST *inst = nullptr;
  float distance = 0.0f;
  m3dV point{0, 0, 0};
};
