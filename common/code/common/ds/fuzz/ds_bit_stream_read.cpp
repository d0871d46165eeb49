// Fuzzes the bit-stream readers with arbitrary received bytes: labels in every
// mode, numbers of every width, ranged values, raw data, hashed strings and
// their arrays, and message ids. Then writes fields whose values come from the
// input into a buffer of exactly the needed size and checks they read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"
#include "common/ds/ds_bit_serialization/ds_galvor_protocol.h"
#include "common/ds/ds_bit_serialization/ds_hashed_string_pack.h"

namespace {

constexpr dsBIT_STREAM_LABEL kA{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("a")}};
constexpr dsBIT_STREAM_LABEL kB{dsHASHED_STRING_BUILDER_CT{dsSTRING_HASHER_CT::Calc("b")}};

// Reads a message whose shape follows the bytes themselves, until the stream fails.
void ReadHostile(const uint8_t *data, size_t size) {
  if (size < 1) return;
  const uint8_t mode = data[0];
  dsBIT_STREAM s(const_cast<uint8_t *>(data + 1), uint32_t(size - 1), mode);
  uint32_t shape = 0x9E3779B9u;
  for (int field = 0; field < 64 && !s.IsError(); ++field) {
    shape = shape * 1664525u + 1013904223u;
    const dsBIT_STREAM_LABEL label(shape % 2 ? kA.hash : kB.hash, int16_t(shape % 5 == 0 ? field : -1));
    switch ((shape >> 8) % 8) {
      case 0: { uint64_t v; dsReadNumber(label, s, int32_t((shape >> 16) % 65), v); break; }
      case 1: { bool b; dsReadBool(label, s, b); break; }
      case 2: { int32_t v; dsReadRanged<int32_t>(label, s, -1000, int32_t(shape >> 20), v); break; }
      case 3: { float f; dsReadRanged(label, s, -5.0f, 5.0f, int32_t((shape >> 16) % 33), f); break; }
      case 4: {
        uint8_t buf[40];
        dsReadData(label, s, buf, int32_t((shape >> 16) % 8), int32_t((shape >> 20) % 300));
        break;
      }
      case 5: { dsHASHED_STRING h; netGalvorUnpack(label, s, h); break; }
      case 6: { dsARRAY<dsHASHED_STRING> names; netGalvorUnpack(label, s, names); break; }
      default: { s.Skip(int32_t((shape >> 16) % 40)); break; }
    }
  }
  dsBIT_STREAM::ClearReadErrorText();
}

void ReadMessageIds(const uint8_t *data, size_t size) {
  static netGALVOR_PROTOCOL *protocol = [] {
    auto *p = new netGALVOR_PROTOCOL();
    netGALVOR_MESSAGE_GROUP g;
    p->RegisterGroup(1, 10, g);
    p->RegisterGroup(2, 10, g);
    return p;
  }();
  const netGALVOR_MESSAGE_GROUP group{protocol, 10, 2};
  dsBIT_STREAM s(const_cast<uint8_t *>(data), uint32_t(size), size ? data[0] & 3 : 0);
  int32_t local = -1;
  if (netGALVOR_PROTOCOL::ReadMessageId(group, local, s) && (local < 0 || local >= 10)) abort();
  dsBIT_STREAM::ClearReadErrorText();
}

// Values from the input, written and read back in the mode the input picks.
void RoundTrip(const uint8_t *data, size_t size) {
  if (size < 2) return;
  const uint8_t mode = data[0] & 3;
  std::vector<uint8_t> buffer(size * 16 + 64);  // a mode-2 label takes 12 bytes
  dsBIT_STREAM w(buffer.data(), uint32_t(buffer.size()), mode);
  for (size_t i = 1; i < size; ++i) dsWriteNumber(dsBIT_STREAM_LABEL(uint32_t(i)), w, int32_t(data[i] % 9), data[i]);
  if (w.IsError()) abort();
  // Exactly the bytes written, so a read past them trips the sanitizer.
  std::vector<uint8_t> exact(buffer.begin(), buffer.begin() + (w.BitLength() + 7) / 8);
  dsBIT_STREAM r(exact.data(), uint32_t(exact.size()), mode);
  for (size_t i = 1; i < size; ++i) {
    const int32_t n = int32_t(data[i] % 9);
    uint8_t v = 0;
    if (!dsReadNumber(dsBIT_STREAM_LABEL(uint32_t(i)), r, n, v)) abort();
    if (v != uint8_t(n == 8 ? data[i] : data[i] & ((1u << n) - 1))) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  ReadHostile(data, size);
  ReadMessageIds(data, size);
  RoundTrip(data, size);
  return 0;
}
