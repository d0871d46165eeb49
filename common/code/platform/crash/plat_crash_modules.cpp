// Module and thread lists from the dynamic linker and /proc. The two lists
// are written by the crash handler, so they neither allocate nor format
// through the C library. dl_iterate_phdr is not on the list of functions safe
// in a signal handler, but it only takes the dynamic linker's lock, which is
// recursive (a crash inside dlopen on this thread still gets through) and
// held by other threads only while they load or unload a library; it is
// used live rather than from a snapshot so that a library loaded after start
// is in the list.
#include "platform/crash/plat_crash_modules.h"

#include <sys/syscall.h>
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
  } else if (name) {
    size_t n = std::strlen(name);
    if (n >= sizeof(module.path)) n = sizeof(module.path) - 1;
    std::memcpy(module.path, name, n);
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

namespace {

// The directory entries as the kernel hands them over (getdents64).
struct KERNEL_DIRENT {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// "/proc/self/task/<id>/comm" without the formatting functions of the C
// library.
void CommPath(char *out, size_t size, const char *id) {
  static const char kPrefix[] = "/proc/self/task/", kSuffix[] = "/comm";
  size_t at = 0;
  for (const char *p = kPrefix; *p && at + 1 < size; ++p) out[at++] = *p;
  for (const char *p = id; *p && at + 1 < size; ++p) out[at++] = *p;
  for (const char *p = kSuffix; *p && at + 1 < size; ++p) out[at++] = *p;
  out[at] = '\0';
}

}  // namespace

// Reads /proc through the kernel's directory calls: opendir and readdir
// allocate, and this runs inside the crash handler.
int32_t platListThreads(bool (*visit)(void *context, int32_t threadId, const char *name), void *context) {
  int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  int32_t count = 0;
  alignas(8) char entries[4096];
  bool stop = false;
  while (!stop) {
    long got = syscall(SYS_getdents64, dir, entries, sizeof(entries));
    if (got <= 0) break;
    for (long at = 0; at < got && !stop;) {
      const KERNEL_DIRENT *entry = reinterpret_cast<const KERNEL_DIRENT *>(entries + at);
      at += entry->length;
      const char *text = entry->name;
      if (*text < '0' || *text > '9') continue;
      int32_t id = 0;
      for (const char *p = text; *p >= '0' && *p <= '9'; ++p) id = id * 10 + (*p - '0');
      char path[64], name[64] = {};
      CommPath(path, sizeof(path), text);
      int fd = open(path, O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        ssize_t n = read(fd, name, sizeof(name) - 1);
        close(fd);
        if (n > 0) {
          name[n] = '\0';
          for (char *p = name; *p; ++p)
            if (*p == '\n') *p = '\0';
        }
      }
      ++count;
      if (visit && !visit(context, id, name)) stop = true;
    }
  }
  close(dir);
  return count;
}

namespace {

struct SYMBOL_WALK {
  const char *name;
  void (*visit)(void *, void *);
  void *context;
  int32_t found;
  void *seen[1024];
  int32_t seenCount;
  int32_t visited;
};

bool VisitModuleForSymbol(void *arg, const platMODULE_INFO &module) {
  SYMBOL_WALK *walk = static_cast<SYMBOL_WALK *>(arg);
  // The executable is opened by a null name; other modules by path without
  // loading anything new.
  // The look-up examines at most 1,024 modules; later ones are not asked.
  if (walk->visited >= 1024) return false;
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
    if (!dup && walk->seenCount < 1024) {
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
