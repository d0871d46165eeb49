// Box queries of the geometry code against Bullet's equivalents in the same
// run: ray against axis-aligned box (btRayAabb), box against box overlap
// (TestAabbAgainstAabb2) and oriented box against oriented box (our
// separating-axis test against btBoxBoxDetector, which also builds contacts).
// Each case sweeps fixed arrays so the loop, not one cached answer, is measured.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btTransform.h>
#include <cstdint>
#include <vector>

#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/bv/m3d_obb.h"

namespace {

constexpr int kCount = 1024;

// A small deterministic generator so both sides see identical data.
struct Lcg {
  uint32_t s = 12345u;
  float Next(float lo, float hi) {
    s = s * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
  }
};

struct Data {
  std::vector<m3dBOX> boxes;
  std::vector<m3dV> from, to;
  std::vector<m3dOBB> obbs;
  std::vector<btTransform> xforms;
  Data() {
    Lcg r;
    for (int i = 0; i < kCount; ++i) {
      m3dV c{r.Next(-10, 10), r.Next(-10, 10), r.Next(-10, 10)};
      m3dV s{r.Next(0.5f, 4), r.Next(0.5f, 4), r.Next(0.5f, 4)};
      m3dBOX b;
      b.FromCenterSize(c, s);
      boxes.push_back(b);
      from.push_back({r.Next(-20, 20), r.Next(-20, 20), r.Next(-20, 20)});
      to.push_back({r.Next(-20, 20), r.Next(-20, 20), r.Next(-20, 20)});
      m3dMATRIX m;
      m.SetRotationYDeg(r.Next(0, 360));
      m.RotateXDeg(r.Next(0, 360), 2);
      m.SetRow(3, c);
      m3dOBB o;
      o.FromMatrix(m, s.x, s.y, s.z);
      obbs.push_back(o);
      btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2],
                        m.m[2][2]);
      xforms.emplace_back(basis, btVector3(c.x, c.y, c.z));
    }
  }
};

const Data &Get() {
  static Data d;
  return d;
}

btVector3 Bt(const m3dV &v) { return btVector3(v.x, v.y, v.z); }

void BM_RayBox_m3d(benchmark::State &state) {
  const Data &d = Get();
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kCount; ++i) {
      const m3dV &o = d.from[i];
      m3dV dir = d.to[i] - o;
      float len = m3dLength(dir);
      float dist;
      // The direction need not be unit: the length limit is in world units.
      hits += d.boxes[i].RayCast(o, dir, len, nullptr, &dist) != 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RayBox_m3d);

void BM_RayBox_Bullet(benchmark::State &state) {
  const Data &d = Get();
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kCount; ++i) {
      btScalar param = 1;
      btVector3 normal;
      hits += btRayAabb(Bt(d.from[i]), Bt(d.to[i]), Bt(d.boxes[i].bll), Bt(d.boxes[i].fur), param, normal);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_RayBox_Bullet);

void BM_BoxBox_m3d(benchmark::State &state) {
  const Data &d = Get();
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kCount; ++i) hits += d.boxes[i].Intersects(d.boxes[(i * 7 + 3) % kCount]);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BoxBox_m3d);

void BM_BoxBox_Bullet(benchmark::State &state) {
  const Data &d = Get();
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kCount; ++i) {
      const m3dBOX &a = d.boxes[i], &b = d.boxes[(i * 7 + 3) % kCount];
      hits += TestAabbAgainstAabb2(Bt(a.bll), Bt(a.fur), Bt(b.bll), Bt(b.fur));
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_BoxBox_Bullet);

void BM_OBBOBB_m3d(benchmark::State &state) {
  const Data &d = Get();
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kCount; ++i) hits += d.obbs[i].Intersects(d.obbs[(i * 7 + 3) % kCount]);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_OBBOBB_m3d);

struct CountResult : btDiscreteCollisionDetectorInterface::Result {
  int contacts = 0;
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3 &, const btVector3 &, btScalar depth) override { contacts += depth <= 0; }
};

void BM_OBBOBB_Bullet(benchmark::State &state) {
  const Data &d = Get();
  std::vector<btBoxShape> shapes;
  shapes.reserve(kCount);
  for (int i = 0; i < kCount; ++i) shapes.emplace_back(Bt(d.obbs[i].size * 0.5f));
  for (auto _ : state) {
    int hits = 0;
    for (int i = 0; i < kCount; ++i) {
      int j = (i * 7 + 3) % kCount;
      btBoxBoxDetector det(&shapes[i], &shapes[j]);
      btDiscreteCollisionDetectorInterface::ClosestPointInput in;
      in.m_transformA = d.xforms[i];
      in.m_transformB = d.xforms[j];
      CountResult res;
      det.getClosestPoints(in, res, nullptr);
      hits += res.contacts > 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_OBBOBB_Bullet);

}  // namespace
