// Our reader of zip central directories and local headers.
#include "engine/fio/pak/fio_zip_format.h"

#include <algorithm>
#include <cstring>

namespace {

// The end record may be followed by a comment of up to 65,535 bytes.
constexpr uint64_t kEndSearchBytes = fioZIP_END_BYTES + 0xFFFF;
// The central directory is read in one piece; a pak's directory is a few
// megabytes at most, so anything past this is damage.
constexpr uint64_t kMaxDirectoryBytes = 1u << 30;

bool Fail(dsSTRING &error, const char *text) {
  error = text;
  return false;
}

}  // namespace

void fioZIP_DIRECTORY::Clear() {
  entries.Clear();
  names.Clear();
  extras.Clear();
  lookup.Clear();
  fileSize = 0;
  dataLimit = 0;
}

dsSTRING_REF fioZIP_DIRECTORY::Name(int64_t index) const {
  if (index < 0 || index >= Count()) return dsSTRING_REF("", 0);
  const ENTRY &e = entries[int32_t(index)];
  return dsSTRING_REF(names.Begin() + e.nameOffset, e.nameLength);
}

static int CompareName(const char *a, int32_t an, const char *b, int32_t bn) {
  const int32_t n = std::min(an, bn);
  const int c = n > 0 ? std::memcmp(a, b, size_t(n)) : 0;
  if (c != 0) return c;
  return an < bn ? -1 : (an > bn ? 1 : 0);
}

int64_t fioZIP_DIRECTORY::Find(const dsSTRING_REF &name) const {
  const char *key = name.CStr();
  const int32_t keyLength = name.Length();
  int32_t lo = 0, hi = lookup.Length();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const ENTRY &e = entries[lookup[mid]];
    if (CompareName(names.Begin() + e.nameOffset, e.nameLength, key, keyLength) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < lookup.Length()) {
    const ENTRY &e = entries[lookup[lo]];
    if (CompareName(names.Begin() + e.nameOffset, e.nameLength, key, keyLength) == 0) return lookup[lo];
  }
  return -1;
}

bool fioZIP_DIRECTORY::FindExtra(int64_t index, uint16_t id, const uint8_t **data, uint16_t *length) const {
  if (index < 0 || index >= Count()) return false;
  const ENTRY &e = entries[int32_t(index)];
  const uint8_t *p = extras.Begin() + e.extraOffset;
  uint32_t left = e.extraLength;
  while (left >= 4) {
    uint16_t fieldId = fioZipGet16(p), fieldLength = fioZipGet16(p + 2);
    if (uint32_t(fieldLength) + 4 > left) return false;
    if (fieldId == id) {
      *data = p + 4;
      *length = fieldLength;
      return true;
    }
    p += 4 + fieldLength;
    left -= 4 + uint32_t(fieldLength);
  }
  return false;
}

// Replaces the 32-bit values that say "see the zip64 field" by the field's
// 64-bit ones, in the order the format gives them.
static bool ApplyZip64(const uint8_t *field, uint16_t length, uint32_t size32, uint32_t compressed32, uint32_t offset32,
                       fioZIP_DIRECTORY::ENTRY &e) {
  uint16_t at = 0;
  auto take = [&](uint64_t &value) {
    if (at + 8 > length) return false;
    value = fioZipGet64(field + at);
    at = uint16_t(at + 8);
    return true;
  };
  if (size32 == 0xFFFFFFFFu && !take(e.size)) return false;
  if (compressed32 == 0xFFFFFFFFu && !take(e.compressedSize)) return false;
  if (offset32 == 0xFFFFFFFFu && !take(e.localOffset)) return false;
  return true;
}

bool fioZipReadDirectory(fioZIP_READ_AT read, void *context, uint64_t fileSize, fioZIP_DIRECTORY &out,
                         dsSTRING &error) {
  out.Clear();
  if (fileSize < uint64_t(fioZIP_END_BYTES)) return Fail(error, "too small for a zip archive");

  // The end record: the last signature whose comment fits in the file.
  const uint64_t tailBytes = std::min(fileSize, kEndSearchBytes);
  const uint64_t tailStart = fileSize - tailBytes;
  dsARRAY<uint8_t> tail{int32_t(tailBytes)};
  if (!read(context, tail.Begin(), tailBytes, tailStart)) return Fail(error, "can't read the end of the archive");
  int64_t endAt = -1;
  for (int64_t i = int64_t(tailBytes) - fioZIP_END_BYTES; i >= 0; --i) {
    const uint8_t *p = tail.Begin() + i;
    if (fioZipGet32(p) != fioZIP_SIG_END) continue;
    if (uint64_t(i) + fioZIP_END_BYTES + fioZipGet16(p + 20) > tailBytes) continue;
    endAt = i;
    break;
  }
  if (endAt < 0) return Fail(error, "no end-of-directory record");
  const uint8_t *end = tail.Begin() + endAt;
  const uint64_t endOffset = tailStart + uint64_t(endAt);
  if (fioZipGet16(end + 4) != 0 || fioZipGet16(end + 6) != 0) return Fail(error, "archives split over disks are not read");
  uint64_t count = fioZipGet16(end + 10);
  uint64_t dirSize = fioZipGet32(end + 12);
  uint64_t dirOffset = fioZipGet32(end + 16);
  uint64_t limit = endOffset;

  // A zip64 end record, found through its locator just before the end record.
  if (endOffset >= uint64_t(fioZIP_END64_LOCATOR_BYTES)) {
    uint8_t locator[fioZIP_END64_LOCATOR_BYTES];
    const uint64_t locatorAt = endOffset - fioZIP_END64_LOCATOR_BYTES;
    if (read(context, locator, sizeof(locator), locatorAt) && fioZipGet32(locator) == fioZIP_SIG_END64_LOCATOR) {
      const uint64_t recordAt = fioZipGet64(locator + 8);
      if (recordAt > locatorAt || locatorAt - recordAt < uint64_t(fioZIP_END64_BYTES))
        return Fail(error, "zip64 end record outside the archive");
      uint8_t record[fioZIP_END64_BYTES];
      if (!read(context, record, sizeof(record), recordAt) || fioZipGet32(record) != fioZIP_SIG_END64)
        return Fail(error, "zip64 end record missing");
      count = fioZipGet64(record + 32);
      dirSize = fioZipGet64(record + 40);
      dirOffset = fioZipGet64(record + 48);
      limit = recordAt;
    }
  }

  if (dirOffset > limit || dirSize > limit - dirOffset) return Fail(error, "central directory outside the archive");
  if (dirSize > kMaxDirectoryBytes) return Fail(error, "central directory too large");
  if (count > dirSize / fioZIP_CENTRAL_HEADER_BYTES) return Fail(error, "entry count larger than the directory");

  dsARRAY<uint8_t> dir{int32_t(dirSize)};
  if (dirSize > 0 && !read(context, dir.Begin(), dirSize, dirOffset)) return Fail(error, "can't read the central directory");

  out.fileSize = fileSize;
  out.dataLimit = dirOffset;
  out.entries.Reserve(int32_t(count));
  uint64_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (dirSize - at < uint64_t(fioZIP_CENTRAL_HEADER_BYTES)) return Fail(error, "central directory cut short");
    const uint8_t *h = dir.Begin() + at;
    if (fioZipGet32(h) != fioZIP_SIG_CENTRAL) return Fail(error, "bad central directory header");
    const uint16_t nameLength = fioZipGet16(h + 28), extraLength = fioZipGet16(h + 30),
                   commentLength = fioZipGet16(h + 32);
    const uint64_t recordBytes = uint64_t(fioZIP_CENTRAL_HEADER_BYTES) + nameLength + extraLength + commentLength;
    if (recordBytes > dirSize - at) return Fail(error, "central directory header runs past the directory");

    fioZIP_DIRECTORY::ENTRY e;
    e.flags = fioZipGet16(h + 8);
    e.method = fioZipGet16(h + 10);
    e.crc = fioZipGet32(h + 16);
    const uint32_t compressed32 = fioZipGet32(h + 20), size32 = fioZipGet32(h + 24), offset32 = fioZipGet32(h + 42);
    e.compressedSize = compressed32;
    e.size = size32;
    e.localOffset = offset32;
    e.nameOffset = uint32_t(out.names.Length());
    e.nameLength = nameLength;
    e.extraOffset = uint32_t(out.extras.Length());
    e.extraLength = extraLength;
    const uint8_t *name = h + fioZIP_CENTRAL_HEADER_BYTES;
    for (uint16_t k = 0; k < nameLength; ++k) out.names.Add(char(name[k]));
    for (uint16_t k = 0; k < extraLength; ++k) out.extras.Add(name[nameLength + k]);
    out.entries.Add(e);
    fioZIP_DIRECTORY::ENTRY &added = out.entries.Back();

    if (size32 == 0xFFFFFFFFu || compressed32 == 0xFFFFFFFFu || offset32 == 0xFFFFFFFFu) {
      const uint8_t *field = nullptr;
      uint16_t fieldLength = 0;
      if (!out.FindExtra(out.Count() - 1, fioZIP_EXTRA_ZIP64, &field, &fieldLength) ||
          !ApplyZip64(field, fieldLength, size32, compressed32, offset32, added))
        return Fail(error, "entry sizes missing from its zip64 field");
    }
    // The local header and the data behind it come before the directory.
    if (added.localOffset > dirOffset || dirOffset - added.localOffset < uint64_t(fioZIP_LOCAL_HEADER_BYTES) ||
        added.compressedSize > dirOffset - added.localOffset - fioZIP_LOCAL_HEADER_BYTES)
      return Fail(error, "entry data outside the archive");
    at += recordBytes;
  }

  out.lookup.Resize(out.entries.Length());
  for (int32_t i = 0; i < out.lookup.Length(); ++i) out.lookup[i] = i;
  const fioZIP_DIRECTORY &d = out;
  std::sort(out.lookup.begin(), out.lookup.end(), [&d](int32_t a, int32_t b) {
    const fioZIP_DIRECTORY::ENTRY &ea = d.entries[a], &eb = d.entries[b];
    int c = CompareName(d.names.Begin() + ea.nameOffset, ea.nameLength, d.names.Begin() + eb.nameOffset, eb.nameLength);
    return c != 0 ? c < 0 : a < b;
  });
  return true;
}

bool fioZipReadDataOffset(fioZIP_READ_AT read, void *context, const fioZIP_DIRECTORY &dir, int64_t index,
                          uint64_t &dataOffset) {
  if (index < 0 || index >= dir.Count()) return false;
  const fioZIP_DIRECTORY::ENTRY &e = dir.entries[int32_t(index)];
  uint8_t h[fioZIP_LOCAL_HEADER_BYTES];
  if (!read(context, h, sizeof(h), e.localOffset) || fioZipGet32(h) != fioZIP_SIG_LOCAL) return false;
  const uint64_t start = e.localOffset + fioZIP_LOCAL_HEADER_BYTES + fioZipGet16(h + 26) + fioZipGet16(h + 28);
  if (start > dir.dataLimit || e.compressedSize > dir.dataLimit - start) return false;
  dataOffset = start;
  return true;
}

bool fioZipReadSyncPoints(const fioZIP_DIRECTORY &dir, int64_t index, dsARRAY<fioZIP_SYNC_POINT> &out) {
  out.Clear();
  const uint8_t *field = nullptr;
  uint16_t length = 0;
  if (index < 0 || index >= dir.Count()) return false;
  if (!dir.FindExtra(index, fioZIP_EXTRA_SYNC_POINTS, &field, &length)) return true;
  if (length % 16 != 0) return false;
  const fioZIP_DIRECTORY::ENTRY &e = dir.entries[int32_t(index)];
  fioZIP_SYNC_POINT previous = {0, 0};
  for (uint16_t at = 0; at < length; at = uint16_t(at + 16)) {
    fioZIP_SYNC_POINT p = {fioZipGet64(field + at), fioZipGet64(field + at + 8)};
    const bool first = at == 0;
    if (p.uncompressed > e.size || p.compressed > e.compressedSize) return false;
    if (!first && (p.uncompressed <= previous.uncompressed || p.compressed < previous.compressed)) return false;
    if (first && p.compressed == 0 && p.uncompressed != 0) return false;
    out.Add(p);
    previous = p;
  }
  return true;
}
