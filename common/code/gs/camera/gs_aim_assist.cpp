// Aim candidate ordering.
#include "gs/camera/gs_aim_assist.h"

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
