// The "pak" and "desc_block" loaders and the loading of a mounted package.
#include "engine/resources/loading/pak/res_pak_load.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/startup/ap_service_registry.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/resources/loading/pak/res_pak_blocks.h"
#include "engine/resources/loading/pak/res_pak_manager.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_resource_header.h"

namespace {

constexpr const char *kChannel = "res/loading/pak";

resPAK_LOAD_LIST_RUNNER gRunner = nullptr;
resDESC_BLOCK_HANDLER gDescBlockHandler = nullptr;

int32_t Fail(resLOADER &loader, int32_t code, const dsSTRING &message) {
  loader.lastErrorMessage = message;
  return code;
}

/*
  The "pak" loader: the stream is null, the package comes from the path
  context the load carries.
*/
class PAK_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *, resSERVICE_SET *services) override {
    const resPATH_CONTEXT *paths = resGetPathContext(services);
    fioZIP_PAK *pak = paths ? paths->GetPak() : nullptr;
    if (!pak) return Fail(*this, resPAK_LOAD_NO_PAK, dsSTRING("the load carries no pak"));
    // A pak without its list cannot load; that stops this pak only.
    int64_t list = pak->FindLoadList();
    if (list < 0) return Fail(*this, resPAK_LOAD_NO_LIST, dsSTRING("pak.load_list wasn't found"));
    if (!gRunner) return Fail(*this, resPAK_LOAD_NO_RUNNER, dsSTRING("no runner for load command lists"));
    apSTREAM *stream = pak->OpenEntry(list, 0);
    if (!stream) return Fail(*this, resPAK_LOAD_NO_LIST, dsSTRING("pak.load_list can't be opened"));
    dsSTRING error;
    int32_t result = gRunner(stream, context, services, error);
    stream->Release();
    if (result != 0) lastErrorMessage = error;
    return result;
  }
};

// The "desc_block" loader: a property-sheet text after the header.
class DESC_BLOCK_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override {
    dsSTRING text;
    if (stream) {
      int64_t n = stream->GetSize() - stream->GetPosition();
      if (n > 0x7FFFFFFF)
        return Fail(*this, resPAK_LOAD_BAD_BLOCK, dsSTRING::Format("'%s' is too large", context.tag.CStr()));
      if (n > 0) {
        dsARRAY<char> bytes;
        bytes.Resize(int32_t(n));
        stream->Read(bytes.Begin(), int32_t(n));
        text = dsSTRING(bytes.Begin(), int32_t(n));
      }
    }
    psSECTION block;
    dsSTRING error;
    if (!psParseAndReport(block, text, &error, dsARRAY<dsSTRING>(), nullptr))
      return Fail(*this, resPAK_LOAD_BAD_BLOCK, error);
    if (!gDescBlockHandler) return Fail(*this, resPAK_LOAD_NO_RUNNER, dsSTRING("no preload for description blocks"));
    int32_t result = gDescBlockHandler(block, context, services, error);
    if (result != 0) lastErrorMessage = error;
    return result;
  }
};

}  // namespace

void resSetPakLoadListRunner(resPAK_LOAD_LIST_RUNNER runner) { gRunner = runner; }

void resSetDescBlockHandler(resDESC_BLOCK_HANDLER handler) { gDescBlockHandler = handler; }

bool resPakLoad(fioZIP_PAK *pak, const dsSTRING_REF &name, resSERVICE_SET *services) {
  dsSTRING tag(name.CStr(), name.Length());
  // A name whose pak did not open never reaches the loader: it would have
  // nothing to read the list from.
  if (!pak) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Can't load pak '%s': %s", tag.CStr(), "the pak is not mounted");
    return false;
  }
  resSERVICE_SET local;
  if (!services) services = &local;
  const resPATH_CONTEXT *held = resGetPathContext(services);
  resPATH_CONTEXT context = held ? *held : resPATH_CONTEXT();
  context.SetPak(pak);
  context.texts[0] = tag;
  context.flags[resPATH_FLAG_PACKED] = 1;
  if (!resSetPathContext(*services, context)) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Can't load pak '%s': %s", tag.CStr(), "the services set is full");
    return false;
  }
  resRESOURCE header("pak", 0);
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  if (registry.Load(header, nullptr, tag, services) != 0) {
    apLOG(apLOG_LEVEL_ERROR, kChannel, "Can't load pak '%s': %s", tag.CStr(),
          registry.GetLastErrorMessage().CStr());
    return false;
  }
  return true;
}

void resRegisterPakLoaders(apSERVICE_REGISTRY &registry) {
  if (resPAK_MANAGER *manager = registry.Get<resPAK_MANAGER>()) resAddStandardPakListeners(*manager);
  resLOADER_REGISTRY::Get().Register("pak", new PAK_LOADER);
  resLOADER_REGISTRY::Get().Register("desc_block", new DESC_BLOCK_LOADER);
}

void resUnregisterPakLoaders() {
  resLOADER_REGISTRY::Get().Unregister("desc_block");
  resLOADER_REGISTRY::Get().Unregister("pak");
}
