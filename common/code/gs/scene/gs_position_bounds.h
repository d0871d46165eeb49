// The process-wide box that bounds packed scene positions: what the network
// and damage code quantise positions against. Level loading sizes it to the
// level until a fixed cube is set.
#pragma once

#include "common/m3d/bv/m3d_box.h"

// A copy of the bounds (the cube -50..50 until something sets them).
m3dBOX gsGetPositionBounds();
// The cube from -halfSize to +halfSize, fixed: levels no longer change it.
void gsSetPositionBoundsCube(float halfSize);
bool gsArePositionBoundsFixed();
// Level loading: the level's extent becomes the bounds unless they are fixed;
// a level without data passes null and gets the default cube.
void gsSetPositionBoundsFromLevel(const m3dBOX *levelExtent);
// Back to the start state: the default cube, not fixed (tests, shutdown).
void gsResetPositionBounds();
