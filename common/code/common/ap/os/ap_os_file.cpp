// POSIX implementation of the OS layer's file handles and path operations.
#include "common/ap/os/ap_os_file.h"

#include "common/ap/os/ap_os_log.h"
#include "platform/fs/plat_fs_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------

// A handle is the descriptor plus one, so that descriptor 0 is not null.
static osFILE_HANDLE HandleFromFd(int fd) {
  return reinterpret_cast<osFILE_HANDLE>(static_cast<intptr_t>(fd) + 1);
}
int osFileDescriptor(osFILE_HANDLE handle) {
  return handle ? static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1) : -1;
}

// The creation values of the mode table: 1 create new, 2 create always,
// 3 open existing, 4 open always, 5 truncate existing.
static int32_t CreationValue(int32_t mode) {
  int32_t creation = 0;
  if ((mode & osFILE_READ) && (mode & osFILE_WRITE)) creation = 4;
  else if (mode & osFILE_READ) creation = 3;
  else if (mode & osFILE_WRITE) creation = 2;
  else if (mode & osFILE_APPEND) creation = 4;
  if (mode & osFILE_CREATE) creation |= 2;
  if (mode & osFILE_TRUNCATE) creation |= 5;
  return creation;
}

static int OpenOnce(const char *path, int32_t mode) {
  int flags = O_CLOEXEC;
  bool write = (mode & (osFILE_WRITE | osFILE_APPEND)) != 0;
  bool read = (mode & osFILE_READ) != 0;
  int32_t creation = CreationValue(mode);
  switch (creation) {
    case 1: flags |= O_CREAT | O_EXCL; break;
    case 2: flags |= O_CREAT | O_TRUNC; break;
    case 3: break;
    case 4: flags |= O_CREAT; break;
    case 5: flags |= O_TRUNC; break;
    default: errno = EINVAL; return -1;
  }
  if (read && write) flags |= O_RDWR;
  else if (write || (flags & O_TRUNC)) flags |= O_WRONLY;
  else flags |= O_RDONLY;

  // An existing file is found under any case; a new one keeps the name as
  // given inside its case-resolved folder.
  std::string sys = platFsResolve(path);
  struct stat existing;
  if ((flags & O_CREAT) && ::stat(sys.c_str(), &existing) != 0) sys = platFsResolve(path, -1, true);
  int fd;
  do {
    fd = ::open(sys.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // A folder is not a file: opening one fails, as it does on the system the
  // engine was first written for.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  if (mode & osFILE_APPEND) ::lseek(fd, 0, SEEK_END);
  if (!(mode & osFILE_OVERLAPPED)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

osFILE_HANDLE osFileOpen(const char *path, int32_t mode) {
  if (!path || !*path) return nullptr;
  int fd = OpenOnce(path, mode);
  if (fd < 0 && errno == ENOENT && (mode & osFILE_CREATE_DIRS)) {
    std::string text(path);
    size_t cut = text.find_last_of("\\/");
    std::string dir = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    if (osCreateDirectoryTree(dir.c_str())) fd = OpenOnce(path, mode & ~osFILE_CREATE_DIRS);
  }
  return fd < 0 ? nullptr : HandleFromFd(fd);
}

bool osFileClose(osFILE_HANDLE handle) {
  int fd = osFileDescriptor(handle);
  return fd >= 0 && ::close(fd) == 0;
}

namespace {

// Reads until the request is filled or the file ends; a signal interrupting
// the call is not an error. readPart(done) reads the next piece after the
// first done bytes.
template <typename READ_PART>
int32_t ReadFully(int32_t bytes, READ_PART readPart) {
  int32_t done = 0;
  while (done < bytes) {
    ssize_t n = readPart(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

}  // namespace

int32_t osFileRead(osFILE_HANDLE handle, void *buffer, int32_t bytes) {
  int fd = osFileDescriptor(handle);
  if (fd < 0 || bytes < 0) return -1;
  return ReadFully(bytes, [&](int32_t done) {
    return ::read(fd, static_cast<char *>(buffer) + done, static_cast<size_t>(bytes - done));
  });
}

int32_t osFileReadAt(osFILE_HANDLE handle, void *buffer, int32_t bytes, int64_t offset) {
  int fd = osFileDescriptor(handle);
  if (fd < 0 || bytes < 0 || offset < 0) return -1;
  return ReadFully(bytes, [&](int32_t done) {
    return ::pread(fd, static_cast<char *>(buffer) + done, static_cast<size_t>(bytes - done), offset + done);
  });
}

int32_t osFileWrite(osFILE_HANDLE handle, const void *buffer, int32_t bytes) {
  int fd = osFileDescriptor(handle);
  if (fd < 0 || bytes < 0) return -1;
  int32_t done = 0;
  while (done < bytes) {
    ssize_t n = ::write(fd, static_cast<const char *>(buffer) + done, static_cast<size_t>(bytes - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t osFileSeek(osFILE_HANDLE handle, int64_t distance, int32_t origin) {
  int fd = osFileDescriptor(handle);
  if (fd < 0) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return -1;
  off_t pos = ::lseek(fd, static_cast<off_t>(distance), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t osFileGetHandleSize(osFILE_HANDLE handle) {
  struct stat st;
  int fd = osFileDescriptor(handle);
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int32_t osFileGetHandleSize32(osFILE_HANDLE handle) {
  return static_cast<int32_t>(static_cast<uint32_t>(osFileGetHandleSize(handle)));
}

bool osFileTruncateAt(osFILE_HANDLE handle, int64_t position) {
  int fd = osFileDescriptor(handle);
  if (fd < 0 || position < 0) return false;
  if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return false;
  return ::ftruncate(fd, static_cast<off_t>(position)) == 0;
}

// ---------------------------------------------------------------------------
// Queries and changes by path
// ---------------------------------------------------------------------------

static bool StatPath(const char *path, struct stat *st) {
  if (!path || !*path) return false;
  std::string sys = platFsResolve(path);
  return ::stat(sys.c_str(), st) == 0;
}

bool osFileExists(const char *path) {
  struct stat st;
  return StatPath(path, &st);
}

bool osIsDirectory(const char *path) {
  struct stat st;
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

bool osFileIsReadOnly(const char *path) {
  if (!path || !*path) return true;
  std::string sys = platFsResolve(path);
  return ::access(sys.c_str(), W_OK) != 0;
}

static bool TimeLater(const timespec &a, const timespec &b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool osFileIsNewer(const char *a, const char *b) {
  struct stat sa, sb;
  return StatPath(a, &sa) && StatPath(b, &sb) && TimeLater(sa.st_mtim, sb.st_mtim);
}

bool osFileStat(const char *path, osFILE_STAT *out) {
  if (!path || !*path || !out) return false;
  std::string sys = platFsResolve(path);
  struct statx sx;
  if (::statx(AT_FDCWD, sys.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  out->size = static_cast<int64_t>(sx.stx_size);
  out->accessTime = sx.stx_atime.tv_sec;
  out->writeTime = sx.stx_mtime.tv_sec;
  out->creationTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
  return true;
}

static uint32_t AttributesOf(const struct stat &st) {
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= osFILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) attributes |= osFILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : osFILE_ATTRIBUTE_NORMAL;
}

uint32_t osFileGetAttributes(const char *path) {
  struct stat st;
  return StatPath(path, &st) ? AttributesOf(st) : osFILE_ATTRIBUTES_INVALID;
}

void osFileSetAttributes(const char *path, uint32_t attributes) {
  struct stat st;
  if (!StatPath(path, &st)) return;
  std::string sys = platFsResolve(path);
  mode_t mode = st.st_mode & 07777;
  // Read-only is the absence of every write bit; clearing it gives the owner
  // write access back.
  if (attributes & osFILE_ATTRIBUTE_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  ::chmod(sys.c_str(), mode);
}

bool osFileClearAttributes(const char *path) {
  if (osFileGetAttributes(path) == osFILE_ATTRIBUTES_INVALID) return false;
  osFileSetAttributes(path, osFILE_ATTRIBUTE_NORMAL);
  return (osFileGetAttributes(path) & osFILE_ATTRIBUTE_READONLY) == 0;
}

// Seconds between 1601-01-01 and 1970-01-01.
static constexpr uint64_t kEpochDelta1601 = 11644473600ull;

bool osFileGetTime(const char *path, uint64_t *outFileTime) {
  struct stat st;
  if (!outFileTime || !StatPath(path, &st) || S_ISDIR(st.st_mode)) return false;
  *outFileTime = (static_cast<uint64_t>(st.st_mtim.tv_sec) + kEpochDelta1601) * 10000000ull +
                 static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  return true;
}

void osFileSetTime(const char *path, uint64_t fileTime) {
  if (!path || !*path) return;
  std::string sys = platFsResolve(path);
  uint64_t units = fileTime;
  uint64_t seconds = units / 10000000ull;
  if (seconds < kEpochDelta1601) return;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds - kEpochDelta1601);
  times[1].tv_nsec = static_cast<long>(units % 10000000ull) * 100;
  ::utimensat(AT_FDCWD, sys.c_str(), times, 0);
}

int64_t osFileGetSize(const char *path) {
  osFILE_HANDLE h = osFileOpen(path, osFILE_READ | osFILE_SHARE_WRITE);
  if (!h) return -1;
  int64_t size = osFileGetHandleSize(h);
  osFileClose(h);
  return size;
}

bool osFileDelete(const char *path) {
  if (!path || !*path) return false;
  std::string sys = platFsResolve(path);
  struct stat st;
  if (::lstat(sys.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return ::unlink(sys.c_str()) == 0;
}

bool osFileRename(const char *path, const char *newPath) {
  if (!path || !*path || !newPath || !*newPath) return false;
  std::string from = platFsResolve(path);
  std::string to = platFsResolve(newPath, -1, true);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: check, then rename.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool osEnsureDirectory(const char *path) {
  if (!path || !*path) return false;
  if (osIsDirectory(path)) return true;
  std::string sys = platFsResolve(path, -1, true);
  if (::mkdir(sys.c_str(), 0777) != 0 && errno != EEXIST) return false;
  return osIsDirectory(path);
}

bool osCreateDirectoryTree(const char *path) {
  if (!path || !*path) return false;
  std::string text = platFsSystemPath(path);
  // Walk forward over the components: an existing one must be a directory,
  // a missing one is created ("already exists" from a racing creator is fine).
  size_t pos = text[0] == '/' ? 1 : 0;
  while (pos <= text.size()) {
    size_t next = text.find('/', pos);
    if (next == std::string::npos) next = text.size();
    if (next > pos) {
      std::string prefix = text.substr(0, next);
      std::string sys = platFsResolve(prefix.c_str());
      struct stat st;
      if (::stat(sys.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return false;
      } else {
        sys = platFsResolve(prefix.c_str(), -1, true);
        if (::mkdir(sys.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (::stat(sys.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
      }
    }
    pos = next + 1;
  }
  return true;
}

bool osDirectoryRemove(const char *path) {
  std::string sys = platFsResolve(path ? path : "");
  if (::rmdir(sys.c_str()) == 0) return true;
  apOsLogError("ap_os/win32", "Failed to erase dir '%s', errorCode = %d", path ? path : "", errno);
  return false;
}

void osPathJoin(const char *directory, const char *name, char *buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return;
  std::snprintf(buffer, bufferSize, "%s\\%s", directory ? directory : "", name ? name : "");
}
