// Sha1Hex and NoOperation.
#include "backend/backend_common_functions.h"

#include "common/ap/errors/ap_game_crash_handler.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

// The declared type of the result, or of argument index; a declaration
// without a signature takes nothing and returns nothing.
int32_t DeclaredReturnKind(const kvlFUNC_SIGNATURE &function) {
  const kvlFUNC_DECL *decl = function.GetDecl();
  return decl && decl->signature ? decl->signature->GetReturnType().GetKind() : kvlTYPE_VOID;
}

int32_t DeclaredArgKind(const kvlFUNC_SIGNATURE &function, int32_t index) {
  const kvlFUNC_DECL *decl = function.GetDecl();
  if (!decl || !decl->signature || index >= decl->signature->GetParamCount()) return kvlTYPE_UNKNOWN;
  return decl->signature->GetParam(index).GetKind();
}

}  // namespace

bool backendSha1HexThunk(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  kvlClearNativeError();
  // Only the count is checked at call time; a native caller may still hand
  // over another kind of value, whose payload is no string to read.
  if (args[0].GetTag() != kvlVAL_STRING) {
    const char *tagName = kvlValTagName(args[0].GetTag());
    return kvlReportRuntimeErrorF("Sha1Hex: the argument is %s, not a string", tagName ? tagName : "no value");
  }
  result->SetString(gsSha1Hex(args[0].GetString().CStr()));
  return kvlGetNativeError().code != kvlERROR_NONE;
}

bool backendNoOperationThunk(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *, kvlVAL *) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  kvlClearNativeError();
  return kvlGetNativeError().code != kvlERROR_NONE;
}

bool kvlFuncSignatureCheckKvlString1String(kvlFUNC_SIGNATURE &function) {
  if (function.CheckArgCount(1)) return true;
  if (DeclaredReturnKind(function) != kvlTYPE_STRING) return function.CheckReturnType("kvlSTRING");
  if (DeclaredArgKind(function, 0) != kvlTYPE_STRING) return function.CheckArgType(0, "dsSTRING");
  return false;
}

bool kvlFuncSignatureCheckVoid0(kvlFUNC_SIGNATURE &function) {
  if (function.CheckArgCount(0)) return true;
  if (DeclaredReturnKind(function) != kvlTYPE_VOID) return function.CheckReturnType("void");
  return false;
}
