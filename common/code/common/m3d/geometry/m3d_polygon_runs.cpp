// Re-triangulation of one polygon of a shared index list.

#include "common/m3d/geometry/m3d_polygon_runs.h"

// First position in the sorted set not below value.
static int32_t LowerBound(const dsARRAY<int32_t> &set, int32_t value) {
  int32_t lo = 0, hi = set.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (set[mid] < value) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

bool m3dPolygonRetriangulate(int32_t polygon, int32_t vertexCount, m3dTRIANGULATE_FN triangulate, void *context,
                             dsARRAY<int32_t> &indices, dsARRAY<dsINDEX_RUN> *runs, dsARRAY<int32_t> *failed) {
  int32_t start = indices.Length();
  if (polygon >= 0 && runs && polygon >= runs->Length()) runs->Resize(polygon + 1);
  bool ok = polygon >= 0 && vertexCount >= 3 && triangulate(context, polygon, indices);
  if (ok) {
    if (runs) (*runs)[polygon] = {start, 3 * (vertexCount - 2)};
    if (failed) {
      int32_t at = LowerBound(*failed, polygon);
      if (at < failed->Length() && (*failed)[at] == polygon) failed->RemoveAt(at);
    }
    return true;
  }
  // A failed attempt leaves no partial triangles behind in either mode.
  indices.Resize(start);
  if (runs && polygon >= 0) dsRemoveRun(indices, *runs, polygon);
  if (failed) {
    int32_t at = LowerBound(*failed, polygon);
    if (at == failed->Length() || (*failed)[at] != polygon) failed->Insert(at, polygon);
  }
  return false;
}
