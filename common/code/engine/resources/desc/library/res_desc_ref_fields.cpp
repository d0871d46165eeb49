// Description-valued field readers.
#include "engine/resources/desc/library/res_desc_ref_fields.h"

#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/family/res_desc_family.h"
#include "engine/resources/desc/library/res_desc_library.h"

void grsReadPresetRefPs(apREF_PTR<dsDESC> &field, const char *defaultType, const psVALUE &value) {
  if (value.IsEmpty()) return;
  psSECTION section;
  dsSTRING name(defaultType ? defaultType : "");
  if (!value.GetSection(section)) {
    if (value.GetKind() == psVALUE_KIND_STRING) value.GetString(name);
    else value.ToText(name);
  }
  field = grsGetPresetDescLibrary()->ReadDescFromPs(section, name.CStr(), field.Get());
}
