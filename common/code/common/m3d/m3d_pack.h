// Fixed-layout packings: vertex normals (11-11-10, 10-10-10, bytes, one
// float, a 16-bit grid index), four-component snorm and unorm codes, small
// colour formats, shared-exponent colours and 16-bit half floats.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_v.h"

// Normals (components in [-1, 1]; values outside saturate their fields).
uint32_t m3dPackNormal11_11_10(const m3dV &v);
void m3dUnpackNormal11_11_10(uint32_t word, m3dV &out);
uint32_t m3dPackNormal10_10_10(const m3dV &v);
void m3dUnpackNormal10_10_10(uint32_t word, m3dV &out);
void m3dPackNormalU8(const m3dV &v, uint8_t out[4]);
void m3dUnpackNormalU8(const uint8_t in[3], m3dV &out);
float m3dPackNormalFloat(const m3dV &v);
void m3dUnpackNormalFloat(float f, m3dV &out);
int16_t m3dPackNormalGrid16(const m3dV &v);
void m3dUnpackNormalGrid16(int16_t index, m3dV &out);

// Four components; the 16-bit codes are clamped to their range.
void m3dPackSnorm16x4(const float in[4], int16_t out[4]);
void m3dUnpackSnorm16x4(const int16_t in[4], float out[4]);
void m3dPackUnorm8x4(const float in[4], uint8_t out[4]);
void m3dUnpackUnorm8x4(const uint8_t in[4], float out[4]);

// Colours: a colour word holds blue in bits 0-7, green 8-15, red 16-23.
uint16_t m3dRgb888To565(uint32_t c);
uint32_t m3dRgb565To888(uint16_t c);
uint8_t m3dRgb888To332(uint32_t c);
uint32_t m3dRgb332To888(uint8_t c);
uint32_t m3dPackRgb9E5(const float rgb[3]);
void m3dUnpackRgb9E5(uint32_t word, float out[4]);

// Half floats: groups through the rounding converter, and the truncating
// converter and its IEEE inverse on raw bits.
uint64_t m3dPackHalf4(const float in[4]);
void m3dUnpackHalf4(uint64_t word, float out[4]);
uint64_t m3dPackHalf3(const float in[3]);
void m3dUnpackHalf3(uint64_t word, float out[3]);
uint16_t m3dFloatToHalfTrunc(uint32_t floatBits);
uint32_t m3dHalfToFloatIeee(uint16_t half);

// Nearest integer, an exact half going down.
int32_t m3dRoundHalfDown(float x);
