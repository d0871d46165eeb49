// The level resource list registry, its "lsa" loader and the preload of a
// list's entries.
#include "engine/resources/loading/levellists/res_lsa.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/paths/ap_path_search.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ds/ds_hash_map.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/resources/loading/cmdlist/res_load_cmd_builder.h"
#include "engine/resources/loading/levellists/res_level_services.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/rules/res_loading_rules.h"
#include "engine/resources/loading/tasks/res_load_runner.h"
#include "engine/resources/loading/tasks/res_load_task.h"

namespace {

constexpr const char *kChannel = "res/loading/lsa";

typedef dsHASH_MAP<dsSTRING, dsARRAY<dsSTRING>> NAME_MAP;

struct REGISTRY {
  NAME_MAP listed;
  NAME_MAP missing;
  bool checking = false;
  bool listLoaded = false;
};

REGISTRY &Registry() {
  static REGISTRY registry;
  return registry;
}

// ASCII case-blind order: the search is case-blind, so the order it relies
// on must be too, or a name sorted by case would be searched for in the
// wrong half.
int32_t CompareNoCase(const dsSTRING_REF &a, const dsSTRING_REF &b) {
  int32_t n = a.Length() < b.Length() ? a.Length() : b.Length();
  for (int32_t i = 0; i < n; ++i) {
    int32_t x = uint8_t(a.CStr()[i]), y = uint8_t(b.CStr()[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x - y;
  }
  return a.Length() - b.Length();
}

// The index of name, or -(insertion point) - 1.
int32_t Search(const dsARRAY<dsSTRING> &names, const dsSTRING_REF &name) {
  int32_t lo = 0, hi = names.Length() - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int32_t c = CompareNoCase(names[mid], name);
    if (c == 0) return mid;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -lo - 1;
}

bool Contains(const NAME_MAP &map, const dsSTRING_REF &extension, const dsSTRING_REF &name) {
  const dsARRAY<dsSTRING> *names = map.FindValue(dsSTRING(extension));
  return names && Search(*names, name) >= 0;
}

// True when it was not there.
bool Insert(NAME_MAP &map, const dsSTRING_REF &extension, const dsSTRING_REF &name) {
  dsARRAY<dsSTRING> &names = map.FindOrAdd(dsSTRING(extension)).Value();
  int32_t at = Search(names, name);
  if (at >= 0) return false;
  names.Insert(-at - 1, dsSTRING(name));
  return true;
}

dsSTRING ExtensionOf(const dsSTRING_REF &path) {
  return dsSTRING(dsPathFindExtension(path));
}

dsSTRING BaseNameOf(const dsSTRING_REF &path) {
  char buffer[dsPATH_MAX];
  return dsPathGetBaseName(path, buffer, sizeof(buffer)) ? dsSTRING(buffer) : dsSTRING();
}

// Calls visit(kind, text) for every string of every kind's array.
template <class F>
void ForEachListed(const psSECTION &list, F visit) {
  const resRESOURCE_KIND *kinds = resGetResourceKinds();
  for (int32_t k = 0; k < resRESOURCE_KIND_COUNT; ++k) {
    psARRAY array = list.GetArray(kinds[k].name);
    for (int32_t i = 0; i < array.GetCount(); ++i) {
      dsSTRING text;
      if (array.GetAt(i).GetString(text)) visit(kinds[k], text);
    }
  }
}

void RunPostPreload() {
  for (const dsCALLABLE<void()> &c : resPostPreloadCallbacks())
    if (c) c();
  for (const dsCALLABLE<void()> &c : resPostPreloadLateCallbacks())
    if (c) c();
}

class LSA_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override;
};

int32_t LSA_LOADER::Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) {
  resSERVICE_SET local;
  if (!services) services = &local;
  dsSTRING folder = dsPathNormalize(context.tag);
  dsPathRemoveTrailingSlash(folder);
  // Only a scene or template folder has an alias to point; any other kind
  // would add an alias without a name to the project set.
  dsSTRING kind = ExtensionOf(folder);
  if (kind == "scn" || kind == "tpl") resSetSceneAlias(resPROJECT_PATHS::Get().aliases, folder, kind);

  resPATH_CONTEXT paths;
  paths.SetIgnoreMissing(true);
  paths.flags[1] = 1;
  paths.flags[3] = 1;
  resSetPathContext(*services, paths);

  dsSTRING text;
  if (stream) {
    int64_t n = stream->GetSize() - stream->GetPosition();
    if (n > 0 && n <= 0x7FFFFFFF) {
      dsARRAY<char> bytes;
      bytes.Resize(int32_t(n));
      stream->Read(bytes.Begin(), int32_t(n));
      text = dsSTRING(bytes.Begin(), int32_t(n));
    }
  }
  psSECTION list;
  dsSTRING error;
  if (!psParseAndReport(list, text, &error, dsARRAY<dsSTRING>(), nullptr)) list.Create();

  if (resTEXTURE_SERVICE *textures = resGetTextureService()) {
    resTEXTURE_NAME_SET set;
    psARRAY array = list.GetArray("texture");
    for (int32_t i = 0; i < array.GetCount(); ++i) {
      dsSTRING name;
      if (array.GetAt(i).GetString(name)) resAddTextureBaseName(set, name);
    }
    textures->SetLevelTextures(set);
  }
  resDefragmentDriverMemory();

  resLOADING_RULES rules;
  rules.LoadFile("loading.cfg");
  dsARRAY<dsSTRING> names;
  resLsaCollectNames(list, names);
  names.Add(dsSTRING("<scene>"));
  dsARRAY<resLOAD_REQUEST> requests;
  for (const dsSTRING &name : names) {
    resRULE_MATCHES matches;
    rules.FindRulesForTag(name, matches);
    for (int32_t m = 0; m < matches.count; ++m) {
      resLOAD_REQUEST &r = requests.Add(resLOAD_REQUEST());
      r.step = matches.matches[m].step;
      r.tagName = name;
    }
  }
  // The builder walks the requests in step order.
  for (int32_t i = 1; i < requests.Length(); ++i)
    for (int32_t j = i; j > 0 && requests[j - 1].step > requests[j].step; --j) {
      resLOAD_REQUEST t = requests[j];
      requests[j] = requests[j - 1];
      requests[j - 1] = t;
    }
  resLOAD_CMD_LIST commands;
  resBuildLoadCmdList(commands, rules, requests, false, nullptr);
  resDumpLoadCmdList(commands);
  resRunLoadCmdList(services, commands, context.environment, services->Get<resLOAD_CALLBACKS>());

  resLsaRegisterListed(list);
  RunPostPreload();
  resSetPathContext(*services, resPATH_CONTEXT());
  return 0;
}

}  // namespace

const resRESOURCE_KIND *resGetResourceKinds() {
  static const resRESOURCE_KIND kinds[resRESOURCE_KIND_COUNT] = {
      {"kvl_parse", resRESOURCE("kvl", 0)}, {"desc", resRESOURCE("desc", 0)},
      {"template", resRESOURCE("template", 0)}, {"template_scene", resRESOURCE("template_scene", 0)},
      {"texture", resRESOURCE("texture", 0)}, {"texture_scene", resRESOURCE("texture_scene", 0)}};
  return kinds;
}

bool resLsaIsListed(const dsSTRING_REF &extension, const dsSTRING_REF &name) {
  return Contains(Registry().listed, extension, name);
}

void resLsaAddListed(const dsSTRING_REF &extension, const dsSTRING_REF &name) {
  Insert(Registry().listed, extension, name);
}

void resLsaCheck(const dsSTRING_REF &extension, const dsSTRING_REF &name) {
  REGISTRY &r = Registry();
  if (!r.checking) return;
  // Such files are never listed. Built once, under the local-static guard.
  struct NEVER_LISTED {
    dsWILDCARD_SIMPLE_PATTERN patterns[4];
    NEVER_LISTED() {
      const char *texts[4] = {"*.td", "*.qvxprs", "*.uif", "lc_*.ps"};
      for (int32_t i = 0; i < 4; ++i) patterns[i].Compile(texts[i]);
    }
  };
  static const NEVER_LISTED never;
  dsSTRING file = dsSTRING(name) + "." + dsSTRING(extension);
  for (const dsWILDCARD_SIMPLE_PATTERN &p : never.patterns)
    if (p.Match(file)) return;
  if (Contains(r.listed, extension, name) || Contains(r.missing, extension, name)) return;
  Insert(r.missing, extension, name);
  apLOG(apLOG_LEVEL_ERROR, kChannel, "Unable to load resource '%s.%s'", dsSTRING(name).CStr(),
        dsSTRING(extension).CStr());
}

void resLsaCheckPath(const dsSTRING_REF &path) { resLsaCheck(ExtensionOf(path), BaseNameOf(path)); }

void resLsaStartChecking() {
  Registry().checking = true;
  Registry().missing.Clear();
}

void resLsaSetLoading() {
  Registry().listLoaded = true;
  Registry().checking = false;
}

bool resLsaIsChecking() { return Registry().checking; }

void resLsaReset() {
  REGISTRY &r = Registry();
  r.listed.Clear();
  r.missing.Clear();
  r.checking = false;
  r.listLoaded = false;
}

void resLsaRegisterListed(const psSECTION &list) {
  ForEachListed(list, [](const resRESOURCE_KIND &, const dsSTRING &text) {
    resLsaAddListed(ExtensionOf(text), BaseNameOf(text));
  });
}

void resLsaCollectNames(const psSECTION &list, dsARRAY<dsSTRING> &out) {
  ForEachListed(list, [&out](const resRESOURCE_KIND &, const dsSTRING &text) { out.Add(text); });
}

void resLsaPreloadList(const psSECTION &list, resSERVICE_SET *services, bool registerNames) {
  const resPATH_CONTEXT *held = resGetPathContext(services);
  resPATH_CONTEXT paths = held ? *held : resPATH_CONTEXT();
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  ForEachListed(list, [&](const resRESOURCE_KIND &kind, const dsSTRING &text) {
    if (registerNames) resLsaAddListed(ExtensionOf(text), BaseNameOf(text));
    int32_t code = 0;
    if (paths.flags[2]) {
      dsSTRING resolved = resResolveForLoading(text, &paths.aliases, false);
      apSTREAM *file = resolved.IsEmpty() ? nullptr : fnmGetSearch()->OpenFileByPath(resolved);
      if (!file) {
        apLOG(apLOG_LEVEL_ERROR, kChannel, "Can't preload %s (%s)", text.CStr(), "file not found");
        return;
      }
      code = registry.LoadStream(file, resolved, services, false, &kind.header);
      file->Release();
    } else {
      code = registry.LoadFile(text, services, false, &kind.header);
    }
    if (code != 0)
      apLOG(apLOG_LEVEL_ERROR, kChannel, "Can't preload %s (%s)", text.CStr(), registry.GetLastErrorMessage().CStr());
  });
  RunPostPreload();
}

dsARRAY<dsCALLABLE<void()>> &resPostPreloadCallbacks() {
  static dsARRAY<dsCALLABLE<void()>> callbacks;
  return callbacks;
}

dsARRAY<dsCALLABLE<void()>> &resPostPreloadLateCallbacks() {
  static dsARRAY<dsCALLABLE<void()>> callbacks;
  return callbacks;
}

resLOADER *resMakeLsaLoader() { return new LSA_LOADER; }
