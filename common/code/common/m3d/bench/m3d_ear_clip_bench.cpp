// Ear clipping of 4- to 200-corner loops against a reference triangulation
// of the same polygon: the fan from its centre (n triangles), valid for the
// convex and star-shaped loops measured here. Each run also checks that the
// ear-clipped triangles cover the same area as the reference's; the relative
// difference is reported as the counter area_rel_diff.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/m3d/geometry/m3d_ear_clip.h"

namespace {

// Counter-clockwise around the origin; wave 0.3 makes it concave from 10
// corners on while it stays star-shaped about the centre.
std::vector<m3dV> Star(int32_t n, float wave) {
  std::vector<m3dV> p;
  for (int32_t i = 0; i < n; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    float r = 1.0f + wave * std::sin(5.0f * a);
    p.push_back(m3dV{r * std::cos(a), r * std::sin(a), 0.0f});
  }
  return p;
}

double TriArea(const m3dV &a, const m3dV &b, const m3dV &c) {
  m3dV n = m3dCross(b - a, c - a);
  return 0.5 * std::sqrt(static_cast<double>(m3dLengthSq(n)));
}

// The reference: a centre point and one triangle per edge.
double CentreFan(const std::vector<m3dV> &p, std::vector<m3dV> &tris) {
  m3dV centre{0, 0, 0};
  for (const m3dV &v : p) centre += v;
  centre *= 1.0f / static_cast<float>(p.size());
  tris.clear();
  double area = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const m3dV &a = p[i];
    const m3dV &b = p[(i + 1) % p.size()];
    tris.push_back(centre);
    tris.push_back(b);
    tris.push_back(a);
    area += TriArea(centre, b, a);
  }
  return area;
}

double EarClip(const std::vector<m3dV> &p, std::vector<int32_t> &loop, std::vector<int32_t> &tris, bool &ok) {
  int32_t n = static_cast<int32_t>(p.size());
  loop.resize(p.size());
  for (int32_t i = 0; i < n; ++i) loop[static_cast<size_t>(i)] = i;
  tris.resize(static_cast<size_t>(3 * (n - 2)));
  m3dV normal = m3dLoopNormal(loop.data(), n, p.data());
  ok = m3dEarClipLoop(normal, loop.data(), n, p.data(), tris.data());
  double area = 0;
  for (size_t t = 0; t + 2 < tris.size(); t += 3) area += TriArea(p[tris[t]], p[tris[t + 1]], p[tris[t + 2]]);
  return area;
}

void BM_EarClip(benchmark::State &state) {
  std::vector<m3dV> p = Star(static_cast<int32_t>(state.range(0)), state.range(1) ? 0.3f : 0.0f);
  std::vector<int32_t> loop, tris;
  std::vector<m3dV> refTris;
  bool ok = false;
  double area = 0;
  for (auto _ : state) {
    area = EarClip(p, loop, tris, ok);
    benchmark::DoNotOptimize(tris.data());
  }
  double ref = CentreFan(p, refTris);
  if (!ok) state.SkipWithError("ear clipping failed");
  state.counters["area_rel_diff"] = std::fabs(area - ref) / ref;
}

void BM_CentreFanReference(benchmark::State &state) {
  std::vector<m3dV> p = Star(static_cast<int32_t>(state.range(0)), state.range(1) ? 0.3f : 0.0f);
  std::vector<m3dV> tris;
  for (auto _ : state) {
    double area = CentreFan(p, tris);
    benchmark::DoNotOptimize(area);
  }
}

void Sizes(benchmark::internal::Benchmark *b) {
  for (int64_t concave : {0, 1})
    for (int64_t n : {4, 8, 16, 32, 64, 128, 200}) b->Args({n, concave});
  b->ArgNames({"n", "star"});
}

BENCHMARK(BM_EarClip)->Apply(Sizes);
BENCHMARK(BM_CentreFanReference)->Apply(Sizes);

}  // namespace
