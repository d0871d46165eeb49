// Half-float conversion of the math library: the 16-bit pattern of a float
// and back, as the GPU particle and packing code store them.
#pragma once

#include <cstdint>

// Rounds half to even; magnitudes past the half range saturate to 0x7FFF with
// the sign (infinity and NaN included); small values become half denormals.
uint16_t m3dFloatToHalf(float f);
// Reads the low 16 bits of bits. Exponent 31 is an ordinary exponent (there is
// no infinity or NaN in this form); denormals are normalised.
float m3dHalfToFloat(uint32_t bits);
