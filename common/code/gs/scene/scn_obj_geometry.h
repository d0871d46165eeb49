// The geometry layout of a scene object as the queries read it (part table,
// stream sets, compressed positions), the node tree, and the queries over
// them: counts, local bounds, tree bounds, triangle lists and the geometry
// order used to find objects with equal geometry.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/geometry/m3d_triangle_array.h"
#include "common/m3d/m3d_qframe.h"

struct m3dMATRIX;

enum : uint32_t {
  scnSTREAM_POSITION = 0x1,      // a stream's flags: holds positions (at offset 0 of each vertex)
  scnSTREAMS_COMPRESSED = 0x8,   // a stream set's flags: positions are three signed 16-bit codes
  scnOBJ_NO_GEOMETRY = 0x8,      // an object's flags: no geometry of its own
};

// One vertex stream. bytes bounds every read: stream data comes from files.
struct scnSTREAM {
  uint32_t flags = 0;
  int32_t stride = 0;
  const uint8_t *data = nullptr;
  int32_t bytes = 0;
};

// Six streams; the sixth holds the triangles (three 16-bit vertex indices each).
struct scnSTREAM_SET {
  uint8_t flags = 0;
  scnSTREAM streams[6];
  int32_t baseOffset[6] = {0, 0, 0, 0, 0, 0};
};

struct scnPART {
  uint16_t vertexCount = 0;
  uint16_t firstVertex = 0;
  uint16_t triangleCount = 0;
  uint16_t firstTriangle = 0;
  const scnSTREAM_SET *streams = nullptr;
  m3dQFRAME decode{};          // decode parameters of compressed positions
  int32_t materialId = -1;     // the part's own shading record: -1 none, bits 0-23 the material
};

// An instance's per-part record: another stream set and an optional shading override.
struct scnINST_PART {
  const scnSTREAM_SET *streams = nullptr;
  const int32_t *materialOverride = nullptr;
};

struct scnGEOM_SET {
  int32_t firstPart = 0;
  int32_t partCount = 0;
};

struct scnGEOMETRY_COUNTS {
  int32_t parts = 0;
  int32_t triangles = 0;
  int32_t vertices = 0;
};

// One level of detail of an object's mesh: its part lists, each a run of
// indices into the object's part table. The first list is the level's own
// geometry; the others are parts it shares or adds.
struct scnLOD_LIST {
  const int32_t *parts = nullptr;
  int32_t count = 0;
};
struct scnLOD_LEVEL {
  const scnLOD_LIST *lists = nullptr;
  int32_t listCount = 0;
};

// Per-part flag words of an object that level switching writes.
enum : uint32_t {
  scnPART_LOD_MAIN = 0x1,         // in the first list of its level
  scnPART_LOD_HIDDEN = 0x20,      // its level is not the chosen one
  scnPART_LOD_COARSE = 0x200000,  // belongs to a level above 0
};

/*
  scnOBJ: the fields of a scene object these queries and the collision
  material lookup read. parts is the template's part table (partTableCount
  records); instParts, when set, is the instance's table of the same length.
  Every part index is checked against the table before use.
*/
struct scnOBJ {
  uint32_t flags = 0;
  const char *userProps = nullptr;
  const scnGEOM_SET *geom = nullptr;
  const scnPART *parts = nullptr;
  int32_t partTableCount = 0;
  const scnINST_PART *instParts = nullptr;
  int32_t lodLevelCount = 0;   // levels of detail of the object's mesh
  const scnLOD_LEVEL *lodLevels = nullptr;  // lodLevelCount records, or null
  uint32_t *partFlags = nullptr;            // partTableCount words (scnPART_LOD_*), or null

  // Queries
  void AddGeometryCounts(scnGEOMETRY_COUNTS &counts) const;
  void ComputeLocalBounds(m3dBOX &box) const;
  m3dTRIANGLE_ARRAY *BuildTriangleList() const;  // owned by the caller
  int32_t CompareGeometry(const scnOBJ &other, float step) const;

  // The part record of geometry part i (0 .. partCount-1), null when out of range.
  const scnPART *Part(int32_t i) const;
  const scnSTREAM_SET *PartStreams(int32_t i, bool useOverride) const;
};

// Position of vertex v (relative to the part) from a stream set; false when
// the set has no position stream or the vertex lies outside its data.
bool scnReadPosition(const scnSTREAM_SET &set, const scnPART &part, int32_t v, m3dV &out);

// A node of the scene tree; indices are into the tree's node table, -1 none.
struct scnNODE {
  int16_t parent = -1;
  int16_t nextSibling = -1;  // siblings form a ring back to the parent's first child
  int16_t firstChild = -1;
  const m3dBOX *box = nullptr;  // precomputed box, merged as it is
  int16_t boxIndex = -1;        // -1: the node adds nothing
  int16_t transformIndex = -1;
  m3dV position{};
};

// Grows box by the nodes under root (pre-order). transforms (transformCount
// entries) and matrix are optional. Links that leave the table are refused
// (logged) and end the walk.
void scnTreeBounds(const scnNODE *nodes, int32_t nodeCount, int32_t root, m3dBOX &box, const m3dMATRIX *transforms,
                   int32_t transformCount, const m3dMATRIX *matrix);
