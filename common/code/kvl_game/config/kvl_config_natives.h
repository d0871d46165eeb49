// Configuration reads for scripts: GetConfigVarBool, GetConfigVarInt,
// GetConfigVarFloat, GetConfigVarStr and GetConfigVarJson, each taking the
// dotted path of a configuration value. Scripts only read; the JSON form
// hands out a copy, so a script cannot change the live configuration.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_object.h"

constexpr uint32_t kvlCFG_GET_BOOL_HASH = kvlNameHash("GetConfigVarBool");
constexpr uint32_t kvlCFG_GET_INT_HASH = kvlNameHash("GetConfigVarInt");
constexpr uint32_t kvlCFG_GET_FLOAT_HASH = kvlNameHash("GetConfigVarFloat");
constexpr uint32_t kvlCFG_GET_STR_HASH = kvlNameHash("GetConfigVarStr");
constexpr uint32_t kvlCFG_GET_JSON_HASH = kvlNameHash("GetConfigVarJson");

// Makes a script Json object holding the value (the script JSON classes
// install it when they start); null reference when none can be made.
typedef kvlOBJ_REF (*kvlCFG_JSON_MAKER)(const dsJSON &value);
void kvlCfgSetJsonMaker(kvlCFG_JSON_MAKER maker);

// Typed reads of the live configuration by path; false (value untouched)
// when the path is missing, secret, or holds a value of another kind.
bool kvlCfgReadBool(const char *path, bool &out);
bool kvlCfgReadInt(const char *path, int32_t &out);
bool kvlCfgReadFloat(const char *path, float &out);

// The global-object callbacks of the five functions, in table order.
bool gsKvlLibConfigVarInit();
void gsKvlLibConfigVarDone();
