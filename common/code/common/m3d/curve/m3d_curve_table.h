// Baked lookup tables of key lists (a 64-bin scalar table over the keys'
// time span, a 256-entry colour table over [0, 1]) and the conversion of
// Bezier keys into a scalar curve. Every builder empties the caller's key
// list view before returning.
#pragma once

#include <cstdint>

class m3dCURVE;

// A caller-owned list of floats.
struct m3dFLOAT_LIST_VIEW {
  const float *data = nullptr;
  int32_t count = 0;
};

/*
 * m3dCURVE_TABLE: 64 bucket means of a scalar key list, shared by reference.
 */
struct m3dCURVE_TABLE {
  float values[64] = {};
  float invStep = 0.0f;
  float range = 1.0f;
  float start = 0.0f;
  volatile int32_t refCount = 1;

  // Keys are (time, value) pairs in increasing time.
  bool Build(m3dFLOAT_LIST_VIEW &keys);
};
static_assert(sizeof(m3dCURVE_TABLE) == 272, "scalar tables are 272 bytes");

/*
 * m3dCOLOR_TABLE: 256 bucket means (red, green, blue, alpha on 0..255) of a
 * colour key list over [0, 1], shared by reference.
 */
struct m3dCOLOR_TABLE {
  float colors[256][4] = {};
  float resolution = -1.0f;
  volatile int32_t refCount = 1;

  // Keys are (time, alpha, red, green, blue); 3, 4 or 5 floats are one colour.
  bool Build(m3dFLOAT_LIST_VIEW &keys);
};
static_assert(sizeof(m3dCOLOR_TABLE) == 4104, "colour tables are 4104 bytes");

// Bezier keys (6 floats each) flattened into the keys of a scalar curve.
bool m3dCurveFromFloatList(m3dFLOAT_LIST_VIEW &keys, m3dCURVE &curve);
