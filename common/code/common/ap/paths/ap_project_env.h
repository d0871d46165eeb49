// The project environment: the ".project" file found from the working folder,
// the project files it references (".subproject" in a referenced folder),
// their "-local" overrides, merged into one tree with "$default" sections
// expanded, location variables added and "$(path)" references substituted,
// then narrowed to the application's scope section.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

// The file operations the loader makes; tests give their own.
class apPROJECT_ENV_FILES {
public:
  virtual ~apPROJECT_ENV_FILES() = default;
  virtual dsSTRING GetCurrentDir() = 0;
  virtual bool Exists(const char *path) = 0;
  virtual bool IsDirectory(const char *path) = 0;
  // The whole file as text; false when it cannot be read.
  virtual bool ReadAll(const char *path, dsSTRING &text) = 0;
  // Where the upward search for ".project" stops (the user's home folder);
  // empty for no such limit.
  virtual dsSTRING GetSearchLimit() = 0;
};

// The process's own files, the search limited to $HOME.
apPROJECT_ENV_FILES *apProjectEnvDefaultFiles();

// A referenced file that does not exist: true skips the reference, false
// fails the load.
typedef bool (*apPROJECT_ENV_MISSING_FN)(const char *path, void *user);
// Every loaded file's tree (after its "-local" merge); returns the tree to use.
typedef dsJSON (*apPROJECT_ENV_POST_LOAD_FN)(const dsJSON &tree, void *user);

/*
  apPROJECT_ENV: one loader and, after a successful load, the application's
  scope section. The load order, the loaded trees and the reference names
  describe the last load. message holds the first failure; a load with a
  non-empty message has failed.
*/
class apPROJECT_ENV {
public:
  // Loading
  // projectPath: the ".project" file or its folder; empty finds it upward
  // from the current folder. extraRefs: an object of name -> path added to
  // the project's "references" object for names it does not hold.
  bool Load(const char *scope, const char *projectPath, apPROJECT_ENV_FILES *files, const dsJSON *extraRefs);
  void SetMissingReferenceCallback(apPROJECT_ENV_MISSING_FN fn, void *user);
  void SetPostLoadCallback(apPROJECT_ENV_POST_LOAD_FN fn, void *user);

  // Queries over the scope section ("/"-separated key paths)
  dsJSON GetValue(const char *keyPath) const;
  // Appends the value's text (a string) or every element's text (an array);
  // the number appended.
  int32_t GetStrings(const char *keyPath, dsARRAY<dsSTRING> &list) const;
  // Every text of GetStrings followed by ";".
  dsSTRING GetJoined(const char *keyPath) const;
  // The value's text with every "<name>" replaced by GetFirst(name), split at
  // ";" (a trailing ";" adds nothing).
  void GetList(const char *keyPath, dsARRAY<dsSTRING> &list) const;
  dsSTRING GetFirst(const char *keyPath) const;

  const dsJSON &GetEnv() const { return env; }
  const dsSTRING &GetMessage() const { return message; }
  const dsARRAY<dsSTRING> &GetLoadOrder() const { return loadOrder; }

  // Steps of the load, public for the tools that inspect projects
  dsJSON LoadFile(const char *path);
  bool LoadReferences(const dsSTRING &directory, const dsJSON &tree);
  bool CheckCollisions(const dsARRAY<dsSTRING> &paths);

private:
  int32_t FindLoaded(const dsSTRING &path) const;
  void GetListDepth(const char *keyPath, dsARRAY<dsSTRING> &list, int32_t depth) const;

  apPROJECT_ENV_FILES *files = nullptr;
  dsJSON env;
  // The loaded files: full path, tree and reference name at the same index,
  // in load order.
  dsARRAY<dsSTRING> loadOrder;
  dsARRAY<dsJSON> loadedTrees;
  dsARRAY<dsSTRING> referenceNames;
  apPROJECT_ENV_MISSING_FN missingFn = nullptr;
  void *missingUser = nullptr;
  apPROJECT_ENV_POST_LOAD_FN postLoadFn = nullptr;
  void *postLoadUser = nullptr;
  dsSTRING message;
};

// "$default" expansion over a tree (false and logged on misuse) and "$(path)"
// substitution against the tree's own root (false when a reference stays
// unresolved).
bool apProjectEnvApplyDefaults(dsJSON &tree);
bool apProjectEnvExpand(dsJSON &tree);

// Start-up: loads the process-wide environment once (true at once when one is
// loaded); a failure is logged and leaves no environment.
bool apProjectEnvLoad(const char *scope, const char *projectPath);
void apProjectEnvFree();
apPROJECT_ENV *apGetProjectEnv();
