#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/streams/ap_file_stream.h"
#include "kvl/pipeline/kvlp_compiler.h"

namespace {

// A ".kvc" beside a ".kvl" of the same module wins (the game's order).
const char *const kSourceExtensions[] = {".kvc", ".kvl"};

// Position of name in a case-insensitively sorted list; found tells whether it is there.
int32_t NameLowerBound(const dsARRAY<dsSTRING> &list, const char *name, bool &found) {
  int32_t low = 0, high = list.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (kvlCompareModuleNames(list[mid].CStr(), name) < 0) low = mid + 1;
    else high = mid;
  }
  found = low < list.Length() && kvlCompareModuleNames(list[low].CStr(), name) == 0;
  return low;
}

void InsertName(dsARRAY<dsSTRING> &list, const dsSTRING &name) {
  bool found = false;
  const int32_t at = NameLowerBound(list, name.CStr(), found);
  if (!found) list.Insert(at, name);
}

}  // namespace

void kvlDIR_SOURCE_PROVIDER::AddSearchDir(const char *dir) {
  for (const dsSTRING &d : searchDirs)
    if (strcmp(d.CStr(), dir) == 0) return;
  searchDirs.Add(dsSTRING(dir));
}

void kvlDIR_SOURCE_PROVIDER::RemoveSearchDir(const char *dir) {
  for (int32_t i = 0; i < searchDirs.Length(); ++i) {
    if (strcmp(searchDirs[i].CStr(), dir) == 0) {
      searchDirs.RemoveAt(i);
      return;
    }
  }
}

bool kvlDIR_SOURCE_PROVIDER::FindModuleFile(const char *moduleName, const char *const *extensions, int32_t count,
                                            dsSTRING *outPath) const {
  for (int32_t d = 0; d < searchDirs.Length(); ++d) {
    for (int32_t e = 0; e < count; ++e) {
      dsSTRING file;
      if (!kvlModuleNameToPath(moduleName, extensions[e], file)) return false;
      dsSTRING path(searchDirs[d]);
      if (path.Length() > 0 && path.CStr()[path.Length() - 1] != '/') path += '/';
      path += file.CStr();
      if (osFileExists(path.CStr())) {
        if (outPath) *outPath = path;
        return true;
      }
    }
  }
  return false;
}

bool kvlDIR_SOURCE_PROVIDER::OpenModule(const char *moduleName, const char *const *extensions, int32_t count,
                                        dsSTRING &outText) {
  dsSTRING path;
  return FindModuleFile(moduleName, extensions, count, &path) && apFileReadAllText(path.CStr(), outText);
}

bool kvlParseModuleSource(kvlAST_MODULE &batch, const kvlCOMPILE_OPTIONS *options, kvlDIAG_HANDLER *handler,
                          const dsSTRING &moduleName, const char *text, int32_t length, const kvlIMPORT_HOOK &hook) {
  apLOG(apLOG_LEVEL_MESSAGE, "kvl/imports", "parsing module '%s'", moduleName.CStr());
  InsertName(batch.moduleNames, moduleName);
  kvlTOKEN_STREAM stream(dsStrIdFromCStr(moduleName.CStr()), text, length);
  kvlPARSER parser(batch);
  parser.importHook = hook;
  parser.context.reporter.warningsAsErrors = options ? &options->warningsAsErrors : nullptr;
  parser.context.reporter.handler = handler;
  return kvlParseModule(parser, stream);
}

kvlMODULE_LOADER::kvlMODULE_LOADER(kvlSYSTEM *liveSystem, kvlSOURCE_PROVIDER *provider)
    : system(liveSystem), sourceProvider(provider) {}

kvlMODULE_LOADER::~kvlMODULE_LOADER() {
  ResetBatch();
  kvlClearModuleImages(compiled);
}

bool kvlMODULE_LOADER::IsModuleKnown(const char *name) const {
  if (system && system->GetRegistry() && system->GetRegistry()->HasModule(name)) return true;
  bool found = false;
  NameLowerBound(requestedNames, name, found);
  if (found) return true;
  NameLowerBound(batch.moduleNames, name, found);
  return found;
}

void kvlMODULE_LOADER::RequestModule(const dsSTRING &name, const JOB &job) {
  importQueue.Add(job);
  InsertName(requestedNames, name);
}

int32_t kvlParseConfigurationMode(const char *text) {
  if (!text) return 0;
  if (strcmp(text, "profile") == 0) return 1;
  if (strcmp(text, "retail") == 0) return 2;
  return 0;
}

bool kvlMODULE_LOADER::AddModuleByName(const dsSTRING &name, const dsCALLABLE<bool()> &fallback) {
  if (!kvlIsValidModuleName(name.CStr())) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/imports", "refused module name '%s': not a dotted name of identifiers", name.CStr());
    return false;
  }
  if (IsModuleKnown(name.CStr())) return false;
  RequestModule(name, JOB([this, name, fallback]() { return ParseByName(name, kvlSOURCE_POS(), false, fallback); }));
  return true;
}

bool kvlMODULE_LOADER::AddModuleBuffer(const dsSTRING &name, const void *data, int32_t size) {
  if (!data || size < 0) return false;
  return AddModuleText(name, static_cast<const char *>(data), size);
}

bool kvlMODULE_LOADER::AddModuleText(const dsSTRING &name, const char *text, int32_t length) {
  if (!kvlIsValidModuleName(name.CStr())) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/imports", "refused module name '%s': not a dotted name of identifiers", name.CStr());
    return false;
  }
  if (IsModuleKnown(name.CStr()) || !text) return false;
  if (length < 0) length = int32_t(strlen(text));
  dsSTRING copy(text, length);
  RequestModule(name, JOB([this, name, copy]() { return ParseSource(name, copy.CStr(), copy.Length()); }));
  return true;
}

bool kvlMODULE_LOADER::ParseSource(const dsSTRING &name, const char *text, int32_t length) {
  kvlIMPORT_HOOK hook([this](const dsSTRING &imported, kvlSOURCE_POS position, kvlPARSE_CONTEXT *context) {
    OnImport(imported, position, context);
  });
  if (!kvlParseModuleSource(batch, &options, GetHandler(), name, text, length, hook)) return false;
  kvlAddModuleSource(images, name.CStr(), text, length);
  return true;
}

bool kvlMODULE_LOADER::ParseByName(const dsSTRING &name, kvlSOURCE_POS position, bool fromImport,
                                   const dsCALLABLE<bool()> &fallback) {
  dsSTRING text;
  if (kvlIsValidModuleName(name.CStr()) && sourceProvider &&
      sourceProvider->OpenModule(name.CStr(), kSourceExtensions, 2, text))
    return ParseSource(name, text.CStr(), text.Length());
  if (!fallback.IsEmpty()) return fallback();
  if (fromImport) {
    kvlDIAG_REPORTER reporter;
    reporter.warningsAsErrors = &options.warningsAsErrors;
    kvlDIAGNOSTIC d(&reporter, 100, position);
    d.Arg("module_name", name);
    const kvlDIAGNOSTICS_EVENT event = d.MakeEvent();
    // The log keeps the report whether or not a handler listens.
    apLOG(apLOG_LEVEL_ERROR, "kvl/imports", "%s (%i) %s %i : %s", event.position.name ? event.position.name : "",
          int(event.position.line), event.level == kvlDIAG_ERROR ? "error" : "warning", int(event.code),
          event.message.CStr());
    if (kvlDIAG_HANDLER *handler = GetHandler()) handler->OnDiagnostic(event);
  } else {
    apLOG(apLOG_LEVEL_ERROR, "kvl/imports", "can't find module '%s'", name.CStr());
  }
  return false;
}

void kvlMODULE_LOADER::OnImport(const dsSTRING &name, kvlSOURCE_POS position, kvlPARSE_CONTEXT *) {
  if (IsModuleKnown(name.CStr())) return;
  RequestModule(name, JOB([this, name, position]() { return ParseByName(name, position, true); }));
}

bool kvlMODULE_LOADER::RunImportQueue() {
  // Jobs queued while a job runs (the imports of the module it parses) go
  // behind the ones already waiting: modules are parsed breadth-first.
  while (queueHead < importQueue.Length()) {
    JOB job = importQueue[queueHead++];
    if (job.IsEmpty() || !job()) {
      ResetBatch();
      return false;
    }
  }
  importQueue.Clear();
  queueHead = 0;
  requestedNames.Clear();
  return true;
}

bool kvlMODULE_LOADER::CompileBatch() {
  kvlCOMPILE_CONTEXT compiler(batch, system, options, images, GetHandler());
  const bool ran = compiler.Run();
  const bool committed = compiler.Finish();
  if (!ran || (system && !committed)) {
    ResetBatch();
    return false;
  }
  kvlClearModuleImages(compiled);
  compiled = images;
  images.Clear();
  batch.Reset();
  // Watchers of the live system (debug views, reflection caches) learn of
  // the new classes before the loader's own listener runs.
  if (system) system->NotifyModulesChanged();
  if (!onCompiled.IsEmpty()) onCompiled();
  return true;
}

void kvlMODULE_LOADER::ResetBatch() {
  importQueue.Clear();
  queueHead = 0;
  requestedNames.Clear();
  batch.Reset();
  kvlClearModuleImages(images);
}
