// Call stacks: the return addresses of the calling thread, and their symbols
// (function, module, offset in the module) through dladdr. Module offsets are
// what addr2line needs offline, so they are kept even when a name is found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the return addresses of the calling thread, innermost first,
// skipping the first `skip` frames (this function is never listed). Returns
// the number stored (at most max). The unwinder allocates its tables on its
// first walk: platCrashInstall walks once, so that a walk inside the signal
// handler does not.
int32_t platCaptureStack(uint64_t *out, int32_t max, int32_t skip);

/*
  platSYMBOL: what dladdr knows about one address. function is demangled;
  empty when the module exports no symbol covering the address.
*/
struct platSYMBOL {
  bool found = false;       // a loaded module holds the address
  char module[512] = {};    // path of that module
  uint64_t moduleBase = 0;
  uint64_t moduleOffset = 0;
  char function[1024] = {};
  uint64_t functionOffset = 0;
};
bool platSymbolize(uint64_t address, platSYMBOL *out);
// The same with function left as the symbol table spells it (mangled): safe
// in a signal handler, where the demangler (which allocates) may not run.
bool platSymbolizeRaw(uint64_t address, platSYMBOL *out);
// The readable form of a mangled name; the name itself when it is not one.
std::string platDemangle(const char *symbol);

// Text after the last '/' of a path.
const char *platBaseName(const char *path);
