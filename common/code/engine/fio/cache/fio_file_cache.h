// fioFILE_CACHE: the process-wide cache of whole files and grouped archives
// served from memory before the disk, and its inflating read streams.
#pragma once

#include <cstdint>

#include "common/ap/streams/ap_stream.h"
#include "common/ds/ds_array.h"

// Flag bits of the opening and adding operations (the low 28 bits are the
// stream open mode).
enum : uint32_t {
  fioCACHE_UNLOAD_SHARED = 0x10000000u,
  fioCACHE_UNLOAD_CONFIG = 0x20000000u,
  fioCACHE_KEY = 0x40000000u,         // Open: name points to a ready 32-bit key
  fioCACHE_LOWER_CASE = 0x80000000u,  // Open: name is lower case already
};

/*
  fioINFLATE_STREAM: reads a zlib stream held in memory (owned elsewhere).
  Position 0 is the first byte after skip; the size is what the caller says
  the stream holds. Seeks only go forward (bytes are inflated and dropped);
  a damaged stream ends early, the missing bytes reading as zeros with
  apSTREAM_ERR_EOF set.
*/
class fioINFLATE_STREAM : public apSTREAM {
public:
  fioINFLATE_STREAM(const void *data, int32_t length, int64_t size, int64_t skip, int32_t flags);
  ~fioINFLATE_STREAM() override;
  bool IsActive() const { return active_; }

  void SeekRaw(int64_t position) override;
  void ReadRaw(void *buffer, int32_t bytes) override;
  void WriteRaw(const void *, int32_t) override { flags_ |= apSTREAM_ERR_WRITE; }
  void OnTruncate() override {}

protected:
  int32_t Inflate(unsigned char *out, int32_t bytes);
  void *z_;
  int64_t produced_;  // bytes delivered or dropped since position 0
  bool active_;
};

// One entry of a block archive.
class fioBLOCK_ENTRY_STREAM : public fioINFLATE_STREAM {
public:
  using fioINFLATE_STREAM::fioINFLATE_STREAM;
};

/*
  fioFILE_CACHE_BLOCK: an archive of files grouped into zlib streams, indexed
  by the CRC-32 of the lower-cased file name. One allocation holds its name,
  entry and group tables, compressed data and entry names.
*/
class fioFILE_CACHE_BLOCK {
public:
  struct ENTRY {
    uint32_t key;
    uint32_t size;
    int32_t group;     // index of its group
    const char *name;  // in the name area; "" when the file had no name
  };
  struct GROUP {
    uint32_t packedSize;
    uint32_t offset;     // of its stream within the compressed data
    int32_t firstEntry;  // index; its entries follow in order
  };

  virtual ~fioFILE_CACHE_BLOCK();
  virtual const char *GetName() const { return reinterpret_cast<const char *>(memory_); }

  int32_t flags = 0;
  int32_t entryCount = 0;
  int32_t groupCount = 0;
  int32_t dataSize = 0;
  ENTRY *entries = nullptr;
  GROUP *groups = nullptr;
  unsigned char *data = nullptr;
  char *names = nullptr;
  unsigned char *memory_ = nullptr;

  // The first entry of that key, -1 when absent.
  int32_t FindKey(uint32_t key) const;
};

/*
  fioFILE_CACHE: records (whole files, plain or packed), blocks, and the
  buffers GetData handed out. Every operation holds one re-entrant lock;
  streams handed out belong to the caller and must be released before the
  record or block they read is removed.
*/
class fioFILE_CACHE {
public:
  struct RECORD {
    char *name;  // the allocation; the contents follow the terminator
    unsigned char *data;
    int32_t size;
    int32_t flags;
    int32_t packed;
  };

  fioFILE_CACHE();
  ~fioFILE_CACHE();

  // Reading
  apSTREAM *Open(const char *folder, const char *name, const char *ext, uint32_t flags);
  apSTREAM *OpenPath(const char *path);
  bool GetData(const char *folder, const char *name, const char *ext, void **data, int32_t *size);
  bool GetDataByFileName(const char *folder, const char *fileName, void **data, int32_t *size);
  void ReleaseData(void *data);
  bool GetRecordData(const char *fileName, void **data, int32_t *size, bool checkOnly);
  void ListBlockKeys(const char *folder, dsARRAY<uint32_t> &out);

  // Adding and removing
  bool AddRecord(const char *fileName, apSTREAM *stream, uint32_t flags);
  bool AddPackedRecord(const char *fileName, apSTREAM *stream, uint32_t flags);
  bool AddRecordFromFile(const char *fileName, const char *path, uint32_t flags);
  // False (logged, nothing added) for a block file that is short or whose
  // tables do not hold together.
  bool AddBlock(const char *blockName, apSTREAM *stream, uint32_t flags);
  void Remove(const char *name);
  void Unload(uint32_t mask);
  void Clear();
  void Dump();

  // The debugging switch that makes the disk win; read from the
  // configuration ("Debug.LoadFromDisk") unless a test sets it.
  void SetLoadFromDiskOverride(int32_t value) { loadFromDiskOverride_ = value; }

  // Inspection
  int32_t GetRecordCount() const { return records_.Length(); }
  int32_t GetBlockCount() const { return blocks_.Length(); }
  int32_t GetLoadedCount() const { return loaded_.Length(); }
  const fioFILE_CACHE_BLOCK *GetBlock(int32_t i) const { return blocks_[i]; }

private:
  bool AddRecordImpl(const char *fileName, apSTREAM *stream, uint32_t flags, int32_t packed);
  int32_t FindRecord(const char *name) const;
  int32_t FindBlock(const char *name) const;
  apSTREAM *OpenFromBlocks(const char *folder, const char *nameOrKey, uint32_t flags);
  apSTREAM *OpenRecord(const char *fileName, uint32_t flags);
  apSTREAM *OpenFromDisk(const char *folder, const char *name, const char *ext, uint32_t flags);
  bool GetDataFromDisk(const char *folder, const char *name, const char *ext, void **data, int32_t *size);
  bool ReadWhole(apSTREAM *stream, void **data, int32_t *size);
  bool LoadFromDisk() const;
  void FreeRecord(int32_t i);

  dsARRAY<RECORD> records_;
  dsARRAY<fioFILE_CACHE_BLOCK *> blocks_;
  dsARRAY<void *> loaded_;
  int32_t loadFromDiskOverride_ = -1;
};

fioFILE_CACHE *fioGetFileCache();

// Closes and releases the stream and nulls the pointer; nothing for null.
void fioCloseStream(apSTREAM *&stream);

// The key of a file name in a block: CRC-32 of its lower-cased bytes.
uint32_t fioFileCacheKey(const char *name);
