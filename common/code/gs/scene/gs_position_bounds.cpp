// The position bounds: main thread only.
#include "gs/scene/gs_position_bounds.h"

static constexpr float kDefaultHalfSize = 50.0f;

static m3dBOX DefaultCube() {
  m3dBOX box;
  box.FromHalfSize(kDefaultHalfSize);
  return box;
}

static m3dBOX g_bounds = DefaultCube();
static bool g_fixed = false;

m3dBOX gsGetPositionBounds() { return g_bounds; }

void gsSetPositionBoundsCube(float halfSize) {
  g_bounds.FromHalfSize(halfSize);
  g_fixed = true;
}

bool gsArePositionBoundsFixed() { return g_fixed; }

void gsSetPositionBoundsFromLevel(const m3dBOX *levelExtent) {
  if (g_fixed) return;
  g_bounds = levelExtent ? *levelExtent : DefaultCube();
}

void gsResetPositionBounds() {
  g_bounds = DefaultCube();
  g_fixed = false;
}
