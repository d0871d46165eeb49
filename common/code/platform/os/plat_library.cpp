// Loading shared libraries from the executable's own folder.
#include "platform/os/plat_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/os/plat_process.h"

static void SetError(char *error, size_t errorSize, const char *text) {
  if (error && errorSize) snprintf(error, errorSize, "%s", text ? text : "");
}

int64_t platExecutableFolder(char *buffer, size_t bufferSize) {
  int64_t n = platExecutablePath(buffer, bufferSize);
  if (n <= 0) return n;
  char *slash = strrchr(buffer, '/');
  if (!slash) return 0;
  if (slash == buffer) ++slash;  // the root folder keeps its '/'
  *slash = '\0';
  return static_cast<int64_t>(slash - buffer);
}

void *platLoadLibraryBesideExecutable(const char *fileName, char *error, size_t errorSize) {
  if (!fileName || !*fileName || strchr(fileName, '/') || strchr(fileName, '\\') || strcmp(fileName, ".") == 0 ||
      strcmp(fileName, "..") == 0) {
    SetError(error, errorSize, "not a bare file name");
    return nullptr;
  }
  char path[4096];
  int64_t folder = platExecutableFolder(path, sizeof(path));
  if (folder <= 0) {
    SetError(error, errorSize, "the executable's folder cannot be read");
    return nullptr;
  }
  int written = snprintf(path + folder, sizeof(path) - static_cast<size_t>(folder), "/%s", fileName);
  if (written < 0 || static_cast<size_t>(written) >= sizeof(path) - static_cast<size_t>(folder)) {
    SetError(error, errorSize, "path too long");
    return nullptr;
  }
  // An absolute path: dlopen then looks nowhere else.
  void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) SetError(error, errorSize, dlerror());
  return handle;
}

void *platLibrarySymbol(void *library, const char *name) { return library && name ? dlsym(library, name) : nullptr; }

void platFreeLibrary(void *library) {
  if (library) dlclose(library);
}
