// The declaration of description classes in the ".kvo" description library.
#include "kvl_game/binding/kvl_game_desc_classes.h"

#include "engine/resources/desc/library/res_desc_library.h"

bool kvlGameDeclareDescClass(resDESC_LIBRARY *library, const char *name, const char *parentName,
                             dsDESC_FACTORY create, dsDESC_COPY copy) {
  if (!library || !name || !*name) return false;
  // The library searches its sorted table by halving and inserts at the
  // found place; a name already there is left as first declared.
  return library->RegisterClass(name, parentName, create, copy);
}
