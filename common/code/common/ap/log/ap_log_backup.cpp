// The two backup plugins and the numbered-name shift they share.
#include "common/ap/log/ap_log_backup.h"

#include <algorithm>
#include <cstring>

#include "common/ap/os/ap_os_file.h"
#include "common/ds/ds_json.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/log/ap_log_text_handler.h"

namespace {

std::string StringOf(const dsJSON &v) {
  dsSTRING s;
  v.GetString(s);
  return s.CStr();
}

bool IsDots(const char *name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

std::string Join(const std::string &dir, const char *name) {
  if (dir.empty()) return name;
  char last = dir.back();
  return (last == '/' || last == '\\') ? dir + name : dir + "/" + name;
}

// Removes a file, or a directory with everything in it.
bool RemoveTree(const std::string &path) {
  if (!osIsDirectory(path.c_str())) return osFileDelete(path.c_str());
  bool ok = true;
  osFIND_DATA data;
  intptr_t h = osFindFirst(path.c_str(), &data);
  if (h) {
    do {
      if (IsDots(data.name)) continue;
      ok = RemoveTree(Join(path, data.name)) && ok;
    } while (osFindNext(h, &data));
    osFindClose(h);
  }
  return osDirectoryRemove(path.c_str()) && ok;
}

// '*' any run, '?' any one character.
bool WildMatch(const char *p, const char *s) {
  if (!*p) return !*s;
  if (*p == '*') return WildMatch(p + 1, s) || (*s && WildMatch(p, s + 1));
  return *s && (*p == '?' || *p == *s) && WildMatch(p + 1, s + 1);
}

void ListFiles(const std::string &dir, const std::string &filePattern, bool recursive, std::vector<std::string> &out) {
  osFIND_DATA data;
  intptr_t h = osFindFirst(dir.empty() ? "." : dir.c_str(), &data);
  if (!h) return;
  do {
    if (IsDots(data.name)) continue;
    std::string path = Join(dir, data.name);
    if (osFindIsDirectory(&data)) {
      if (recursive) ListFiles(path, filePattern, true, out);
    } else if (WildMatch(filePattern.c_str(), data.name)) {
      out.push_back(path);
    }
  } while (osFindNext(h, &data));
  osFindClose(h);
}

// Files matching a pattern: wildcards in the file-name part, and a "..."
// directory part that takes every sub-folder as well.
void ExpandPattern(const std::string &pattern, std::vector<std::string> &out) {
  size_t sep = pattern.find_last_of("/\\");
  std::string dir = sep == std::string::npos ? std::string() : pattern.substr(0, sep);
  std::string file = sep == std::string::npos ? pattern : pattern.substr(sep + 1);
  bool recursive = false;
  size_t dsep = dir.find_last_of("/\\");
  std::string last = dsep == std::string::npos ? dir : dir.substr(dsep + 1);
  if (last == "...") {
    recursive = true;
    dir = dsep == std::string::npos ? std::string() : dir.substr(0, dsep);
  }
  if (file.find_first_of("*?") == std::string::npos && !recursive) {
    if (osFileExists(pattern.c_str()) && !osIsDirectory(pattern.c_str())) out.push_back(pattern);
    return;
  }
  ListFiles(dir, file, recursive, out);
}

void ReportFolder(const char *format, const std::string &folder) {
  apLOG(apLOG_LEVEL_ERROR, "log", format, folder.c_str());
}

bool ReadCommon(const dsJSON &entry, int &maxBackups, std::string &suffix, std::string &error) {
  dsJSON m = entry.Get("maxBackups");
  if (m.GetKind() != dsJSON_INT) {
    error += "maxBackups must be defined and it must be an int";
    return false;
  }
  // Each start walks every number down to 1: a count from the file is kept
  // to what a person keeps, or a large one stalls the start-up for hours.
  // A count below one keeps no backups.
  if (m.GetInt() > apLOG_MAX_BACKUPS) {
    error += "maxBackups must be at most " + std::to_string(apLOG_MAX_BACKUPS);
    return false;
  }
  maxBackups = m.GetInt() < 0 ? 0 : static_cast<int>(m.GetInt());
  dsJSON s = entry.Get("suffix");
  if (s.GetKind() != dsJSON_STRING) {
    error += "suffix must be defined and it must be a string";
    return false;
  }
  suffix = StringOf(s);
  // The numbered names are base + suffix + n, joined after the path was
  // resolved: a separator in the suffix would move them (and the rotation's
  // erasing) into another folder.
  if (suffix.find_first_of("/\\") != std::string::npos) {
    error += "suffix must not hold a path separator";
    return false;
  }
  return true;
}

}  // namespace

std::string apLogNumberedName(const std::string &base, const std::string &suffix, int n) {
  return base + suffix + std::to_string(n);
}

void apLogRotateNumbered(const std::string &base, int maxBackups, const std::string &suffix) {
  for (int n = maxBackups - 1; n > 1; --n) {
    std::string older = apLogNumberedName(base, suffix, n);
    std::string newer = apLogNumberedName(base, suffix, n - 1);
    if (osFileExists(older.c_str())) RemoveTree(older);
    osFileRename(newer.c_str(), older.c_str());
  }
}

bool apLOG_BACKUP_SIMPLE::Load(const dsJSON &entry, std::string &error) {
  dsJSON s = entry.Get("src");
  if (s.GetKind() != dsJSON_STRING) {
    error += "src must be defined and it must be a string";
    return false;
  }
  src = apLogResolvePath(StringOf(s).c_str());
  return ReadCommon(entry, maxBackups, suffix, error);
}

void apLOG_BACKUP_SIMPLE::Run() {
  if (maxBackups <= 0) return;
  apLogRotateNumbered(src, maxBackups, suffix);
  std::string first = apLogNumberedName(src, suffix, 1);
  // With one or two backups the shift moves nothing, so number 1 is
  // replaced here; otherwise the rename would fail and the handler would
  // truncate the only copy of the last run's log.
  if (maxBackups <= 2 && osFileExists(src.c_str()) && osFileExists(first.c_str())) RemoveTree(first);
  osFileRename(src.c_str(), first.c_str());
}

bool apLOG_BACKUP_FOLDER::Load(const dsJSON &entry, std::string &error) {
  dsJSON s = entry.Get("src");
  switch (s.GetKind()) {
    case dsJSON_STRING: src.push_back(apLogResolvePath(StringOf(s).c_str())); break;
    case dsJSON_ARRAY:
      for (int32_t i = 0; i < s.Size(); ++i) {
        dsJSON e = s.At(i);
        if (e.GetKind() != dsJSON_STRING) {
          error += "src must be a string or array of strings";
          return false;
        }
        src.push_back(apLogResolvePath(StringOf(e).c_str()));
      }
      break;
    case dsJSON_UNDEFINED:
    case dsJSON_NULL: error += "src must be defined"; return false;
    default: error += "src must be a string or an array of strings"; return false;
  }
  if (!ReadCommon(entry, maxBackups, suffix, error)) return false;
  dsJSON b = entry.Get("backupPath");
  if (b.GetKind() != dsJSON_STRING) {
    error += "backupPath must be defined and it must be a string";
    return false;
  }
  backupPath = apLogResolvePath(StringOf(b).c_str());
  folder = apLogNumberedName(backupPath, suffix, 1);
  return true;
}

void apLOG_BACKUP_FOLDER::Run() {
  if (maxBackups <= 0) return;
  if (osFileExists(folder.c_str()) && !osIsDirectory(folder.c_str())) {
    ReportFolder("Can't prepare folder %s for backup. There is already file with that name", folder);
    return;
  }
  apLogRotateNumbered(backupPath, maxBackups, suffix);
  if (osFileExists(folder.c_str()) && !RemoveTree(folder)) {
    ReportFolder("Can't prepare folder %s for backup. Failed to erase old folder", folder);
    return;
  }
  if (!osCreateDirectoryTree(folder.c_str())) {
    ReportFolder("Can't prepare folder %s for backup. Failed to create folder.", folder);
    return;
  }
  std::vector<std::string> files;
  for (const std::string &pattern : src) ExpandPattern(pattern, files);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const std::string &f : files) {
    size_t sep = f.find_last_of("/\\");
    std::string name = sep == std::string::npos ? f : f.substr(sep + 1);
    osFileRename(f.c_str(), Join(folder, name.c_str()).c_str());
  }
}

apLOG_PLUGIN *apLogCreateBackupPlugin(const char *type) {
  if (!type) return nullptr;
  if (strcmp(type, "backup_simple") == 0) return new apLOG_BACKUP_SIMPLE;
  if (strcmp(type, "backup_folder") == 0) return new apLOG_BACKUP_FOLDER;
  return nullptr;
}
