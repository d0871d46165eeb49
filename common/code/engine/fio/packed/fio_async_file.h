// fioASYNC_FILE: a front-to-back read stream over a packed block file, fed by
// a background unpack thread; fioASYNC_DATA holds the state the two threads
// trade through five events.
#pragma once

#include <cstdint>

#include "common/ap/fio/ap_async_io.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"

class fioASYNC_FILE;

// Open flags of fioASYNC_FILE beyond the stream's own.
enum : int32_t {
  fioASYNC_NO_WAIT = 0x200,    // a far seek does not wait for the file read in flight
  fioASYNC_NO_UNPACK = 0x400,  // the thread reads and hands over without inflating
  fioASYNC_IN_MEMORY = 0x800,  // the whole file is read into memory at open
};

// A 32 KiB piece of the file as read, with its header right before the data.
struct fioASYNC_FILE_BUF {
  uint32_t tag;
  int32_t dataSize;
  bool pending;  // a read into data is in flight
  osASYNC_REQUEST request;
  unsigned char *data;
};

// Unpacked bytes on their way to the reader: base is the unpacked offset of
// data[0]. For the reader, curOfs is the read position and dataLeft what
// follows it; for the unpack thread, curOfs is the history kept at the front.
struct fioASYNC_UNPACK_BUF {
  int64_t base;
  int32_t curOfs;
  int32_t dataLeft;
  unsigned char *data;
};

/*
  fioASYNC_DATA: the reader's and unpacker's shared state. No lock: the
  buffers, the file offset and the seek request change hands only through the
  events, in strict alternation (unpack thread: fill, signal "unpack
  complete", wait for "ready" or "stop"; reader: wait for "unpack complete",
  swap or reset, signal "ready"). When the data ends, or a block does not
  inflate, the thread signals "unpack complete" once more with nothing in it
  and ends; the reader then reports the end (and the error) and a far seek
  starts a new thread.
*/
class fioASYNC_DATA {
public:
  enum : uint64_t {
    EV_READY = 1,     // ready to unpack
    EV_UNPACKED = 2,  // unpack complete
    EV_ENTERED = 4,   // thread entered
    EV_STOP = 8,
    EV_ENDED = 16,
  };

  fioASYNC_DATA(fioASYNC_FILE *owner, int32_t flags);
  virtual ~fioASYNC_DATA();

  virtual bool Open(const char *path);
  virtual void ReadBuffer1();
  virtual bool WaitForData(bool check);
  void UnpackThread();

  // The reader's side
  // Copies (or skips, dst null) up to n bytes; the count delivered.
  int32_t Read(void *dst, int32_t n);
  void Seek(int64_t target);
  bool HasFailed() const { return failed_ != 0; }
  int64_t GetUnpackedPosition() const { return gi_->base + gi_->curOfs; }
  int32_t GetThreadStarts() const { return threadStarts_; }

protected:
  bool StartThread(bool waitEntered);
  void StopThread();
  bool GetNewGiBuffer();
  bool HandOver(int64_t count, int64_t unpackedOffset);
  bool WaitForGameThread();
  int DoInflate(const unsigned char *packed, int32_t packedLength, unsigned char *out, int32_t room, int32_t &produced);
  bool InflateBlock(const unsigned char *packed, int64_t packedLength, unsigned char *out, int32_t block, bool last,
                    int32_t &produced);
  void ResetBuffers();

  fioASYNC_FILE_BUF files_[2];
  fioASYNC_UNPACK_BUF unpack_[2];
  fioASYNC_UNPACK_BUF *gi_;  // the reader's
  int64_t curFileOfs_;
  int64_t fileSize_;
  volatile int32_t seekPending_;
  osASYNC_HANDLE file_;
  osHANDLE thread_;
  int32_t fileBufferSize_;
  int32_t unpackCapacity_;
  fioASYNC_FILE_BUF *bufFile1_;
  fioASYNC_FILE_BUF *bufFile2_;
  fioASYNC_UNPACK_BUF *dst_;  // the unpack thread's
  osEVENT_GROUP *events_;
  dsARRAY<int64_t> blocks_;
  bool noAsyncWait_;
  bool noUnpack_;
  fioASYNC_FILE *owner_;
  // Written by the thread before its last "unpack complete", read after it.
  volatile int32_t threadDone_;
  volatile int32_t failed_;
  bool atEnd_;
  int32_t threadStarts_;
  void *zstream_;
};

// The in-memory variant: the whole file is read at open and fed to the same
// unpack thread from memory. Its block table and first data offset are those
// of the file on disk, so both variants unpack the same bytes.
class fioASYNC_DATA_MEM : public fioASYNC_DATA {
public:
  using fioASYNC_DATA::fioASYNC_DATA;
  ~fioASYNC_DATA_MEM() override;
  bool Open(const char *path) override;
  void ReadBuffer1() override;
  bool WaitForData(bool) override { return true; }

private:
  unsigned char *image_ = nullptr;
};

/*
  fioASYNC_FILE: the stream. Its size is the largest the stream type holds;
  the end of the data shows as apSTREAM_ERR_EOF on the read that passes it
  (the missing bytes read as zeros).
*/
class fioASYNC_FILE : public apSTREAM {
public:
  fioASYNC_FILE() = default;
  ~fioASYNC_FILE() override;

  bool Open(const char *path, int32_t flags);
  bool Close() override;
  void SetCacheSize(int32_t) override {}
  bool IsEof() override { return (flags_ & apSTREAM_ERR_EOF) != 0; }
  void SeekRaw(int64_t position) override { DoSeek(position); }
  void ReadRaw(void *buffer, int32_t bytes) override;
  void WriteRaw(const void *, int32_t) override { flags_ |= apSTREAM_ERR_WRITE; }
  void OnTruncate() override {}

  void DoSeek(int64_t target);
  fioASYNC_DATA *GetData() const { return data_; }

private:
  fioASYNC_DATA *data_ = nullptr;
};
