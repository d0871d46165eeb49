// Direction angles (pitch and yaw in degrees) and cone tests. Yaw turns +Z
// towards +X about +Y; pitch raises +Z towards +Y.
#pragma once

#include "common/m3d/m3d_v.h"
#include "common/m3d/m3d_vec_helpers.h"

// Unit direction of (pitch, yaw).
m3dV m3dDirFromAngles(const m3dPITCH_YAW &angles);
// d raised by the pitch (about its horizontal perpendicular), then turned by the yaw.
m3dV m3dRotateDirByAngles(const m3dV &d, const m3dPITCH_YAW &angles);
// (pitch, yaw) of a direction; a vertical direction has yaw 0 and pitch +-90.
m3dPITCH_YAW m3dDirToAngles(const m3dV &v);

// p inside the cone of apex a, axis n, range R and half angle (degrees).
bool m3dIsPointInCone(const m3dV &p, const m3dV &a, const m3dV &n, float range, float halfAngle);
// Inside the inner angle, or inside the outer angle when closer than nearDist.
bool m3dIsPointInConeInner(const m3dV &p, const m3dV &a, const m3dV &n, float range, float nearDist,
                           float innerAngle, float outerAngle);
// Anywhere closer than nearDist, else the plain cone test.
bool m3dIsPointInConeNear(const m3dV &p, const m3dV &a, const m3dV &n, float range, float nearDist,
                          float halfAngle);
// Without arccosines; unit axis, points must lie in front of the apex.
// range <= 0 means no range limit.
bool m3dIsInConeCos(const m3dV &a, const m3dV &n, const m3dV &p, float halfAngle, float range);
// cosSq and rangeSq given directly; a rangeSq below -0.000001 means no limit.
bool m3dIsInConeCosSq(const m3dV &a, const m3dV &n, const m3dV &p, float cosSq, float rangeSq);
