// The template folder filter: one record per template folder, and the
// handling of duplicate template folders.
#include "engine/fio/search/fnm_tpl_folder_filter.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "engine/fio/search/fnm_text.h"

namespace {

constexpr const char *kChannel = "engine/startup/fnm_cache";

bool IsTemplateFolder(const dsSTRING &folder) {
  int32_t n = folder.Length();
  if (n > 0 && fnmIsSeparator(folder[n - 1])) --n;
  return fnmEndsWithNoCase(folder.CStr(), n, ".tpl", 4);
}

}  // namespace

void fnmTPL_FOLDER_FILTER::OnScanStart(dsARRAY<fnmFILE_RECORD> &, bool) { names_.Clear(); }

bool fnmTPL_FOLDER_FILTER::RemoveEmpty(const dsSTRING &folder) {
  if (!deleteEmpty_) {
    apLOG(apLOG_LEVEL_WARNING, kChannel, "Tpl folder is empty. Left on disk. '%s'", folder.CStr());
    return false;
  }
  return fnmDeleteEmptyFolder(folder);
}

bool fnmTPL_FOLDER_FILTER::HandleFolder(const dsSTRING &folder, dsARRAY<fnmFILE_RECORD> &records, int64_t &counter) {
  if (!IsTemplateFolder(folder)) return false;
  // Only a trailing separator is cut: a root given without one keeps its
  // whole name.
  int32_t start = 0, length = 0;
  fnmLastComponent(folder.CStr(), folder.Length(), &start, &length);
  dsSTRING name(folder.CStr() + start, length);
  dsSTRING canonical = fnmCanonicalFolder(folder);

  int32_t *known = names_.FindValue(name);
  if (!known) {
    names_.FindOrInsertNode(name, records.Length());
    fnmFILE_RECORD &record = records.Add(fnmFILE_RECORD());
    record.name = name;
    record.folder = canonical;
    record.value = counter++;
    return true;
  }

  fnmFILE_RECORD &old = records[*known];
  apLOG(apLOG_LEVEL_WARNING, kChannel, "FnmCache found tpl folders with have similar name:\n  '%s'\n  '%s'",
        old.folder.CStr(), canonical.CStr());
  bool oldEmpty = fnmIsFolderEmpty(old.folder);
  bool newEmpty = fnmIsFolderEmpty(canonical);
  if (oldEmpty && !newEmpty) {
    // The record follows the folder that holds the template.
    RemoveEmpty(old.folder);
    old.folder = canonical;
  } else if (oldEmpty && newEmpty) {
    bool oldGone = RemoveEmpty(old.folder);
    bool newGone = RemoveEmpty(canonical);
    if (oldGone && newGone) names_.Remove(name);
  } else if (newEmpty) {
    RemoveEmpty(canonical);
  } else {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Both tpl folders are not empty::\n  '%s'\n  '%s'", old.folder.CStr(),
          canonical.CStr());
  }
  return true;
}

fnmFOLDER_PLUGIN *fnmCreateFolderPluginOfType(const dsSTRING_REF &type, bool deleteEmptyTemplateDuplicates) {
  dsSTRING t(type);
  if (t == "default") return new fnmFOLDER_PLUGIN;
  if (t == "ignoreTpl") return new fnmFOLDER_PLUGIN(new fnmTPL_FOLDER_FILTER(deleteEmptyTemplateDuplicates));
  return nullptr;
}
