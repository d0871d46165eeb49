// Vertex motion of animated descriptions: which frames move each vertex and
// by how much, the grouping of vertices that move alike, and the packing of
// each vertex's group into texture coordinates.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/m3d_v.h"

// One vertex: the frame entries that move it, its displacement in each (from
// the rest pose), the longest of them, the frame slots it needs, and a list
// of 16-bit values carried with it. groupId is written by the grouping.
struct m3dVERTEX_MOTION {
  uint32_t groupId = 0;
  dsARRAY<int32_t> frames;
  dsARRAY<m3dV> displacements;
  float maxLength = 0.0f;
  uint16_t frameSlotCount = 0;
  dsARRAY<uint16_t> extra;
};

// Vertices that move alike share one group; the caller places each group
// at a column and row.
struct m3dMOTION_GROUP {
  int32_t column = 0;
  int32_t row = 0;
  uint16_t frameSlotCount = 1;
  dsARRAY<uint8_t> frames;
  dsARRAY<uint16_t> extra;
};

// One animation frame: its frame number and the vertices that move in it.
struct m3dMOTION_FRAME {
  int32_t frame = 0;
  dsARRAY<int32_t> vertices;
};

// The vertex source: the position of vertex in frame (-1 the rest pose).
typedef m3dV (*m3dVERTEX_POSITION_FN)(void *context, int32_t vertex, int32_t frame);

// Fills the records of every vertex the frames list (records grow to hold
// the highest vertex index; negative indices are skipped with an error).
void m3dCollectVertexMotion(const dsARRAY<m3dMOTION_FRAME> &frames, m3dVERTEX_POSITION_FN position, void *context,
                            dsARRAY<m3dVERTEX_MOTION> &records);

// Orders two records by frame slots, then frame list, then 16-bit list
// (shorter lists first, then element by element): <0, 0 or >0.
int32_t m3dCompareVertexMotion(const m3dVERTEX_MOTION &a, const m3dVERTEX_MOTION &b);

// Gives equal records one group id (0, 1, ... in motion order) and builds one
// group per distinct record.
void m3dGroupVertexMotion(dsARRAY<m3dVERTEX_MOTION> &records, dsARRAY<m3dMOTION_GROUP> &groups);

// The caller's placement: places the groups and returns how many records to
// pack.
typedef int32_t (*m3dPLACE_MOTION_FN)(void *context, dsARRAY<m3dVERTEX_MOTION> &records,
                                      dsARRAY<m3dMOTION_GROUP> &groups, int32_t frameRows);

// One float4 per packed record: its group's column (in 1/1024 steps, at the
// texel centre), row centre over frameRows, frame count / 256 and frame
// slots / 100. A count beyond the records, a group id beyond the groups or
// frameRows below 1 is refused with an error (out empty, false).
bool m3dPackMotionCoords(dsARRAY<m3dVERTEX_MOTION> &records, dsARRAY<m3dMOTION_GROUP> &groups, int32_t frameRows,
                         m3dPLACE_MOTION_FN place, void *context, dsARRAY<m3dV4> &out);
