// Start-up and teardown of the backend script interface: what it registers
// with the script system by name hash.
#pragma once

// The common step: registers the global functions Sha1Hex, GetServerTime
// and NoOperation, in that order, each bound with its signature check when
// the global class has (or later gets) its declaration. False, logged, when
// no script system runs.
bool backendCommonInit();

// The client step: registers the binders of the playlist statistics record
// classes (BackendPlaylistStat, then BackendDatacenterPlaylistStat); a class
// already loaded is bound at once. Then installs the error reporting (see
// backendInstallErrorReporting), which needs no script system and so is
// installed without one too. False, logged, without a script system.
bool backendClientInit();
// Removes those registrations in reverse order and empties the class
// pointers; does nothing once the script system is gone.
void backendClientDone();
