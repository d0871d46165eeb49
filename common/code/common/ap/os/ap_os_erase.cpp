// Recursive removal of a folder tree, keeping named entries.
#include "common/ap/os/ap_os_file.h"

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/fs/plat_fs_path.h"

#include <cstring>

namespace {

// Entries are matched by their joined path, so "logs/keep.txt" and a bare
// "keep.txt" given as a full path both work; case is ignored as on the
// system the names were written for.
bool IsKept(const dsSTRING &path, const dsARRAY<dsSTRING> *keep) {
  if (!keep) return false;
  std::string a = platFsSystemPath(path.CStr());
  for (const dsSTRING &k : *keep) {
    std::string b = platFsSystemPath(k.CStr());
    if (platFsNameEqualNoCase(a.c_str(), b.c_str())) return true;
    // A bare name matches the entry's last component.
    if (b.find('/') == std::string::npos) {
      size_t slash = a.rfind('/');
      if (slash != std::string::npos && platFsNameEqualNoCase(a.c_str() + slash + 1, b.c_str())) return true;
    }
  }
  return false;
}

bool IsLink(const dsSTRING &path) {
  platFS_STAT st;
  std::string sys = platFsSystemPath(path.CStr());
  return platFsLinkStat(sys.c_str(), &st) && st.isLink;
}

// Returns whether everything not kept was removed; *emptied tells whether
// the folder itself is now empty.
bool EraseInside(const dsSTRING &dir, dsARRAY<dsSTRING> *removed, const dsARRAY<dsSTRING> *keep, bool *emptied) {
  bool ok = true;
  bool keptSomething = false;
  osFIND_DATA fd;
  intptr_t h = osFindFirst(dir.CStr(), &fd);
  if (h) {
    do {
      if (!std::strcmp(fd.name, ".") || !std::strcmp(fd.name, "..")) continue;
      dsSTRING child = dir;
      child += '/';
      child += fd.name;
      if (IsKept(child, keep)) {
        keptSomething = true;
        continue;
      }
      // A link is removed as an entry: descending would erase what it
      // points to, which may lie anywhere.
      if (osFindIsDirectory(&fd) && !IsLink(child)) {
        bool childEmptied = false;
        ok = EraseInside(child, removed, keep, &childEmptied) && ok;
        if (!childEmptied) {
          keptSomething = true;
          continue;
        }
        if (osDirectoryRemove(child.CStr())) {
          if (removed) removed->Add(child);
        } else {
          ok = false;
          keptSomething = true;
        }
      } else if (osFileDelete(child.CStr())) {
        if (removed) removed->Add(child);
      } else {
        ok = false;
        keptSomething = true;
      }
    } while (osFindNext(h, &fd));
    osFindClose(h);
  }
  *emptied = !keptSomething;
  return ok;
}

}  // namespace

bool osIsSymbolicLink(const char *path) { return path && *path && IsLink(dsSTRING(path)); }

bool osEraseDirectory(const char *path, dsARRAY<dsSTRING> *removed, const dsARRAY<dsSTRING> *keep, bool keepRoot) {
  if (removed) removed->Clear();
  if (!path) return true;
  dsSTRING root(path);
  // The folder itself may be a link, and erasing inside it would empty
  // whatever it points to. Without its root the link goes as an entry;
  // asked to keep the root, there is nothing of ours to empty.
  if (IsLink(root)) {
    if (keepRoot) return false;
    if (!osFileDelete(path)) return false;
    if (removed) removed->Add(root);
    return true;
  }
  if (!osFileExists(path)) return true;
  bool emptied = false;
  bool ok = EraseInside(root, removed, keep, &emptied);
  if (!keepRoot && emptied) {
    if (osDirectoryRemove(root.CStr())) {
      if (removed) removed->Add(root);
    } else {
      ok = false;
    }
  }
  return ok;
}
