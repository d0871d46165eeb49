// The object tree of a loaded scene template as its geometry queries read
// it, and the two queries grass placement asks of a template: how far its
// geometry reaches from the vertical axis, and its meshes in the template's
// own space.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/m3d_matrix.h"
#include "gs/scene/scn_obj_geometry.h"

enum : uint32_t {
  scnTPL_OBJ_NO_MATRIX = 0x1,  // the object has no local matrix of its own (identity)
};

// Geometry of a template object: the index of its mesh record in the
// template's mesh table. A mesh record is a part (first vertex, count,
// position decoding and its stream set).
struct scnTPL_GEOM {
  int32_t meshIndex = -1;
};

// One template object. Links are indices into the template's object array,
// -1 for none; siblings form a ring back to the parent's first child.
struct scnTPL_OBJ {
  int16_t parent = -1;
  int16_t firstChild = -1;
  int16_t nextSibling = -1;
  uint32_t flags = 0;
  m3dMATRIX local = m3dIdentityMatrix();
  const void *instance = nullptr;
  const scnTPL_GEOM *geometry = nullptr;
};

struct scnTPL {
  const scnTPL_OBJ *objects = nullptr;
  int32_t objectCount = 0;
  int32_t rootIndex = -1;
  const scnPART *meshes = nullptr;
  int32_t meshCount = 0;

  const scnTPL_OBJ *Object(int32_t i) const { return objects && i >= 0 && i < objectCount ? &objects[i] : nullptr; }
  // The mesh record of an object's geometry, null when it has none or the
  // index leaves the mesh table.
  const scnPART *MeshOf(const scnTPL_OBJ &obj) const;
};

// The grass scale record: the radius is scaled by base and by the largest
// of x, y and z.
struct scnTPL_SCALE {
  float base = 1.0f;
  float x = 1.0f;
  float reserved = 0.0f;
  float y = 1.0f;
  float z = 1.0f;
};

/*
  scnMESH_COLLECTOR: receives each object with geometry and the matrices of
  all objects relative to the root, and appends a mesh entry for it to its
  own list. The description support implements it.
*/
class scnMESH_COLLECTOR {
public:
  virtual ~scnMESH_COLLECTOR() = default;
  virtual void Collect(const scnTPL &tpl, int32_t objectIndex, const dsARRAY<m3dMATRIX> &rootMatrices) = 0;
};

// The root and every object under it in depth-first order. Links that leave
// the table, and rings that would visit more objects than the template has,
// end the walk with an error (false; order keeps what was walked).
bool scnTplWalkOrder(const scnTPL &tpl, dsARRAY<int32_t> &order);

// out[i] = object i's local matrix times its parent's entry (the root keeps
// its local matrix). The array grows to the object count.
void scnTplComputeRootMatrices(const scnTPL &tpl, dsARRAY<m3dMATRIX> &out);

// The largest distance from the vertical axis of the vertices of the last
// object with geometry (depth-first), scaled; radius is left unchanged when
// there is no root or no such mesh.
void scnTplGetGeometryRadius(const scnTPL &tpl, const scnTPL_SCALE &scale, float &radius);
// Hands every object with geometry, in depth-first order, to the collector.
void scnTplCollectGeometry(const scnTPL &tpl, scnMESH_COLLECTOR &collector);
