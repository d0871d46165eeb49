// Looking names up in the entity class library for scripts.
#include "engine/resources/desc/core/res_manager_registry.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "gs/kvl/gs_kvl_lib.h"

dsSTRING gsKvlEntityParentName(const char *name) {
  // The entity classes are the description library of ".cls" files; before
  // it exists no name is known.
  dsNAMED_ITEM *manager = resFindManagerByExtension(resGetManagerRegistry(), ".cls");
  auto *library = dynamic_cast<resDESC_LIBRARY *>(manager);
  const dsPROP_DESC *record = library && name ? library->FindBrand(name) : nullptr;
  return record && record->parent ? record->parent->name : dsSTRING();
}
