// Baking of shape-target offset textures.
#include "render/model/gs_shape_target.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_sort.h"
#include "common/m3d/m3d_pack.h"
#include "render/texture/pct_picture.h"

namespace {
struct RECORD {
  int16_t scale = 1;
  std::vector<uint8_t> targets;
  std::vector<int16_t> packed;  // four values per entry
};

// Scale, entry count, target indices, then the packed values.
bool Less(const RECORD &a, const RECORD &b) {
  if (a.scale != b.scale) return a.scale < b.scale;
  if (a.targets.size() != b.targets.size()) return a.targets.size() < b.targets.size();
  if (a.targets != b.targets) return a.targets < b.targets;
  return a.packed < b.packed;
}

bool Same(const RECORD &a, const RECORD &b) {
  return a.scale == b.scale && a.targets == b.targets && a.packed == b.packed;
}

int16_t Quantise(float c, int32_t s) {
  float q = std::round(c * 32500.0f / static_cast<float>(s));  // halves away from zero
  return static_cast<int16_t>(std::clamp(q, -32500.0f, 32500.0f));
}
}  // namespace

void gsSHAPE_TARGET_TEXTURES::Release() {
  pctFreePicture(offsets);
  pctFreePicture(targets);
  offsets = targets = nullptr;
  lookup.Resize(0);
}

bool gsSHAPE_TARGET_SOURCE::BakeTextures(float radius, gsSHAPE_TARGET_TEXTURES &out, void *arg) {
  out.Release();
  const int32_t T = TargetCount(radius, out, arg);
  const int32_t V = VertexCount();
  // Target indices are stored in one byte, and a vertex's entries must fit one row.
  if (T < 0 || V < 0 || T > 256) {
    apLOG(apLOG_LEVEL_ERROR, "render", "Shape-target source out of range (%d targets, %d vertices)", T, V);
    return false;
  }

  std::vector<RECORD> records(static_cast<size_t>(V));
  for (int32_t v = 0; v < V; ++v) {
    RECORD &r = records[v];
    const m3dV base = Position(v, -1);
    std::vector<m3dV> offsets;
    float m = 0.0f;
    for (int32_t t = 0; t < T; ++t) {
      const m3dV d = Position(v, t) - base;
      const float len = m3dLength(d);
      if (!(len > radius)) continue;
      r.targets.push_back(static_cast<uint8_t>(t));
      offsets.push_back(d);
      m = std::max(m, len);
    }
    r.scale = static_cast<int16_t>(std::clamp(static_cast<int32_t>(m + 0.999999f), 1, 32767));
    for (size_t e = 0; e < offsets.size(); ++e) {
      r.packed.push_back(Quantise(offsets[e].x, r.scale));
      r.packed.push_back(Quantise(offsets[e].y, r.scale));
      r.packed.push_back(Quantise(offsets[e].z, r.scale));
      r.packed.push_back(m3dPackNormalGrid16(Vector(v, r.targets[e])));
    }
  }

  // Unique records in sorted order; each vertex keeps the index of its own.
  std::vector<int32_t> order(static_cast<size_t>(V));
  for (int32_t v = 0; v < V; ++v) order[v] = v;
  dsSort(order.data(), order.data() + V, [&](int32_t a, int32_t b) { return Less(records[a], records[b]); });
  std::vector<int32_t> uniqueOf(static_cast<size_t>(V), 0), uniques;
  for (int32_t i = 0; i < V; ++i) {
    if (uniques.empty() || !Same(records[uniques.back()], records[order[i]])) uniques.push_back(order[i]);
    uniqueOf[order[i]] = static_cast<int32_t>(uniques.size()) - 1;
  }
  if (uniques.empty()) {
    records.emplace_back();  // a source without vertices still gets its pictures
    uniques.push_back(static_cast<int32_t>(records.size()) - 1);
  }

  std::vector<int32_t> col(uniques.size()), row(uniques.size());
  int32_t column = 0, rowAt = 0;
  for (size_t u = 0; u < uniques.size(); ++u) {
    const int32_t e = static_cast<int32_t>(records[uniques[u]].targets.size());
    if (column + e > gsSHAPE_TARGET_TEXTURES::kWidth) ++rowAt, column = 0;
    col[u] = column, row[u] = rowAt;
    column += e;
  }
  int32_t H = 1;
  while (H < rowAt + 1) H *= 2;

  out.lookup.Resize(V);
  for (int32_t v = 0; v < V; ++v) {
    const int32_t u = uniqueOf[v];
    out.lookup[v] = {col[u] * (1.0f / 1024.0f) + (1.0f / 2048.0f), (row[u] + 0.5f) / static_cast<float>(H),
                     static_cast<float>(records[v].targets.size()) * (1.0f / 256.0f), records[v].scale * 0.01f};
  }

  out.offsets = pctCreatePicture(pctFORMAT_ARGB16161616S, gsSHAPE_TARGET_TEXTURES::kWidth, H, 1, 1, 1);
  out.targets = pctCreatePicture(pctFORMAT_A8, gsSHAPE_TARGET_TEXTURES::kWidth, H, 1, 1, 1);
  if (!out.offsets || !out.targets) {
    out.Release();
    return false;
  }
  for (size_t u = 0; u < uniques.size(); ++u) {
    const RECORD &r = records[uniques[u]];
    if (r.targets.empty()) continue;
    std::memcpy(out.offsets->GetTexelAddress(col[u], row[u], 0, 0), r.packed.data(), r.packed.size() * 2);
    std::memcpy(out.targets->GetTexelAddress(col[u], row[u], 0, 0), r.targets.data(), r.targets.size());
  }
  return true;
}
