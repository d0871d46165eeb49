// Aim candidate ordering and the smooth-step blend.
#include "common/m3d/m3d_aim.h"

#include <cmath>
#include <cstdint>

int32_t gsAimAssistCompareCandidates(void *, const gsAIM_TARGET_CANDIDATE &a, const gsAIM_TARGET_CANDIDATE &b) {
  if (std::fabs(b.angle - a.angle) >= 0.1f) return a.angle > b.angle ? 1 : -1;
  if (a.distance > b.distance) return 1;
  if (a.distance == b.distance) {
    auto pa = reinterpret_cast<uintptr_t>(a.target), pb = reinterpret_cast<uintptr_t>(b.target);
    if (pa < pb) return -1;
    return pa > pb ? 1 : 0;
  }
  return -1;
}

float m3dSmoothStepBlend(float a, float b, float c, float d, float x) {
  float lo = c < d ? c : d, hi = c < d ? d : c;
  float from = d >= c ? a : b, to = d >= c ? b : a;
  float t = (x - lo) / (hi - lo);
  if (t >= 1.0f)
    t = 1.0f;
  else if (!(t > 0.0f))
    t = 0.0f;
  return ((3.0f - 2.0f * t) * t * t) * (to - from) + from;
}
