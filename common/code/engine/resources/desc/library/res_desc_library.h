// resDESC_LIBRARY: the description classes and the brands (named variants) of
// one file extension. Classes register at start-up in any order and bind to
// their parents on first lookup; brands load on first request from a brand
// file, from a class library file ("lib::brand" in "lib<ext>lib"), from the
// binary description table or from a loader, and are reloaded in place.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_class_id.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/core/res_manager_registry.h"

// Where a brand's text came from: a section (property-sheet mode) or a JSON
// value (JSON mode, "CONFIG.useJsonBrands"), and the file's path.
struct resBRAND_SOURCE {
  psSECTION section;
  dsJSON json;
  dsSTRING path;
};

class resDESC_LIBRARY;
typedef dsDESC *(*resDESC_PATH_RESOLVER)(resDESC_LIBRARY *library, const char *path);

/*
  resDESC_LIBRARY: owns its records (registered ones until bound, then the
  resolved ones) and the caches of loaded class-library files. Lives from its
  creation to resDestroyManagers; runs on the main thread without locks.
*/
class resDESC_LIBRARY : public dsNAMED_ITEM {
public:
  // runtimeRecords: brands are dsPROP_DESC_RT; classIds: the library numbers
  // the runtime classes of its description classes in a registry of its own.
  resDESC_LIBRARY(const char *name, const char *extension, bool runtimeRecords, bool classIds);
  ~resDESC_LIBRARY() override;

  // Registration (module start-up)
  // A class record, unbound; false when a class of that name is registered.
  bool RegisterClass(const char *className, const char *parentName, dsDESC_FACTORY factory, dsDESC_COPY copy,
                     dsDESC_RUNTIME_FACTORY runtimeFactory = nullptr, dsCLASS_ID *classId = nullptr,
                     const dsCLASS_ID *parentClassId = nullptr);
  template <class T>
  bool RegisterClassOf(const char *className, const char *parentName) {
    return RegisterClass(className, parentName, dsDescFactoryOf<T>, dsDescCopyOf<T>);
  }

  // Lookup
  // A brand or a class; loads brands from their files on first request.
  dsPROP_DESC *FindClassOrBrand(const char *name);
  dsPROP_DESC *FindClass(const char *typeName) { return FindClassOrBrand(typeName); }
  dsPROP_DESC *FindBrand(const char *name) const;
  dsPROP_DESC *FindByHash(uint32_t hash) const;
  dsPROP_DESC *ResolveRegistered(const char *name, bool load);

  // Brands
  dsPROP_DESC *CreateBrandFromSection(const char *name, dsPROP_DESC *classRecord, const psSECTION *section,
                                      const dsJSON &json);
  dsPROP_DESC *CreateBrandOfType(const char *name, const char *typeName);
  // "__type" from the JSON when given, else from the section.
  dsPROP_DESC *CreateBrandFromSource(const char *name, const psSECTION *section, const dsJSON &json);
  // A new brand under parent, not added to the library.
  dsPROP_DESC *CreateBrand(const char *name, dsPROP_DESC *parent);
  // Rebuilds a loaded brand's data in place: pointers to its record stay valid.
  bool ReloadBrand(const char *name, const psSECTION *section);
  apREF_PTR<dsDESC> ReadDescFromJson(const dsJSON &json);
  // A description from a section: "__type" names the class or brand ("null"
  // clears), else "parentDesc" one to derive from, else existing keeps its
  // type (re-read with the section as overrides) or defaultType is made.
  // existing serves as the template only when its type is the one built.
  // Null when no class or brand carries the name. (res_desc_library_read.cpp)
  apREF_PTR<dsDESC> ReadDescFromPs(const psSECTION &section, const char *defaultType, const dsDESC *existing);

  // Sources
  bool LoadBrandSource(const char *name, resBRAND_SOURCE &out);
  bool LoadBrandFromLibrary(const char *libraryName, const char *brandName, resBRAND_SOURCE &out);
  bool LoadLibraryOfClasses(const char *libraryName, resBRAND_SOURCE &out);
  bool LoadBrandFile(const char *name, resBRAND_SOURCE &out);

  // The resolved records
  void AddResolved(dsPROP_DESC *record);
  void RemoveRecord(dsPROP_DESC *record, int32_t position);
  // The resolved records become exactly list (sorted by name); records that
  // drop out stay alive (they may be parents) until Clear.
  void SetResolved(const dsARRAY<dsPROP_DESC *> &list);
  void GetResolved(dsARRAY<dsPROP_DESC *> &out) const { out = resolved; }
  const dsARRAY<dsSTRING> &GetNames() const { return names; }
  int32_t GetHashIndexCount() const { return hashIndex.Length(); }

  // dsNAMED_ITEM
  bool RadizLevelItems() override { return RadizLevelBrands(); }
  dsSTRING GetExtension() const override { return extension; }
  void Clear() override;
  bool RadizLevelBrands();

  void SetDefaultRecord(dsPROP_DESC *record) { defaultRecord = record; }
  dsCLASS_ID_REGISTRY *GetClassIdRegistry() { return hasClassIds ? &classIdRegistry : nullptr; }

  uint8_t replaceMode = 0;
  resDESC_PATH_RESOLVER pathResolver = nullptr;

private:
  struct HASH_ENTRY {
    uint32_t hash;
    dsPROP_DESC *record;
  };
  struct CACHED_SECTION {
    dsSTRING name;
    psSECTION section;
  };
  struct CACHED_JSON {
    dsSTRING name;
    dsJSON json;
  };

  dsPROP_DESC *NewRecord(const char *name) const;
  void InsertHash(dsPROP_DESC *record);
  void RemoveHash(dsPROP_DESC *record);
  bool UseJson() const;
  // "__type" of a source, empty when absent.
  static dsSTRING TypeOf(const psSECTION *section, const dsJSON &json);

  dsARRAY<CACHED_SECTION> librarySections;
  dsARRAY<CACHED_JSON> libraryJson;
  dsARRAY<HASH_ENTRY> hashIndex;
  dsSTRING extension;
  dsARRAY<dsPROP_DESC *> resolved;
  dsARRAY<dsSTRING> names;
  dsARRAY<dsPROP_DESC *> registered;
  dsARRAY<dsPROP_DESC *> retired;  // dropped from the resolved records by SetResolved
  dsPROP_DESC *defaultRecord = nullptr;
  bool runtimeRecords;
  bool hasClassIds;
  dsCLASS_ID_REGISTRY classIdRegistry;
};

// A JSON document from the ps loader's file source (the mounted sources once
// the file system installs its own); a null handle when it cannot be read.
dsJSON resDescLoadJsonFile(const char *fileName);
