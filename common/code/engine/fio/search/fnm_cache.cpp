// Building a plugin's cache and the bisections every lookup runs on it.
#include "engine/fio/search/fnm_cache.h"

#include <utility>

#include "common/ds/ds_sort.h"
#include "engine/fio/search/fnm_text.h"

namespace {

template <typename T>
void ShrinkToCount(dsARRAY<T> &array) {
  if (array.Length() != array.Capacity()) array.Realloc(array.Length(), dsARRAY<T>::kElemInfo);
}

int32_t CompareFolders(const fnmFILE_RECORD &a, const fnmFILE_RECORD &b) {
  return fnmCompareNoCase(a.folder.CStr(), a.folder.Length(), b.folder.CStr(), b.folder.Length());
}

int32_t CompareRecords(const fnmFILE_RECORD &a, const fnmFILE_RECORD &b) {
  int32_t c = fnmCompareNoCase(a.name.CStr(), a.name.Length(), b.name.CStr(), b.name.Length());
  return c ? c : CompareFolders(a, b);
}

}  // namespace

void fnmCACHE::Clear() {
  folders.Free();
  folderNames.Free();
  byFolder.Free();
  records.Free();
}

void fnmCACHE::Build() {
  // Records by name, then folder; the first of each equal run stays.
  dsSort(records.begin(), records.end(),
         [](const fnmFILE_RECORD &a, const fnmFILE_RECORD &b) { return CompareRecords(a, b) < 0; });
  int32_t kept = 0;
  for (int32_t i = 0; i < records.Length(); ++i) {
    if (kept > 0 && CompareRecords(records[kept - 1], records[i]) == 0) continue;
    if (kept != i) records[kept] = std::move(records[i]);
    ++kept;
  }
  records.Resize(kept);
  ShrinkToCount(records);

  const fnmFILE_RECORD *recs = records.Begin();
  byFolder.Clear();
  byFolder.Reserve(kept);
  for (int32_t i = 0; i < kept; ++i) byFolder.Add(fnmFOLDER_ENTRY{i, recs[i].folder.Length()});
  dsSort(byFolder.begin(), byFolder.end(), [recs](const fnmFOLDER_ENTRY &a, const fnmFOLDER_ENTRY &b) {
    return CompareFolders(recs[a.record], recs[b.record]) < 0;
  });
  ShrinkToCount(byFolder);

  // byFolder already holds the records in folder order: one index per run.
  folders.Clear();
  for (int32_t i = 0; i < byFolder.Length(); ++i) {
    int32_t r = byFolder[i].record;
    if (!folders.IsEmpty() && CompareFolders(recs[folders.Back()], recs[r]) == 0) continue;
    folders.Add(r);
  }
  ShrinkToCount(folders);

  folderNames.Clear();
  for (int32_t slot = 0; slot < folders.Length(); ++slot) {
    const dsSTRING &folder = recs[folders[slot]].folder;
    int32_t start = 0, length = 0;
    fnmLastComponent(folder.CStr(), folder.Length(), &start, &length);
    folderNames.Add(fnmFOLDER_NAME{slot, dsSTRING(folder.CStr() + start, length)});
  }
  dsSort(folderNames.begin(), folderNames.end(), [](const fnmFOLDER_NAME &a, const fnmFOLDER_NAME &b) {
    return fnmCompareNoCase(a.name.CStr(), a.name.Length(), b.name.CStr(), b.name.Length()) < 0;
  });
  int32_t names = 0;
  for (int32_t i = 0; i < folderNames.Length(); ++i) {
    if (names > 0 && fnmEqualNoCase(folderNames[names - 1].name.CStr(), folderNames[names - 1].name.Length(),
                                     folderNames[i].name.CStr(), folderNames[i].name.Length()))
      continue;
    if (names != i) folderNames[names] = std::move(folderNames[i]);
    ++names;
  }
  folderNames.Resize(names);
  ShrinkToCount(folderNames);
}

void fnmCACHE::NameRange(const char *name, int32_t nameLength, int32_t *outFirst, int32_t *outEnd) const {
  // One bisection for the start; a name is rarely held by more than a few
  // records, so the end is found by walking rather than a second bisection.
  const fnmFILE_RECORD *recs = records.Begin();
  int32_t lo = 0, hi = records.Length();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (fnmCompareNoCase(recs[mid].name.CStr(), recs[mid].name.Length(), name, nameLength) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t end = lo;
  while (end < records.Length() && fnmEqualNoCase(recs[end].name.CStr(), recs[end].name.Length(), name, nameLength))
    ++end;
  *outFirst = lo;
  *outEnd = end;
}

int32_t fnmCACHE::FindRecord(const char *name, int32_t nameLength, const char *prefix, int32_t prefixLength) const {
  int32_t first = 0, end = 0;
  NameRange(name, nameLength, &first, &end);
  int32_t candidate = -1;
  for (int32_t i = first; i < end; ++i) {
    const fnmFILE_RECORD &r = records[i];
    if (!fnmStartsWithNoCase(r.folder.CStr(), r.folder.Length(), prefix, prefixLength)) continue;
    candidate = i;
    if (r.name.Length() == nameLength && __builtin_memcmp(r.name.CStr(), name, size_t(nameLength)) == 0) break;
  }
  return candidate;
}

int32_t fnmCACHE::FindRecordIn(const char *name, int32_t nameLength, const char *folder, int32_t folderLength) const {
  int32_t first = 0, end = 0;
  NameRange(name, nameLength, &first, &end);
  int32_t found = -1;
  for (int32_t i = first; i < end; ++i) {
    const fnmFILE_RECORD &r = records[i];
    if (!fnmEqualNoCase(r.folder.CStr(), r.folder.Length(), folder, folderLength)) continue;
    if (r.name.Length() == nameLength && __builtin_memcmp(r.name.CStr(), name, size_t(nameLength)) == 0 &&
        r.folder.Length() == folderLength && __builtin_memcmp(r.folder.CStr(), folder, size_t(folderLength)) == 0)
      return i;
    if (found < 0) found = i;
  }
  return found;
}

namespace {

// The position in [0, count) whose key (keyAt(position), sorted without
// case) equals text without case, or -1.
template <typename KEY_AT>
int32_t FindSortedNoCase(int32_t count, const char *text, int32_t length, KEY_AT keyAt) {
  int32_t lo = 0, hi = count;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const dsSTRING &key = keyAt(mid);
    int32_t c = fnmCompareNoCase(key.CStr(), key.Length(), text, length);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return -1;
}

}  // namespace

int32_t fnmCACHE::FindFolder(const char *folder, int32_t folderLength) const {
  return FindSortedNoCase(folders.Length(), folder, folderLength,
                          [this](int32_t i) -> const dsSTRING & { return records[folders[i]].folder; });
}

int32_t fnmCACHE::FindFolderName(const char *name, int32_t nameLength) const {
  // Build keeps one entry per component, so at most one entry is equal.
  return FindSortedNoCase(folderNames.Length(), name, nameLength,
                          [this](int32_t i) -> const dsSTRING & { return folderNames[i].name; });
}

void fnmCACHE::FolderRange(const char *prefix, int32_t prefixLength, int32_t *outFirst, int32_t *outLast) const {
  auto cmp = [this, prefix, prefixLength](int32_t pos) {
    const dsSTRING &f = records[byFolder[pos].record].folder;
    return fnmComparePrefixNoCase(f.CStr(), f.Length(), prefix, prefixLength);
  };
  int32_t lo = 0, hi = byFolder.Length();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (cmp(mid) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t first = lo;
  hi = byFolder.Length();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (cmp(mid) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (first < lo) {
    *outFirst = first;
    *outLast = lo - 1;
  } else {
    *outFirst = 0;
    *outLast = -1;
  }
}
