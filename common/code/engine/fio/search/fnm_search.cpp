// The file-name search object: registration, rescans and the lookups over
// all plugins' caches.
#include "engine/fio/search/fnm_search.h"

#include <mutex>

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/threads/ap_atomic.h"
#include "engine/fio/search/fnm_text.h"

namespace {

constexpr const char *kSearchChannel = "engine/fnm_search";
constexpr const char *kCacheChannel = "engine/startup/fnm_cache";

// A path split into its folder part (up to and including the last
// separator, normalised) and its file-name part.
struct SPLIT_PATH {
  dsSTRING folder;
  const char *name;
  int32_t nameLength;
};

void SplitPath(const dsSTRING_REF &path, SPLIT_PATH &out) {
  int32_t length = path.Length();
  int32_t start = fnmFileNameStart(path.CStr(), length);
  out.name = path.CStr() + start;
  out.nameLength = length - start;
  // The folder part ends at the last separator; a name after a bare ':' has
  // an empty folder.
  int32_t folderLength = start;
  if (folderLength > 0 && !fnmIsSeparator(path.CStr()[folderLength - 1])) folderLength = 0;
  out.folder = dsPathNormalize(dsSTRING_REF(path.CStr(), folderLength));
}

}  // namespace

fnmSEARCH::~fnmSEARCH() {
  for (fnmCACHE *cache : caches_) delete cache;
}

// ---------------------------------------------------------------------------
// Plugins
// ---------------------------------------------------------------------------

void fnmSEARCH::Register(fnmPlugin *plugin, int32_t priority) {
  if (!plugin) return;
  fnmCACHE *cache = new fnmCACHE;
  cache->plugin = plugin;
  cache->priority = priority;
  // Lookups on other threads read the cache list: change it only exclusively.
  std::unique_lock<std::shared_mutex> hold(lock_);
  int32_t lo = 0, hi = caches_.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    int32_t p = caches_[mid]->priority;
    if (p < priority) {
      lo = mid + 1;
    } else if (p > priority) {
      hi = mid;
    } else {
      lo = mid;
      break;
    }
  }
  caches_.Insert(lo, cache);
}

void fnmSEARCH::Unregister(fnmPlugin *plugin) {
  fnmCACHE *removed = nullptr;
  {
    std::unique_lock<std::shared_mutex> hold(lock_);
    for (int32_t i = 0; i < caches_.Length(); ++i) {
      if (caches_[i]->plugin != plugin) continue;
      removed = caches_[i];
      caches_.RemoveAt(i);
      break;
    }
  }
  if (!removed) {
    apLOG(apLOG_LEVEL_ERROR, kSearchChannel, "Can't unregister fnmPlugin. It wasn't found");
    return;
  }
  delete removed;
}

bool fnmSEARCH::IsRegistered(fnmPlugin *plugin) const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  return FindCache(plugin) != nullptr;
}

fnmCACHE *fnmSEARCH::FindCache(fnmPlugin *plugin) const {
  for (fnmCACHE *cache : caches_)
    if (cache->plugin == plugin) return cache;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Scanning
// ---------------------------------------------------------------------------

void fnmSEARCH::Rescan(fnmPlugin *plugin, bool recursive, bool clear) {
  std::unique_lock<std::shared_mutex> hold(lock_);
  fnmCACHE *cache = FindCache(plugin);
  if (!cache) {
    apLOG(apLOG_LEVEL_ERROR, kSearchChannel, "Can't rescan fnmPlugin. It isn't registered");
    return;
  }
  if (clear) cache->Clear();
  apLOG(apLOG_LEVEL_MESSAGE, kCacheChannel, "Scanning file system started...");
  plugin->Scan(cache->records, recursive);
  apLOG(apLOG_LEVEL_MESSAGE, kCacheChannel, "Scanning file system finished");
  apLOG(apLOG_LEVEL_MESSAGE, kCacheChannel, "Cache building started...");
  cache->Build();
  apLOG(apLOG_LEVEL_MESSAGE, kCacheChannel, "Cache building finished");
}

void fnmSEARCH::RescanAll(bool recursive, bool clear) {
  // A copy of the plugin list: each rescan takes the lock on its own.
  dsARRAY<fnmPlugin *> plugins;
  {
    std::shared_lock<std::shared_mutex> hold(lock_);
    for (fnmCACHE *cache : caches_) plugins.Add(cache->plugin);
  }
  for (fnmPlugin *plugin : plugins) Rescan(plugin, recursive, clear);
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

bool fnmSEARCH::FindFileByName(const dsSTRING_REF &name, dsSTRING &out) const {
  return FindFile(dsSTRING_REF("", 0), name, out);
}

bool fnmSEARCH::FindFile(const dsSTRING_REF &folder, const dsSTRING_REF &name, dsSTRING &out) const {
  dsSTRING prefix = folder.Length() ? dsPathNormalize(folder) : dsSTRING();
  int32_t nameLength = name.Length();
  std::shared_lock<std::shared_mutex> hold(lock_);
  for (const fnmCACHE *cache : caches_) {
    int32_t r = cache->FindRecord(name.CStr(), nameLength, prefix.CStr(), prefix.Length());
    if (r < 0) continue;
    const fnmFILE_RECORD &record = cache->records[r];
    out = record.folder;
    out += record.name;
    return true;
  }
  return false;
}

bool fnmSEARCH::FindFolderByName(const dsSTRING_REF &name, dsSTRING &out) const {
  int32_t nameLength = name.Length();
  std::shared_lock<std::shared_mutex> hold(lock_);
  for (const fnmCACHE *cache : caches_) {
    int32_t n = cache->FindFolderName(name.CStr(), nameLength);
    if (n < 0) continue;
    out = cache->records[cache->folders[cache->folderNames[n].slot]].folder;
    return true;
  }
  return false;
}

bool fnmSEARCH::FolderExists(const dsSTRING_REF &folder) const {
  int32_t length = folder.Length();
  if (length == 0) return false;
  dsSTRING key(folder);
  if (key.Last() != '\\') key += '\\';
  std::shared_lock<std::shared_mutex> hold(lock_);
  for (const fnmCACHE *cache : caches_)
    if (cache->FindFolder(key.CStr(), key.Length()) >= 0) return true;
  return false;
}

int32_t fnmSEARCH::CountFiles(const dsSTRING_REF &name) const {
  int32_t nameLength = name.Length();
  std::shared_lock<std::shared_mutex> hold(lock_);
  for (const fnmCACHE *cache : caches_) {
    int32_t first = 0, end = 0;
    cache->NameRange(name.CStr(), nameLength, &first, &end);
    if (end > first) return end - first;
  }
  return 0;
}

bool fnmSEARCH::ResolveCase(const dsSTRING_REF &path, dsSTRING &out) const {
  SPLIT_PATH split;
  SplitPath(path, split);
  if (split.nameLength == 0) return false;
  std::shared_lock<std::shared_mutex> hold(lock_);
  for (const fnmCACHE *cache : caches_) {
    int32_t r = cache->FindRecordIn(split.name, split.nameLength, split.folder.CStr(), split.folder.Length());
    if (r < 0) continue;
    out = cache->records[r].folder;
    out += cache->records[r].name;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

apSTREAM *fnmSEARCH::OpenFileByName(const dsSTRING_REF &name) const {
  return OpenFile(dsSTRING_REF("", 0), name);
}

apSTREAM *fnmSEARCH::OpenFile(const dsSTRING_REF &folder, const dsSTRING_REF &name) const {
  int32_t folderLength = folder.Length();
  int32_t nameLength = name.Length();
  std::shared_lock<std::shared_mutex> hold(lock_);
  for (const fnmCACHE *cache : caches_) {
    int32_t r = cache->FindRecord(name.CStr(), nameLength, folder.CStr(), folderLength);
    if (r < 0) continue;
    if (apSTREAM *stream = cache->plugin->Open(cache->records[r])) return stream;
  }
  return nullptr;
}

apSTREAM *fnmSEARCH::OpenFileByPath(const dsSTRING_REF &path) const {
  SPLIT_PATH split;
  SplitPath(path, split);
  if (split.nameLength == 0) return nullptr;
  std::shared_lock<std::shared_mutex> hold(lock_);
  for (const fnmCACHE *cache : caches_) {
    int32_t first = 0, end = 0;
    cache->NameRange(split.name, split.nameLength, &first, &end);
    for (int32_t i = first; i < end; ++i) {
      const fnmFILE_RECORD &r = cache->records[i];
      if (!fnmEqualNoCase(r.folder.CStr(), r.folder.Length(), split.folder.CStr(), split.folder.Length())) continue;
      if (apSTREAM *stream = cache->plugin->Open(r)) return stream;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// The process-wide search and its shortcuts
// ---------------------------------------------------------------------------

fnmSEARCH *fnmGetSearch() {
  static volatile int32_t s_state;
  static fnmSEARCH *s_search;
  if (apOnceBegin(&s_state)) {
    s_search = new fnmSEARCH;
    apOnceEnd(&s_state);
  }
  return s_search;
}

bool fnmFileExists(const dsSTRING_REF &path) {
  int32_t length = path.Length();
  int32_t start = fnmFileNameStart(path.CStr(), length);
  int32_t folderLength = (start > 0 && fnmIsSeparator(path.CStr()[start - 1])) ? start : 0;
  dsSTRING found;
  return fnmGetSearch()->FindFile(dsSTRING_REF(path.CStr(), folderLength),
                                  dsSTRING_REF(path.CStr() + start, length - start), found);
}

bool fnmFindFileByName(const dsSTRING_REF &name, dsSTRING &out) { return fnmGetSearch()->FindFileByName(name, out); }
bool fnmFindFile(const dsSTRING_REF &folder, const dsSTRING_REF &name, dsSTRING &out) {
  return fnmGetSearch()->FindFile(folder, name, out);
}
bool fnmFolderExists(const dsSTRING_REF &folder) { return fnmGetSearch()->FolderExists(folder); }
bool fnmFindFolderByName(const dsSTRING_REF &name, dsSTRING &out) { return fnmGetSearch()->FindFolderByName(name, out); }
int32_t fnmCountFiles(const dsSTRING_REF &name) { return fnmGetSearch()->CountFiles(name); }
apSTREAM *fnmOpenFileByName(const dsSTRING_REF &name) { return fnmGetSearch()->OpenFileByName(name); }
apSTREAM *fnmOpenFile(const dsSTRING_REF &folder, const dsSTRING_REF &name) {
  return fnmGetSearch()->OpenFile(folder, name);
}
apSTREAM *fnmOpenFileByPath(const dsSTRING_REF &path) { return fnmGetSearch()->OpenFileByPath(path); }

apSTREAM *fnmOpenFileOrDisk(const dsSTRING_REF &path) {
  if (apSTREAM *stream = fnmGetSearch()->OpenFileByPath(path)) return stream;
  dsSTRING text(path);
  apFILE_STREAM *file = new apFILE_STREAM;
  if (file->Open(text.CStr(), apSTREAM_READ | apSTREAM_SHARE_WRITE)) return file;
  file->Release();
  return nullptr;
}

bool fnmResolveCase(const dsSTRING_REF &path, dsSTRING &out) { return fnmGetSearch()->ResolveCase(path, out); }
