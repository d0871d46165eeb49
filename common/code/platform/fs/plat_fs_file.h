// Files and folders over POSIX descriptors and system paths. Paths here are
// system paths (platFsResolve has already turned the engine's path text into
// one). Failures return -1 or false and leave errno as the system set it, so
// the layer above can report the system's own error code.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

// Open flags of platFsOpen; every descriptor is closed on exec.
enum : uint32_t {
  platFS_OPEN_READ = 0x01,
  platFS_OPEN_WRITE = 0x02,
  platFS_OPEN_CREATE = 0x04,
  platFS_OPEN_EXCLUSIVE = 0x08,  // with CREATE: fail when the file exists
  platFS_OPEN_TRUNCATE = 0x10,
  platFS_OPEN_NO_FOLLOW = 0x20,  // fail when the last component is a link
};

// A descriptor, -1 on failure. A call interrupted by a signal is retried.
// permissions apply to a created file (before the umask).
int platFsOpen(const char *sysPath, uint32_t flags, uint32_t permissions = 0666);

// The creation rules of the engine's file open: 1 create new, 2 create always,
// 3 open existing, 4 open always, 5 truncate existing.
// Opens enginePath by that rule: an existing file is found under any case, a
// new one keeps its name inside its case-resolved folder. A folder fails with
// EISDIR; an unknown rule with EINVAL. append positions at the end; sequential
// tells the system the file will be read front to back.
int platFsOpenByRule(const char *enginePath, int32_t creation, bool read, bool write, bool append, bool sequential);

bool platFsClose(int fd);

// ---------------------------------------------------------------------------
// Reading and writing
// ---------------------------------------------------------------------------

// One read or write call: bytes moved, -1 on failure. Safe in a signal
// handler.
int64_t platFsReadOnce(int fd, void *buffer, size_t bytes);
int64_t platFsWriteOnce(int fd, const void *buffer, size_t bytes);

// Reads until the request is filled or the file ends; interrupted calls are
// retried. Bytes read, -1 on failure.
int32_t platFsReadFully(int fd, void *buffer, int32_t bytes);
// The same at an offset, leaving the file position alone.
int32_t platFsReadFullyAt(int fd, void *buffer, int32_t bytes, int64_t offset);
// Writes until done; interrupted calls are retried. Bytes written; on a
// failure what was written before it, or -1 when nothing was.
int32_t platFsWriteFully(int fd, const void *buffer, int32_t bytes);
// Positioned transfer of a whole request (read or write), retried across
// signals; stops short at the end of the file. Returns the bytes moved and
// sets *outError to the system error (0 when none).
int64_t platFsTransferAt(int fd, void *buffer, int64_t bytes, int64_t offset, bool write, int32_t *outError);

// origin 0 from the start, 1 from the current position, 2 from the end.
// The new position, -1 on failure.
int64_t platFsSeek(int fd, int64_t distance, int32_t origin);
// Size of the open file, -1 on failure.
int64_t platFsSizeOf(int fd);
// Moves the file position to position and ends the file there.
bool platFsTruncateAt(int fd, int64_t position);
// Forces written data to the device.
void platFsSync(int fd);

// Maps size bytes of the open file read-only; null on failure.
const void *platFsMapRead(int fd, size_t size);
void platFsUnmap(const void *view, size_t size);

// ---------------------------------------------------------------------------
// Queries and changes by path
// ---------------------------------------------------------------------------

struct platFS_STAT {
  int64_t size;
  int64_t accessTime;   // seconds since 1970
  int64_t writeTime;
  uint32_t writeTimeNs;  // nanoseconds within writeTime
  int64_t changeTime;   // last change of the entry itself
  uint32_t mode;        // permission bits (07777)
  bool isDirectory;
  bool isLink;          // only from platFsLinkStat
  bool readOnly;        // no write permission bit is set
};

// The entry a path names, following links; false when it cannot be read.
bool platFsStat(const char *sysPath, platFS_STAT *out);
// The entry itself, a link not followed.
bool platFsLinkStat(const char *sysPath, platFS_STAT *out);
bool platFsStatOf(int fd, platFS_STAT *out);
// Like platFsStat, and *outCreation is the birth time where the file system
// keeps one, else the change time.
bool platFsStatWithBirth(const char *sysPath, platFS_STAT *out, int64_t *outCreation);

// True when the caller may write the entry.
bool platFsCanWrite(const char *sysPath);
bool platFsSetMode(const char *sysPath, uint32_t mode);
// Sets the write time, leaving the access time.
bool platFsSetWriteTime(const char *sysPath, int64_t seconds, uint32_t nanoseconds);

// Removes a file or a link; a folder fails.
bool platFsDeleteFile(const char *sysPath);
// Removes a name (file or link) without further checks.
bool platFsUnlink(const char *sysPath);
// Renames, failing when the new name exists.
bool platFsRenameNoReplace(const char *from, const char *to);
// Creates a folder; true as well when something of that name exists already.
bool platFsMakeDirectory(const char *sysPath, uint32_t permissions = 0777);
// Removes an empty folder.
bool platFsRemoveDirectory(const char *sysPath);
// Copies a file's bytes and permission bits to a new or truncated file.
// false with *outError the system error.
bool platFsCopyFile(const char *from, const char *to, int32_t *outError);

// ---------------------------------------------------------------------------
// Folders
// ---------------------------------------------------------------------------

// An open listing; null on failure.
typedef struct platFS_DIR_OBJECT *platFS_DIR;
platFS_DIR platFsDirOpen(const char *sysPath);
// The next entry's name (valid until the next call), null at the end.
// *outIsDirectory tells what the listing itself says about the entry.
const char *platFsDirNext(platFS_DIR dir, bool *outIsDirectory);
// The same, with links followed: *outIsDirectory is true for a folder or a
// link to one. The entry is looked up only when the listing does not say
// (a link, or a file system without entry types), so a walk of a large tree
// costs no call per file.
const char *platFsDirNextFollow(platFS_DIR dir, bool *outIsDirectory);
void platFsDirClose(platFS_DIR dir);

// The current folder, without a trailing '/'; false when it does not fit.
bool platFsGetCurrentDirectory(char *buffer, size_t bufferSize);
bool platFsSetCurrentDirectory(const char *sysPath);
