// Template loading: the "tpl" loader, the find-or-load lookup the level
// code uses, and the steps that run once after a new template was read (its
// object index lists and the per-object lighting and visibility settings
// taken from the objects' user properties).
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/resources/loading/registry/res_counted.h"

class apSTREAM;
class resLOADER;
class resSERVICE_SET;
class scnSCENE_STANDIN;
class scnTPL_STANDIN;
struct scnOBJ_STANDIN;

// The template loading options: flag 1 skips the material cache lookup (a
// dedicated server), else the material cache's entry of the template.
class scnTPL_LOAD_OPTIONS : public resCOUNTED {
public:
  uint8_t flag = 0;
  void *materialEntry = nullptr;
};

// A template to read into instead of a new slot of the scene.
class scnTPL_TARGET : public resCOUNTED {
public:
  scnTPL_STANDIN *tpl = nullptr;
};

// Data that lives for one template's read; removed after each.
class scnTPL_SCOPED_DATA : public resCOUNTED {};

resLOADER *scnMakeTplLoader();

// The template of a name (".tpl" at its end ignored), loaded through the
// file-name search and the loader registry when the scene has none; an
// empty name gives the scene's default template. Null when not found.
scnTPL_STANDIN *scnFindOrLoadTpl(const char *name, scnSCENE_STANDIN &scene, bool onlyFind);
// Reads a template from a chunk stream unless one of that name exists.
scnTPL_STANDIN *scnLoadTplFromStream(const char *name, apSTREAM *stream, resSERVICE_SET *services);
// The steps after a template read outside the loader; true.
bool scnTplFinishLoad(scnTPL_STANDIN &tpl);
void scnTplBuildObjectLists(scnTPL_STANDIN &tpl);
void scnTplReadObjectSettings(scnTPL_STANDIN &tpl, const scnOBJ_STANDIN *object);

// The sorted lists of names loaded per kind ("tpl"); each name once.
void resAddLoadedName(const char *kind, const char *name);
const dsARRAY<dsSTRING> *resGetLoadedNames(const char *kind);
void resClearLoadedNames();
