// Vertex motion collection, grouping and packing.

#include "common/m3d/geometry/m3d_vertex_motion.h"

#include <cmath>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_sort.h"

void m3dCollectVertexMotion(const dsARRAY<m3dMOTION_FRAME> &frames, m3dVERTEX_POSITION_FN position, void *context,
                            dsARRAY<m3dVERTEX_MOTION> &records) {
  for (int32_t i = 0; i < frames.Length(); ++i) {
    const m3dMOTION_FRAME &entry = frames[i];
    for (int32_t v : entry.vertices) {
      if (v < 0) {
        apLogText(apLOG_LEVEL_ERROR, "m3d/vertex_motion", "Negative vertex index in a motion frame; skipped");
        continue;
      }
      if (v >= records.Length()) records.Resize(v + 1);
      m3dVERTEX_MOTION &record = records[v];
      record.frames.Add(i);
      m3dV delta = position(context, v, entry.frame) - position(context, v, -1);
      record.displacements.Add(delta);
      record.maxLength = std::fmax(record.maxLength, m3dLength(delta));
      float slots = std::floor(record.maxLength + 0.999999f);
      record.frameSlotCount = static_cast<uint16_t>(slots < 1.0f ? 1.0f : std::fmin(slots, 65535.0f));
    }
  }
}

template <typename T> static int32_t CompareLists(const dsARRAY<T> &a, const dsARRAY<T> &b) {
  if (a.Length() != b.Length()) return a.Length() < b.Length() ? -1 : 1;
  for (int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int32_t m3dCompareVertexMotion(const m3dVERTEX_MOTION &a, const m3dVERTEX_MOTION &b) {
  if (a.frameSlotCount != b.frameSlotCount) return a.frameSlotCount < b.frameSlotCount ? -1 : 1;
  int32_t c = CompareLists(a.frames, b.frames);
  if (c) return c;
  return CompareLists(a.extra, b.extra);
}

namespace {
struct MOTION_LESS {
  const dsARRAY<m3dVERTEX_MOTION> *records;
  bool operator()(int32_t a, int32_t b) const {
    int32_t c = m3dCompareVertexMotion((*records)[a], (*records)[b]);
    return c ? c < 0 : a < b;
  }
};
}  // namespace

void m3dGroupVertexMotion(dsARRAY<m3dVERTEX_MOTION> &records, dsARRAY<m3dMOTION_GROUP> &groups) {
  groups.Clear();
  int32_t count = records.Length();
  if (count == 0) return;
  dsARRAY<int32_t> order;
  order.Resize(count);
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  dsSort(order.Begin(), order.Begin() + count, MOTION_LESS{&records});

  // Distinct records move to the front of the order, one per group id.
  int32_t distinct = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t at = order[i];
    if (i == 0 || m3dCompareVertexMotion(records[order[distinct - 1]], records[at]) != 0) order[distinct++] = at;
    records[at].groupId = static_cast<uint32_t>(distinct - 1);
  }
  groups.Resize(distinct);
  for (int32_t g = 0; g < distinct; ++g) {
    const m3dVERTEX_MOTION &record = records[order[g]];
    m3dMOTION_GROUP &group = groups[g];
    group.frameSlotCount = record.frameSlotCount;
    group.frames.Resize(record.frames.Length());
    for (int32_t f = 0; f < record.frames.Length(); ++f) group.frames[f] = static_cast<uint8_t>(record.frames[f]);
    group.extra = record.extra;
  }
}

bool m3dPackMotionCoords(dsARRAY<m3dVERTEX_MOTION> &records, dsARRAY<m3dMOTION_GROUP> &groups, int32_t frameRows,
                         m3dPLACE_MOTION_FN place, void *context, dsARRAY<m3dV4> &out) {
  out.Clear();
  if (frameRows < 1) {
    apLogText(apLOG_LEVEL_ERROR, "m3d/vertex_motion", "Motion packing needs at least one frame row");
    return false;
  }
  int32_t n = place(context, records, groups, frameRows);
  if (n < 0 || n > records.Length()) {
    apLogText(apLOG_LEVEL_ERROR, "m3d/vertex_motion", "Motion placement counted more records than exist");
    return false;
  }
  out.Resize(n);
  for (int32_t i = 0; i < n; ++i) {
    uint32_t id = records[i].groupId;
    if (id >= static_cast<uint32_t>(groups.Length())) {
      apLogText(apLOG_LEVEL_ERROR, "m3d/vertex_motion", "Vertex motion names a group that does not exist");
      out.Clear();
      return false;
    }
    const m3dMOTION_GROUP &g = groups[static_cast<int32_t>(id)];
    out[i] = {static_cast<float>(g.column) * (1.0f / 1024.0f) + 1.0f / 2048.0f,
              (static_cast<float>(g.row) + 0.5f) / static_cast<float>(frameRows),
              static_cast<float>(g.frames.Length()) * (1.0f / 256.0f), static_cast<float>(g.frameSlotCount) * 0.01f};
  }
  return true;
}
