// Scene and template files in the chunk encoding: the scene's top-level
// chunks (static object tree, material table, templates, object grid,
// scripts, named data, level geometry), a template's block, the material
// table and the object grid, and the hooks through which other modules
// watch reading. All read the current chunk stream (scn_chunk_io.h).
#pragma once

#include <cstdint>
#include <memory>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;
class resSERVICE_SET;
class scnSCENE_STANDIN;
class scnTPL_STANDIN;
class scnCHUNK_WRITER;
struct scnOBJ_STANDIN;
struct scnGRID_STANDIN;
struct scnCHUNK;

// Load hooks, each null by default.
typedef int32_t (*scnTPL_HOOK)(scnTPL_STANDIN *tpl, void *context);
typedef void (*scnBEFORE_STATIC_HOOK)();
typedef void (*scnAFTER_STATIC_HOOK)(scnOBJ_STANDIN *root);
typedef void (*scnAFTER_SCENE_HOOK)(scnSCENE_STANDIN *scene);
void scnSetBeforeTplHook(scnTPL_HOOK hook);
void scnSetAfterTplHook(scnTPL_HOOK hook);
void scnSetTplHookContext(void *context);
void scnSetBeforeStaticGeometryHook(scnBEFORE_STATIC_HOOK hook);
void scnSetAfterStaticGeometryHook(scnAFTER_STATIC_HOOK hook);
void scnSetAfterSceneHook(scnAFTER_SCENE_HOOK hook);
// Call the template hooks with the stored context; 0 when unset.
int32_t scnCallBeforeTplHook(scnTPL_STANDIN *tpl);
int32_t scnCallAfterTplHook(scnTPL_STANDIN *tpl);

// The template being read, or null.
scnTPL_STANDIN *scnGetCurrentTpl();

// Readers of the tagged encodings ("SCN1", "TPL1"), which belong to the
// resource-type registry; installed by the module that owns them.
typedef bool (*scnTAGGED_SCENE_READER)(scnSCENE_STANDIN &scene, apSTREAM &stream, resSERVICE_SET *services);
typedef bool (*scnTAGGED_TPL_READER)(scnTPL_STANDIN &tpl, apSTREAM &stream, resSERVICE_SET *services);
void scnSetTaggedReaders(scnTAGGED_SCENE_READER scene, scnTAGGED_TPL_READER tpl);

// Reading
// The scene from the current chunk stream; always 1 (damage is logged and
// stops the read where it is).
int32_t scnReadSceneFile(scnSCENE_STANDIN &scene, resSERVICE_SET *services);
// A template block: 1, or 0 when it is damaged or incomplete. services is
// cleared on return.
int32_t scnReadTplBlock(scnTPL_STANDIN &tpl, resSERVICE_SET *services, bool readMaterials,
                        const dsARRAY<psSECTION> *sharedScripts);
// A template's header and object tree (names, parents, transforms only).
int32_t scnReadTplHeaderOnly(scnTPL_STANDIN &tpl, resSERVICE_SET *services);
// Chunks 340/341 into the services set's material list: 1, else 0.
int32_t scnReadMaterialTable(resSERVICE_SET *services);
// The object grid in its chunk (543 current, 540 first version); null when
// the chunk holds none or does not fit.
std::unique_ptr<scnGRID_STANDIN> scnReadObjectGrid(apSTREAM &s, const scnCHUNK &chunk);
std::unique_ptr<scnGRID_STANDIN> scnReadObjectGridV1(apSTREAM &s, const scnCHUNK &chunk);

// Writing
void scnWriteMaterialTable(scnCHUNK_WRITER &w, const dsARRAY<dsSTRING> &names);
void scnWriteObjectGrid(scnCHUNK_WRITER &w, const scnGRID_STANDIN &grid);
// The shared script list (chunk 1154): a count, then one script chunk each.
void scnWriteSharedScripts(scnCHUNK_WRITER &w, const dsARRAY<psSECTION> &scripts);
