// Global script functions on 32-bit integers that the language has no
// operators for (bit operations) and the CRC-32 of a string's bytes.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

class kvlSYSTEM;

int32_t kvlGameBitAnd(int32_t a, int32_t b);
int32_t kvlGameBitOr(int32_t a, int32_t b);
int32_t kvlGameBitXor(int32_t a, int32_t b);
// Only the low five bits of the count are used, as the hardware shift does.
int32_t kvlGameBitShiftLeft(int32_t a, int32_t count);
// Arithmetic: the sign bit is copied in.
int32_t kvlGameBitShiftRight(int32_t a, int32_t count);
int32_t kvlGameBitNot(int32_t a);
// zlib's crc32 of the text's bytes (no terminating zero) continued from seed.
int32_t kvlGameStringCrc32(const dsSTRING &text, int32_t seed);

// Registers the seven functions on __global under their name hashes.
void kvlGameIntFunctionsRegister(kvlSYSTEM *system);
