// The records of the script debug database: building a block while code is
// compiled, decoding blocks, resolving a script call stack into source
// positions and printing the result as text lines or JSON objects.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/debug/kvl_pdb_source.h"
#include "kvl/runtime/kvl_frame.h"

class PdbBlock;
class PdbFunction;
class PdbClass;
class kvlCLASS;
class kvlFUNC_SIGNATURE;

// The file that the records of built-in classes and functions name.
#define kvlPDB_BUILTIN_FILE "__builtin_module"

// The name hash of the records (the same text hash as class and function ids).
uint32_t kvlPdbHash(const char *text);
// The identity under which a function's record is kept: owner and name
// hashes, and for an event handler its place in the class's handler list,
// so that handlers of one name differ.
uint64_t kvlPdbFunctionId(const kvlFUNC_SIGNATURE *function);

/*
 * kvlPDB_BUILDER: collects the records of one block. A function or class is
 * indexed by its first record; lines, locals and variables go to that one.
 */
class kvlPDB_BUILDER {
public:
  kvlPDB_BUILDER();
  ~kvlPDB_BUILDER();
  kvlPDB_BUILDER(const kvlPDB_BUILDER &) = delete;
  kvlPDB_BUILDER &operator=(const kvlPDB_BUILDER &) = delete;

  // Drops every record; the builder is empty again.
  void NewBlock();
  bool IsEmpty() const { return empty; }
  uint64_t AddFile(const char *fileName);
  void AddClass(const kvlCLASS *cls, const char *fileName, int32_t line);
  // The class's variables and constants; an alias stands for its target.
  void AddClassVars(const kvlCLASS *cls);
  // memberIndex -1: none (built-in functions and global functions).
  void AddFunction(const kvlFUNC_SIGNATURE *function, const char *fileName, int32_t line, int32_t memberIndex);
  // A statement's words begin at instruction index; a statement that
  // emitted nothing gives its entry to the next one.
  void AddLine(const kvlFUNC_SIGNATURE *function, int32_t line, int32_t index);
  void AddLocal(const kvlFUNC_SIGNATURE *function, const char *name, int32_t slot, int32_t first, int32_t end);
  // On every file record, or on the record of one file name.
  void SetSourceCrc(uint32_t crc, const char *fileName = nullptr);
  // False (and no bytes) for an empty builder; encoding twice gives the same bytes.
  bool Serialize(dsARRAY<uint8_t> &out) const;
  const PdbBlock &GetBlock() const { return *block; }

private:
  PdbFunction *FindFunction(const kvlFUNC_SIGNATURE *function) const;
  PdbClass *FindClass(const kvlCLASS *cls) const;
  struct FILE_ENTRY {
    dsSTRING name;
  };
  struct FUNCTION_ENTRY {
    const kvlFUNC_SIGNATURE *function;
    int32_t record;
  };
  struct CLASS_ENTRY {
    const kvlCLASS *cls;
    int32_t record;
  };
  bool empty = true;
  dsARRAY<FILE_ENTRY> files;
  dsARRAY<FUNCTION_ENTRY> functions;  // sorted by address
  dsARRAY<CLASS_ENTRY> classes;       // sorted by address
  PdbBlock *block;
};

// Decodes one block. A block that does not decode is logged on "kvl/pdb" and
// left empty: half-read records would place frames at wrong lines.
bool kvlPdbParseBlock(const kvlPDB_BLOCK *bytes, PdbBlock &out);

enum kvlPDB_STATUS : int32_t {
  kvlPDB_SUCCESS = 0,
  kvlPDB_NOT_RESOLVED = 1,
  kvlPDB_PARSE_ERROR = 2,
  kvlPDB_CANNOT_RESOLVE = 3,
};
const char *kvlPdbStatusName(int32_t status);

struct kvlPDB_LOCATION {
  dsSTRING file;  // empty when unknown
  int32_t line = -1;
};

struct kvlRESOLVED_FRAME {
  kvlFUNC_SIGNATURE *function = nullptr;
  int32_t pc = 0;
  kvlPDB_LOCATION location;
};

struct kvlRESOLVED_CALLSTACK {
  int32_t status = kvlPDB_NOT_RESOLVED;
  dsARRAY<kvlRESOLVED_FRAME> frames;
  // The first frame of that function and pc; {"", -1} when there is none.
  kvlPDB_LOCATION FindLocation(const kvlFUNC_SIGNATURE *function, int32_t pc) const;
};

// The line of an instruction: the entry whose range holds it; before the
// first entry the first entry's line; no entries, the declaration line.
int32_t kvlPdbFindLine(const PdbFunction &record, int32_t pc);

// Resolves the frames with the blocks the reader walks (none: the frames
// stay unknown). Every frame is placed with its own pc, so the frames of a
// recursive function each get the line they stand at. True when every
// frame was resolved, and for an empty list (the result is then untouched).
bool kvlPdbResolveCallStack(kvlPDB_READER *reader, const dsARRAY<kvlCALL_SITE> &frames,
                            kvlRESOLVED_CALLSTACK &result);
bool kvlPdbResolveFrame(kvlPDB_READER *reader, const kvlCALL_SITE &frame, kvlPDB_LOCATION &location,
                        int32_t *status = nullptr);

// "(kvl, event) Player.OnHit [12] # player.kvl # 40"
dsSTRING kvlPdbFormatFrame(const kvlRESOLVED_FRAME &frame, int32_t status);
dsARRAY<dsSTRING> kvlPdbFormatCallStack(const kvlRESOLVED_CALLSTACK &callstack);
// One JSON object text per frame: lang, type, obj, func, instrIdx, and the
// line and file when known.
dsARRAY<dsSTRING> kvlPdbFormatCallStackJson(const kvlRESOLVED_CALLSTACK &callstack);
