// m3dHULL: a small convex polyhedron kept with its vertices, face normals,
// edge directions and index tables so that two hulls can be tested for
// overlap by separating axes; built as an eight-sided pyramid or capped cone.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

struct m3dMATRIX;

/*
 * m3dHULL: a fixed-size record (3,296 bytes, no allocation). Capacities: 100
 * edges, 100 vertices, 30 faces, 67 triangles. Face normals point outward
 * whatever the handedness of the frame a hull is built from.
 */
struct m3dHULL {
  static constexpr int kMaxEdges = 100;
  static constexpr int kMaxVerts = 100;
  static constexpr int kMaxFaces = 30;
  static constexpr int kMaxTris = 67;

  m3dV edges[kMaxEdges];  // edge vectors, not normalised
  m3dV verts[kMaxVerts];
  m3dV normals[kMaxFaces];  // unit
  uint8_t edgeRef[kMaxEdges];
  uint8_t edgeEnds[kMaxEdges][2];
  uint8_t faceVert[kMaxFaces];  // a vertex on each face
  uint8_t tris[kMaxTris][3];    // for drawing
  uint8_t pad;
  // Counts, in this order: vertices, edges, faces, triangles.
  uint8_t vertCount, edgeCount, faceCount, triCount;

  void Clear() { vertCount = edgeCount = faceCount = triCount = 0; }
  // Frame rows: 0 right, 1 up, 2 forward. An eight-sided pyramid of length a
  // around a cone of radius b, apex P.
  void BuildPyramid(const m3dMATRIX &frame, float a, float b, const m3dV &apex);
  // An eight-sided cone of range a and full angle phi (degrees) closed by a
  // faceted cap of the sphere of radius a around the apex.
  void BuildCappedCone(const m3dMATRIX &frame, float a, float phi, const m3dV &apex);
  bool Intersects(const m3dHULL &o) const;
};
static_assert(sizeof(m3dHULL) == 3296, "hull records have a fixed size");

// Copies src, moving vertices as points and normals and edge directions by m.
void m3dHullTransform(const m3dHULL &src, m3dHULL &out, const m3dMATRIX &m);
