// Ear clipping of planar polygon loops.

#include "common/m3d/geometry/m3d_ear_clip.h"

m3dV m3dLoopNormal(const int32_t *loop, int32_t count, const m3dV *positions) {
  m3dV n{0, 0, 0};
  for (int32_t i = 0; i < count; ++i) {
    const m3dV &p = positions[loop[i]];
    const m3dV &q = positions[loop[(i + 1) % count]];
    n += m3dCross(q, p);
  }
  float sq = m3dLengthSq(n);
  if (sq >= 1e-12f) n *= 1.0f / std::sqrt(sq);
  return n;
}

namespace {

// The corner test of one candidate ear, set up once per candidate. p lies on
// the inner side of edge (a, b), or on its line, when cross(b - a, p - a)
// points along the triangle's normal k = cross(b - a, c - a); by the scalar
// triple product that is dot(p - a, cross(k, b - a)) >= 0, one dot product
// per edge and point. A degenerate triangle has k = 0, so every point counts
// as inside: a collinear corner never becomes an ear.
struct EAR_TRIANGLE {
  m3dV a, b, c;
  m3dV inAB, inBC, inCA;

  EAR_TRIANGLE(const m3dV &a, const m3dV &b, const m3dV &c, const m3dV &k)
      : a(a), b(b), c(c), inAB(m3dCross(k, b - a)), inBC(m3dCross(k, c - b)), inCA(m3dCross(k, a - c)) {}

  bool Contains(const m3dV &p) const {
    return m3dDot(p - a, inAB) >= 0.0f && m3dDot(p - b, inBC) >= 0.0f && m3dDot(p - c, inCA) >= 0.0f;
  }
};

}  // namespace

bool m3dEarClipLoop(const m3dV &normal, int32_t *loop, int32_t count, const m3dV *positions, int32_t *out) {
  if (count < 3) return false;
  if (count == 3) {
    out[0] = loop[0];
    out[1] = loop[2];
    out[2] = loop[1];
    return true;
  }
  int32_t k = count;
  int32_t written = 0;
  for (;;) {
    int32_t ear = -1;
    for (int32_t i = 0; i < k && ear < 0; ++i) {
      int32_t prev = i == 0 ? k - 1 : i - 1;
      int32_t next = (i + 1) % k;
      const m3dV &a = positions[loop[prev]];
      const m3dV &b = positions[loop[i]];
      const m3dV &c = positions[loop[next]];
      m3dV turn = m3dCross(b - a, c - a);
      if (m3dDot(turn, normal) > 0.0f) continue;
      EAR_TRIANGLE ear3(a, b, c, turn);
      bool blocked = false;
      for (int32_t j = 0; j < k && !blocked; ++j) {
        if (j == prev || j == i || j == next) continue;
        blocked = ear3.Contains(positions[loop[j]]);
      }
      if (!blocked) ear = i;
    }
    if (ear < 0) return false;
    int32_t prev = ear == 0 ? k - 1 : ear - 1;
    int32_t next = (ear + 1) % k;
    out[written++] = loop[prev];
    out[written++] = loop[next];
    out[written++] = loop[ear];
    for (int32_t j = ear; j + 1 < k; ++j) loop[j] = loop[j + 1];
    if (k == 3) return true;
    --k;
  }
}
