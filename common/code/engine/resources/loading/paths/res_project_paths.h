// The project's folders and their aliases ("<ps>", "<textures>", ...), the
// folder plugins of the file-name search made from the configuration, the
// path context a load carries, and the naming of resources: a name turned
// into the file to open (a scene folder becomes its description file) and a
// file turned back into its canonical aliased name.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/fio/alias/res_alias_table.h"
#include "engine/resources/loading/registry/res_counted.h"

class fioZIP_PAK;
class fnmFOLDER_PLUGIN;
class fnmSEARCH;

/*
  resPROJECT_PATHS: one process-wide object, built empty on first use and
  filled once by Init during the engine's start-up, after the configuration
  is applied. Its aliases are the project set every load starts from. No
  lock: it changes during start-up, teardown and level loading only, and the
  search guards its own plugins.
*/
class resPROJECT_PATHS {
public:
  // The process-wide object; tests may build their own.
  static resPROJECT_PATHS &Get();

  // search: where the plugins register (null: the process-wide one).
  explicit resPROJECT_PATHS(fnmSEARCH *search = nullptr) : search_(search) {}
  ~resPROJECT_PATHS() { DestroyPlugins(); }
  resPROJECT_PATHS(const resPROJECT_PATHS &) = delete;
  resPROJECT_PATHS &operator=(const resPROJECT_PATHS &) = delete;

  // Reads the folders and the plugin list from the configuration, makes and
  // scans the plugins and adds the eleven project aliases. Does nothing when
  // it already ran.
  void Init();
  // Scans every owned plugin again (recursive, records kept).
  void RescanPlugins();
  // Takes the plugins out of the search and forgets them (their owner now
  // being whoever kept them); Init may run again.
  void UnregisterPlugins();
  // Takes the plugins out of the search and destroys them.
  void DestroyPlugins();

  resALIAS_TABLE aliases;
  dsSTRING project;          // "..\.."
  dsSTRING common;           // two folders above psCommon
  dsSTRING ps;               // Level.pathPS
  dsSTRING psCommon;         // Level.pathCommonPS
  dsSTRING textures;         // TexPath.Path
  dsSTRING database;         // Level.pathDB
  dsSTRING gfx;              // UI.GfxPath
  dsSTRING strings;          // Language.stringsPath
  dsSTRING video;            // CONFIG.PathToVIDEO
  dsSTRING resources;        // Level.pathResources
  dsSTRING resourcesCommon;  // Level.pathCommonResources
  bool initialised = false;
  dsARRAY<fnmFOLDER_PLUGIN *> plugins;

private:
  fnmSEARCH *Search() const;
  void CreatePlugins();

  fnmSEARCH *search_;
};

/*
  resPATH_CONTEXT: what a load knows about paths: a copy of the project
  aliases (a load may add its own "<scene>" without touching the project
  set), the package it works in and a few flags. A value type; it rides in a
  services set inside a resPATH_CONTEXT_SERVICE.
*/
class resPATH_CONTEXT {
public:
  // The default context: a copy of the project aliases, all flags false, no
  // package.
  resPATH_CONTEXT();
  ~resPATH_CONTEXT();
  resPATH_CONTEXT(const resPATH_CONTEXT &other);
  resPATH_CONTEXT &operator=(const resPATH_CONTEXT &other);

  // A missing file or a type without a loader is not an error.
  bool IgnoreMissing() const { return flags[0] != 0; }
  void SetIgnoreMissing(bool on) { flags[0] = on ? 1 : 0; }

  // The package the load works in (the pak loader reads its load list from
  // it), held counted; null by default.
  fioZIP_PAK *GetPak() const { return pak_; }
  void SetPak(fioZIP_PAK *pak);

  // flags[0] is ignoreMissing; the others belong to the loads that set them.
  uint8_t flags[4] = {};
  int64_t option = 0;  // set by the level loader
  resALIAS_TABLE aliases;
  dsSTRING texts[2];

private:
  fioZIP_PAK *pak_ = nullptr;
};

// The counted holder of a path context in a services set.
class resPATH_CONTEXT_SERVICE : public resCOUNTED {
public:
  resPATH_CONTEXT_SERVICE() = default;
  explicit resPATH_CONTEXT_SERVICE(const resPATH_CONTEXT &c) : context(c) {}
  resPATH_CONTEXT context;
};

class resSERVICE_SET;
// The context a services set carries, or null.
const resPATH_CONTEXT *resGetPathContext(const resSERVICE_SET *services);
// Puts a copy of context into the set; false when the set is full.
bool resSetPathContext(resSERVICE_SET &services, const resPATH_CONTEXT &context);

// Aliases
// Add, neither searchable nor every-plugin.
void resSetAlias(resALIAS_TABLE &table, const dsSTRING_REF &alias, const dsSTRING_REF &folder);
void resRemoveAlias(resALIAS_TABLE &table, const dsSTRING_REF &alias);
// Sets "<scene>" (kind "scn") or "<tpl>" (kind "tpl") to folder, or removes
// it when folder is empty. An empty kind is the folder's extension. The
// alias goes into other when given, else into table.
void resSetSceneAlias(resALIAS_TABLE &table, const dsSTRING_REF &folder, const dsSTRING_REF &kind,
                      resALIAS_TABLE *other = nullptr);

// Naming
// Resolve (table, or the project set when null) then normalisation. Empty
// when an aliased name leaves its folder or a search-form name names nothing.
dsSTRING resResolveAliases(const dsSTRING_REF &path, const resALIAS_TABLE *table, bool direct);
// The file to open for a resource name: a folder the search knows becomes
// its description file (Debug.DscFileName, or Debug.DscFileNameServer for a
// scene on a server, falling back to "debug.dsc").
dsSTRING resResolveForLoading(const dsSTRING_REF &path, const resALIAS_TABLE *table, bool direct);
// The canonical aliased name of a file path (lower case); a description file
// names its folder.
dsSTRING resMakeAliasedName(const dsSTRING_REF &path, const resALIAS_TABLE *table, bool keepFolders);
// The same for an aliased name, resolved against the project set first.
dsSTRING resMakeAliasedNameOf(const dsSTRING_REF &aliasedPath);

// A process-wide extra path (empty by default) that list builders append to
// their lists when it is set.
void resSetExtraPath(const dsSTRING_REF &text);
const dsSTRING &resGetExtraPath();

// Start-up of the engine's shared part, after the configuration is applied:
// registers the variables above, lets an open that misses on disk ask the
// file-name search for the stored spelling, and initialises the project
// paths (plugins scanned, aliases added). resProjectPathsShutdown destroys the
// plugins and removes the case lookup.
void resProjectPathsStartup();
void resProjectPathsShutdown();
