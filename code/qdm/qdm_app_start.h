// The game executable's start: the version answer, the settings and service
// registry filled before any module starts, the configuration source, and the
// run of the application driver. The process exit code comes from here.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSERVICE_REGISTRY;

// The built-in version; the version text adds Level.ArtChangelist after a '/'.
constexpr const char *qdmBUILD_VERSION = "0.1.DEV.5294963";
constexpr const char *qdmPROJECT_NAME = "QDM";

// The command line as the program received it.
struct qdmCOMMAND_LINE {
  dsSTRING text;
  dsARRAY<dsSTRING> args;
};
qdmCOMMAND_LINE qdmMakeCommandLine(int argc, const char *const *argv);

// "-version" anywhere in the line, in any letter case (so "--version" too).
bool qdmIsVersionQuery(const qdmCOMMAND_LINE &line);

// What the program reads off its own command line; every other option goes
// to the engine's start-up options.
struct qdmRUN_OPTIONS {
  bool dedicated = false;  // "-dedicated": headless dedicated server
  int32_t maxFrames = 0;   // "-frames N": quit after N frames (0: no limit)
  double maxSeconds = 0;   // "-seconds S": quit after S seconds (0: no limit)
  // Not an option: the server runs inside the game's process (the companion
  // library), where the game owns the process-wide crash handling.
  bool inProcessServer = false;
};
// False (with the reason in error) for a malformed value.
bool qdmParseRunOptions(const qdmCOMMAND_LINE &line, qdmRUN_OPTIONS &out, dsSTRING &error);

// Fills an empty registry: application settings and the start-up hooks
// (list 0 registers "game.cfg", list 1 sets the version text and, for a
// dedicated server, its headless settings).
void qdmFillRegistry(apSERVICE_REGISTRY &registry, const qdmCOMMAND_LINE &line, const qdmRUN_OPTIONS &options);

// Prints the version text; 0, or 1 when the configuration start-up failed.
int32_t qdmVersionMain(const qdmCOMMAND_LINE &line);
// Runs the program; 0 after a clean run, 1 when start-up failed.
int32_t qdmApplicationStart(const qdmCOMMAND_LINE &line, const qdmRUN_OPTIONS &options);
// The whole entry point.
int32_t qdmMain(int argc, const char *const *argv);
