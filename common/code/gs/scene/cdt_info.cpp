// The collision result's fill operation.
#include "gs/scene/cdt_info.h"

void cdtINFO::Fill(const scnINST *hitInst, const scnOBJ *hitObj, float hitDistance, const m3dV &hitPoint,
                   uint8_t hitMaterial, uint32_t hitFlags, int32_t hitObjIndex, int32_t hitFaceIndex) {
  *this = cdtINFO();
  hitCode = 1;
  inst = hitInst;
  sceneObj = hitObj;
  distance = hitDistance;
  point = hitPoint;
  material = hitMaterial;
  flags = hitFlags | cdtINFO_HIT;
  objIndex = hitObjIndex;
  faceIndex = hitFaceIndex;
}
