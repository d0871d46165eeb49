// The value serializer of property-sheet values: the value's text form,
// stored like a string.
#pragma once

#include "common/ds/ds_value_serializer.h"

/*
  dsPS_VALUE_SERIALIZER: IsSet is always true; Write stores the value's text
  in the length-prefixed string form; Read gives back a string value with
  that text.
*/
class dsPS_VALUE_SERIALIZER final : public dsVALUE_SERIALIZER {
public:
  dsPS_VALUE_SERIALIZER() : dsVALUE_SERIALIZER(0) {}
  void Write(const void *value, apSTREAM &stream, void *context = nullptr) const override;
  void Read(void *value, apSTREAM &stream, void *context = nullptr) const override;
};

const dsPS_VALUE_SERIALIZER *dsGetPsValueSerializer();
