// The level list and texture loaders, the services they reach through, and
// the level texture sets.
#include "engine/resources/loading/levellists/res_level_loaders.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/resources/loading/cmdlist/res_load_cmd.h"
#include "engine/resources/loading/levellists/res_level_services.h"
#include "engine/resources/loading/levellists/res_lsa.h"
#include "engine/resources/loading/paths/res_loading_cfg_vars.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/res_resource_header.h"

namespace {

constexpr const char *kLsaChannel = "res/loading/lsa";
constexpr const char *kTextureChannel = "res/loading/texture";

resTEXTURE_SERVICE *gTextures = nullptr;
resMEMORY_DEFRAGMENTER gDefragmenter = nullptr;

// The level lists and the readers their modules installed.
struct LIST_TYPE {
  const char *type;
  resLEVEL_LIST_READER *reader;
};
LIST_TYPE gLists[] = {{"cd_list", nullptr}, {"dom_list", nullptr}, {"class_list", nullptr}, {"light_probe", nullptr}};

// Each message has its own log site: a site keeps the format it first saw.
void LogPackBuild(const char *type, const char *tag) {
  if (std::strcmp(type, "cd_list") == 0)
    apLOG(apLOG_LEVEL_ERROR, kLsaChannel, "Try load cd list file '%s' in pack build", tag);
  else if (std::strcmp(type, "dom_list") == 0)
    apLOG(apLOG_LEVEL_ERROR, kLsaChannel, "Try load dom list file '%s' in pack build", tag);
  else
    apLOG(apLOG_LEVEL_ERROR, kLsaChannel, "Try load class list file '%s' in pack build", tag);
}

LIST_TYPE *FindList(const char *type) {
  for (LIST_TYPE &l : gLists)
    if (std::strcmp(l.type, type) == 0) return &l;
  return nullptr;
}

bool PackBuild() {
  return resLoadingCfgVars::Preload_usePaks.Get() && resLoadingCfgVars::Preload_useReleaseDscInPaks.Get();
}

int32_t NoReader(resLOADER &loader, const char *what) {
  loader.lastErrorMessage = dsSTRING::Format("no %s is installed", what);
  return 1;
}

// Empties the level's list and reads it again from the stream.
int32_t ReadList(resLOADER &loader, LIST_TYPE &list, const resLOAD_CONTEXT &context, apSTREAM *stream) {
  if (!list.reader) return NoReader(loader, dsSTRING::Format("reader for '%s' lists", list.type).CStr());
  list.reader->Clear();
  if (!stream || !list.reader->Read(stream))
    apLOG(apLOG_LEVEL_WARNING, kLsaChannel, "Can't read %s file '%s'", list.type, context.tag.CStr());
  return 0;
}

class LIST_LOADER : public resLOADER {
public:
  explicit LIST_LOADER(LIST_TYPE &list) : list_(list) {}
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) override {
    // A pack build has its lists in the packages: a loose list would
    // replace them with whatever lies on disk.
    if (PackBuild()) {
      LogPackBuild(list_.type, context.tag.CStr());
      return 0;
    }
    return ReadList(*this, list_, context, stream);
  }

private:
  LIST_TYPE &list_;
};

class LIGHT_PROBE_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *) override {
    // Other tool versions wrote another layout: left as it is.
    if (!context.header || context.header->toolVersion != 4) return 0;
    return ReadList(*this, *FindList("light_probe"), context, stream);
  }
};

class LIGHT_LIST_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *, resSERVICE_SET *) override { return 0; }
};

class MIP_CONFIG_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *stream, resSERVICE_SET *) override {
    if (!gTextures) return NoReader(*this, "texture manager");
    if (stream) gTextures->ReadMipConfig(stream);
    return 0;
  }
};

class TEXTURE_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override;
};

int32_t TEXTURE_LOADER::Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) {
  const resPATH_CONTEXT *held = resGetPathContext(services);
  resPATH_CONTEXT paths = held ? *held : resPATH_CONTEXT();
  if (paths.option != 0) return 0;
  if (!gTextures) return NoReader(*this, "texture manager");
  char buffer[dsPATH_MAX];
  if (!dsPathGetBaseName(context.tag, buffer, sizeof(buffer))) return 0;
  dsSTRING name(buffer);
  uint32_t flags = paths.flags[3] ? resTEXTURE_FLAG_LEVEL : 0;
  int32_t underscore = name.ReverseFind("_");
  if (underscore >= 0 && std::strcmp(name.CStr() + underscore + 1, "cube") == 0) flags |= resTEXTURE_FLAG_CUBE;
  void *texture = gTextures->GetTexture(name.CStr(), flags);
  if (!texture) apLOG(apLOG_LEVEL_ERROR, kTextureChannel, "Failed to load texture '%s'", name.CStr());
  else if (!gTextures->IsFilled(texture) && stream) gTextures->ReadTextureData(texture, stream);
  if (paths.flags[1]) apLOG(apLOG_LEVEL_MESSAGE, kTextureChannel, "Loading texture: '%s'", name.CStr());
  resLsaAddListed("pct", name);
  return 0;
}

// The ".pct" (exactly) tags of a load list.
void AddListedTextures(apSTREAM *stream, resTEXTURE_NAME_SET &set) {
  resLOAD_CMD_LIST list;
  if (!resReadLoadCmdList(stream, list)) return;
  for (const resLOAD_CMD &c : list) {
    if (c.opcode != resLOAD_TAG || c.args.Length() == 0) continue;
    const char *tag = c.args[0].text.CStr();
    if (std::strcmp(dsPathFindExtension(tag), "pct") == 0) resAddTextureBaseName(set, tag);
  }
}

void HandOver(const resTEXTURE_NAME_SET *set) {
  if (gTextures && set) gTextures->SetLevelTextures(*set);
  resDefragmentDriverMemory();
}

}  // namespace

// ---------------------------------------------------------------------------
// Services

void resAddTextureBaseName(resTEXTURE_NAME_SET &set, const dsSTRING_REF &path) {
  char buffer[dsPATH_MAX];
  if (dsPathGetBaseName(path, buffer, sizeof(buffer))) set.FindOrAdd(dsSTRING(buffer)).Value() = 255;
}

void resSetTextureService(resTEXTURE_SERVICE *service) { gTextures = service; }
resTEXTURE_SERVICE *resGetTextureService() { return gTextures; }

void resSetMemoryDefragmenter(resMEMORY_DEFRAGMENTER defragmenter) { gDefragmenter = defragmenter; }
void resDefragmentDriverMemory() {
  if (gDefragmenter) gDefragmenter();
}

bool resSetLevelListReader(const char *type, resLEVEL_LIST_READER *reader) {
  LIST_TYPE *list = FindList(type);
  if (!list) return false;
  list->reader = reader;
  return true;
}

// ---------------------------------------------------------------------------
// Loaders and texture sets

resLOADER *resMakeLevelLoader(const char *type) {
  if (std::strcmp(type, "light_probe") == 0) return new LIGHT_PROBE_LOADER;
  if (LIST_TYPE *list = FindList(type)) return new LIST_LOADER(*list);
  if (std::strcmp(type, "light_list") == 0) return new LIGHT_LIST_LOADER;
  if (std::strcmp(type, "mml_config") == 0) return new MIP_CONFIG_LOADER;
  if (std::strcmp(type, "pct") == 0) return new TEXTURE_LOADER;
  if (std::strcmp(type, "lsa") == 0) return resMakeLsaLoader();
  return nullptr;
}

void resSetLevelTexturesFromPak(fioZIP_PAK *pak) {
  if (!pak) {
    resDefragmentDriverMemory();
    return;
  }
  resTEXTURE_NAME_SET set;
  if (gTextures) {
    int64_t index = pak->FindFile(fioPAK_LOAD_LIST_NAME);
    apSTREAM *stream = index >= 0 ? pak->OpenEntry(index, 0) : nullptr;
    if (stream) {
      AddListedTextures(stream, set);
      stream->Release();
    } else {
      fioZIP_PAK_ENUMERATOR *entries = pak->CreateEnumerator();
      for (; entries && !entries->AtEnd(); entries->Next()) {
        dsSTRING name = entries->GetName();
        if (std::strcmp(dsPathFindExtension(name), "pct") == 0) resAddTextureBaseName(set, name);
      }
      if (entries) entries->Release();
    }
  }
  HandOver(&set);
  pak->Release();
}

void resSetLevelTexturesFromList(const psSECTION &section) {
  resTEXTURE_NAME_SET set;
  if (gTextures && !section.IsNull()) {
    psARRAY array = section.GetArray("texture");
    for (int32_t i = 0; i < array.GetCount(); ++i) {
      dsSTRING text;
      if (array.GetAt(i).GetString(text)) resAddTextureBaseName(set, text);
    }
  }
  HandOver(&set);
}
