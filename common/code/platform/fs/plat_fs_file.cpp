// Files and folders over POSIX descriptors and system paths.
#include "platform/fs/plat_fs_file.h"

#include "platform/fs/plat_fs_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

int platFsOpen(const char *sysPath, uint32_t flags, uint32_t permissions) {
  int native = O_CLOEXEC;
  const bool read = (flags & platFS_OPEN_READ) != 0;
  const bool write = (flags & platFS_OPEN_WRITE) != 0;
  native |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  if (flags & platFS_OPEN_CREATE) native |= O_CREAT;
  if (flags & platFS_OPEN_EXCLUSIVE) native |= O_EXCL;
  if (flags & platFS_OPEN_TRUNCATE) native |= O_TRUNC;
  if (flags & platFS_OPEN_NO_FOLLOW) native |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(sysPath, native, static_cast<mode_t>(permissions));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int platFsOpenByRule(const char *enginePath, int32_t creation, bool read, bool write, bool append, bool sequential) {
  int flags = O_CLOEXEC;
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
  std::string sys = platFsResolve(enginePath);
  struct stat existing;
  if ((flags & O_CREAT) && ::stat(sys.c_str(), &existing) != 0) sys = platFsResolve(enginePath, -1, true);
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
  if (append) ::lseek(fd, 0, SEEK_END);
  if (sequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

bool platFsClose(int fd) { return fd >= 0 && ::close(fd) == 0; }

// ---------------------------------------------------------------------------
// Reading and writing
// ---------------------------------------------------------------------------

int64_t platFsReadOnce(int fd, void *buffer, size_t bytes) { return ::read(fd, buffer, bytes); }
int64_t platFsWriteOnce(int fd, const void *buffer, size_t bytes) { return ::write(fd, buffer, bytes); }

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

int32_t platFsReadFully(int fd, void *buffer, int32_t bytes) {
  return ReadFully(bytes, [&](int32_t done) {
    return ::read(fd, static_cast<char *>(buffer) + done, static_cast<size_t>(bytes - done));
  });
}

int32_t platFsReadFullyAt(int fd, void *buffer, int32_t bytes, int64_t offset) {
  return ReadFully(bytes, [&](int32_t done) {
    return ::pread(fd, static_cast<char *>(buffer) + done, static_cast<size_t>(bytes - done), offset + done);
  });
}

int32_t platFsWriteFully(int fd, const void *buffer, int32_t bytes) {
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

int64_t platFsTransferAt(int fd, void *buffer, int64_t bytes, int64_t offset, bool write, int32_t *outError) {
  int64_t done = 0;
  int32_t error = 0;
  char *p = static_cast<char *>(buffer);
  while (done < bytes) {
    ssize_t n = write ? ::pwrite(fd, p + done, static_cast<size_t>(bytes - done), offset + done)
                      : ::pread(fd, p + done, static_cast<size_t>(bytes - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;  // end of file: a short read, not an error
    done += n;
  }
  if (outError) *outError = error;
  return done;
}

int64_t platFsSeek(int fd, int64_t distance, int32_t origin) {
  if (fd < 0) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return -1;
  off_t pos = ::lseek(fd, static_cast<off_t>(distance), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t platFsSizeOf(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool platFsTruncateAt(int fd, int64_t position) {
  if (fd < 0 || position < 0) return false;
  if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0) return false;
  return ::ftruncate(fd, static_cast<off_t>(position)) == 0;
}

void platFsSync(int fd) { ::fsync(fd); }

const void *platFsMapRead(int fd, size_t size) {
  void *view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  return view == MAP_FAILED ? nullptr : view;
}

void platFsUnmap(const void *view, size_t size) { ::munmap(const_cast<void *>(view), size); }

// ---------------------------------------------------------------------------
// Queries and changes by path
// ---------------------------------------------------------------------------

static void Fill(const struct stat &st, platFS_STAT *out) {
  out->size = static_cast<int64_t>(st.st_size);
  out->accessTime = st.st_atim.tv_sec;
  out->writeTime = st.st_mtim.tv_sec;
  out->writeTimeNs = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  out->changeTime = st.st_ctim.tv_sec;
  out->mode = static_cast<uint32_t>(st.st_mode & 07777);
  out->isDirectory = S_ISDIR(st.st_mode);
  out->isLink = S_ISLNK(st.st_mode);
  out->readOnly = !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
}

bool platFsStat(const char *sysPath, platFS_STAT *out) {
  struct stat st;
  if (::stat(sysPath, &st) != 0) return false;
  Fill(st, out);
  return true;
}

bool platFsLinkStat(const char *sysPath, platFS_STAT *out) {
  struct stat st;
  if (::lstat(sysPath, &st) != 0) return false;
  Fill(st, out);
  return true;
}

bool platFsStatOf(int fd, platFS_STAT *out) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  Fill(st, out);
  return true;
}

bool platFsStatWithBirth(const char *sysPath, platFS_STAT *out, int64_t *outCreation) {
  struct statx sx;
  if (::statx(AT_FDCWD, sysPath, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  out->size = static_cast<int64_t>(sx.stx_size);
  out->accessTime = sx.stx_atime.tv_sec;
  out->writeTime = sx.stx_mtime.tv_sec;
  out->writeTimeNs = sx.stx_mtime.tv_nsec;
  out->changeTime = sx.stx_ctime.tv_sec;
  out->mode = sx.stx_mode & 07777;
  out->isDirectory = S_ISDIR(sx.stx_mode);
  out->isLink = S_ISLNK(sx.stx_mode);
  out->readOnly = !(sx.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
  if (outCreation) *outCreation = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
  return true;
}

bool platFsCanWrite(const char *sysPath) { return ::access(sysPath, W_OK) == 0; }

bool platFsSetMode(const char *sysPath, uint32_t mode) { return ::chmod(sysPath, static_cast<mode_t>(mode)) == 0; }

bool platFsSetWriteTime(const char *sysPath, int64_t seconds, uint32_t nanoseconds) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(nanoseconds);
  return ::utimensat(AT_FDCWD, sysPath, times, 0) == 0;
}

bool platFsDeleteFile(const char *sysPath) {
  struct stat st;
  if (::lstat(sysPath, &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return ::unlink(sysPath) == 0;
}

bool platFsUnlink(const char *sysPath) { return ::unlink(sysPath) == 0; }

bool platFsRenameNoReplace(const char *from, const char *to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: check, then rename.
  struct stat st;
  if (::lstat(to, &st) == 0) return false;
  return ::rename(from, to) == 0;
}

bool platFsMakeDirectory(const char *sysPath, uint32_t permissions) {
  return ::mkdir(sysPath, static_cast<mode_t>(permissions)) == 0 || errno == EEXIST;
}

bool platFsRemoveDirectory(const char *sysPath) { return ::rmdir(sysPath) == 0; }

bool platFsCopyFile(const char *from, const char *to, int32_t *outError) {
  int error = 0;
  bool ok = false;
  int in = ::open(from, O_RDONLY | O_CLOEXEC);
  int out = -1;
  struct stat src;
  if (in >= 0 && ::fstat(in, &src) == 0 && !S_ISDIR(src.st_mode)) {
    out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, src.st_mode & 0777);
  }
  if (in < 0 || out < 0) {
    error = errno ? errno : EISDIR;
  } else {
    ok = true;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) {
          ok = false;
          error = errno;
        }
        break;
      }
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          ok = false;
          error = w < 0 ? errno : EIO;
          break;
        }
        done += w;
      }
      if (!ok) break;
    }
  }
  if (out >= 0 && ::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (in >= 0) ::close(in);
  if (outError) *outError = ok ? 0 : error;
  return ok;
}

// ---------------------------------------------------------------------------
// Folders
// ---------------------------------------------------------------------------

platFS_DIR platFsDirOpen(const char *sysPath) { return reinterpret_cast<platFS_DIR>(::opendir(sysPath)); }

const char *platFsDirNext(platFS_DIR dir, bool *outIsDirectory) {
  dirent *e = ::readdir(reinterpret_cast<DIR *>(dir));
  if (!e) return nullptr;
  if (outIsDirectory) *outIsDirectory = e->d_type == DT_DIR;
  return e->d_name;
}

const char *platFsDirNextFollow(platFS_DIR dir, bool *outIsDirectory) {
  DIR *d = reinterpret_cast<DIR *>(dir);
  dirent *e = ::readdir(d);
  if (!e) return nullptr;
  if (outIsDirectory) {
    if (e->d_type == DT_DIR) {
      *outIsDirectory = true;
    } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st;
      *outIsDirectory = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    } else {
      *outIsDirectory = false;
    }
  }
  return e->d_name;
}

void platFsDirClose(platFS_DIR dir) {
  if (dir) ::closedir(reinterpret_cast<DIR *>(dir));
}

bool platFsGetCurrentDirectory(char *buffer, size_t bufferSize) { return ::getcwd(buffer, bufferSize) != nullptr; }

bool platFsSetCurrentDirectory(const char *sysPath) { return ::chdir(sysPath) == 0; }
