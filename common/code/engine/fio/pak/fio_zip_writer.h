// fioZIP_WRITER: writes a pak-format zip archive on the calling thread.
// Entries come from disk files, streams or entries of an open pak, stored or
// deflated with optional sync points; the archive is written on Close. The
// shader cache writes its shader archives with it.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/pak/fio_zip_archive_out.h"

class apSTREAM;
class fioZIP_PAK;

/*
  fioZIP_WRITER: one thread per writer, nothing is locked. Every added
  entry's source is kept (a path, or a counted stream) until Close reads,
  compresses and writes the entries in the order they were added.
*/
class fioZIP_WRITER {
public:
  fioZIP_WRITER() = default;
  ~fioZIP_WRITER();
  fioZIP_WRITER(const fioZIP_WRITER &) = delete;
  fioZIP_WRITER &operator=(const fioZIP_WRITER &) = delete;

  // Starts a new archive written into the stream (normally a file stream
  // opened for writing). The writer takes over the caller's reference.
  bool Create(apSTREAM *stream);
  // Seconds since 1970 given to every entry; Create sets the current time.
  void SetTime(int64_t mtime) { mtime_ = mtime; }

  // Adding entries. name is a tag, stored encoded. Sync points are uncompressed
  // offsets at which the deflate stream restarts; the array is consumed
  // (sorted, duplicates dropped). outIndex, when given, receives the entry's
  // index.
  bool AddFile(const dsSTRING_REF &name, const dsSTRING_REF &path, bool compress, int64_t *outIndex,
               dsARRAY<uint64_t> *syncPoints = nullptr);
  // Takes a reference to the stream.
  bool AddStream(const dsSTRING_REF &name, apSTREAM *stream, bool compress, int64_t *outIndex,
                 dsARRAY<uint64_t> *syncPoints = nullptr);
  // The entry's uncompressed bytes, stored under the source entry's name.
  bool AddFromArchive(fioZIP_PAK *source, int64_t sourceEntry, bool compress, int64_t *outIndex,
                      dsARRAY<uint64_t> *syncPoints = nullptr);
  // The entry at index takes its bytes from the stream instead.
  bool ReplaceEntry(int64_t index, apSTREAM *stream);
  // A 4-byte central extra field with that id on the entry (read back by the
  // pak's GetExtraU32).
  bool SetExtraU32(int64_t index, uint16_t fieldId, uint32_t value);

  // Writes the archive. True when there is no archive or every entry and
  // the directory were written.
  bool Close();
  dsSTRING GetErrorText() const { return error_; }
  // Source bytes added so far, for progress reports.
  uint64_t GetTotal() const { return total_; }

private:
  struct ENTRY {
    dsSTRING name;  // encoded
    dsSTRING path;  // a disk file, when stream is null
    apSTREAM *stream;
    bool compress;
    dsARRAY<uint64_t> syncPoints;
    dsARRAY<fioZIP_EXTRA_U32> extras;
  };
  bool Add(const dsSTRING_REF &name, const dsSTRING_REF &path, apSTREAM *stream, uint64_t size, bool compress,
           int64_t *outIndex, dsARRAY<uint64_t> *syncPoints);
  void ReleaseEntries();

  fioZIP_ARCHIVE_OUT out_;
  dsARRAY<ENTRY *> entries_;
  int64_t mtime_ = 0;
  uint64_t total_ = 0;
  dsSTRING error_;
};
