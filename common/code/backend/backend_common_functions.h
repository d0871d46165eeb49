// The small global functions of the backend's common step: Sha1Hex, the
// scripts' SHA-1 of a text, and NoOperation. Each has its native entry and
// its bind-time signature check.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"

class kvlCONTEXT;
class kvlFUNC_SIGNATURE;
class kvlOBJECT;
class kvlVAL;

// The functions as scripts name them; both are bound on the global class
// under these hashes.
constexpr uint32_t backendSHA1_HEX_HASH = kvlNameHash("Sha1Hex");
constexpr uint32_t backendNO_OPERATION_HASH = kvlNameHash("NoOperation");

// Sha1Hex(text): the SHA-1 digest of the text's bytes as 40 lower-case hex
// digits, stored as a string result. One argument exactly (another count
// raises the argument-count error); an argument that is not a string raises
// a run-time error. Answers whether a native error is pending.
bool backendSha1HexThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result);

// NoOperation(): does nothing. Any argument raises the argument-count error
// (expected 0); otherwise the pending error is cleared and the answer is
// false.
bool backendNoOperationThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *args, kvlVAL *result);

// Bind-time checks; each reports the first difference between the script's
// declaration and the native and answers true then, false on a match.
// One string argument ("dsSTRING"), a string result ("kvlSTRING").
bool kvlFuncSignatureCheckKvlString1String(kvlFUNC_SIGNATURE &function);
// No argument, no result ("void").
bool kvlFuncSignatureCheckVoid0(kvlFUNC_SIGNATURE &function);
