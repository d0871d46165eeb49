// Preparing one pak entry: its bytes read from a stream, deflated with a
// full flush at every sync point (or stored), with the CRC and the
// {uncompressed, compressed} offsets of the sync points. The single-threaded
// writer and the multi-threaded builder both prepare entries here, so the
// two write the same bytes for the same input.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/pak/fio_zip_format.h"

class apSTREAM;

// An entry's bytes are held in memory while it is written.
constexpr uint64_t fioZIP_MAX_ENTRY_BYTES = 0x7FFF0000u;
// Sync points an entry may carry: the extra field holds 16 bytes each and
// must stay below 64 KiB beside the other fields.
constexpr int32_t fioZIP_MAX_SYNC_POINTS = 4000;
constexpr int32_t fioZIP_DEFLATE_LEVEL = 9;

/*
  fioZIP_PREPARED_DATA: an entry ready to be copied into an archive.
*/
struct fioZIP_PREPARED_DATA {
  dsARRAY<uint8_t> bytes;                  // the entry's stored bytes (deflated or not)
  dsARRAY<fioZIP_SYNC_POINT> syncPoints;  // compressed entries only
  uint32_t crc = 0;
  bool compressed = false;
  uint64_t size = 0;  // uncompressed

  void Clear();
};

// Sorts the offsets and drops duplicates in place.
void fioZipSortSyncPoints(dsARRAY<uint64_t> &offsets);

// Reads the whole stream from its start and prepares the entry. Sync points
// must be sorted without duplicates; those at 0 or at or past the end need no
// restart and get no record. False, with the reason in `error`, when the
// stream cannot be read whole or is too large for one entry.
bool fioZipPrepareEntry(apSTREAM *input, bool compress, const dsARRAY<uint64_t> &syncPoints,
                        fioZIP_PREPARED_DATA &out, dsSTRING &error);
