// The directory watcher and its implementation over the system's folder
// notifications.
#include "engine/fio/watch/fio_directory_watcher.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path_search.h"
#include "platform/fs/plat_fs_path.h"
#include "platform/fs/plat_fs_watch.h"

fioDIRECTORY_WATCHER::fioDIRECTORY_WATCHER(const dsSTRING_REF &watchedFolder, uint32_t filter, bool subtree)
    : folder(watchedFolder), watchSubtree(subtree), notifyFilter(filter) {}

dsSTRING fioDIRECTORY_WATCHER::PathOf(const dsSTRING &name) const {
  dsSTRING path = folder;
  char last = path.IsEmpty() ? 0 : path.CStr()[path.Length() - 1];
  if (!path.IsEmpty() && last != '\\' && last != '/') path += '\\';
  path += name;
  return path;
}

void fioDIRECTORY_WATCHER::Dispatch(const fioDIR_CHANGE &change) {
  dsARRAY<fioDIR_LISTENER> *list = nullptr;
  switch (change.action) {
    case fioCHANGE_ADDED: list = &onAdded; break;
    case fioCHANGE_REMOVED: list = &onRemoved; break;
    case fioCHANGE_MODIFIED: list = &onModified; break;
    case fioCHANGE_RENAMED: list = &onRenamed; break;
    default: return;
  }
  for (const fioDIR_LISTENER &listener : *list) {
    if (listener) listener(*this, change);
  }
}

fioDIRECTORY_WATCHER_OS::fioDIRECTORY_WATCHER_OS(const dsSTRING_REF &watchedFolder, uint32_t filter, bool subtree)
    : fioDIRECTORY_WATCHER(watchedFolder, filter, subtree) {}

fioDIRECTORY_WATCHER_OS::~fioDIRECTORY_WATCHER_OS() {
  platFsWatchClose(notifier_);
  apFree(buffer_);
}

namespace {

uint32_t WatchMask(uint32_t filter, bool subtree) {
  uint32_t what = 0;
  // New subfolders of a watched subtree must be seen to be watched in turn.
  if ((filter & (fioWATCH_FILE_NAME | fioWATCH_DIR_NAME)) || subtree) what |= platFS_WATCH_NAMES;
  if (filter & (fioWATCH_SIZE | fioWATCH_LAST_WRITE)) what |= platFS_WATCH_WRITES;
  if (filter & fioWATCH_ATTRIBUTES) what |= platFS_WATCH_ATTRIBUTES;
  return what;
}

dsSTRING Join(const dsSTRING &relative, const char *name) {
  if (relative.IsEmpty()) return dsSTRING(name);
  dsSTRING out = relative;
  out += '\\';
  out += name;
  return out;
}

}  // namespace

bool fioDIRECTORY_WATCHER_OS::Start() {
  if (notifier_ >= 0) return true;
  notifier_ = platFsWatchOpen();
  if (notifier_ < 0) {
    apLOG(apLOG_LEVEL_ERROR, "engine/fileio", "Can't watch folder '%s': no notifier", folder.CStr());
    return false;
  }
  if (!buffer_) buffer_ = static_cast<unsigned char *>(apMalloc(kBufferBytes));
  WatchTree(dsSTRING());
  if (watches_.IsEmpty()) {
    apLOG(apLOG_LEVEL_ERROR, "engine/fileio", "Can't watch folder '%s'", folder.CStr());
    platFsWatchClose(notifier_);
    notifier_ = -1;
    return false;
  }
  return true;
}

void fioDIRECTORY_WATCHER_OS::WatchTree(const dsSTRING &relative) {
  dsSTRING engineDir = relative.IsEmpty() ? folder : PathOf(relative);
  std::string sysPath = platFsResolve(engineDir.CStr());
  int32_t id = platFsWatchAdd(notifier_, sysPath.c_str(), WatchMask(notifyFilter, watchSubtree));
  if (id < 0) return;
  if (!FindWatch(id)) watches_.Add(WATCH{id, relative});
  if (!watchSubtree || relative.Length() >= 4096) return;
  osFIND_DATA data;
  intptr_t find = osFindFirst(engineDir.CStr(), &data);
  if (!find) return;
  do {
    if (!osFindIsDirectory(&data) || std::strcmp(data.name, ".") == 0 || std::strcmp(data.name, "..") == 0) continue;
    WatchTree(Join(relative, data.name));
  } while (osFindNext(find, &data));
  osFindClose(find);
}

const fioDIRECTORY_WATCHER_OS::WATCH *fioDIRECTORY_WATCHER_OS::FindWatch(int32_t id) const {
  for (const WATCH &w : watches_) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

void fioDIRECTORY_WATCHER_OS::Poll() {
  if (notifier_ < 0) return;
  dsARRAY<PARSED> events;
  // Everything waiting, so both halves of a move are in hand before pairing.
  for (;;) {
    int64_t got = platFsWatchRead(notifier_, buffer_, kBufferBytes);
    if (got <= 0) break;
    size_t offset = 0;
    platFS_WATCH_EVENT event;
    while (platFsWatchNext(buffer_, static_cast<size_t>(got), &offset, &event)) {
      if (event.kind & platFS_EVENT_OVERFLOW) {
        apLOG(apLOG_LEVEL_WARNING, "engine/fileio", "Changes in '%s' were lost: too many at once", folder.CStr());
        continue;
      }
      const WATCH *watch = FindWatch(event.watch);
      if (!watch) continue;
      if (event.kind & platFS_EVENT_GONE) {
        if (!*event.name) {
          for (int32_t i = 0; i < watches_.Length(); ++i) {
            if (watches_[i].id == event.watch) {
              watches_.RemoveAtFast(i);
              break;
            }
          }
        }
        continue;
      }
      PARSED parsed{event.kind, event.cookie, Join(watch->relative, event.name)};
      if (watchSubtree && (event.kind & platFS_EVENT_IS_DIR) &&
          (event.kind & (platFS_EVENT_CREATED | platFS_EVENT_MOVED_TO))) {
        WatchTree(parsed.name);
      }
      events.Add(parsed);
    }
  }
  Emit(events);
}

void fioDIRECTORY_WATCHER_OS::Emit(const dsARRAY<PARSED> &events) {
  dsARRAY<bool> used;
  used.Resize(events.Length(), false);
  for (int32_t i = 0; i < events.Length(); ++i) {
    if (used[i]) continue;
    const PARSED &e = events[i];
    bool isDir = (e.kind & platFS_EVENT_IS_DIR) != 0;
    if (!(notifyFilter & (isDir ? fioWATCH_DIR_NAME : fioWATCH_FILE_NAME)) &&
        !(e.kind & platFS_EVENT_MODIFIED)) {
      continue;
    }
    fioDIR_CHANGE change;
    change.name = e.name;
    change.path = PathOf(e.name);
    if (e.kind & platFS_EVENT_CREATED) {
      change.action = fioCHANGE_ADDED;
    } else if (e.kind & platFS_EVENT_DELETED) {
      change.action = fioCHANGE_REMOVED;
    } else if (e.kind & platFS_EVENT_MODIFIED) {
      if (isDir) continue;
      change.action = fioCHANGE_MODIFIED;
    } else if (e.kind & platFS_EVENT_MOVED_FROM) {
      // The new name carries the same cookie; without one the entry left the
      // watched tree.
      int32_t to = -1;
      for (int32_t j = i + 1; j < events.Length() && to < 0; ++j) {
        if (!used[j] && (events[j].kind & platFS_EVENT_MOVED_TO) && events[j].cookie == e.cookie) to = j;
      }
      if (to < 0) {
        change.action = fioCHANGE_REMOVED;
      } else {
        used[to] = true;
        change.action = fioCHANGE_RENAMED;
        change.oldName = e.name;
        change.oldPath = change.path;
        change.name = events[to].name;
        change.path = PathOf(events[to].name);
      }
    } else if (e.kind & platFS_EVENT_MOVED_TO) {
      change.action = fioCHANGE_ADDED;  // moved in from outside the tree
    } else {
      continue;
    }
    Dispatch(change);
  }
}
