// The scene-road loaders. A scene folder's description lists its files; the
// folder loader loads them through the registry, the scene file first read
// into the global scene, then the level data checked against the scene's id.
#include "engine/resources/loading/scene/scn_scene_loaders.h"

#include <cstring>
#include <strings.h>

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ds/ds_array_serialization.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/resources/loading/cmdlist/res_load_cmd_builder.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/res_resource_header.h"
#include "engine/resources/loading/scene/scn_actor_list.h"
#include "engine/resources/loading/scene/scn_chunk_files.h"
#include "engine/resources/loading/scene/scn_chunk_io.h"
#include "engine/resources/loading/scene/scn_standin_scene.h"
#include "engine/resources/loading/scene/scn_tpl_loading.h"

namespace resSceneCfgVars {
apCFG_VAR_BOOL Preload_useMtlCache("Preload.useMtlCache", false, true);
}

namespace {

resMATERIAL_CACHE_SERVICE *gMaterialCache = nullptr;


dsSTRING BaseName(const dsSTRING &path) {
  char buffer[dsPATH_MAX];
  return dsPathGetBaseName(path, buffer, sizeof(buffer)) ? dsSTRING(buffer) : dsSTRING();
}

dsSTRING CurrentTag(const resSERVICE_SET *services, const resLOAD_CONTEXT &context) {
  const resPATH_CONTEXT *paths = resGetPathContext(services);
  return paths && paths->texts[1].Length() ? paths->texts[1] : context.tag;
}

// ---------------------------------------------------------------------------

class FOLDER_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override {
    resSERVICE_SET local;
    if (!services) services = &local;
    dsARRAY<dsSTRING> entries;
    if (context.header) resGetDependencies(*context.header, entries, stream);
    resOrderDependencies(entries);
    bool hasId = false;
    if (context.header)
      for (uint8_t b : context.header->guid) hasId = hasId || b != 0;
    if (!hasId) {
      apLOG(apLOG_LEVEL_ERROR, "res/loading/pak", "Failed to read header for folder: %s", context.tag.CStr());
      lastErrorMessage = dsSTRING::Format("Failed to read header for folder: %s", context.tag.CStr());
      return 1;
    }
    const resPATH_CONTEXT *given = resGetPathContext(services);
    resPATH_CONTEXT paths = given ? *given : resPATH_CONTEXT();
    resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();

    if (paths.flags[2]) {
      fioZIP_PAK *pak = paths.GetPak();
      for (const dsSTRING &entry : entries) {
        int64_t index = pak ? pak->FindFile(entry) : -1;
        apSTREAM *file = index >= 0 ? pak->OpenEntry(index, 0) : nullptr;
        int32_t code = 1;
        if (file) {
          resRESOURCE header = resReadHeaderForFile(entry.CStr(), file, true);
          code = registry.Load(header, file, file->GetName(), services);
          file->Release();
        }
        if (code != 0) apLOG(apLOG_LEVEL_CRITICAL, "res/loading/pak", "Failed to load pak resource: %s", entry.CStr());
      }
      return 0;
    }

    dsSTRING folder = dsPathNormalize(context.tag);
    dsPathRemoveTrailingSlash(folder);
    char extension[dsPATH_MAX];
    // Loaded by path, the request names the description file itself: the
    // folder is the one that holds it.
    if (dsPathGetExtension(folder, extension, sizeof(extension)) && strcasecmp(extension, "dsc") == 0)
      folder = dsPathParentDir(folder);
    if (dsPathGetExtension(folder, extension, sizeof(extension)) &&
        (strcasecmp(extension, "scn") == 0 || strcasecmp(extension, "tpl") == 0))
      resSetSceneAlias(resPROJECT_PATHS::Get().aliases, folder, extension);
    resRESOURCE empty;
    for (const dsSTRING &entry : entries) {
      if (registry.LoadFile(entry, services, false, &empty) == 0) continue;
      lastErrorMessage =
          dsSTRING::Format("Failed to load %s : %s", entry.CStr(), registry.GetLastErrorMessage().CStr());
      apLOG(apLOG_LEVEL_ERROR, "res/loading/pak", "%s", lastErrorMessage.CStr());
      return 1;
    }
    return 0;
  }
};

class SCENE_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override {
    scnSCENE_STANDIN *scene = scnGetGlobalScene();
    if (!scene) {
      lastErrorMessage = "no scene is installed to read into";
      return 1;
    }
    if (!scene->HasId()) {
      scnSetChunkStream(stream);
      scnReadSceneFile(*scene, services);
      scnSetChunkStream(nullptr);
      if (context.header) std::memcpy(scene->id, context.header->guid, sizeof(scene->id));
      if (services) {
        scnSCENE_FILE_SERVICE *file = new scnSCENE_FILE_SERVICE();
        file->tag = context.tag;
        services->Set(file);
        file->Release();
      }
    }
    if (services)
      if (const scnSCENE_UPDATE_STANDIN *update = services->Get<scnSCENE_UPDATE_STANDIN>()) update->Apply(*scene);
    const resLEVEL_INIT_SUPPRESSION *suppress = services ? services->Get<resLEVEL_INIT_SUPPRESSION>() : nullptr;
    if (suppress && suppress->object) return 0;
    scene->InitLevel();
    return 0;
  }
};

class LG_DATA_LOADER : public resLOADER {
public:
  resREAD_RANGE GetReadRange(resSERVICE_SET *services) override {
    resREAD_RANGE range;
    const resPRELOAD_INFO *info = services ? services->Get<resPRELOAD_INFO>() : nullptr;
    const resPATH_CONTEXT *paths = resGetPathContext(services);
    if (info && info->preloaded && paths && info->sceneName == BaseName(paths->texts[1])) range.size = 0;
    return range;
  }

  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override {
    scnSCENE_STANDIN *scene = scnGetGlobalScene();
    if (!scene) {
      lastErrorMessage = "no scene is installed to bind level data to";
      return 1;
    }
    const resPRELOAD_INFO *info = services ? services->Get<resPRELOAD_INFO>() : nullptr;
    dsSTRING base = BaseName(CurrentTag(services, context));
    if (info && info->preloading) {
      apLOG(apLOG_LEVEL_MESSAGE, "engine/level/preload", "Preload LG_DATA for scene (%s)", context.tag.CStr());
      return 0;
    }
    if (info && info->preloaded && info->sceneName == base) {
      if (strcasecmp(BaseName(scene->name).CStr(), BaseName(info->sceneName).CStr()) != 0) return 1;
      apLOG(apLOG_LEVEL_MESSAGE, "engine/level/preload", "Load LG_DATA from preloaded data");
      scene->levelData = info->data;
      return 0;
    }
    apLOG(apLOG_LEVEL_MESSAGE, "engine/level/preload", "Common load LG_DATA for scene (%s)", context.tag.CStr());
    uint8_t id[16] = {};
    if (!stream || stream->GetSize() - stream->GetPosition() < 16) return 1;
    stream->Read(id, 16);
    if (scene->levelData.Length() != 0) return scene->levelLayout.Length() != 0 ? 1 : 0;
    if (std::memcmp(id, scene->id, 16) != 0) return 1;
    // The level data's streams belong to the scene module; the bytes are kept.
    int64_t n = stream->GetSize() - stream->GetPosition();
    if (n > 0x7FFFFFFF) return 1;
    scene->levelData.Resize(static_cast<int32_t>(n));
    if (n > 0) stream->Read(scene->levelData.Begin(), static_cast<int32_t>(n));
    return stream->HasError() ? 1 : 0;
  }
};

class SCENE_UPDATE_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *stream, resSERVICE_SET *services) override {
    scnSCENE_UPDATE_STANDIN *update = new scnSCENE_UPDATE_STANDIN();
    // The change lists belong to the scene module: the base id and the
    // bytes are kept as read.
    bool ok = stream && stream->GetSize() - stream->GetPosition() >= 16;
    if (ok) {
      stream->Read(update->baseId, 16);
      int64_t n = stream->GetSize() - stream->GetPosition();
      ok = n <= 0x7FFFFFFF;
      if (ok && n > 0) {
        update->changes.Resize(static_cast<int32_t>(n));
        stream->Read(update->changes.Begin(), static_cast<int32_t>(n));
      }
      ok = ok && !stream->HasError();
    }
    if (ok && services) services->Set(update);
    update->Release();
    if (!ok) lastErrorMessage = "the scene update does not read";
    return ok ? 0 : 1;
  }
};

class MTL_CACHE_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *stream, resSERVICE_SET *) override {
    if (!resSceneCfgVars::Preload_useMtlCache.Get()) return 0;
    if (!gMaterialCache) {
      lastErrorMessage = "no material cache reader is installed";
      return 1;
    }
    gMaterialCache->ReadTextureDescriptions(stream);
    if (!gMaterialCache->ReadMaterialBlock(stream)) return 1;
    if (!gMaterialCache->ReadCacheDatabase(stream)) return 1;
    return 0;
  }
};

}  // namespace

void resSetMaterialCacheService(resMATERIAL_CACHE_SERVICE *service) { gMaterialCache = service; }
resMATERIAL_CACHE_SERVICE *resGetMaterialCacheService() { return gMaterialCache; }

resLOADER *resMakeSceneLoader(const char *type) {
  if (std::strcmp(type, "dsc") == 0) return new FOLDER_LOADER;
  if (std::strcmp(type, "lg") == 0) return new SCENE_LOADER;
  if (std::strcmp(type, "lg_data") == 0) return new LG_DATA_LOADER;
  if (std::strcmp(type, "lg_update") == 0) return new SCENE_UPDATE_LOADER;
  if (std::strcmp(type, "mtlcache") == 0) return new MTL_CACHE_LOADER;
  if (std::strcmp(type, "tpl") == 0) return scnMakeTplLoader();
  if (std::strcmp(type, "scn_actors") == 0) return scnMakeSceneActorsLoader();
  return nullptr;
}
