// Folder change notifications over inotify.
#include "platform/fs/plat_fs_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int platFsWatchOpen() { return inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }

int32_t platFsWatchAdd(int notifier, const char *sysPath, uint32_t what) {
  uint32_t mask = IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF;
  if (what & platFS_WATCH_NAMES) mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
  if (what & platFS_WATCH_WRITES) mask |= IN_MODIFY;
  if (what & platFS_WATCH_ATTRIBUTES) mask |= IN_ATTRIB;
  return inotify_add_watch(notifier, sysPath, mask);
}

bool platFsWatchRemove(int notifier, int32_t watch) { return inotify_rm_watch(notifier, watch) == 0; }

int64_t platFsWatchRead(int notifier, void *buffer, size_t size) {
  for (;;) {
    ssize_t n = read(notifier, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool platFsWatchNext(const void *buffer, size_t size, size_t *offset, platFS_WATCH_EVENT *out) {
  if (*offset + sizeof(inotify_event) > size) return false;
  inotify_event event;
  const char *at = static_cast<const char *>(buffer) + *offset;
  std::memcpy(&event, at, sizeof(event));
  if (*offset + sizeof(event) + event.len > size) return false;
  *offset += sizeof(event) + event.len;
  uint32_t kind = 0;
  if (event.mask & IN_CREATE) kind |= platFS_EVENT_CREATED;
  if (event.mask & IN_DELETE) kind |= platFS_EVENT_DELETED;
  if (event.mask & (IN_MODIFY | IN_ATTRIB)) kind |= platFS_EVENT_MODIFIED;
  if (event.mask & IN_MOVED_FROM) kind |= platFS_EVENT_MOVED_FROM;
  if (event.mask & IN_MOVED_TO) kind |= platFS_EVENT_MOVED_TO;
  if (event.mask & IN_Q_OVERFLOW) kind |= platFS_EVENT_OVERFLOW;
  if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) kind |= platFS_EVENT_GONE;
  if (event.mask & IN_ISDIR) kind |= platFS_EVENT_IS_DIR;
  out->watch = event.wd;
  out->kind = kind;
  out->cookie = event.cookie;
  // The name is NUL-padded inside its length.
  out->name = event.len ? at + sizeof(event) : "";
  return true;
}

void platFsWatchClose(int notifier) {
  if (notifier >= 0) close(notifier);
}
