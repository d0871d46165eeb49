// The script method that starts an asynchronous water query and answers with
// a promise the query completes. What the query computes belongs to the
// water module; this file fixes the call shape and the promise hand-over.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;

// The method as scripts declare it on the host's class.
constexpr uint32_t gsKVL_WATER_QUERY_ASYNC_HASH = kvlNameHash("QueryWaterAsync");  // (what) -> promise

// Makes a new pending promise; a null reference when none can be made. The
// script game library installs it; until then the method reports
// "promises not available".
typedef kvlOBJ_REF (*gsKVL_MAKE_PROMISE_FN)();
void gsKvlSetPromiseMaker(gsKVL_MAKE_PROMISE_FN fn);
// A new pending promise from the installed maker; null without one.
kvlOBJ_REF gsKvlMakePromise();

/*
  gsKVL_WATER_QUERY_HOST: the native part of the class that carries the
  method. The water module's binding derives from it.
*/
class gsKVL_WATER_QUERY_HOST : public kvlNATIVE_HOST {
public:
  // False when the host has nothing to query (the method then answers null).
  virtual bool HasQuerySource() const = 0;
  // Starts the query for the native object held by arg; the query completes
  // promise later. False when the query could not start (logged by the host).
  virtual bool StartQuery(const kvlVAL &arg, const kvlOBJ_REF &promise) = 0;
};

// The native thunk: (context, receiver, argc, args, result) -> error pending.
bool gsKvlWaterQueryAsync(kvlCONTEXT *context, kvlOBJECT *receiver, int32_t argc, kvlVAL *args, kvlVAL *result);
// Binds the thunk on the class by the method's hash; false on a declaration mismatch.
bool gsKvlBindWaterQuery(kvlCLASS *cls);
