// fioASYNC_FILE and its unpack thread: packed block files read front to back,
// inflated on a background thread into 128 KiB buffers swapped with the reader.
#include "engine/fio/packed/fio_async_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/threads/ap_thread.h"
#include "engine/fio/packed/fio_block_file.h"

namespace {

constexpr const char *kFileChannel = "engine/ap/file";
constexpr const char *kUnpackChannel = "engine/fileio";
constexpr int32_t kPieceBytes = fioPACKED_BLOCK_BYTES;
constexpr int32_t kHistoryBytes = 32;
constexpr int32_t kUnpackCapacity = 4 * fioPACKED_BLOCK_BYTES + kHistoryBytes;
constexpr int64_t kNearSeek = 262144;
// Unbuffered reads want their buffers on a sector boundary.
constexpr size_t kBufferAlign = osASYNC_SECTOR;

void ThreadEntry(void *self) { static_cast<fioASYNC_DATA *>(self)->UnpackThread(); }

}  // namespace

// ---------------------------------------------------------------------------
// fioASYNC_DATA
// ---------------------------------------------------------------------------

fioASYNC_DATA::fioASYNC_DATA(fioASYNC_FILE *owner, int32_t flags)
    : curFileOfs_(0), fileSize_(0), seekPending_(0), file_(nullptr), thread_(nullptr),
      fileBufferSize_(kPieceBytes), unpackCapacity_(kUnpackCapacity), bufFile1_(&files_[0]), bufFile2_(&files_[1]),
      events_(osCreateEventGroup(5, 0, 0)), noAsyncWait_((flags & fioASYNC_NO_WAIT) != 0),
      noUnpack_((flags & fioASYNC_NO_UNPACK) != 0), owner_(owner), threadDone_(0), failed_(0), atEnd_(false),
      threadStarts_(0), zstream_(nullptr) {
  for (fioASYNC_FILE_BUF &f : files_) {
    std::memset(&f, 0, sizeof f);
    osAsyncRequestUseEvent(&f.request, true);
    f.data = static_cast<unsigned char *>(apMallocAligned(static_cast<size_t>(kPieceBytes), kBufferAlign));
  }
  for (fioASYNC_UNPACK_BUF &u : unpack_) {
    u = fioASYNC_UNPACK_BUF{0, 0, 0, nullptr};
    u.data = static_cast<unsigned char *>(apMallocAligned(static_cast<size_t>(kUnpackCapacity), 128));
  }
  gi_ = &unpack_[0];
  dst_ = &unpack_[1];
}

fioASYNC_DATA::~fioASYNC_DATA() {
  StopThread();
  for (fioASYNC_FILE_BUF &f : files_) {
    if (f.pending && file_) osFileWaitAsync(file_, &f.request, nullptr);
    osAsyncRequestUseEvent(&f.request, false);
    if (f.data) apFreeAligned(f.data);
  }
  if (file_) osFileCloseAsyncHandle(file_);
  for (fioASYNC_UNPACK_BUF &u : unpack_)
    if (u.data) apFreeAligned(u.data);
  if (events_) osDestroyEventGroup(events_);
}

void fioASYNC_DATA::ResetBuffers() {
  bufFile1_->dataSize = bufFile2_->dataSize = 0;
  for (fioASYNC_UNPACK_BUF &u : unpack_) u.base = u.curOfs = u.dataLeft = 0;
}

bool fioASYNC_DATA::Open(const char *path) {
  if (!events_ || !files_[0].data || !files_[1].data || !unpack_[0].data || !unpack_[1].data) return false;
  if (!osFileOpenAsync(&file_, path, osASYNC_READ) || !file_) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "Can't open file '%s' for an async reading", path);
    file_ = nullptr;
    return false;
  }
  fileSize_ = osFileGetSizeAsync(file_);
  curFileOfs_ = 0;
  bool ok = fileSize_ >= fioPACKED_HEADER_BYTES;
  unsigned char *header = ok ? static_cast<unsigned char *>(apMallocAligned(fioPACKED_HEADER_BYTES, kBufferAlign))
                             : nullptr;
  if (header) {
    int32_t got = 0;
    ok = osFileReadAsync(file_, header, 0, static_cast<int32_t>(fioPACKED_HEADER_BYTES), &files_[0].request) &&
         osFileWaitAsync(file_, &files_[0].request, &got) && got == fioPACKED_HEADER_BYTES &&
         fioReadBlockTable(header, fioPACKED_HEADER_BYTES, fileSize_, blocks_);
    apFreeAligned(header);
  } else {
    ok = false;
  }
  if (!ok) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "'%s' is not a valid packed block file", path);
    return false;
  }
  curFileOfs_ += fioPACKED_HEADER_BYTES;
  ResetBuffers();
  return StartThread(true);
}

bool fioASYNC_DATA::StartThread(bool waitEntered) {
  threadDone_ = 0;
  atEnd_ = false;
  ++threadStarts_;
  thread_ = osCreateThread(ThreadEntry, this, dsSTRING_REF(""), 16384);
  if (!thread_) return false;
  if (waitEntered) osEventGroupWaitAny(events_, EV_ENTERED, osINFINITE);
  osSetThreadPriority(thread_, 1);
  osEventGroupSet(events_, EV_READY);
  return true;
}

void fioASYNC_DATA::StopThread() {
  if (!thread_) return;
  osEventGroupSet(events_, EV_STOP);
  osEventGroupWaitAny(events_, EV_ENDED, osINFINITE);
  osWaitForObject(thread_, osINFINITE);
  osCloseHandle(thread_);
  thread_ = nullptr;
  // Signals the ended thread left behind must not satisfy the next thread's
  // or the reader's waits.
  osEventGroupReset(events_, EV_READY | EV_UNPACKED | EV_ENTERED | EV_STOP | EV_ENDED);
}

void fioASYNC_DATA::ReadBuffer1() {
  apLOG(apLOG_LEVEL_TRACE, kUnpackChannel, "fioASYNC_DATA::ReadBuffer1 bufFile1->data=%p curFileOfs=0x%llx fileBufferSize=0x%x",
        (void *)bufFile1_->data, (unsigned long long)curFileOfs_, fileBufferSize_);
  bufFile1_->dataSize = 0;
  bufFile1_->pending = osFileReadAsync(file_, bufFile1_->data, curFileOfs_, fileBufferSize_, &bufFile1_->request);
  if (!bufFile1_->pending) failed_ = 1;
  curFileOfs_ += fileBufferSize_;
}

bool fioASYNC_DATA::WaitForData(bool check) {
  if (!bufFile1_->pending) return !check || !failed_;
  int32_t got = 0;
  bool ok = osFileWaitAsync(file_, &bufFile1_->request, &got);
  bufFile1_->pending = false;
  bufFile1_->dataSize = ok ? got : 0;
  apLOG(apLOG_LEVEL_TRACE, kUnpackChannel, "WaitForData() bufFile1->data=%p bufFile1->dataSize=%d",
        (void *)bufFile1_->data, bufFile1_->dataSize);
  if (!ok && check) failed_ = 1;
  return ok;
}

int fioASYNC_DATA::DoInflate(const unsigned char *packed, int32_t packedLength, unsigned char *out, int32_t room,
                             int32_t &produced) {
  produced = 0;
  if (noUnpack_) return Z_STREAM_END;
  z_stream *z = static_cast<z_stream *>(zstream_);
  if (!z || packedLength < 6) return Z_DATA_ERROR;
  inflateReset(z);
  z->next_in = const_cast<Bytef *>(packed + 2);
  z->avail_in = static_cast<uInt>(packedLength - 6);
  z->next_out = out;
  z->avail_out = static_cast<uInt>(room);
  int r = inflate(z, Z_FINISH);
  produced = static_cast<int32_t>(z->total_out);
  return r;
}

// One whole block into out; every block but the last fills a whole unpacked
// block. A bad one is logged and marks the file failed.
bool fioASYNC_DATA::InflateBlock(const unsigned char *packed, int64_t packedLength, unsigned char *out, int32_t block,
                                 bool last, int32_t &produced) {
  int r = DoInflate(packed, static_cast<int32_t>(packedLength), out, fioPACKED_BLOCK_BYTES, produced);
  if (r != Z_STREAM_END || (!last && produced != fioPACKED_BLOCK_BYTES)) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "packed block %d does not inflate (%d)", block, r);
    failed_ = 1;
    return false;
  }
  if (noUnpack_) produced = fioPACKED_BLOCK_BYTES;
  return true;
}

bool fioASYNC_DATA::WaitForGameThread() {
  int64_t bit = osEventGroupWaitAny(events_, EV_READY | EV_STOP, osINFINITE);
  return bit == EV_STOP || bit < 0;
}

bool fioASYNC_DATA::HandOver(int64_t count, int64_t unpackedOffset) {
  dst_->dataLeft = static_cast<int32_t>(count);
  dst_->base = unpackedOffset - dst_->curOfs;
  osEventGroupSet(events_, EV_UNPACKED);
  return WaitForGameThread();
}

void fioASYNC_DATA::UnpackThread() {
  unsigned char *scratch = static_cast<unsigned char *>(apMalloc(2 * fioPACKED_MAX_BLOCK_PACKED));
  int64_t restSize = 0;
  int64_t globalPackedOffset = fioPACKED_HEADER_BYTES;
  int64_t globalUnpackedOffset = 0;
  z_stream z;
  std::memset(&z, 0, sizeof z);
  bool zOk = noUnpack_ || inflateInit2(&z, -15) == Z_OK;
  zstream_ = noUnpack_ ? nullptr : &z;
  const int32_t blockCount = blocks_.Length();
  bool stop = false;

  // A restarted thread (a far seek after the end) begins at the seek target.
  if (seekPending_) {
    globalPackedOffset = curFileOfs_;
    globalUnpackedOffset = dst_->base;
  }
  apLOG(apLOG_LEVEL_TRACE, kUnpackChannel, "[INIT] entered fioASYNC_DATA::UnpackThread()");
  osEventGroupSet(events_, EV_ENTERED);
  stop = WaitForGameThread() || !scratch || !zOk;
  if (!scratch || !zOk) failed_ = 1;
  if (!stop) ReadBuffer1();

  while (!stop && !failed_ && globalPackedOffset < fileSize_) {
    int32_t currentBlock = static_cast<int32_t>(globalUnpackedOffset / fioPACKED_BLOCK_BYTES);
    if (!WaitForData(true)) break;
    std::swap(bufFile1_, bufFile2_);
    if (globalPackedOffset + fileBufferSize_ < fileSize_) ReadBuffer1();
    int64_t advance = std::min<int64_t>(fileBufferSize_, fileSize_ - globalPackedOffset);
    int64_t availPackedSize = bufFile2_->dataSize;
    const unsigned char *src = bufFile2_->data;
    int64_t packedOffset = 0;
    unsigned char *dst = dst_->data + dst_->curOfs;
    int64_t room = unpackCapacity_ - dst_->curOfs;
    int64_t unpackedOffset = 0;
    bool seekNow = false;

    // The rest of a block that began in the previous piece.
    if (restSize != 0 && currentBlock < blockCount) {
      int64_t end = currentBlock + 1 < blockCount ? blocks_[currentBlock + 1] : fileSize_;
      int64_t n = end - globalPackedOffset;
      int64_t whole = end - blocks_[currentBlock];
      if (n < 0 || n > availPackedSize || restSize + n != whole) {
        failed_ = 1;
        break;
      }
      std::memcpy(scratch + restSize, src, static_cast<size_t>(n));
      int32_t produced = 0;
      if (!InflateBlock(scratch, whole, dst, currentBlock, currentBlock + 1 == blockCount, produced)) break;
      ++currentBlock;
      src += n;
      packedOffset += n;
      dst += produced;
      unpackedOffset = produced;
      restSize = 0;
    }
    if (seekPending_) {
      seekPending_ = 0;
      int64_t skip = currentBlock < blockCount ? blocks_[currentBlock] - globalPackedOffset : availPackedSize;
      src += skip;
      packedOffset = skip;
    }

    while (currentBlock < blockCount) {
      int64_t packedLength = currentBlock + 1 < blockCount ? blocks_[currentBlock + 1] - blocks_[currentBlock]
                                                           : fileSize_ - packedOffset - globalPackedOffset;
      if (packedOffset + packedLength > availPackedSize) {
        // The block goes on in the next piece: keep what is here.
        restSize = availPackedSize - packedOffset;
        if (restSize < 0 || restSize > fioPACKED_MAX_BLOCK_PACKED) {
          failed_ = 1;
          break;
        }
        std::memcpy(scratch, src, static_cast<size_t>(restSize));
        break;
      }
      if (unpackedOffset + fioPACKED_BLOCK_BYTES >= room) {
        if (unpackedOffset != 0) {
          stop = HandOver(unpackedOffset, globalUnpackedOffset);
          globalUnpackedOffset += unpackedOffset;
          if (stop) break;
        }
        if (seekPending_) {
          seekNow = true;
          break;
        }
        dst = dst_->data + dst_->curOfs;
        room = unpackCapacity_ - dst_->curOfs;
        unpackedOffset = 0;
        continue;
      }
      int32_t produced = 0;
      if (!InflateBlock(src, packedLength, dst, currentBlock, currentBlock + 1 == blockCount, produced)) break;
      ++currentBlock;
      src += packedLength;
      packedOffset += packedLength;
      dst += produced;
      unpackedOffset += produced;
    }
    if (stop) break;
    // What was unpacked before a bad block still reaches the reader.
    if (!seekNow && unpackedOffset != 0) {
      stop = HandOver(unpackedOffset, globalUnpackedOffset);
      globalUnpackedOffset += unpackedOffset;
      if (stop) break;
    }
    if (failed_) break;
    if (seekPending_) {
      // The reader reset the buffers and the file offset while we waited.
      WaitForData(false);
      globalPackedOffset = curFileOfs_;
      globalUnpackedOffset = dst_->base;
      restSize = 0;
      apLOG(apLOG_LEVEL_TRACE, kUnpackChannel,
            "handling seek: resetting unpacker state to globalUnpackedOffset=0x%llx globalPackedOffset=0x%llx+0x%x",
            (unsigned long long)globalUnpackedOffset, (unsigned long long)globalPackedOffset, fileBufferSize_);
      ReadBuffer1();
      continue;
    }
    globalPackedOffset += advance;
  }

  if (bufFile1_->pending) WaitForData(false);
  if (!noUnpack_ && zOk) inflateEnd(&z);
  zstream_ = nullptr;
  apLOG(apLOG_LEVEL_TRACE, kUnpackChannel, "[END] loop ended in fioASYNC_DATA::UnpackThread() globalPackedOffset=%lld fileSize=%lld",
        (long long)globalPackedOffset, (long long)fileSize_);
  apFree(scratch);
  // Tell a waiting reader that nothing more comes; the reader would
  // otherwise wait for a hand-over that never happens.
  threadDone_ = 1;
  if (!stop) {
    dst_->dataLeft = 0;
    osEventGroupSet(events_, EV_UNPACKED);
  }
  osEventGroupSet(events_, EV_ENDED);
}

bool fioASYNC_DATA::GetNewGiBuffer() {
  if (atEnd_ || !thread_) return false;
  osEventGroupWaitAny(events_, EV_UNPACKED, osINFINITE);
  if (dst_->dataLeft == 0) {
    // Only the thread's last signal carries nothing: it has ended.
    atEnd_ = true;
    return false;
  }
  int32_t h = dst_->curOfs;
  if (h > 0) std::memcpy(dst_->data, gi_->data + gi_->curOfs - h, static_cast<size_t>(h));
  std::swap(gi_, dst_);
  dst_->curOfs = std::min(kHistoryBytes, gi_->dataLeft + gi_->curOfs);
  osEventGroupSet(events_, EV_READY);
  return true;
}

int32_t fioASYNC_DATA::Read(void *dst, int32_t n) {
  unsigned char *out = static_cast<unsigned char *>(dst);
  int32_t done = 0;
  while (done < n) {
    if (gi_->dataLeft == 0 && !GetNewGiBuffer()) break;
    int32_t take = std::min(gi_->dataLeft, n - done);
    if (out) std::memcpy(out + done, gi_->data + gi_->curOfs, static_cast<size_t>(take));
    gi_->curOfs += take;
    gi_->dataLeft -= take;
    done += take;
  }
  return done;
}

void fioASYNC_DATA::Seek(int64_t target) {
  int64_t d = target - (gi_->base + gi_->curOfs);
  if (d >= -kHistoryBytes && d < 0 && gi_->curOfs + d >= 0) {
    gi_->curOfs += static_cast<int32_t>(d);
    gi_->dataLeft -= static_cast<int32_t>(d);
    return;
  }
  if (d >= 0 && d < kNearSeek) {
    Read(nullptr, static_cast<int32_t>(d));
    return;
  }
  apLOG(apLOG_LEVEL_TRACE, kUnpackChannel, "fioASYNC_FILE::DoSeek() ofs=0x%llx", (unsigned long long)target);
  if (target < 0) target = 0;
  int32_t block = static_cast<int32_t>(target / fioPACKED_BLOCK_BYTES);
  bool beyond = block >= blocks_.Length();
  // The thread waits for "ready" once we hold "unpack complete"; an ended
  // thread is joined and started again at the target.
  if (!atEnd_ && thread_) osEventGroupWaitAny(events_, EV_UNPACKED, osINFINITE);
  bool restart = threadDone_ != 0;
  if (restart) StopThread();
  if (!noAsyncWait_ && bufFile1_->pending) WaitForData(false);
  int64_t e = beyond ? fileSize_ : blocks_[block];
  bufFile1_->dataSize = bufFile2_->dataSize = 0;
  dst_->curOfs = dst_->dataLeft = 0;
  dst_->base = target / fioPACKED_BLOCK_BYTES * fioPACKED_BLOCK_BYTES;
  gi_->base = dst_->base;
  gi_->curOfs = gi_->dataLeft = 0;
  curFileOfs_ = e / fileBufferSize_ * fileBufferSize_;
  seekPending_ = 1;
  failed_ = 0;
  atEnd_ = false;
  if (restart) {
    if (!StartThread(true)) atEnd_ = true;
  } else {
    osEventGroupSet(events_, EV_READY);
  }
  Read(nullptr, static_cast<int32_t>(target - gi_->base));
}

// ---------------------------------------------------------------------------
// fioASYNC_DATA_MEM
// ---------------------------------------------------------------------------

fioASYNC_DATA_MEM::~fioASYNC_DATA_MEM() {
  StopThread();
  apFree(image_);
}

bool fioASYNC_DATA_MEM::Open(const char *path) {
  if (!events_ || !files_[0].data || !files_[1].data || !unpack_[0].data || !unpack_[1].data) return false;
  osFILE_HANDLE f = osFileOpen(path, osFILE_READ);
  if (!f) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "Can't open file '%s' for a sync reading", path);
    return false;
  }
  fileSize_ = osFileGetHandleSize(f);
  bool ok = fileSize_ >= fioPACKED_HEADER_BYTES && fileSize_ < 0x7FFFFFFF;
  if (ok) image_ = static_cast<unsigned char *>(apMalloc(static_cast<size_t>(fileSize_)));
  ok = ok && image_ && osFileRead(f, image_, static_cast<int32_t>(fileSize_)) == fileSize_;
  osFileClose(f);
  // The same table and the same first data offset as the disk variant.
  ok = ok && fioReadBlockTable(image_, fioPACKED_HEADER_BYTES, fileSize_, blocks_);
  if (!ok) {
    apLOG(apLOG_LEVEL_ERROR, kFileChannel, "'%s' is not a valid packed block file", path);
    return false;
  }
  curFileOfs_ = fioPACKED_HEADER_BYTES;
  ResetBuffers();
  return StartThread(false);
}

void fioASYNC_DATA_MEM::ReadBuffer1() {
  int64_t n = std::max<int64_t>(0, std::min<int64_t>(fileBufferSize_, fileSize_ - curFileOfs_));
  if (n > 0) std::memcpy(bufFile1_->data, image_ + curFileOfs_, static_cast<size_t>(n));
  bufFile1_->dataSize = static_cast<int32_t>(n);
  bufFile1_->pending = false;
  curFileOfs_ += n;
}

// ---------------------------------------------------------------------------
// fioASYNC_FILE
// ---------------------------------------------------------------------------

fioASYNC_FILE::~fioASYNC_FILE() { delete data_; }

bool fioASYNC_FILE::Open(const char *path, int32_t flags) {
  delete data_;
  data_ = nullptr;
  ResetForOpen(flags);
  if (!(flags & apSTREAM_READ)) return false;
  data_ = (flags & fioASYNC_IN_MEMORY) ? new fioASYNC_DATA_MEM(this, flags) : new fioASYNC_DATA(this, flags);
  position_ = 0;
  size_ = 0x7FFFFFFF;
  return data_->Open(path);
}

bool fioASYNC_FILE::Close() {
  apSTREAM::Close();
  delete data_;
  data_ = nullptr;
  return true;
}

void fioASYNC_FILE::ReadRaw(void *buffer, int32_t bytes) {
  int32_t done = 0;
  if (data_ && !(flags_ & apSTREAM_ERR_EOF)) done = data_->Read(buffer, bytes);
  if (done < bytes) {
    if (buffer) std::memset(static_cast<unsigned char *>(buffer) + done, 0, static_cast<size_t>(bytes - done));
    flags_ |= apSTREAM_ERR_EOF;
    if (data_ && data_->HasFailed())
      apLOG(apLOG_LEVEL_ERROR, kFileChannel, "packed stream stopped: a block could not be read or inflated");
  }
}

void fioASYNC_FILE::DoSeek(int64_t target) {
  if (!data_) return;
  flags_ &= ~apSTREAM_ERR_EOF;
  data_->Seek(target);
}
