// Polygons of a description kept as triangle runs in one shared index list:
// re-triangulating one polygon and keeping its run and the set of polygons
// that failed up to date.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_search.h"

// The description module's triangulation: appends the triangles of polygon
// to indices, true on success (on failure it may have appended part).
typedef bool (*m3dTRIANGULATE_FN)(void *context, int32_t polygon, dsARRAY<int32_t> &indices);

// Triangulates polygon (vertexCount corners) onto the end of indices.
// Success: runs[polygon] (when runs is given) becomes {start, 3 x
// (vertexCount - 2)} and polygon leaves the sorted failed set. Failure: what
// the triangulation appended is cut off; with runs the polygon's old run is
// removed from indices as well (later runs move down); polygon joins failed
// once.
bool m3dPolygonRetriangulate(int32_t polygon, int32_t vertexCount, m3dTRIANGULATE_FN triangulate, void *context,
                             dsARRAY<int32_t> &indices, dsARRAY<dsINDEX_RUN> *runs, dsARRAY<int32_t> *failed);
