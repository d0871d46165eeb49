// Geometry queries of scene objects and bounds of the node tree.
#include "gs/scene/scn_obj_geometry.h"

#include <cmath>
#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/m3d/m3d_matrix.h"

namespace {
const scnSTREAM *PositionStream(const scnSTREAM_SET &set) {
  for (const scnSTREAM &s : set.streams)
    if (s.flags & scnSTREAM_POSITION) return &s;
  return nullptr;
}

// Address of vertex v's record, or null when the record does not lie wholly
// inside the stream's data.
const uint8_t *VertexRecord(const scnSTREAM_SET &set, const scnSTREAM &s, const scnPART &part, int32_t v,
                            int32_t size) {
  if (!s.data || v < 0 || s.stride < 0) return nullptr;
  const int32_t index = static_cast<int32_t>(&s - set.streams);
  const int64_t at = set.baseOffset[index] + (static_cast<int64_t>(part.firstVertex) + v) * s.stride;
  if (at < 0 || at + size > s.bytes) return nullptr;
  return s.data + at;
}

void Grow(m3dBOX &box, const m3dV &p) {
  box.bll = m3dV{std::fmin(box.bll.x, p.x), std::fmin(box.bll.y, p.y), std::fmin(box.bll.z, p.z)};
  box.fur = m3dV{std::fmax(box.fur.x, p.x), std::fmax(box.fur.y, p.y), std::fmax(box.fur.z, p.z)};
}

void Merge(m3dBOX &box, const m3dBOX &o) {
  Grow(box, o.bll);
  Grow(box, o.fur);
}

double RoundHalfAway(double x) { return x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5); }
}  // namespace

bool scnReadPosition(const scnSTREAM_SET &set, const scnPART &part, int32_t v, m3dV &out) {
  const scnSTREAM *s = PositionStream(set);
  if (!s) return false;
  if (set.flags & scnSTREAMS_COMPRESSED) {
    const uint8_t *r = VertexRecord(set, *s, part, v, 6);
    if (!r) return false;
    int16_t codes[4] = {0, 0, 0, 0};
    std::memcpy(codes, r, 6);
    m3dDequantizeVec(codes, out, part.decode);
    return true;
  }
  const uint8_t *r = VertexRecord(set, *s, part, v, 12);
  if (!r) return false;
  std::memcpy(&out, r, 12);
  return true;
}

const scnPART *scnOBJ::Part(int32_t i) const {
  if (!geom || !parts || i < 0 || i >= geom->partCount) return nullptr;
  const int64_t at = static_cast<int64_t>(geom->firstPart) + i;
  if (at < 0 || at >= partTableCount) {
    apLOG(apLOG_LEVEL_ERROR, "scene", "Geometry part %d lies outside the part table (%d records)",
          static_cast<int32_t>(at), partTableCount);
    return nullptr;
  }
  return &parts[at];
}

const scnSTREAM_SET *scnOBJ::PartStreams(int32_t i, bool useOverride) const {
  const scnPART *p = Part(i);
  if (!p) return nullptr;
  if (useOverride && instParts) {
    const scnSTREAM_SET *o = instParts[geom->firstPart + i].streams;
    if (o) return o;
  }
  return p->streams;
}

void scnOBJ::AddGeometryCounts(scnGEOMETRY_COUNTS &counts) const {
  counts.parts = geom ? geom->partCount : 0;
  if (!geom) return;
  for (int32_t i = 0; i < geom->partCount; ++i) {
    const scnPART *p = Part(i);
    if (!p) continue;
    counts.triangles += p->triangleCount;
    counts.vertices += p->vertexCount;
  }
}

// Parts without a position stream (or with one shorter than their vertex
// count) add nothing rather than reading past their data.
void scnOBJ::ComputeLocalBounds(m3dBOX &box) const {
  if ((flags & scnOBJ_NO_GEOMETRY) || !geom) return;
  box.bll = m3dV{2000000.0f, 2000000.0f, 2000000.0f};
  box.fur = m3dV{-2000000.0f, -2000000.0f, -2000000.0f};
  for (int32_t i = 0; i < geom->partCount; ++i) {
    const scnPART *p = Part(i);
    const scnSTREAM_SET *set = PartStreams(i, true);
    if (!p || !set) continue;
    m3dV pos;
    for (int32_t v = 0; v < p->vertexCount; ++v)
      if (scnReadPosition(*set, *p, v, pos)) Grow(box, pos);
  }
  box.Expand(0.01f);
}

m3dTRIANGLE_ARRAY *scnOBJ::BuildTriangleList() const {
  auto *list = new m3dTRIANGLE_ARRAY;
  scnGEOMETRY_COUNTS counts;
  AddGeometryCounts(counts);
  list->Resize(counts.triangles + 1);
  int32_t written = 0;
  for (int32_t i = 0; geom && i < geom->partCount; ++i) {
    const scnPART *p = Part(i);
    const scnSTREAM_SET *set = PartStreams(i, true);
    if (!p || !set) continue;
    const scnSTREAM &tris = set->streams[5];
    for (int32_t t = 0; t < p->triangleCount; ++t) {
      const int64_t at = set->baseOffset[5] + (static_cast<int64_t>(p->firstTriangle) + t) * 6;
      if (!tris.data || at < 0 || at + 6 > tris.bytes) break;
      uint16_t idx[3];
      std::memcpy(idx, tris.data + at, 6);
      m3dTRIANGLE_ARRAY::TRIANGLE tri;
      bool ok = true;
      for (int c = 0; c < 3 && ok; ++c) ok = scnReadPosition(*set, *p, int32_t(idx[c]) - p->firstVertex, tri.corner[c]);
      if (ok) list->Set(written++, tri);
    }
  }
  list->Finish(written);
  return list;
}

int32_t scnOBJ::CompareGeometry(const scnOBJ &other, float step) const {
  const int32_t na = geom ? geom->partCount : 0, nb = other.geom ? other.geom->partCount : 0;
  if (na != nb) return na < nb ? -1 : 1;
  const double inv = 1.0 / static_cast<double>(step);
  for (int32_t i = 0; i < na; ++i) {
    const scnPART *pa = Part(i), *pb = other.Part(i);
    if (!pa || !pb) {
      if (pa != pb) return pa ? 1 : -1;
      continue;
    }
    if (pa->vertexCount != pb->vertexCount) return pa->vertexCount < pb->vertexCount ? -1 : 1;
    const scnSTREAM_SET *sa = pa->streams, *sb = pb->streams;
    if (!sa || !sb) {
      if (sa != sb) return sa ? 1 : -1;
      continue;
    }
    const bool ca = sa->flags & scnSTREAMS_COMPRESSED, cb = sb->flags & scnSTREAMS_COMPRESSED;
    if (ca != cb) return ca ? 1 : -1;
    const scnSTREAM *posA = PositionStream(*sa), *posB = PositionStream(*sb);
    if (!posA || !posB) {
      if (posA != posB) return posA ? 1 : -1;
      continue;
    }
    // Every component of every vertex is compared, through each stream's stride.
    for (int32_t v = 0; v < pa->vertexCount; ++v) {
      const int32_t size = ca ? 6 : 12;
      const uint8_t *ra = VertexRecord(*sa, *posA, *pa, v, size), *rb = VertexRecord(*sb, *posB, *pb, v, size);
      if (!ra || !rb) {
        if (ra != rb) return ra ? 1 : -1;
        break;
      }
      if (ca) {
        const int r = std::memcmp(ra, rb, 6);
        if (r != 0) return r < 0 ? -1 : 1;
        continue;
      }
      float fa[3], fb[3];
      std::memcpy(fa, ra, 12);
      std::memcpy(fb, rb, 12);
      for (int c = 0; c < 3; ++c) {
        const double qa = RoundHalfAway(fa[c] * inv), qb = RoundHalfAway(fb[c] * inv);
        if (qa != qb) return qa < qb ? -1 : 1;
      }
    }
  }
  return 0;
}

void scnTreeBounds(const scnNODE *nodes, int32_t nodeCount, int32_t root, m3dBOX &box, const m3dMATRIX *transforms,
                   int32_t transformCount, const m3dMATRIX *matrix) {
  auto valid = [&](int32_t i) { return i >= 0 && i < nodeCount; };
  if (!nodes || !valid(root)) return;
  int32_t node = root;
  // A well-formed tree visits each node once; more steps mean a broken ring.
  for (int64_t steps = 0; steps <= 2 * static_cast<int64_t>(nodeCount); ++steps) {
    const scnNODE &n = nodes[node];
    if (n.box) {
      Merge(box, *n.box);
    } else if (n.boxIndex != -1) {
      m3dV p = n.position;
      if (transforms && n.transformIndex >= 0 && n.transformIndex < transformCount)
        p = transforms[n.transformIndex].GetTranslation();
      if (matrix) p = matrix->TransformPoint(p);
      m3dBOX b;
      b.bll = b.fur = p;
      b.Expand(0.01f);
      Merge(box, b);
    }
    if (n.firstChild != -1) {
      if (!valid(n.firstChild)) break;
      node = n.firstChild;
      continue;
    }
    // Climb until a sibling is left to visit.
    int32_t at = node;
    for (;;) {
      if (at == root) return;
      const scnNODE &c = nodes[at];
      if (!valid(c.parent)) {
        apLOG(apLOG_LEVEL_ERROR, "scene", "Scene node %d has no valid parent", at);
        return;
      }
      if (c.nextSibling != -1 && c.nextSibling != nodes[c.parent].firstChild) {
        if (!valid(c.nextSibling)) return;
        node = c.nextSibling;
        break;
      }
      at = c.parent;
    }
  }
  apLOG(apLOG_LEVEL_ERROR, "scene", "Scene node tree under %d does not close; bounds walk stopped", root);
}
