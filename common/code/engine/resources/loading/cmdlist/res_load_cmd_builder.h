// Building a load command list: the requests walked step by step against the
// loading rules, and the emitter that appends the commands of one tag (a
// description's dependencies wrapped between LOAD_PRE and LOAD_POST).
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_keys.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "engine/resources/loading/cmdlist/res_load_cmd.h"
#include "engine/resources/loading/registry/res_counted.h"

class apSTREAM;
class resLOADING_RULES;
class resRESOURCE;

// One thing to load; the caller's list is sorted by step.
struct resLOAD_REQUEST {
  int32_t step = -1;  // the first step it may load in
  dsSTRING tagName;
  dsSTRING label;     // not read by the builder
  dsSTRING argument;  // a LOAD_TAG argument when argument emission is on
  dsJSON params;      // the same, when it is not empty
};

// Turns a tag into the path of the file it names. Counted: a builder keeps a
// reference while it runs.
class resTAG_RESOLVER : public resCOUNTED {
public:
  virtual void Resolve(dsSTRING &path, const dsSTRING_REF &tagName) = 0;
};

// Through the project aliases, no path context; a scene folder becomes its
// description file. A new reference.
resTAG_RESOLVER *resDefaultTagResolver();

// What the emitter works on while one list is built.
struct resLOAD_CMD_BUILD_CONTEXT {
  resTAG_RESOLVER *resolver = nullptr;
  const resLOADING_RULES *rules = nullptr;
  bool emitArguments = false;
  resLOAD_CMD_LIST *list = nullptr;
  dsHASH_MAP<dsSTRING_INT_KEY, uint8_t> emitted;  // {resolved path, step}
};

// Empties list and builds it: START, per step its loads, its "%s load" SYNC,
// its functions chained and their "%s functions" SYNC, then END. Requests
// without a rule, excluded ones and missing descriptions leave no command.
void resBuildLoadCmdList(resLOAD_CMD_LIST &list, const resLOADING_RULES &rules,
                         const dsARRAY<resLOAD_REQUEST> &requests, bool emitArguments, resTAG_RESOLVER *resolver);

// Appends the commands of one tag in one step below parent; the index of the
// last one, or -1 when none was appended (already emitted in this step, no
// rule, or a description that does not open or emits nothing). params is
// released before returning.
int32_t resEmitLoadCommands(resLOAD_CMD_BUILD_CONTEXT &context, const dsSTRING_REF &tagName, int32_t step,
                            int32_t parent, const dsSTRID &argument, dsJSON &params);

// The dependencies a resource names, from its header (just read from stream)
// or its body: "lsa" its links; a text "dsc" (tool version 1) its links to
// "<scene>" and "<tpl>"; a stored "dsc" the list of tags in its body; else
// none. False (list empty, logged) when a stored list cannot be read.
bool resGetDependencies(const resRESOURCE &header, dsARRAY<dsSTRING> &out, apSTREAM *stream);
// Moves the level data ahead of the rest: lg_update, geom_dbg, lg, lg_data,
// then the others in their order (the first of each kind only).
void resOrderDependencies(dsARRAY<dsSTRING> &list);
