// apMEM_STREAM: growth, attachment and the raw operations over memory.
#include "common/ap/streams/ap_mem_stream.h"

#include "common/ap/os/ap_os_file.h"
#include "common/ap/os/ap_os_log.h"
#include "common/ap/streams/ap_stream_alloc.h"

#include <algorithm>
#include <climits>
#include <cstring>

static constexpr size_t kAlignedBufferAlignment = 8192;

static char *CopyName(const char *name) {
  if (!name || !*name) return nullptr;
  size_t n = std::strlen(name) + 1;
  char *copy = static_cast<char *>(apStreamAlloc(n));
  if (copy) std::memcpy(copy, name, n);
  return copy;
}

apMEM_STREAM::apMEM_STREAM()
    : buffer_(nullptr), rawPosition_(0), capacity_(0), ownsBuffer_(1), bufferAligned_(false), name_(nullptr) {}

apMEM_STREAM::apMEM_STREAM(const char *name) : apMEM_STREAM() { name_ = CopyName(name); }

apMEM_STREAM::apMEM_STREAM(void *buffer, int32_t bytes, int32_t flags) : apMEM_STREAM() { Attach(buffer, bytes, flags); }

apMEM_STREAM::~apMEM_STREAM() {
  ReleaseBuffer();
  apStreamFree(name_);
}

void apMEM_STREAM::ReleaseBuffer() {
  if (ownsBuffer_ && buffer_) {
    if (bufferAligned_) apStreamFreeAligned(buffer_);
    else apStreamFree(buffer_);
  }
  buffer_ = nullptr;
  capacity_ = 0;
  bufferAligned_ = false;
}

bool apMEM_STREAM::Reallocate(int64_t capacity) {
  if (capacity > INT_MAX) return false;
  size_t bytes = static_cast<size_t>(capacity);
  unsigned char *grown;
  bool aligned = (flags_ & apSTREAM_ALIGNED) != 0;
  if (aligned || bufferAligned_) {
    grown = static_cast<unsigned char *>(apStreamAllocAligned(bytes ? bytes : 1, kAlignedBufferAlignment));
    if (!grown) return false;
    if (buffer_) std::memcpy(grown, buffer_, static_cast<size_t>(std::min<int64_t>(capacity_, capacity)));
    if (buffer_ && ownsBuffer_) {
      if (bufferAligned_) apStreamFreeAligned(buffer_);
      else apStreamFree(buffer_);
    }
    bufferAligned_ = true;
  } else {
    grown = static_cast<unsigned char *>(apStreamRealloc(ownsBuffer_ ? buffer_ : nullptr, bytes ? bytes : 1));
    if (!grown) return false;
    bufferAligned_ = false;
  }
  buffer_ = grown;
  capacity_ = static_cast<int32_t>(capacity);
  return true;
}

bool apMEM_STREAM::Create(int32_t bytes, int32_t flags) {
  if (!(flags & apSTREAM_WRITE)) return false;
  if (!ownsBuffer_) {
    // A caller's buffer is forgotten, never freed.
    buffer_ = nullptr;
    capacity_ = 0;
    bufferAligned_ = false;
  }
  ownsBuffer_ = 1;
  ResetForOpen(flags);
  rawPosition_ = 0;
  if (bytes > 0 && capacity_ < bytes) {
    if (!Reallocate(bytes)) {
      flags_ |= apSTREAM_ERR_WRITE;
      return false;
    }
  } else if (bytes <= 0) {
    ReleaseBuffer();
  }
  return true;
}

bool apMEM_STREAM::Attach(void *buffer, int32_t bytes, int32_t flags) {
  ReleaseBuffer();
  ResetForOpen(flags);
  buffer_ = static_cast<unsigned char *>(buffer);
  capacity_ = buffer ? std::max(bytes, 0) : 0;
  ownsBuffer_ = buffer ? 0 : 1;
  rawPosition_ = 0;
  if (flags & apSTREAM_WRITE) size_ = 0;
  else if (flags & apSTREAM_READ) size_ = std::max(bytes, 0);
  else return false;
  return true;
}

bool apMEM_STREAM::Reserve(int64_t bytes, bool grow) {
  if (bytes <= capacity_) return true;
  if (!ownsBuffer_ || bytes > INT_MAX) {
    flags_ |= apSTREAM_ERR_WRITE;
    return false;
  }
  int64_t want = grow ? std::max<int64_t>(bytes, 2 * static_cast<int64_t>(capacity_)) : bytes;
  if (want > INT_MAX) want = INT_MAX;
  if (!Reallocate(want)) {
    flags_ |= apSTREAM_ERR_WRITE;
    return false;
  }
  return true;
}

bool apMEM_STREAM::EnsureRoom(int32_t bytes) {
  if (position_ + bytes < capacity_) return true;
  if (!ownsBuffer_) return false;
  Reserve(position_ + bytes, true);
  return true;
}

bool apMEM_STREAM::HasRoom(int32_t bytes) { return position_ + bytes < capacity_ || ownsBuffer_; }

bool apMEM_STREAM::Close() {
  bool writing = (flags_ & apSTREAM_WRITE) != 0;
  int64_t size = size_, position = position_;
  bool ok = apSTREAM::Close();
  if (writing) {
    size_ = size;
    position_ = position;
  }
  return ok;
}

const char *apMEM_STREAM::GetName() { return name_ ? name_ : ""; }

void apMEM_STREAM::SeekRaw(int64_t position) {
  rawPosition_ = position;
  flags_ &= ~apSTREAM_ERR_EOF;
}

void apMEM_STREAM::ReadRaw(void *buffer, int32_t bytes) {
  // The logical size can be set past the buffer (SetSize); never read outside it.
  if (rawPosition_ < 0 || rawPosition_ + bytes > size_ || rawPosition_ + bytes > capacity_) {
    flags_ |= apSTREAM_ERR_EOF;
    return;
  }
  std::memcpy(buffer, buffer_ + rawPosition_, static_cast<size_t>(bytes));
  rawPosition_ += bytes;
}

void apMEM_STREAM::WriteRaw(const void *buffer, int32_t bytes) {
  if (rawPosition_ < 0) {
    flags_ |= apSTREAM_ERR_WRITE;
    return;
  }
  int64_t end = rawPosition_ + bytes;
  if (end > capacity_) {
    if (!(flags_ & apSTREAM_WRITE) || !Reserve(end, true)) {
      // Keep what fits; the rest is lost, and the stream says so.
      flags_ |= apSTREAM_ERR_WRITE;
      int64_t fits = capacity_ - rawPosition_;
      if (fits > 0) std::memcpy(buffer_ + rawPosition_, buffer, static_cast<size_t>(fits));
      rawPosition_ = end;
      return;
    }
  }
  unsigned char *dst = buffer_ + rawPosition_;
  switch (bytes) {
    case 1: *dst = *static_cast<const unsigned char *>(buffer); break;
    case 2: std::memcpy(dst, buffer, 2); break;
    case 4: std::memcpy(dst, buffer, 4); break;
    default: std::memcpy(dst, buffer, static_cast<size_t>(bytes)); break;
  }
  rawPosition_ = end;
}

void apMEM_STREAM::OnTruncate() {}

bool apMEM_STREAM::LoadFromStream(apSTREAM *source) {
  if (!source) return false;
  int64_t size = source->GetSize();
  if (size > capacity_) {
    if (!ownsBuffer_ || size > INT_MAX || !Reallocate(size)) {
      flags_ |= apSTREAM_ERR_WRITE;
      Close();
      return false;
    }
  }
  size_ = size;
  source->ReadRest(buffer_);
  rawPosition_ = 0;
  return !source->HasFlags(apSTREAM_ERR_EOF);
}

bool apMEM_STREAM::LoadFile(const char *path) {
  if (!path || !*path) return false;
  osFILE_HANDLE file = osFileOpen(path, osFILE_READ);
  if (!file) return false;
  int64_t size = osFileGetHandleSize(file);
  bool ok = size >= 0 && size <= INT_MAX && Reserve(size, false);
  if (ok) {
    int32_t n = static_cast<int32_t>(size);
    ok = osFileRead(file, buffer_, n) == n;
  }
  osFileClose(file);
  if (!ok) {
    apOsLogError("engine/ap/file", "Could not load '%s' into memory", path);
    Close();
    return false;
  }
  size_ = size;
  position_ = rawPosition_ = 0;
  flags_ |= apSTREAM_READ;
  return true;
}

bool apMEM_STREAM::SaveFile(const char *path) {
  if (!path || !*path) return false;
  osFILE_HANDLE file = osFileOpen(path, osFILE_WRITE | osFILE_CREATE);
  if (!file) return false;
  int32_t n = static_cast<int32_t>(std::min<int64_t>(size_, capacity_));
  bool ok = osFileWrite(file, buffer_, n) == n && n == size_;
  return osFileClose(file) && ok;
}

void apMEM_STREAM::Free() {
  ReleaseBuffer();
  rawPosition_ = 0;
  size_ = position_ = 0;
}
