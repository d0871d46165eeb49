// Script assertions and the resolved script call stack of error reports.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/debug/kvl_pdb.h"

class kvlSYSTEM;

struct kvlASSERT_PAIR {
  dsSTRING key;
  dsSTRING value;
};
typedef void (*kvlASSERT_HANDLER)(const char *message, const dsARRAY<dsSTRING> &callstack,
                                  const dsARRAY<kvlASSERT_PAIR> &context);
typedef void (*kvlASSERT_CONTEXT_PROVIDER)(dsARRAY<kvlASSERT_PAIR> &out);

// True when the call-stack text was not seen before (it is remembered then).
bool kvlCallstackIsNew(const char *callstackText);
void kvlAddAssertHandler(kvlASSERT_HANDLER handler);
void kvlAddAssertContextProvider(kvlASSERT_CONTEXT_PROVIDER provider);
// Drops the handlers, the providers and the call stacks already reported.
void kvlResetAssertions();
// Hands a message to every handler, with the resolved call stack and the
// providers' context; nothing happens without a handler.
void kvlNotifyAssertion(const char *message);

// The system's main-context call stack resolved with its debug databases;
// false on a thread that does not own the system, or without a context.
bool kvlResolveCurrentCallStack(const kvlSYSTEM *system, kvlRESOLVED_CALLSTACK &out);
// The error-report sections "kvl callstack" (text lines) and "kvl callstack
// JSON" (stored under "callstack_kvl"), over the live script system.
void kvlRegisterCallstackSources();
