// The sandbox folder, its path mapping and the "sandbox.json" settings file.
#include "common/ap/paths/ap_sandbox_settings.h"

#include <cstdlib>
#include <cstring>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/os/ap_os_text.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_path_helpers.h"
#include "platform/fs/plat_fs_file.h"

namespace {

const char *kChannel = "ap/sandbox";
const char *kFileName = "sandbox.json";

struct SANDBOX_STATE {
  bool enabled = true;
  dsSTRING folderName = "Tovra/QDM";
  dsSTRING folder;  // the whole folder, when the start-up has computed one
  int32_t version = 0;
  dsSTRING configName;
};

SANDBOX_STATE &State() {
  // Lives for the whole run: log file resolvers may ask late in shutdown.
  static SANDBOX_STATE *state = new SANDBOX_STATE();
  return *state;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A name given on the command line must stay inside the application-data
// folder: one or more plain names joined by separators, each of them a safe
// name (so no drive, no root, no "." or ".." and no empty part).
bool IsContainedName(const char *name) {
  if (!name || !*name) return false;
  const char *p = name;
  for (;;) {
    const char *end = p;
    while (*end && !IsSeparator(*end)) ++end;
    if (!dsPathIsSafeName(dsSTRING(p, static_cast<int32_t>(end - p)).CStr())) return false;
    if (!*end) return true;
    p = end + 1;
  }
}

// The last part of a path, trailing separators ignored.
dsSTRING LastPart(const char *path) {
  size_t n = strlen(path);
  while (n > 0 && IsSeparator(path[n - 1])) --n;
  size_t start = n;
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return dsSTRING(path + start, static_cast<int32_t>(n - start));
}

dsSTRING ApplicationDataFolder() {
  const char *xdg = getenv("XDG_DATA_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (xdg && xdg[0] == '/') return dsSTRING(xdg);
  const char *home = getenv("HOME");
  dsSTRING folder(home && *home ? home : ".");
  folder += "/.local/share";
  return folder;
}

dsSTRING CurrentFolder() {
  char buffer[4096];
  if (!platFsGetCurrentDirectory(buffer, sizeof buffer)) return dsSTRING();
  return dsSTRING(buffer);
}

}  // namespace

bool apSandboxSetFolderName(const char *name) {
  if (!IsContainedName(name)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Sandbox folder name '%s' must stay inside the user's folder", name ? name : "");
    return false;
  }
  State().folderName = name;
  return true;
}

void apSandboxSetFolder(const char *folder) { State().folder = folder; }

dsSTRING apSandboxGetUserDataFolder() { return ApplicationDataFolder(); }

dsSTRING apSandboxGetFolder() {
  if (State().folder.NotEmpty()) return State().folder;
  dsSTRING folder = ApplicationDataFolder();
  folder += '/';
  folder += State().folderName;
  return folder;
}

void apSandboxSetEnabled(bool enabled) { State().enabled = enabled; }
bool apSandboxIsEnabled() { return State().enabled; }

dsSTRING apSandboxResolvePath(const dsSTRING_REF &path) {
  dsSTRING name(path);
  if (!State().enabled)
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Attempt to use sandbox when it is disabled for path '%s'", name.CStr());
  dsSTRING full = apSandboxGetFolder();
  full += '/';
  full += name;
  return full;
}

void apSandboxSetVersionSetting(int32_t version) { State().version = version; }
int32_t apSandboxGetVersionSetting() { return State().version; }
void apSandboxSetConfigName(const char *name) { State().configName = name; }

dsJSON apSandboxDefault() {
  return dsJSON::MakeObjectFrom({{"version", dsJSON::MakeInt(0)}, {"config", dsJSON::MakeString("")}});
}

dsJSON apSandboxLoad() {
  dsSTRING path = apSandboxResolvePath(kFileName);
  if (!osFileExists(path.CStr())) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "sandbox.json wasn't found");
    return apSandboxDefault();
  }
  dsSTRING text;
  apFILE_STREAM file;
  if (file.Open(path.CStr(), apSTREAM_READ)) file.ReadAll(text);
  file.Close();
  dsJSON_ERROR error;
  dsJSON doc = dsJSON::Parse(text.CStr(), &error);
  if (error.failed || doc.GetKind() != dsJSON_OBJECT) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Bad sandbox.json data");
    return apSandboxDefault();
  }
  if (doc.Get("version").GetKind() != dsJSON_INT) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Bad sandbox.json data. 'version' must be integer");
    doc.Set("version", dsJSON::MakeInt(0));
  }
  if (doc.Get("config").GetKind() != dsJSON_STRING) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Bad sandbox.json data. 'config' must be string");
    doc.Set("config", dsJSON::MakeString(""));
  }
  return doc;
}

void apSandboxSave() {
  dsSTRING config = CurrentFolder();
  config += '/';
  config += State().configName;
  // Folder and file names are bytes on this system; JSON text is UTF-8, and a
  // name that is not would leave "config" out of the file, which its reader
  // then reports as damaged at every start. Invalid bytes become U+FFFD.
  config = dsWideToUtf8(osAnsiToWide(config.CStr()));
  dsJSON doc = dsJSON::MakeObjectFrom(
      {{"version", dsJSON::MakeInt(State().version)}, {"config", dsJSON::MakeString(config.CStr())}});
  dsSTRING text;
  dsJSON::Dump(doc, text, false, 0);
  apFILE_STREAM file;
  if (!file.Open(apSandboxResolvePath(kFileName).CStr(), apSTREAM_WRITE)) return;
  file.Write(text.CStr(), text.Length());
  file.Close();
}

bool apSandboxErase(const char *path) {
  if (!path || !*path) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Refusing to erase the sandbox: empty path");
    return false;
  }
  // A sandbox is always one named folder inside its root. A path whose last
  // part is not such a name ("/", "C:\\", "x/..", "x/.") names a root or
  // the folder above: emptying it would take other programs' data with it.
  if (!dsPathIsSafeName(LastPart(path).CStr())) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Refusing to erase the sandbox at root path '%s'", path);
    return false;
  }
  if (osIsSymbolicLink(path)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Refusing to erase the sandbox '%s': it is a link to another folder", path);
    return false;
  }
  // osEraseDirectory removes links as entries and never descends into them.
  return osEraseDirectory(path, nullptr, nullptr, true);
}

bool apSandboxPrepare() {
  bool present = osFileExists(apSandboxResolvePath(kFileName).CStr());
  dsJSON doc = apSandboxLoad();
  dsSTRING folder = apSandboxGetFolder();
  bool ok = true;
  if (doc.Get("version").GetInt() != State().version) {
    ok = apSandboxErase(folder.CStr());
  } else if (present) {
    return true;
  }
  // A missing file is written without erasing: the folder may hold the
  // user's data from before the file existed.
  osCreateDirectoryTree(folder.CStr());
  apSandboxSave();
  return ok;
}
