// The engine start-up step that gives scripts the file system: the
// StreamReader and StreamWriter classes and the twenty file functions
// (kvl_game/files). It runs after the script system exists.
#pragma once

bool gsFileSystemInit();
void gsFileSystemDone();
