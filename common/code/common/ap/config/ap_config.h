// The configuration registry: the one configuration tree (a dsJSON document),
// the table of registered variables and the cfg_header record, with reads and
// writes by dotted path ("CONFIG.Threads.EngineAffinityMask").
//
// Which value wins. Every layer below overrides the ones above it; apInit runs
// them in this order, so the order of its steps is this list:
//   1. The compiled-in default of each variable (ap_cfg_engine_vars.cpp and
//      the variables of other modules). It is used only where the document
//      has no value at the variable's path; the first apply then writes it
//      into the tree, so the tree holds a value for every variable.
//   2. The configuration document of the component "game.cfg": the client's
//      document embedded in the program (data/config/client.json, packed at
//      build time) unless the program registered a component of its own
//      before start-up (a dedicated server registers the server's document;
//      a file source reads "game.retail.cfg" instead when that file exists
//      and resolves platform-tagged keys). Where the document and a
//      compiled-in default disagree, the document's value is what the
//      program sees.
//   3. The user's saved sections from the sandbox's "config" folder (the
//      sections named by cfg_header.saveMap), each only when it carries the
//      document's cfg_header.version. The sandbox's "sandbox.json" holds no
//      configuration values.
//   4. The start-up options of the command line ("fulldump", "level",
//      "editor", "benchmark", a store launcher's arguments...).
//   5. The start-up console lines of the command line ("-startup" with "set",
//      "exec" of .concfg scripts, commands), run after the project
//      environment is loaded.
//   6. After start-up: autoexec console scripts and every set made at run
//      time (console, scripts), each the newest word on its path.
// The logger starts last, from the "Log" section of the merged tree.
#pragma once

#include <cstdint>

#include "common/ap/config/ap_cfg_header.h"
#include "common/ap/config/ap_cfg_storage.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apCFG_VAR;

constexpr int32_t apCFG_MAX_VARS = 1024;        // variables the registry can hold
constexpr int32_t apCFG_MAX_PATH_PIECES = 32;   // pieces of a dotted path

/*
 * apCONFIG
 *
 * Exists once, created by the first variable's registration (or the first
 * apply) and destroyed by apCfgShutdown. The tree is the master copy of every
 * value; variables cache typed copies and re-read them on every apply and on
 * every set at a path that prefixes their name. Main thread only.
 */
class apCONFIG {
public:
  apCONFIG();
  ~apCONFIG();
  apCONFIG(const apCONFIG &) = delete;
  apCONFIG &operator=(const apCONFIG &) = delete;

  // Setting values by path: the parent must exist; matching variables re-read;
  // the path leaves the console-set list in every case. False when the value
  // could not be set.
  bool SetBool(const char *path, bool value);
  bool SetInt(const char *path, int32_t value);
  bool SetInt64(const char *path, int64_t value);
  bool SetFloat(const char *path, float value);
  bool SetString(const char *path, const char *value);
  // The given value itself is set (shared, not copied).
  bool SetJson(const char *path, const dsJSON &value);
  bool SetStringArray(const char *path, const dsARRAY<dsSTRING> &values);

  // Applying: installs document as the tree (shared), fills absent paths with
  // the variables' defaults, lets every variable read, rebuilds the header.
  void ApplyTree(const dsJSON &document, const char *name, apCFG_STORAGE *storage);

  // Registration (used by apCFG_VAR)
  bool AddVar(apCFG_VAR *var);
  void RemoveVar(apCFG_VAR *var);

  dsJSON tree;
  apCFG_VAR *vars[apCFG_MAX_VARS];
  int32_t count = 0;
  bool notApplied = true;
  apCFG_HEADER header;
  int32_t cfgVersion = 0;
  dsSTRING configName;

private:
  bool SetValue(const char *path, dsJSON value);
};

// Registry access
apCONFIG *apGetConfig();
// Creates the registry when it does not exist yet.
apCONFIG *apGetOrCreateConfig();
apCFG_VAR *const *apGetConfigVars();
// Destroys the registry; variables keep their last values.
void apCfgShutdown();

// Dotted paths: split at ".", empty pieces dropped, pieces trimmed. False (and
// reported) for a path of more than apCFG_MAX_PATH_PIECES pieces.
bool apCfgSplitPath(const char *path, dsARRAY<dsSTRING> &pieces);

// Reading the tree by path
// The value, or an empty handle (reported) when a piece is missing; a path
// without pieces gives the whole tree.
dsJSON apCfgGetValue(const apCONFIG *config, const char *path);
bool apCfgTryGetValue(const apCONFIG *config, const char *path, dsJSON &out);
bool apCfgHasValue(const apCONFIG *config, const char *path);
// The object holding the path's last piece, and that piece; creates nothing.
void apCfgFindParent(const apCONFIG *config, const char *path, dsJSON &parent, dsSTRING &key);
// As apCfgFindParent, creating missing intermediate objects.
bool apCfgMakeParent(apCONFIG *config, const char *path, dsJSON &parent, dsSTRING &key);

// Setting by section and key ("section.key")
void apCfgSetIntValue(const char *section, const char *key, int32_t value);
void apCfgSetBoolValue(const char *section, const char *key, bool value);
void apCfgSetFloatValue(const char *section, const char *key, float value);
void apCfgSetStringValue(const char *section, const char *key, const char *value);

// Applying and re-reading
bool apCfgApplyJson(const dsJSON &document, const char *name, apCFG_STORAGE *storage);
void apCfgVarsApply();
void apCfgReloadVars(const char *pattern);
void apCfgVarsCheckTree();
void apCfgVarsRefresh();

// Secrets: the store launcher's login values live under "EpicLoginConfig".
// They are never logged, saved, dumped or shown; console and script readers
// ask here before showing a value.
bool apCfgIsSecretPath(const char *path);
// Removes every secret member from document (whose root is the tree's root).
void apCfgStripSecrets(dsJSON &document);
