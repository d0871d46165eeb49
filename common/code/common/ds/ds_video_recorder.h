// Video recorder script functions: the recorder module's five natives, which
// do nothing on this platform and report success (two of them answer false).
#pragma once

#include <cstdint>

#include "kvl/runtime/kvl_member.h"

// Start-up step: for each native, a global-object callback keyed by the
// native's name hash binds it on __global once the script declares it. False
// when the script system is not started.
bool vidnvrecRecorderInit();
// Teardown step: removes the callbacks.
void vidnvrecRecorderDone();
// The native thunk of one function hash (null for an unknown hash) and the
// argument count it expects.
kvlNATIVE_THUNK vidnvrecRecorderNative(uint32_t nameHash, int32_t *expectedArgs);
