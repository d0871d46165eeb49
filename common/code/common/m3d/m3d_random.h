// dsRANDOM: the engine's deterministic pseudo-random generator (a 32-bit linear
// congruential generator whose whole state is one caller-owned word), its
// geometric sampling, the process-wide generator with the cycle and weighted
// choice helpers drawing from it, and the stateless position-keyed values.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

class dsSTRING;

// 1 / (2^32 - 1): turns a state word into [0, 1].
inline constexpr double dsRANDOM_UNIT = 2.3283064370807974e-10;

// A float range {min, max} as descriptions carry it.
struct dsRANDOM_RANGE {
  float min;
  float max;
};

/*
 * dsRANDOM
 *
 * One uint32 state word; zero is a valid seed. Every draw advances it by
 * state * 214,013 + 2,531,011, so a generator seeded alike gives the same
 * sequence on every machine. Operations that need several draws jump straight
 * to each later state with the combined multipliers; the state afterwards is
 * the same as after that many single steps. An unguarded word: one owner, one
 * thread.
 */
struct dsRANDOM {
  uint32_t state;

  // Integers
  int32_t Next();                       // bits 16..30 of the new state: 0..32,767
  int32_t NextInt(int32_t max);         // 0..max
  int32_t NextRange(int32_t lo, int32_t hi);  // lo..hi
  int32_t NextExcept(int32_t v);        // the first 15-bit draw that differs from v
  // min..max from bits 16..30 like NextRange, but max below min gives max,
  // and the span is computed in 64 bits so the full int range spreads over
  // all of it.
  int32_t NextIntRange(int32_t min, int32_t max);
  uint32_t NextRaw();                   // the new state itself
  // The state after that many draws, in O(log steps).
  void Advance(uint32_t steps);

  // Floats
  float NextFloat();                    // 0..1 inclusive
  float NextFloatMax(float x);          // 0..x
  float NextSigned(float x);            // -x..x
  float NextFloatRange(float a, float b);
  float NextInRange(const dsRANDOM_RANGE &range) { return NextFloatRange(range.min, range.max); }
  bool Chance(float percent);

  // Geometry
  void NextBarycentric(float &u, float &v);
  void NextDirection(m3dV &out);
  void NextPerpendicular(const m3dV &axis, m3dV &out);
  void NextInCone(const m3dV &axis, float maxAngleDeg, m3dV &out);
  void NextScatter(const m3dV &axis, float across, float along, m3dV &out);
  void PointInTriangle(const m3dV &p0, const m3dV &p1, const m3dV &p2, m3dV &out);
  void PointInTriangle2D(const m3dV2 &p0, const m3dV2 &p1, const m3dV2 &p2, m3dV2 &out);
  void PointInDisc(const m3dV2 &centre, float radius, m3dV2 &out);
  // A point of the disc of the given radius around centre, at right angles to normal.
  void PointInOrientedDisc(const m3dV &centre, float radius, const m3dV &normal, m3dV &out);
};

// The process-wide generator: zero at start, seeded by whoever needs a fixed
// sequence, advanced without a lock from the main thread.
extern dsRANDOM dsGlobalRandom;

/*
 * dsRANDOM_CYCLE: walks 0..n-1 in a random order that never repeats the
 * current value when there is more than one, drawing from dsGlobalRandom.
 */
struct dsRANDOM_CYCLE {
  int32_t lastIndex;
  int32_t current;

  static void Init(dsRANDOM_CYCLE &cycle, int32_t n);
  static int32_t Next(dsRANDOM_CYCLE &cycle);
};

/*
 * dsRANDOM_CHOICE: up to six choices with cumulative thresholds in [0, 1];
 * Pick draws from dsGlobalRandom.
 */
struct dsRANDOM_CHOICE {
  static constexpr int32_t MAX_CHOICES = 6;
  float thresholds[MAX_CHOICES];
  int32_t count;

  static void InitEqual(dsRANDOM_CHOICE &choice, int32_t n);
  static void SetWeights(dsRANDOM_CHOICE &choice, int32_t w1, int32_t w2, int32_t w3, int32_t w4, int32_t w5,
                         int32_t w6);
  static int32_t Pick(dsRANDOM_CHOICE &choice);
  // Appends "void", or the thresholds as "%4.2f" joined by " / ".
  static void ToText(const dsRANDOM_CHOICE &choice, dsSTRING &text);
};

// ---------------------------------------------------------------------------
// Position-keyed values: no state, the same position and seed always give the
// same value (positions are quantised to tenths first).
// ---------------------------------------------------------------------------
uint32_t dsPosHash(const m3dV &position, int32_t seed);
uint32_t dsPosRandomInt(const m3dV &position, uint32_t lo, uint32_t hi, int32_t seed);
float dsPosRandomFloat(const m3dV &position, float lo, float hi, int32_t seed);
void dsPosRandomDirection(const m3dV &position, int32_t seed, m3dV &out);
void dsPosRandomInCone(const m3dV &position, const m3dV &axis, float maxAngleDeg, int32_t seed, m3dV &out);
