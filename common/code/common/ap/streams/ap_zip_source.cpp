// The libzip source adapter, the stream source and the buffered file source.
#include "common/ap/streams/ap_zip_source.h"

#include "common/ap/threads/ap_atomic.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"

#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

void fioZIP_SOURCE_OBJECT::AddRef() { apAtomicIncrement(&refCount_); }

void fioZIP_SOURCE_OBJECT::Release() {
  if (apAtomicDecrement(&refCount_) <= 0) delete this;
}

int64_t fioZipSourceCallback(void *userdata, void *data, uint64_t length, int command) {
  fioZIP_SOURCE *source = static_cast<fioZIP_SOURCE *>(userdata);
  switch (command) {
    case 0: return source->Open(data, length);
    case 1: return source->Read(data, length);
    case 2: return source->Close(data, length);
    case 3: return source->Stat(data, length);
    case 4: return source->Error(data, length);
    case 5: {
      int64_t result = source->Free(data, length);
      delete source;
      return result;
    }
    case 6: return source->Seek(data, length);
    case 7: return source->Tell(data, length);
    case 8: return source->BeginWrite(data, length);
    case 9: return source->CommitWrite(data, length);
    case 10: return source->RollbackWrite(data, length);
    case 11: return source->Write(data, length);
    case 12: return source->SeekWrite(data, length);
    case 13: return source->TellWrite(data, length);
    case 14: return source->Supports(data, length);
    case 15: return source->Remove(data, length);
    default: return -1;
  }
}

static zip_int64_t ZipCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  return fioZipSourceCallback(userdata, data, length, static_cast<int>(command));
}

namespace {

// The adapter libzip owns: every operation goes to the source object, and
// deleting the adapter gives the object's reference back.
class FUNCTION_SOURCE final : public fioZIP_SOURCE {
public:
  explicit FUNCTION_SOURCE(fioZIP_SOURCE_OBJECT *object) : object_(object) { object_->AddRef(); }
  ~FUNCTION_SOURCE() override { object_->Release(); }
  int64_t Supports(void *d, uint64_t n) override { return object_->Supports(d, n); }
  int64_t Stat(void *d, uint64_t n) override { return object_->Stat(d, n); }
  int64_t Free(void *d, uint64_t n) override { return object_->Free(d, n); }
  int64_t Error(void *d, uint64_t n) override { return object_->Error(d, n); }
  int64_t Open(void *d, uint64_t n) override { return object_->Open(d, n); }
  int64_t Read(void *d, uint64_t n) override { return object_->Read(d, n); }
  int64_t Close(void *d, uint64_t n) override { return object_->Close(d, n); }
  int64_t Seek(void *d, uint64_t n) override { return object_->Seek(d, n); }
  int64_t Tell(void *d, uint64_t n) override { return object_->Tell(d, n); }
  int64_t BeginWrite(void *d, uint64_t n) override { return object_->BeginWrite(d, n); }
  int64_t CommitWrite(void *d, uint64_t n) override { return object_->CommitWrite(d, n); }
  int64_t RollbackWrite(void *d, uint64_t n) override { return object_->RollbackWrite(d, n); }
  int64_t Write(void *d, uint64_t n) override { return object_->Write(d, n); }
  int64_t SeekWrite(void *d, uint64_t n) override { return object_->SeekWrite(d, n); }
  int64_t TellWrite(void *d, uint64_t n) override { return object_->TellWrite(d, n); }
  int64_t Remove(void *d, uint64_t n) override { return object_->Remove(d, n); }

private:
  fioZIP_SOURCE_OBJECT *object_;
};

}  // namespace

zip_source_t *fioNewZipFunctionSource(fioZIP_SOURCE_OBJECT *object) {
  if (!object) return nullptr;
  FUNCTION_SOURCE *adapter = new FUNCTION_SOURCE(object);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = zip_source_function_create(&ZipCallback, adapter, &error);
  zip_error_fini(&error);
  if (!source) delete adapter;
  return source;
}

// ---------------------------------------------------------------------------
// Stream source
// ---------------------------------------------------------------------------

fioZIP_STREAM_SOURCE::fioZIP_STREAM_SOURCE()
    : stream_(nullptr), size_(0), position_(0), zipError_(ZIP_ER_OK), systemError_(0), writePosition_(0),
      writing_(false) {}

fioZIP_STREAM_SOURCE::~fioZIP_STREAM_SOURCE() {
  if (stream_) stream_->Release();
}

void fioZipSourceSetStream(fioZIP_STREAM_SOURCE *source, apSTREAM *stream) {
  source->size_ = stream ? stream->GetSize() : 0;
  if (stream) stream->AddRef();
  if (source->stream_) source->stream_->Release();
  source->stream_ = stream;
}

int64_t fioZIP_STREAM_SOURCE::Fail(int32_t zipError) {
  zipError_ = zipError;
  return -1;
}

int64_t fioZIP_STREAM_SOURCE::Supports(void *, uint64_t) { return fioZIP_STREAM_SOURCE_COMMANDS; }

int64_t fioZIP_STREAM_SOURCE::Stat(void *data, uint64_t length) {
  if (!data || length < sizeof(zip_stat_t)) {
    zipError_ = ZIP_ER_INVAL;
    return -1;
  }
  zip_stat_t *st = static_cast<zip_stat_t *>(data);
  zip_stat_init(st);
  st->size = static_cast<zip_uint64_t>(size_);
  st->valid |= ZIP_STAT_SIZE;
  return sizeof(zip_stat_t);
}

int64_t fioZIP_STREAM_SOURCE::Free(void *, uint64_t) { return 0; }

int64_t fioZIP_STREAM_SOURCE::Error(void *data, uint64_t length) {
  zip_error_t error;
  zip_error_init_with_code(&error, zipError_);
  error.sys_err = systemError_;
  zip_int64_t n = zip_error_to_data(&error, data, length);
  zip_error_fini(&error);
  return n;
}

int64_t fioZIP_STREAM_SOURCE::Open(void *, uint64_t) {
  if (!stream_) {
    zipError_ = ZIP_ER_OPEN;
    return -1;
  }
  position_ = 0;
  return 0;
}

int64_t fioZIP_STREAM_SOURCE::Read(void *data, uint64_t length) {
  if (!stream_) {
    zipError_ = ZIP_ER_READ;
    return -1;
  }
  int64_t n = std::min<int64_t>(static_cast<int64_t>(std::min<uint64_t>(length, 0x40000000)), size_ - position_);
  if (n <= 0) return 0;
  stream_->SeekTo(position_);
  bool hadEof = stream_->HasFlags(apSTREAM_ERR_EOF);
  stream_->Read(data, static_cast<int32_t>(n), 1);
  if (!hadEof && stream_->HasFlags(apSTREAM_ERR_EOF)) {
    zipError_ = ZIP_ER_READ;
    return -1;
  }
  position_ += n;
  return n;
}

int64_t fioZIP_STREAM_SOURCE::Close(void *, uint64_t) { return 0; }

int64_t fioZIP_STREAM_SOURCE::Seek(void *data, uint64_t length) {
  zip_error_t error;
  zip_error_init(&error);
  zip_int64_t target = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(position_),
                                                      static_cast<zip_uint64_t>(size_), data, length, &error);
  if (target < 0) {
    zipError_ = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return -1;
  }
  zip_error_fini(&error);
  position_ = target;
  return 0;
}

int64_t fioZIP_STREAM_SOURCE::Tell(void *, uint64_t) { return position_; }

int64_t fioZIP_STREAM_SOURCE::BeginWrite(void *, uint64_t) {
  if (!stream_ || !stream_->HasFlags(apSTREAM_WRITE | apSTREAM_APPEND)) return Fail(ZIP_ER_RDONLY);
  staged_.Clear();
  writePosition_ = 0;
  writing_ = true;
  return 0;
}

int64_t fioZIP_STREAM_SOURCE::Write(void *data, uint64_t length) {
  if (!writing_) return Fail(ZIP_ER_INTERNAL);
  if (length == 0) return 0;
  if (!data) return Fail(ZIP_ER_INVAL);
  // The staging buffer counts in 32 bits.
  if (length > static_cast<uint64_t>(INT32_MAX) - static_cast<uint64_t>(writePosition_)) return Fail(ZIP_ER_MEMORY);
  int64_t end = writePosition_ + static_cast<int64_t>(length);
  if (end > staged_.Length()) staged_.Resize(static_cast<int32_t>(end));
  std::memcpy(staged_.Begin() + writePosition_, data, static_cast<size_t>(length));
  writePosition_ = end;
  return static_cast<int64_t>(length);
}

int64_t fioZIP_STREAM_SOURCE::SeekWrite(void *data, uint64_t length) {
  if (!writing_) return Fail(ZIP_ER_INTERNAL);
  zip_error_t error;
  zip_error_init(&error);
  zip_int64_t target = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(writePosition_),
                                                      static_cast<zip_uint64_t>(staged_.Length()), data, length,
                                                      &error);
  int32_t code = zip_error_code_zip(&error);
  zip_error_fini(&error);
  if (target < 0) return Fail(code);
  writePosition_ = target;
  return 0;
}

int64_t fioZIP_STREAM_SOURCE::TellWrite(void *, uint64_t) { return writing_ ? writePosition_ : Fail(ZIP_ER_INTERNAL); }

int64_t fioZIP_STREAM_SOURCE::CommitWrite(void *, uint64_t) {
  if (!writing_ || !stream_) return Fail(ZIP_ER_INTERNAL);
  writing_ = false;
  int32_t before = stream_->GetFlags();
  stream_->SeekTo(0);
  const unsigned char *p = staged_.Begin();
  for (int32_t left = staged_.Length(); left > 0;) {
    int32_t piece = std::min<int32_t>(left, 1 << 30);
    stream_->Write(p, piece);
    p += piece;
    left -= piece;
  }
  stream_->Truncate();
  stream_->Flush();
  staged_.Free();
  if (!(before & apSTREAM_ERR_WRITE) && stream_->HasFlags(apSTREAM_ERR_WRITE)) return Fail(ZIP_ER_WRITE);
  size_ = stream_->GetSize();
  position_ = 0;
  return 0;
}

int64_t fioZIP_STREAM_SOURCE::RollbackWrite(void *, uint64_t) {
  // Nothing reached the stream yet, so the old archive is still whole.
  writing_ = false;
  staged_.Free();
  return 0;
}

int64_t fioZIP_STREAM_SOURCE::Remove(void *, uint64_t) {
  // libzip removes an archive it emptied; a stream has no name to unlink, so
  // its content goes.
  if (!stream_ || !stream_->HasFlags(apSTREAM_WRITE | apSTREAM_APPEND)) return Fail(ZIP_ER_RDONLY);
  stream_->SeekTo(0);
  stream_->Truncate();
  stream_->Flush();
  size_ = position_ = 0;
  return 0;
}

bool fioWriteAll(zip_source_t *source, const void *data, uint64_t length) {
  const char *p = static_cast<const char *>(data);
  while (length > 0) {
    zip_int64_t n = zip_source_write(source, p, length);
    if (n < 1) return false;
    p += n;
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Buffered OS-file source
// ---------------------------------------------------------------------------

fioZIP_FILE_SOURCE *fioNewFileZipSource() {
  fioZIP_FILE_SOURCE *block = static_cast<fioZIP_FILE_SOURCE *>(apMalloc(sizeof(fioZIP_FILE_SOURCE)));
  if (!block) return nullptr;
  std::memset(static_cast<void *>(block), 0, sizeof(*block));
  osInitCriticalSection(&block->lock);
  return block;
}

bool fioFileZipSourceOpen(fioZIP_FILE_SOURCE *block, const char *path, int32_t pathLength) {
  // Everything is zeroed but the lock, which was made with the block.
  unsigned char *bytes = reinterpret_cast<unsigned char *>(block);
  size_t lockAt = offsetof(fioZIP_FILE_SOURCE, lock), lockEnd = lockAt + sizeof(block->lock);
  std::memset(bytes, 0, lockAt);
  std::memset(bytes + lockEnd, 0, sizeof(*block) - lockEnd);
  block->supported = fioZIP_FILE_SOURCE_COMMANDS;
  if (!path) return false;
  size_t n = pathLength < 0 ? std::strlen(path) : static_cast<size_t>(pathLength);
  if (n >= sizeof(block->path)) return false;
  char text[sizeof(block->path)];
  std::memcpy(text, path, n);
  text[n] = 0;
  block->size = osFileGetSize(text);
  if (!osFileOpenAsync(&block->file, text, osASYNC_READ | osASYNC_BUFFERED)) return false;
  block->current = &block->windows[0];
  block->next = &block->windows[1];
  std::memcpy(block->path, text, n + 1);
  return true;
}

void fioFileZipSourceReset(fioZIP_FILE_SOURCE **owner, fioZIP_FILE_SOURCE *block) {
  if (fioZIP_FILE_SOURCE *old = *owner) {
    osDeleteCriticalSection(&old->lock);
    if (old->file) osFileCloseAsyncHandle(old->file);
    apFree(old);
  }
  *owner = block;
}

bool fioZipWindowContains(const fioZIP_WINDOW *window, int64_t position) {
  int64_t length = window->length == fioZIP_WINDOW_IN_FLIGHT ? fioZIP_WINDOW_BYTES : window->length;
  return window->offset <= position && position < window->offset + length;
}

bool fioFileZipSourceCompleteRead(fioZIP_FILE_SOURCE *block) {
  int32_t bytes = 0;
  bool ok = osFileWaitAsync(block->file, &block->request, &bytes);
  block->next->length = ok && bytes > 0 ? bytes : 0;
  return block->next->length > 0;
}
