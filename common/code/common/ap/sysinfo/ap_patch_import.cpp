// Patching one imported function of a loaded module: the module's dynamic
// relocations name the symbols it imports, and the slot each relocation
// fills holds the address that calls go through.
#include "common/ap/sysinfo/ap_sysinfo.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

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

void *osPatchImport(const char *moduleName, const char *libraryName, const char *functionName, void *replacement) {
  if (!libraryName || !functionName || !replacement) return nullptr;
  void *library = dlopen(libraryName, RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  void *address = dlsym(library, functionName);
  dlclose(library);
  if (!address) return nullptr;
  PATCH_SEARCH search = {moduleName, functionName, address, replacement, false};
  dl_iterate_phdr(VisitModule, &search);
  return search.patched ? address : nullptr;
}

#else

// Only the x86-64 relocation kinds are known here.
void *osPatchImport(const char *, const char *, const char *, void *) { return nullptr; }

#endif
