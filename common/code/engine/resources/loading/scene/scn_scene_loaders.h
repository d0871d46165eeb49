// The loaders of the scene road: the folder loader ("dsc"), which loads a
// scene or template folder's files in a fixed order; the scene loader ("lg")
// into the global scene; the level-data loader ("lg_data"); the scene-update
// loader ("lg_update"); the material-cache loader ("mtlcache"); and the
// services they pass to one another through a load's services set.
#pragma once

#include <cstdint>

#include "common/ap/config/ap_cfg_var.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/resources/loading/registry/res_counted.h"

class apSTREAM;
class resLOADER;
class resRESOURCE;

// The record of the scene file just read (its tag).
class scnSCENE_FILE_SERVICE : public resCOUNTED {
public:
  dsSTRING tag;
};

// Set by whoever wants a scene read without its level initialised; the
// scene loader skips the initialisation while it holds an object.
class resLEVEL_INIT_SUPPRESSION : public resCOUNTED {
public:
  void *object = nullptr;
};

// The level preload's information: the "lg_data" of a preloaded scene is
// bound from the preloaded block instead of being read again.
class resPRELOAD_INFO : public resCOUNTED {
public:
  uint8_t preloading = 0;
  uint8_t preloaded = 0;
  dsSTRING sceneName;
  dsARRAY<uint8_t> data;  // the level data, read from the file's offset 16
};

/*
  resMATERIAL_CACHE_SERVICE: the texture and material managers' readers of
  the "mtlcache" blocks and the material cache database, installed by the
  material module.
*/
class resMATERIAL_CACHE_SERVICE {
public:
  virtual ~resMATERIAL_CACHE_SERVICE() = default;
  virtual void ReadTextureDescriptions(apSTREAM *stream) = 0;
  virtual bool ReadMaterialBlock(apSTREAM *stream) = 0;
  virtual bool ReadCacheDatabase(apSTREAM *stream) = 0;
  virtual bool HasCacheDatabase() const = 0;
  // The database's entry of a template, or null.
  virtual void *FindCacheEntry(const char *templateName) = 0;
};
void resSetMaterialCacheService(resMATERIAL_CACHE_SERVICE *service);
resMATERIAL_CACHE_SERVICE *resGetMaterialCacheService();

namespace resSceneCfgVars {
extern apCFG_VAR_BOOL Preload_useMtlCache;
}

// The folder loader lists its entries with resGetDependencies and orders
// them with resOrderDependencies (cmdlist/res_load_cmd_builder.h).

// The loader of a scene-road type ("dsc", "lg", "lg_data", "lg_update",
// "mtlcache", "tpl", "scn_actors"), or null for another type.
resLOADER *resMakeSceneLoader(const char *type);
