// Shared libraries the program loads itself (the companion server library,
// optional plug-ins). A library is only ever taken from the folder of the
// running executable: never from the current directory, the loader's search
// path or a path the caller composes, so a planted file elsewhere is never
// run.
#pragma once

#include <cstddef>
#include <cstdint>

// fileName is a bare file name ("libqdm_server.so"); names holding a folder
// separator, "." or ".." are refused. Returns the handle or null with the
// reason in error (NUL-terminated, truncated to errorSize).
void *platLoadLibraryBesideExecutable(const char *fileName, char *error, size_t errorSize);
// The address of an exported symbol, or null.
void *platLibrarySymbol(void *library, const char *name);
void platFreeLibrary(void *library);
// The folder of the running executable, without a trailing '/': its length,
// or 0 or less when it cannot be read.
int64_t platExecutableFolder(char *buffer, size_t bufferSize);
