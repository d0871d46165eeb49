// The per-user sandbox folder and its settings file "sandbox.json", which
// records the sandbox layout version and the configuration the folder was
// made for.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"

// ---------------------------------------------------------------------------
// The sandbox folder
// ---------------------------------------------------------------------------

// The folder name under the user's local application-data folder
// ($XDG_DATA_HOME, else ~/.local/share); "Tovra/QDM" unless the command line
// names another. Every part between separators must be a safe name
// (dsPathIsSafeName): a name that is empty, absolute, has a drive or an empty,
// "." or ".." part is refused (logged, false) and the previous name stays.
bool apSandboxSetFolderName(const char *name);
// The sandbox folder: the whole folder set by apSandboxSetFolder, else the
// application-data folder joined with the name.
dsSTRING apSandboxGetFolder();
// Sets the whole folder, as the start-up computes it from "sandbox.rootPath"
// and the sandbox name; an empty text returns to the default above.
void apSandboxSetFolder(const char *folder);
// The user's local application-data folder ($XDG_DATA_HOME when absolute,
// else ~/.local/share).
dsSTRING apSandboxGetUserDataFolder();
void apSandboxSetEnabled(bool enabled);
bool apSandboxIsEnabled();
// The path of a file inside the sandbox folder. When the sandbox is off the
// use is logged and the path is still returned.
dsSTRING apSandboxResolvePath(const dsSTRING_REF &path);

// ---------------------------------------------------------------------------
// Settings the file records
// ---------------------------------------------------------------------------

// The "sandbox.version" setting (default 0) and the name of the loaded
// configuration, as the configuration layer hands them over at start-up.
void apSandboxSetVersionSetting(int32_t version);
int32_t apSandboxGetVersionSetting();
void apSandboxSetConfigName(const char *name);

// ---------------------------------------------------------------------------
// "sandbox.json"
// ---------------------------------------------------------------------------

// {"version": 0, "config": ""}
dsJSON apSandboxDefault();
// The file's document with bad members repaired, or the default document;
// every fault is logged on "ap/sandbox". Never fails.
dsJSON apSandboxLoad();
// Writes {"version": setting, "config": current folder + configuration name}.
// A file that cannot be opened is left as it is.
void apSandboxSave();

// Empties a sandbox folder without following symbolic links (a link inside
// is removed, never what it points to); the folder itself stays. Refused with
// a logged error and false: an empty path, a path whose last part is not a
// safe name (a file-system root, a drive, "x/.." or "x/."), and a folder that
// is itself a link.
bool apSandboxErase(const char *path);
// Start-up: when the stored version differs from the setting, the sandbox
// folder is emptied and the file written anew. True when nothing failed.
bool apSandboxPrepare();
