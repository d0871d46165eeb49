// fioZIP_ENTRY_STREAM: one pak entry's uncompressed bytes as a stream, read
// straight from the pak file (or the memory the pak was opened from) without
// the pak's lock. A compressed entry is inflated one sync block at a time,
// only the blocks a read touches, so a reader may start anywhere.
#pragma once

#include <cstdint>

#include "common/ap/streams/ap_stream.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/pak/fio_zip_format.h"

class fioFILE;
class fioPAK_BUFFER;

// Inflates the raw deflate data [from, to) read through `read` into exactly
// outLength bytes. With `exact`, the data must also be used up to its last
// byte. False on a read failure, damaged data, or a length that differs.
bool fioZipInflate(fioZIP_READ_AT read, void *context, uint64_t from, uint64_t to, uint8_t *out, uint64_t outLength,
                   bool exact);

/*
  fioZIP_ENTRY_STREAM: reads go to the pak's file object (shared, read at
  positions) or to its memory block; the stream holds a reference to
  whichever it reads, so it stays valid after the pak is closed. One thread
  reads a stream at a time; decoded blocks are kept until the stream goes.
*/
class fioZIP_ENTRY_STREAM : public apSTREAM {
public:
  // compressedSize 0 means a stored entry. Sync points come as read from the
  // pak (checked); the implicit last one is added here.
  fioZIP_ENTRY_STREAM(fioFILE *file, fioPAK_BUFFER *memory, uint64_t dataOffset, uint64_t size,
                      uint64_t compressedSize, const dsARRAY<fioZIP_SYNC_POINT> &syncPoints, const dsSTRING_REF &name);
  ~fioZIP_ENTRY_STREAM() override;

  // Decodes every block that overlaps [position, position + length) without
  // copying; false when one fails.
  bool Prefetch(int64_t length);
  // Blocks of the entry, and how many of them have been inflated.
  int32_t GetBlockCount() const { return blocks_.Length(); }
  int32_t GetDecodedBlockCount() const;

  bool Close() override;
  void SetCacheSize(int32_t) override {}
  const char *GetName() override { return name_.CStr(); }
  void SeekRaw(int64_t position) override;
  void ReadRaw(void *buffer, int32_t bytes) override;
  void WriteRaw(const void *, int32_t) override {}
  void Flush() override {}
  void OnTruncate() override {}

private:
  struct BLOCK {
    uint64_t uStart, cStart, uEnd, cEnd;
    dsARRAY<uint8_t> data;
    bool decoded;
  };

  bool DecodeBlock(BLOCK &block);
  bool DecodeRange(uint64_t from, uint64_t to);
  static bool ReadSource(void *context, void *buffer, uint64_t count, uint64_t offset);

  dsSTRING name_;
  fioFILE *file_;
  fioPAK_BUFFER *memory_;
  uint64_t dataOffset_;
  uint64_t compressedSize_;
  dsARRAY<BLOCK> blocks_;
  int64_t rawPosition_ = 0;
};
