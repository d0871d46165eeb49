// The game's side of the in-process server: loading the companion library,
// creating, starting and destroying the server, starting and stopping its
// scripts, forwarding focus, retuning the game's workers while the server's
// scripts run, and the script natives over all of it.
#pragma once

#include <cstdint>

#include "common/ds/ds_string_ref.h"

class apSERVICE_REGISTRY;
class dllSERVER_FRONTEND;

// The one library the game will load as its server ("lib<name>.so" beside
// the executable); scripts that name another are refused.
constexpr const char *dllSERVER_COMPANION_NAME = "qdm_server";

// Loads the library, creates the server and starts it. A create or a start
// that fails after loading is reported and unloads the library again.
bool dllServerCreate(dsSTRING_REF dllName, bool startKvlOnInit, dsSTRING_REF cmdLine);
// Tests only: the file loaded in the companion library's place (scripts still
// have to name the companion); null or empty goes back to the real one.
void dllServerSetLibraryFileForTests(const char *fileName);
// Shuts the server down and unloads the library; the reason goes to the log.
void dllServerDestroy(dsSTRING_REF reason);
bool dllServerStartKvl(dsSTRING_REF cmdLine);
void dllServerStopKvl();
// Focus forwarding: nothing without a server. The client step below has
// the window's activation messages call these.
void dllServerFocusGained();
void dllServerFocusLost();

// The frontend while a server exists, else null.
dllSERVER_FRONTEND *dllServerGetFrontend();
// True while the library is loaded (with or without a frontend).
bool dllServerIsLibraryLoaded();

// The frame function: applies or restores the WithDllServer worker settings
// on the frame the server's scripts start or stop.
void dllServerUpdateThreadSettings();

// Start-up and teardown steps of the module start-up list.
bool dllServerInterfaceInit(apSERVICE_REGISTRY &registry);
void dllServerInterfaceDone(apSERVICE_REGISTRY &registry);
bool dllServerClientInterfaceInit(apSERVICE_REGISTRY &registry);
void dllServerClientInterfaceDone(apSERVICE_REGISTRY &registry);
