// A stand-in scene of axis-aligned boxes and spheres, answering the script
// queries until the scene module provides the real one.
#pragma once

#include "gs/collision/cdt_scene.h"

class cdtSTANDIN_WORLD : public cdtSCENE {
public:
  // Static geometry: boxes seen by the static phase.
  int32_t AddStaticBox(const m3dV &boxMin, const m3dV &boxMax, uint32_t categories);
  // Instances: a sphere or a box with layer bits, flags and a script object.
  int32_t AddInstSphere(const m3dV &centre, float radius, uint32_t categories, uint32_t layers,
                        const kvlOBJ_REF &object = kvlOBJ_REF(), uint32_t flags = 0);
  int32_t AddInstBox(const m3dV &boxMin, const m3dV &boxMax, uint32_t categories, uint32_t layers,
                     const kvlOBJ_REF &object = kvlOBJ_REF(), uint32_t flags = 0);
  void Clear();

  bool CastSegment(const m3dV &from, const m3dV &to, cdtREFINE &refine, cdtINFO &info) const override;
  bool CastSweep(const m3dV &from, const m3dV &to, float radius, cdtREFINE &refine, cdtINFO &info) const override;
  bool CastRay(const m3dV &origin, const m3dV &unitDir, float length, cdtREFINE &refine,
               cdtINFO &info) const override;
  int32_t QueryBox(const m3dV &boxMin, const m3dV &boxMax, const cdtREFINE &refine, uint16_t *out,
                   int32_t cap) const override;
  bool QuerySphere(int32_t inst, const m3dV &point, float radius, const cdtREFINE &refine,
                   cdtINFO &info) const override;
  int32_t GetInstCount() const override { return insts.Length(); }
  uint32_t GetInstFlags(int32_t inst) const override;
  void GetInstBounds(int32_t inst, m3dV &boxMin, m3dV &boxMax) const override;
  uint32_t GetInstLayers(int32_t inst) const override;
  kvlOBJ_REF GetInstObject(int32_t inst) const override;
  void GetCollisionBox(m3dV &boxMin, m3dV &boxMax) const override;

  // Casts the scene answered since the last clear (for callers that count work).
  mutable std::atomic<int32_t> castCount{0};

private:
  struct SHAPE {
    bool sphere;
    m3dV a, b;  // box corners, or centre and (radius, 0, 0)
    uint32_t categories;
  };
  struct INST {
    SHAPE shape;
    uint32_t layers;
    uint32_t flags;
    kvlOBJ_REF object;
  };
  // The nearest hit of a sphere swept along origin + t dir, t in [0, length].
  static bool HitShape(const SHAPE &s, const m3dV &origin, const m3dV &dir, float length, float radius, float &t,
                       m3dV &normal);
  bool CastStatic(const m3dV &origin, const m3dV &dir, float length, float radius, const cdtREFINE &refine,
                  cdtINFO &info) const;
  bool CastInsts(const m3dV &origin, const m3dV &dir, float length, float radius, cdtREFINE &refine,
                 cdtINFO &info, bool collect) const;
  bool Sweep(const m3dV &from, const m3dV &to, float radius, cdtREFINE &refine, cdtINFO &info) const;

  dsARRAY<SHAPE> statics;
  dsARRAY<INST> insts;
};
