// The editable mesh: topology, selection, picking, edge splitting, face
// removal, export, drawing and the live-mesh list.
#include "gs/kvl/gs_kvl_lib_mesh.h"

#include <algorithm>
#include <cmath>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "engine/resources/desc/mesh/gs_mesh_desc.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

// The live meshes, in the order they were made. The render frame's
// debug-draw callback walks the list while scripts make and drop meshes, so
// the list has a lock of its own.
struct LIVE_MESHES {
  LIVE_MESHES() { osInitCriticalSection(&lock); }
  osCRITICAL_SECTION lock;
  dsARRAY<kvlMESH *> meshes;
};
LIVE_MESHES &Live() {
  static LIVE_MESHES live;
  return live;
}

std::atomic<int32_t> g_drawMode{0};


// Closest points of segments p1-q1 and p2-q2: parameters s and t.
void ClosestSegmentSegment(const m3dV &p1, const m3dV &q1, const m3dV &p2, const m3dV &q2, float &s, float &t) {
  const m3dV d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const float a = m3dDot(d1, d1), e = m3dDot(d2, d2), f = m3dDot(d2, r);
  s = t = 0.0f;
  if (a < 1e-12f && e < 1e-12f) return;
  if (a < 1e-12f) {
    t = std::clamp(f / e, 0.0f, 1.0f);
    return;
  }
  const float c = m3dDot(d1, r);
  if (e < 1e-12f) {
    s = std::clamp(-c / a, 0.0f, 1.0f);
    return;
  }
  const float b = m3dDot(d1, d2), denom = a * e - b * b;
  s = denom != 0.0f ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
  t = (b * s + f) / e;
  if (t < 0.0f) {
    t = 0.0f;
    s = std::clamp(-c / a, 0.0f, 1.0f);
  } else if (t > 1.0f) {
    t = 1.0f;
    s = std::clamp((b - c) / a, 0.0f, 1.0f);
  }
}

float PointSegmentDistance(const m3dV &p, const m3dV &a, const m3dV &b) {
  const m3dV ab = b - a;
  const float len = m3dLengthSq(ab);
  const float t = len < 1e-12f ? 0.0f : std::clamp(m3dDot(p - a, ab) / len, 0.0f, 1.0f);
  return m3dLength(p - (a + ab * t));
}

// Distance from p to the triangle (a, b, c) with unit normal n.
float PointTriangleDistance(const m3dV &p, const m3dV &a, const m3dV &b, const m3dV &c, const m3dV &n) {
  const float h = m3dDot(p - a, n);
  const m3dV q = p - n * h;
  const bool inside = m3dDot(m3dCross(b - a, q - a), n) >= 0.0f && m3dDot(m3dCross(c - b, q - b), n) >= 0.0f &&
                      m3dDot(m3dCross(a - c, q - c), n) >= 0.0f;
  if (inside) return std::fabs(h);
  return std::min({PointSegmentDistance(p, a, b), PointSegmentDistance(p, b, c), PointSegmentDistance(p, c, a)});
}

// Sorted-set operations.
void SortedInsert(dsARRAY<int32_t> &set, int32_t value) {
  int32_t *at = std::lower_bound(set.begin(), set.end(), value);
  if (at != set.end() && *at == value) return;
  set.Insert(int32_t(at - set.begin()), value);
}
void SortedRemove(dsARRAY<int32_t> &set, int32_t value) {
  int32_t *at = std::lower_bound(set.begin(), set.end(), value);
  if (at != set.end() && *at == value) set.RemoveAt(int32_t(at - set.begin()));
}
// Removes value and shifts every index above it down by one.
void RemoveAndShift(dsARRAY<int32_t> &set, int32_t value) {
  SortedRemove(set, value);
  for (int32_t &v : set)
    if (v > value) --v;
}

}  // namespace

// ---------------------------------------------------------------------------
// kvlMESH
// ---------------------------------------------------------------------------

kvlMESH::kvlMESH() {
  osInitCriticalSection(&lock);
  world.SetIdentity();
  osCRITICAL_SECTION_LOCK hold(&Live().lock);
  Live().meshes.Add(this);
}

kvlMESH::~kvlMESH() {
  {
    osCRITICAL_SECTION_LOCK hold(&Live().lock);
    dsARRAY<kvlMESH *> &list = Live().meshes;
    for (int32_t i = 0; i < list.Length(); ++i)
      if (list[i] == this) {
        list.RemoveAtFast(i);  // the last entry takes its place
        break;
      }
  }
  {
    osCRITICAL_SECTION_LOCK hold(&lock);
    vertices.Free();
    edges.Free();
    faces.Free();
    uvs.Free();
  }
  osDeleteCriticalSection(&lock);
}

int32_t kvlMESH::AddVert(const m3dV &position) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  vertices.Add(gsMESH_VERTEX{position});
  return vertices.Length() - 1;
}

int32_t kvlMESH::AddEdge(int32_t v1, int32_t v2) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  edges.Add(gsPOLY_EDGE{v1, v2});
  return edges.Length() - 1;
}

int32_t kvlMESH::AddFace(int32_t e1, int32_t e2, int32_t e3, int32_t uv1, int32_t uv2, int32_t uv3) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  faces.Add(gsMESH_FACE{e1, e2, e3, uv1, uv2, uv3});
  return faces.Length() - 1;
}

int32_t kvlMESH::AddUv(float u, float v) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  uvs.Add(gsMESH_UV{m3dV2{u, v}});
  return uvs.Length() - 1;
}

m3dMATRIX kvlMESH::Inverse() const {
  m3dMATRIX inverse;
  if (!world.Invert(inverse)) inverse.SetIdentity();
  return inverse;
}

m3dV kvlMESH::GetVertPos(int32_t index) const {
  if (index < 0 || index >= vertices.Length()) {
    gsKvlFail("kvlMESH::GetVertPos(): wrong vertex index: %d", index);
    return m3dV{0, 0, 0};
  }
  return world.TransformPoint(vertices[index].pos);
}

void kvlMESH::SetVertPos(int32_t index, const m3dV &worldPos) {
  if (index < 0 || index >= vertices.Length()) {
    gsKvlFail("kvlMESH::SetVertPos(): wrong vertex index: %d", index);
    return;
  }
  vertices[index].pos = Inverse().TransformPoint(worldPos);
}

bool kvlMESH::EdgeHas(int32_t edge, int32_t vertex) const {
  return edge >= 0 && edge < edges.Length() && (edges[edge].v1 == vertex || edges[edge].v2 == vertex);
}

int32_t kvlMESH::SharedVert(int32_t ea, int32_t eb) const {
  if (ea < 0 || ea >= edges.Length() || eb < 0 || eb >= edges.Length()) return -1;
  const gsPOLY_EDGE &a = edges[ea];
  if (EdgeHas(eb, a.v1)) return a.v1;
  if (EdgeHas(eb, a.v2)) return a.v2;
  return -1;
}

bool kvlMESH::GetFaceCorners(int32_t face, int32_t corners[3]) const {
  if (face < 0 || face >= faces.Length()) return false;
  const gsMESH_FACE &f = faces[face];
  corners[0] = SharedVert(f.e3, f.e1);
  corners[1] = SharedVert(f.e1, f.e2);
  corners[2] = SharedVert(f.e2, f.e3);
  for (int k = 0; k < 3; ++k)
    if (corners[k] < 0 || corners[k] >= vertices.Length()) return false;
  return corners[0] != corners[1] && corners[1] != corners[2] && corners[0] != corners[2];
}

int32_t kvlMESH::FindEdge(int32_t va, int32_t vb) const {
  if (va < 0 || va >= vertices.Length() || vb < 0 || vb >= vertices.Length()) return -1;
  for (int32_t i = 0; i < edges.Length(); ++i)
    if ((edges[i].v1 == va && edges[i].v2 == vb) || (edges[i].v1 == vb && edges[i].v2 == va)) return i;
  return -1;
}

void kvlMESH::GetEdgeVerts(int32_t edge, dsARRAY<int32_t> &out) const {
  out.Clear();
  if (edge < 0 || edge >= edges.Length()) return;
  out.Add(edges[edge].v1);
  out.Add(edges[edge].v2);
}

void kvlMESH::GetVertEdges(int32_t vertex, dsARRAY<int32_t> &out) const {
  out.Clear();
  if (vertex < 0 || vertex >= vertices.Length()) return;
  for (int32_t i = 0; i < edges.Length(); ++i)
    if (EdgeHas(i, vertex)) out.Add(i);
}

void kvlMESH::GetFaceEdges(int32_t face, dsARRAY<int32_t> &out) const {
  out.Clear();
  if (face < 0 || face >= faces.Length()) return;
  out.Add(faces[face].e1);
  out.Add(faces[face].e2);
  out.Add(faces[face].e3);
}

void kvlMESH::GetFaceVerts(int32_t face, dsARRAY<int32_t> &out) const {
  out.Clear();
  if (face < 0 || face >= faces.Length()) return;
  const gsMESH_FACE &f = faces[face];
  for (int32_t e : {f.e1, f.e2, f.e3}) {
    if (e < 0 || e >= edges.Length()) continue;
    SortedInsert(out, edges[e].v1);
    SortedInsert(out, edges[e].v2);
  }
}

m3dV kvlMESH::GetFaceNormal(int32_t face) const {
  int32_t c[3];
  if (!GetFaceCorners(face, c)) return m3dV{0, 1, 0};
  const m3dV a = world.TransformPoint(vertices[c[0]].pos), b = world.TransformPoint(vertices[c[1]].pos),
             d = world.TransformPoint(vertices[c[2]].pos);
  m3dV n = m3dCross(b - a, d - b);
  if (m3dLengthSq(n) < 1e-12f) return m3dV{0, 1, 0};
  m3dVecNormalizeSafe(n);
  return n;
}

void kvlMESH::Select(KIND kind, int32_t index) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  const int32_t count = kind == VERTS ? vertices.Length() : kind == EDGES ? edges.Length() : faces.Length();
  if (index >= 0 && index < count) SortedInsert(selected[kind], index);
}

void kvlMESH::Deselect(KIND kind, int32_t index) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  SortedRemove(selected[kind], index);
}

void kvlMESH::ClearSelection(KIND kind) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  selected[kind].Clear();
}

int32_t kvlMESH::PickVert(const m3dV &origin, const m3dV &dir, float distance, float radius) const {
  const m3dMATRIX inverse = Inverse();
  const m3dV o = inverse.TransformPoint(origin), d = inverse.TransformDir(dir);
  const float a = m3dDot(d, d);
  if (a < 1e-12f) return -1;
  int32_t best = -1;
  float bestSq = 0.0f;
  for (int32_t i = 0; i < vertices.Length(); ++i) {
    const m3dV &centre = vertices[i].pos;
    const m3dV f = o - centre;
    const float b = m3dDot(f, d), c = m3dDot(f, f) - radius * radius;
    if (c <= 0.0f) continue;  // a ray starting inside the sphere does not count
    const float disc = b * b - a * c;
    if (disc < 0.0f) continue;
    const float root = std::sqrt(disc);
    float t = (-b - root) / a;
    if (t < 0.0f) t = (-b + root) / a;
    if (t < 0.0f) continue;
    const m3dV h = o + d * t;
    if (m3dLength(h - o) > distance) continue;
    const float sq = m3dDistSq(centre, h);
    if (best < 0 || sq < bestSq) {
      best = i;
      bestSq = sq;
    }
  }
  return best;
}

kvlEDGE_SECTION_INFO kvlMESH::PickEdge(const kvlOBJ_REF &owner, const m3dV &origin, const m3dV &dir, float length,
                                       float radius) const {
  kvlEDGE_SECTION_INFO out;
  const m3dMATRIX inverse = Inverse();
  const m3dV start = inverse.TransformPoint(origin), end = inverse.TransformPoint(origin + dir * length);
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < edges.Length(); ++i) {
    const gsPOLY_EDGE &e = edges[i];
    if (e.v1 < 0 || e.v1 >= vertices.Length() || e.v2 < 0 || e.v2 >= vertices.Length()) continue;
    const m3dV &v1 = vertices[e.v1].pos, &v2 = vertices[e.v2].pos;
    float s, t;
    ClosestSegmentSegment(v1, v2, start, end, s, t);
    const m3dV q = v1 + (v2 - v1) * s;
    const float distance = m3dLength(q - (start + (end - start) * t));
    if (distance >= radius || (out.index >= 0 && distance >= bestDistance)) continue;
    bestDistance = distance;
    out.mesh = owner;
    out.index = i;
    const float edgeLength = m3dLength(v2 - v1);
    out.pos = edgeLength < 1e-6f ? 0.0f : m3dLength(q - v1) / edgeLength;
  }
  return out;
}

int32_t kvlMESH::PickFace(const m3dV &origin, const m3dV &dir, float length, bool cullBack, float tolerance) const {
  const m3dMATRIX inverse = Inverse();
  const m3dV start = inverse.TransformPoint(origin), end = inverse.TransformPoint(origin + dir * length);
  const m3dV s = end - start;
  int32_t best = -1;
  float bestDistance = 0.0f, bestCrossing = 0.0f;
  for (int32_t i = 0; i < faces.Length(); ++i) {
    int32_t c[3];
    if (!GetFaceCorners(i, c)) continue;
    const m3dV &a = vertices[c[0]].pos, &b = vertices[c[1]].pos, &d = vertices[c[2]].pos;
    m3dV n = m3dCross(b - a, d - b);
    if (m3dLengthSq(n) < 1e-12f) continue;
    m3dVecNormalizeSafe(n);
    if (cullBack && m3dDot(n, s) < 0.0f) continue;
    const float hb = m3dDot(start - a, n), hc = m3dDot(end - a, n);
    if ((hb > tolerance && hc > tolerance) || (hb < -0.05f && hc < -0.05f)) continue;
    float distance = -1.0f, crossing = 0.0f;
    if ((hb >= 0.0f) != (hc >= 0.0f) && hb != hc) {
      const float t = hb / (hb - hc);
      const m3dV p = start + s * t;
      if (PointTriangleDistance(p, a, b, d, n) < 1e-6f) {
        distance = 0.0f;
        crossing = m3dLength(p - start);
      }
    }
    if (distance < 0.0f) {
      float nearest = std::min(PointTriangleDistance(start, a, b, d, n), PointTriangleDistance(end, a, b, d, n));
      for (const auto &side : {std::pair{a, b}, {b, d}, {d, a}}) {
        float ps, pt;
        ClosestSegmentSegment(side.first, side.second, start, end, ps, pt);
        nearest = std::min(nearest, m3dLength(side.first + (side.second - side.first) * ps - (start + s * pt)));
      }
      if (nearest >= tolerance) continue;
      distance = nearest;
    }
    const bool better = best < 0 || distance < bestDistance ||
                        (distance < 1e-6f && bestDistance < 1e-6f && crossing < bestCrossing);
    if (better) {
      best = i;
      bestDistance = distance;
      bestCrossing = crossing;
    }
  }
  return best;
}

void kvlMESH::SplitFace(int32_t face, int32_t slot, int32_t splitEdge, int32_t ea, int32_t eb, int32_t newVert,
                        float pos) {
  const gsMESH_FACE f = faces[face];
  const int32_t edgeAt[3] = {f.e1, f.e2, f.e3};
  const int32_t uvAt[3] = {f.uv1, f.uv2, f.uv3};
  const int32_t prev = edgeAt[(slot + 2) % 3], next = edgeAt[(slot + 1) % 3];
  const int32_t P = SharedVert(prev, splitEdge), O = SharedVert(next, prev);
  const int32_t diag = AddEdge(O, newVert);
  const gsPOLY_EDGE split = edges[splitEdge];
  const bool nearIsA = EdgeHas(prev, split.v1);
  const int32_t nearHalf = nearIsA ? ea : eb, farHalf = nearIsA ? eb : ea;
  const int32_t uvP = uvAt[slot], uvQ = uvAt[(slot + 1) % 3], uvO = uvAt[(slot + 2) % 3];
  int32_t newUv = -1;
  if (uvP >= 0 && uvP < uvs.Length() && uvQ >= 0 && uvQ < uvs.Length()) {
    const float x = P == split.v2 ? 1.0f - pos : pos;
    const m3dV2 a = uvs[uvP].uv, b = uvs[uvQ].uv;
    newUv = AddUv((1.0f - x) * a.x + x * b.x, (1.0f - x) * a.y + x * b.y);
  }
  AddFace(prev, nearHalf, diag, uvO, uvP, newUv);
  AddFace(diag, farHalf, next, uvO, newUv, uvQ);
}

int32_t kvlMESH::SplitEdge(const kvlOBJ_REF &owner, const kvlEDGE_SECTION_INFO &section) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  if (section.mesh.IsDead() || section.mesh.Get() != owner.Get() || section.index < 0 ||
      section.index >= edges.Length())
    return -1;
  const int32_t edge = section.index;
  const gsPOLY_EDGE split = edges[edge];
  if (split.v1 < 0 || split.v1 >= vertices.Length() || split.v2 < 0 || split.v2 >= vertices.Length()) return -1;
  const m3dV &v1 = vertices[split.v1].pos, &v2 = vertices[split.v2].pos;
  const m3dV p = v1 + (v2 - v1) * section.pos;
  dsARRAY<int32_t> using_, slots;
  for (int32_t i = 0; i < faces.Length(); ++i) {
    const gsMESH_FACE &f = faces[i];
    const int32_t slot = f.e1 == edge ? 0 : f.e2 == edge ? 1 : f.e3 == edge ? 2 : -1;
    if (slot < 0) continue;
    using_.Add(i);
    slots.Add(slot);
  }
  const int32_t n = AddVert(p);
  const int32_t ea = AddEdge(split.v1, n), eb = AddEdge(n, split.v2);
  for (int32_t i = 0; i < using_.Length(); ++i) SplitFace(using_[i], slots[i], edge, ea, eb, n, section.pos);
  if (using_.Length() == 0) {
    RemoveEdge(edge);
  } else {
    for (int32_t i = using_.Length() - 1; i >= 0; --i) RemoveFace(using_[i]);  // highest first
  }
  // Removing the old edge shifts the indices above it, the new vertex's too
  // if a removal took vertices; the new vertex is never removed (its halves use it).
  return n;
}

void kvlMESH::RemoveEdge(int32_t edge) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  if (edge < 0 || edge >= edges.Length()) return;
  RemoveAndShift(selected[EDGES], edge);
  for (gsMESH_FACE &f : faces)
    for (int32_t *e : {&f.e1, &f.e2, &f.e3})
      if (*e > edge) --*e;
  edges.RemoveAt(edge);
}

void kvlMESH::RemoveFace(int32_t face) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  if (face < 0 || face >= faces.Length()) return;
  const gsMESH_FACE removed = faces[face];
  faces.RemoveAt(face);
  RemoveAndShift(selected[FACES], face);
  const auto edgeUsed = [&](int32_t e) {
    for (const gsMESH_FACE &f : faces)
      if (f.e1 == e || f.e2 == e || f.e3 == e) return true;
    return false;
  };
  const auto uvUsed = [&](int32_t uv) {
    for (const gsMESH_FACE &f : faces)
      if (f.uv1 == uv || f.uv2 == uv || f.uv3 == uv) return true;
    return false;
  };
  dsARRAY<int32_t> deadEdges, deadUvs, candidates;
  for (int32_t e : {removed.e1, removed.e2, removed.e3}) {
    if (e < 0 || e >= edges.Length() || edgeUsed(e)) continue;
    SortedInsert(deadEdges, e);
    SortedInsert(candidates, edges[e].v1);
    SortedInsert(candidates, edges[e].v2);
  }
  for (int32_t uv : {removed.uv1, removed.uv2, removed.uv3})
    if (uv >= 0 && uv < uvs.Length() && !uvUsed(uv)) SortedInsert(deadUvs, uv);
  for (int32_t i = deadEdges.Length() - 1; i >= 0; --i) RemoveEdge(deadEdges[i]);
  for (int32_t i = deadUvs.Length() - 1; i >= 0; --i) {
    const int32_t uv = deadUvs[i];
    uvs.RemoveAt(uv);
    for (gsMESH_FACE &f : faces)
      for (int32_t *u : {&f.uv1, &f.uv2, &f.uv3})
        if (*u > uv) --*u;
  }
  for (int32_t i = candidates.Length() - 1; i >= 0; --i) {
    const int32_t v = candidates[i];
    if (v < 0 || v >= vertices.Length()) continue;
    bool used = false;
    for (const gsPOLY_EDGE &e : edges) used = used || e.v1 == v || e.v2 == v;
    if (used) continue;
    vertices.RemoveAt(v);
    RemoveAndShift(selected[VERTS], v);
    for (gsPOLY_EDGE &e : edges) {
      if (e.v1 > v) --e.v1;
      if (e.v2 > v) --e.v2;
    }
  }
}

void kvlMESH::SetTransform(const char *transform, const m3dMATRIX &matrix) {
  transformName = transform ? transform : "";
  world = matrix;
  hasTransform = true;
}

kvlMESH *kvlMESH::MakeClone() const {
  kvlMESH *copy = new kvlMESH;
  // The edge colour is shared and the second width kept; the face colour,
  // texture coordinates and selections start empty.
  copy->selectionColor = selectionColor;
  copy->userFloat = userFloat;
  copy->vertices = vertices;
  copy->edges = edges;
  copy->faces = faces;
  copy->name = dsSTRING::Format("%s_clone", name.CStr());
  copy->SetTransform(copy->name.CStr(), world);
  return copy;
}

void kvlMESH::ApplyDesc(const Mesh &desc) {
  osCRITICAL_SECTION_LOCK hold(&lock);
  vertices = desc.vertices;
  edges = desc.edges;
  faces = desc.faces;
  uvs = desc.uvs;
  texture = desc.texture;
  const int32_t counts[3] = {vertices.Length(), edges.Length(), faces.Length()};
  for (int32_t kind = 0; kind < 3; ++kind) {
    dsARRAY<int32_t> &set = selected[kind];
    while (set.Length() > 0 && set[set.Length() - 1] >= counts[kind]) set.RemoveAt(set.Length() - 1);
  }
}

void kvlMESH::ToPs(psSECTION &out) const {
  Mesh data;
  data.vertices = vertices;
  data.edges = edges;
  data.faces = faces;
  data.uvs = uvs;
  data.texture = texture;
  data.SavePs(out);
  // A mesh without a colour exports opaque white rather than reading through
  // a missing object.
  float argb[4] = {255, 255, 255, 255};
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  if (!mainColor.IsDead() && hooks.readColor) hooks.readColor(mainColor, argb);
  psSECTION color;
  color.Create();
  color.SetKeyValue("a", psMakeIntValue(int32_t(std::lround(argb[0]))));
  color.SetKeyValue("r", psMakeIntValue(int32_t(std::lround(argb[1]))));
  color.SetKeyValue("g", psMakeIntValue(int32_t(std::lround(argb[2]))));
  color.SetKeyValue("b", psMakeIntValue(int32_t(std::lround(argb[3]))));
  out.SetKeyValue("color", psVALUE::FromSection(color));
}

// ---------------------------------------------------------------------------
// Builders and drawing
// ---------------------------------------------------------------------------

void gsKvlMeshMakePlane(kvlMESH &mesh, float s) {
  osCRITICAL_SECTION_LOCK hold(&mesh.lock);
  for (const m3dV &v : {m3dV{-s, 0, s}, m3dV{s, 0, s}, m3dV{s, 0, -s}, m3dV{-s, 0, -s}}) mesh.AddVert(v);
  const int32_t e[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 3}};
  for (const auto &p : e) mesh.AddEdge(p[0], p[1]);
  mesh.AddFace(0, 4, 3);
  mesh.AddFace(1, 2, 4);
}

void gsKvlMeshMakeBox(kvlMESH &mesh, float s) {
  osCRITICAL_SECTION_LOCK hold(&mesh.lock);
  for (const m3dV &v : {m3dV{-s, s, s}, m3dV{s, s, s}, m3dV{s, s, -s}, m3dV{-s, s, -s}, m3dV{-s, -s, s},
                        m3dV{s, -s, s}, m3dV{s, -s, -s}, m3dV{-s, -s, -s}})
    mesh.AddVert(v);
  const int32_t e[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 3}, {0, 4}, {3, 4}, {3, 7}, {2, 7},
                          {2, 6}, {1, 6}, {1, 5}, {0, 5}, {7, 6}, {6, 5}, {5, 4}, {4, 7}, {6, 4}};
  for (const auto &p : e) mesh.AddEdge(p[0], p[1]);
  const int32_t f[][3] = {{0, 4, 3},  {1, 2, 4},  {3, 6, 5},  {7, 16, 6},  {2, 8, 7},   {9, 13, 8},
                          {1, 10, 9}, {11, 14, 10}, {0, 12, 11}, {5, 15, 12}, {13, 17, 16}, {14, 15, 17}};
  for (const auto &t : f) mesh.AddFace(t[0], t[1], t[2]);
}

void gsKvlMeshBuildDrawList(kvlMESH &mesh, gsKVL_MESH_DRAW_LIST &out) {
  osCRITICAL_SECTION_LOCK hold(&mesh.lock);
  const m3dMATRIX &w = mesh.GetWorld();
  out = gsKVL_MESH_DRAW_LIST();
  const dsARRAY<int32_t> &selectedFaces = mesh.Selection(kvlMESH::FACES);
  for (int32_t i = 0; i < mesh.faces.Length(); ++i) {
    int32_t c[3];
    if (!mesh.GetFaceCorners(i, c)) continue;
    const bool selected = std::binary_search(selectedFaces.begin(), selectedFaces.end(), i);
    const gsMESH_FACE &f = mesh.faces[i];
    const int32_t uv[3] = {f.uv1, f.uv2, f.uv3};
    for (int k = 0; k < 3; ++k) {
      const m3dV p = w.TransformPoint(mesh.vertices[c[k]].pos);
      if (selected) {
        out.selectedFaces.Add(p);
        continue;
      }
      const bool hasUv = uv[k] >= 0 && uv[k] < mesh.uvs.Length();
      out.faceVertices.Add(gsKVL_MESH_VERTEX{p, 0xffffffffu, hasUv ? mesh.uvs[uv[k]].uv.x : 0.0f,
                                             hasUv ? mesh.uvs[uv[k]].uv.y : 0.0f});
    }
  }
  // 16-bit indices while the corners fit; a bigger mesh gets 32-bit ones
  // rather than indices that wrap onto other corners.
  const int32_t corners = out.faceVertices.Length();
  out.wideIndices = corners > 0x10000;
  for (int32_t i = 0; i < corners; ++i) {
    if (out.wideIndices)
      out.indices32.Add(uint32_t(i));
    else
      out.indices16.Add(uint16_t(i));
  }
  const dsARRAY<int32_t> &selectedEdges = mesh.Selection(kvlMESH::EDGES);
  for (int32_t i = 0; i < mesh.edges.Length(); ++i) {
    const gsPOLY_EDGE &e = mesh.edges[i];
    if (e.v1 < 0 || e.v1 >= mesh.vertices.Length() || e.v2 < 0 || e.v2 >= mesh.vertices.Length()) continue;
    const m3dV a = w.TransformPoint(mesh.vertices[e.v1].pos), b = w.TransformPoint(mesh.vertices[e.v2].pos);
    out.wireframe.Add(a);
    out.wireframe.Add(b);
    if (std::binary_search(selectedEdges.begin(), selectedEdges.end(), i)) {
      out.selectedEdges.Add(a);
      out.selectedEdges.Add(b);
    }
  }
  for (int32_t v : mesh.Selection(kvlMESH::VERTS))
    if (v >= 0 && v < mesh.vertices.Length()) out.selectedVerts.Add(w.TransformPoint(mesh.vertices[v].pos));
}

void gsKvlSetMeshDrawMode(int32_t mode) { g_drawMode.store(mode); }
int32_t gsKvlMeshDrawMode() { return g_drawMode.load(); }

void gsKvlMeshDrawAll(gsKVL_MESH_DRAWER &drawer) {
  const int32_t mode = g_drawMode.load();
  if (mode == 0) return;
  osCRITICAL_SECTION_LOCK hold(&Live().lock);
  gsKVL_MESH_DRAW_LIST list;
  for (kvlMESH *mesh : Live().meshes) {
    osCRITICAL_SECTION_LOCK meshHold(&mesh->lock);  // scripts set the flag under it
    if (mode != 1 && !mesh->showInSelectiveMode) continue;
    gsKvlMeshBuildDrawList(*mesh, list);
    drawer.DrawMesh(*mesh, list);
  }
}

int32_t gsKvlLiveMeshCount() {
  osCRITICAL_SECTION_LOCK hold(&Live().lock);
  return Live().meshes.Length();
}
