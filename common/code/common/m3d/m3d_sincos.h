// m3dSinCos: the library's own polynomial sine and cosine, so every rotation
// built from degrees rounds the same way on every compiler and run-time.
#pragma once

#include <cstdint>

// Writes sin(angle) and cos(angle) (angle in radians) and returns the number of
// whole turns taken off the angle before evaluation. Never fails; an angle too
// large for a whole number of turns to fit 32 bits is reduced as far as float
// precision allows and reports 0 turns.
int32_t m3dSinCos(float &sinOut, float &cosOut, float angle);
