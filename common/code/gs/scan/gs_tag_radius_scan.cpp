// Tagged-object radius scan. The scratch lists are per thread and reused, so
// a scan allocates only when a list grows past anything it held before.
#include "gs/scan/gs_tag_radius_scan.h"

#include <cstring>

#include "common/ds/ds_deferred_call.h"
#include "common/ds/ds_sort.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_system.h"

namespace {

struct HIT {
  float distSq;
  kvlOBJECT *object;
};

dsARRAY<kvlOBJECT *> &CandidateScratch() {
  thread_local dsARRAY<kvlOBJECT *> list;
  return list;
}

dsARRAY<HIT> &HitScratch() {
  thread_local dsARRAY<HIT> list;
  return list;
}

}  // namespace

bool gsTagRadiusQuery(const gsTAG_SCAN_WORLD &world, kvlOBJECT *origin, const dsSTRING &tag, float radius,
                      dsARRAY<kvlOBJECT *> &out) {
  out.Clear();
  m3dV center;
  if (!origin || origin->IsDisposed() || !world.GetOriginPosition(origin, center)) return false;

  dsARRAY<kvlOBJECT *> &candidates = CandidateScratch();
  candidates.Clear();
  world.CollectTagged(tag, candidates);

  // A candidate without a position is skipped outright: a stand-in distance
  // just past the radius is not enough, as at large radii adding a tiny
  // margin to a float changes nothing and the candidate would pass.
  const float radiusSq = radius * radius;
  dsARRAY<HIT> &hits = HitScratch();
  hits.Clear();
  for (int32_t i = 0; i < candidates.Length(); ++i) {
    kvlOBJECT *c = candidates[i];
    m3dV p;
    if (!c || !world.GetPosition(c, p)) continue;
    const float dx = p.x - center.x, dy = p.y - center.y, dz = p.z - center.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 <= radiusSq) hits.Add(HIT{d2, c});
  }
  dsSort(hits.begin(), hits.end(), [](const HIT &a, const HIT &b) { return a.distSq < b.distSq; });
  out.Reserve(hits.Length());
  for (int32_t i = 0; i < hits.Length(); ++i) out.Add(hits[i].object);
  candidates.Clear();
  return true;
}

gsTAG_RADIUS_SCAN::gsTAG_RADIUS_SCAN(const kvlOBJ_REF &requester, const kvlOBJ_REF &origin, const dsSTRING &tag,
                                     float radius)
    : requester_(requester), origin_(origin), tag_(tag), radius_(radius) {}

void gsTAG_RADIUS_SCAN::Run(const gsTAG_SCAN_WORLD &world, dsDEFERRED_CALL_QUEUE &queue, uint32_t stamp) {
  if (!active_) return;
  dsARRAY<kvlOBJECT *> found;
  gsTagRadiusQuery(world, origin_.Get(), tag_, radius_, found);

  // Raw pointers cross threads here: script reference counts are not atomic,
  // so references are only taken when the call runs on the script thread.
  dsDEFERRED_CALL_WRITER w;
  gsTAG_RADIUS_SCAN *self = this;
  queue.BeginCall(w, [](dsDEFERRED_CALL_READER &r, int32_t) {
    gsTAG_RADIUS_SCAN *scan = nullptr;
    uint32_t stamp = 0;
    int32_t count = 0;
    if (!r.ReadValue(scan) || !r.ReadValue(stamp) || !r.ReadValue(count) || !scan || count < 0) return;
    const void *objects = count ? r.Read(count * int32_t(sizeof(kvlOBJECT *))) : nullptr;
    if (count && !objects) return;
    scan->Deliver(static_cast<const kvlOBJECT *const *>(objects), count, stamp);
  });
  w.WriteValue(self);
  w.WriteValue(stamp);
  w.WriteValue(found.Length());
  if (found.Length()) w.Write(found.begin(), found.Length() * int32_t(sizeof(kvlOBJECT *)));
  w.End();
  active_ = false;
}

void gsTAG_RADIUS_SCAN::Deliver(const kvlOBJECT *const *objects, int32_t count, uint32_t stamp) {
  pending_ = 0;
  results_.Clear();
  if (requester_.IsDead()) return;  // a disposed requester receives nothing
  delivered_ = true;
  stamp_ = stamp;
  for (int32_t i = 0; i < count; ++i) {
    kvlOBJECT *o = nullptr;
    std::memcpy(&o, &objects[i], sizeof(o));
    results_.Add(kvlObjRefMake(o));
  }
}

kvlOBJ_REF gsTAG_RADIUS_SCAN::GetResults() const {
  kvlTYPE_INFO objectType;
  kvlSYSTEM *system = kvlGetSystem();
  objectType.InitClass(system ? system->GetObjectClass() : nullptr);
  kvlOBJ_REF array = kvlArrayCreateOfType(objectType);
  kvlARRAY *a = kvlArrayFromRef(array);
  if (!a) return array;
  for (int32_t i = 0; i < results_.Length(); ++i) {
    kvlVAL v;
    v.SetObjRef(results_[i]);
    a->Append(v);
  }
  return array;
}
