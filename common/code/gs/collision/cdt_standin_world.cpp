// The stand-in scene: slab and sphere tests, the two cast phases.
#include "gs/collision/cdt_standin_world.h"

#include <algorithm>
#include <cmath>

int32_t cdtSTANDIN_WORLD::AddStaticBox(const m3dV &boxMin, const m3dV &boxMax, uint32_t categories) {
  statics.Add(SHAPE{false, boxMin, boxMax, categories});
  return statics.Length() - 1;
}

int32_t cdtSTANDIN_WORLD::AddInstSphere(const m3dV &centre, float radius, uint32_t categories, uint32_t layers,
                                        const kvlOBJ_REF &object, uint32_t flags) {
  insts.Add(INST{SHAPE{true, centre, m3dV{radius, 0, 0}, categories}, layers, flags, object});
  return insts.Length() - 1;
}

int32_t cdtSTANDIN_WORLD::AddInstBox(const m3dV &boxMin, const m3dV &boxMax, uint32_t categories, uint32_t layers,
                                     const kvlOBJ_REF &object, uint32_t flags) {
  insts.Add(INST{SHAPE{false, boxMin, boxMax, categories}, layers, flags, object});
  return insts.Length() - 1;
}

void cdtSTANDIN_WORLD::Clear() {
  statics.Clear();
  insts.Clear();
  castCount = 0;
}

bool cdtSTANDIN_WORLD::HitShape(const SHAPE &s, const m3dV &origin, const m3dV &dir, float length, float radius,
                                float &t, m3dV &normal) {
  if (s.sphere) {
    const float r = s.b.x + radius;
    const m3dV f = origin - s.a;
    const float b = m3dDot(f, dir);
    const float c = m3dLengthSq(f) - r * r;
    if (c <= 0.0f) {
      t = 0.0f;  // starts inside
    } else {
      const float disc = b * b - c;
      if (disc < 0.0f || b > 0.0f) return false;
      t = -b - std::sqrt(disc);
    }
    if (t > length) return false;
    normal = origin + dir * t - s.a;
    if (!m3dVecNormalizeSafe(normal)) normal = m3dV{0, 1, 0};
    return true;
  }
  // The box grown by the radius: exact for rays, a close bound for sweeps.
  float tNear = 0.0f, tFar = length;
  int axisNear = -1;
  float signNear = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float lo = s.a[i] - radius, hi = s.b[i] + radius;
    if (std::fabs(dir[i]) < 1e-12f) {
      if (origin[i] < lo || origin[i] > hi) return false;
      continue;
    }
    float t1 = (lo - origin[i]) / dir[i], t2 = (hi - origin[i]) / dir[i];
    float sign = -1.0f;
    if (t1 > t2) {
      std::swap(t1, t2);
      sign = 1.0f;
    }
    if (t1 > tNear) {
      tNear = t1;
      axisNear = i;
      signNear = sign;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return false;
  }
  t = tNear;
  normal = m3dV{0, 1, 0};
  if (axisNear >= 0) {
    normal = m3dV{0, 0, 0};
    normal[axisNear] = signNear;
  }
  return true;
}

bool cdtSTANDIN_WORLD::CastStatic(const m3dV &origin, const m3dV &dir, float length, float radius,
                                  const cdtREFINE &refine, cdtINFO &info) const {
  bool hit = false;
  float best = length;
  for (int32_t i = 0; i < statics.Length(); ++i) {
    const SHAPE &s = statics[i];
    if (!refine.AcceptCategories(s.categories)) continue;
    float t;
    m3dV n;
    if (!HitShape(s, origin, dir, best, radius, t, n)) continue;
    if (hit && t >= best) continue;
    hit = true;
    best = t;
    info = cdtINFO{1, i, -1, s.categories, t, origin + dir * t, n};
    if (refine.flags & cdtREFINE_FIRST_HIT) break;
  }
  return hit;
}

bool cdtSTANDIN_WORLD::CastInsts(const m3dV &origin, const m3dV &dir, float length, float radius, cdtREFINE &refine,
                                 cdtINFO &info, bool collect) const {
  struct CANDIDATE {
    float t;
    int32_t inst;
    m3dV normal;
  };
  dsARRAY<CANDIDATE> found;
  for (int32_t i = 0; i < insts.Length(); ++i) {
    const INST &inst = insts[i];
    if (!refine.AcceptCategories(inst.shape.categories) || !refine.AcceptInst(*this, i)) continue;
    float t;
    m3dV n;
    if (HitShape(inst.shape, origin, dir, length, radius, t, n)) found.Add(CANDIDATE{t, i, n});
  }
  if (found.Length() == 0) return false;
  const auto toInfo = [&](const CANDIDATE &c) {
    return cdtINFO{1, c.inst, c.inst, insts[c.inst].shape.categories, c.t, origin + dir * c.t, c.normal};
  };
  if (collect) {
    if (refine.flags & cdtREFINE_HIT_LIMIT)
      std::stable_sort(found.begin(), found.end(), [](const CANDIDATE &a, const CANDIDATE &b) { return a.t < b.t; });
    for (const CANDIDATE &c : found)
      if (!refine.AcceptAny(toInfo(c))) break;
    return false;  // collected hits travel through AcceptAny, not the info
  }
  const CANDIDATE *best = &found[0];
  for (const CANDIDATE &c : found)
    if (c.t < best->t) best = &c;
  if (info.IsHit() && info.distance <= best->t) return false;
  info = toInfo(*best);
  return true;
}

bool cdtSTANDIN_WORLD::CastRay(const m3dV &origin, const m3dV &unitDir, float length, cdtREFINE &refine,
                               cdtINFO &info) const {
  ++castCount;
  info = cdtINFO{};
  float reach = length;
  bool hit = false;
  if (!(refine.flags & cdtREFINE_NO_STATIC) && CastStatic(origin, unitDir, reach, 0.0f, refine, info)) {
    hit = true;
    reach = info.distance;  // the static hit shortens the ray
    if (refine.flags & cdtREFINE_FIRST_HIT) return true;
  }
  if (!(refine.flags & cdtREFINE_NO_INSTANCES)) {
    const bool collect = (refine.flags & cdtREFINE_COLLECT) != 0;
    if (CastInsts(origin, unitDir, reach, 0.0f, refine, info, collect)) hit = true;
  }
  return hit;
}

bool cdtSTANDIN_WORLD::Sweep(const m3dV &from, const m3dV &to, float radius, cdtREFINE &refine,
                             cdtINFO &info) const {
  ++castCount;
  info = cdtINFO{};
  m3dV dir = to - from;
  const float length = m3dLength(dir);
  if (!m3dVecNormalizeSafe(dir)) return false;
  bool hit = false;
  float reach = length;
  if (!(refine.flags & cdtREFINE_NO_STATIC) && CastStatic(from, dir, reach, radius, refine, info)) {
    hit = true;
    reach = info.distance;
  }
  if (!(refine.flags & cdtREFINE_NO_INSTANCES) && CastInsts(from, dir, reach, radius, refine, info, false))
    hit = true;
  return hit;
}

bool cdtSTANDIN_WORLD::CastSegment(const m3dV &from, const m3dV &to, cdtREFINE &refine, cdtINFO &info) const {
  return Sweep(from, to, 0.0f, refine, info);
}

bool cdtSTANDIN_WORLD::CastSweep(const m3dV &from, const m3dV &to, float radius, cdtREFINE &refine,
                                 cdtINFO &info) const {
  return Sweep(from, to, radius, refine, info);
}

int32_t cdtSTANDIN_WORLD::QueryBox(const m3dV &boxMin, const m3dV &boxMax, const cdtREFINE &refine, uint16_t *out,
                                   int32_t cap) const {
  int32_t n = 0;
  for (int32_t i = 0; i < insts.Length() && i <= 0xffff && n < cap; ++i) {
    if (!refine.AcceptCategories(insts[i].shape.categories)) continue;
    m3dV lo, hi;
    GetInstBounds(i, lo, hi);
    if (lo.x > boxMax.x || hi.x < boxMin.x || lo.y > boxMax.y || hi.y < boxMin.y || lo.z > boxMax.z ||
        hi.z < boxMin.z)
      continue;
    out[n++] = static_cast<uint16_t>(i);
  }
  return n;
}

bool cdtSTANDIN_WORLD::QuerySphere(int32_t inst, const m3dV &point, float radius, const cdtREFINE &refine,
                                   cdtINFO &info) const {
  if (inst < 0 || inst >= insts.Length()) return false;
  const SHAPE &s = insts[inst].shape;
  if (!refine.AcceptCategories(s.categories)) return false;
  m3dV closest = point;
  if (s.sphere) {
    m3dV d = point - s.a;
    const float len = m3dLength(d);
    if (len > s.b.x + radius) return false;
    if (!m3dVecNormalizeSafe(d)) d = m3dV{0, 1, 0};
    closest = s.a + d * std::min(len, s.b.x);
    info = cdtINFO{1, inst, inst, s.categories, std::max(0.0f, len - s.b.x), closest, d};
    return true;
  }
  for (int i = 0; i < 3; ++i) closest[i] = std::clamp(point[i], s.a[i], s.b[i]);
  const float dist = m3dLength(point - closest);
  if (dist > radius) return false;
  m3dV n = point - closest;
  if (!m3dVecNormalizeSafe(n)) n = m3dV{0, 1, 0};
  info = cdtINFO{1, inst, inst, s.categories, dist, closest, n};
  return true;
}

uint32_t cdtSTANDIN_WORLD::GetInstFlags(int32_t inst) const {
  return inst >= 0 && inst < insts.Length() ? insts[inst].flags : 0x08;
}

void cdtSTANDIN_WORLD::GetInstBounds(int32_t inst, m3dV &boxMin, m3dV &boxMax) const {
  boxMin = boxMax = m3dV{0, 0, 0};
  if (inst < 0 || inst >= insts.Length()) return;
  const SHAPE &s = insts[inst].shape;
  if (s.sphere) {
    const m3dV r{s.b.x, s.b.x, s.b.x};
    boxMin = s.a - r;
    boxMax = s.a + r;
  } else {
    boxMin = s.a;
    boxMax = s.b;
  }
}

uint32_t cdtSTANDIN_WORLD::GetInstLayers(int32_t inst) const {
  return inst >= 0 && inst < insts.Length() ? insts[inst].layers : 0;
}

kvlOBJ_REF cdtSTANDIN_WORLD::GetInstObject(int32_t inst) const {
  return inst >= 0 && inst < insts.Length() ? insts[inst].object : kvlOBJ_REF();
}

void cdtSTANDIN_WORLD::GetCollisionBox(m3dV &boxMin, m3dV &boxMax) const {
  boxMin = m3dV{0, 0, 0};
  boxMax = m3dV{0, 0, 0};
  bool first = true;
  const auto grow = [&](const m3dV &lo, const m3dV &hi) {
    for (int i = 0; i < 3; ++i) {
      boxMin[i] = first ? lo[i] : std::min(boxMin[i], lo[i]);
      boxMax[i] = first ? hi[i] : std::max(boxMax[i], hi[i]);
    }
    first = false;
  };
  for (const SHAPE &s : statics) grow(s.a, s.b);
  for (int32_t i = 0; i < insts.Length(); ++i) {
    m3dV lo, hi;
    GetInstBounds(i, lo, hi);
    grow(lo, hi);
  }
}
