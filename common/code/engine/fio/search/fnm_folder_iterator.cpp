// The folder iterator over the caches of a file-name search.
#include "engine/fio/search/fnm_folder_iterator.h"

#include "common/ap/paths/ap_path.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/fio/search/fnm_text.h"

fnmFOLDER_ITERATOR::fnmFOLDER_ITERATOR(const dsSTRING &folder, const dsSTRING &extension, const fnmSEARCH *search)
    : search_(search ? search : fnmGetSearch()), folder_(dsPathNormalize(folder)) {
  filter_ = ".";
  filter_ += extension;
  Seek();
  Advance();
}

void fnmFOLDER_ITERATOR::Seek() {
  current_ = 0;
  last_ = -1;
  if (cache_ >= search_->CacheCount()) return;
  search_->CacheAt(cache_).FolderRange(folder_.CStr(), folder_.Length(), &current_, &last_);
}

bool fnmFOLDER_ITERATOR::Matches() const {
  if (current_ > last_) return false;
  const fnmCACHE &cache = search_->CacheAt(cache_);
  const dsSTRING &name = cache.records[cache.byFolder[current_].record].name;
  return fnmEndsWithNoCase(name.CStr(), name.Length(), filter_.CStr(), filter_.Length());
}

bool fnmFOLDER_ITERATOR::AdvanceInCache() {
  if (cache_ >= search_->CacheCount()) return false;
  while (current_ <= last_ && !Matches()) ++current_;
  return current_ <= last_;
}

void fnmFOLDER_ITERATOR::Advance() {
  while (cache_ < search_->CacheCount()) {
    if (AdvanceInCache()) return;
    ++cache_;
    Seek();
  }
}

bool fnmFOLDER_ITERATOR::IsEnd() const { return cache_ >= search_->CacheCount() || current_ > last_; }

void fnmFOLDER_ITERATOR::Next() {
  ++current_;
  Advance();
}

const fnmFILE_RECORD &fnmFOLDER_ITERATOR::GetRecord() const {
  const fnmCACHE &cache = search_->CacheAt(cache_);
  return cache.records[cache.byFolder[current_].record];
}

void fnmFOLDER_ITERATOR::GetPath(dsSTRING &out) const {
  const fnmFILE_RECORD &record = GetRecord();
  out = dsPathCombine(record.folder, record.name);
}
