// POSIX implementation of the OS layer's file handles and path operations.
#include "common/ap/os/ap_os_file.h"

#include "common/ap/os/ap_os_log.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/fs/plat_fs_path.h"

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
  bool write = (mode & (osFILE_WRITE | osFILE_APPEND)) != 0;
  bool read = (mode & osFILE_READ) != 0;
  return platFsOpenByRule(path, CreationValue(mode), read, write, (mode & osFILE_APPEND) != 0,
                          !(mode & osFILE_OVERLAPPED));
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
  return platFsClose(osFileDescriptor(handle));
}

int32_t osFileRead(osFILE_HANDLE handle, void *buffer, int32_t bytes) {
  int fd = osFileDescriptor(handle);
  if (fd < 0 || bytes < 0) return -1;
  return platFsReadFully(fd, buffer, bytes);
}

int32_t osFileReadAt(osFILE_HANDLE handle, void *buffer, int32_t bytes, int64_t offset) {
  int fd = osFileDescriptor(handle);
  if (fd < 0 || bytes < 0 || offset < 0) return -1;
  return platFsReadFullyAt(fd, buffer, bytes, offset);
}

int32_t osFileWrite(osFILE_HANDLE handle, const void *buffer, int32_t bytes) {
  int fd = osFileDescriptor(handle);
  if (fd < 0 || bytes < 0) return -1;
  return platFsWriteFully(fd, buffer, bytes);
}

int64_t osFileSeek(osFILE_HANDLE handle, int64_t distance, int32_t origin) {
  return platFsSeek(osFileDescriptor(handle), distance, origin);
}

int64_t osFileGetHandleSize(osFILE_HANDLE handle) {
  return platFsSizeOf(osFileDescriptor(handle));
}

int32_t osFileGetHandleSize32(osFILE_HANDLE handle) {
  return static_cast<int32_t>(static_cast<uint32_t>(osFileGetHandleSize(handle)));
}

bool osFileTruncateAt(osFILE_HANDLE handle, int64_t position) {
  return platFsTruncateAt(osFileDescriptor(handle), position);
}

// ---------------------------------------------------------------------------
// Queries and changes by path
// ---------------------------------------------------------------------------

static bool StatPath(const char *path, platFS_STAT *st) {
  if (!path || !*path) return false;
  std::string sys = platFsResolve(path);
  return platFsStat(sys.c_str(), st);
}

bool osFileExists(const char *path) {
  platFS_STAT st;
  return StatPath(path, &st);
}

bool osIsDirectory(const char *path) {
  platFS_STAT st;
  return StatPath(path, &st) && st.isDirectory;
}

bool osFileIsReadOnly(const char *path) {
  if (!path || !*path) return true;
  std::string sys = platFsResolve(path);
  return !platFsCanWrite(sys.c_str());
}

static bool TimeLater(const platFS_STAT &a, const platFS_STAT &b) {
  return a.writeTime != b.writeTime ? a.writeTime > b.writeTime : a.writeTimeNs > b.writeTimeNs;
}

bool osFileIsNewer(const char *a, const char *b) {
  platFS_STAT sa, sb;
  return StatPath(a, &sa) && StatPath(b, &sb) && TimeLater(sa, sb);
}

bool osFileStat(const char *path, osFILE_STAT *out) {
  if (!path || !*path || !out) return false;
  std::string sys = platFsResolve(path);
  platFS_STAT st;
  int64_t creation = 0;
  if (!platFsStatWithBirth(sys.c_str(), &st, &creation)) return false;
  out->size = st.size;
  out->accessTime = st.accessTime;
  out->writeTime = st.writeTime;
  out->creationTime = creation;
  return true;
}

static uint32_t AttributesOf(const platFS_STAT &st) {
  uint32_t attributes = 0;
  if (st.isDirectory) attributes |= osFILE_ATTRIBUTE_DIRECTORY;
  if (st.readOnly) attributes |= osFILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : osFILE_ATTRIBUTE_NORMAL;
}

uint32_t osFileGetAttributes(const char *path) {
  platFS_STAT st;
  return StatPath(path, &st) ? AttributesOf(st) : osFILE_ATTRIBUTES_INVALID;
}

void osFileSetAttributes(const char *path, uint32_t attributes) {
  platFS_STAT st;
  if (!StatPath(path, &st)) return;
  std::string sys = platFsResolve(path);
  uint32_t mode = st.mode;
  // Read-only is the absence of every write bit (0222); clearing it gives the
  // owner (0200) write access back.
  if (attributes & osFILE_ATTRIBUTE_READONLY) mode &= ~0222u;
  else mode |= 0200u;
  platFsSetMode(sys.c_str(), mode);
}

bool osFileClearAttributes(const char *path) {
  if (osFileGetAttributes(path) == osFILE_ATTRIBUTES_INVALID) return false;
  osFileSetAttributes(path, osFILE_ATTRIBUTE_NORMAL);
  return (osFileGetAttributes(path) & osFILE_ATTRIBUTE_READONLY) == 0;
}

// Seconds between 1601-01-01 and 1970-01-01.
static constexpr uint64_t kEpochDelta1601 = 11644473600ull;

bool osFileGetTime(const char *path, uint64_t *outFileTime) {
  platFS_STAT st;
  if (!outFileTime || !StatPath(path, &st) || st.isDirectory) return false;
  *outFileTime = (static_cast<uint64_t>(st.writeTime) + kEpochDelta1601) * 10000000ull +
                 static_cast<uint64_t>(st.writeTimeNs) / 100u;
  return true;
}

void osFileSetTime(const char *path, uint64_t fileTime) {
  if (!path || !*path) return;
  std::string sys = platFsResolve(path);
  uint64_t units = fileTime;
  uint64_t seconds = units / 10000000ull;
  if (seconds < kEpochDelta1601) return;
  platFsSetWriteTime(sys.c_str(), static_cast<int64_t>(seconds - kEpochDelta1601),
                     static_cast<uint32_t>(units % 10000000ull) * 100u);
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
  return platFsDeleteFile(sys.c_str());
}

bool osFileRename(const char *path, const char *newPath) {
  if (!path || !*path || !newPath || !*newPath) return false;
  std::string from = platFsResolve(path);
  std::string to = platFsResolve(newPath, -1, true);
  return platFsRenameNoReplace(from.c_str(), to.c_str());
}

bool osEnsureDirectory(const char *path) {
  if (!path || !*path) return false;
  if (osIsDirectory(path)) return true;
  std::string sys = platFsResolve(path, -1, true);
  if (!platFsMakeDirectory(sys.c_str())) return false;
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
      platFS_STAT st;
      if (platFsStat(sys.c_str(), &st)) {
        if (!st.isDirectory) return false;
      } else {
        sys = platFsResolve(prefix.c_str(), -1, true);
        if (!platFsMakeDirectory(sys.c_str())) return false;
        if (!platFsStat(sys.c_str(), &st) || !st.isDirectory) return false;
      }
    }
    pos = next + 1;
  }
  return true;
}

bool osDirectoryRemove(const char *path) {
  std::string sys = platFsResolve(path ? path : "");
  if (platFsRemoveDirectory(sys.c_str())) return true;
  apOsLogError("ap_os/win32", "Failed to erase dir '%s', errorCode = %d", path ? path : "", errno);
  return false;
}

void osPathJoin(const char *directory, const char *name, char *buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return;
  std::snprintf(buffer, bufferSize, "%s\\%s", directory ? directory : "", name ? name : "");
}
