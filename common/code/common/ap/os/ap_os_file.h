// Files and directories by path and by handle: the OS layer's file functions.
// Paths are UTF-8 engine text; '\' is accepted as a separator, a leading '/'
// is absolute, and names of existing files resolve ignoring case when the
// exact name is missing (game data made on a case-blind system).
#pragma once

#include <cstddef>
#include <cstdint>

class dsSTRING;
template <typename T>
class dsARRAY;

// ---------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------

// An open file; null when an open failed.
typedef struct osFILE_OBJECT *osFILE_HANDLE;

// Open mode bits of osFileOpen.
enum : int32_t {
  osFILE_READ = 0x001,
  osFILE_WRITE = 0x002,
  osFILE_APPEND = 0x004,        // write access, opened or created, positioned at the end
  osFILE_CREATE = 0x008,        // ORs "create always" into the creation rule
  osFILE_TRUNCATE = 0x010,      // ORs "truncate existing" into the creation rule
  osFILE_CREATE_DIRS = 0x020,   // create the missing directories of the path, then retry once
  osFILE_SHARE_WRITE = 0x100,   // other openers may write (nothing to enforce on POSIX)
  osFILE_OVERLAPPED = 0x400,    // handle used for positioned reads (osFileReadAt)
};

// Opens or creates a file; null on failure. See the mode bits above for the
// access and creation rule.
osFILE_HANDLE osFileOpen(const char *path, int32_t mode);
bool osFileClose(osFILE_HANDLE handle);
// Bytes read (short at the end of the file), -1 on failure.
int32_t osFileRead(osFILE_HANDLE handle, void *buffer, int32_t bytes);
// Reads at an offset without moving the file pointer: bytes read, 0 at the
// end of the file, -1 on failure.
int32_t osFileReadAt(osFILE_HANDLE handle, void *buffer, int32_t bytes, int64_t offset);
// Bytes written, -1 on failure.
int32_t osFileWrite(osFILE_HANDLE handle, const void *buffer, int32_t bytes);
// origin 0 from the start, 1 from the current position, 2 from the end.
// Returns the new position, -1 on failure.
int64_t osFileSeek(osFILE_HANDLE handle, int64_t distance, int32_t origin);
int64_t osFileGetHandleSize(osFILE_HANDLE handle);
int32_t osFileGetHandleSize32(osFILE_HANDLE handle);
// Moves the file pointer to position and ends the file there.
bool osFileTruncateAt(osFILE_HANDLE handle, int64_t position);
// The POSIX descriptor behind a handle (-1 for null), for the layers that need
// positioned or mapped access.
int osFileDescriptor(osFILE_HANDLE handle);

// ---------------------------------------------------------------------------
// Queries and changes by path
// ---------------------------------------------------------------------------

// Attribute bits of osFileGetAttributes.
enum : uint32_t {
  osFILE_ATTRIBUTE_READONLY = 0x01,
  osFILE_ATTRIBUTE_DIRECTORY = 0x10,
  osFILE_ATTRIBUTE_NORMAL = 0x80,
  osFILE_ATTRIBUTES_INVALID = 0xFFFFFFFFu,
};

struct osFILE_STAT {
  int64_t size;
  int64_t accessTime;    // seconds since 1970
  int64_t writeTime;
  int64_t creationTime;  // birth time where the file system keeps it, else the change time
};

bool osFileExists(const char *path);
bool osIsDirectory(const char *path);
// True when write access is denied or the path does not exist.
bool osFileIsReadOnly(const char *path);
// Both paths can be stat-ed and a was written later than b.
bool osFileIsNewer(const char *a, const char *b);
bool osFileStat(const char *path, osFILE_STAT *out);
// osFILE_ATTRIBUTES_INVALID when the path does not exist.
uint32_t osFileGetAttributes(const char *path);
void osFileSetAttributes(const char *path, uint32_t attributes);
bool osFileClearAttributes(const char *path);
// Last write time in 100-ns units since 1601-01-01.
bool osFileGetTime(const char *path, uint64_t *outFileTime);
void osFileSetTime(const char *path, uint64_t fileTime);
// Size of the file, -1 when it cannot be opened.
int64_t osFileGetSize(const char *path);
bool osFileDelete(const char *path);
// Renames or moves a file; an existing target is left alone and the rename
// fails, as callers expect from a move.
bool osFileRename(const char *path, const char *newPath);
// Copies, overwriting an existing target. On failure *errorText (when given)
// receives the system's message.
bool osFileCopy(const char *path, const char *newPath, dsSTRING *errorText);
// True when the path is or becomes a directory.
bool osEnsureDirectory(const char *path);
// Makes every component of the path a directory.
bool osCreateDirectoryTree(const char *path);
// Removes an empty directory; logs a refusal.
bool osDirectoryRemove(const char *path);
// True when the path itself is a symbolic link (the link is not followed).
bool osIsSymbolicLink(const char *path);
// Removes a folder tree. removed (when given) is emptied and receives the
// paths taken away; entries named in keep (compared ignoring case with the
// entry's path) stay, with the folders that hold them; keepRoot leaves the
// folder itself. True at once when the path does not exist. Links are never
// followed: a link inside is removed as an entry, and a path that is itself
// a link is removed without keepRoot and refused (false) with it.
bool osEraseDirectory(const char *path, dsARRAY<dsSTRING> *removed, const dsARRAY<dsSTRING> *keep, bool keepRoot);

// directory + '\' + name into a bounded buffer (always terminated).
void osPathJoin(const char *directory, const char *name, char *buffer, size_t bufferSize);
// A key form of a path: at most 259 characters, separators made '\', a leading
// ".\" or "./" replaced by the executable's folder, no trailing separator,
// lower case.
dsSTRING osPathNormalize(const char *path);
// The folder of the running executable, without a trailing separator.
dsSTRING osGetExecutableFolder();

// ---------------------------------------------------------------------------
// Directory enumeration
// ---------------------------------------------------------------------------

struct osFIND_DATA {
  uint32_t attributes;
  int64_t creationTime;
  int64_t accessTime;
  int64_t writeTime;
  int64_t size;
  char name[256];  // UTF-8, as stored on disk
};

// Enumerates every entry of the directory ("." and ".." included); 0 when the
// directory does not exist or is empty.
intptr_t osFindFirst(const char *directory, osFIND_DATA *out);
bool osFindNext(intptr_t handle, osFIND_DATA *out);
void osFindClose(intptr_t handle);
dsSTRING osFindGetName(const osFIND_DATA *data);
bool osFindIsDirectory(const osFIND_DATA *data);
