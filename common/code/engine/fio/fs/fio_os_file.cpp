// The OS file of positioned reads.
#include "engine/fio/fs/fio_os_file.h"

#include "engine/fio/fs/fio_filesystem_os.h"

fioOS_FILE::~fioOS_FILE() {
  if (handle_) osFileClose(handle_);
}

bool fioOS_FILE::Open(const dsSTRING_REF &path) {
  Close();
  path_ = dsSTRING(path);
  size_ = -1;
  handle_ = osFileOpen(path_.CStr(), osFILE_READ | osFILE_OVERLAPPED);
  dsSTRING other;
  if (!handle_ && fioResolveMissingPath(path, other)) {
    handle_ = osFileOpen(other.CStr(), osFILE_READ | osFILE_OVERLAPPED);
    if (handle_) path_ = other;
  }
  return handle_ != nullptr;
}

bool fioOS_FILE::Close() {
  if (!handle_) return false;
  bool ok = osFileClose(handle_);
  handle_ = nullptr;
  return ok;
}

int32_t fioOS_FILE::ReadAt(void *buffer, int32_t count, uint64_t offset) {
  if (!handle_ || offset > static_cast<uint64_t>(INT64_MAX)) return -1;
  return osFileReadAt(handle_, buffer, count, static_cast<int64_t>(offset));
}

int64_t fioOS_FILE::GetSize() {
  if (size_ < 0) size_ = osFileGetSize(path_.CStr());
  return size_;
}

dsFUTURE<fioREAD_RESULT> fioFILE::ReadAsync(void *buffer, uint64_t offset, int32_t size) {
  if (size < 0 || (size > 0 && !buffer)) return dsMakeFailedFuture<fioREAD_RESULT>(-1, "Invalid read request");
  int64_t total = GetSize();
  if (total < 0) return dsMakeFailedFuture<fioREAD_RESULT>(-1, "File size unknown");
  int32_t count = fioClampReadSize(total, offset, size);
  int32_t done = 0;
  // A positioned read may come back short; the rest is asked for until the
  // file ends early (it shrank since its size was taken).
  while (done < count) {
    int32_t n = ReadAt(static_cast<unsigned char *>(buffer) + done, count - done, offset + static_cast<uint64_t>(done));
    if (n < 0) return dsMakeFailedFuture<fioREAD_RESULT>(-1, "File read failed");
    if (n == 0) break;
    done += n;
  }
  return dsMakeReadyFuture(fioREAD_RESULT{buffer, done});
}
