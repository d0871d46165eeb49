// Quantised vertex positions (three signed 16-bit codes in a per-mesh frame
// of integer centre and half-extent) and scaled two-component codes such as
// texture coordinates.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

struct m3dBOX;

/*
 * m3dQFRAME: centre (signed) and half-extent (1..32499) per axis in whole
 * units, 12 bytes. Code k on an axis stands for centre + k * extent / 32500.
 */
struct m3dQFRAME {
  int16_t cx, cy, cz;
  uint16_t ex, ey, ez;
};
static_assert(sizeof(m3dQFRAME) == 12, "quantisation frames are stored as six 16-bit fields");

// True when the box fits a frame. Centres outside the 16-bit range are
// clamped into it (they would not survive a conversion otherwise).
bool m3dQFrameFromBoxEx(const m3dBOX &box, m3dQFRAME &frame, int32_t *outEx, int32_t *outEy, int32_t *outEz);
bool m3dQFrameFromBox(const m3dBOX &box, m3dQFRAME &frame);

void m3dQuantizePos(const m3dV &p, int16_t out[3], const m3dQFRAME &f);
void m3dQuantizePos4(const m3dV &p, int16_t out[4], const m3dQFRAME &f);
void m3dDequantizeVec(const int16_t codes[4], m3dV &out, const m3dQFRAME &f);
void m3dSnapToQFrame(m3dV &p, const m3dQFRAME &f);

// Pairs scaled by s: code k stands for k / 32767 * s (16-bit) or k / 127 * s (8-bit).
void m3dPackScaledSnorm16x2(uint16_t s, const float in[2], int16_t out[2]);
void m3dPackScaledSnorm8x2(uint16_t s, const float in[2], int8_t out[2]);
void m3dUnpackScaledSnorm16x2(uint16_t s, const int16_t in[2], float out[2]);
void m3dUnpackScaledSnorm8x2(uint16_t s, const int8_t in[2], float out[2]);

// Rounds to the nearest integer value, halves away from zero; values whose
// integer part does not fit 32 bits come back unchanged.
float m3dRoundHalfAway(float x);
