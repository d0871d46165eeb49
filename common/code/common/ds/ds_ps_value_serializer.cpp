// Property-sheet values through their text form.
#include "common/ds/ds_ps_value_serializer.h"

#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_string.h"

void dsPS_VALUE_SERIALIZER::Write(const void *value, apSTREAM &stream, void *) const {
  dsSTRING text;
  static_cast<const psVALUE *>(value)->ToText(text);
  text.Write(stream);
}

void dsPS_VALUE_SERIALIZER::Read(void *value, apSTREAM &stream, void *) const {
  dsSTRING text;
  if (text.Read(stream)) *static_cast<psVALUE *>(value) = psMakeStringValue(text);
}

const dsPS_VALUE_SERIALIZER *dsGetPsValueSerializer() {
  static const dsPS_VALUE_SERIALIZER *serializer = new dsPS_VALUE_SERIALIZER();  // never destroyed
  return serializer;
}
