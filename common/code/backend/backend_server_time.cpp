// GetServerTime.
#include "backend/backend_server_time.h"

#include "backend/client/skink_server_time.h"
#include "common/ap/os/ap_time.h"
#include "gs/kvl/gs_kvl_date_time.h"
#include "kvl/runtime/kvl_runtime.h"

bool gsNativeServerTime(kvlCONTEXT *context, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  kvlClearNativeError();
  int64_t now = osGetUtcTimeMs();
  if (SkinkServerTimeKnown()) now = SkinkServerTimeFromLocal(now);
  result->SetObjRef(gsMakeTimeObject(now));
  return kvlGetNativeError().code != kvlERROR_NONE;
}

bool backendGetServerTimeThunk(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  return gsNativeServerTime(context, argc, args, result);
}

bool kvlTypeIsDateTime(const kvlTYPE_INFO &type) {
  return type.GetKind() == kvlTYPE_CLASS && kvlNameHash(type.GetName().CStr()) == gsKVL_DATE_TIME_CLASS_HASH;
}

bool kvlFuncSignatureCheckDateTime0(kvlFUNC_SIGNATURE &function) {
  if (function.CheckArgCount(0)) return true;
  // A declaration without a signature returns nothing, which is no DateTime.
  const kvlFUNC_DECL *decl = function.GetDecl();
  if (!decl || !decl->signature || !kvlTypeIsDateTime(decl->signature->GetReturnType())) {
    return function.CheckReturnType("kvlOBJ<gsKVL_DATE_TIME>");
  }
  return false;
}
