// Polynomial sine and cosine: range reduction to [-pi, pi] by whole turns, a
// fold into [-pi/2, pi/2], then one odd and one even polynomial.
#include "common/m3d/m3d_sincos.h"

#include <cmath>

namespace {
// Least-squares fits on [0, pi/2] at Chebyshev nodes; both stay well under a
// float ulp of the true value over the folded range.
constexpr float kS1 = 0.99999999986f, kS3 = -0.16666666515f, kS5 = 0.0083333286749f,
                kS7 = -0.00019840649050f, kS9 = 2.7516699816e-06f, kS11 = -2.3763236654e-08f;
constexpr float kC0 = 0.99999999978f, kC2 = -0.49999999360f, kC4 = 0.041666636316f,
                kC6 = -0.0013888362043f, kC8 = 2.4760190554e-05f, kC10 = -2.6051961586e-07f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
}  // namespace

int32_t m3dSinCos(float &sinOut, float &cosOut, float angle) {
  // Nearest whole number of turns, halves away from zero.
  float turnsF = angle * kInvTwoPi;
  turnsF = turnsF >= 0.0f ? std::floor(turnsF + 0.5f) : std::ceil(turnsF - 0.5f);
  float a = angle - turnsF * kTwoPi;
  int32_t turns = 0;
  if (turnsF > -2147483648.0f && turnsF < 2147483648.0f) turns = static_cast<int32_t>(turnsF);

  float cosSign = 1.0f;
  if (a > kHalfPi) {
    a = kPi - a;
    cosSign = -1.0f;
  } else if (a < -kHalfPi) {
    a = -kPi - a;
    cosSign = -1.0f;
  }
  float a2 = a * a;
  float s = a * (kS1 + a2 * (kS3 + a2 * (kS5 + a2 * (kS7 + a2 * (kS9 + a2 * kS11)))));
  float c = kC0 + a2 * (kC2 + a2 * (kC4 + a2 * (kC6 + a2 * (kC8 + a2 * kC10))));
  sinOut = s;
  cosOut = c * cosSign;
  return turns;
}
