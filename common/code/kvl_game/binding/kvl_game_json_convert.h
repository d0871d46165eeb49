// Script values to JSON: the one conversion behind the JSON natives (making
// a Json object from a value, storing a value into a JSON array or object).
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

// The host of the script JSON classes (Json, JsonArray, JsonObj and classes
// derived from them): one counted JSON handle, shared, never copied.
class kvlGAME_JSON_HOST : public kvlNATIVE_HOST {
public:
  dsJSON json;
};

// True when the class is Json, JsonArray or JsonObj, or derives from one.
bool kvlGameIsJsonClass(const kvlCLASS *cls);

// Scalars become new JSON scalars (a text the JSON library refuses, such as
// invalid UTF-8, leaves out without a value and still answers true). An
// object of a JSON class shares its JSON value. A null or disposed object
// answers false silently; any other class or value kind logs, raises the
// native error and answers false.
bool kvlGameValueToJson(const kvlVAL &value, dsJSON &out);
