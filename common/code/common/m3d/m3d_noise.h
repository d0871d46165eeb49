// Lattice noise (gradient, value, value-convolution and sparse-convolution
// kinds) and the math library's start-up: one shared gradient-noise
// generator and one shared curve, and the module state word.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

class m3dCURVE;

/*
 * m3dRANDOM_FIELD: a permutation table hashing integer lattice coordinates to
 * entries of a random table (size a power of two, stride bytes per entry),
 * both owned. Init draws the tables from the process-wide random state;
 * Evaluate reads them only and may run on many threads.
 */
class m3dRANDOM_FIELD {
public:
  m3dRANDOM_FIELD(int32_t entries, int32_t entryBytes) : size(entries), stride(entryBytes) {}
  m3dRANDOM_FIELD(const m3dRANDOM_FIELD &) = delete;
  m3dRANDOM_FIELD &operator=(const m3dRANDOM_FIELD &) = delete;
  virtual ~m3dRANDOM_FIELD();

  // Allocates both tables and fills the permutation; false when memory runs out.
  bool AllocTables();
  virtual bool Init() { return AllocTables(); }
  virtual float Evaluate(const m3dV &p) const = 0;

  uint32_t unused = 0;
  int32_t size;
  int32_t stride;
  void *table = nullptr;
  int32_t *perm = nullptr;

protected:
  const float *Entry(int32_t x, int32_t y, int32_t z) const;
};

class m3dGRADIENT_NOISE : public m3dRANDOM_FIELD {
public:
  explicit m3dGRADIENT_NOISE(int32_t entries = 512) : m3dRANDOM_FIELD(entries, 12) {}
  bool Init() override;
  float Evaluate(const m3dV &p) const override;  // in [-1, 1]; 0 on lattice points
};

class m3dVALUE_NOISE : public m3dRANDOM_FIELD {
public:
  explicit m3dVALUE_NOISE(int32_t entries = 512) : m3dRANDOM_FIELD(entries, 4) {}
  bool Init() override;
  float Evaluate(const m3dV &p) const override;
};

class m3dVALUE_CONV_NOISE : public m3dRANDOM_FIELD {
public:
  explicit m3dVALUE_CONV_NOISE(int32_t entries = 512) : m3dRANDOM_FIELD(entries, 4) {}
  bool Init() override;
  float Evaluate(const m3dV &p) const override;
};

class m3dSPARSE_CONV_NOISE : public m3dRANDOM_FIELD {
public:
  explicit m3dSPARSE_CONV_NOISE(int32_t entries = 512) : m3dRANDOM_FIELD(entries, 16) {}
  bool Init() override;
  float Evaluate(const m3dV &p) const override;
};

// Start-up and shared objects
bool m3dNoiseStartup();
int32_t m3dNoiseCreateShared();
void m3dNoiseShutdown();
m3dRANDOM_FIELD *m3dSharedNoise();
m3dCURVE *m3dSharedNoiseCurve();
bool m3dSetStarted();
uint32_t m3dSetStateFlag(bool on);
uint32_t m3dGetState();
