// The scene as the scene and template readers fill it, kept here until the
// scene core is built: objects, templates, the static object tree, the
// object grid, named data and the scene's script, with a record of what was
// done to them (level initialisations, hook calls) that tests and tools can
// read back. The scene core replaces these records with its own types; the
// readers only need what is declared here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/m3d_matrix.h"
#include "engine/resources/loading/registry/res_counted.h"

// One vertex or index stream of an object's geometry. A stream shared from
// another object names that object and a byte offset into its stream.
struct scnSTREAM_STANDIN {
  uint64_t kind = 0;
  int32_t stride = 0;
  dsARRAY<uint8_t> bytes;
  int16_t sharedFrom = -1;  // the source object, or -1 for a stream of its own
  int64_t offset = 0;       // into the source's stream when shared
};

// Stream kinds of the streams the object reader makes itself.
constexpr uint64_t scnSTREAM_KIND_POSITION = 0x1;
constexpr uint64_t scnSTREAM_KIND_INDEX = 0x2;
constexpr uint64_t scnSTREAM_KIND_EXTRA = 0x300;

// A material layer of a geometry set: up to three textures by index into the
// material list (-1 none), the numbers read beside them and its script.
struct scnLAYER_STANDIN {
  int32_t texture[3] = {-1, -1, -1};
  float values[3] = {0, 0, 0};
  uint8_t channels[3] = {255, 255, 255};
  uint8_t bytes[6] = {};
  psSECTION script;
};

struct scnGEOM_SET_STANDIN {
  uint16_t firstPair[2] = {};
  uint16_t secondPair[2] = {};
  float floats[2][6] = {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}};
  uint16_t link = 0;
  uint8_t renderFlags = 0x08;
  uint16_t groupA[6] = {};
  uint16_t groupB[6] = {};
  dsARRAY<uint16_t> values;
  dsARRAY<scnLAYER_STANDIN> layers;
};

enum : uint32_t {
  scnOBJ_FLAG_EXTRA_STREAMS = 0x4,
  scnOBJ_FLAG_SKINNED = 0x8,            // sets scnOBJ_FLAG2_SKINNED
  scnOBJ_FLAG_TRANSFORM_ELSEWHERE = 0x205,
  scnOBJ_FLAG_CREATION_CLEARED = 0x400,
  scnOBJ_FLAG_SHARES_GEOMETRY = 0x1000,
  scnOBJ_FLAG2_SKINNED = 0x44000,
  scnOBJ_FLAG2_SHARED_SOURCE = 0x400000,
};

struct scnOBJ_STANDIN {
  int16_t index = -1;
  dsSTRING name;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  uint8_t readFlags = 0;   // bits 1, 2 and 4 of chunks 291, 298 and 305
  int16_t parent = -1;
  m3dMATRIX matrix = m3dIdentityMatrix();
  int16_t track = -1;
  dsSTRING userProps;
  psSECTION script;
  uint64_t vertexFormat = 0;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  dsARRAY<scnSTREAM_STANDIN> streams;
  dsARRAY<scnGEOM_SET_STANDIN> sets;
  bool hasMesh = false;
  int32_t meshValue = 0;
  m3dBOX meshBox{};
};

/*
  scnOBJ_STORE_STANDIN: objects addressed by their 16-bit index; an index is
  made once. Indices come from files: Create refuses a negative one, one past
  the store's limit and one already in use.
*/
class scnOBJ_STORE_STANDIN {
public:
  static constexpr int32_t kMaxObjects = 0x8000;
  scnOBJ_STORE_STANDIN() = default;
  scnOBJ_STORE_STANDIN(const scnOBJ_STORE_STANDIN &) = delete;
  scnOBJ_STORE_STANDIN &operator=(const scnOBJ_STORE_STANDIN &) = delete;

  scnOBJ_STANDIN *Create(int32_t index);
  scnOBJ_STANDIN *Get(int32_t index) const;
  int32_t Count() const;  // objects made
  scnOBJ_STANDIN *FindByName(const char *name) const;
  // The children of an object, in index order.
  dsARRAY<int16_t> ChildrenOf(int32_t index) const;

private:
  std::vector<std::unique_ptr<scnOBJ_STANDIN>> objects_;
};

// The template's skeleton record and the lists built from it after loading.
struct scnSKELETON_STANDIN {
  int32_t boneCount = 0;
  uint32_t flags = 0;
  dsARRAY<m3dMATRIX> matrices;
  dsARRAY<int16_t> skinnedObjects;   // objects with flag 8
  dsARRAY<int32_t> sharedRunStart;   // by object index, -1 for none
  dsARRAY<int16_t> sharedRuns;       // link values, each run closed by -1
};

struct scnNAMED_PART_STANDIN {
  dsSTRING name;
  float values[5] = {};
  m3dBOX box{};
  int32_t slotNumber[26] = {};
  dsSTRING slotText[26];
};

struct scnOBJ_SETTINGS_STANDIN {
  uint8_t stationary = 0;
  uint8_t lightingMode = 0;
  int16_t probeObject = -1;
  uint32_t visibilityFlags = 0;
};
constexpr uint32_t scnVISIBILITY_OCCLUDER = 2;

struct scnNAMED_BLOB_STANDIN {
  dsSTRING name;
  dsARRAY<uint8_t> bytes;
};

enum : uint32_t {
  scnTPL_FLAG_OWN_MATERIALS = 0x40,
  scnTPL_FLAG_COMPLETE = 0x20 | 0x200,
  scnTPL_FLAG_BOX_FROM_OBJECTS = 0x2000,
  scnTPL_FLAG_FINISHED = 0x10000,
};
constexpr uint32_t scnTPL_KIND_TAG = 0x4154504Cu;  // "LPTA" as read from a file

class scnTPL_STANDIN {
public:
  int32_t slot = -1;
  uint32_t kindTag = 0;
  dsSTRING name;
  dsSTRING secondName;
  uint32_t flags = 0;
  dsSTRING tag;          // the file it was loaded from
  dsSTRING tplDataPath;
  void *pak = nullptr;   // the package it came from, when packed
  scnOBJ_STORE_STANDIN objects;
  int16_t root = -1;
  psSECTION script;
  dsSTRING affixes;
  m3dBOX box{};
  int32_t trackCount = 0;
  dsARRAY<uint8_t> trackFlags;
  dsARRAY<scnNAMED_PART_STANDIN> namedParts;
  struct ENTRY {
    uint16_t value = 0;
    uint8_t a = 0, b = 0;
  };
  dsARRAY<ENTRY> entries;
  std::unique_ptr<scnSKELETON_STANDIN> skeleton;
  dsARRAY<scnNAMED_BLOB_STANDIN> namedData;
  dsARRAY<scnOBJ_SETTINGS_STANDIN> settings;
  bool hasOccluders = false;
  dsARRAY<int16_t> extraBoxObjects;
  bool hasCollision = false;

  void SetNamedData(const dsSTRING &name, const uint8_t *bytes, int32_t size);
  const scnNAMED_BLOB_STANDIN *FindNamedData(const char *name) const;
  // The box of every object's mesh box moved by its matrix, or an empty box.
  void RecomputeBox();
};

// The spatial grid of static objects: cell starts and object indices.
struct scnGRID_STANDIN {
  int32_t cells[3] = {};
  float vectors[3][3] = {};
  uint32_t flags = 0;
  dsARRAY<uint32_t> cellStarts;
  dsARRAY<uint16_t> objects;
};

/*
  scnSCENE_STANDIN: the one global scene the loaders fill. 5,000 template
  slots; templates are found by name without regard to case.
*/
class scnSCENE_STANDIN {
public:
  static constexpr int32_t kTemplateSlots = 5000;

  scnSCENE_STANDIN();
  ~scnSCENE_STANDIN();

  bool HasId() const;
  scnTPL_STANDIN *FindTplByName(const char *name) const;
  scnTPL_STANDIN *AllocTpl();
  // Frees a slot (a template that failed to read).
  void ReleaseTpl(scnTPL_STANDIN *tpl);
  int32_t TemplateCount() const;
  void InitLevel();
  void SetObjectGrid(std::unique_ptr<scnGRID_STANDIN> grid) { grid_ = std::move(grid); }
  const scnGRID_STANDIN *Grid() const { return grid_.get(); }
  void SetNamedData(const dsSTRING &name, const uint8_t *bytes, int32_t size);
  const scnNAMED_BLOB_STANDIN *FindNamedData(const char *name) const;

  uint8_t id[16] = {};
  dsSTRING name;
  scnOBJ_STORE_STANDIN staticObjects;
  int16_t staticRoot = -1;
  psSECTION script;
  dsARRAY<psSECTION> sharedScripts;
  int32_t instanceCount = 0;
  int32_t domainGeometryCount = 0;
  dsARRAY<uint8_t> levelLayout;  // the level geometry's stream layout (chunk 548), as read
  dsARRAY<uint8_t> levelData;    // its buffers ("lg_data" or the preloaded block), as read
  int32_t levelInits = 0;
  int32_t staticInstanceInits = 0;
  int32_t updatesApplied = 0;
  bool defaultTemplateSet = false;
  scnTPL_STANDIN defaultTemplate;

private:
  std::vector<std::unique_ptr<scnTPL_STANDIN>> slots_;
  std::unique_ptr<scnGRID_STANDIN> grid_;
  dsARRAY<scnNAMED_BLOB_STANDIN> namedData_;
};

// The global scene the loaders read into: installed by the scene layer at
// start-up (a stand-in in tests); null until then.
void scnSetGlobalScene(scnSCENE_STANDIN *scene);
scnSCENE_STANDIN *scnGetGlobalScene();

// The decoded "lg_update": the base scene's id and its changes, kept as read.
class scnSCENE_UPDATE_STANDIN : public resCOUNTED {
public:
  uint8_t baseId[16] = {};
  dsARRAY<uint8_t> changes;
  // Warns "different base scene" when the ids differ, then applies.
  void Apply(scnSCENE_STANDIN &scene) const;
};
