// Sandbox start-up and the sandbox profile storage.
#include "common/ap/paths/ap_sandbox.h"

#include <cstring>

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/config/ap_yaml.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_path_helpers.h"
#include "platform/fs/plat_fs_file.h"

namespace {

const char *kChannel = "ap/sandbox";
const char *kStorageChannel = "cfg/profile_storages/sandbox";

dsSTRING &NameOverride() {
  static dsSTRING *name = new dsSTRING();
  return *name;
}

dsSTRING CurrentFolder() {
  char buffer[4096];
  return platFsGetCurrentDirectory(buffer, sizeof(buffer)) ? dsSTRING(buffer) : dsSTRING();
}

apCFG_STORAGE *MakeSandboxStorage() { return new apSANDBOX_PROFILE_STORAGE(); }

}  // namespace

bool apSandboxSetName(const char *name) {
  if (!dsPathIsSafeName(name)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Sandbox name '%s' refused: it must be one folder name inside the sandbox root",
          name ? name : "");
    return false;
  }
  NameOverride() = name;
  return true;
}

const dsSTRING &apSandboxGetNameOverride() { return NameOverride(); }

void apSandboxClearName() { NameOverride().Clear(); }

bool apSandboxInit(const char *configName) {
  dsSTRING root = apCfgVars::sandbox_rootPath.Get();
  if (root.Find("<user>") >= 0) root.Replace("<user>", apSandboxGetUserDataFolder().CStr());
  // A drive letter or a leading separator makes the root absolute.
  bool absolute = dsPathHasDrive(root) || (root.NotEmpty() && (root[0] == '/' || root[0] == '\\'));
  if (!absolute) root = dsPathJoin4(CurrentFolder().CStr(), root.CStr());
  const dsSTRING &name = NameOverride().NotEmpty() ? NameOverride() : apCfgVars::sandbox_name.Get();
  // The configured name is checked like the command-line one: "" or "."
  // would make the root itself the sandbox (and a version change would then
  // empty the user's whole data folder), ".." or a path would leave the root.
  // Nothing is created or erased for such a name, and the start-up fails
  // rather than guess another folder.
  if (!dsPathIsSafeName(name.CStr())) {
    apLOG(apLOG_LEVEL_ERROR, kChannel,
          "Sandbox name '%s' refused: it must be one folder name inside the sandbox root '%s'", name.CStr(),
          root.CStr());
    return false;
  }
  // Normalised with this platform's separator, so the folder reads as a path.
  dsSTRING folder = dsPathConvertSeparators(dsPathNormalize(dsPathJoin4(root.CStr(), name.CStr())), '/');
  apSandboxSetFolder(folder.CStr());
  apCfgSetDefaultStorageFactory(MakeSandboxStorage);
  if (apCfgVars::sandbox_disable.Get()) {
    apSandboxSetEnabled(false);
    return true;
  }
  apSandboxSetEnabled(true);
  if (!osCreateDirectoryTree(folder.CStr())) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Cannot create the sandbox folder '%s'", folder.CStr());
    return false;
  }
  apSandboxSetVersionSetting(apCfgVars::sandbox_version.Get());
  apSandboxSetConfigName(configName ? configName : "game.cfg");
  // The folder is emptied only when it carries our own "sandbox.json" with
  // another version: a folder without it may hold anything of the user's, so
  // a first run only stamps it.
  dsSTRING stamp = apSandboxResolvePath("sandbox.json");
  bool ok = true;
  if (osFileExists(stamp.CStr())) {
    ok = apSandboxPrepare();
  } else {
    apSandboxLoad();  // reports the missing file
  }
  // Stamped on every start, so "config" names the configuration now in use.
  osFileDelete(stamp.CStr());
  apSandboxSave();
  if (!osFileExists(stamp.CStr())) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Cannot write '%s'", stamp.CStr());
    return false;
  }
  return ok;
}

dsSTRING apSandboxGetConfigFolder() { return dsPathJoin4(apSandboxGetFolder().CStr(), "config"); }

dsSTRING apSANDBOX_PROFILE_STORAGE::FileName(const char *section) {
  // Section names come from the configuration's save maps: only a plain
  // name may become a file of the "config" folder.
  if (!dsPathIsSafeName(section)) return dsSTRING();
  return dsPathMake(apSandboxGetConfigFolder(), section, "cfg", true);
}

static bool CheckSectionName(const char *section) {
  if (dsPathIsSafeName(section)) return true;
  apLOG(apLOG_LEVEL_ERROR, kStorageChannel, "Section name '%s' refused: it must be one file name inside '%s'",
        section ? section : "", apSandboxGetConfigFolder().CStr());
  return false;
}

dsJSON apSANDBOX_PROFILE_STORAGE::Read(const char *section) {
  apLOG(apLOG_LEVEL_MESSAGE, kStorageChannel, "Read request for '%s' received", section ? section : "");
  if (!CheckSectionName(section)) return dsJSON();
  dsSTRING path = FileName(section);
  if (!osFileExists(path.CStr())) {
    apLOG(apLOG_LEVEL_WARNING, kStorageChannel, "Failed to load '%s' from storage", section);
    return dsJSON();
  }
  dsSTRING error;
  dsJSON value = dsYamlLoadFile(path.CStr(), error);
  if (value.IsNull()) {
    apLOG(apLOG_LEVEL_ERROR, kStorageChannel, "Stored '%s' cannot be read: %s", section, error.CStr());
  }
  return value;
}

bool apSANDBOX_PROFILE_STORAGE::Write(const char *section, const dsJSON &value) {
  apLOG(apLOG_LEVEL_MESSAGE, kStorageChannel, "Write request for '%s' received", section ? section : "");
  if (!CheckSectionName(section)) return false;
  osCreateDirectoryTree(apSandboxGetConfigFolder().CStr());
  dsSTRING path = FileName(section);
  if (value.IsNull() || value.GetKind() == dsJSON_NULL) {
    if (osFileExists(path.CStr())) osFileDelete(path.CStr());
    apLOG(apLOG_LEVEL_MESSAGE, kStorageChannel, "Removed '%s' from storage ", section);
    return true;
  }
  dsSTRING text;
  dsJSON::Dump(value, text, true, 3);
  if (!apFileWriteAllText(path.CStr(), text)) {
    apLOG(apLOG_LEVEL_ERROR, kStorageChannel, "Failed to save '%s' to storage", section);
    return false;
  }
  apLOG(apLOG_LEVEL_MESSAGE, kStorageChannel, "Saved '%s' to storage (%d bytes)", section, text.Length());
  return true;
}
