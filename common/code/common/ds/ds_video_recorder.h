// Video recorder script functions: the recorder module's five natives, which
// do nothing on this platform and report success (two of them answer false).
#pragma once

#include <cstdint>

// Start-up step: for each native, a binder keyed by the native's name hash
// binds it on the recorder's script class once that is available.
bool vidnvrecRecorderInit();
// Teardown step: nothing to release.
void vidnvrecRecorderDone();
// The native thunk of one function hash (null for an unknown hash) and the
// argument count it expects.
typedef bool (*vidnvrecNATIVE)(void *context);
vidnvrecNATIVE vidnvrecRecorderNative(uint32_t nameHash, int32_t *expectedArgs);
