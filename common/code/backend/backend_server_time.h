// GetServerTime, the scripts' global function that reads the time on the
// backend's clock: its handler, its native entry and its signature check.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"

class kvlCONTEXT;
class kvlFUNC_SIGNATURE;
class kvlOBJECT;
class kvlTYPE_INFO;
class kvlVAL;

// The function as scripts name it; it is bound on the global class under
// this hash.
constexpr uint32_t backendGET_SERVER_TIME_HASH = kvlNameHash("GetServerTime");

// The handler: takes no arguments (any count but 0 raises the argument-count
// error and answers true); stores a new DateTime holding the current UTC time
// in ms, shifted onto the backend's clock once the backend client knows the
// offset, and answers whether a native error is pending.
bool gsNativeServerTime(kvlCONTEXT *context, int32_t argc, kvlVAL *args, kvlVAL *result);

// The native entry bound to the declaration: hands its call to the handler
// and answers the handler's result unchanged.
bool backendGetServerTimeThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result);

// A declared type naming the DateTime class.
bool kvlTypeIsDateTime(const kvlTYPE_INFO &type);
// The bind-time check of a native returning a DateTime and taking nothing:
// reports the first difference ("kvlOBJ<gsKVL_DATE_TIME>" for the result)
// and answers true then.
bool kvlFuncSignatureCheckDateTime0(kvlFUNC_SIGNATURE &function);
