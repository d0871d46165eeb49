// The folder scan plugin: a depth-first walk of its roots through the
// platform's folder listings.
#include "engine/fio/search/fnm_folder_plugin.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ds/ds_path_helpers.h"
#include "engine/fio/search/fnm_search.h"
#include "platform/fs/plat_fs_file.h"
#include "platform/fs/plat_fs_path.h"

fnmFOLDER_PLUGIN::~fnmFOLDER_PLUGIN() { delete filter_; }

int32_t fnmFolderPluginPriority() { return fnmPRIORITY_FOLDER; }

dsSTRING fnmCanonicalFolder(const dsSTRING_REF &folder) {
  dsSTRING text;
  int32_t length = folder.Length();
  const char *s = folder.CStr();
  if (length == 0) {
    text = ".";
  } else if (length >= 2 && s[0] == '.' && (s[1] == '\\' || s[1] == '/')) {
    text = osGetExecutableFolder();
    text += '\\';
    text += dsSTRING_REF(s + 2, length - 2);
  } else {
    text = folder;
  }
  text.Replace('/', '\\');
  // Doubled separators collapse in one pass: a run of any length becomes one.
  int32_t out = 0;
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (text[i] == '\\' && out > 0 && text[out - 1] == '\\') continue;
    text[out++] = text[i];
  }
  text.SetLength(out, 0);
  if (text.IsEmpty() || text.Last() != '\\') text += '\\';
  return text;
}

void fnmFOLDER_PLUGIN::SetRootsAndScan(const dsARRAY<dsSTRING> &roots, bool recursive, bool clear,
                                       fnmSEARCH *search) {
  roots_ = roots;
  (search ? search : fnmGetSearch())->Rescan(this, recursive, clear);
}

void fnmFOLDER_PLUGIN::Scan(dsARRAY<fnmFILE_RECORD> &records, bool recursive) {
  if (filter_) filter_->OnScanStart(records, recursive);
  int64_t counter = 0;
  for (const dsSTRING &root : roots_) {
    apLOG(apLOG_LEVEL_MESSAGE, "engine/startup/fnm_cache", "Scanning '%s'", root.CStr());
    Walk(root, records, counter, recursive, 0);
  }
}

void fnmFOLDER_PLUGIN::Walk(const dsSTRING &folder, dsARRAY<fnmFILE_RECORD> &records, int64_t &counter,
                            bool recursive, int32_t depth) {
  dsSTRING canonical = fnmCanonicalFolder(folder);
  if (depth > fnmFOLDER_SCAN_MAX_DEPTH) {
    // Links are followed, so a link to a parent would nest without end.
    apLOG(apLOG_LEVEL_WARNING, "engine/startup/fnm_cache", "Folder nested too deep, not scanned: '%s'",
          canonical.CStr());
    return;
  }
  if (filter_ && filter_->HandleFolder(folder, records, counter)) return;
  // The platform listing tells folders from files without a lookup per
  // entry, which keeps a rescan of a large tree to one call per folder.
  platFS_DIR dir = platFsDirOpen(platFsResolve(canonical.CStr(), canonical.Length()).c_str());
  if (!dir) return;  // missing or unreadable: contributes nothing
  bool isDirectory = false;
  while (const char *name = platFsDirNextFollow(dir, &isDirectory)) {
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (isDirectory) {
      if (!recursive) continue;
      dsSTRING child = canonical;
      child += name;
      child += '\\';
      Walk(child, records, counter, recursive, depth + 1);
    } else {
      fnmFILE_RECORD &record = records.Add(fnmFILE_RECORD());
      record.name = name;
      record.folder = canonical;
      record.value = counter++;
    }
  }
  platFsDirClose(dir);
}

apSTREAM *fnmFOLDER_PLUGIN::Open(const fnmFILE_RECORD &record) {
  dsSTRING path = dsPathJoin4(record.folder.CStr(), record.name.CStr());
  apFILE_STREAM *file = new apFILE_STREAM;
  if (file->Open(path.CStr(), apSTREAM_READ | apSTREAM_SHARE_WRITE)) return file;
  file->Release();
  return nullptr;
}
