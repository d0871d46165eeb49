// "CrashDump.dmp": our own crash dump format, written in place of a
// minidump, and its reader.
//
// A dump is UTF-8 text, one record per line, so that it can be read with any
// viewer and parsed without a tool:
//   QDM crash dump 2
//   signal <number> <name>          code <si_code>
//   thread <id>                     fault_address 0x<16 hex>   pc 0x<16 hex>
//   reason <text>                   comment <text, "\n" and "\\" escaped>
//   user_stream <type> <hex bytes>  (a caller's record, such as the script stack)
//   register <name> 0x<16 hex>      (one per register, when known)
//   frame 0x<16 hex> <module>+0x<offset> <symbol>     (crashing thread, innermost first)
//   threadname <id> <name>          module 0x<base> 0x<size> <path>
//   stack 0x<start> <hex bytes>     (memory from the stack pointer upwards)
//   end
// The "end" line marks a dump that was written completely. A frame's symbol
// is the raw (mangled) name from the dynamic symbol table, "??" when none
// covers the address: the dump is written inside a signal handler, where
// the demangler may not run. The module offset is what addr2line needs for
// everything the dynamic table does not name. Version 1 dumps carried
// demangled names in that place; the reader takes both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct platCRASH_CONTEXT;

constexpr int32_t platCRASH_DUMP_STACK_BYTES = 16384;

// Writes the dump; false (with the errno value in *systemError) when the
// file cannot be created or written. Safe in a signal handler: it neither
// allocates nor takes a lock other than the dynamic linker's (through the
// module list and dladdr; that lock is recursive and held by other threads
// only while they load or unload a library).
// userStream (optional) is a caller's binary record stored under its type.
bool platWriteCrashDump(const char *path, const platCRASH_CONTEXT &context, const char *comment,
                        int32_t *systemError, uint32_t userStreamType = 0, const uint8_t *userStream = nullptr,
                        int32_t userStreamSize = 0);

/*
  platCRASH_DUMP: a dump read back (by tests and by the crash reporter).
*/
struct platCRASH_DUMP {
  struct FRAME {
    uint64_t address;
    std::string module;
    uint64_t offset;
    std::string symbol;    // as written: raw, "??" when unknown
    std::string function;  // demangled for reading
  };
  struct MODULE {
    uint64_t base;
    uint64_t size;
    std::string path;
  };
  int32_t signal = 0;
  std::string signalName;
  int32_t code = 0;
  int32_t threadId = 0;
  uint64_t faultAddress = 0;
  uint64_t pc = 0;
  std::string reason;
  std::string comment;
  std::vector<std::pair<std::string, uint64_t>> registers;
  std::vector<FRAME> frames;
  std::vector<std::pair<int32_t, std::string>> threads;
  std::vector<MODULE> modules;
  uint64_t stackStart = 0;
  std::vector<uint8_t> stack;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> userStreams;
  bool complete = false;
};
// False with a reason in *error for a file that is missing or not a dump.
bool platReadCrashDump(const char *path, platCRASH_DUMP *out, std::string *error);
