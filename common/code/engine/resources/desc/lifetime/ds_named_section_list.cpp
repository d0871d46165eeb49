// Release of a named section list.
#include "engine/resources/desc/lifetime/ds_named_section_list.h"

void dsNamedSectionListFree(dsNAMED_SECTION_LIST *list) {
  if (!list) return;
  for (dsNAMED_SECTION_LIST::ENTRY &e : list->entries) e.section.Release();
  list->entries.Free();
  list->name = dsSTRING();
}
