// Registration of the folder and list loaders.
#include "engine/resources/loading/pak/res_folder_loaders.h"

#include <cstring>

#include "common/ds/ds_string.h"
#include "engine/resources/loading/registry/res_loader.h"
#include "engine/resources/loading/levellists/res_level_loaders.h"
#include "engine/resources/loading/registry/res_loader_registry.h"
#include "engine/resources/loading/scene/scn_scene_loaders.h"

const char *const resFOLDER_LOADER_TYPES[17] = {
    "lg",         "lg_data",    "lg_update", "geom_dbg",   "tpl",       "tpl_data", "dsc",       "mml_config", "pct",
    "cd_list",    "class_list", "dom_list",  "scn_actors", "light_list", "light_probe", "lsa", "mtlcache"};

namespace {

// Types whose files this build reads and throws away.
class ACCEPT_ANY_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *, resSERVICE_SET *) override { return 0; }
};

// A type whose reader lives in a module that has not registered it.
class MISSING_READER_LOADER : public resLOADER {
public:
  explicit MISSING_READER_LOADER(const char *type) : type_(type) {}
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *, resSERVICE_SET *) override {
    lastErrorMessage = dsSTRING::Format("no reader for resources of type '%s' is installed", type_);
    return 1;
  }

private:
  const char *type_;
};

bool AcceptsAny(const char *type) {
  return std::strcmp(type, "geom_dbg") == 0 || std::strcmp(type, "tpl_data") == 0 ||
         std::strcmp(type, "light_list") == 0;
}

}  // namespace

void resRegisterFolderLoaders() {
  resLOADER_REGISTRY &registry = resLOADER_REGISTRY::Get();
  for (const char *type : resFOLDER_LOADER_TYPES) {
    if (resLOADER *scene = resMakeSceneLoader(type))
      registry.Register(type, scene);
    else if (resLOADER *level = resMakeLevelLoader(type))
      registry.Register(type, level);
    else if (AcceptsAny(type))
      registry.Register(type, new ACCEPT_ANY_LOADER);
    else
      registry.Register(type, new MISSING_READER_LOADER(type));
  }
}
