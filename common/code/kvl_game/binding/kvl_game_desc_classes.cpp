// The ".kvo" description library and description-class declarations.
#include "kvl_game/binding/kvl_game_desc_classes.h"

#include "engine/resources/desc/library/res_desc_library.h"

namespace {

resDESC_LIBRARY *&Library() {
  static resDESC_LIBRARY *library = nullptr;
  return library;
}

}  // namespace

resDESC_LIBRARY *kvlGameDescLibrary() {
  resDESC_LIBRARY *&library = Library();
  if (!library) library = new resDESC_LIBRARY("kvo", ".kvo", false, false);
  return library;
}

void kvlGameDescLibraryDestroy() {
  delete Library();
  Library() = nullptr;
}

bool kvlGameDeclareDescClass(resDESC_LIBRARY *library, const char *name, const char *parentName,
                             dsDESC_FACTORY create, dsDESC_COPY copy) {
  if (!library || !name || !*name) return false;
  // The library searches its sorted table by halving and inserts at the
  // found place; a name already there is left as first declared.
  return library->RegisterClass(name, parentName, create, copy);
}
