// The scene-actor list of the current level ("scn_actors"): actor records
// with names and property sections, a second list of named records, and the
// property-sheet document their sections come from. The file is one binary
// description record; after reading, each record's section is looked up in
// the document by the record's name and the document is dropped.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;
class resLOADER;

struct scnACTOR_RECORD {
  dsSTRING name;
  psSECTION section;
};

struct scnSCENE_ACTOR_LIST {
  dsARRAY<scnACTOR_RECORD> actors;
  dsARRAY<scnACTOR_RECORD> named;
  dsSTRING document;  // property-sheet text; empty once the sections are attached
};

// The list of the level being loaded, installed by the level module while
// a level is loaded; null otherwise.
void scnSetSceneActorList(scnSCENE_ACTOR_LIST *list);
scnSCENE_ACTOR_LIST *scnGetSceneActorList();

// The record's binary form (read by the loader, written by the tools).
bool scnReadSceneActorList(scnSCENE_ACTOR_LIST &list, apSTREAM &stream);
void scnWriteSceneActorList(const scnSCENE_ACTOR_LIST &list, apSTREAM &stream);

resLOADER *scnMakeSceneActorsLoader();
