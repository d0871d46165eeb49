// The pass-through link codec.
#include "engine/fio/link/fio_pass_codec.h"

#include <cstring>

namespace {
int32_t Pass(fioCODEC_BLOCK &input, fioCODEC_BLOCK &output, uint32_t &outLength) {
  int32_t result = fioPASS_OK;
  if (input.length == 0 || !input.data) result = fioPASS_EMPTY_INPUT;
  else if (output.length < input.length || !output.data) result = fioPASS_OUTPUT_TOO_SMALL;
  else {
    std::memmove(output.data, input.data, input.length);
    outLength = input.length;
  }
  input = fioCODEC_BLOCK();
  output = fioCODEC_BLOCK();
  return result;
}
}  // namespace

int32_t fioPassEncode(void *, fioCODEC_BLOCK &input, fioCODEC_BLOCK &output, uint32_t &outLength) {
  return Pass(input, output, outLength);
}

int32_t fioPassDecode(void *, fioCODEC_BLOCK &input, fioCODEC_BLOCK &output, uint32_t &outLength) {
  return Pass(input, output, outLength);
}
