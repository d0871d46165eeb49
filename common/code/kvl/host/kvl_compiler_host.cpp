// The compiler host: source roots, module sources, compile requests and the
// diagnostics sink.
#include "kvl/host/kvl_compiler_host.h"

#include <string.h>
#include <strings.h>

#include "common/ap/log/ap_log.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/fio/search/fnm_search.h"
#include "kvl/runtime/kvl_error.h"

const char *const kvlSourceExtensions[2] = {".kvc", ".kvl"};

namespace {

// '/' separators, no trailing separator: the spelling the host joins paths in.
dsSTRING NormaliseRoot(const char *root) {
  dsSTRING path = dsPathNormalize(dsSTRING_REF(root));
  path.Replace('\\', '/');
  while (path.Length() > 1 && path.Last() == '/') path.Delete(path.Length() - 1, 1);
  return path;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// root is a prefix of folder, ASCII letters compared without regard to case
// and either separator matching either.
bool IsRootOf(const dsSTRING &root, const char *folder) {
  const int32_t n = root.Length();
  if (int32_t(strlen(folder)) < n) return false;
  for (int32_t i = 0; i < n; ++i) {
    const char a = root.CStr()[i], b = folder[i];
    if (IsSeparator(a) && IsSeparator(b)) continue;
    if (dsSTRING::ToLower(a) != dsSTRING::ToLower(b)) return false;
  }
  return true;
}

}  // namespace

kvlCOMPILER_HOST::kvlCOMPILER_HOST(kvlSYSTEM *liveSystem)
    : kvlMODULE_LOADER(liveSystem, this), system(liveSystem) {}

kvlCOMPILER_HOST::~kvlCOMPILER_HOST() = default;

void kvlCOMPILER_HOST::AddSourceRoot(const char *root) {
  if (!root || !*root) return;
  dsSTRING normal = NormaliseRoot(root);
  for (const dsSTRING &r : roots)
    if (r == normal) return;
  roots.Add(normal);
}

bool kvlCOMPILER_HOST::FindSource(const char *moduleName, const char *const *extensions, int32_t count,
                                  dsSTRING *outPath) const {
  for (const dsSTRING &root : roots) {
    for (int32_t e = 0; e < count; ++e) {
      // Refuses names that are not dotted identifiers, so that no module
      // name ever reaches the file system as "..", a separator or a drive.
      dsSTRING relative;
      if (!kvlModuleNameToPath(moduleName, extensions[e], relative)) return false;
      dsSTRING path(root);
      path += '/';
      path += relative.CStr();
      dsSTRING stored;
      if (fnmResolveCase(dsSTRING_REF(path.CStr()), stored)) {
        if (outPath) *outPath = stored;
        return true;
      }
      if (osFileExists(path.CStr())) {
        if (outPath) *outPath = path;
        return true;
      }
    }
  }
  return false;
}

bool kvlCOMPILER_HOST::OpenModule(const char *moduleName, const char *const *extensions, int32_t count,
                                  dsSTRING &outText) {
  dsSTRING path;
  if (!FindSource(moduleName, extensions, count, &path)) return false;
  apSTREAM *stream = fnmOpenFileOrDisk(dsSTRING_REF(path.CStr()));
  if (!stream) return false;
  dsARRAY<uint8_t> bytes;
  const bool read = apStreamReadAllBytes(stream, bytes);
  stream->Release();
  if (!read) return false;
  outText = dsSTRING(reinterpret_cast<const char *>(bytes.Begin()), bytes.Length());
  return true;
}

bool kvlCOMPILER_HOST::RunRequest(bool accepted) {
  if (!accepted) return kvlGetNativeError().code != kvlERROR_NONE;
  return RunQueueAndLink();
}

bool kvlCOMPILER_HOST::RunQueueAndLink() {
  if (!RunImportQueue()) {
    if (kvlGetNativeError().code == kvlERROR_NONE) kvlSetNativeError(kvlERROR_COMPILE, "kvl sources failed to parse");
    return true;
  }
  if (!CompileBatch()) {
    if (kvlGetNativeError().code == kvlERROR_NONE) kvlSetNativeError(kvlERROR_COMPILE, "kvl sources failed to compile");
    return true;
  }
  return false;
}

bool kvlCOMPILER_HOST::CompileByName(const char *moduleName) {
  kvlClearNativeError();
  const dsSTRING name(moduleName ? moduleName : "");
  dsCALLABLE<bool()> missing([name]() {
    kvlSetNativeError(kvlMakeError(kvlERROR_MODULE_LOAD,
                                   dsSTRING::Format("can't load kvl script from module %s", name.CStr()).CStr()));
    return false;
  });
  return RunRequest(AddModuleByName(name, missing));
}

bool kvlCOMPILER_HOST::CompileFromPath(const char *moduleName, const char *sourcePath) {
  kvlClearNativeError();
  dsSTRING text;
  if (!sourcePath || !apFileReadAllText(sourcePath, text)) {
    kvlSetNativeError(kvlMakeError(kvlERROR_MODULE_LOAD,
                                   dsSTRING::Format("can't load kvl script from module %s", moduleName).CStr()));
    return true;
  }
  return RunRequest(AddModuleText(dsSTRING(moduleName), text.CStr(), text.Length()));
}

bool kvlCOMPILER_HOST::CompileFromMemory(const char *moduleName, const char *text, int32_t length) {
  kvlClearNativeError();
  return RunRequest(AddModuleBuffer(dsSTRING(moduleName ? moduleName : ""), text, length));
}

bool kvlCOMPILER_HOST::LoadModule(const char *moduleName) {
  if (!moduleName || !FindSource(moduleName, kvlSourceExtensions, 2, nullptr)) return false;
  if (!CompileByName(moduleName)) return true;
  // A module that did not compile is not loaded: the caller must not go on
  // as if it were (the entry point would find no class).
  apLOG(apLOG_LEVEL_ERROR, "res/loading/kvl", "Compiling module '%s' failed: %s", moduleName,
        kvlGetNativeError().message.CStr());
  return false;
}

dsSTRING kvlCOMPILER_HOST::ModuleNameFromFileName(const char *fileName) const {
  if (!fileName || !*fileName) return dsSTRING();
  for (const char *extension : kvlSourceExtensions) {
    dsSTRING file(fileName);
    file += extension;
    dsSTRING found;
    if (!fnmFindFileByName(dsSTRING_REF(file.CStr()), found)) continue;
    // The folder of the found file, with its trailing separator.
    int32_t cut = found.Length();
    while (cut > 0 && !IsSeparator(found.CStr()[cut - 1])) --cut;
    const dsSTRING folder(found.CStr(), cut);
    const dsSTRING *best = nullptr;
    for (const dsSTRING &root : roots)
      if (IsRootOf(root, folder.CStr()) && (!best || root.Length() > best->Length())) best = &root;
    if (!best) continue;
    const char *rest = folder.CStr() + best->Length();
    // The root must end at a folder boundary ("data" is no root of "database\").
    if (!IsSeparator(*rest)) continue;
    ++rest;
    dsSTRING dotted(rest);
    dotted.Replace('/', '.');
    dotted.Replace('\\', '.');
    if (dotted.IsEmpty()) continue;
    dotted += fileName;
    return dotted;
  }
  return dsSTRING();
}

void kvlCOMPILER_HOST::OnDiagnostic(const kvlDIAGNOSTICS_EVENT &event) {
  const bool error = event.level == kvlDIAG_ERROR;
  const dsSTRING line = dsSTRING::Format("%s (%i) %s %i : %s", event.position.name ? event.position.name : "",
                                         event.position.line, error ? "error" : "warning", event.code,
                                         event.message.CStr());
  if (!error) {
    apLOG(apLOG_LEVEL_WARNING, "kvl", "%s", line.CStr());
    return;
  }
  apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", line.CStr());
  kvlSetNativeError(kvlMakeError(kvlERROR_COMPILE, line.CStr()));
}
