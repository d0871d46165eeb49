// apFILE_STREAM: opening, the write buffer and the raw file operations.
#include "common/ap/streams/ap_file_stream.h"

#include "common/ap/os/ap_os_log.h"
#include "common/ap/streams/ap_stream_alloc.h"
#include "platform/fs/plat_fs_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>

static constexpr int32_t kWriteBufferBytes = 4096;
static std::atomic<apFILE_OPEN_FILTER> g_openFilter{nullptr};

apFILE_OPEN_FILTER apSetFileOpenFilter(apFILE_OPEN_FILTER filter) { return g_openFilter.exchange(filter); }

apFILE_STREAM::apFILE_STREAM()
    : path_(nullptr), handle_(nullptr), readOnlyCleared_(0), savedAttributes_(0), writeBuffer_(nullptr),
      writeFill_(0), writeCapacity_(kWriteBufferBytes) {}

apFILE_STREAM::apFILE_STREAM(const char *path, int32_t flags, int32_t cacheSize) : apFILE_STREAM() {
  Open(path, flags, cacheSize);
}

apFILE_STREAM::~apFILE_STREAM() {
  Close();
  apStreamFree(writeBuffer_);
}

bool apFILE_STREAM::Open(const char *path, int32_t flags, int32_t cacheSize) {
  if (!path) path = "";
  apFILE_OPEN_FILTER filter = g_openFilter.load();
  if (filter && filter(path, flags, cacheSize) == 0) {
    apOsLog(3, "engine/ap/file", "File '%s' open blocked", path);
    return false;
  }
  // Reopening an open stream finishes the old file first.
  if (handle_) Close();

  apStreamFree(path_);
  path_ = nullptr;
  size_t n = std::strlen(path) + 1;
  path_ = static_cast<char *>(apStreamAlloc(n));
  if (path_) std::memcpy(path_, path, n);
  ResetForOpen(flags);
  SetCacheSize(cacheSize);

  int32_t mode;
  if ((flags & apSTREAM_READ) && (flags & apSTREAM_WRITE)) mode = osFILE_READ | osFILE_WRITE;
  else if (flags & apSTREAM_READ) mode = osFILE_READ;
  else if (flags & apSTREAM_APPEND) mode = osFILE_APPEND | osFILE_CREATE_DIRS;
  else mode = osFILE_WRITE | osFILE_CREATE | osFILE_CREATE_DIRS;
  if (flags & apSTREAM_SHARE_WRITE) mode |= osFILE_SHARE_WRITE;

  if (!*path) {
    Close();
    return false;
  }
  if (flags & apSTREAM_WRITE) {
    uint32_t attributes = osFileGetAttributes(path);
    if (attributes != osFILE_ATTRIBUTES_INVALID && (attributes & osFILE_ATTRIBUTE_READONLY)) {
      savedAttributes_ = attributes;
      readOnlyCleared_ = 1;
      osFileSetAttributes(path, attributes & ~osFILE_ATTRIBUTE_READONLY);
    }
  }
  handle_ = osFileOpen(path, mode);
  if (!handle_) {
    Close();
    return false;
  }
  if (flags & apSTREAM_READ) size_ = osFileGetHandleSize(handle_);
  return true;
}

bool apFILE_STREAM::Close() {
  bool ok = apSTREAM::Close();
  if (handle_) {
    osFileClose(handle_);
    handle_ = nullptr;
  }
  if (readOnlyCleared_) {
    osFileSetAttributes(path_, savedAttributes_);
    readOnlyCleared_ = 0;
  }
  apStreamFree(path_);
  path_ = nullptr;
  writeFill_ = 0;
  return ok;
}

const char *apFILE_STREAM::GetName() { return path_ ? path_ : ""; }

void apFILE_STREAM::SetWriteBufferSize(int32_t bytes) {
  if (bytes < 1) bytes = 1;
  Flush();
  unsigned char *grown = static_cast<unsigned char *>(apStreamRealloc(writeBuffer_, static_cast<size_t>(bytes)));
  if (!grown) {
    flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  writeBuffer_ = grown;
  writeCapacity_ = bytes;
  writeFill_ = 0;
}

void apFILE_STREAM::Flush() {
  if (!writeBuffer_) return;
  if (writeFill_ > 0 && (flags_ & (apSTREAM_WRITE | apSTREAM_APPEND))) {
    if (!handle_ || osFileWrite(handle_, writeBuffer_, writeFill_) != writeFill_) flags_ |= apSTREAM_ERR_WRITE;
  }
  writeFill_ = 0;
}

void apFILE_STREAM::WriteDirect(const void *buffer, int32_t bytes) {
  if (!handle_ || osFileWrite(handle_, buffer, bytes) != bytes) flags_ |= apSTREAM_ERR_WRITE;
}

void apFILE_STREAM::WriteRaw(const void *buffer, int32_t bytes) {
  if (!handle_) {
    flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  if (!writeBuffer_) {
    writeBuffer_ = static_cast<unsigned char *>(apStreamAlloc(static_cast<size_t>(writeCapacity_)));
    writeFill_ = 0;
    if (!writeBuffer_) {
      WriteDirect(buffer, bytes);
      return;
    }
  }
  const unsigned char *src = static_cast<const unsigned char *>(buffer);
  int32_t room = writeCapacity_ - writeFill_;
  if (bytes < room) {
    std::memcpy(writeBuffer_ + writeFill_, src, static_cast<size_t>(bytes));
    writeFill_ += bytes;
    return;
  }
  std::memcpy(writeBuffer_ + writeFill_, src, static_cast<size_t>(room));
  writeFill_ += room;
  Flush();
  src += room;
  bytes -= room;
  // Whole buffers' worth go straight to the file, the tail stays buffered.
  int32_t whole = bytes / writeCapacity_ * writeCapacity_;
  if (whole > 0) {
    WriteDirect(src, whole);
    src += whole;
    bytes -= whole;
  }
  std::memcpy(writeBuffer_, src, static_cast<size_t>(bytes));
  writeFill_ = bytes;
}

void apFILE_STREAM::SeekRaw(int64_t position) {
  Flush();
  if (handle_ && osFileSeek(handle_, position, 0) >= 0) flags_ &= ~apSTREAM_ERR_EOF;
  else flags_ |= apSTREAM_ERR_WRITE;
}

void apFILE_STREAM::ReadRaw(void *buffer, int32_t bytes) {
  Flush();
  if (osFileRead(handle_, buffer, bytes) != bytes) flags_ |= apSTREAM_ERR_EOF;
}

void apFILE_STREAM::ReadRest(void *buffer) {
  if (size_ <= 0) return;
  if (position_ != 0) {
    apSTREAM::ReadRest(buffer);
    return;
  }
  // From the start the whole file is copied out of a read-only mapping in one
  // step; the position stays at 0.
  Flush();
  int fd = osFileDescriptor(handle_);
  const int64_t fileSize = platFsSizeOf(fd);
  if (fileSize < 0) {
    flags_ |= apSTREAM_ERR_EOF;
    return;
  }
  // Never touch the mapping past the file's real end (the file may have
  // shrunk since it was opened): that would be a bus error, not a short read.
  int64_t have = std::min<int64_t>(size_, fileSize);
  if (have < size_) flags_ |= apSTREAM_ERR_EOF;
  if (have <= 0) return;
  if (const void *view = platFsMapRead(fd, static_cast<size_t>(have))) {
    std::memcpy(buffer, view, static_cast<size_t>(have));
    platFsUnmap(view, static_cast<size_t>(have));
    return;
  }
  // No mapping: positioned reads give the same bytes and leave the position.
  int64_t done = 0;
  while (done < have) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(have - done, 1 << 30));
    int32_t got = osFileReadAt(handle_, static_cast<char *>(buffer) + done, n, done);
    if (got <= 0) {
      flags_ |= apSTREAM_ERR_EOF;
      return;
    }
    done += got;
  }
}

void apFILE_STREAM::OnTruncate() {
  Flush();
  // The file itself ends where the stream now ends, so a reopened file does
  // not bring the cut bytes back.
  if (handle_ && (flags_ & (apSTREAM_WRITE | apSTREAM_APPEND))) {
    if (!osFileTruncateAt(handle_, size_)) flags_ |= apSTREAM_ERR_WRITE;
  }
}
