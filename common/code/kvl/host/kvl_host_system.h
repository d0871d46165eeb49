// The hosted script system: its start and stop, the call of the script entry
// point and of its termination, and the two queues through which engine code
// posts calls that must run on the script side.
#pragma once

#include <cstdint>

class dsDEFERRED_CALL_QUEUE;
class kvlCOMPILER_HOST;

// Starts the script system the game runs on, in this order: the system with
// its main context (KVL.Runtime.StackSize slots, the current context), the
// error handlers, the brand hook, the ".kvo" description library, the
// compiler host with its compile options (KVL.Compiler.ConfigurationMode)
// and source roots (Level.pathCommonKVL, then Level.pathKVL), the pending
// brand list and the two call queues owned by the calling thread. False when
// the system did not start; what was made stays for kvlHostSystemDone.
bool kvlHostSystemInit();
// Undoes kvlHostSystemInit; safe when nothing was made.
void kvlHostSystemDone();

// The compiler host, null outside the hosted span.
kvlCOMPILER_HOST *kvlGetCompilerHost();
// Engine code posts here; the frame drains them (kvlProcessPendingCalls).
dsDEFERRED_CALL_QUEUE *kvlGetPostedCalls();
// Flushed by the frame before the script call protocol is processed.
dsDEFERRED_CALL_QUEUE *kvlGetFrameCalls();

// Creates the entry object: an object of CONFIG.kvlEntryPointClassName,
// named CONFIG.kvlEntryPointVariableName, its constructor run. True when it
// was made and its constructor raised no error; false for a missing class
// or an empty variable name.
bool kvlCallEntryPoint();
// Calls the entry object's Term, drains the queues, disposes of the entry
// object and settles every pending call and deferred release.
void kvlCallTermination();
// Runs every call waiting in the two queues, then the deferred releases. The
// occasion names the caller ("process frame", "level destroy", ...).
void kvlProcessPendingCalls(const char *occasion);
// Flushes the frame queue, then the posted queue, until both are empty after
// a whole pass.
void kvlDrainCallQueues();

// The configured entry point.
const char *kvlEntryModuleName();
const char *kvlEntryClassName();
const char *kvlEntryVariableName();
// KVL.Loading.UseKVLBundle: compiled bundles (true) or sources compiled in
// the running program (false).
bool kvlUseBundles();
// KVL.Compiler.ConfigurationMode: 0 debug, 1 profile, 2 retail.
int32_t kvlGetConfigurationMode();

// Connects the hosted system to the engine's resources, once the system is
// up: the brand flags (eager brands only when the game runs from loose
// files: none of Preload.useLsa, Preload.usePaks, Debug.DravoResSystem),
// the compile step and the eager brand pass after every preloaded list, the
// nine script loaders, and the description system's script runtime (script
// sources and script-bound brand files). kvlHostDisconnectEngine undoes what
// can be undone (the post-preload callbacks stay, and do nothing without a
// system).
void kvlHostConnectEngine();
void kvlHostDisconnectEngine();
