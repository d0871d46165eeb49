// fioZIP_PAK: one opened package (".pak"), a zip archive whose entries are
// resources named by their encoded tags. The pak manager opens and owns
// these; the disk queue asks them where an entry's bytes lie in the file,
// loaders read entries whole or open them as streams.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/pak/fio_zip_format.h"

class apSTREAM;
class fioFILE;
class fioPAK_BUFFER;
class fioZIP_PAK;

// The entry every pak carries: the load command list run when it loads.
constexpr const char *fioPAK_LOAD_LIST_NAME = "pak.load_list";

// Results of fioZIP_PAK::GetRawRange.
enum : int32_t {
  fioPAK_RANGE_OK = 0,
  fioPAK_RANGE_READ_FAILED = 2,    // the entry's local header could not be read
  fioPAK_RANGE_EMPTY = 3,          // the entry has no bytes
  fioPAK_RANGE_NO_ENTRY = 4,       // no such entry, or its record is unusable
  fioPAK_RANGE_BAD_HEADER = 5,     // the local header is damaged or its data leaves the file
  fioPAK_RANGE_OUT_OF_ENTRY = 6,   // the asked range runs past the entry's end
};

// Where the bytes of an uncompressed range of an entry lie in the pak file.
// When `exact` is false the whole stored entry is given: inflate it from the
// start and drop `skip` uncompressed bytes.
struct fioPAK_RAW_RANGE {
  uint64_t fileOffset = 0;
  uint64_t byteCount = 0;
  uint64_t skip = 0;
  bool exact = false;
};

/*
  fioZIP_PAK_ENUMERATOR: walks every entry of a pak in index order; holds a
  reference to the pak and takes its lock for each step.
*/
class fioZIP_PAK_ENUMERATOR {
public:
  explicit fioZIP_PAK_ENUMERATOR(fioZIP_PAK *pak);
  ~fioZIP_PAK_ENUMERATOR();
  void AddRef() { apAtomicIncrement(&refCount_); }
  void Release();

  bool AtEnd();
  // The current entry's name decoded to tag form.
  dsSTRING GetName();
  int64_t GetIndex() const { return index_; }
  void Next() { ++index_; }

private:
  fioZIP_PAK *pak_;
  int64_t index_ = 0;
  volatile int32_t refCount_ = 1;
};

/*
  fioZIP_PAK: reference-counted; every operation holds the pak's re-entrant
  lock for its whole length, and every positioned read of the pak file it
  makes also holds one process-wide lock. Entry streams read without either.
  Everything the archive says about itself (counts, offsets, sizes, sync
  points) is checked against the file before it is used.
*/
class fioZIP_PAK {
public:
  fioZIP_PAK();
  fioZIP_PAK(const fioZIP_PAK &) = delete;
  fioZIP_PAK &operator=(const fioZIP_PAK &) = delete;

  void AddRef() { apAtomicIncrement(&refCount_); }
  void Release();
  int32_t GetRefCount() const { return refCount_; }

  // Lookup and enumeration
  // The entry stored under the encoded tag (exact case), or -1.
  virtual int64_t FindFile(const dsSTRING_REF &tag);
  virtual fioZIP_PAK_ENUMERATOR *CreateEnumerator();
  int64_t GetEntryCount();

  // Entry facts
  // The first 32-bit word of the entry's central extra field with that id;
  // 0 when it has none.
  virtual uint32_t GetExtraU32(int64_t index, uint16_t fieldId);
  // The entry's sync points (empty when none); false when the entry does not
  // exist or its table is damaged.
  virtual bool GetSyncPoints(int64_t index, dsARRAY<fioZIP_SYNC_POINT> &out);
  // Uncompressed size, -1 when there is no such entry.
  virtual int64_t GetSize(int64_t index);
  virtual bool IsCompressed(int64_t index);
  // Compressed size of a compressed entry, else its size; -1 on error.
  virtual int64_t GetStoredSize(int64_t index);
  // The name as stored (encoded); "" for an invalid index.
  virtual dsSTRING GetEntryName(int64_t index);

  // Opening and closing
  // Reads the archive through the file object (positioned reads); the pak
  // takes the file's name and keeps a reference to it.
  virtual bool OpenFromFile(fioFILE *file);
  // Reads the archive from memory; keeps a reference to the buffer.
  virtual bool OpenFromMemory(fioPAK_BUFFER *buffer);
  // Opens the file at path and reads the archive from it. flags is kept for
  // callers that asked for a second buffered reader: every read here is a
  // positioned read already, so there is no second handle.
  virtual bool OpenFile(const dsSTRING_REF &path, uint32_t flags);
  virtual bool Close();
  virtual dsSTRING GetName();
  // A new reference to the memory the pak was opened from, or null.
  virtual fioPAK_BUFFER *GetBackingBuffer();

  // Reading
  virtual int32_t GetRawRange(int64_t index, uint64_t offset, uint64_t length, fioPAK_RAW_RANGE &out);
  // A stream over the entry's uncompressed bytes named by its tag, or null.
  virtual apSTREAM *OpenEntry(int64_t index, uint32_t flags);
  virtual apSTREAM *OpenEntryByName(const dsSTRING_REF &tag, uint32_t flags);
  // Reads the first `length` uncompressed bytes (at most the entry's size).
  // With a raw window (the entry's stored bytes, read earlier from the file
  // after GetRawRange) the bytes come from it instead, and the read only
  // succeeds when the window is used up exactly. A whole-entry read checks
  // the CRC.
  virtual bool ReadEntry(int64_t index, void *buffer, uint64_t length, const void *rawData = nullptr,
                         uint64_t rawLength = 0);

  // The load list: its index, or -1 after logging
  // "pak.load_list wasn't found in pak '%s'". A pak without one cannot be
  // loaded, but that is an error of this pak only.
  int64_t FindLoadList();

protected:
  virtual ~fioZIP_PAK();

private:
  bool OpenDirectory();
  // The entry's data offset, learnt from its local header once; a result code.
  int32_t DataOffset(int64_t index, uint64_t &offset);
  bool ValidIndex(int64_t index) const { return index >= 0 && index < dir_.Count(); }
  static bool ReadPak(void *context, void *buffer, uint64_t count, uint64_t offset);

  fioZIP_DIRECTORY dir_;
  dsARRAY<uint64_t> dataOffsets_;  // kUnknown until learnt
  fioFILE *file_ = nullptr;
  fioPAK_BUFFER *buffer_ = nullptr;
  dsSTRING name_;
  osCRITICAL_SECTION lock_;
  volatile int32_t refCount_ = 1;
};

// Opens the pak at path over a new OS file and leaves it in slot (a pak
// already there is released first). The slot is null when the file does not
// open or is not a readable pak. Returns the slot's value.
fioZIP_PAK *fioOpenZipPak(fioZIP_PAK *&slot, const dsSTRING_REF &path);
