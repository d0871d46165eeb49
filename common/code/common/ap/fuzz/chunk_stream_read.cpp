// Fuzzes chunked binary streams with hostile bytes: chunk lists read through
// nested child streams, and inside the chunks the stream forms of strings
// (length-prefixed and NUL-terminated) and of arrays (of 32- and 64-bit
// integers and of strings). The chunk id picks the payload's form.
// Every string and array read is written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ap/streams/ap_chunk_stream.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ds/ds_array_serialization.h"
#include "common/ds/ds_string_stream.h"

namespace {

// Writes with one serializer, reads back with the same, and hands the copy
// to same() for comparison.
template <typename T, typename WRITE, typename READ>
void Trip(const T &value, int32_t swap, WRITE write, READ read) {
  apMEM_STREAM out;
  apFUZZ_CHECK(out.Create(16, apSTREAM_READ | apSTREAM_WRITE | swap));
  write(value, out);
  apFUZZ_CHECK(!out.HasError());
  std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
  apMEM_STREAM in(bytes.data(), int32_t(bytes.size()), apSTREAM_READ | swap);
  T back{};
  read(back, in);
  apFUZZ_CHECK(!in.HasError() && in.GetPosition() == in.GetSize());
  apFUZZ_CHECK(back == value);
}

template <typename T>
bool SameArray(const dsARRAY<T> &a, const dsARRAY<T> &b) {
  if (a.Length() != b.Length()) return false;
  for (int32_t i = 0; i < a.Length(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

template <typename T>
void ReadArrays(apSTREAM &s, int32_t swap) {
  const dsARRAY_SERIALIZER *serializer = dsGetArraySerializer<T>();
  for (int i = 0; i < 4 && !s.HasError() && s.GetPosition() < s.GetSize(); ++i) {
    dsARRAY<T> values;
    serializer->Read(&values, s);
    if (s.HasError()) break;
    apMEM_STREAM out;
    apFUZZ_CHECK(out.Create(16, apSTREAM_READ | apSTREAM_WRITE | swap));
    serializer->Write(&values, out);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    apMEM_STREAM in(bytes.data(), int32_t(bytes.size()), apSTREAM_READ | swap);
    dsARRAY<T> back;
    serializer->Read(&back, in);
    apFUZZ_CHECK(!in.HasError() && SameArray(back, values));
  }
}

void ReadPayload(apSTREAM &s, uint16_t id, int32_t swap, int depth) {
  switch (id % 6) {
    case 0: {  // a nested chunk list
      if (depth >= 8) return;
      for (int n = 0; n < 32 && !s.HasError() && !s.ReadEndChunk(); ++n) {
        apCHUNK_STREAM child;
        if (!s.OpenSubStream(&child)) return;
        ReadPayload(child, child.GetId(), swap, depth + 1);
        s.SkipSubStream(&child);
        s.EndSubStream(&child);
      }
      return;
    }
    case 1:  // length-prefixed strings
      for (int i = 0; i < 8 && s.GetPosition() < s.GetSize(); ++i) {
        dsSTRING text;
        if (!text.Read(s)) return;
        Trip(text, swap, [](const dsSTRING &v, apSTREAM &o) { v.Write(o); },
             [](dsSTRING &v, apSTREAM &i) { v.Read(i); });
      }
      return;
    case 2:  // NUL-terminated strings
      for (int i = 0; i < 8 && s.GetPosition() < s.GetSize(); ++i) {
        dsSTRING text;
        apStreamReadStringZ(text, s);
        if (s.HasError()) return;
        // A string read up to the stream's end has no NUL and may hold one
        // only as its terminator, so it writes back whole.
        if (text.Length() == int32_t(strlen(text.CStr())))
          Trip(text, swap, [](const dsSTRING &v, apSTREAM &o) { apStreamWriteStringZ(v, o); },
               [](dsSTRING &v, apSTREAM &i) { apStreamReadStringZ(v, i); });
      }
      return;
    case 3: ReadArrays<int32_t>(s, swap); return;
    case 4: ReadArrays<dsSTRING>(s, swap); return;
    default: ReadArrays<int64_t>(s, swap); return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size < 1 || size > 1 << 20) return 0;
  const int32_t swap = (data[0] & 1) ? apSTREAM_SWAP_BYTES : 0;
  std::vector<uint8_t> payload(data + 1, data + size);
  apMEM_STREAM in(payload.data(), int32_t(payload.size()), apSTREAM_READ | swap);
  ReadPayload(in, 0, swap, 0);
  return 0;
}
