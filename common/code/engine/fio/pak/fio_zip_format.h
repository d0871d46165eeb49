// The zip records a pak is made of, and our reader of an archive's central
// directory. Paks are read without libzip: the reader learns every entry's
// sizes, method, CRC, extra fields and local-header offset from the central
// directory, and checks each of them against the file before anything uses
// it, so a damaged or hostile pak gives an error and never a read outside it.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// Extra field of a compressed entry: {u64 uncompressed, u64 compressed}
// little-endian records, increasing, each a place where the deflate stream
// can be entered afresh.
constexpr uint16_t fioZIP_EXTRA_SYNC_POINTS = 0xF002;
constexpr uint16_t fioZIP_EXTRA_ZIP64 = 0x0001;
constexpr uint16_t fioZIP_METHOD_STORE = 0;
constexpr uint16_t fioZIP_METHOD_DEFLATE = 8;

constexpr uint32_t fioZIP_SIG_LOCAL = 0x04034b50;
constexpr uint32_t fioZIP_SIG_CENTRAL = 0x02014b50;
constexpr uint32_t fioZIP_SIG_END = 0x06054b50;
constexpr uint32_t fioZIP_SIG_END64 = 0x06064b50;
constexpr uint32_t fioZIP_SIG_END64_LOCATOR = 0x07064b50;
constexpr int32_t fioZIP_LOCAL_HEADER_BYTES = 30;
constexpr int32_t fioZIP_CENTRAL_HEADER_BYTES = 46;
constexpr int32_t fioZIP_END_BYTES = 22;
constexpr int32_t fioZIP_END64_BYTES = 56;
constexpr int32_t fioZIP_END64_LOCATOR_BYTES = 20;

struct fioZIP_SYNC_POINT {
  uint64_t uncompressed;
  uint64_t compressed;
};

// Reads count bytes at offset; false when fewer came back.
typedef bool (*fioZIP_READ_AT)(void *context, void *buffer, uint64_t count, uint64_t offset);

/*
  fioZIP_DIRECTORY: one archive's entries as its central directory gives
  them. Names and extra fields stay in one block each; an entry refers to
  them by offset. `lookup` holds the entry indices sorted by name (byte
  order, ties by index) for bisection.
*/
struct fioZIP_DIRECTORY {
  struct ENTRY {
    uint64_t localOffset;
    uint64_t compressedSize;
    uint64_t size;
    uint32_t crc;
    uint32_t nameOffset;
    uint32_t extraOffset;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t method;
    uint16_t flags;  // the entry's general-purpose flags
  };

  dsARRAY<ENTRY> entries;
  dsARRAY<char> names;
  dsARRAY<uint8_t> extras;
  dsARRAY<int32_t> lookup;
  uint64_t fileSize = 0;
  // Where the central directory (or the zip64 end record before it) begins:
  // no entry's data may reach past it.
  uint64_t dataLimit = 0;

  void Clear();
  int64_t Count() const { return entries.Length(); }
  dsSTRING_REF Name(int64_t index) const;
  // The entry with exactly that stored name (the lowest index among equal
  // names), or -1.
  int64_t Find(const dsSTRING_REF &name) const;
  // Data and length of the entry's central extra field with that id; false
  // when it has none.
  bool FindExtra(int64_t index, uint16_t id, const uint8_t **data, uint16_t *length) const;
};

// Reads the end record (zip64 when present) and the central directory.
// False with a reason in `error` when the archive is damaged: the end record
// is missing, a count, offset or length points outside the file or the
// directory, or an entry's data could not fit before the directory.
bool fioZipReadDirectory(fioZIP_READ_AT read, void *context, uint64_t fileSize, fioZIP_DIRECTORY &out,
                         dsSTRING &error);

// Reads the entry's local header and gives the file offset of its first data
// byte; false when the header is not there or its data would run past the
// central directory.
bool fioZipReadDataOffset(fioZIP_READ_AT read, void *context, const fioZIP_DIRECTORY &dir, int64_t index,
                          uint64_t &dataOffset);

// The entry's sync-point table, checked: whole records, increasing, inside
// the entry's sizes. An entry without the field gives an empty table; a
// table that breaks a rule gives false.
bool fioZipReadSyncPoints(const fioZIP_DIRECTORY &dir, int64_t index, dsARRAY<fioZIP_SYNC_POINT> &out);

// Little-endian helpers shared by the reader and the writers.
inline uint16_t fioZipGet16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t fioZipGet32(const uint8_t *p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t fioZipGet64(const uint8_t *p) { return uint64_t(fioZipGet32(p)) | (uint64_t(fioZipGet32(p + 4)) << 32); }
inline void fioZipPut16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void fioZipPut32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void fioZipPut64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
