// Template folder clean-up on the records of the file-name search: whether a
// template folder holds anything, and its removal when it does not.
#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "engine/fio/search/fnm_plugin.h"

namespace {
constexpr const char *kChannel = "engine/startup/fnm_cache";
}  // namespace

// The listing gives nothing at all for a missing folder as well as for an
// empty one, so a folder that yields nothing counts as empty only when it is
// a folder.
bool fnmIsFolderEmpty(const dsSTRING_REF &folder) {
  dsSTRING path(folder.CStr(), folder.Length());
  osFIND_DATA data;
  intptr_t find = osFindFirst(path.CStr(), &data);
  if (!find) return osIsDirectory(path.CStr());
  bool empty = true;
  do {
    const char *name = data.name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    empty = false;
    break;
  } while (osFindNext(find, &data));
  osFindClose(find);
  return empty;
}

bool fnmDeleteEmptyFolder(const dsSTRING_REF &folder) {
  dsSTRING path(folder.CStr(), folder.Length());
  apLOG(apLOG_LEVEL_WARNING, kChannel, "Tpl folder is empty. Delete it. '%s'", path.CStr());
  return osDirectoryRemove(path.CStr());  // a refusal is logged by the OS layer
}

bool fnmFILE_RECORD::IsFolderEmpty() const { return fnmIsFolderEmpty(folder); }

bool fnmFILE_RECORD::DeleteEmptyFolder() const { return fnmDeleteEmptyFolder(folder); }
