// The pass-through codec of the network link: what the link's codec table
// holds for both directions when its compression is off.
#pragma once

#include <cstdint>

struct fioCODEC_BLOCK {
  uint8_t *data = nullptr;
  uint32_t length = 0;  // bytes in (input) or capacity (output)
};

enum : int32_t {
  fioPASS_OK = 0,
  fioPASS_EMPTY_INPUT = 1,
  fioPASS_OUTPUT_TOO_SMALL = 2,
};

// Copies the input to the output and sets outLength. Both block descriptors
// are cleared before returning, whatever the result; outLength is written
// only on success. codec is the link's codec state, unused here.
int32_t fioPassEncode(void *codec, fioCODEC_BLOCK &input, fioCODEC_BLOCK &output, uint32_t &outLength);
int32_t fioPassDecode(void *codec, fioCODEC_BLOCK &input, fioCODEC_BLOCK &output, uint32_t &outLength);
