// Whole-path Bézier flattening over JSON arrays, property-sheet arrays and
// float lists.
#include "common/m3d/curve/m3d_bezier_path.h"

#include <cmath>

#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_array.h"

namespace {

int32_t SegmentCount(int32_t numbers) { return numbers / 6 - 1; }

int32_t NumberCount(const dsJSON &path) { return path.GetKind() == dsJSON_ARRAY ? path.Size() : 0; }

void FlattenSegments(const dsARRAY<dsBEZIER_SEGMENT> &segments, const dsFLATTEN_TOLERANCE &tol,
                     dsARRAY<m3dV2> &points) {
  if (segments.IsEmpty()) return;
  // The lengths are needed before the first segment is flattened; they live
  // on the heap so a long path cannot overflow the stack.
  dsARRAY<float> lengths;
  lengths.Reserve(segments.Length());
  double total = 0;
  for (const dsBEZIER_SEGMENT &s : segments) {
    lengths.Add(m3dBezierLength(s, 1.0f));
    total += lengths.Back();
  }
  // A path of no length (or with non-numeric coordinates) has no scale to
  // share out: it yields its knots' anchors only.
  if (!(total > 0) || !std::isfinite(total)) {
    points.Add(segments[0].p1);
    for (const dsBEZIER_SEGMENT &s : segments) points.Add(s.p4);
    return;
  }
  for (int32_t i = 0; i < segments.Length(); ++i) {
    // The previous segment's end is this segment's start: keep it once.
    if (i > 0 && !points.IsEmpty()) points.RemoveAt(points.Length() - 1);
    m3dBezierFlatten(segments[i], float(lengths[i] / total), tol.distance, tol.angle, tol.cusp, points);
  }
}

}  // namespace

void dsBezierReadSegments(const dsJSON &path, dsARRAY<dsBEZIER_SEGMENT> &segments) {
  const int32_t n = SegmentCount(NumberCount(path));
  for (int32_t i = 0; i < n; ++i) m3dBezierSegmentFromJson(path, i, segments.Add(dsBEZIER_SEGMENT{}));
}

void dsBezierReadSegments(const psARRAY &path, dsARRAY<dsBEZIER_SEGMENT> &segments) {
  const int32_t n = SegmentCount(path.GetCount());
  for (int32_t i = 0; i < n; ++i) m3dBezierSegmentFromPs(path, i, segments.Add(dsBEZIER_SEGMENT{}));
}

void dsBezierFlatten(const dsJSON &path, const dsFLATTEN_TOLERANCE &tolerance, dsARRAY<m3dV2> &points) {
  dsARRAY<dsBEZIER_SEGMENT> segments;
  dsBezierReadSegments(path, segments);
  FlattenSegments(segments, tolerance, points);
}

void dsBezierFlatten(const psARRAY &path, const dsFLATTEN_TOLERANCE &tolerance, dsARRAY<m3dV2> &points) {
  dsARRAY<dsBEZIER_SEGMENT> segments;
  dsBezierReadSegments(path, segments);
  FlattenSegments(segments, tolerance, points);
}

void dsBezierFlatten(const float *numbers, int32_t count, const dsFLATTEN_TOLERANCE &tolerance,
                     dsARRAY<m3dV2> &points) {
  if (!numbers) return;
  dsARRAY<dsBEZIER_SEGMENT> segments;
  const int32_t n = SegmentCount(count);
  for (int32_t i = 0; i < n; ++i) {
    const float *k = numbers + 6 * i;
    segments.Add(dsBEZIER_SEGMENT{{k[0], k[1]}, {k[4], k[5]}, {k[8], k[9]}, {k[6], k[7]}});
  }
  FlattenSegments(segments, tolerance, points);
}

void dsBezierFlatten(const dsJSON &path, dsARRAY<m3dV2> &points) { dsBezierFlatten(path, dsFLATTEN_TOLERANCE(), points); }
void dsBezierFlatten(const psARRAY &path, dsARRAY<m3dV2> &points) { dsBezierFlatten(path, dsFLATTEN_TOLERANCE(), points); }
void dsBezierFlatten(const float *numbers, int32_t count, dsARRAY<m3dV2> &points) {
  dsBezierFlatten(numbers, count, dsFLATTEN_TOLERANCE(), points);
}
