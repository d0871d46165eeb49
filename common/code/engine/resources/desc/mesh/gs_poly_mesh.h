// gsPOLY_MESH: an editable polygon mesh seen through three arrays its owner
// keeps (positions, edges, faces), with the operations that turn its faces
// into triangles and keep one triangle index buffer in step with edits.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_search.h"
#include "common/m3d/m3d_v.h"
#include "engine/resources/desc/mesh/gs_mesh_records.h"

// Where a face's triangles lie in the index buffer; {0, 0}: none.
typedef dsINDEX_RUN gsFACE_RANGE;

/*
  gsPOLY_MESH: owns nothing. Ranges, when given, run parallel to the faces;
  the invalid-face list, when given, is sorted ascending without duplicates
  and holds the faces whose last triangulation failed. A face of n edges owns
  3 x (n - 2) indices. Triangles wind opposite to their face loops.
*/
class gsPOLY_MESH {
public:
  gsPOLY_MESH(dsARRAY<m3dV> &positions, dsARRAY<gsPOLY_EDGE> &edges, dsARRAY<gsPOLY_FACE> &faces)
      : positions(positions), edges(edges), faces(faces) {}

  // Triangulation
  // The face's vertices in loop order; false when the edges do not chain into
  // one closed loop without repeats (or name an edge or vertex that does not
  // exist).
  bool BuildFaceLoop(int32_t face, dsARRAY<int32_t> &loop) const;
  // Ear clipping of loop at indices[at ...], which must have room for
  // 3 x (loop length - 2) indices.
  bool TriangulateLoop(const m3dV &normal, const dsARRAY<int32_t> &loop, dsARRAY<int32_t> &indices, int32_t at) const;
  // Writes over the face's own range when it has one, else at the end.
  bool TriangulateFace(int32_t face, dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> *ranges,
                       dsARRAY<int32_t> *invalid) const;
  void TriangulateAll(dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> *ranges, dsARRAY<int32_t> *invalid) const;
  bool RetriangulateFace(int32_t face, dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> &ranges,
                         dsARRAY<int32_t> &invalid) const;

  // Editing
  static void RemoveFaceTriangles(int32_t face, dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> &ranges);
  // Drops the face's triangles and range; faceList (sorted) loses the face
  // and renumbers the faces after it.
  static void RemoveFace(int32_t face, dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> &ranges,
                         dsARRAY<int32_t> *faceList);
  // Tries again every invalid face that touches one of the (sorted) vertices.
  void RetryFacesOfVertices(const dsARRAY<int32_t> &vertices, dsARRAY<int32_t> &indices,
                            dsARRAY<gsFACE_RANGE> &ranges, dsARRAY<int32_t> &invalid) const;

  // Queries
  int32_t FindEdge(int32_t a, int32_t b) const;
  m3dV GetFaceCentroid(int32_t face) const;
  m3dV GetFaceNormal(int32_t face) const;
  // Adds to the sorted face set every face that touches a vertex (an edge)
  // of the sorted set.
  void FacesOfVertices(const dsARRAY<int32_t> &vertices, dsARRAY<int32_t> &faceSet) const;
  void FacesOfEdges(const dsARRAY<int32_t> &edgeSet, dsARRAY<int32_t> &faceSet) const;

  dsARRAY<m3dV> &positions;
  dsARRAY<gsPOLY_EDGE> &edges;
  dsARRAY<gsPOLY_FACE> &faces;
};

// The loop's normal (see m3dLoopNormal).
m3dV gsPolygonNormal(const dsARRAY<int32_t> &loop, const dsARRAY<m3dV> &positions);

// After elements were deleted: each value drops by the number of removed
// indices (sorted) not greater than it.
void gsRemapIndices(dsARRAY<int32_t> &values, const dsARRAY<int32_t> &removed);
