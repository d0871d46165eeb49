// What the level's list and texture loaders need of the modules above this
// one: the texture manager, the video driver's memory defragmentation and the
// level data's lists. Those modules install them at start-up; until they do,
// the loaders that need them report that no reader is installed.
#pragma once

#include <cstdint>

#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"

class apSTREAM;

// The texture base names that belong to a level, each with the value 255.
typedef dsHASH_MAP<dsSTRING, uint8_t> resTEXTURE_NAME_SET;
constexpr int32_t resLEVEL_TEXTURE_SET_CAPACITY = 3000;
// Inserts the base name (folder and extension dropped) of path; names
// longer than a path buffer are ignored.
void resAddTextureBaseName(resTEXTURE_NAME_SET &set, const dsSTRING_REF &path);

// Texture flags a texture load asks with.
constexpr uint32_t resTEXTURE_FLAG_CUBE = 0x800;
constexpr uint32_t resTEXTURE_FLAG_LEVEL = 0x8000;

/*
  resTEXTURE_SERVICE: the texture manager as the loaders see it. Textures are
  the manager's handles; the loaders only pass them back.
*/
class resTEXTURE_SERVICE {
public:
  virtual ~resTEXTURE_SERVICE() = default;
  // Finds or creates the texture of a name; null when it cannot.
  virtual void *GetTexture(const char *name, uint32_t flags) = 0;
  virtual bool IsFilled(void *texture) = 0;
  virtual void ReadTextureData(void *texture, apSTREAM *stream) = 0;
  // The level's textures: the manager releases the level textures not named.
  virtual void SetLevelTextures(const resTEXTURE_NAME_SET &names) = 0;
  // Resets the mip-level configuration and reads it from the stream.
  virtual void ReadMipConfig(apSTREAM *stream) = 0;
};
void resSetTextureService(resTEXTURE_SERVICE *service);
resTEXTURE_SERVICE *resGetTextureService();

// Asks the video driver, under its rendering lock, to defragment its memory.
typedef void (*resMEMORY_DEFRAGMENTER)();
void resSetMemoryDefragmenter(resMEMORY_DEFRAGMENTER defragmenter);
void resDefragmentDriverMemory();

/*
  resLEVEL_LIST_READER: one list of the current level's data ("cd_list",
  "dom_list", "class_list", "light_probe"), installed by the level module
  while a level is loaded. Clear empties the list as its elements need;
  Read fills it from the stream with the element type's reader.
*/
class resLEVEL_LIST_READER {
public:
  virtual ~resLEVEL_LIST_READER() = default;
  virtual void Clear() = 0;
  virtual bool Read(apSTREAM *stream) = 0;
};
// Not owned; null removes it. False for a type that is not a level list.
bool resSetLevelListReader(const char *type, resLEVEL_LIST_READER *reader);
