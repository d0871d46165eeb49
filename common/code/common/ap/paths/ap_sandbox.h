// Sandbox start-up and sandbox profile storage: where the per-user folder is
// (root and name from the configuration, the name optionally from the command
// line), its preparation at start-up, and the store of saved configuration
// sections as files of its "config" folder. The folder itself, its path
// mapping and "sandbox.json" live in ap_sandbox_settings.
#pragma once

#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/config/ap_cfg_storage.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"

// The sandbox name from the command line ("-sandbox", "-sbx", "-cfg_profile").
// It must be one safe folder name (dsPathIsSafeName), so the sandbox can
// never leave its root: an empty name, a separator, a drive colon, a control
// character, "." or ".." is refused (logged, false) and the previous override
// stays.
bool apSandboxSetName(const char *name);
const dsSTRING &apSandboxGetNameOverride();
// Drops the override: the configured "sandbox.name" applies again.
void apSandboxClearName();

// Computes the sandbox folder from "sandbox.rootPath" ("<user>" is the user's
// application-data folder; a relative root is taken under the current
// folder) and the name, then, unless "sandbox.disable" is set, creates it,
// empties it when its "sandbox.json" records another version, and writes
// "sandbox.json" for configName. Installs the profile storage as the
// configuration's default storage. False when preparing the folder failed,
// and (logged, with nothing created or erased) when the configured
// "sandbox.name" is not one safe folder name.
bool apSandboxInit(const char *configName);

// The sandbox folder joined with "config".
dsSTRING apSandboxGetConfigFolder();

/*
  apSANDBOX_PROFILE_STORAGE: each saved section is "<section>.cfg" (any
  extension of the section name replaced) in the sandbox's "config" folder,
  as indented JSON. Nothing is cached: every call goes to the file. Section
  names come from the configuration's save maps, so a name that is not one
  safe file name is refused (logged; Read gives null, Write false) and
  FileName gives an empty text for it.
*/
class apSANDBOX_PROFILE_STORAGE : public apCFG_STORAGE {
public:
  // A null handle when the section has no file or its file does not parse
  // (reported).
  dsJSON Read(const char *section);
  // A null or JSON-null value removes the file. False (reported) when the
  // file could not be written.
  bool Write(const char *section, const dsJSON &value);

  void Load(dsJSON &out, const char *key) override { out = Read(key); }
  void Save(const char *key, const dsJSON &document, bool) override { Write(key, document); }

  static dsSTRING FileName(const char *section);
};
