// Script calls by JSON request: a "kvl_call" request names a script object,
// one of its methods and the arguments by declared name; the arguments are
// checked and converted against the declaration, the method runs and the
// reply carries "ret_code" and "ret_val" or "err_str".
//
// A request can call any method of any named object, so it is a tool for
// trusted drivers of scripts (tests, tools, the game's own code). It must
// never be fed from a socket, a file a user can edit or any other outside
// input: nothing here checks who asks.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

class kvlTYPE_INFO;

enum kvlJSON_CALL_CODE : int32_t {
  kvlJSON_CALL_OK = 0,
  kvlJSON_CALL_NOT_OBJECT = 1,
  kvlJSON_CALL_BAD_REQUEST_TYPE = 2,
  kvlJSON_CALL_WRONG_FIELD_KIND = 3,
  kvlJSON_CALL_MISSING_FIELD = 4,
  kvlJSON_CALL_RESULT_NOT_ENCODABLE = 5,
  kvlJSON_CALL_NO_OBJECT = 6,
  kvlJSON_CALL_NO_METHOD = 7,
  kvlJSON_CALL_MISSING_ARG = 8,
  kvlJSON_CALL_UNKNOWN_ARG = 9,
  kvlJSON_CALL_WRONG_ARG_TYPE = 10,
  kvlJSON_CALL_SCRIPT_ERROR = 11,
};

// The checked form of a request: the object, its member and the arguments
// converted, in declaration order.
struct kvlJSON_CALL {
  kvlOBJ_REF object;
  int32_t memberIndex = -1;
  dsARRAY<kvlVAL> args;
};

// Checks, calls and replies; the code is also the reply's "ret_code".
int32_t kvlJsonRequestHandle(const dsJSON &request, dsJSON &reply, dsSTRING &error);
// The checks only: nothing is called.
int32_t kvlJsonRequestParse(const dsJSON &request, kvlJSON_CALL &call, dsSTRING &error);
// The object, method and argument checks both of the above share.
int32_t kvlJsonCallPrepare(const dsJSON &request, kvlJSON_CALL &call, dsSTRING &error);
// Runs a checked call with the system's error handler silenced: 0, or 11
// with the script error's message.
int32_t kvlJsonCallExecute(const kvlJSON_CALL &call, kvlVAL &result, dsSTRING &error);

// The per-class converters of script objects to and from JSON. Registering a
// class again replaces both.
typedef bool (*kvlJSON_TO_JSON)(dsJSON &out, const kvlVAL &value);
typedef bool (*kvlJSON_FROM_JSON)(const dsJSON &value, kvlVAL &object);
struct kvlJSON_CONVERTER {
  uint32_t classHash = 0;
  kvlJSON_TO_JSON toJson = nullptr;
  kvlJSON_FROM_JSON fromJson = nullptr;
};
void kvlJsonConverterRegister(uint32_t classHash, kvlJSON_TO_JSON toJson, kvlJSON_FROM_JSON fromJson);
const kvlJSON_CONVERTER *kvlJsonConverterFind(uint32_t classHash);

// Registers the converters of the built-in "array" (a JSON array) and
// "dict" (a JSON object) classes.
void gsKvlJsonConvertersInit();

// A JSON value as a script value of the declared type (tag 0 when it does not
// convert). Reals are not taken for ints, nor ints for floats.
kvlVAL kvlValueFromJson(const dsJSON &value, const kvlTYPE_INFO &type);
// A script value as JSON: a null handle when it has no JSON form.
dsJSON kvlValueToJson(const kvlVAL &value);

// Reads a string member: 0 found, 3 another kind, 4 absent or null.
int32_t kvlJsonReadStringField(const dsJSON &object, const char *key, dsSTRING &out);
// {"ret_code": code, "err_str": text}.
void kvlJsonMakeErrorReply(dsJSON &reply, int32_t code, const char *text);
