// Column-format arrays of the resource layer's records read from arbitrary
// bytes: every count, header, keyed index and mask comes from the data; a
// first byte with its top bit set reads the chunk form instead.
#include <cstddef>
#include <cstdint>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/serialize/res_value_records.h"

template <class T>
static void ReadAs(const uint8_t *data, size_t size) {
  apMEM_STREAM s(const_cast<uint8_t *>(data), static_cast<int32_t>(size), apSTREAM_READ);
  dsARRAY<T> a;
  dsReadValueScoped(dsSerializerOnce<T>(), &a, s);
  if (!s.HasError()) {
    apMEM_STREAM out;
    out.Create(0, apSTREAM_WRITE);
    dsWriteValueScoped(dsSerializerOnce<T>(), &a, out);
  }
}

// The chunk form: chunk headers and the count come from the data too.
static void ReadChunkArray(const uint8_t *data, size_t size) {
  apMEM_STREAM s(const_cast<uint8_t *>(data), static_cast<int32_t>(size), apSTREAM_READ);
  dsARRAY<resNAMED_INT> a;
  dsReadValueScoped(dsChunkArraySerializerOnce<resNAMED_INT>(), &a, s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size < 1 || size > (1u << 20)) return 0;
  if (data[0] & 0x80) {
    ReadChunkArray(data + 1, size - 1);
    return 0;
  }
  switch (data[0] & 3) {
    case 0: ReadAs<resNAMED_MATRIX_LIST>(data + 1, size - 1); break;
    case 1: ReadAs<resKEY_PAIR>(data + 1, size - 1); break;
    case 2: ReadAs<resVALUE_LIST>(data + 1, size - 1); break;
    default: ReadAs<resNAMED_INT>(data + 1, size - 1); break;
  }
  return 0;
}
