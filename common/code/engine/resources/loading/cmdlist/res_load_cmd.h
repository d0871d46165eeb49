// Load command lists: a flat array of commands that name their parents by
// index, built from loading rules and requests (res_load_cmd_builder.h) or
// read from a package's "pak.load_list", and run as a graph of loading tasks
// (tasks/). This file holds the record, its stored form and its dumps.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

class apSTREAM;

// The value is what the stored form and the dumps carry.
enum resLOAD_OPCODE : int32_t {
  resLOAD_NOP = 0,
  resLOAD_SYNC = 1,            // a step's "%s load" or "%s functions"
  resLOAD_TAG = 2,             // tag, loader, [pak name, params JSON]
  resLOAD_PRE = 3,             // tag of a description whose dependencies follow
  resLOAD_POST = 4,            // the same tag, after them
  resLOAD_START = 5,
  resLOAD_END = 6,
  resLOAD_EXEC_FUNC = 7,       // function name, params JSON
  resLOAD_ALLOC_RESOURCE = 8,  // tag
  resLOAD_LOAD_RESOURCE = 9,   // tag
  resLOAD_OPCODE_COUNT = 10,
};

// The dump name of an opcode; "?" for a value outside the table.
const char *resLoadOpcodeName(int32_t opcode);

enum : int32_t {
  resLOAD_ARG_INT = 0,
  resLOAD_ARG_TEXT = 1,
};

struct resLOAD_CMD_ARG {
  int32_t kind = resLOAD_ARG_TEXT;
  int32_t value = 0;  // kind 0
  dsSTRID text;       // kind 1

  static resLOAD_CMD_ARG Int(int32_t v) {
    resLOAD_CMD_ARG a;
    a.kind = resLOAD_ARG_INT;
    a.value = v;
    return a;
  }
  static resLOAD_CMD_ARG Text(const dsSTRID &t) {
    resLOAD_CMD_ARG a;
    a.text = t;
    return a;
  }
  static resLOAD_CMD_ARG Text(const char *t) { return Text(dsStrIdFromCStr(t)); }

  bool operator==(const resLOAD_CMD_ARG &o) const {
    if (kind != o.kind) return false;
    if (kind == resLOAD_ARG_INT) return value == o.value;
    return kind != resLOAD_ARG_TEXT || text == o.text;
  }
  // "%d" for an integer, the text for a text, nothing for other kinds.
  void AppendTo(dsSTRING &out) const;
};

struct resLOAD_CMD {
  int32_t opcode = resLOAD_NOP;
  dsARRAY<resLOAD_CMD_ARG> args;
  dsARRAY<int32_t> parents;  // indices of commands that finish before this one runs

  // The opcode's name, each argument (" %d" or " \"text\""), then the parents
  // sorted as " // parents: [a, b, ...]" (ten at most, then ", ...").
  dsSTRING ToString() const;
};

typedef dsARRAY<resLOAD_CMD> resLOAD_CMD_LIST;

// Dumps
// "tag_type,tag_name,loader", then one line per command: the opcode's name
// and ",<argument>" per argument.
void resDumpLoadCmdListCsv(const resLOAD_CMD_LIST &list, apSTREAM *stream);
// One line per command, three spaces per open LOAD_PRE, the name in ten
// columns, then " <argument>" per argument.
void resDumpLoadCmdListText(const resLOAD_CMD_LIST &list, apSTREAM *stream);
// Called by every builder after building; writes nothing. A debugging hook
// (the file names it would use are kept beside it).
void resDumpLoadCmdList(const resLOAD_CMD_LIST &list);
extern const char *const resLOAD_CMD_LIST_CSV_NAME;   // "LoadCmdList.csv"
extern const char *const resLOAD_CMD_LIST_TEXT_NAME;  // "LoadCmdList.txt"

// Stored form ("pak.load_list"), little-endian: int32 command count; per
// command a byte opcode, int32 argument count and the arguments (a byte kind,
// then an int32 for kind 0 or a length-prefixed text for kind 1), int32
// parent count and the int32 parents.
bool resWriteLoadCmdList(const resLOAD_CMD_LIST &list, apSTREAM *stream);
// False (logged on "res/loading", list emptied) when the stream ends early
// or a count is negative or larger than the bytes left could hold.
bool resReadLoadCmdList(apSTREAM *stream, resLOAD_CMD_LIST &list);
