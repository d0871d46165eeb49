// The aim assistance's candidate ordering: the camera layer sorts its target
// candidates with it every frame.
#pragma once

#include <cstdint>

struct gsAIM_ASSIST_TARGET;

// The fields of the aim assistance's per-frame candidate record that the
// ordering reads. The owner holds the shared reference to the target; only
// its address takes part in the comparison.
struct gsAIM_TARGET_CANDIDATE {
  const gsAIM_ASSIST_TARGET *target = nullptr;
  float angle = 0.0f;     // degrees between the aim direction and the candidate
  float distance = 0.0f;  // from the eye to the candidate's aim point
};

// -1 when a orders before b: smaller angle first (angles within 0.1 degree
// tie), then the nearer, then the lower target address; 0 for the same target.
int32_t gsAimAssistCompareCandidates(void *context, const gsAIM_TARGET_CANDIDATE &a,
                                     const gsAIM_TARGET_CANDIDATE &b);
