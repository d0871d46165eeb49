// Writing a zip archive in the pak format into a stream, entry by entry from
// prepared data: local header and bytes as each entry comes, then the
// central directory (with the sync-point fields) and the end records.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/pak/fio_zip_prepare.h"

class apSTREAM;

struct fioZIP_EXTRA_U32 {
  uint16_t id;
  uint32_t value;
};

/*
  fioZIP_ARCHIVE_OUT: owns one reference to the output stream from Begin
  until Finish or Abandon. Offsets past 4 GiB and more than 65,534 entries are
  written in zip64 form.
*/
class fioZIP_ARCHIVE_OUT {
public:
  fioZIP_ARCHIVE_OUT() = default;
  ~fioZIP_ARCHIVE_OUT();
  fioZIP_ARCHIVE_OUT(const fioZIP_ARCHIVE_OUT &) = delete;
  fioZIP_ARCHIVE_OUT &operator=(const fioZIP_ARCHIVE_OUT &) = delete;

  // Takes a reference to the stream and writes from its current size on.
  void Begin(apSTREAM *stream);
  bool IsOpen() const { return stream_ != nullptr; }
  // mtime: seconds since 1970, stored as a DOS date and time in UTC.
  bool WriteEntry(const dsSTRING_REF &entryName, const fioZIP_PREPARED_DATA &data, int64_t mtime,
                  const dsARRAY<fioZIP_EXTRA_U32> &extras);
  // Writes the central directory and the end records, flushes and lets the
  // stream go. False when a write failed.
  bool Finish();
  // Lets the stream go without finishing the archive.
  void Abandon();
  const dsSTRING &GetError() const { return error_; }
  int64_t GetEntryCount() const { return central_.Length(); }

private:
  bool Put(const void *data, uint64_t length);

  apSTREAM *stream_ = nullptr;
  uint64_t offset_ = 0;
  int32_t entries_ = 0;
  dsARRAY<uint8_t> central_;  // the central directory as it grows
  dsSTRING error_;
};

// DOS date (high 16 bits) and time (low 16) of a time in seconds since 1970,
// in UTC; times before 1980 give 1980-01-01.
uint32_t fioZipDosTime(int64_t mtime);
