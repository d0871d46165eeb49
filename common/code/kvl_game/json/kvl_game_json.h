// The script JSON classes (Json, JsonArray, JsonObj, JsonObjIterator) and the
// JSON global functions. Every host holds a counted handle onto a node of the
// JSON library, so the views a script takes of one document share it: a
// member set through a JsonObj view shows in the Json it came from.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl_game/binding/kvl_game_json_convert.h"

class kvlCLASS;

class gsKVL_JSON : public kvlGAME_JSON_HOST {
public:
  static constexpr uint32_t CLASS_HASH = 0xF396DBDCu;  // "Json"
  static constexpr const char *TYPE_NAME = "kvlOBJ<gsKVL_JSON>";
  static dsWEAK_PTR<kvlCLASS> &Class();
};

class gsKVL_JSON_ARRAY : public kvlGAME_JSON_HOST {
public:
  static constexpr uint32_t CLASS_HASH = 0xACAF6B1Bu;  // "JsonArray"
  static constexpr const char *TYPE_NAME = "kvlOBJ<gsKVL_JSON_ARRAY>";
  static dsWEAK_PTR<kvlCLASS> &Class();
};

class gsKVL_JSON_OBJ : public kvlGAME_JSON_HOST {
public:
  static constexpr uint32_t CLASS_HASH = 0xA6A786CBu;  // "JsonObj"
  static constexpr const char *TYPE_NAME = "kvlOBJ<gsKVL_JSON_OBJ>";
  static dsWEAK_PTR<kvlCLASS> &Class();
};

class gsKVL_JSON_OBJ_ITERATOR : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = 0xD469909Du;  // "JsonObjIterator"
  static constexpr const char *TYPE_NAME = "kvlOBJ<gsKVL_JSON_OBJ_ITERATOR>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  dsJSON_ITERATOR iter{dsJSON()};
};

// A new Json holding value when its kind can be wrapped (object, array,
// bool, int, float, string); a null reference for undefined and null, for a
// class not loaded, or when the object was made without a host.
kvlOBJ_REF gsKvlJsonFromValue(const dsJSON &value);

// The script form of a JSON value: objects and arrays as new views, scalars
// as scalars, undefined and null as the text "null or undefined".
kvlVAL gsKvlJsonToValue(const dsJSON &value);

// Registers the class binders and the nine global functions, and lets
// GetConfigVarJson make Json objects (a warning and nothing else while no
// script system runs); gsJsonDone undoes the classes.
bool gsJsonInit();
void gsJsonDone();
