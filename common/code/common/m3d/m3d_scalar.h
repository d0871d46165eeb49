// Scalar helpers of the math library: angle wrapping, countdowns, small
// solvers, powers of two, a triangle wave, stepping, bilinear blending and a smooth-step blend.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

// Angle wrapping. Degrees into [0, 360] (360 maps to 0, -360 to 360) and
// [-180, 180); radians likewise.
float m3dAngleDegTo_0_360(float x);
float m3dAngleDegTo_180_180(float x);
float m3dAngleRadTo_0_2PI(float x);
float m3dAngleRadTo_PI_PI(float x);

// Steps the timer down; true only on the call that makes it run out.
bool m3dCountDown(float &timer, float step);

// Real roots of a x^2 + b x + c = 0, smaller first when a > 0; returns how many
// (0, 1 or 2). Outputs are unwritten when there are none.
int32_t m3dSolveQuadratic(float a, float b, float c, float &r1, float &r2);
// a x + b y = e, c x + d y = f; false (nothing written) when nearly singular.
bool m3dSolve2x2(float a, float b, float c, float d, float e, float f, float &x, float &y);

// Smallest power of two not below n for n >= 1; 0 gives 0.
int32_t dsNextPow2(int32_t n);

// Piecewise-linear sine over one period p: 0, 1, -1, 0 at 0, p/4, 3p/4, p.
float m3dTriangleWave(float p, float t);

// Moves value by step towards target; true (and out = target) when it lands.
bool m3dStepTowards(float value, float target, float step, float &out);

// A at (P0.x, P0.y), B at (P0.x, P1.y), C at (P1.x, P0.y), D at (P1.x, P1.y).
float m3dBilinearInRect(const m3dV2 &p0, const m3dV2 &p1, const m3dV2 &q, float a, float b, float c, float d);

// a at x = c, b at x = d, a smooth step between and the end values beyond;
// the camera varies its parameters with pitch through it.
float m3dSmoothStepBlend(float a, float b, float c, float d, float x);
