// Video recorder script functions: the recorder module's five natives, which
// do nothing on this platform and report success (two of them answer false).
// Scripts declare them on __global by the names below; there is no recorder
// behind them here.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_member.h"

// The natives on __global, bound by the hashes of the names scripts declare
// them with.
constexpr uint32_t gsVIDREC_START_RECORDING_HASH = kvlNameHash("VideoRecorderStartRecording");  // (name)
constexpr uint32_t gsVIDREC_SAVE_CLIP_HASH = kvlNameHash("VideoRecorderSaveClip");  // (name) -> false
constexpr uint32_t gsVIDREC_HAS_PERMISSION_HASH = kvlNameHash("VideoRecorderHasPermission");  // (what) -> false
constexpr uint32_t gsVIDREC_STOP_RECORDING_HASH = kvlNameHash("VideoRecorderStopRecording");  // ()
constexpr uint32_t gsVIDREC_SHOW_OVERLAY_HASH = kvlNameHash("VideoRecorderShowOverlay");  // ()

// Start-up step: for each native, a global-object callback keyed by the
// native's name hash binds it on __global once the script declares it. False
// when the script system is not started.
bool vidnvrecRecorderInit();
// Teardown step: removes the callbacks.
void vidnvrecRecorderDone();
// The native thunk of one function hash (null for an unknown hash) and the
// argument count it expects.
kvlNATIVE_THUNK vidnvrecRecorderNative(uint32_t nameHash, int32_t *expectedArgs);
