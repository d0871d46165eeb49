// Processes, this process's identity, the user account and loaded modules over
// POSIX and /proc.
#include "platform/os/plat_process.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

// ---------------------------------------------------------------------------
// This process
// ---------------------------------------------------------------------------

int32_t platProcessId() { return static_cast<int32_t>(getpid()); }

int64_t platExecutablePath(char *buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return -1;
  ssize_t n = ::readlink("/proc/self/exe", buffer, bufferSize - 1);
  if (n > 0) buffer[n] = 0;
  return n;
}

bool platReadCommandLine(std::string *out) {
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool platDebuggerAttached() {
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof(buffer) - 1);
  ::close(fd);
  if (n <= 0) return false;
  buffer[n] = 0;
  const char *tracer = std::strstr(buffer, "TracerPid:");
  return tracer && std::atoi(tracer + 10) != 0;
}

// ---------------------------------------------------------------------------
// Child processes
// ---------------------------------------------------------------------------

int32_t platProcessSpawn(const char *file, bool searchPath, char *const *argv, const int stdFds[3],
                         const char *directory, int32_t *outPid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; ++i) {
    if (stdFds && stdFds[i] >= 0) posix_spawn_file_actions_adddup2(&actions, stdFds[i], i);
  }
  if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory);
  pid_t pid = 0;
  int rc = searchPath ? ::posix_spawnp(&pid, file, &actions, nullptr, argv, environ)
                      : ::posix_spawn(&pid, file, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0 && outPid) *outPid = static_cast<int32_t>(pid);
  return rc;
}

const char *const *platProcessEnvironment() { return environ; }

int32_t platProcessSpawnPrepared(const char *file, char *const *argv, char *const *envp, int32_t *outPid) {
  // Without file actions or attributes posix_spawn maps the child's stack
  // and clones: no heap, no search of PATH.
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, file, nullptr, nullptr, argv, envp);
  if (rc == 0 && outPid) *outPid = static_cast<int32_t>(pid);
  return rc;
}

int32_t platProcessReap(int32_t pid, bool block, int32_t *outExitCode, int32_t *outSignal) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(pid), &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return 0;
  if (r != static_cast<pid_t>(pid)) return -1;
  int32_t exitCode = -1, signal = 0;
  if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) signal = WTERMSIG(status);
  if (outExitCode) *outExitCode = exitCode;
  if (outSignal) *outSignal = signal;
  return 1;
}

bool platProcessKill(int32_t pid) { return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0; }

static bool IsPidText(const char *s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

void platProcessForEach(bool (*visit)(void *context, int32_t pid), void *context) {
  DIR *proc = ::opendir("/proc");
  if (!proc) return;
  while (dirent *e = ::readdir(proc)) {
    if (!IsPidText(e->d_name)) continue;
    if (!visit(context, std::atoi(e->d_name))) break;
  }
  ::closedir(proc);
}

std::string platProcessExecutableName(int32_t pid) {
  char link[64], target[4096];
  std::snprintf(link, sizeof(link), "/proc/%d/exe", pid);
  ssize_t n = ::readlink(link, target, sizeof(target) - 1);
  if (n > 0) {
    target[n] = 0;
    std::string path(target);
    // A replaced executable reads "<path> (deleted)".
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // Without access to the link (other users' processes) the short name will do.
  std::snprintf(link, sizeof(link), "/proc/%d/comm", pid);
  FILE *f = std::fopen(link, "r");
  if (!f) return std::string();
  char comm[64] = {};
  if (!std::fgets(comm, sizeof(comm), f)) comm[0] = 0;
  std::fclose(f);
  std::string name(comm);
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

bool platPipeCreate(int fds[2]) { return ::pipe2(fds, O_CLOEXEC) == 0; }

int32_t platPipeBytesAvailable(int fd) {
  int n = 0;
  if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

// ---------------------------------------------------------------------------
// Machine and user
// ---------------------------------------------------------------------------

bool platHostName(char *buffer, size_t bufferSize) { return ::gethostname(buffer, bufferSize) == 0; }

bool platUserName(char *buffer, size_t bufferSize) {
  passwd entry;
  passwd *found = nullptr;
  char scratch[1024];
  if (getpwuid_r(geteuid(), &entry, scratch, sizeof scratch, &found) != 0 || !found || !found->pw_name) return false;
  std::snprintf(buffer, bufferSize, "%s", found->pw_name);
  return true;
}

bool platIsElevated() { return geteuid() == 0; }

bool platUserIdOf(const char *accountName, uint32_t *outId) {
  passwd entry;
  passwd *found = nullptr;
  char scratch[4096];
  if (getpwnam_r(accountName, &entry, scratch, sizeof scratch, &found) != 0 || !found) return false;
  *outId = static_cast<uint32_t>(found->pw_uid);
  return true;
}

bool platSystemName(platSYSTEM_NAME *out) {
  struct utsname name;
  if (uname(&name) != 0) return false;
  std::snprintf(out->system, sizeof(out->system), "%s", name.sysname);
  std::snprintf(out->release, sizeof(out->release), "%s", name.release);
  std::snprintf(out->version, sizeof(out->version), "%s", name.version);
  std::snprintf(out->machine, sizeof(out->machine), "%s", name.machine);
  return true;
}

bool platMemoryTotals(uint64_t *outTotal, uint64_t *outFree) {
  struct sysinfo memory;
  if (sysinfo(&memory) != 0) return false;
  if (outTotal) *outTotal = static_cast<uint64_t>(memory.totalram) * memory.mem_unit;
  if (outFree) *outFree = static_cast<uint64_t>(memory.freeram) * memory.mem_unit;
  return true;
}

bool platLocalNameTaken(const char *name) {
  // A bind that finds the name taken is the answer.
  const size_t n = std::strlen(name);
  struct sockaddr_un address;
  if (n + 1 > sizeof(address.sun_path)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name, n);
  socklen_t length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + n);
  bool taken = bind(fd, reinterpret_cast<struct sockaddr *>(&address), length) != 0 && errno == EADDRINUSE;
  close(fd);
  return taken;
}

// ---------------------------------------------------------------------------
// Loaded modules
// ---------------------------------------------------------------------------

bool platModulePathOf(const void *address, char *buffer, size_t bufferSize) {
  Dl_info info;
  if (!dladdr(address, &info) || !info.dli_fname) return false;
  char resolved[4096];
  const char *path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  std::snprintf(buffer, bufferSize, "%s", path);
  return true;
}

void *platLoadedSymbol(const char *library, const char *symbol, bool bindNow) {
  void *handle = dlopen(library, (bindNow ? RTLD_NOW : RTLD_LAZY) | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void *address = dlsym(handle, symbol);
  dlclose(handle);
  return address;
}

#if defined(__x86_64__)

namespace {

struct PATCH_SEARCH {
  const char *module;      // null or empty: the program itself
  const char *function;
  void *address;           // the function's current address
  void *replacement;
  bool patched;
};

const char *BaseName(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Dynamic-section addresses are relocated in place by the loader on this
// platform; an unrelocated one is an offset from the load base.
template <typename T>
T *DynPtr(const ElfW(Dyn) & d, ElfW(Addr) base) {
  ElfW(Addr) p = d.d_un.d_ptr;
  if (p < base) p += base;
  return reinterpret_cast<T *>(p);
}

bool WriteSlot(void **slot, void *value) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  void *start = reinterpret_cast<void *>(uintptr_t(slot) & ~(page - 1));
  // The slot may sit in a page made read-only after relocation; it is made
  // writable for the store and left so, as later patches may follow.
  if (mprotect(start, page, PROT_READ | PROT_WRITE) != 0) return false;
  __atomic_store_n(slot, value, __ATOMIC_RELEASE);
  return true;
}

int VisitModule(dl_phdr_info *info, size_t, void *data) {
  PATCH_SEARCH &s = *static_cast<PATCH_SEARCH *>(data);
  const char *name = info->dlpi_name ? info->dlpi_name : "";
  const bool wantProgram = !s.module || !s.module[0];
  if (wantProgram ? name[0] != 0 : std::strcmp(BaseName(name), s.module) != 0) return 0;

  const ElfW(Dyn) *dyn = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i)
    if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
      dyn = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
  if (!dyn) return 1;

  const ElfW(Sym) *symtab = nullptr;
  const char *strtab = nullptr;
  const ElfW(Rela) *rela[2] = {nullptr, nullptr};
  size_t relaSize[2] = {0, 0};
  for (const ElfW(Dyn) *d = dyn; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB: symtab = DynPtr<const ElfW(Sym)>(*d, info->dlpi_addr); break;
      case DT_STRTAB: strtab = DynPtr<const char>(*d, info->dlpi_addr); break;
      case DT_JMPREL: rela[0] = DynPtr<const ElfW(Rela)>(*d, info->dlpi_addr); break;
      case DT_PLTRELSZ: relaSize[0] = d->d_un.d_val; break;
      case DT_RELA: rela[1] = DynPtr<const ElfW(Rela)>(*d, info->dlpi_addr); break;
      case DT_RELASZ: relaSize[1] = d->d_un.d_val; break;
      default: break;
    }
  }
  if (!symtab || !strtab) return 1;
  for (int table = 0; table < 2 && !s.patched; ++table) {
    if (!rela[table]) continue;
    const size_t count = relaSize[table] / sizeof(ElfW(Rela));
    for (size_t i = 0; i < count; ++i) {
      const ElfW(Rela) &r = rela[table][i];
      const uint32_t type = ELF64_R_TYPE(r.r_info);
      if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
      const ElfW(Sym) &sym = symtab[ELF64_R_SYM(r.r_info)];
      if (std::strcmp(strtab + sym.st_name, s.function) != 0) continue;
      void **slot = reinterpret_cast<void **>(info->dlpi_addr + r.r_offset);
      if (*slot != s.address) continue;
      s.patched = WriteSlot(slot, s.replacement);
      break;
    }
  }
  return 1;  // the module was found: stop
}

}  // namespace

bool platPatchImportSlot(const char *module, const char *function, void *address, void *replacement) {
  PATCH_SEARCH search = {module, function, address, replacement, false};
  dl_iterate_phdr(VisitModule, &search);
  return search.patched;
}

#else

// Only the x86-64 relocation kinds are known here.
bool platPatchImportSlot(const char *, const char *, void *, void *) { return false; }

#endif
