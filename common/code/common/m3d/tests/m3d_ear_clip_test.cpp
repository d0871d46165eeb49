// Ear clipping of polygon loops: triangle count, winding, and that the
// triangles cover the polygon exactly (their areas sum to its area), for
// convex and star-shaped loops of 4 to 200 corners.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/m3d/geometry/m3d_ear_clip.h"

namespace {

// A loop around the origin in the xy plane, counter-clockwise seen from +z;
// wave > 0 makes it star-shaped and, from 10 corners on, concave.
std::vector<m3dV> Star(int32_t n, float wave) {
  std::vector<m3dV> p;
  for (int32_t i = 0; i < n; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    float r = 1.0f + wave * std::sin(5.0f * a);
    p.push_back(m3dV{r * std::cos(a), r * std::sin(a), 0.0f});
  }
  return p;
}

// The shoelace area, in double.
double LoopArea(const std::vector<m3dV> &p) {
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const m3dV &a = p[i];
    const m3dV &b = p[(i + 1) % p.size()];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return std::fabs(twice) / 2;
}

TEST(EarClip, CoversConvexAndStarLoopsExactly) {
  for (float wave : {0.0f, 0.3f}) {
    for (int32_t n : {4, 5, 9, 16, 33, 64, 128, 200}) {
      std::vector<m3dV> p = Star(n, wave);
      std::vector<int32_t> loop(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) loop[static_cast<size_t>(i)] = i;
      m3dV normal = m3dLoopNormal(loop.data(), n, p.data());
      EXPECT_NEAR(normal.z, -1.0f, 1e-5f);
      std::vector<int32_t> tris(static_cast<size_t>(3 * (n - 2)), -1);
      ASSERT_TRUE(m3dEarClipLoop(normal, loop.data(), n, p.data(), tris.data())) << n << " " << wave;
      double area = 0;
      for (int32_t t = 0; t < n - 2; ++t) {
        const int32_t *c = &tris[static_cast<size_t>(3 * t)];
        m3dV cross = m3dCross(p[c[1]] - p[c[0]], p[c[2]] - p[c[0]]);
        EXPECT_LE(cross.z, 0.0f) << "triangle " << t << " winds with its loop";
        area += 0.5 * std::fabs(static_cast<double>(cross.z));
      }
      EXPECT_NEAR(area, LoopArea(p), 1e-4 * LoopArea(p)) << n << " " << wave;
    }
  }
}

TEST(EarClip, RefusesWhatHasNoEars) {
  // Three corners always make the one triangle (0, 2, 1).
  m3dV p[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  int32_t tri[3] = {0, 1, 2};
  int32_t out[12];
  ASSERT_TRUE(m3dEarClipLoop(m3dV{0, 0, -1}, tri, 3, p, out));
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 1);
  int32_t two[2] = {0, 1};
  EXPECT_FALSE(m3dEarClipLoop(m3dV{0, 0, -1}, two, 2, p, out));
  // Collinear corners: the normal is zero and no corner is an ear.
  int32_t line[4] = {1, 3, 4, 5};
  m3dV n = m3dLoopNormal(line, 4, p);
  EXPECT_EQ(m3dLengthSq(n), 0.0f);
  EXPECT_FALSE(m3dEarClipLoop(n, line, 4, p, out));
}

}  // namespace
