// The loaded modules and the threads of this process, and symbol look-up by
// name across every module.
#pragma once

#include <cstdint>

struct platMODULE_INFO {
  char path[512];
  uint64_t base;
  uint64_t size;
};
// Calls visit for each loaded module (the executable first); stops when
// visit answers false. Returns the number visited. Safe in the crash
// handler (no allocation; only the dynamic linker's recursive lock).
int32_t platListModules(bool (*visit)(void *context, const platMODULE_INFO &module), void *context);

// Calls visit for each thread of the process with its id and name. Safe in
// the crash handler.
int32_t platListThreads(bool (*visit)(void *context, int32_t threadId, const char *name), void *context);

// Calls visit with the address of the symbol `name` in every loaded module
// that defines it (each module asked on its own, so a library loaded with
// local binding is asked too). At most the first 1,024 modules are asked.
// Returns how many were found.
int32_t platForEachModuleSymbol(const char *name, void (*visit)(void *context, void *symbol), void *context);

// The path of the module that holds address, into out; false when none does.
bool platModuleOfAddress(uint64_t address, char *out, int32_t outSize);

// The load address of the module that holds address; 0 when none does.
uint64_t platModuleBaseOf(uint64_t address);

// When a module other than the one holding ownAddress holds pc and defines
// entryName itself, that definition's address; otherwise null. Lets a crash
// in a separately built module reach that module's own crash path.
void *platForeignModuleEntry(uint64_t pc, const void *ownAddress, const char *entryName);
