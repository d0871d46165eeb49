// Packed block files: a stream cut into 32 KiB blocks, each compressed on its
// own behind a fixed table of block offsets, so that a reader may start at any
// block. fioPackStream writes them; fioBLOCK_FILE reads them at random.
#pragma once

#include <cstdint>

#include "common/ap/fio/ap_async_io.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class fioCODEC;

// The layout: {int64 N, int64 offset[N], zeros} up to kPackedHeaderBytes,
// then the packed blocks back to back.
constexpr int32_t fioPACKED_BLOCK_BYTES = 32768;
constexpr int64_t fioPACKED_HEADER_BYTES = 6291456;
constexpr int32_t fioPACKED_MAX_BLOCKS = 786431;
// The longest packed block the readers accept: a block never grows past this
// with any codec, and the readers' windows and scratch are sized by it.
constexpr int32_t fioPACKED_MAX_BLOCK_PACKED = 65536;

// Packs the whole source into dest with the codec of the given kind. Both
// streams must be open; the source's position is put back. False (and
// logged) when the codec is unknown or fails, or the source is too large.
bool fioPackStream(apSTREAM *source, apSTREAM *dest, int32_t kind);

// Reads and checks the block table of a packed file whose first bytes are at
// header (headerBytes of them, at least 8 + 8N) and whose size is fileSize.
// False when the count or an offset is out of range or the offsets do not
// ascend.
bool fioReadBlockTable(const unsigned char *header, int64_t headerBytes, int64_t fileSize, dsARRAY<int64_t> &out);

/*
  fioBLOCK_FILE: a random-access read stream over a packed block file of
  codec kind 0. Packed bytes come through two 64 KiB windows aligned to 4 KiB
  in the file, one of them always being read ahead; one decoded block is kept
  and served while reads stay inside it. The stream's size is the real number
  of unpacked bytes (the last block is decoded at open to learn it); a read
  past it, or through a block that does not decode, delivers zeros for the
  missing part and sets apSTREAM_ERR_EOF. Reads are serialised by a lock.
*/
class fioBLOCK_FILE : public apSTREAM {
public:
  fioBLOCK_FILE();
  ~fioBLOCK_FILE() override;

  bool Open(const char *path, int32_t flags);
  bool Close() override;

  const char *GetName() override { return path_.CStr(); }
  bool IsEof() override { return (flags_ & apSTREAM_ERR_EOF) != 0; }
  void SeekRaw(int64_t position) override { readPos_ = position; }
  void ReadRaw(void *buffer, int32_t bytes) override;
  void WriteRaw(const void *, int32_t) override { flags_ |= apSTREAM_ERR_WRITE; }
  void OnTruncate() override {}

  // Inspection, for tests and tools
  int32_t GetBlockCount() const { return offsets_.Length(); }
  int32_t GetDecodeCount() const { return decodes_; }
  int32_t GetWindowLoads() const { return windowLoads_; }

private:
  struct WINDOW {
    unsigned char *data;
    int64_t start;
    int32_t count;
    bool inFlight;
  };
  bool CoverWindowA(int64_t fileOffset);
  void WaitB();
  bool ReadWindowSync(WINDOW &w, int64_t start);
  bool DecodeBlock(int32_t block);
  void ReleaseFile();

  osASYNC_HANDLE file_;
  int64_t fileSize_;
  int64_t readPos_;
  osASYNC_REQUEST request_;
  WINDOW a_, b_;
  unsigned char *cache_;
  int64_t cacheStart_;
  int32_t cacheCount_;
  unsigned char *scratch_;
  dsARRAY<int64_t> offsets_;
  fioCODEC *codec_;
  dsSTRING path_;
  bool opened_;
  int32_t decodes_;
  int32_t windowLoads_;
  osCRITICAL_SECTION lock_;
};
