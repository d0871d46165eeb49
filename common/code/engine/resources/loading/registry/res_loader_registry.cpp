// The loader registry: the map of loaders and the four ways into a load
// (header and stream, stream, file, header only), with the registry's record
// of the last failure.
#include "engine/resources/loading/registry/res_loader_registry.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/threads/ap_atomic.h"
#include "engine/fio/fs/fio_filesystem.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_resource_header.h"

namespace {

const char kChannel[] = "res/loading";

dsSTRING ExtensionOf(const dsSTRING_REF &path) {
  char buffer[dsPATH_MAX];
  if (!dsPathGetExtension(path, buffer, sizeof(buffer))) return dsSTRING();
  return dsSTRING(buffer);
}

// The context a load's services carry, or the default one (a copy of the
// project aliases, nothing tolerated).
bool IgnoresMissing(const resSERVICE_SET *services) {
  if (const resPATH_CONTEXT *context = resGetPathContext(services)) return context->IgnoreMissing();
  return resPATH_CONTEXT().IgnoreMissing();
}

apSTREAM *OpenForReading(const dsSTRING &path) {
  if (path.IsEmpty()) return nullptr;
  // Through the file layer: a miss on a case-sensitive disk is retried with
  // the spelling the file-name search recorded.
  return fioGetFileSystem()->OpenFile(path, apSTREAM_READ);
}

}  // namespace

resLOADER_REGISTRY &resLOADER_REGISTRY::Get() {
  static volatile int32_t s_state;
  static resLOADER_REGISTRY *s_registry;
  if (apOnceBegin(&s_state)) {
    s_registry = new resLOADER_REGISTRY;
    apOnceEnd(&s_state);
  }
  return *s_registry;
}

resREAD_RANGE resLOADER::GetReadRange(resSERVICE_SET *) { return resREAD_RANGE(); }

// ---------------------------------------------------------------------------
// Loaders
// ---------------------------------------------------------------------------

void resLOADER_REGISTRY::Register(const dsSTRING_REF &typeName, resLOADER *loader) {
  dsSTRING key(typeName);
  if (resLOADER **existing = loaders_.FindValue(key)) {
    if (*existing != loader) delete *existing;
    *existing = loader;
    return;
  }
  loaders_.FindOrInsertNode(key, loader);
}

void resLOADER_REGISTRY::Unregister(const dsSTRING_REF &typeName) {
  dsSTRING key(typeName);
  resLOADER **existing = loaders_.FindValue(key);
  if (!existing) return;
  resLOADER *loader = *existing;
  loaders_.Remove(key);
  delete loader;
}

void resLOADER_REGISTRY::Clear() {
  for (auto it = loaders_.begin(); it != loaders_.end(); ++it) delete it.Value();
  loaders_.Clear();
}

resLOADER *resLOADER_REGISTRY::Find(const dsSTRING_REF &typeName) const {
  resLOADER **loader = loaders_.FindValue(dsSTRING(typeName));
  return loader ? *loader : nullptr;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

int32_t resLOADER_REGISTRY::Load(const resRESOURCE &header, apSTREAM *stream, const dsSTRING_REF &tag,
                                 resSERVICE_SET *services) {
  resSERVICE_SET local;
  if (!services) services = &local;
  resLOADER *loader = Find(header.type);
  if (!loader) {
    if (IgnoresMissing(services)) return 0;
    dsSTRING message = dsSTRING::Format("Failed to load tag '%s':\ncan't find loader for type '%s'",
                                        dsSTRING(tag).CStr(), header.type.CStr());
    apLOG(apLOG_LEVEL_CRITICAL, kChannel, "%s", message.CStr());
    Fail(1, message);
    return 1;
  }
  if (sharedService_) {
    resSHARED_SERVICE *shared = new resSHARED_SERVICE(sharedService_);
    bool set = services->Set(shared);
    shared->Release();
    if (!set) {
      // A loader must not run without the services it was promised.
      dsSTRING message = dsSTRING::Format("Failed to load tag '%s':\nthe services set is full", dsSTRING(tag).CStr());
      apLOG(apLOG_LEVEL_CRITICAL, kChannel, "%s", message.CStr());
      Fail(1, message);
      return 1;
    }
  }
  resLOAD_CONTEXT context;
  context.environment = environment_;
  context.header = &header;
  context.tag = dsSTRING(tag);
  int32_t result = loader->Load(context, stream, services);
  if (result == 0) return 0;
  dsSTRING message =
      dsSTRING::Format("Failed to load tag '%s':\n%s", context.tag.CStr(), loader->lastErrorMessage.CStr());
  apLOG(apLOG_LEVEL_CRITICAL, kChannel, "%s", message.CStr());
  Fail(result, message);
  return result;
}

int32_t resLOADER_REGISTRY::CheckHeader(resRESOURCE &header, const dsSTRING_REF &path, bool requireHeader,
                                        const resRESOURCE *fallback) {
  if (!header.type.IsEmpty()) return 0;
  if (requireHeader) {
    dsSTRING text(path);
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Wrong header format in %s", text.CStr());
    Fail(1, dsSTRING::Format("Wrong header format in %s", text.CStr()));
    return 1;
  }
  if (fallback && !fallback->type.IsEmpty()) {
    header = *fallback;
    return 0;
  }
  header = resRESOURCE(ExtensionOf(path).CStr(), 0);
  return 0;
}

int32_t resLOADER_REGISTRY::LoadStream(apSTREAM *stream, const dsSTRING_REF &path, resSERVICE_SET *services,
                                       bool requireHeader, const resRESOURCE *fallback) {
  resRESOURCE header = stream ? resReadHeader(stream) : resRESOURCE();
  int32_t result = CheckHeader(header, path, requireHeader, fallback);
  if (result != 0) return result;
  return Load(header, stream, path, services);
}

int32_t resLOADER_REGISTRY::LoadFile(const dsSTRING_REF &path, resSERVICE_SET *services, bool requireHeader,
                                     const resRESOURCE *fallback) {
  dsSTRING resolved = resResolveForLoading(path, nullptr, false);
  apSTREAM *file = OpenForReading(resolved);
  if (!file) {
    if (IgnoresMissing(services)) return 0;
    dsSTRING extension = ExtensionOf(path);
    extension.MakeLower();
    // Pictures are optional: a missing one is drawn with a default.
    if (extension == "pct") return 0;
    // An alias that led outside its folder resolves to nothing: name what
    // was asked for then.
    dsSTRING shown = resolved.IsEmpty() ? dsSTRING(path) : resolved;
    dsSTRING message = dsSTRING::Format("Failed to open file: %s", shown.CStr());
    apLOG(apLOG_LEVEL_ERROR, kChannel, "%s", message.CStr());
    Fail(1, message);
    return 1;
  }
  resRESOURCE header = resReadHeaderForFile(resolved.CStr(), file, false);
  int32_t result = CheckHeader(header, resolved, requireHeader, fallback);
  if (result == 0) result = Load(header, file, resolved, services);
  file->Release();
  return result;
}

int32_t resLOADER_REGISTRY::ReadFileHeader(const dsSTRING_REF &path, resRESOURCE &header, apSTREAM **fileOut) {
  if (fileOut) *fileOut = nullptr;
  dsSTRING resolved = resResolveForLoading(path, nullptr, false);
  apSTREAM *file = OpenForReading(resolved);
  if (!file) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Failed to init resource file! File: %s", resolved.CStr());
    return 1;
  }
  header = resReadHeader(file);
  if (fileOut)
    *fileOut = file;
  else
    file->Release();
  if (header.type.IsEmpty()) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Resource header is empty! File: %s", resolved.CStr());
    return 1;
  }
  return 0;
}
