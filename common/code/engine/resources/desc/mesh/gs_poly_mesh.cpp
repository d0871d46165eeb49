// Triangulation and selection bookkeeping of editable polygon meshes.
#include "engine/resources/desc/mesh/gs_poly_mesh.h"

#include "common/m3d/geometry/m3d_ear_clip.h"

namespace {

int32_t LowerBound(const dsARRAY<int32_t> &set, int32_t value) {
  int32_t lo = 0, hi = set.Length();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (set[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

bool Contains(const dsARRAY<int32_t> &set, int32_t value) {
  int32_t at = LowerBound(set, value);
  return at < set.Length() && set[at] == value;
}

void InsertSorted(dsARRAY<int32_t> &set, int32_t value) {
  int32_t at = LowerBound(set, value);
  if (at == set.Length() || set[at] != value) set.Insert(at, value);
}

void RemoveSorted(dsARRAY<int32_t> &set, int32_t value) {
  int32_t at = LowerBound(set, value);
  if (at < set.Length() && set[at] == value) set.RemoveAt(at);
}

}  // namespace

m3dV gsPolygonNormal(const dsARRAY<int32_t> &loop, const dsARRAY<m3dV> &positions) {
  return m3dLoopNormal(loop.Begin(), loop.Length(), positions.Begin());
}

bool gsPOLY_MESH::BuildFaceLoop(int32_t face, dsARRAY<int32_t> &loop) const {
  loop.Clear();
  if (face < 0 || face >= faces.Length()) return false;
  const dsARRAY<int32_t> &fe = faces[face].edges;
  int32_t n = fe.Length();
  if (n <= 2) return false;
  // Faces come from files and scripts: an edge or vertex index that names
  // nothing fails the loop instead of reading past the arrays.
  for (int32_t e : fe) {
    if (e < 0 || e >= edges.Length()) return false;
    const gsPOLY_EDGE &edge = edges[e];
    if (edge.v1 < 0 || edge.v1 >= positions.Length() || edge.v2 < 0 || edge.v2 >= positions.Length()) return false;
  }
  const gsPOLY_EDGE &e0 = edges[fe[0]];
  const gsPOLY_EDGE &e1 = edges[fe[1]];
  if (e0.v2 == e1.v1 || e0.v2 == e1.v2) {
    loop.Add(e0.v1);
    loop.Add(e0.v2);
  } else if (e0.v1 == e1.v1 || e0.v1 == e1.v2) {
    loop.Add(e0.v2);
    loop.Add(e0.v1);
  } else {
    return false;
  }
  for (int32_t i = 1; i <= n - 2; ++i) {
    const gsPOLY_EDGE &e = edges[fe[i]];
    int32_t next = e.v1 == loop.Back() ? e.v2 : e.v1;
    for (int32_t v : loop)
      if (v == next) return false;
    loop.Add(next);
  }
  const gsPOLY_EDGE &last = edges[fe[n - 1]];
  int32_t closing = last.v1 == loop.Back() ? last.v2 : last.v1;
  return closing == loop[0];
}

bool gsPOLY_MESH::TriangulateLoop(const m3dV &normal, const dsARRAY<int32_t> &loop, dsARRAY<int32_t> &indices,
                                  int32_t at) const {
  int32_t k = loop.Length();
  if (k < 3 || at < 0 || at + 3 * (k - 2) > indices.Length()) return false;
  dsARRAY<int32_t> scratch(loop);
  return m3dEarClipLoop(normal, scratch.Begin(), k, positions.Begin(), indices.Begin() + at);
}

bool gsPOLY_MESH::TriangulateFace(int32_t face, dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> *ranges,
                                  dsARRAY<int32_t> *invalid) const {
  bool inPlace = ranges && face >= 0 && face < ranges->Length() && (*ranges)[face].count > 0;
  int32_t at = inPlace ? (*ranges)[face].first : indices.Length();
  dsARRAY<int32_t> loop;
  bool ok = BuildFaceLoop(face, loop);
  if (ok) {
    int32_t need = 3 * (loop.Length() - 2);
    // A range that no longer fits the face's size is written at the end.
    if (inPlace && (*ranges)[face].count != need) {
      RemoveFaceTriangles(face, indices, *ranges);
      inPlace = false;
      at = indices.Length();
    }
    if (!inPlace) indices.Resize(at + need, 0);
    ok = TriangulateLoop(gsPolygonNormal(loop, positions), loop, indices, at);
    if (ok) {
      if (ranges) {
        if (face >= ranges->Length()) ranges->Resize(face + 1, gsFACE_RANGE{0, 0});
        (*ranges)[face] = {at, need};
      }
      if (invalid) RemoveSorted(*invalid, face);
      return true;
    }
  }
  if (ranges && face >= 0 && face < ranges->Length()) RemoveFaceTriangles(face, indices, *ranges);
  if (!inPlace && indices.Length() > at) indices.Resize(at);
  if (invalid) InsertSorted(*invalid, face);
  return false;
}

void gsPOLY_MESH::TriangulateAll(dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> *ranges,
                                 dsARRAY<int32_t> *invalid) const {
  indices.Clear();
  if (ranges) {
    ranges->Clear();
    ranges->Resize(faces.Length(), gsFACE_RANGE{0, 0});
  }
  if (invalid) invalid->Clear();
  for (int32_t f = 0; f < faces.Length(); ++f) TriangulateFace(f, indices, ranges, invalid);
}

bool gsPOLY_MESH::RetriangulateFace(int32_t face, dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> &ranges,
                                    dsARRAY<int32_t> &invalid) const {
  if (face < 0) return false;
  if (face >= ranges.Length()) ranges.Resize(face + 1, gsFACE_RANGE{0, 0});
  int32_t expected = face < faces.Length() ? 3 * (faces[face].edges.Length() - 2) : 0;
  if (ranges[face].count != expected) RemoveFaceTriangles(face, indices, ranges);
  return TriangulateFace(face, indices, &ranges, &invalid);
}

void gsPOLY_MESH::RemoveFaceTriangles(int32_t face, dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> &ranges) {
  if (face < 0 || face >= ranges.Length() || ranges[face].count == 0) return;
  if (dsRemoveRun(indices, ranges, face)) ranges[face] = {0, 0};
}

void gsPOLY_MESH::RemoveFace(int32_t face, dsARRAY<int32_t> &indices, dsARRAY<gsFACE_RANGE> &ranges,
                             dsARRAY<int32_t> *faceList) {
  if (face >= 0 && face < ranges.Length()) {
    RemoveFaceTriangles(face, indices, ranges);
    ranges.RemoveAt(face);
  }
  if (!faceList) return;
  int32_t at = LowerBound(*faceList, face);
  if (at < faceList->Length() && (*faceList)[at] == face) faceList->RemoveAt(at);
  for (int32_t i = at; i < faceList->Length(); ++i) --(*faceList)[i];
}

void gsPOLY_MESH::RetryFacesOfVertices(const dsARRAY<int32_t> &vertices, dsARRAY<int32_t> &indices,
                                       dsARRAY<gsFACE_RANGE> &ranges, dsARRAY<int32_t> &invalid) const {
  // Backwards: a face that triangulates now leaves the list.
  for (int32_t i = invalid.Length() - 1; i >= 0; --i) {
    if (i >= invalid.Length()) continue;
    int32_t face = invalid[i];
    if (face < 0 || face >= faces.Length()) continue;
    bool touches = false;
    for (int32_t e : faces[face].edges) {
      if (e < 0 || e >= edges.Length()) continue;
      if (Contains(vertices, edges[e].v1) || Contains(vertices, edges[e].v2)) {
        touches = true;
        break;
      }
    }
    if (touches) RetriangulateFace(face, indices, ranges, invalid);
  }
}

int32_t gsPOLY_MESH::FindEdge(int32_t a, int32_t b) const {
  for (int32_t i = 0; i < edges.Length(); ++i)
    if ((edges[i].v1 == a && edges[i].v2 == b) || (edges[i].v1 == b && edges[i].v2 == a)) return i;
  return -1;
}

m3dV gsPOLY_MESH::GetFaceCentroid(int32_t face) const {
  m3dV sum{0, 0, 0};
  if (face < 0 || face >= faces.Length() || faces[face].edges.IsEmpty()) return sum;
  int32_t n = 0;
  for (int32_t e : faces[face].edges) {
    ++n;
    if (e < 0 || e >= edges.Length()) continue;
    const gsPOLY_EDGE &edge = edges[e];
    if (edge.v1 >= 0 && edge.v1 < positions.Length()) sum += positions[edge.v1];
    if (edge.v2 >= 0 && edge.v2 < positions.Length()) sum += positions[edge.v2];
  }
  return sum * (0.5f / static_cast<float>(n));
}

m3dV gsPOLY_MESH::GetFaceNormal(int32_t face) const {
  dsARRAY<int32_t> loop;
  if (!BuildFaceLoop(face, loop)) return m3dV{0, 0, 0};
  return gsPolygonNormal(loop, positions);
}

void gsPOLY_MESH::FacesOfVertices(const dsARRAY<int32_t> &vertices, dsARRAY<int32_t> &faceSet) const {
  for (int32_t f = 0; f < faces.Length(); ++f) {
    for (int32_t e : faces[f].edges) {
      if (e < 0 || e >= edges.Length()) continue;
      if (Contains(vertices, edges[e].v1) || Contains(vertices, edges[e].v2)) {
        InsertSorted(faceSet, f);
        break;
      }
    }
  }
}

void gsPOLY_MESH::FacesOfEdges(const dsARRAY<int32_t> &edgeSet, dsARRAY<int32_t> &faceSet) const {
  for (int32_t f = 0; f < faces.Length(); ++f) {
    for (int32_t e : faces[f].edges) {
      if (Contains(edgeSet, e)) {
        InsertSorted(faceSet, f);
        break;
      }
    }
  }
}

void gsRemapIndices(dsARRAY<int32_t> &values, const dsARRAY<int32_t> &removed) {
  if (removed.IsEmpty()) return;
  for (int32_t &v : values) {
    // Count of removed indices not greater than v.
    int32_t lo = 0, hi = removed.Length();
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (removed[mid] <= v) lo = mid + 1;
      else hi = mid;
    }
    v -= lo;
  }
}
