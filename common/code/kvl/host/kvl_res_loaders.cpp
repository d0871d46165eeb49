// The script resource loaders, the build-kind test and the compile step.
#include "kvl/host/kvl_res_loaders.h"

#include <string.h>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_cfg_var.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/resources/desc/startup/res_desc_startup.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "kvl/host/kvl_compiler_host.h"
#include "kvl/host/kvl_host_system.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"

const char *const kvlResourceLoaderKinds[9] = {"desc",     "bindsc",   "kvl_data", "kvlbundle", "kvl_parse",
                                               "kvl",      "kvl_vars", "spdb",     "kvlbin"};

namespace {

const char kChannel[] = "res/loading/kvl";

kvlCOMPILED_MODULE_SINK &Sink() {
  static kvlCOMPILED_MODULE_SINK *sink = new kvlCOMPILED_MODULE_SINK;
  return *sink;
}

dsARRAY<dsSTRING> &DebugDbSources() {
  static dsARRAY<dsSTRING> *sources = new dsARRAY<dsSTRING>;
  return *sources;
}

// Stores the message as the loader's error and returns the failure code.
int32_t Fail(resLOADER &loader, const dsSTRING &message) {
  loader.lastErrorMessage = message;
  return 1;
}

bool ReadAll(apSTREAM *stream, dsARRAY<uint8_t> &bytes) { return stream && apStreamReadAllBytes(stream, bytes); }

// A description loader of the desc system, as a resource loader.
class PACK_LOADER : public resLOADER {
public:
  explicit PACK_LOADER(resPACK_LOADER load) : load(load) {}
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) override {
    if (!stream) return Fail(*this, dsSTRING::Format("'%s' has no data", context.tag.CStr()));
    if (load(context.tag.CStr(), *stream)) return 0;
    return Fail(*this, dsSTRING::Format("Can't load '%s'", context.tag.CStr()));
  }

private:
  resPACK_LOADER load;
};

// "kvlbundle": compiled modules of one build kind.
class BUNDLE_LOADER : public resLOADER {
public:
  BUNDLE_LOADER() : mode(kvlGetConfigurationMode()) {}
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) override {
    if (!kvlUseBundles()) return 0;
    if (!kvlMatchesBuildKind(context.tag.CStr(), mode)) return 0;
    const kvlCOMPILED_MODULE_SINK &sink = Sink();
    if (sink.readBundle.IsEmpty() || sink.link.IsEmpty())
      return Fail(*this, dsSTRING::Format("Can't load kvl bundle '%s': no compiled-module reader", context.tag.CStr()));
    dsARRAY<uint8_t> bytes;
    if (!ReadAll(stream, bytes)) return Fail(*this, dsSTRING::Format("Can't read kvl bundle '%s'", context.tag.CStr()));
    if (!sink.readBundle(context.tag.CStr(), bytes.Begin(), bytes.Length()))
      return Fail(*this, dsSTRING::Format("Failed to load bundle resource '%s'", context.tag.CStr()));
    kvlClearNativeError();
    if (sink.link()) return 0;
    apLOG(apLOG_LEVEL_ERROR, kChannel, "%s", kvlGetNativeError().message.CStr());
    return Fail(*this, kvlGetNativeError().message);
  }

private:
  int32_t mode;
};

// "kvlbin": one compiled module, queued as an image.
class MODULE_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) override {
    const kvlCOMPILED_MODULE_SINK &sink = Sink();
    if (sink.addImage.IsEmpty())
      return Fail(*this, dsSTRING::Format("Can't load kvl module '%s': no compiled-module reader", context.tag.CStr()));
    dsARRAY<uint8_t> bytes;
    if (!ReadAll(stream, bytes)) return Fail(*this, dsSTRING::Format("Can't read kvl module '%s'", context.tag.CStr()));
    if (sink.addImage(context.tag.CStr(), bytes.Begin(), bytes.Length())) return 0;
    return Fail(*this, dsSTRING::Format("Can't load kvl module '%s'", context.tag.CStr()));
  }
};

dsSTRING ProjectRoot(const dsSTRING &folder) {
  dsSTRING root = dsPathNormalize(dsSTRING_REF(folder.CStr()));
  root.MakeLower();
  if (root.NotEmpty() && root.Last() != '\\') root += '\\';
  return root;
}

}  // namespace

// ---------------------------------------------------------------------------
// kvlPDB_LOAD_HANDLER
// ---------------------------------------------------------------------------

kvlPDB_LOAD_HANDLER::kvlPDB_LOAD_HANDLER(int32_t buildKind, kvlSYSTEM *system) : buildKind(buildKind), system(system) {}

int32_t kvlPDB_LOAD_HANDLER::Load(const resLOAD_CONTEXT &context, apSTREAM *, resSERVICE_SET *) {
  // The system is compared, never read, until it is known to be the running
  // one: a handler can outlive the system it was made for.
  if (!system || system != kvlGetSystem()) return 0;
  if (!kvlUseBundles() || !system->IsDebugDbAttached()) return 0;
  if (!kvlMatchesBuildKind(context.tag.CStr(), buildKind)) return 0;
  DebugDbSources().Add(context.tag);
  return 0;
}

// The database is opened when the debug information asks for a reader, not
// while loading: the loading task reads nothing for it.
resREAD_RANGE kvlPDB_LOAD_HANDLER::GetReadRange(resSERVICE_SET *) { return resREAD_RANGE{0, 0}; }

bool kvlMatchesBuildKind(const char *path, int32_t mode) {
  if (!path) return false;
  dsSTRING base(path);
  int32_t start = 0;
  for (int32_t i = 0; i < base.Length(); ++i)
    if (base[i] == '/' || base[i] == '\\') start = i + 1;
  dsSTRING name;
  base.SubStr(name, start, base.Length() - start);
  const int32_t dot = name.ReverseFind('.');
  if (dot >= 0) name.Delete(dot, name.Length() - dot);
  const char *kind = mode == 2 ? "release" : mode == 1 ? "profile" : "debug";
  return name.EndsWith(dsSTRING_REF(kind), true);
}

void kvlSetCompiledModuleSink(const kvlCOMPILED_MODULE_SINK &sink) { Sink() = sink; }

const dsARRAY<dsSTRING> &kvlGetDebugDbSources() { return DebugDbSources(); }
void kvlClearDebugDbSources() { DebugDbSources().Clear(); }

// ---------------------------------------------------------------------------
// kvlSOURCE_LOADER
// ---------------------------------------------------------------------------

kvlSOURCE_LOADER::kvlSOURCE_LOADER(const char *firstRoot, const char *secondRoot) {
  roots[0] = ProjectRoot(dsSTRING(firstRoot ? firstRoot : ""));
  roots[1] = ProjectRoot(dsSTRING(secondRoot ? secondRoot : ""));
}

dsSTRING kvlSOURCE_LOADER::ResolveModuleName(const char *resourcePath) const {
  dsSTRING path = resResolveAliases(dsSTRING_REF(resourcePath), nullptr, false);
  if (path.IsEmpty()) path = resourcePath;
  path = dsPathNormalize(dsSTRING_REF(path.CStr()));
  path.MakeLower();
  int32_t nameStart = path.ReverseFind('\\') + 1;
  const int32_t dot = path.ReverseFind('.');
  if (dot >= nameStart) path.Delete(dot, path.Length() - dot);
  for (const dsSTRING &root : roots) {
    if (root.IsEmpty() || !path.StartsWithAt(dsSTRING_REF(root.CStr()), false, 0)) continue;
    dsSTRING rest;
    path.SubStr(rest, root.Length(), path.Length() - root.Length());
    rest.Replace('\\', '.');
    // The name must be a module name before it is used as one: ".." and
    // other parts that are not identifiers are refused here.
    return kvlIsValidModuleName(rest.CStr()) ? rest : dsSTRING();
  }
  return dsSTRING();
}

int32_t kvlSOURCE_LOADER::Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) {
  if (kvlUseBundles()) return 0;
  const dsSTRING module = ResolveModuleName(context.tag.CStr());
  if (module.IsEmpty()) return Fail(*this, dsSTRING::Format("Can't resolve kvl module path '%s'", context.tag.CStr()));
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  if (!host) return Fail(*this, dsSTRING::Format("Can't load module %s: the script system is not started", module.CStr()));
  dsARRAY<uint8_t> bytes;
  if (!ReadAll(stream, bytes))
    return Fail(*this, dsSTRING::Format("Can't load module %s: can't read %s", module.CStr(), context.tag.CStr()));
  kvlClearNativeError();
  if (!host->AddModuleBuffer(module, bytes.Begin(), bytes.Length())) return 0;  // loaded or pending already
  if (host->RunImportQueue()) return 0;
  return Fail(*this, dsSTRING::Format("Can't load module %s: %s", module.CStr(), kvlGetNativeError().message.CStr()));
}

// ---------------------------------------------------------------------------
// Registration and the compile step
// ---------------------------------------------------------------------------

void kvlRegisterResourceLoaders() {
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  int32_t packCount = 0;
  const resPACK_LOADER_ENTRY *pack = resPackLoaders(&packCount);
  auto packLoader = [&](const char *kind) -> resLOADER * {
    for (int32_t i = 0; i < packCount; ++i)
      if (strcmp(pack[i].kind, kind) == 0) return new PACK_LOADER(pack[i].loader);
    return nullptr;
  };
  resPROJECT_PATHS &paths = resPROJECT_PATHS::Get();
  const dsSTRING ps = paths.initialised ? paths.ps : apCfgVars::Level_pathPS.Get();
  const dsSTRING psCommon = paths.initialised ? paths.psCommon : apCfgVars::Level_pathCommonPS.Get();
  for (const char *kind : kvlResourceLoaderKinds) {
    resLOADER *loader = nullptr;
    if (strcmp(kind, "kvlbundle") == 0) loader = new BUNDLE_LOADER;
    else if (strcmp(kind, "kvl_parse") == 0) loader = new kvlSOURCE_LOADER(ps.CStr(), psCommon.CStr());
    else if (strcmp(kind, "spdb") == 0) loader = new kvlPDB_LOAD_HANDLER(kvlGetConfigurationMode(), kvlGetSystem());
    else if (strcmp(kind, "kvlbin") == 0) loader = new MODULE_LOADER;
    else loader = packLoader(kind);
    if (loader) registry.Register(dsSTRING_REF(kind), loader);
  }
}

void kvlUnregisterResourceLoaders() {
  static const char *const kOrder[] = {"spdb", "kvlbin", "kvl_vars", "kvl", "kvl_parse",
                                       "kvlbundle", "kvl_data", "bindsc", "desc"};
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  for (const char *kind : kOrder) registry.Unregister(dsSTRING_REF(kind));
}

bool kvlRunCompileStep() {
  // Compiled modules of this pass link as one set.
  if (kvlUseBundles()) return Sink().link.IsEmpty() || Sink().link();
  kvlCOMPILER_HOST *host = kvlGetCompilerHost();
  if (!host || host->GetBatch().moduleNames.IsEmpty()) return true;  // nothing parsed in this pass
  kvlClearNativeError();
  if (host->CompileBatch()) return true;
  apLOG(apLOG_LEVEL_CRITICAL, kChannel, "Compilation failed: %s", kvlGetNativeError().message.CStr());
  return false;
}
