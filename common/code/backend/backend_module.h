// Start-up and teardown of the backend script interface: what it registers
// with the script system by name hash.
#pragma once

// The common step: registers the global function GetServerTime, bound with
// its signature check when the global class has (or later gets) its
// declaration. False, logged, when no script system runs.
bool backendCommonInit();

// The client step: registers the binders of the playlist statistics record
// classes (BackendPlaylistStat, then BackendDatacenterPlaylistStat); a class
// already loaded is bound at once. False, logged, without a script system.
bool backendClientInit();
// Removes those registrations in reverse order and empties the class
// pointers; does nothing once the script system is gone.
void backendClientDone();
