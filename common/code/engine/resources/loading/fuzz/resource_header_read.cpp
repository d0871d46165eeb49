// Fuzzes the resource header readers with hostile bytes in a memory stream:
// no read may leave the stream's bytes, and a binary header that reads must
// write back and read again to the same record (the writer accepts whatever
// the reader can give). A text header that reads is written back too; the
// second reading must at least agree on the type and the link count.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/loading/res_resource_header.h"

namespace {

resRESOURCE ReadBytes(const uint8_t *data, size_t size, int64_t *position) {
  // An exact copy lets the sanitizer see any read past the end.
  std::vector<uint8_t> exact(data, data + size);
  apMEM_STREAM s;
  s.Attach(exact.empty() ? nullptr : exact.data(), int32_t(exact.size()), apSTREAM_READ);
  resRESOURCE h = resReadHeader(&s);
  *position = s.GetPosition();
  return h;
}

std::vector<uint8_t> Written(const resRESOURCE &h, bool binary) {
  apMEM_STREAM s;
  s.Create(256, apSTREAM_WRITE);
  bool ok = binary ? h.WriteBinary(&s) : h.WriteText(&s);
  apFUZZ_CHECK(ok);
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// Names the property-sheet writer keeps as they are, whatever its quoting rules.
bool Plain(const dsSTRING &text) {
  for (int32_t i = 0; i < text.Length(); ++i) {
    char c = text.CStr()[i];
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

bool SameLink(const resRESOURCE_LINK &a, const resRESOURCE_LINK &b) {
  return a.kind == b.kind && a.hasGuid == b.hasGuid && memcmp(a.guid, b.guid, 16) == 0 && a.tag == b.tag;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 20) return 0;
  int64_t position = 0;
  resRESOURCE h = ReadBytes(data, size, &position);
  apFUZZ_CHECK(position >= 0 && position <= int64_t(size));
  if (h.IsEmpty()) {
    // Bytes without a header are left unread.
    if (size < 4 || (memcmp(data, "1SER", 4) != 0 && memcmp(data, "/* Q", 4) != 0)) apFUZZ_CHECK(position == 0);
    return 0;
  }

  bool binary = memcmp(data, "1SER", 4) == 0;
  if (!binary) {
    bool plain = Plain(h.type);
    for (const resRESOURCE_LINK &link : h.links) plain = plain && Plain(link.tag);
    if (!plain) return 0;
  }
  std::vector<uint8_t> again = Written(h, binary);
  int64_t againPosition = 0;
  resRESOURCE back = ReadBytes(again.data(), again.size(), &againPosition);
  apFUZZ_CHECK(back.type == h.type);
  apFUZZ_CHECK(back.links.Length() == h.links.Length());
  if (binary) {
    apFUZZ_CHECK(againPosition == int64_t(again.size()));
    apFUZZ_CHECK(memcmp(back.guid, h.guid, 16) == 0 && back.toolVersion == h.toolVersion);
    for (int32_t i = 0; i < h.links.Length(); ++i) apFUZZ_CHECK(SameLink(back.links[i], h.links[i]));
  }
  return 0;
}
