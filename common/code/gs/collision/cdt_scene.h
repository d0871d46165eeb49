// The collision side that script queries see: a hit record, a query filter,
// and the smallest scene interface the queries cast through. Until the scene
// and physics modules provide the real scene, a stand-in world of boxes and
// spheres (cdt_standin_world.h) answers behind the same interface.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/m3d_v.h"
#include "gs/scene/cdt_info.h"
#include "kvl/runtime/kvl_object.h"

// Filter flags the casts understand.
constexpr uint32_t cdtREFINE_FIRST_HIT = 0x2;      // stop at the first hit
constexpr uint32_t cdtREFINE_NO_STATIC = 0x10;     // skip the static phase
constexpr uint32_t cdtREFINE_HIT_LIMIT = 0x20;     // a hit limit is set: report nearest first
constexpr uint32_t cdtREFINE_NO_INSTANCES = 0x80;  // skip the instance phase
constexpr uint32_t cdtREFINE_COLLECT = 0x800;      // report every instance hit to AcceptAny

// Every static category of the scene (bits 0 to 12 without 6 and 8).
constexpr uint32_t cdtSTATIC_CATEGORIES = 0x1ebf;
// The two categories that are not fixed bits; allocated once at first use.
uint32_t cdtCategoryOnCamera();
uint32_t cdtCategoryOnAbilityProjectile();

// The shared set of up to 32 layers behind a CdtLayers object; filters that
// use the layers hold a counted reference, so later changes reach them.
struct cdtLAYER_SET {
  std::atomic<int64_t> refs{1};
  uint64_t mask = 0;
  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
};

class cdtSCENE;

/*
  cdtREFINE: a query filter. The category mask selects the shape categories a
  query sees; layer bits (or the shared layer set) select instances; the
  ignore list holds instances (by index) the query skips.
*/
class cdtREFINE {
public:
  cdtREFINE() = default;
  cdtREFINE(uint32_t flags, uint32_t layerBits, uint32_t categoryMask, int32_t ownerInst)
      : flags(flags), layerBits(layerBits), stateObjUsrIncl(categoryMask), ownerInst(ownerInst) {}
  cdtREFINE(const cdtREFINE &other);
  cdtREFINE &operator=(const cdtREFINE &other);
  virtual ~cdtREFINE();

  // Back to the state of a new filter (no layers, no categories, nothing ignored).
  virtual void Reset();
  // Whether an instance of the scene passes the filter's layer and ignore tests.
  virtual bool AcceptInst(const cdtSCENE &scene, int32_t inst) const;
  // Called with every instance hit when collecting; false stops the cast.
  virtual bool AcceptAny(const cdtINFO &) { return true; }
  // Whether a shape's categories pass the category mask.
  bool AcceptCategories(uint32_t categories) const { return (categories & stateObjUsrIncl) != 0; }

  // Null when the filter can run a query, else why not.
  const char *Validate() const;
  // A limit >= 0 also sets cdtREFINE_HIT_LIMIT; a negative one clears it.
  void SetHitLimit(int32_t limit);
  // Holds the set (counted), releasing the previous one; null releases only.
  void SetLayerSet(cdtLAYER_SET *set);
  cdtLAYER_SET *GetLayerSet() const { return layerSet; }

  uint32_t flags = 0;
  uint32_t layerBits = 0;
  uint32_t stateObjUsrIncl = 0;  // category mask
  int32_t ownerInst = -1;
  int32_t hitLimit = -1;
  uint32_t layerIndexMask = 0xffffffffu;
  dsARRAY<int32_t> ignore;  // instance indices the query skips

private:
  cdtLAYER_SET *layerSet = nullptr;
};

/*
  cdtSCENE: what the script queries ask of the scene. Instances carry a
  script object (their actor's), layer bits and bounds.
*/
class cdtSCENE {
public:
  virtual ~cdtSCENE() = default;

  // The nearest hit on the segment from -> to; false without one.
  virtual bool CastSegment(const m3dV &from, const m3dV &to, cdtREFINE &refine, cdtINFO &info) const = 0;
  // A sphere of the radius swept from -> to.
  virtual bool CastSweep(const m3dV &from, const m3dV &to, float radius, cdtREFINE &refine, cdtINFO &info) const = 0;
  // The ray cast with the filter flags' phases (static, then instances,
  // collecting with cdtREFINE_COLLECT).
  virtual bool CastRay(const m3dV &origin, const m3dV &unitDir, float length, cdtREFINE &refine,
                       cdtINFO &info) const = 0;
  // Instances whose bounds overlap the box, written to out (at most cap);
  // answers how many were written.
  virtual int32_t QueryBox(const m3dV &boxMin, const m3dV &boxMax, const cdtREFINE &refine, uint16_t *out,
                           int32_t cap) const = 0;
  // A sphere against one instance.
  virtual bool QuerySphere(int32_t inst, const m3dV &point, float radius, const cdtREFINE &refine,
                           cdtINFO &info) const = 0;

  virtual int32_t GetInstCount() const = 0;
  // Skip flags (0x08, 0x10), bounds, layer bits and the instance's script object.
  virtual uint32_t GetInstFlags(int32_t inst) const = 0;
  virtual void GetInstBounds(int32_t inst, m3dV &boxMin, m3dV &boxMax) const = 0;
  virtual uint32_t GetInstLayers(int32_t inst) const = 0;
  virtual kvlOBJ_REF GetInstObject(int32_t inst) const = 0;
  // The instance whose script object this is; -1 for none.
  int32_t FindInstOfObject(const kvlOBJECT *object) const;
  // The collision bounds of everything loaded.
  virtual void GetCollisionBox(m3dV &boxMin, m3dV &boxMax) const = 0;
};

// A sphere swept from along a unit dir over distance against an oriented box
// (axes as the rows of axes, centre, half sizes); the distance to contact, or
// false without one.
bool cdtSweepSphereObb(const m3dV &from, float radius, const m3dV &unitDir, float distance, const m3dV axes[3],
                       const m3dV &centre, const m3dV &halfSize, float &outDistance);

// The scene queries run against; null while none is loaded.
cdtSCENE *cdtGetScene();
void cdtSetScene(cdtSCENE *scene);
