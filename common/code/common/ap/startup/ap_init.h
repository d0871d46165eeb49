// The application platform's start-up and shutdown: apInit reads the command
// line, starts the platform and the early core modules, loads and applies the
// configuration and the user's saved sections, registers the console
// commands, applies the start-up options, runs the start-up console lines,
// starts the logger and writes the run's first log lines. The order of those
// steps is the order in which configuration layers win (weakest first); the
// top of ap_config.h names the layers.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSERVICE_REGISTRY;

// Start-up and shutdown
// False when a step fails; the first failing step stops start-up and says why
// on the log (queued until the logger starts).
bool apInit(apSERVICE_REGISTRY &registry);
// Always false: no host object is ever registered by this program.
bool apShutdown(apSERVICE_REGISTRY &registry);
// Registers the configuration component "game.cfg" over a document compiled
// into the program (apCFG_RESOURCE_CLIENT or apCFG_RESOURCE_SERVER) unless the
// registry holds a component already. apInit does so with the client's
// document, so a dedicated server registers the server's before apInit.
// False (reported) when the component cannot be registered.
bool apRegisterEmbeddedConfig(apSERVICE_REGISTRY &registry, int32_t resourceId);
// Once per start-up: later calls return true at once until
// apPlatformShutdown, which takes the error path down again.
bool apPlatformInit(apSERVICE_REGISTRY &registry);
bool apPlatformStartup(apSERVICE_REGISTRY &registry);
bool apPlatformShutdown(apSERVICE_REGISTRY &registry);
bool apPlatformIsInitialized();

// Modules built above ap whose shared state must exist from the early
// start-up on (the math library's shared noise) add a start-up and shutdown
// pair from their own init function (m3dInit). apPlatformStartup and apInit
// start the pairs in the order added, stopping at the first failure, and
// apShutdown stops them in reverse. A pair added again is kept once; a pair
// added after the early start-up ran starts at once, and its start-up's
// result is returned. false also when the table (eight pairs) is full.
typedef bool (*apEARLY_MODULE_STARTUP)();
typedef void (*apEARLY_MODULE_SHUTDOWN)();
bool apAddEarlyModule(apEARLY_MODULE_STARTUP startup, apEARLY_MODULE_SHUTDOWN shutdown);
// Takes a pair off the table without running either half, for a module that
// will not take part in later start-ups; false when the pair is not there.
bool apRemoveEarlyModule(apEARLY_MODULE_STARTUP startup, apEARLY_MODULE_SHUTDOWN shutdown);

// A quit asked for while the game is loading (the window closing): the user's
// saved sections are written and the normal shutdown runs, so that settings
// and logs reach the disk, then the process exits with exitCode.
[[noreturn]] void apQuitWhileLoading(apSERVICE_REGISTRY &registry, int32_t exitCode);
// Writes every saved section of the document's saveMap; the quit path uses it.
void apSaveAllSections();

// Delayed errors: start-up errors recorded before the logger can take them.
// location is the packed text "<file>\0<line>".
void apCfgLogDelayedError(const char *location, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool apDelayedErrorsCreate();
void apDelayedErrorsDestroy();
// Composes "DELAYED ERRORS:" and one "\n\t<file>(<line>): <text>" per entry,
// logs it (queued until the logger starts), empties the list, sets flushed.
void apDelayedErrorsFlush();
bool apDelayedErrorsIsFlushed();
int32_t apDelayedErrorsCount();
// The report the last flush composed (empty when it had no entries).
const dsSTRING &apDelayedErrorsLastReport();

// The build configuration name written into crash reports.
constexpr const char *apBUILD_CONFIGURATION_NAME = "RetailFerrox";
// The dump folder crash reports use: Telemetry.Path joined with "Dumps".
dsSTRING apInitDumpFolder();
