// Controller clocks and the curve and noise evaluations.
#include "common/m3d/curve/m3d_controller.h"

#include <cmath>

#include "common/m3d/curve/m3d_curve.h"
#include "common/m3d/m3d_noise.h"

void m3dVALUE_CONTROLLER::AdvanceTime(float dt) {
  if (!(playFlags & m3dCTRL_PLAYING)) return;
  time = dt * speed + time;
  if (!(time > duration)) return;
  // One cycle is removed per step (not a modulo).
  if (!(playFlags & m3dCTRL_NO_WRAP)) time = time - duration;
  if (playFlags & m3dCTRL_STOP_AT_END) {
    time = duration;
    SetPlaying(false);
  }
}

void m3dVALUE_CONTROLLER::SetPlaying(bool on) {
  if (on)
    playFlags |= m3dCTRL_PLAYING;
  else
    playFlags &= ~static_cast<uint32_t>(m3dCTRL_PLAYING);
}

float m3dVALUE_CONTROLLER::NormalizedTime() const {
  float lo = duration < 0.0f ? duration : 0.0f, hi = duration > 0.0f ? duration : 0.0f;
  float w = hi - lo;
  bool backwards = duration < 0.0f;
  if (w < 1e-6f) return backwards ? 1.0f : 0.0f;
  float u = (time - lo) / w;
  return backwards ? 1.0f - u : u;
}

void m3dCURVE_CONTROLLER::EvaluateCurve(float *out) const {
  if (!curve) {
    out[0] = 0.0f;
    return;
  }
  curve->Evaluate(NormalizedTime(), out);
}

float m3dCURVE_CONTROLLER::CurveMaxValue() const {
  float best = -2000000.0f;
  if (!curve) return best;
  for (int32_t i = 0; i < curve->keyCount; ++i) best = std::fmax(best, curve->GetScalar(i));
  return best;
}

namespace {
float NoiseAt(const m3dRANDOM_FIELD *n, float frequency, float time) {
  if (!n) return 0.0f;
  return n->Evaluate(m3dV{frequency * time + 3.1415927f, 1.5707964f, 1.5707964f});
}
}  // namespace

float m3dNOISE_CONTROLLER::EvaluateNoise() const {
  float e = NoiseAt(noise, frequency, time);
  return (maxValue - minValue) * (e + 1.0f) * 0.5f + minValue;
}

void m3dNOISE_CONTROLLER::EvaluateNoiseColour(float out[4]) const {
  float f = EvaluateNoise();
  out[0] = f * colour[0];
  out[1] = f * colour[1];
  out[2] = f * colour[2];
  out[3] = alpha;
}
