// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks) for bytes
// that travel inside text: the crash reporter's packed arguments and data
// exchanged with the online backend.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

dsSTRING dsBase64Encode(const void *bytes, int32_t length);
// Lenient: decoding stops without error at the first "=" or character
// outside the alphabet; a final group of 2 or 3 characters gives 1 or 2
// bytes, a single leftover character nothing.
dsARRAY<uint8_t> dsBase64Decode(const dsSTRING_REF &text);
