// The in-process server as scripts see it: nine global natives and the
// DllServerEventManager class with its getter.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"

constexpr uint32_t dllKVL_CREATE_HASH = kvlNameHash("DllServerCreate");            // (string, bool, string) -> bool
constexpr uint32_t dllKVL_DESTROY_HASH = kvlNameHash("DllServerDestroy");          // (string)
constexpr uint32_t dllKVL_START_KVL_HASH = kvlNameHash("DllServerStartKvl");       // (string) -> bool
constexpr uint32_t dllKVL_STOP_KVL_HASH = kvlNameHash("DllServerStopKvl");         // ()
constexpr uint32_t dllKVL_IS_CREATED_HASH = kvlNameHash("DllServerIsCreated");     // () -> bool
constexpr uint32_t dllKVL_IS_KVL_RUNNING_HASH = kvlNameHash("DllServerIsKvlRunning");  // () -> bool
constexpr uint32_t dllKVL_WAIT_KVL_READY_HASH = kvlNameHash("DllServerWaitKvlReady");  // (int)
constexpr uint32_t dllKVL_SIGNAL_KVL_READY_HASH = kvlNameHash("DllServerSignalKvlReady");  // ()
constexpr uint32_t dllKVL_GET_EVENT_MANAGER_HASH = kvlNameHash("DllServerGetEventManager");  // () -> DllServerEventManager

constexpr uint32_t dllKVL_EVENT_MANAGER_CLASS_HASH = kvlNameHash("DllServerEventManager");
constexpr uint32_t dllKVL_SEND_EVENT_HASH = kvlNameHash("SendEvent");  // (string, array)
constexpr uint32_t dllKVL_ON_EVENT_HASH = kvlNameHash("OnEvent");      // event (string, array)

// Registers the natives, the class binder and the event raiser; false
// without a script system. Done removes them.
bool dllServerKvlInit();
void dllServerKvlDone();
