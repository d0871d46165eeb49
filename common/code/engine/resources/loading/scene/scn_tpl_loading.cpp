// Template loading. The object tree comes from a file: walks over it are
// iterative and visit each object once, so a deep tree or a parent cycle
// cannot overflow the stack or loop.
#include "engine/resources/loading/scene/scn_tpl_loading.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_resource_header.h"
#include "engine/resources/loading/scene/scn_chunk_files.h"
#include "engine/resources/loading/scene/scn_chunk_io.h"
#include "engine/resources/loading/scene/scn_scene_loaders.h"
#include "engine/resources/loading/scene/scn_standin_scene.h"

namespace {

struct NAME_LIST {
  dsSTRING kind;
  dsARRAY<dsSTRING> names;
};
dsARRAY<NAME_LIST> gLoadedNames;

// Key and value lines ("key = value", or a key alone); later lines win.
struct PROPS {
  dsARRAY<dsSTRING> keys;
  dsARRAY<dsSTRING> values;
  const dsSTRING *Find(const char *key) const {
    for (int32_t i = keys.Length() - 1; i >= 0; --i)
      if (strcasecmp(keys[i].CStr(), key) == 0) return &values[i];
    return nullptr;
  }
};

PROPS ParseProps(const dsSTRING &text) {
  PROPS p;
  const char *c = text.CStr();
  const char *end = c + text.Length();
  while (c < end) {
    const char *lineEnd = c;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r' && *lineEnd != ';') ++lineEnd;
    const char *eq = c;
    while (eq < lineEnd && *eq != '=') ++eq;
    dsSTRING key(c, static_cast<int32_t>(eq - c));
    dsSTRING value;
    if (eq < lineEnd) value = dsSTRING(eq + 1, static_cast<int32_t>(lineEnd - eq - 1));
    key.Trim();
    value.Trim();
    if (key.Length()) {
      p.keys.Add(key);
      p.values.Add(value);
    }
    c = lineEnd + 1;
  }
  return p;
}

scnOBJ_SETTINGS_STANDIN &SettingsAt(scnTPL_STANDIN &tpl, int32_t index) {
  if (index >= tpl.settings.Length()) tpl.settings.Resize(index + 1, scnOBJ_SETTINGS_STANDIN());
  return tpl.settings[index];
}

void ReadOneObjectSettings(scnTPL_STANDIN &tpl, const scnOBJ_STANDIN &o, const PROPS &tplProps) {
  PROPS own = ParseProps(o.userProps);
  scnOBJ_SETTINGS_STANDIN record;
  const PROPS &lighting = tplProps.Find("lighting_object_from_lightprobe") ? tplProps : own;
  if (lighting.Find("lighting_object_from_lightprobe")) {
    const dsSTRING *objectName = lighting.Find("object_name");
    const dsSTRING *stationary = lighting.Find("stationary");
    record.stationary = stationary ? static_cast<uint8_t>(std::atoi(stationary->CStr())) : 0;
    const scnOBJ_STANDIN *probe = objectName ? tpl.objects.FindByName(objectName->CStr()) : nullptr;
    record.lightingMode = 1;
    record.probeObject = probe ? probe->index : o.index;
  } else {
    record.lightingMode = 3;
    record.probeObject = -1;
  }
  if (own.Find("visibility_occluder_mesh") || own.Find("visibility_occluder")) {
    record.visibilityFlags |= scnVISIBILITY_OCCLUDER;
    tpl.hasOccluders = true;
  }
  if (own.Find("extra_obb") && o.hasMesh) tpl.extraBoxObjects.Add(o.index);
  SettingsAt(tpl, o.index) = record;
}

// The objects below root, depth first, each once.
dsARRAY<int16_t> TreeOrder(const scnTPL_STANDIN &tpl, int32_t root) {
  dsARRAY<int16_t> order;
  if (!tpl.objects.Get(root)) return order;
  dsARRAY<uint8_t> seen;
  seen.Resize(scnOBJ_STORE_STANDIN::kMaxObjects, 0);
  dsARRAY<int16_t> stack;
  stack.Add(static_cast<int16_t>(root));
  while (stack.Length()) {
    int16_t index = stack.Back();
    stack.RemoveAt(stack.Length() - 1);
    if (seen[index]) continue;
    seen[index] = 1;
    order.Add(index);
    dsARRAY<int16_t> children = tpl.objects.ChildrenOf(index);
    for (int32_t i = children.Length() - 1; i >= 0; --i)
      if (!seen[children[i]]) stack.Add(children[i]);
  }
  return order;
}

void CompleteNewTemplate(scnTPL_STANDIN &tpl) {
  tpl.flags |= scnTPL_FLAG_COMPLETE;
  scnTplFinishLoad(tpl);
}

scnTPL_STANDIN *ReadTemplate(scnSCENE_STANDIN &scene, const char *name, apSTREAM *stream, resSERVICE_SET *services,
                             bool &newSlot) {
  scnTPL_TARGET *target = services ? services->Get<scnTPL_TARGET>() : nullptr;
  scnTPL_STANDIN *tpl = target && target->tpl ? target->tpl : scene.AllocTpl();
  newSlot = !(target && target->tpl);
  if (!tpl) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/tpl", "No free template slot for '%s'", name);
    return nullptr;
  }
  scnCallBeforeTplHook(tpl);
  scnSetChunkStream(stream);
  resSERVICE_SET copy;
  if (services) copy = *services;
  int32_t ok = scnReadTplBlock(*tpl, &copy, true, &scene.sharedScripts);
  scnSetChunkStream(nullptr);
  if (services) services->Remove(resServiceTypeId<scnTPL_SCOPED_DATA>());
  if (!ok) {
    // A half-read template is never left for a lookup by name to find.
    if (newSlot) scene.ReleaseTpl(tpl);
    return nullptr;
  }
  return tpl;
}

class TPL_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override {
    resSERVICE_SET local;
    if (!services) services = &local;
    scnSCENE_STANDIN *scene = scnGetGlobalScene();
    char name[dsPATH_MAX] = {};
    dsPathGetBaseName(context.tag, name, sizeof(name));
    if (!scene) {
      lastErrorMessage = "no scene is installed to read templates into";
      return 1;
    }
    scnTPL_LOAD_OPTIONS *options = services->Get<scnTPL_LOAD_OPTIONS>();
    if (!(options && options->flag)) {
      resMATERIAL_CACHE_SERVICE *cache = resGetMaterialCacheService();
      if (cache && cache->HasCacheDatabase()) {
        scnTPL_LOAD_OPTIONS *set = new scnTPL_LOAD_OPTIONS();
        set->materialEntry = cache->FindCacheEntry(name);
        services->Set(set);
        set->Release();
      }
    }
    scnTPL_STANDIN *tpl = scene->FindTplByName(name);
    if (!tpl) {
      bool newSlot = false;
      tpl = ReadTemplate(*scene, name, stream, services, newSlot);
      if (tpl && newSlot) CompleteNewTemplate(*tpl);
    }
    if (!tpl) {
      apLOG(apLOG_LEVEL_ERROR, "res/loading/tpl", "Failed to load template: %s", name);
      lastErrorMessage = dsSTRING::Format("Failed to load template: %s", name);
      return 1;
    }
    tpl->tag = context.tag;
    const resPATH_CONTEXT *given = resGetPathContext(services);
    resPATH_CONTEXT paths = given ? *given : resPATH_CONTEXT();
    dsSTRING folder = dsPathParentDir(context.tag);
    dsSTRING dataPath = folder == context.tag ? dsSTRING("tpl_data") : dsPathCombine(folder, "tpl_data");
    if (paths.flags[2]) {
      tpl->tplDataPath = dataPath;
      tpl->pak = paths.GetPak();
    } else {
      tpl->tplDataPath = resResolveAliases(dataPath, &paths.aliases, false);
    }
    if (paths.flags[1]) apLOG(apLOG_LEVEL_MESSAGE, "res/loading/tpl", "Loading TPL: '%s'", name);
    resAddLoadedName("tpl", name);
    return 0;
  }
};

}  // namespace

resLOADER *scnMakeTplLoader() { return new TPL_LOADER; }

void resAddLoadedName(const char *kind, const char *name) {
  NAME_LIST *list = nullptr;
  for (NAME_LIST &l : gLoadedNames)
    if (l.kind == kind) list = &l;
  if (!list) {
    gLoadedNames.Add(NAME_LIST());
    list = &gLoadedNames.Back();
    list->kind = kind;
  }
  int32_t lo = 0, hi = list->names.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    int c = std::strcmp(list->names[mid].CStr(), name);
    if (c == 0) return;
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  list->names.Insert(lo, dsSTRING(name));
}

const dsARRAY<dsSTRING> *resGetLoadedNames(const char *kind) {
  for (const NAME_LIST &l : gLoadedNames)
    if (l.kind == kind) return &l.names;
  return nullptr;
}

void resClearLoadedNames() { gLoadedNames.Clear(); }

void scnTplBuildObjectLists(scnTPL_STANDIN &tpl) {
  if (!tpl.skeleton) return;
  scnSKELETON_STANDIN &k = *tpl.skeleton;
  k.skinnedObjects.Clear();
  k.sharedRunStart.Clear();
  k.sharedRuns.Clear();
  for (int16_t index : TreeOrder(tpl, tpl.root)) {
    const scnOBJ_STANDIN *o = tpl.objects.Get(index);
    if (o->flags & scnOBJ_FLAG_SKINNED) k.skinnedObjects.Add(index);
    if (!(o->flags & scnOBJ_FLAG_SHARES_GEOMETRY)) continue;
    if (index >= k.sharedRunStart.Length()) k.sharedRunStart.Resize(index + 1, -1);
    k.sharedRunStart[index] = k.sharedRuns.Length();
    for (const scnGEOM_SET_STANDIN &set : o->sets) k.sharedRuns.Add(static_cast<int16_t>(set.link));
    k.sharedRuns.Add(-1);
  }
  k.flags |= 4;
}

void scnTplReadObjectSettings(scnTPL_STANDIN &tpl, const scnOBJ_STANDIN *object) {
  if (!object) return;
  PROPS tplProps = ParseProps(tpl.affixes);
  for (int16_t index : TreeOrder(tpl, object->index))
    ReadOneObjectSettings(tpl, *tpl.objects.Get(index), tplProps);
}

bool scnTplFinishLoad(scnTPL_STANDIN &tpl) {
  scnTplBuildObjectLists(tpl);
  scnCallAfterTplHook(&tpl);
  if (const scnOBJ_STANDIN *root = tpl.objects.Get(tpl.root)) {
    tpl.flags |= scnTPL_FLAG_FINISHED;
    scnTplReadObjectSettings(tpl, root);
  }
  return true;
}

scnTPL_STANDIN *scnLoadTplFromStream(const char *name, apSTREAM *stream, resSERVICE_SET *services) {
  scnSCENE_STANDIN *scene = scnGetGlobalScene();
  if (!scene) return nullptr;
  if (scnTPL_STANDIN *found = scene->FindTplByName(name)) return found;
  bool newSlot = false;
  scnTPL_STANDIN *tpl = ReadTemplate(*scene, name, stream, services, newSlot);
  if (tpl && newSlot) CompleteNewTemplate(*tpl);
  return tpl;
}

scnTPL_STANDIN *scnFindOrLoadTpl(const char *name, scnSCENE_STANDIN &scene, bool onlyFind) {
  if (!name || !*name) return &scene.defaultTemplate;
  dsSTRING bare(name);
  if (bare.Length() >= 4 && strcasecmp(bare.CStr() + bare.Length() - 4, ".tpl") == 0)
    bare = dsSTRING(name, bare.Length() - 4);
  scnTPL_STANDIN *tpl = scene.FindTplByName(bare.CStr());
  if (tpl || onlyFind) return tpl;

  // The file name: a short extension of the last component becomes "tpl".
  dsSTRING file(name);
  const char *slash = std::strrchr(file.CStr(), '\\');
  const char *slash2 = std::strrchr(file.CStr(), '/');
  const char *last = slash2 > slash ? slash2 : slash;
  const char *dot = std::strrchr(last ? last : file.CStr(), '.');
  if (dot && std::strlen(dot + 1) <= 3) file = dsSTRING(file.CStr(), static_cast<int32_t>(dot - file.CStr()));
  file += ".tpl";
  if (file.Length() >= dsPATH_MAX) return nullptr;
  dsSTRING resolved;
  if (!fnmFindFileByName(file, resolved)) return nullptr;

  resSERVICE_SET services;
  if (apCfgVars::Multiplayer_IsDedicatedServer.Get()) {
    scnTPL_LOAD_OPTIONS *options = new scnTPL_LOAD_OPTIONS();
    options->flag = 1;
    services.Set(options);
    options->Release();
  }
  resRESOURCE empty;
  resLOADER_REGISTRY::Get().LoadFile(resolved, &services, false, &empty);
  tpl = scene.FindTplByName(bare.CStr());
  if (!tpl) return nullptr;
  scnTPL_TARGET *target = services.Get<scnTPL_TARGET>();
  if (target && target->tpl) return tpl;
  // Collision data is built by the scene module; the stand-in notes it.
  if (!tpl->hasCollision) tpl->hasCollision = true;
  return tpl;
}
