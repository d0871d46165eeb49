// Fuzzes the pak reader: hostile bytes opened as a pak from memory. Every
// entry's facts, raw ranges, whole reads and stream reads must stay inside
// the input, and a stream must read the same bytes as a whole-entry read
// whenever both succeed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/fio/pak/fio_pak_buffer.h"
#include "engine/fio/pak/fio_pak_name.h"
#include "engine/fio/pak/fio_zip_entry_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"

namespace {

constexpr int64_t kMaxEntries = 64;
constexpr int64_t kMaxEntryBytes = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 18) return 0;
  fioPAK_BUFFER *buffer = fioPAK_BUFFER::Copy(data, size);
  fioZIP_PAK *pak = new fioZIP_PAK();
  const bool opened = pak->OpenFromMemory(buffer);
  buffer->Release();
  if (!opened) {
    apFUZZ_CHECK(pak->GetEntryCount() == 0);
    pak->Release();
    return 0;
  }
  pak->FindLoadList();
  fioZIP_PAK_ENUMERATOR *e = pak->CreateEnumerator();
  for (; !e->AtEnd() && e->GetIndex() < kMaxEntries; e->Next()) {
    const int64_t i = e->GetIndex();
    const dsSTRING tag = e->GetName();
    // A stored name in encoded form is found again by its tag (a raw ':' or
    // the colon sequence spelled otherwise has no tag that maps onto it).
    const int64_t found = pak->FindFile(tag);
    if (fioPakNameMap(tag, true) == pak->GetEntryName(i)) apFUZZ_CHECK(found >= 0 && found <= i);
    const int64_t entrySize = pak->GetSize(i);
    apFUZZ_CHECK(entrySize >= 0);
    pak->GetExtraU32(i, 0xF002);
    dsARRAY<fioZIP_SYNC_POINT> points;
    pak->GetSyncPoints(i, points);

    fioPAK_RAW_RANGE r;
    const uint64_t half = uint64_t(entrySize) / 2;
    for (uint64_t offset : {uint64_t(0), half}) {
      if (pak->GetRawRange(i, offset, uint64_t(entrySize) - offset, r) == fioPAK_RANGE_OK)
        apFUZZ_CHECK(r.fileOffset <= size && r.byteCount <= size - r.fileOffset);
    }
    if (entrySize > kMaxEntryBytes) continue;

    std::string whole(size_t(entrySize), 0);
    const bool readWhole = pak->ReadEntry(i, whole.data(), whole.size());
    // The same read from the raw window the disk queue would have fetched.
    if (pak->GetRawRange(i, 0, uint64_t(entrySize), r) == fioPAK_RANGE_OK && r.exact) {
      std::string again(whole.size(), 0);
      if (pak->ReadEntry(i, again.data(), again.size(), data + r.fileOffset, r.byteCount))
        apFUZZ_CHECK(!readWhole || again == whole);
    }

    apSTREAM *s = pak->OpenEntry(i, 0);
    if (!s) continue;
    apFUZZ_CHECK(s->GetSize() == entrySize);
    std::string streamed(size_t(entrySize), 0);
    // Back half first, then the front, so blocks decode out of order.
    const int32_t back = int32_t(entrySize - int64_t(half));
    s->SeekTo(int64_t(half));
    if (back > 0) s->Read(streamed.data() + half, back);
    s->SeekTo(0);
    if (half > 0) s->Read(streamed.data(), int32_t(half));
    if (readWhole && !s->HasError()) apFUZZ_CHECK(streamed == whole);
    s->Release();
  }
  e->Release();
  pak->Release();
  return 0;
}
