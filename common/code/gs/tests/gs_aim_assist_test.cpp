#include "gs/camera/gs_aim_assist.h"

#include <gtest/gtest.h>

namespace {
const gsAIM_ASSIST_TARGET *Target(uintptr_t v) { return reinterpret_cast<const gsAIM_ASSIST_TARGET *>(v); }
}  // namespace

TEST(GsAimAssist, CandidateOrdering) {
  struct Case {
    gsAIM_TARGET_CANDIDATE a, b;
    int32_t expect;
  } cases[] = {
      {{Target(16), 0.0f, 50}, {Target(32), 0.1f, 1}, -1},   // ordered by angle
      {{Target(16), 0.0f, 50}, {Target(32), 0.09f, 1}, 1},   // tie on angle: the nearer first
      {{Target(16), 5.0f, 9}, {Target(32), 5.1f, 10}, -1},   // 5.1 - 5.0 is below 0.1 in floats
      {{Target(16), 3.0f, 10}, {Target(32), 3.05f, 8}, 1},
      {{Target(16), 1.0f, 5}, {Target(16), 1.02f, 5}, 0},    // same target
      {{Target(16), 1.0f, 5}, {Target(32), 1.02f, 5}, -1},   // lower address first
      {{Target(48), 1.0f, 5}, {Target(32), 1.02f, 5}, 1},
  };
  for (const Case &c : cases) EXPECT_EQ(gsAimAssistCompareCandidates(nullptr, c.a, c.b), c.expect);
}
