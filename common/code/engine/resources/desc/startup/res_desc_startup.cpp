// Start-up registration of the resource descriptions, the ".resource"
// resolvers and the pack loaders.
#include "engine/resources/desc/startup/res_desc_startup.h"

#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/resources/desc/config/res_desc_cfg_vars.h"
#include "engine/resources/desc/family/res_desc_family.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/table/res_desc_table.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/res_resource_header.h"

// ---------------------------------------------------------------------------
// Resource system
// ---------------------------------------------------------------------------

resRESOURCE_SYSTEM::~resRESOURCE_SYSTEM() {
  for (resKIND_HANDLER *h : handlers_) delete h;
}

void resRESOURCE_SYSTEM::SetKindHandler(resKIND_HANDLER *handler) {
  for (resKIND_HANDLER *&h : handlers_) {
    if (std::strcmp(h->GetKind(), handler->GetKind()) == 0) {
      if (h != handler) delete h;
      h = handler;
      return;
    }
  }
  handlers_.Add(handler);
}

resKIND_HANDLER *resRESOURCE_SYSTEM::FindKindHandler(const char *kind) const {
  for (resKIND_HANDLER *h : handlers_) {
    if (std::strcmp(h->GetKind(), kind) == 0) return h;
  }
  return nullptr;
}

namespace {

void StringList(const dsJSON &value, dsARRAY<dsSTRING> &out) {
  out.Clear();
  if (value.IsNull() || value.GetKind() != dsJSON_ARRAY) return;
  for (int32_t i = 0; i < value.Size(); ++i) {
    dsJSON e = value.At(i);
    if (e.GetKind() == dsJSON_STRING) out.Add(e.GetString());
  }
}

int32_t ScopeKind(const dsSTRING &type) {
  if (type == "direct") return resSCOPE::DIRECT;
  if (type == "search-dir") return resSCOPE::SEARCH_DIR;
  if (type == "search-file") return resSCOPE::SEARCH_FILE;
  return resSCOPE::OTHER;
}

dsSTRING StringOf(const dsJSON &v) { return v.IsNull() || v.GetKind() != dsJSON_STRING ? dsSTRING() : v.GetString(); }

}  // namespace

int32_t resRESOURCE_SYSTEM::ApplyScopes(const dsJSON &scopes) {
  if (scopes.IsNull() || scopes.GetKind() != dsJSON_ARRAY) return 0;
  int32_t n = scopes.Size();
  for (int32_t i = 0; i < n; ++i) {
    dsJSON e = scopes.At(i);
    if (e.IsNull() || e.GetKind() != dsJSON_OBJECT) continue;
    dsARRAY<dsSTRING> paths;
    dsJSON path = e.Get("path");
    if (!path.IsNull() && path.GetKind() == dsJSON_ARRAY) StringList(path, paths);
    else paths.Add(StringOf(path));
    resSCOPE proto;
    proto.name = StringOf(e.Get("name"));
    proto.kind = ScopeKind(StringOf(e.Get("type")));
    StringList(e.Get("include_files"), proto.includeFiles);
    StringList(e.Get("exclude_files"), proto.excludeFiles);
    StringList(e.Get("exclude_dirs"), proto.excludeDirs);
    for (const dsSTRING &p : paths) {
      resSCOPE &s = scopes_.Add(proto);
      s.path = p;
      if (s.kind == resSCOPE::SEARCH_DIR) searchDirs_.Add(p);
      if (s.kind == resSCOPE::SEARCH_FILE) searchFiles_.Add(p);
    }
  }
  return n;
}

// ---------------------------------------------------------------------------
// Scene blobs
// ---------------------------------------------------------------------------

int32_t resLoadSceneBlob(const char *kind, const resSCENE_BLOB_REF &blob, resBLOB_FILE_RESOLVER resolveFile,
                         resSERVICE_SET *services) {
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  dsSTRING file = resolveFile ? resolveFile(blob) : blob.name;
  resRESOURCE header(kind, 0);
  int32_t result = registry.Load(header, nullptr, dsSTRING_REF(file), services);
  if (result != 0)
    apLOG(apLOG_LEVEL_CRITICAL, "res/loading", "Failed to load blob %s: %s", blob.name.CStr(),
          registry.GetLastErrorMessage().CStr());
  return result;
}

int32_t resRES_DESC_SCENE_HANDLER::LoadBlobs(const resSCENE_BLOBS &blobs, resSERVICE_SET *services) const {
  const struct {
    const char *kind;
    const resSCENE_BLOB_REF *blob;
    bool always;
  } order[] = {{"lg", &blobs.lg, true},
               {"lg_data", &blobs.lgData, false},
               {"class_list", &blobs.classList, true},
               {"cd_list", &blobs.cdList, true},
               {"dom_list", &blobs.domList, false}};
  int32_t failed = 0;
  for (const auto &o : order) {
    if (!o.always && o.blob->name.IsEmpty()) continue;
    if (resLoadSceneBlob(o.kind, *o.blob, resolveFile, services) != 0) ++failed;
  }
  return failed;
}

// ---------------------------------------------------------------------------
// Resolvers
// ---------------------------------------------------------------------------

namespace {

dsDESC *DefaultOf(dsPROP_DESC *record) {
  dsDESC *d = record ? record->GetDefault() : nullptr;
  if (d) d->AddRef();
  return d;
}

struct SUB_SEARCH {
  const char *name;
  resDESC_LIBRARY *library;
  dsDESC *found;
};

void FindSub(resDESC_REF &ref, void *context) {
  SUB_SEARCH *s = static_cast<SUB_SEARCH *>(context);
  if (s->found || ref.name != s->name) return;
  s->found = resResolveDescRef(ref, s->library);
  if (s->found) s->found->AddRef();
}

struct WALK {
  resDEPENDENCY_FILTER filter;
  void *context;
  resDESC_LIBRARY *library;
  dsARRAY<resDESC *> path;  // the descriptions being walked, root first
  int32_t visited;
};

void WalkRef(resDESC_REF &ref, void *context) {
  WALK *w = static_cast<WALK *>(context);
  resDESC *target = resResolveDescRef(ref, w->library);
  ++w->visited;
  if (!w->filter(ref, target, w->context) || !target) return;
  for (resDESC *p : w->path)
    if (p == target) return;  // a cycle: already being walked
  w->path.Add(target);
  target->ForEachSubResource(WalkRef, w);
  w->path.RemoveAt(w->path.Length() - 1);
}

}  // namespace

dsDESC *resResolveResourceDesc(resDESC_LIBRARY *library, const char *name) {
  if (!library) library = resGetResourceDescLibrary();
  dsPROP_DESC *record = library->FindBrand(name);
  if (!record) record = library->ResolveRegistered(name, true);
  return DefaultOf(record);
}

dsDESC *resResolveResourcePath(resDESC_LIBRARY *library, const char *path) {
  if (!library) library = resGetResourceDescLibrary();
  const char *split = nullptr;
  for (const char *p = std::strstr(path, "::"); p; p = std::strstr(p + 1, "::")) split = p;
  if (!split || split[2] == 0) {
    // No last component: the whole text names a record.
    dsSTRING whole(path, split ? static_cast<int32_t>(split - path) : -1);
    return resResolveResourceDesc(library, split ? whole.CStr() : path);
  }
  dsSTRING prefix(path, static_cast<int32_t>(split - path));
  dsDESC *parent = resResolveResourcePath(library, prefix.CStr());
  if (!parent) return nullptr;
  SUB_SEARCH search{split + 2, library, nullptr};
  if (parent->IsKindOf("res_desc")) static_cast<resDESC *>(parent)->ForEachSubResource(FindSub, &search);
  parent->Release();
  return search.found;
}

resDESC *resResolveDescRef(resDESC_REF &ref, resDESC_LIBRARY *library) {
  if (!ref.resolved && !ref.name.IsEmpty()) {
    dsDESC *d = resResolveResourceDesc(library, ref.name.CStr());
    if (d && d->IsKindOf("res_desc")) ref.resolved = static_cast<resDESC *>(d);
    if (d) d->Release();
  }
  return ref.resolved.Get();
}

int32_t resWalkDependencies(resDESC &root, resDEPENDENCY_FILTER filter, void *context, resDESC_LIBRARY *library) {
  if (!filter) return 0;
  WALK walk{filter, context, library, {}, 0};
  walk.path.Add(&root);
  root.ForEachSubResource(WalkRef, &walk);
  return walk.visited;
}

// ---------------------------------------------------------------------------
// Description files
// ---------------------------------------------------------------------------

namespace {
bool ReadText(apSTREAM &stream, dsSTRING &out);
}  // namespace

dsPROP_DESC *resDESC_FILE_REQUEST::Load() const {
  if (!library) return nullptr;
  dsSTRING text;
  if (data && !ReadText(*data, text)) return nullptr;
  psSECTION section;
  dsARRAY<dsSTRING> names;
  if (!text.IsEmpty() && !psParseAndReport(section, text, nullptr, names, nullptr)) return nullptr;
  if (section.IsNull()) section.Create();
  if (nameGiven) {
    dsPROP_DESC *record = library->FindBrand(name.CStr());
    if (!record) record = library->ResolveRegistered(name.CStr(), true);
    if (record && record->GetDefault()) record->GetDefault()->LoadPs(section);
    return record;
  }
  dsSTRING type;
  section.ReadString("__type", type);
  dsPROP_DESC *parent = type.IsEmpty() ? nullptr : library->FindBrand(type.CStr());
  return library->CreateBrandFromSection(name.CStr(), parent, &section, dsJSON());
}

// ---------------------------------------------------------------------------
// engineSharedInit's part
// ---------------------------------------------------------------------------

bool resRegisterBaseResDesc(apSERVICE_REGISTRY &services) {
  services.Put(new resRESOURCE_SYSTEM());
  resDESC_LIBRARY *library = resGetResourceDescLibrary();
  resRegisterDescClass(library, "res_desc", "null");
  library->pathResolver = resResolveResourceDesc;
  return true;
}

namespace {

const char *const kSharedInitSteps[] = {"grs_preset_base",        "res_desc",       "res_desc_cls",
                                        "res_desc_cls handler",   "res_desc_tpl",   "res_desc_scene",
                                        "res_desc_scene_inherit", "res_desc_scene_depends", nullptr};

}  // namespace

const char *const *resEngineSharedInitSteps() { return kSharedInitSteps; }

bool resEngineSharedInit(apSERVICE_REGISTRY &services) {
  resRegisterDescClass(grsGetPresetDescLibrary(), "grs_preset_base", "null");
  resRegisterBaseResDesc(services);
  resRegisterDescClass(resGetResourceDescLibrary(), "res_desc_cls", "res_desc");
  resRESOURCE_SYSTEM *system = services.Get<resRESOURCE_SYSTEM>();
  resEnsureDescClass("res_desc_cls");
  if (system) system->SetKindHandler(new resRES_DESC_CLS_HANDLER(system));
  // The scene records belong to the scene module, which registers them; this
  // resolves them in this order when it has.
  for (const char *type : {"res_desc_tpl", "res_desc_scene", "res_desc_scene_inherit", "res_desc_scene_depends"})
    resEnsureDescClass(type);
  return true;
}

// ---------------------------------------------------------------------------
// gsResInit
// ---------------------------------------------------------------------------

namespace {

const resSCRIPT_RUNTIME *g_script = nullptr;

bool ScriptMissing(const char *what, const char *path) {
  apLOG(apLOG_LEVEL_ERROR, "res/loading/lsa", "Can't load %s '%s': script runtime not available", what, path);
  return false;
}

}  // namespace

void resSetScriptRuntime(const resSCRIPT_RUNTIME *runtime) { g_script = runtime; }

bool gsResInit(apSERVICE_REGISTRY &services) {
  resRESOURCE_SYSTEM *system = services.Get<resRESOURCE_SYSTEM>();
  resGetResourceDescLibrary()->pathResolver = resResolveResourcePath;
  static const struct {
    const char *step;
    const char *type;
  } steps[] = {{"resKVLInit", "res_desc_kvl"},
               {"resClsKVLInit", "res_desc_cls_kvl"},
               {"resKVOInit", "res_desc_kvo"},
               {"resKVOLibInit", "res_desc_kvo_lib"}};
  for (const auto &s : steps) {
    resEnsureDescClass(s.type);
    if (g_script && g_script->initStep && !g_script->initStep(s.step)) {
      // Start-up cannot go on without the script resources: the caller stops.
      apLOG(apLOG_LEVEL_CRITICAL, "res/loading", "%s", s.step);
      return false;
    }
  }
  resEnsureDescClass("res_desc_scene");
  if (system) {
    system->SetKindHandler(new resRES_DESC_SCENE_HANDLER(system));
    system->ApplyScopes(apCfgVars::ResourceManager_Scopes.Get());
  }
  return true;
}

void gsResDone() {}

// ---------------------------------------------------------------------------
// Pack loaders
// ---------------------------------------------------------------------------

namespace {

// File name without folder; base name without extension; extension without dot.
void SplitPath(const char *path, dsSTRING &base, dsSTRING &extension) {
  const char *name = path;
  for (const char *p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  const char *dot = std::strrchr(name, '.');
  base = dot ? dsSTRING(name, static_cast<int32_t>(dot - name)) : dsSTRING(name);
  extension = dot ? dsSTRING(dot + 1) : dsSTRING();
}

bool ReadText(apSTREAM &stream, dsSTRING &out) {
  dsARRAY<uint8_t> bytes;
  if (!apStreamReadAllBytes(&stream, bytes)) return false;
  out = dsSTRING(reinterpret_cast<const char *>(bytes.Begin()), bytes.Length());
  return true;
}

bool ReleaseDataRefused() {
  return resCfgVars::Preload_usePaks.Get() && resCfgVars::Preload_useReleaseDscInPaks.Get();
}

const resPACK_LOADER_ENTRY kPackLoaders[] = {{"desc", resLoadDescFile},
                                              {"bindsc", resLoadBinaryDescFile},
                                              {"kvl_data", resLoadKvlDataFile},
                                              {"kvl", resLoadKvlSourceFile},
                                              {"kvl_vars", resLoadKvlVarsFile}};

}  // namespace

const resPACK_LOADER_ENTRY *resPackLoaders(int32_t *count) {
  if (count) *count = static_cast<int32_t>(sizeof(kPackLoaders) / sizeof(kPackLoaders[0]));
  return kPackLoaders;
}

int32_t resRegisterPackLoaders(resPACK_REGISTER_LOADER registrar) {
  if (!registrar) return 0;
  int32_t accepted = 0;
  for (const resPACK_LOADER_ENTRY &e : kPackLoaders) accepted += registrar(e.kind, e.loader) ? 1 : 0;
  return accepted;
}

bool resLoadDescFile(const char *path, apSTREAM &stream) {
  if (resCfgVars::Preload_useBinaryDesc.Get()) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/lsa", "Try load desc file '%s' in pack build", path);
    return false;
  }
  dsSTRING base, extension;
  SplitPath(path, base, extension);
  bool scriptBound = extension == "kvolib" || extension == "kvo" || extension == "cls" || extension == "prop";
  if (scriptBound) {
    if (!g_script || !g_script->loadScriptBrand) return ScriptMissing("script-bound description", path);
    return g_script->loadScriptBrand(base.CStr(), extension.CStr());
  }
  dsSTRING dotted = dsSTRING(".") + extension;
  dsNAMED_ITEM *manager = resFindManagerByExtension(resGetManagerRegistry(), dotted.CStr());
  resDESC_LIBRARY *library = dynamic_cast<resDESC_LIBRARY *>(manager);
  if (!library) return true;  // no library of that extension: not a description
  if (library->FindBrand(base.CStr())) return true;  // loaded already: not parsed again
  dsSTRING text;
  if (!ReadText(stream, text)) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/lsa", "Can't read desc file '%s'", path);
    return false;
  }
  psSECTION section;
  dsARRAY<dsSTRING> names;
  if (!psParseAndReport(section, text, nullptr, names, nullptr)) return false;
  return library->CreateBrandFromSource(base.CStr(), &section, dsJSON()) != nullptr;
}

bool resLoadBinaryDescFile(const char *path, apSTREAM &stream) {
  if (!resCfgVars::Preload_useBinaryDesc.Get()) return true;
  if (resBindscLoad(stream)) return true;
  apLOG(apLOG_LEVEL_CRITICAL, "res/loading/binary_desc_lsa", "binary descs loading failed, see logs (%s)", path);
  return false;
}

bool resLoadKvlDataFile(const char *path, apSTREAM &stream) {
  if (ReleaseDataRefused()) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/lsa", "Try load kvl data file '%s' in pack build", path);
    return false;
  }
  if (!g_script || !g_script->applyKvlData) return ScriptMissing("kvl data file", path);
  return g_script->applyKvlData(stream);
}

bool resLoadKvlSourceFile(const char *path, apSTREAM &stream) {
  if (resCfgVars::KVL_Loading_UseKVLBundle.Get()) return true;
  if (!g_script || !g_script->compileModule) return ScriptMissing("kvl module", path);
  dsSTRING base, extension;
  SplitPath(path, base, extension);
  dsARRAY<uint8_t> bytes;
  if (!apStreamReadAllBytes(&stream, bytes)) return false;
  return g_script->compileModule(base.CStr(), bytes.Begin(), bytes.Length());
}

bool resLoadKvlVarsFile(const char *path, apSTREAM &stream) {
  if (ReleaseDataRefused()) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/lsa", "Try load kvl vars file '%s' in pack build", path);
    return false;
  }
  if (!g_script || !g_script->mergeKvlVars) return ScriptMissing("kvl vars file", path);
  dsSTRING text;
  if (!ReadText(stream, text)) return false;
  psSECTION vars;
  dsARRAY<dsSTRING> names;
  if (!psParseAndReport(vars, text, nullptr, names, nullptr)) return false;
  return g_script->mergeKvlVars(vars);
}
