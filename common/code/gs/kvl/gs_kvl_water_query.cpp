// The promise-returning water query method.
#include "gs/kvl/gs_kvl_water_query.h"

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"

namespace {
gsKVL_MAKE_PROMISE_FN g_makePromise = nullptr;

bool CheckOneArg(kvlFUNC_SIGNATURE &function) { return function.CheckArgCount(1); }
}  // namespace

void gsKvlSetPromiseMaker(gsKVL_MAKE_PROMISE_FN fn) { g_makePromise = fn; }
kvlOBJ_REF gsKvlMakePromise() { return g_makePromise ? g_makePromise() : kvlOBJ_REF(); }

bool gsKvlWaterQueryAsync(kvlCONTEXT *context, kvlOBJECT *receiver, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  gsKVL_WATER_QUERY_HOST *host = kvlGetNative<gsKVL_WATER_QUERY_HOST>(receiver);
  if (!host) return kvlReportNullHost(context, receiver);
  kvlClearNativeError();

  kvlOBJ_REF promise;
  if (host->HasQuerySource()) {
    if (!g_makePromise) return kvlReportRuntimeError("promises not available");
    promise = g_makePromise();
    if (promise.IsNull()) return kvlReportRuntimeError("promises not available");
    // A query that cannot start leaves the promise pending forever; answer
    // null instead so the script sees the failure at once.
    if (!host->StartQuery(args[0], promise)) promise.Reset();
  }
  result->SetObjRef(promise);
  return kvlGetNativeError().code != 0;
}

bool gsKvlBindWaterQuery(kvlCLASS *cls) {
  return cls && cls->BindFunction(gsKVL_WATER_QUERY_ASYNC_HASH, &gsKvlWaterQueryAsync, &CheckOneArg, nullptr);
}
