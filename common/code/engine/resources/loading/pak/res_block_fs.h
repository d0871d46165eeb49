// The file sources a package's cache block and link block become when the
// package is mounted: the cache block serves many small files out of one
// blob kept in memory, the link block makes entries of the package findable
// under their resolved project paths. Both are plugins of the file-name
// search.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"
#include "engine/fio/search/fnm_plugin.h"

class apSTREAM;
class fioZIP_PAK;
class resCACHE_BLOB;

// One entry of a block's index: in a cache block offset and size place the
// file in the blob; a link block uses only the name.
struct resBLOCK_INDEX_ENTRY {
  dsSTRING name;
  uint64_t offset = 0;
  uint32_t size = 0;
};

// The index form shared by the package builder and the readers: a 32-bit
// count, then per entry a 16-bit name length, the name bytes, the 64-bit
// offset and the 32-bit size, all little-endian.
bool resWriteBlockIndex(apSTREAM *stream, const dsARRAY<resBLOCK_INDEX_ENTRY> &entries);
// False (logged on "res/loading/pak") when the index runs past the stream
// or a name is longer than the stream could hold.
bool resReadBlockIndex(apSTREAM *stream, dsARRAY<resBLOCK_INDEX_ENTRY> &entries);

// The lookup key of an indexed name: the project aliases resolved, then the
// path normalised. Empty when the name leaves its aliased folder.
dsSTRING resBlockKey(const dsSTRING_REF &name);

/*
  resCACHE_BLOCK_FS: owns the blob read from the block (shared with the
  streams it opens, so a stream kept past the package's unmount still reads
  valid memory) and the key map. Open and Scan only read the map; the
  streams serialise their reads of the shared memory stream through one
  lock.
*/
class resCACHE_BLOCK_FS : public fnmPlugin {
public:
  // stream: positioned after the block's resource header.
  explicit resCACHE_BLOCK_FS(apSTREAM *stream);
  ~resCACHE_BLOCK_FS() override;

  apSTREAM *Open(const fnmFILE_RECORD &record) override;
  void Scan(dsARRAY<fnmFILE_RECORD> &records, bool recursive) override;

  // False when the block was damaged (the source then serves nothing).
  bool IsValid() const { return valid_; }
  int32_t KeyCount() const { return ranges_.Count(); }

private:
  struct RANGE {
    uint64_t start;
    uint64_t end;
  };
  dsHASH_MAP<dsSTRING, RANGE> ranges_;
  resCACHE_BLOB *blob_ = nullptr;
  bool valid_ = false;
};

/*
  resLINK_BLOCK_FS: holds a reference to its package; every Open makes a new
  entry stream through the package, which guards itself.
*/
class resLINK_BLOCK_FS : public fnmPlugin {
public:
  resLINK_BLOCK_FS(apSTREAM *stream, fioZIP_PAK *pak);
  ~resLINK_BLOCK_FS() override;

  apSTREAM *Open(const fnmFILE_RECORD &record) override;
  void Scan(dsARRAY<fnmFILE_RECORD> &records, bool recursive) override;

  bool IsValid() const { return valid_; }
  int32_t KeyCount() const { return entries_.Count(); }

private:
  fioZIP_PAK *pak_;
  dsHASH_MAP<dsSTRING, int64_t> entries_;
  bool valid_ = false;
};
