// The project paths: folders and aliases from the configuration, the cached
// folder plugins of the file-name search, path contexts, and the naming of
// resource files. Names come from data: aliased names stay inside their
// alias's folder (the alias table refuses the rest) and the description file
// names joined to scene folders must be plain file names.
#include "engine/resources/loading/paths/res_project_paths.h"

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ds/ds_path_helpers.h"
#include "engine/fio/fs/fio_filesystem_os.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/search/fnm_folder_plugin.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/fio/search/fnm_tpl_folder_filter.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/registry/res_service_set.h"

namespace {

const char kChannel[] = "res/loading";
const char kDefaultDscFileName[] = "debug.dsc";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void RemoveTrailingSeparator(dsSTRING &path) {
  if (path.NotEmpty() && IsSeparator(path.Last())) path.SetLength(path.Length() - 1, 0);
}

// The path up to and including its last separator; empty when it has none.
dsSTRING FolderPart(const dsSTRING &path) {
  for (int32_t i = path.Length() - 1; i >= 0; --i)
    if (IsSeparator(path[i])) return dsSTRING(path.CStr(), i + 1);
  return dsSTRING();
}

// The text after the last separator.
dsSTRING FileNamePart(const dsSTRING &path) {
  for (int32_t i = path.Length() - 1; i >= 0; --i)
    if (IsSeparator(path[i])) return dsSTRING(path.CStr() + i + 1, path.Length() - i - 1);
  return path;
}

// The text after the last '.' of the file name; empty when it has none.
dsSTRING ExtensionOf(const dsSTRING &path) {
  for (int32_t i = path.Length() - 1; i >= 0 && !IsSeparator(path[i]); --i)
    if (path[i] == '.') return dsSTRING(path.CStr() + i + 1, path.Length() - i - 1);
  return dsSTRING();
}

// A configured folder: normalised, one trailing separator removed.
dsSTRING ConfiguredFolder(const dsSTRING &value) {
  dsSTRING folder = dsPathNormalize(value);
  RemoveTrailingSeparator(folder);
  return folder;
}

// A description file name from the configuration, used only when it names a
// file inside the folder it is joined to.
dsSTRING DscFileName(const dsSTRING &configured) {
  if (configured.IsEmpty()) return dsSTRING(kDefaultDscFileName);
  if (!dsPathIsSafeName(configured.CStr())) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Description file name '%s' is not a plain file name; using '%s'",
          configured.CStr(), kDefaultDscFileName);
    return dsSTRING(kDefaultDscFileName);
  }
  return configured;
}

dsSTRING g_extraPath;

}  // namespace

// ---------------------------------------------------------------------------
// resPROJECT_PATHS
// ---------------------------------------------------------------------------

resPROJECT_PATHS &resPROJECT_PATHS::Get() {
  static volatile int32_t s_state;
  static resPROJECT_PATHS *s_paths;
  if (apOnceBegin(&s_state)) {
    // Kept to the end of the process: the search it registers with is too.
    s_paths = new resPROJECT_PATHS;
    apOnceEnd(&s_state);
  }
  return *s_paths;
}

fnmSEARCH *resPROJECT_PATHS::Search() const { return search_ ? search_ : fnmGetSearch(); }

void resPROJECT_PATHS::CreatePlugins() {
  const dsJSON &list = resLoadingCfgVars::fileSearch_cachedFsPlugins.Get();
  if (list.IsNull()) return;
  if (list.GetKind() != dsJSON_ARRAY) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "fileSearch.cachedFsPlugins is not an array: no folder plugins");
    return;
  }
  dsSTRING sandbox = apSandboxGetFolder();
  for (int32_t i = 0; i < list.Size(); ++i) {
    dsJSON entry = list.At(i);
    dsJSON type = entry.GetKind() == dsJSON_OBJECT ? entry.Get("type") : dsJSON();
    dsJSON paths = entry.GetKind() == dsJSON_OBJECT ? entry.Get("paths") : dsJSON();
    if (type.GetKind() != dsJSON_STRING || (!paths.IsNull() && paths.GetKind() != dsJSON_ARRAY)) {
      apLOG(apLOG_LEVEL_ERROR, kChannel, "fileSearch.cachedFsPlugins[%d] is not {\"type\", \"paths\"}: skipped", i);
      continue;
    }
    // Any type but the two known ones makes no plugin, and that is not an
    // error: the list is shared with tools that know more types.
    fnmFOLDER_PLUGIN *plugin = fnmCreateFolderPluginOfType(type.GetString().GetRef());
    if (!plugin) continue;
    dsARRAY<dsSTRING> roots;
    for (int32_t p = 0; !paths.IsNull() && p < paths.Size(); ++p) {
      dsJSON value = paths.At(p);
      if (value.GetKind() != dsJSON_STRING) continue;
      dsSTRING root = value.GetString();
      root.Replace(dsSTRING_REF("<sandbox>"), sandbox.CStr());
      roots.Add(root);
    }
    plugins.Add(plugin);
    Search()->Register(plugin, fnmFolderPluginPriority());
    plugin->SetRootsAndScan(roots, true, false, Search());
  }
}

void resPROJECT_PATHS::Init() {
  if (initialised) return;
  CreatePlugins();

  ps = ConfiguredFolder(apCfgVars::Level_pathPS.Get());
  psCommon = ConfiguredFolder(apCfgVars::Level_pathCommonPS.Get());
  database = ConfiguredFolder(resLoadingCfgVars::Level_pathDB.Get());
  textures = ConfiguredFolder(resLoadingCfgVars::TexPath_Path.Get());
  gfx = ConfiguredFolder(resLoadingCfgVars::UI_GfxPath.Get());
  strings = ConfiguredFolder(apCfgVars::Language_stringsPath.Get());
  video = ConfiguredFolder(apCfgVars::CONFIG_PathToVIDEO.Get());
  project = "..\\..";
  common = FolderPart(psCommon);
  RemoveTrailingSeparator(common);
  common = FolderPart(common);
  RemoveTrailingSeparator(common);
  resources = dsPathNormalize(resLoadingCfgVars::Level_pathResources.Get());
  resourcesCommon = dsPathNormalize(resLoadingCfgVars::Level_pathCommonResources.Get());

  aliases.Add("common", common, false, false);
  aliases.Add("project", project, false, false);
  aliases.Add("ps", ps, true, false);
  aliases.Add("ps_common", psCommon, true, false);
  aliases.Add("textures", textures, true, false);
  aliases.Add("database", database, true, true);
  aliases.Add("gfx", gfx, true, false);
  aliases.Add("strings", strings, true, false);
  aliases.Add("video", video, true, false);
  aliases.Add("resources", resources, false, false);
  aliases.Add("resources_common", resourcesCommon, false, false);
  initialised = true;
}

void resPROJECT_PATHS::RescanPlugins() {
  for (fnmFOLDER_PLUGIN *plugin : plugins) Search()->Rescan(plugin, true, false);
}

void resPROJECT_PATHS::UnregisterPlugins() {
  for (fnmFOLDER_PLUGIN *plugin : plugins) Search()->Unregister(plugin);
  plugins.Clear();
  initialised = false;
}

void resPROJECT_PATHS::DestroyPlugins() {
  for (fnmFOLDER_PLUGIN *plugin : plugins) {
    Search()->Unregister(plugin);
    delete plugin;
  }
  plugins.Clear();
}

// ---------------------------------------------------------------------------
// Path contexts
// ---------------------------------------------------------------------------

resPATH_CONTEXT::resPATH_CONTEXT() : aliases(resPROJECT_PATHS::Get().aliases) {}

resPATH_CONTEXT::~resPATH_CONTEXT() {
  if (pak_) pak_->Release();
}

resPATH_CONTEXT::resPATH_CONTEXT(const resPATH_CONTEXT &other)
    : option(other.option), aliases(other.aliases), pak_(other.pak_) {
  for (int32_t i = 0; i < 4; ++i) flags[i] = other.flags[i];
  texts[0] = other.texts[0];
  texts[1] = other.texts[1];
  if (pak_) pak_->AddRef();
}

void resPATH_CONTEXT::SetPak(fioZIP_PAK *pak) { resAssignCounted(pak_, pak); }

resPATH_CONTEXT &resPATH_CONTEXT::operator=(const resPATH_CONTEXT &other) {
  if (this == &other) return *this;
  for (int32_t i = 0; i < 4; ++i) flags[i] = other.flags[i];
  option = other.option;
  aliases = other.aliases;
  texts[0] = other.texts[0];
  texts[1] = other.texts[1];
  SetPak(other.pak_);
  return *this;
}

const resPATH_CONTEXT *resGetPathContext(const resSERVICE_SET *services) {
  if (!services) return nullptr;
  const resPATH_CONTEXT_SERVICE *service = services->Get<resPATH_CONTEXT_SERVICE>();
  return service ? &service->context : nullptr;
}

bool resSetPathContext(resSERVICE_SET &services, const resPATH_CONTEXT &context) {
  resPATH_CONTEXT_SERVICE *service = new resPATH_CONTEXT_SERVICE(context);
  bool set = services.Set(service);
  service->Release();
  return set;
}

// ---------------------------------------------------------------------------
// Aliases
// ---------------------------------------------------------------------------

void resSetAlias(resALIAS_TABLE &table, const dsSTRING_REF &alias, const dsSTRING_REF &folder) {
  table.Add(alias, folder, false, false);
}

void resRemoveAlias(resALIAS_TABLE &table, const dsSTRING_REF &alias) { table.Remove(alias); }

void resSetSceneAlias(resALIAS_TABLE &table, const dsSTRING_REF &folder, const dsSTRING_REF &kind,
                      resALIAS_TABLE *other) {
  dsSTRING path(folder);
  RemoveTrailingSeparator(path);
  dsSTRING kindText = kind.Length() > 0 ? dsSTRING(kind) : ExtensionOf(path);
  const char *alias = kindText == "scn" ? "scene" : kindText == "tpl" ? "tpl" : "";
  resALIAS_TABLE &target = other ? *other : table;
  if (path.NotEmpty())
    target.Add(alias, path, false, false);
  else
    target.Remove(alias);
}

// ---------------------------------------------------------------------------
// Naming
// ---------------------------------------------------------------------------

dsSTRING resResolveAliases(const dsSTRING_REF &path, const resALIAS_TABLE *table, bool direct) {
  const resALIAS_TABLE &aliases = table ? *table : resPROJECT_PATHS::Get().aliases;
  dsSTRING resolved = aliases.Resolve(path, direct);
  return resolved.IsEmpty() ? resolved : dsPathNormalize(resolved);
}

dsSTRING resResolveForLoading(const dsSTRING_REF &path, const resALIAS_TABLE *table, bool direct) {
  dsSTRING resolved = resResolveAliases(path, table, direct);
  if (resolved.IsEmpty() || !fnmFolderExists(resolved)) return resolved;
  dsSTRING requested(path);
  bool scene = requested.EndsWith(dsSTRING_REF(".scn")) || requested == "<scene>";
  bool server = apCfgVars::Multiplayer_IsDedicatedServer.Get() || apCfgVars::Multiplayer_IsServerScene.Get();
  dsSTRING name = DscFileName(scene && server ? apCfgVars::Debug_DscFileNameServer.Get()
                                              : apCfgVars::Debug_DscFileName.Get());
  dsSTRING joined = dsPathCombine(resolved, name);
  if (fnmFileExists(joined)) return joined;
  return dsPathCombine(resolved, dsSTRING_REF(kDefaultDscFileName));
}

dsSTRING resMakeAliasedName(const dsSTRING_REF &path, const resALIAS_TABLE *table, bool keepFolders) {
  dsSTRING lower = dsPathNormalize(path);
  lower.MakeLower();
  dsSTRING dscName = DscFileName(apCfgVars::Debug_DscFileName.Get());
  dscName.MakeLower();
  if (FileNamePart(lower) == dscName) {
    lower = FolderPart(lower);
    RemoveTrailingSeparator(lower);
  }
  dsSTRING extension = ExtensionOf(lower);
  if (extension == "kvl" || extension == "kvc" || extension == "qvxprs" || extension == "pct" ||
      lower.Find(dsSTRING_REF("ps\\presets\\")) >= 0)
    keepFolders = true;
  const resALIAS_TABLE &aliases = table ? *table : resPROJECT_PATHS::Get().aliases;
  return aliases.Unresolve(lower, keepFolders);
}

dsSTRING resMakeAliasedNameOf(const dsSTRING_REF &aliasedPath) {
  dsSTRING resolved = resResolveAliases(aliasedPath, nullptr, false);
  return resMakeAliasedName(resolved, nullptr, false);
}

void resSetExtraPath(const dsSTRING_REF &text) { g_extraPath = dsSTRING(text); }
const dsSTRING &resGetExtraPath() { return g_extraPath; }

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

void resProjectPathsStartup() {
  resLoadingRegisterCfgVars();
  // Data names files in any case; on a case-sensitive disk an open that
  // misses asks the search, which stored each name as the disk spells it.
  fioSetMissingPathResolver(fnmResolveCase);
  resPROJECT_PATHS::Get().Init();
}

void resProjectPathsShutdown() {
  resPROJECT_PATHS::Get().DestroyPlugins();
  resPROJECT_PATHS::Get().initialised = false;
  fioMISSING_PATH_RESOLVER previous = fioSetMissingPathResolver(nullptr);
  // Someone installed another lookup after ours: leave theirs in place.
  if (previous != fnmResolveCase) fioSetMissingPathResolver(previous);
}
