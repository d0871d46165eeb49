// The clock of animated value controllers and the evaluation of curve and
// noise controllers. The controller classes, their descriptions and
// registration live with the subsystems that use them; they derive from
// these and keep the clock fields first.
#pragma once

#include <cstdint>

class m3dCURVE;
class m3dRANDOM_FIELD;

enum : uint32_t {
  m3dCTRL_PLAYING = 1,
  m3dCTRL_STOP_AT_END = 2,
  m3dCTRL_NO_WRAP = 4,
};

/*
 * m3dVALUE_CONTROLLER: a clock (time, cycle duration, speed, play flags). A
 * negative duration runs a curve backwards.
 */
class m3dVALUE_CONTROLLER {
public:
  virtual ~m3dVALUE_CONTROLLER() = default;
  virtual void AdvanceTime(float dt);
  virtual void SetPlaying(bool on);

  // Time as a fraction of the cycle (not clamped).
  float NormalizedTime() const;

  float time = 0.0f;
  float duration = 1.0f;
  float speed = 1.0f;
  uint32_t playFlags = m3dCTRL_PLAYING;
};

class m3dCURVE_CONTROLLER : public m3dVALUE_CONTROLLER {
public:
  // Writes the curve's value at the normalised time (zeros without a curve).
  void EvaluateCurve(float *out) const;
  float CurveMaxValue() const;

  const m3dCURVE *curve = nullptr;
};

class m3dNOISE_CONTROLLER : public m3dVALUE_CONTROLLER {
public:
  float EvaluateNoise() const;
  void EvaluateNoiseColour(float out[4]) const;
  float GetMaxValue() const { return maxValue; }

  const m3dRANDOM_FIELD *noise = nullptr;
  float minValue = 0.0f, maxValue = 1.0f, frequency = 1.0f;
  float colour[3] = {1, 1, 1};
  float alpha = 1.0f;
};
