// Folder change notifications (inotify): one notifier, watches on folders,
// and the events read into a caller's buffer and taken apart one by one.
#pragma once

#include <cstddef>
#include <cstdint>

// What a watch reports.
enum : uint32_t {
  platFS_WATCH_NAMES = 0x1,       // entries created, removed and moved
  platFS_WATCH_WRITES = 0x2,      // file contents written
  platFS_WATCH_ATTRIBUTES = 0x4,  // permissions, times and other metadata
};

// Event kinds; platFS_EVENT_IS_DIR is added when the entry is a folder.
enum : uint32_t {
  platFS_EVENT_CREATED = 0x01,
  platFS_EVENT_DELETED = 0x02,
  platFS_EVENT_MODIFIED = 0x04,
  platFS_EVENT_MOVED_FROM = 0x08,  // the old name of a move; cookie pairs it
  platFS_EVENT_MOVED_TO = 0x10,    // the new name of a move
  platFS_EVENT_OVERFLOW = 0x20,    // the system dropped events
  platFS_EVENT_GONE = 0x40,        // the watch ended (its folder was removed)
  platFS_EVENT_IS_DIR = 0x100,
};

struct platFS_WATCH_EVENT {
  int32_t watch;    // the watch the event belongs to
  uint32_t kind;
  uint32_t cookie;  // equal for the two halves of one move, else 0
  const char *name;  // the entry's name inside the watched folder ("" for the folder itself); points into the buffer
};

// A non-blocking notifier; -1 on failure (errno set).
int platFsWatchOpen();
// Watches one folder (not its subfolders); the watch id, -1 on failure.
int32_t platFsWatchAdd(int notifier, const char *sysPath, uint32_t what);
bool platFsWatchRemove(int notifier, int32_t watch);
// Reads the events waiting into buffer without blocking: the bytes read, 0
// when none are waiting, -1 on failure. The buffer must hold one event with
// the longest name (4,096 bytes do).
int64_t platFsWatchRead(int notifier, void *buffer, size_t size);
// The event at *offset in bytes read by platFsWatchRead; moves *offset past
// it. False at the end.
bool platFsWatchNext(const void *buffer, size_t size, size_t *offset, platFS_WATCH_EVENT *out);
void platFsWatchClose(int notifier);
