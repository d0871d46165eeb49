// The libzip callbacks of the stream, read-window, read-ahead file and file
// object sources.
#include "engine/fio/pak/fio_zip_sources.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/os/ap_time.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_zip_source.h"
#include "common/ap/threads/ap_sync.h"
#include "engine/fio/fs/fio_os_file.h"

namespace {

// open, read, close, stat, error, free, seek, tell and supports: a readable,
// seekable source.
constexpr int64_t kReadCommands = 0x40FF;
constexpr uint64_t kAlign = 4096;

int64_t Fail(zip_error_t *error, int code) {
  zip_error_set(error, code, 0);
  return -1;
}

// Stat of a read source: its size and, as modification time, the seconds
// the system has been up (libzip only wants some time).
int64_t StatReply(void *data, uint64_t length, zip_error_t *error, int64_t size) {
  zip_stat_t *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, error);
  if (!st) return -1;
  zip_stat_init(st);
  st->size = static_cast<zip_uint64_t>(size);
  st->mtime = static_cast<time_t>(osGetTimeMs() / 1000);
  st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
  return 0;
}

// The target of a seek in [start, end); -1 with error 18 when the argument
// is short, whence unknown or the target outside.
int64_t SeekTarget(void *data, uint64_t length, zip_error_t *error, int64_t position, int64_t start, int64_t end) {
  zip_source_args_seek_t *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, error);
  if (!args) return -1;
  int64_t target;
  switch (args->whence) {
    case SEEK_SET: target = args->offset; break;
    case SEEK_CUR: target = position + args->offset; break;
    case SEEK_END: target = end + args->offset; break;
    default: return Fail(error, ZIP_ER_INVAL);
  }
  if (target < 0 || target < start || target > end) return Fail(error, ZIP_ER_INVAL);
  return target;
}

// ---------------------------------------------------------------------------
// Read window over a stream
// ---------------------------------------------------------------------------

struct STREAM_READ_CONTEXT {
  zip_error_t error;
  int64_t supported;
  int64_t start;
  int64_t end;  // 0: the stream's end
  int64_t position;
  apSTREAM *stream;
};

// Moves the stream; false when the stream refused (a seek past a memory
// stream's end, a failing file).
bool SeekStream(apSTREAM *stream, int64_t position) {
  int32_t before = stream->GetFlags();
  stream->SeekTo(position);
  return stream->GetPosition() == position && stream->GetFlags() == before;
}

zip_int64_t StreamReadCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  STREAM_READ_CONTEXT *c = static_cast<STREAM_READ_CONTEXT *>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      if ((c->start > 0 || c->stream->GetPosition() != 0) && !SeekStream(c->stream, c->start))
        return Fail(&c->error, ZIP_ER_SEEK);
      c->position = c->start;
      return 0;
    case ZIP_SOURCE_READ: {
      int64_t end = c->end ? std::min(c->end, c->stream->GetSize()) : c->stream->GetSize();
      int64_t k = std::min<int64_t>(static_cast<int64_t>(std::min<zip_uint64_t>(length, INT32_MAX)), end - c->position);
      if (k <= 0) return 0;
      // Someone else may have moved a shared stream since.
      if (c->stream->GetPosition() != c->position && !SeekStream(c->stream, c->position))
        return Fail(&c->error, ZIP_ER_SEEK);
      int32_t before = c->stream->GetFlags();
      int64_t at = c->stream->GetPosition();
      c->stream->Read(data, static_cast<int32_t>(k));
      // Error flags stay set once raised, so a failure is a new flag or a
      // position that did not move by what was asked.
      if (c->stream->GetFlags() != before || c->stream->GetPosition() != at + k) return Fail(&c->error, ZIP_ER_READ);
      c->position += k;
      return k;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: return StatReply(data, length, &c->error, c->stream->GetSize());
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&c->error, data, length);
    case ZIP_SOURCE_FREE:
      c->stream->Release();
      zip_error_fini(&c->error);
      apFree(c);
      return 0;
    case ZIP_SOURCE_SEEK: {
      int64_t end = c->end ? c->end : c->stream->GetSize();
      int64_t target = SeekTarget(data, length, &c->error, c->position, c->start, end);
      if (target < 0) return -1;
      if (!SeekStream(c->stream, target)) return Fail(&c->error, ZIP_ER_SEEK);
      c->position = target;
      return 0;
    }
    case ZIP_SOURCE_TELL: return c->position;
    case ZIP_SOURCE_SUPPORTS: return c->supported;
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_WRITE:
    case ZIP_SOURCE_SEEK_WRITE:
    case ZIP_SOURCE_TELL_WRITE: return Fail(&c->error, ZIP_ER_OPNOTSUPP);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Read-ahead file source (the block and its windows live in the core library)
// ---------------------------------------------------------------------------

int64_t FileFail(fioZIP_FILE_SOURCE *block, int code) {
  block->zipError = code;
  block->systemError = 0;
  return -1;
}

void WaitForReadInFlight(fioZIP_FILE_SOURCE *block) {
  if (block->file && block->next && block->next->length == fioZIP_WINDOW_IN_FLIGHT) {
    fioFileZipSourceCompleteRead(block);
    block->next->length = 0;
  }
}

// Starts the read of the next 512 KB from s (rounded down to the alignment)
// into the read-ahead window. Nothing to read at or past the end is success.
bool StartReadAhead(fioZIP_FILE_SOURCE *block, int64_t s) {
  s = static_cast<int64_t>(static_cast<uint64_t>(s) & ~(kAlign - 1));
  if (s >= block->size) return true;
  int32_t count = static_cast<int32_t>(std::min<int64_t>(block->size - s, fioZIP_WINDOW_BYTES));
  block->next->offset = s;
  block->next->length = fioZIP_WINDOW_IN_FLIGHT;
  if (osFileReadAsync(block->file, block->next->data, s, count, &block->request)) return true;
  block->next->length = 0;
  return false;
}

int64_t FileRead(fioZIP_FILE_SOURCE *block, void *data, uint64_t length) {
  if (block->position >= block->size) return 0;
  int64_t want = static_cast<int64_t>(std::min<uint64_t>(length, static_cast<uint64_t>(block->size - block->position)));
  unsigned char *out = static_cast<unsigned char *>(data);
  int64_t copied = 0;
  // Three rounds reach the data from any state: drop a stale window, wait
  // for a read started elsewhere, then read at the position.
  for (int round = 0; round < 3; ++round) {
    fioZIP_WINDOW *current = block->current;
    if (current->length > 0) {
      if (fioZipWindowContains(current, block->position)) {
        int64_t k = std::min(current->offset + current->length - block->position, want - copied);
        std::memcpy(out + copied, current->data + (block->position - current->offset), static_cast<size_t>(k));
        block->position += k;
        copied += k;
      } else {
        current->length = 0;
        if (block->next->length == fioZIP_WINDOW_IN_FLIGHT && !fioZipWindowContains(block->next, block->position))
          WaitForReadInFlight(block);
      }
    }
    if (block->next->length != fioZIP_WINDOW_IN_FLIGHT) {
      int64_t s = copied ? current->offset + current->length : block->position;
      if (!StartReadAhead(block, s)) return FileFail(block, ZIP_ER_READ);
    }
    if (copied) return copied;
    if (block->next->length != fioZIP_WINDOW_IN_FLIGHT) return FileFail(block, ZIP_ER_READ);
    if (!fioFileZipSourceCompleteRead(block)) return FileFail(block, ZIP_ER_READ);
    block->current->length = 0;
    std::swap(block->current, block->next);
  }
  return copied;
}

zip_int64_t FileCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  fioZIP_FILE_SOURCE *block = static_cast<fioZIP_FILE_SOURCE *>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN: block->position = block->start; return 0;
    case ZIP_SOURCE_READ: {
      osCRITICAL_SECTION_LOCK lock(&block->lock);
      return FileRead(block, data, length);
    }
    case ZIP_SOURCE_CLOSE: {
      // The handle stays open: libzip opens a source again for every pass
      // (directory, then each entry), and the file is the source's for life.
      osCRITICAL_SECTION_LOCK lock(&block->lock);
      WaitForReadInFlight(block);
      return 0;
    }
    case ZIP_SOURCE_STAT: {
      zip_error_t error;
      zip_error_init(&error);
      int64_t r = StatReply(data, length, &error, block->size);
      if (r < 0) FileFail(block, zip_error_code_zip(&error));
      zip_error_fini(&error);
      return r;
    }
    case ZIP_SOURCE_ERROR: {
      zip_error_t error;
      zip_error_init_with_code(&error, block->zipError);
      error.sys_err = block->systemError;
      zip_int64_t n = zip_error_to_data(&error, data, length);
      zip_error_fini(&error);
      return n;
    }
    case ZIP_SOURCE_FREE:
      WaitForReadInFlight(block);
      fioFileZipSourceReset(&block, nullptr);
      return 0;
    case ZIP_SOURCE_SEEK: {
      zip_error_t error;
      zip_error_init(&error);
      int64_t target = SeekTarget(data, length, &error, block->position, block->start, block->size);
      if (target < 0) FileFail(block, zip_error_code_zip(&error));
      zip_error_fini(&error);
      if (target < 0) return -1;
      block->position = target;
      return 0;
    }
    case ZIP_SOURCE_TELL: return block->position;
    case ZIP_SOURCE_SUPPORTS: return block->supported;
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_WRITE:
    case ZIP_SOURCE_SEEK_WRITE:
    case ZIP_SOURCE_TELL_WRITE: return FileFail(block, ZIP_ER_OPNOTSUPP);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Source over a file object
// ---------------------------------------------------------------------------

// Every reader source's file reads go one at a time, process-wide: file
// objects shared between sources keep no position of their own to protect,
// but their implementations need not be safe for parallel reads.
osCRITICAL_SECTION *ReaderLock() {
  static osCRITICAL_SECTION *lock = [] {
    static osCRITICAL_SECTION cs;
    osInitCriticalSection(&cs);
    return &cs;
  }();
  return lock;
}

}  // namespace

struct fioZIP_READER_SOURCE {
  zip_error_t error;
  int64_t supported;
  int64_t start;
  int64_t position;
  int64_t size;
  fioFILE *file;
  int32_t mode;
  int64_t probedPosition;
  const unsigned char *window;
  int64_t windowLeft;
};

namespace {

zip_int64_t ReaderCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  fioZIP_READER_SOURCE *c = static_cast<fioZIP_READER_SOURCE *>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN: c->position = c->start; return 0;
    case ZIP_SOURCE_READ:
      if (c->mode == fioZIP_READER_PROBE) {
        c->probedPosition = c->position;
        c->mode = fioZIP_READER_NORMAL;
        return 0;
      }
      if (c->mode == fioZIP_READER_WINDOW) {
        int64_t k = std::min<int64_t>(static_cast<int64_t>(std::min<zip_uint64_t>(length, INT64_MAX)), c->windowLeft);
        if (k > 0) std::memcpy(data, c->window, static_cast<size_t>(k));
        c->window += k;
        c->windowLeft -= k;
        c->position += k;
        return k;
      } else {
        int64_t k = std::min<int64_t>(static_cast<int64_t>(std::min<zip_uint64_t>(length, INT32_MAX)), c->size - c->position);
        if (k <= 0) return 0;
        int32_t n;
        {
          osCRITICAL_SECTION_LOCK lock(ReaderLock());
          n = c->file->ReadAt(data, static_cast<int32_t>(k), static_cast<uint64_t>(c->position));
        }
        if (n < 0) return Fail(&c->error, ZIP_ER_READ);
        c->position += n;
        return n;
      }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: return StatReply(data, length, &c->error, c->size);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&c->error, data, length);
    case ZIP_SOURCE_FREE:
      c->file->Release();
      zip_error_fini(&c->error);
      apFree(c);
      return 0;
    case ZIP_SOURCE_SEEK: {
      int64_t target = SeekTarget(data, length, &c->error, c->position, c->start, c->size);
      if (target < 0) return -1;
      c->position = target;
      return 0;
    }
    case ZIP_SOURCE_TELL: return c->position;
    case ZIP_SOURCE_SUPPORTS: return c->supported;
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_WRITE:
    case ZIP_SOURCE_SEEK_WRITE:
    case ZIP_SOURCE_TELL_WRITE: return Fail(&c->error, ZIP_ER_OPNOTSUPP);
    default: return 0;
  }
}

template <typename T>
T *NewContext() {
  T *c = static_cast<T *>(apMalloc(sizeof(T)));
  if (!c) return nullptr;
  std::memset(static_cast<void *>(c), 0, sizeof(T));
  zip_error_init(&c->error);
  c->supported = kReadCommands;
  return c;
}

zip_source_t *CreateFunctionSource(zip_source_callback callback, void *context) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = zip_source_function_create(callback, context, &error);
  zip_error_fini(&error);
  return source;
}

}  // namespace

zip_source_t *fioCreateStreamZipSource(apSTREAM *stream) {
  if (!stream) return nullptr;
  fioZIP_STREAM_SOURCE *object = new fioZIP_STREAM_SOURCE();
  fioZipSourceSetStream(object, stream);
  zip_source_t *source = fioNewZipFunctionSource(object);
  object->Release();  // the adapter holds its own reference
  return source;
}

zip_source_t *fioCreateStreamReadZipSource(apSTREAM *stream, int64_t start, int64_t end) {
  if (!stream || start < 0 || end < 0 || (end && end < start)) return nullptr;
  STREAM_READ_CONTEXT *c = NewContext<STREAM_READ_CONTEXT>();
  if (!c) return nullptr;
  c->start = start;
  c->end = end;
  c->position = start;
  c->stream = stream;
  stream->AddRef();
  zip_source_t *source = CreateFunctionSource(&StreamReadCallback, c);
  if (!source) {
    stream->Release();
    zip_error_fini(&c->error);
    apFree(c);
  }
  return source;
}

zip_source_t *fioCreateFileZipSource(const char *path) {
  fioZIP_FILE_SOURCE *block = fioNewFileZipSource();
  if (!block) return nullptr;
  if (!fioFileZipSourceOpen(block, path) || block->size < 0) {
    fioFileZipSourceReset(&block, nullptr);
    return nullptr;
  }
  zip_source_t *source = CreateFunctionSource(&FileCallback, block);
  if (!source) fioFileZipSourceReset(&block, nullptr);
  return source;
}

zip_source_t *fioCreateReaderZipSource(fioFILE *file, fioZIP_READER_SOURCE **outContext) {
  if (outContext) *outContext = nullptr;
  if (!file) return nullptr;
  int64_t size = file->GetSize();
  if (size < 0) return nullptr;
  fioZIP_READER_SOURCE *c = NewContext<fioZIP_READER_SOURCE>();
  if (!c) return nullptr;
  c->size = size;
  c->file = file;
  c->probedPosition = -1;
  file->AddRef();
  zip_source_t *source = CreateFunctionSource(&ReaderCallback, c);
  if (!source) {
    file->Release();
    zip_error_fini(&c->error);
    apFree(c);
    return nullptr;
  }
  if (outContext) *outContext = c;
  return source;
}

void fioZipReaderProbe(fioZIP_READER_SOURCE *context) { context->mode = fioZIP_READER_PROBE; }

int64_t fioZipReaderProbedPosition(const fioZIP_READER_SOURCE *context) { return context->probedPosition; }

void fioZipReaderSetWindow(fioZIP_READER_SOURCE *context, const void *window, int64_t length) {
  context->window = static_cast<const unsigned char *>(window);
  context->windowLeft = window && length > 0 ? length : 0;
  context->mode = fioZIP_READER_WINDOW;
}

void fioZipReaderSetNormal(fioZIP_READER_SOURCE *context) { context->mode = fioZIP_READER_NORMAL; }
