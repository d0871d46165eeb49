// Level-of-detail state of a scene object: the settings copied from its LOD
// description, the choice of a level from the object's distance each update,
// and the list of additional objects (name patterns resolved to object ids)
// with the serialisers of its name list.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"

class apSTREAM;
struct scnOBJ;

enum : uint32_t {
  objLOD_ALWAYS_FINEST = 0x8,      // objLOD_STATE::flags: always level 0
  scnOBJ_LOD_DISABLED = 0x8001,    // scnOBJ::flags: either bit stops LOD updates
  scnOBJ_LOD_NO_SELECTOR = 0x400,  // scnOBJ::flags: parts select their levels on their own
};

// The values of an object's LOD description that level choice reads.
struct objLOD_SETTINGS {
  dsARRAY<float> distances;     // switch distances, one per level, ascending
  bool bias = false;            // shift levels by the quality's lowest level
  int32_t lowest[3] = {0, 0, 0};  // lowest level per LOD quality
  uint32_t extraFlags = 0;      // added to every update's extra flags
  bool compare = false;         // report whether the description matches the mesh
  dsARRAY<int32_t> values;
};

/*
  objLOD_SELECTOR: switches the parts of a mesh with levels. Apply belongs
  to the scene object; the base keeps the chosen level as the current one,
  which the next choice's hysteresis reads.
*/
class objLOD_SELECTOR {
public:
  explicit objLOD_SELECTOR(scnOBJ *owner) : owner(owner) {}
  virtual ~objLOD_SELECTOR() = default;
  // The video settings' LOD quality (see objSetLodQualityHook).
  virtual int32_t QualityIndex() const;
  virtual bool Apply(int32_t level, float distance, int32_t context, uint32_t extraFlags, bool compare);

  int32_t currentLevel = -3;
  scnOBJ *owner;
};

// A part of an object without a selector: it chooses on its own.
class objLOD_PART_STATE {
public:
  virtual ~objLOD_PART_STATE() = default;
  virtual bool Update(float distance, int32_t context) = 0;
};

/*
  objLOD_STATE: owns the selector and the part states; the settings are a
  copy of the description's.
*/
class objLOD_STATE {
public:
  objLOD_STATE() = default;
  ~objLOD_STATE() { Clear(); }
  objLOD_STATE(const objLOD_STATE &) = delete;
  objLOD_STATE &operator=(const objLOD_STATE &) = delete;

  // Creates the selector when the owner's mesh has levels and the owner
  // lets it select.
  void Init(scnOBJ *owner);
  void Clear();
  // Copies the settings and, with a selector, sets the level flags of every
  // part of every level again for the selector's current level.
  void CopySettings(const objLOD_SETTINGS &desc);
  // The part flags of the levels for level chosen (none when it is no level).
  void ApplyPartFlags(int32_t chosen) const;
  bool LevelTablesMatch() const;
  // Chooses the level for distance d and hands it to the selector; false
  // when disabled or when nothing was applied.
  bool Update(float d, float second, int32_t context, uint32_t extraFlags, bool userArg);
  // The level the distance selects (steps 4 to 6 of Update); -1 for none.
  int32_t ChooseLevel(float d) const;

  scnOBJ *owner = nullptr;
  uint32_t flags = 0;
  objLOD_SETTINGS settings;
  objLOD_SELECTOR *selector = nullptr;
  dsARRAY<objLOD_PART_STATE *> parts;  // owned
  int32_t forcedLevel = -1;
};

// Installs the source of the LOD quality (the video settings live above the
// scene); without one the quality is 0.
void objSetLodQualityHook(int32_t (*quality)());

// Installs the scene's re-initialisation of an object's LOD state, run after
// CopySettings changed its settings (the scene object services live above).
void objSetLodReinitHook(void (*reinit)(objLOD_STATE *state));

/*
  objNAME_ID_SET: the additional objects of a LOD description: name patterns
  resolved once against an object list into 16-bit ids.
*/
struct objNAMED_OBJECT {
  const char *name;
  uint16_t id;
};

struct objNAME_ID_SET {
  dsARRAY<dsSTRING> names;
  const objNAMED_OBJECT *resolvedAgainst = nullptr;
  dsARRAY<uint16_t> ids;

  // Safe from several threads; a resolved set is not resolved again.
  void Resolve(const objNAMED_OBJECT *objects, int32_t count);
};

// Name list serialisers.
// An array resizes the list (new positions empty) and sets every non-null
// element; anything else leaves the list as it is.
void objNameListFromJson(const dsJSON &value, dsARRAY<dsSTRING> &list);
dsJSON objNameListToJson(const dsARRAY<dsSTRING> &list);
// A property-sheet value: an array gives one name per element (an element
// that does not convert to text gives an empty name), a single value a list
// of one; an empty value leaves the list as it is.
void objNameListFromPs(const psVALUE &value, dsARRAY<dsSTRING> &list);
// An array of the names; an empty list gives an empty array, not an empty value.
psVALUE objNameListToPs(const dsARRAY<dsSTRING> &list);
// A 32-bit count, then each string in the stream's string form.
void objNameListWrite(const dsARRAY<dsSTRING> &list, apSTREAM &stream);
// Refuses a count the stream cannot hold (negative, or more strings than
// bytes left) and a string that does not read; the list is then unchanged.
bool objNameListRead(dsARRAY<dsSTRING> &list, apSTREAM &stream);
