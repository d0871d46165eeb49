// Fuzzes the binary property-sheet readers with hostile bytes: whole sections
// in both key layouts, single values, the value stream form (type index and
// payload) and the section text forms of streams and packs (a length and the
// text). The first byte picks the reader. A tree that reads is written
// again; those bytes must read back and write back byte for byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_json.h"
#include "common/ap/ps/ps_binary.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_stream_forms.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

std::vector<uint8_t> Write(const psSECTION &s, bool lengthPrefixed) {
  apMEM_STREAM m;
  apFUZZ_CHECK(m.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  psWriteBinarySection(s, m, lengthPrefixed);
  return std::vector<uint8_t>(m.GetBuffer(), m.GetBuffer() + m.GetSize());
}

psSECTION Read(std::vector<uint8_t> bytes, bool lengthPrefixed, psLOADER *loader) {
  apMEM_STREAM m(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  return psReadBinarySection(loader, m, lengthPrefixed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  static psLOADER loader;
  if (size < 1 || size > 1 << 20) return 0;
  const uint8_t mode = data[0];
  const bool lengthPrefixed = (mode & 1) != 0;
  // A copy of exactly the payload, so any read past it trips the sanitizer.
  std::vector<uint8_t> payload(data + 1, data + size);
  apMEM_STREAM in(payload.data(), static_cast<int32_t>(payload.size()), apSTREAM_READ);

  switch ((mode >> 1) % 4) {
    case 0: {
      psSECTION s = psReadBinarySection(&loader, in, lengthPrefixed);
      if (s.IsNull()) return 0;
      dsJSON json = psSectionToJson(s);
      const std::vector<uint8_t> once = Write(s, lengthPrefixed);
      psSECTION back = Read(once, lengthPrefixed, &loader);
      if (back.IsNull()) {
        fprintf(stderr, "written section does not read back: %s\n", loader.GetError().CStr());
        abort();
      }
      apFUZZ_CHECK(Write(back, lengthPrefixed) == once);
      apFUZZ_CHECK(apFuzzJsonText(psSectionToJson(back)) == apFuzzJsonText(json));
      break;
    }
    case 1: {
      psVALUE v = psReadBinaryValue(&loader, in, lengthPrefixed);
      dsJSON json = psValueToJson(v);
      (void)json;
      break;
    }
    case 3: {
      psSECTION s;
      psReadSectionText(in, s);
      apMEM_STREAM again(payload.data(), static_cast<int32_t>(payload.size()), apSTREAM_READ);
      psSECTION fromPack;
      apFUZZ_CHECK(loader.LoadFromStream(&again, fromPack, "fuzz", ""));
      break;
    }
    default: {
      // A run of values in the stream form, until the stream gives out.
      for (int i = 0; i < 16 && !in.HasError() && in.GetPosition() < in.GetSize(); ++i) {
        psVALUE v;
        psReadValueBinary(in, v);
        if (in.HasError()) break;
        apMEM_STREAM out;
        apFUZZ_CHECK(out.Create(16, apSTREAM_READ | apSTREAM_WRITE));
        psWriteValueBinary(out, v);
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        apMEM_STREAM again(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
        psVALUE back;
        psReadValueBinary(again, back);
        apFUZZ_CHECK(!again.HasError() && again.GetPosition() == again.GetSize());
        apFUZZ_CHECK(back.GetType() == v.GetType());
      }
      break;
    }
  }
  return 0;
}
