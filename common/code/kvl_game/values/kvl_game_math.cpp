// Registration of the math value classes and functions.
#include "kvl_game/values/kvl_game_math.h"

#include "kvl/runtime/memory/kvl_object_pool.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/call/kvl_game_json_math.h"
#include "kvl_game/desc/kvl_game_desc_values.h"
#include "kvl_game/values/kvl_game_box_color.h"
#include "kvl_game/values/kvl_game_quat_xform.h"
#include "kvl_game/values/kvl_game_vector_readers.h"
#include "kvl_game/values/kvl_game_vectors.h"

namespace {

// Vectors and transforms are made and dropped by the thousand per frame.
constexpr int32_t kPoolStartBlocks = 1000;

void CreatePool(kvlCLASS &cls) { kvlClassCreatePool(&cls, kPoolStartBlocks); }

template <class HOST>
void ReleasePool() {
  if (kvlCLASS *cls = HOST::Class().Get()) kvlClassReleasePool(cls);
}

}  // namespace

bool kvlGameMathBindingsInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "Math bindings can't be registered: the script system is not running");
    return false;
  }
  kvlGameVectorsRegister(system);
  // Description fields of the vector classes may be written as plain arrays.
  gsKvlRegisterDescFromPs(kvlVECTOR_3D::CLASS_HASH, kvlGameVector3DescFromPs);
  gsKvlRegisterDescFromJson(kvlVECTOR_3D::CLASS_HASH, kvlGameVector3DescFromJson);
  gsKvlRegisterDescFromPs(kvlVECTOR_2D::CLASS_HASH, kvlGameVector2DescFromPs);
  gsKvlRegisterDescFromJson(kvlVECTOR_2D::CLASS_HASH, kvlGameVector2DescFromJson);
  kvlGameQuatXformRegister(system);
  kvlGameBoxColorRegister(system);
  system->AddClassLoadedCallback(kvlVECTOR_2D::CLASS_HASH, CreatePool);
  system->AddClassLoadedCallback(kvlVECTOR_3D::CLASS_HASH, CreatePool);
  system->AddClassLoadedCallback(kvlTRANSFORM::CLASS_HASH, CreatePool);
  kvlGameJsonMathConvertersRegister();
  return true;
}

void kvlGameMathBindingsDone() {
  ReleasePool<kvlVECTOR_2D>();
  ReleasePool<kvlVECTOR_3D>();
  ReleasePool<kvlTRANSFORM>();
  kvlGameVectorsUnregister();
  kvlGameQuatXformUnregister();
  kvlGameBoxColorUnregister();
}
