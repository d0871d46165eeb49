// Zip sources: the adapter that lets a source object with virtual operations
// serve libzip as a data source, a source over an apSTREAM, and the pieces of
// the buffered OS-file source (two 512 KiB read windows over async reads).
#pragma once

#include "common/ap/fio/ap_async_io.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"

#include <cstdint>

class apSTREAM;
struct zip_source;
typedef struct zip_source zip_source_t;

/*
  fioZIP_SOURCE: the operations libzip asks of a source, one per command.
  Each takes libzip's data pointer and length and returns libzip's result;
  an operation a source does not support answers -1.
*/
class fioZIP_SOURCE {
public:
  virtual ~fioZIP_SOURCE() = default;
  virtual int64_t Supports(void *data, uint64_t length) = 0;
  virtual int64_t Stat(void *data, uint64_t length) = 0;
  virtual int64_t Free(void *data, uint64_t length) = 0;
  virtual int64_t Error(void *data, uint64_t length) = 0;
  virtual int64_t Open(void *, uint64_t) { return -1; }
  virtual int64_t Read(void *, uint64_t) { return -1; }
  virtual int64_t Close(void *, uint64_t) { return -1; }
  virtual int64_t Seek(void *, uint64_t) { return -1; }
  virtual int64_t Tell(void *, uint64_t) { return -1; }
  virtual int64_t BeginWrite(void *, uint64_t) { return -1; }
  virtual int64_t CommitWrite(void *, uint64_t) { return -1; }
  virtual int64_t RollbackWrite(void *, uint64_t) { return -1; }
  virtual int64_t Write(void *, uint64_t) { return -1; }
  virtual int64_t SeekWrite(void *, uint64_t) { return -1; }
  virtual int64_t TellWrite(void *, uint64_t) { return -1; }
  virtual int64_t Remove(void *, uint64_t) { return -1; }
};

/*
  fioZIP_SOURCE_OBJECT: a reference-counted source object; the last release
  deletes it.
*/
class fioZIP_SOURCE_OBJECT : public fioZIP_SOURCE {
public:
  void AddRef();
  void Release();
  int32_t GetRefCount() const { return refCount_; }

private:
  volatile int32_t refCount_ = 1;
};

// libzip's source callback: command 0-15 to the operation of the source
// (5, free, also deletes the source); anything else -1.
int64_t fioZipSourceCallback(void *source, void *data, uint64_t length, int command);

// A libzip source over the object, through an adapter that holds one
// reference to it. Null when libzip fails (the caller keeps its reference).
zip_source_t *fioNewZipFunctionSource(fioZIP_SOURCE_OBJECT *object);

/*
  fioZIP_STREAM_SOURCE: a seekable source over an apSTREAM that libzip can
  also write a new archive through. A new archive is staged in memory and
  copied over the stream at commit: libzip keeps reading the old entries
  while it writes, so writing in place would overwrite entries it has not
  copied yet, and a shorter archive would leave the old tail behind.
*/
class fioZIP_STREAM_SOURCE : public fioZIP_SOURCE_OBJECT {
public:
  fioZIP_STREAM_SOURCE();
  ~fioZIP_STREAM_SOURCE() override;

  int64_t Supports(void *data, uint64_t length) override;
  int64_t Stat(void *data, uint64_t length) override;
  int64_t Free(void *data, uint64_t length) override;
  int64_t Error(void *data, uint64_t length) override;
  int64_t Open(void *data, uint64_t length) override;
  int64_t Read(void *data, uint64_t length) override;
  int64_t Close(void *data, uint64_t length) override;
  int64_t Seek(void *data, uint64_t length) override;
  int64_t Tell(void *data, uint64_t length) override;
  int64_t BeginWrite(void *data, uint64_t length) override;
  int64_t CommitWrite(void *data, uint64_t length) override;
  int64_t RollbackWrite(void *data, uint64_t length) override;
  int64_t Write(void *data, uint64_t length) override;
  int64_t SeekWrite(void *data, uint64_t length) override;
  int64_t TellWrite(void *data, uint64_t length) override;
  int64_t Remove(void *data, uint64_t length) override;

private:
  friend void fioZipSourceSetStream(fioZIP_STREAM_SOURCE *source, apSTREAM *stream);
  int64_t Fail(int32_t zipError);
  apSTREAM *stream_;
  int64_t size_;
  int64_t position_;
  int32_t zipError_;
  int32_t systemError_;
  // The archive being written, between BeginWrite and Commit/RollbackWrite.
  dsARRAY<unsigned char> staged_;
  int64_t writePosition_;
  bool writing_;
};

// Size = the stream's size; takes a reference to the stream and releases the
// previous one.
void fioZipSourceSetStream(fioZIP_STREAM_SOURCE *source, apSTREAM *stream);

// Writes all bytes to a libzip source; false as soon as a write comes back
// with less than one byte. Nothing to write is success.
bool fioWriteAll(zip_source_t *source, const void *data, uint64_t length);

// ---------------------------------------------------------------------------
// Buffered OS-file source
// ---------------------------------------------------------------------------

constexpr int64_t fioZIP_WINDOW_BYTES = 524288;
// A window whose length holds this value has a read in flight.
constexpr int64_t fioZIP_WINDOW_IN_FLIGHT = 0xdeadcafe;
constexpr int64_t fioZIP_FILE_SOURCE_COMMANDS = 0x40FF;
// Every command 0-15: the stream source reads and writes.
constexpr int64_t fioZIP_STREAM_SOURCE_COMMANDS = 0xFFFF;

struct fioZIP_WINDOW {
  unsigned char data[fioZIP_WINDOW_BYTES];
  int64_t offset;
  int64_t length;
};

struct fioZIP_FILE_SOURCE {
  int32_t zipError;
  int32_t systemError;
  int64_t supported;  // fioZIP_FILE_SOURCE_COMMANDS
  int64_t start;
  int64_t reserved;
  int64_t position;
  int64_t size;
  osASYNC_HANDLE file;
  osASYNC_REQUEST request;
  fioZIP_WINDOW windows[2];
  fioZIP_WINDOW *current;
  fioZIP_WINDOW *next;
  osCRITICAL_SECTION lock;
  char path[1024];
};

// A zeroed block with its lock ready, or null.
fioZIP_FILE_SOURCE *fioNewFileZipSource();
// Opens the file for asynchronous reading. A path of 1,024 characters or
// more is refused rather than cut, since a cut path names another file.
bool fioFileZipSourceOpen(fioZIP_FILE_SOURCE *block, const char *path, int32_t pathLength = -1);
// Frees the owner's block (closing its file) and stores the new one.
void fioFileZipSourceReset(fioZIP_FILE_SOURCE **owner, fioZIP_FILE_SOURCE *block);
bool fioZipWindowContains(const fioZIP_WINDOW *window, int64_t position);
// Waits for the read in flight into the next window; true when it brought at
// least one byte.
bool fioFileZipSourceCompleteRead(fioZIP_FILE_SOURCE *block);
