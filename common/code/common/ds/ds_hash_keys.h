// Composite hash-map keys whose bucket rule is fixed by the tables that use
// them (resource registries keyed by a name and a number).
#pragma once

#include <cstdint>

#include "common/ds/ds_hash.h"
#include "common/ds/ds_string.h"

/*
  dsSTRING_INT_KEY: a text and a 32-bit number. Hashed as
  31 x dsStrHash31(text) + the 32-bit mix of the number, so keys that share a
  text still spread by their number.
*/
struct dsSTRING_INT_KEY {
  dsSTRING text;
  int32_t value = 0;
  bool operator==(const dsSTRING_INT_KEY &o) const { return value == o.value && text == o.text; }
};
inline uint32_t dsHashKey(const dsSTRING_INT_KEY &key) {
  return 31u * dsStrHash31(dsSTRING_REF(key.text.CStr(), key.text.Length())) + dsHashMix32(uint32_t(key.value));
}
