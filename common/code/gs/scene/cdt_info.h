// The collision result as its readers see it: what was hit, which face and
// which part material. The stand-in world's casts fill it today; the
// scene's own casts will fill the same record.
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
  cdtINFO: one collision result, as the casts fill it and its readers see it.
  A hit has a non-zero low byte in its hit code. The stand-in world names what
  it hit by shape and instance index (-1 for none); the scene's casts also
  give the instance and object themselves, the face and the part material.
  The object is only handed out when the result says it hit one. The first
  seven fields lead so that a cast can fill them in one brace list.
*/
class cdtINFO {
public:
  // Reading
  uint32_t GetHitCode() const { return hitCode; }  // low 8 bits non-zero: something was hit
  bool IsHit() const { return (hitCode & 0xff) != 0; }
  int32_t GetFaceIndex() const { return faceIndex; }
  uint32_t GetFlags() const { return flags; }
  uint8_t GetMaterial() const { return material; }
  int32_t GetObjIndex() const { return objIndex; }
  const scnINST *GetInst() const { return hitCode & 0xff ? inst : nullptr; }
  float GetDistance() const { return distance; }
  const m3dV &GetPoint() const { return point; }
  const m3dV &GetNormal() const { return normal; }
  const scnOBJ *GetSceneObj() const {
    return (flags & cdtINFO_HIT) && (flags & cdtINFO_HAS_OBJ) ? sceneObj : nullptr;
  }

  // Writing
  void SetPoint(const m3dV &p) { point = p; }
  void SetNormal(const m3dV &n) { normal = n; }
  // Back to "no hit".
  void Clear() { *this = cdtINFO(); }
  // A hit on inst (null for static geometry) with these flags and indices.
  void Fill(const scnINST *hitInst, const scnOBJ *hitObj, float hitDistance, const m3dV &hitPoint, uint8_t hitMaterial,
            uint32_t hitFlags, int32_t hitObjIndex, int32_t hitFaceIndex);

  uint32_t hitCode = 0;
  int32_t objIndex = -1;    // the hit shape or object, -1 none
  int32_t instIndex = -1;   // the hit instance's index, -1 for static geometry or none
  uint32_t categories = 0;  // the hit shape's category word
  float distance = 0.0f;
  m3dV point{0, 0, 0};
  m3dV normal{0, 0, 0};
  uint32_t flags = 0;
  int32_t faceIndex = -1;
  uint8_t material = 0;  // added to the object's first-part index
  const scnOBJ *sceneObj = nullptr;
  const scnINST *inst = nullptr;
};
