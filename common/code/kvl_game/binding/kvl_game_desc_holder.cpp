#include "kvl_game/binding/kvl_game_desc_holder.h"

#include "kvl/runtime/kvl_object.h"

kvlDESC_HOLDER *kvlDescHolderOf(kvlOBJECT *object) {
  if (!object || object->IsDisposed() || !object->TestFlags(kvlOBJ_HAS_HOST)) return nullptr;
  return dynamic_cast<kvlDESC_HOLDER *>(object->GetHost());
}
