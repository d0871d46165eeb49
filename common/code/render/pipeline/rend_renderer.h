// rendRENDERER: what the pipeline's routines (pass records, shadow culling)
// call of the renderer: its per-pass state, its object-pass entry and its
// render parameters. The frame pipeline implements it; tests record against
// it.
#pragma once

#include <cstdint>

struct rendPASS_RECORD;

// A culling plane as the renderer's parameters hold it: an outward normal
// and offset (n . p + d > 0 is outside) and the signs of the normal's
// components (bit i set when n[i] < 0), which pick a box's nearest corner.
struct rendPLANE_RECORD {
  float n[3];
  float d;
  int32_t signBits;
};

// Kinds of render parameters.
enum : int32_t {
  rendPARAMS_SHADOW_CULL = 4,  // the planes shadow casters are culled with
  rendPARAMS_CAMERA_CULL = 5,  // a camera's planes, the far plane last
};

class rendRENDERER {
public:
  virtual ~rendRENDERER() = default;

  // Per-pass state
  virtual void ResetPassState() = 0;
  // The state a pass record asks for (its argument and option).
  virtual void SetPassState(int32_t argument, uint8_t option) = 0;

  // The object-pass entry: draws what the record's kind names for its camera.
  virtual void RunPass(const rendPASS_RECORD &pass) = 0;

  // Render parameters
  virtual void SetRenderParameters(int32_t kind, const rendPLANE_RECORD *planes, int32_t count) = 0;
};
