// The folder name index: scanning, the flat item list and its lookups.
#include "engine/fio/folders/fio_folder_index.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path_search.h"

namespace {

void LowerAscii(std::string &s) {
  for (char &c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

void ScanRecord(fioFOLDER_RECORD &record, const std::string &folder, int32_t depth) {
  osFIND_DATA data;
  intptr_t find = osFindFirst(folder.c_str(), &data);
  if (!find) return;
  do {
    if (std::strcmp(data.name, ".") == 0 || std::strcmp(data.name, "..") == 0) continue;
    if (osFindIsDirectory(&data)) {
      // A link leading back up the tree would otherwise be followed forever.
      if (depth >= dsSEARCH_MAX_DEPTH) continue;
      std::string name = data.name;
      LowerAscii(name);
      fioFOLDER_RECORD &child = record.subfolders.Add(fioFOLDER_RECORD());
      child.name = name.c_str();
      ScanRecord(child, folder + data.name + "\\", depth + 1);
    } else {
      record.files.Add(dsSTRING(data.name));
    }
  } while (osFindNext(find, &data));
  osFindClose(find);
}

void Collect(const fioFOLDER_RECORD &record, const std::string &prefix, dsARRAY<fioFOLDER_ITEM> &items) {
  std::string folder = prefix + record.name.CStr();
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  for (const dsSTRING &file : record.files) {
    std::string name = file.CStr();
    LowerAscii(name);
    std::string path = folder + name;
    items.Add(fioFOLDER_ITEM{dsSTRING(name.c_str()), dsSTRING(path.c_str())});
  }
  for (const fioFOLDER_RECORD &sub : record.subfolders) Collect(sub, folder, items);
}

bool ItemLess(const fioFOLDER_ITEM &a, const fioFOLDER_ITEM &b) {
  int c = std::strcmp(a.name.CStr(), b.name.CStr());
  return c != 0 ? c < 0 : std::strcmp(a.path.CStr(), b.path.CStr()) < 0;
}

}  // namespace

dsSTRING fioFOLDER_INDEX::NormaliseFolder(const dsSTRING_REF &path) {
  std::string text(path.CStr(), static_cast<size_t>(path.Length()));
  if (text.empty()) text = ".";
  if (text.size() >= 2 && text[0] == '.' && (text[1] == '\\' || text[1] == '/')) {
    text = std::string(osGetExecutableFolder().CStr()) + "/" + text.substr(2);
  }
  LowerAscii(text);
  std::string out;
  for (char c : text) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  if (out.empty() || out.back() != '\\') out += '\\';
  return dsSTRING(out.c_str());
}

void fioFOLDER_INDEX::AddRoot(const dsSTRING_REF &folder) {
  dsSTRING key = NormaliseFolder(folder);
  const char *k = key.CStr();
  size_t kn = static_cast<size_t>(key.Length());
  for (int32_t i = 0; i < roots_.Length();) {
    const char *r = roots_[i].name.CStr();
    size_t rn = static_cast<size_t>(roots_[i].name.Length());
    if (rn <= kn && std::memcmp(r, k, rn) == 0 && k[rn] != '.') return;  // already covered
    if (kn < rn && std::memcmp(r, k, kn) == 0 && r[kn] != '.') {
      roots_.RemoveAt(i);  // the new folder covers it
      continue;
    }
    ++i;
  }
  fioFOLDER_RECORD &root = roots_.Add(fioFOLDER_RECORD());
  root.name = key;
  ScanRecord(root, key.CStr(), 0);
  RebuildItems();
}

void fioFOLDER_INDEX::RebuildItems() {
  items_.Clear();
  for (const fioFOLDER_RECORD &root : roots_) Collect(root, std::string(), items_);
  std::sort(items_.begin(), items_.end(), ItemLess);
}

dsSTRING fioFOLDER_INDEX::Find(const dsSTRING_REF &folder, const dsSTRING_REF &name) const {
  dsSTRING key = NormaliseFolder(folder);
  std::string wanted(name.CStr(), static_cast<size_t>(name.Length()));
  LowerAscii(wanted);
  size_t kn = static_cast<size_t>(key.Length());
  // Items of that name ordered by path: the first path at or after the
  // folder's text is the only candidate that can start with it.
  const fioFOLDER_ITEM *begin = items_.begin(), *end = items_.end();
  const fioFOLDER_ITEM *it = std::lower_bound(begin, end, 0, [&](const fioFOLDER_ITEM &item, int) {
    int c = std::strcmp(item.name.CStr(), wanted.c_str());
    if (c != 0) return c < 0;
    return std::strncmp(item.path.CStr(), key.CStr(), kn) < 0;
  });
  if (it != end && std::strcmp(it->name.CStr(), wanted.c_str()) == 0 &&
      std::strncmp(it->path.CStr(), key.CStr(), kn) == 0) {
    return it->path;
  }
  return dsSTRING();
}
