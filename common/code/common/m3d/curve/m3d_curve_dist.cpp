// Index and triangle distributions over curve keys.
#include "common/m3d/curve/m3d_curve_dist.h"

#include <cmath>

#include "common/m3d/m3d_random.h"

namespace {
float Draw() { return static_cast<float>(dsGlobalRandom.NextRaw() * dsRANDOM_UNIT); }
}  // namespace

void m3dCURVE_INDEX_PICKER::BuildDistribution() {
  int32_t n = keyCount;
  if (n < 1 || HasImplicitPositions()) return;
  SetX(0, 0.0f);
  for (int32_t i = 0; i + 1 < n; ++i) SetX(i + 1, GetX(i) + GetX(i + 1));
  float total = GetX(n - 1);
  if (!(total > 0.0f) || !std::isfinite(total)) {
    // No usable weights: every element gets the same share rather than the
    // positions turning into not-a-number.
    for (int32_t i = 0; i < n; ++i) SetX(i, n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f);
  } else {
    for (int32_t i = 0; i + 1 < n; ++i) SetX(i, GetX(i) / total);
  }
  SetX(n - 1, 1.0f);
}

int32_t m3dCURVE_INDEX_PICKER::Pick(float u) const {
  int32_t i = FindKey(u);
  if (i == -1) return 0;
  if (i == -2) return keyCount - 2 < 0 ? 0 : keyCount - 2;
  return i;
}

int32_t m3dCURVE_INDEX_PICKER::Sample(float *out) const {
  int32_t i = Pick(Draw());
  if (out) out[0] = static_cast<float>(i);
  return i;
}

m3dCURVE_TRI_PICKER::m3dCURVE_TRI_PICKER() {
  kind = static_cast<uint8_t>(1000 & 0xFF);
  storedCount = 9;
  valueCount = 9;
}

void m3dCURVE_TRI_PICKER::BuildDistribution() {
  if (keyCount < 1 || HasImplicitPositions()) return;
  float v[9];
  for (int32_t i = 0; i + 1 < keyCount; ++i) {
    GetValue(i, v);
    m3dV a{v[0], v[1], v[2]}, b{v[3], v[4], v[5]}, c{v[6], v[7], v[8]};
    SetX(i + 1, std::sqrt(m3dLengthSq(m3dCross(b - a, c - a)) * 0.25f));
  }
  m3dCURVE_INDEX_PICKER::BuildDistribution();
}

int32_t m3dCURVE_TRI_PICKER::Sample(float *out) const {
  int32_t i = Pick(Draw());
  float f = Draw(), e = Draw();
  if (e + f > 1.0f) {
    float nf = 1.0f - e, ne = 1.0f - f;
    f = nf, e = ne;
  }
  float v[9];
  GetValue(i, v);
  out[0] = static_cast<float>(i);
  for (int k = 0; k < 3; ++k) out[1 + k] = v[k] + f * (v[3 + k] - v[k]) + e * (v[6 + k] - v[k]);
  return i;
}
