// The query filter and the current scene.
#include "gs/collision/cdt_scene.h"

#include <algorithm>
#include <cmath>

namespace {
cdtSCENE *g_scene = nullptr;

// The dynamic categories take the free bits above the fixed ones, once.
uint32_t AllocCategoryBit() {
  static std::atomic<uint32_t> next{13};
  return 1u << next.fetch_add(1);
}
}  // namespace

uint32_t cdtCategoryOnCamera() {
  static const uint32_t bit = AllocCategoryBit();
  return bit;
}
uint32_t cdtCategoryOnAbilityProjectile() {
  static const uint32_t bit = AllocCategoryBit();
  return bit;
}

cdtSCENE *cdtGetScene() { return g_scene; }
void cdtSetScene(cdtSCENE *scene) { g_scene = scene; }

cdtREFINE::cdtREFINE(const cdtREFINE &other) { *this = other; }

cdtREFINE &cdtREFINE::operator=(const cdtREFINE &other) {
  if (this == &other) return *this;
  flags = other.flags;
  layerBits = other.layerBits;
  stateObjUsrIncl = other.stateObjUsrIncl;
  ownerInst = other.ownerInst;
  hitLimit = other.hitLimit;
  layerIndexMask = other.layerIndexMask;
  ignore = other.ignore;
  SetLayerSet(other.layerSet);
  return *this;
}

cdtREFINE::~cdtREFINE() { SetLayerSet(nullptr); }

void cdtREFINE::Reset() {
  flags = layerBits = stateObjUsrIncl = 0;
  ownerInst = hitLimit = -1;
  layerIndexMask = 0xffffffffu;
  ignore.Clear();
  SetLayerSet(nullptr);
}

bool cdtREFINE::AcceptInst(const cdtSCENE &scene, int32_t inst) const {
  if (inst == ownerInst) return false;
  for (int32_t ignored : ignore)
    if (ignored == inst) return false;
  const uint32_t layers = scene.GetInstLayers(inst);
  if (layers & layerBits) return true;
  return layerSet && (layerSet->mask & layers) != 0;
}

const char *cdtREFINE::Validate() const {
  if (stateObjUsrIncl == 0)
    return "Refine must have at least one geometry type turned on (see stateObjUsrIncl for C++, cdtOn... for KVL)";
  return nullptr;
}

void cdtREFINE::SetHitLimit(int32_t limit) {
  hitLimit = limit;
  if (limit >= 0)
    flags |= cdtREFINE_HIT_LIMIT;
  else
    flags &= ~cdtREFINE_HIT_LIMIT;
}

void cdtREFINE::SetLayerSet(cdtLAYER_SET *set) {
  if (set) set->AddRef();
  if (layerSet) layerSet->Release();
  layerSet = set;
}

int32_t cdtSCENE::FindInstOfObject(const kvlOBJECT *object) const {
  if (!object) return -1;
  for (int32_t i = 0; i < GetInstCount(); ++i)
    if (GetInstObject(i).Get() == object) return i;
  return -1;
}

bool cdtSweepSphereObb(const m3dV &from, float radius, const m3dV &unitDir, float distance, const m3dV axes[3],
                       const m3dV &centre, const m3dV &halfSize, float &outDistance) {
  // In the box's frame the box is axis-aligned; the sweep is a ray against
  // the box grown by the radius.
  m3dV o, d;
  const m3dV rel = from - centre;
  for (int i = 0; i < 3; ++i) {
    m3dV axis = axes[i];
    if (!m3dVecNormalizeSafe(axis)) return false;
    o[i] = m3dDot(rel, axis);
    d[i] = m3dDot(unitDir, axis);
  }
  float tNear = 0.0f, tFar = distance;
  for (int i = 0; i < 3; ++i) {
    const float lo = -halfSize[i] - radius, hi = halfSize[i] + radius;
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo || o[i] > hi) return false;
      continue;
    }
    float t1 = (lo - o[i]) / d[i], t2 = (hi - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    tNear = std::max(tNear, t1);
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return false;
  }
  outDistance = tNear;
  return true;
}
