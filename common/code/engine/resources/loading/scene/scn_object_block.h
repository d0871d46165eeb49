// Object blocks (chunk 240) of scene and template files: every object's
// creation record, transform, parent, scripts, mesh streams and the material
// data of its geometry sets, read into an object store. A group block (a
// chunk 300 inside 240) holds several objects, the first the parent of the
// others that name none.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_array.h"
#include "engine/resources/loading/registry/res_counted.h"

class apSTREAM;
class scnOBJ_STORE_STANDIN;
struct scnOBJ_STANDIN;
struct scnGEOM_SET_STANDIN;

/*
  scnMATERIAL_LIST: the textures of a scene or template file's material
  table, by the index that layers name; a service of the load's services
  set. Without a texture service the entries stay null (names are kept).
*/
class scnMATERIAL_LIST : public resCOUNTED {
public:
  dsARRAY<dsSTRING> names;
  dsARRAY<void *> textures;
};

struct scnOBJ_READ_CONTEXT {
  const dsARRAY<psSECTION> *sharedScripts = nullptr;
  scnOBJ_STORE_STANDIN *store = nullptr;
  const scnMATERIAL_LIST *materials = nullptr;
};

// Called after each object block, and for the object a block copies its
// geometry from, before the copy.
typedef void (*scnAFTER_OBJECT_HOOK)(scnOBJ_STANDIN *object);
void scnSetAfterObjectHook(scnAFTER_OBJECT_HOOK hook);
scnAFTER_OBJECT_HOOK scnGetAfterObjectHook();

// Reads one object block (or group) at the stream's position: the index of
// the (first) object, or -1 when no block 240 follows or the block is
// damaged (the stream then carries the error).
int32_t scnReadObjectBlock(apSTREAM &s, const char *templateName, scnOBJ_READ_CONTEXT &context);
// The reduced reader: names, track indices, parents and transforms only.
int32_t scnReadObjectNames(apSTREAM &s, scnOBJ_STORE_STANDIN &store);
// The material data of one geometry set (sub-chunks up to the end chunk).
bool scnReadGeometrySetData(apSTREAM &s, scnGEOM_SET_STANDIN &set, const scnOBJ_READ_CONTEXT &context);
