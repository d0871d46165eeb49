// Module and thread lists from the dynamic linker and /proc.
#include "platform/crash/plat_crash_modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct MODULE_WALK {
  bool (*visit)(void *, const platMODULE_INFO &);
  void *context;
  int32_t count;
  bool stop;
};

int VisitPhdr(struct dl_phdr_info *info, size_t, void *arg) {
  MODULE_WALK *walk = static_cast<MODULE_WALK *>(arg);
  if (walk->stop) return 1;
  platMODULE_INFO module;
  std::memset(&module, 0, sizeof(module));
  const char *name = info->dlpi_name;
  if (walk->count == 0 && (!name || !*name)) {
    // The executable has no name here; /proc has its path.
    ssize_t n = readlink("/proc/self/exe", module.path, sizeof(module.path) - 1);
    if (n > 0) module.path[n] = '\0';
  } else {
    std::snprintf(module.path, sizeof(module.path), "%s", name ? name : "");
  }
  // Modules without a name (the vDSO) are still listed, by address.
  uint64_t low = UINT64_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uint64_t start = info->dlpi_addr + ph.p_vaddr;
    if (start < low) low = start;
    if (start + ph.p_memsz > high) high = start + ph.p_memsz;
  }
  module.base = low == UINT64_MAX ? info->dlpi_addr : low;
  module.size = high > module.base ? high - module.base : 0;
  ++walk->count;
  if (walk->visit && !walk->visit(walk->context, module)) walk->stop = true;
  return walk->stop ? 1 : 0;
}

}  // namespace

int32_t platListModules(bool (*visit)(void *context, const platMODULE_INFO &module), void *context) {
  MODULE_WALK walk{visit, context, 0, false};
  dl_iterate_phdr(VisitPhdr, &walk);
  return walk.count;
}

int32_t platListThreads(bool (*visit)(void *context, int32_t threadId, const char *name), void *context) {
  DIR *dir = opendir("/proc/self/task");
  if (!dir) return 0;
  int32_t count = 0;
  while (struct dirent *entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    int32_t id = static_cast<int32_t>(std::strtol(entry->d_name, nullptr, 10));
    char path[64], name[64] = {};
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/comm", id);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ssize_t n = read(fd, name, sizeof(name) - 1);
      close(fd);
      if (n > 0) {
        name[n] = '\0';
        char *newline = std::strchr(name, '\n');
        if (newline) *newline = '\0';
      }
    }
    ++count;
    if (visit && !visit(context, id, name)) break;
  }
  closedir(dir);
  return count;
}

namespace {

struct SYMBOL_WALK {
  const char *name;
  void (*visit)(void *, void *);
  void *context;
  int32_t found;
  void *seen[256];
  int32_t seenCount;
  int32_t visited;
};

bool VisitModuleForSymbol(void *arg, const platMODULE_INFO &module) {
  SYMBOL_WALK *walk = static_cast<SYMBOL_WALK *>(arg);
  // The executable is opened by a null name; other modules by path without
  // loading anything new.
  bool first = walk->visited++ == 0;
  void *handle = dlopen(first ? nullptr : module.path, RTLD_LAZY | RTLD_NOLOAD);
  if (!first && !module.path[0]) return true;
  if (!handle) return true;
  // dlsym on a handle also searches that module's dependencies: keep only a
  // symbol that lies inside this module.
  void *symbol = dlsym(handle, walk->name);
  uint64_t at = reinterpret_cast<uint64_t>(symbol);
  if (symbol && at >= module.base && at < module.base + module.size) {
    bool dup = false;
    for (int32_t i = 0; i < walk->seenCount; ++i) dup = dup || walk->seen[i] == symbol;
    if (!dup && walk->seenCount < 256) {
      walk->seen[walk->seenCount++] = symbol;
      ++walk->found;
      walk->visit(walk->context, symbol);
    }
  }
  dlclose(handle);
  return true;
}

}  // namespace

int32_t platForEachModuleSymbol(const char *name, void (*visit)(void *context, void *symbol), void *context) {
  SYMBOL_WALK walk{};
  walk.name = name;
  walk.visit = visit;
  walk.context = context;
  platListModules(VisitModuleForSymbol, &walk);
  return walk.found;
}

bool platModuleOfAddress(uint64_t address, char *out, int32_t outSize) {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void *>(address), &info) || !info.dli_fname) return false;
  const char *path = info.dli_fname;
  char exe[512];
  // The executable's name from the linker may be argv[0]; prefer the real path.
  if (!*path || !std::strchr(path, '/')) {
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n > 0) {
      exe[n] = '\0';
      path = exe;
    }
  }
  std::snprintf(out, static_cast<size_t>(outSize), "%s", path);
  return true;
}

uint64_t platModuleBaseOf(uint64_t address) {
  Dl_info module;
  return dladdr(reinterpret_cast<void *>(address), &module) && module.dli_fbase
             ? reinterpret_cast<uint64_t>(module.dli_fbase)
             : 0;
}

void *platForeignModuleEntry(uint64_t pc, const void *ownAddress, const char *entryName) {
  if (!pc) return nullptr;
  Dl_info faulting, own;
  if (!dladdr(reinterpret_cast<void *>(pc), &faulting) || !faulting.dli_fbase) return nullptr;
  if (!dladdr(ownAddress, &own) || faulting.dli_fbase == own.dli_fbase) return nullptr;
  void *handle = dlopen(faulting.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void *entry = dlsym(handle, entryName);
  Dl_info entryInfo;
  bool theirs = entry && dladdr(entry, &entryInfo) && entryInfo.dli_fbase == faulting.dli_fbase;
  dlclose(handle);
  return theirs ? entry : nullptr;
}
