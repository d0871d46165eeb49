// Where scripts may touch files: the user's sandbox folder and the game's
// data folders. Script natives that read, write, list, size, copy, move or
// delete files ask here first, so a script (which may come from a mod or a
// downloaded level) can never reach the rest of the user's disk.
#pragma once

#include "common/ds/ds_string.h"

// The game's data folders. Until one is added the current folder stands in
// for them: the game runs from its install folder and resolves its relative
// data paths against it. A folder that resolves to the file-system root is
// never a data folder.
void apScriptPathsAddDataFolder(const char *folder);
void apScriptPathsClearDataFolders();

// The absolute form of the path with every link, "." and ".." resolved in
// the part that exists; the part that does not exist yet is appended as
// given. Empty when that part holds ".." (it could climb anywhere once
// created) or the path is empty.
dsSTRING apScriptPathCanonical(const char *path);

// True when the path lies inside the sandbox folder or one of the data
// folders once links are resolved.
bool apScriptPathIsAllowed(const char *path);

