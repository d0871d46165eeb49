// Scalar helpers: angle wrapping, countdowns, small solvers, powers of two,
// triangle wave, stepping and bilinear blending.
#include "common/m3d/m3d_scalar.h"

#include <cmath>

namespace {

// Whole periods in x as a 32-bit count, truncated toward zero. Values whose
// count does not fit are left to float arithmetic instead of overflowing.
float WholePeriods(float x, float invPeriod) {
  float k = std::trunc(x * invPeriod);
  if (!(k > -2147483648.0f && k < 2147483648.0f)) return 0.0f;
  return static_cast<float>(static_cast<int32_t>(k));
}

float Wrap0(float x, float period, float invPeriod) {
  const float k = WholePeriods(x, invPeriod);
  return (x < 0.0f ? x + period : x) - k * period;
}

// One linear piece of the bilinear blend: maps q from [u0, u1] onto [a, b].
float Lerp1(float u0, float u1, float q, float a, float b) {
  if (std::fabs(u1 - u0) < 1e-6f) return (a + b) * 0.5f;
  return a + (q - u0) * (b - a) / (u1 - u0);
}

}  // namespace

float m3dAngleDegTo_0_360(float x) { return Wrap0(x, 360.0f, 0.0027777778f); }

float m3dAngleDegTo_180_180(float x) {
  const float r = m3dAngleDegTo_0_360(x);
  return r >= 180.0f ? r - 360.0f : r;
}

float m3dAngleRadTo_0_2PI(float x) { return Wrap0(x, M3D_2PI, 0.15915494f); }

float m3dAngleRadTo_PI_PI(float x) {
  const float r = m3dAngleRadTo_0_2PI(x);
  return r >= M3D_PI ? r - M3D_2PI : r;
}

bool m3dCountDown(float &timer, float step) {
  if (timer >= step + 1e-6f) {
    timer -= step;
    return false;
  }
  const bool ranOut = timer >= 1e-6f;
  timer = 0.0f;
  return ranOut;
}

int32_t m3dSolveQuadratic(float a, float b, float c, float &r1, float &r2) {
  if (std::fabs(a) >= 1e-6f) {
    float d = b * b - 4.0f * a * c;
    if (d < -1e-5f) return 0;
    if (d < 0.0f) d = 0.0f;
    const float h = 0.5f / a;
    if (d >= 1e-5f) {
      const float sd = std::sqrt(d);
      r1 = (-b - sd) * h;
      r2 = (sd - b) * h;
      return 2;
    }
    r1 = r2 = -b * h;
    return 1;
  }
  if (std::fabs(b) >= 1e-6f) {
    r1 = r2 = -c / b;
    return 1;
  }
  return 0;
}

bool m3dSolve2x2(float a, float b, float c, float d, float e, float f, float &x, float &y) {
  const float det = a * d - b * c;
  if (std::fabs(det) < 1e-6f) return false;
  x = (d * e - b * f) / det;
  y = (a * f - c * e) / det;
  return true;
}

int32_t dsNextPow2(int32_t n) {
  // Unsigned arithmetic for the decrement so INT32_MIN does not overflow; the
  // shifts are arithmetic as the result for negative n relies on it.
  int32_t m = static_cast<int32_t>(static_cast<uint32_t>(n) - 1u);
  m |= m >> 1;
  m |= m >> 2;
  m |= m >> 4;
  m |= m >> 8;
  m |= m >> 16;
  return static_cast<int32_t>(static_cast<uint32_t>(m) + 1u);
}

float m3dTriangleWave(float p, float t) {
  const float q = 0.25f * p, r = 0.75f * p;
  auto piece = [](float t0, float t1, float v0, float v1, float t) {
    if (t1 - t0 < 1e-6f) return v0;
    return v0 + (t - t0) * (v1 - v0) / (t1 - t0);
  };
  if (t < q) return piece(0.0f, q, 0.0f, 1.0f, t);
  if (t <= r) return piece(q, r, 1.0f, -1.0f, t);
  return piece(r, p, -1.0f, 0.0f, t);
}

bool m3dStepTowards(float value, float target, float step, float &out) {
  if (target > value) {
    out = value + step;
    if (out >= target) {
      out = target;
      return true;
    }
    return false;
  }
  out = value - step;
  if (out <= target) {
    out = target;
    return true;
  }
  return false;
}

float m3dBilinearInRect(const m3dV2 &p0, const m3dV2 &p1, const m3dV2 &q, float a, float b, float c, float d) {
  // Along X first at y0 and y1, then along Y...
  const float atY0 = Lerp1(p0.x, p1.x, q.x, a, c);
  const float atY1 = Lerp1(p0.x, p1.x, q.x, b, d);
  const float xFirst = Lerp1(p0.y, p1.y, q.y, atY0, atY1);
  // ...and along Y first at x0 and x1, then along X; the mean of the two.
  const float atX0 = Lerp1(p0.y, p1.y, q.y, a, b);
  const float atX1 = Lerp1(p0.y, p1.y, q.y, c, d);
  const float yFirst = Lerp1(p0.x, p1.x, q.x, atX0, atX1);
  return (xFirst + yFirst) * 0.5f;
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
