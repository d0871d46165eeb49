// Path translation between the engine's path text and POSIX: '\' separators,
// and the case-insensitive lookup that game data written on a case-blind
// system needs when the exact name is missing on disk.
#pragma once

#include <cstdint>
#include <string>

// The engine path with every '\' turned into '/'. A leading '/' stays
// absolute; anything else is relative to the current directory. A negative
// length measures the text up to its NUL.
std::string platFsSystemPath(const char *path, int32_t length = -1);

// The system path of an existing file or directory: the exact name when it
// exists, else the path whose components match the given ones ignoring ASCII
// case (the first match in directory order wins). When no such path exists the
// translated path is returned unchanged, so the caller's system call fails
// with the usual "not found".
// With forCreate the last component is kept as given and only its parent
// directories are looked up, so a new file keeps the name the caller chose.
std::string platFsResolve(const char *path, int32_t length = -1, bool forCreate = false);

// The canonical absolute path of an existing file or folder (looked up as
// platFsResolve does), with every link, "." and ".." resolved; empty when it
// does not exist. Containment checks compare these, so a link cannot lead a
// path out of the folder it seems to lie in.
std::string platFsRealPath(const char *path);

// Case-blind comparison of two names, bytes below 0x80 only.
bool platFsNameEqualNoCase(const char *a, const char *b);
