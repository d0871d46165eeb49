// Range quantisation of floats into fixed-width codes and the compact
// direction, direction-with-length and offset codecs built on it. Plain
// integers in, plain integers out; nothing allocates or locks.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

// A range start a always maps to code 0 and its end b to the top code
// 2^bits - 1, whichever is larger. bits is read within 1..31.
uint32_t m3dQuantize(float value, float a, float b, uint32_t bits);
float m3dDequantize(uint32_t code, uint32_t bits, float a, float b);
uint32_t m3dQuantizeU8(float value, float a, float b);
float m3dDequantizeU8(uint32_t code, float a, float b);
uint32_t m3dQuantizeU16(float value, float a, float b);
float m3dDequantizeU16(uint32_t code, float a, float b);

/*
 * m3dQRANGE: a code width and a range whose ends are stored as 16-bit codes
 * over [-5000, 5000] (about 0.15 accuracy).
 */
struct m3dQRANGE {
  uint8_t bits = 0;
  uint16_t lo = 0;
  uint16_t hi = 0;

  void Set(uint32_t codeBits, float start, float end);
  uint32_t Quantize(float value) const;
  float Dequantize(uint32_t code) const;
};

/*
 * m3dQPARAMS: a fixed codec record; the scales follow from the range and the
 * top code.
 */
struct m3dQPARAMS {
  float min, max;
  int32_t qMin, qMax;
  float encOffset, encScale, decOffset, decScale;
};

// Fills the eight records of the wide codecs (offset x, y, z, length, theta
// and phi at 8 bits, theta and phi at 12 bits) and returns the table.
m3dQPARAMS *m3dInitWideCodecTable(m3dQPARAMS table[8]);
// The process-wide table the table codecs read, filled on first use.
const m3dQPARAMS *m3dWideCodecTable();

// Directions: theta is the angle from +Y, phi the signed angle of the XZ
// projection from +Z (positive towards -X).
void m3dPackDir8(const m3dV &v, uint8_t out[2]);
void m3dUnpackDir8(const uint8_t in[2], m3dV &out);
void m3dQuantizeDir8(const m3dV &v, uint8_t out[2]);
void m3dDequantizeDir8(const uint8_t in[2], m3dV &out);
void m3dPackDir12(const m3dV &v, uint8_t out[3]);
void m3dUnpackDir12(const uint8_t in[3], m3dV &out);
void m3dQuantizeDir12(const m3dV &v, uint8_t out[3]);
void m3dDequantizeDir12(const uint8_t in[3], m3dV &out);

// Directions with a length in [0, 500].
void m3dPackDirLen(const m3dV &v, uint8_t &theta, uint8_t &phi, uint16_t &len);
void m3dUnpackDirLen(uint8_t theta, uint8_t phi, uint16_t len, m3dV &out);
uint32_t m3dPackDirLen32(const m3dV &v);
void m3dQuantizeDirLen8(const m3dV &v, uint8_t &theta, uint8_t &phi, uint16_t &len);
void m3dDequantizeDirLen8(uint8_t theta, uint8_t phi, uint16_t len, m3dV &out);
void m3dQuantizeDirLen16(const m3dV &v, uint16_t out[3]);
void m3dDequantizeDirLen16(const uint16_t in[3], m3dV &out);

// Offsets in three 16-bit words: x low bits, z low bits, then y (14 bits)
// with the 17th bits of x and z on top. Wide ranges x, z [-6000, 6000],
// y [-3000, 3000]; narrow ranges x, z [-2000, 2000], y [-250, 250].
void m3dPackOffset(const m3dV &v, uint16_t out[3]);
void m3dUnpackOffset(const uint16_t in[3], m3dV &out);
void m3dQuantizeOffset(const m3dV &v, uint16_t out[3]);
void m3dDequantizeOffset(const uint16_t in[3], m3dV &out);
