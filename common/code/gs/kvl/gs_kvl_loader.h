// Compiled script libraries as resources: the description of a library
// (res_desc_kvo_lib) and the loader of the "kvlbin" kind, which hands a
// module to the script module loader.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/generated/res_desc_base.h"
#include "engine/resources/loading/registry/res_loader.h"

class kvlMODULE_LOADER;

/*
  res_desc_kvo_lib: the library's data text, the class descriptions it
  brings (an entry may be null) and the names of its further resources.
  Class entries travel in the binary form as their class id (the name hash
  of their type name, -1 for null) followed by their own record; reading
  makes them through the class makers registered below.
*/
class res_desc_kvo_lib : public resDESC {
public:
  // 0x7328c949 exclusive-or the layout salt, which is 0 here.
  static constexpr uint32_t LayoutTag = 0x7328c949u;

  const char *GetTypeName() const override { return "res_desc_kvo_lib"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  // False on another layout tag, a base part or a class entry that fails;
  // the description is then left as it was.
  bool ReadBin(apSTREAM &stream) override;
  // The same fields without the layout tag.
  bool ReadBinNoTag(apSTREAM &stream);
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  // A null value changes nothing; "classes" and "subResources" are read only
  // when they are arrays.
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;

  dsSTRING data;
  dsARRAY<apREF_PTR<dsDESC>> classes;
  dsARRAY<dsSTRING> subResources;
};

// Class entries: a maker per description type name; its class id is the
// name hash of that name.
typedef dsDESC *(*gsKVL_DESC_MAKER)();
void gsKvlKvoLibRegisterClass(const char *typeName, gsKVL_DESC_MAKER maker);
void gsKvlKvoLibClearClasses();
int32_t gsKvlKvoLibClassId(const dsDESC &desc);

/*
  gsKVL_KVLBIN_LOADER: the loader of "kvlbin" resources. Load reads the
  whole stream and queues it under the resource's name with the module
  loader, which refuses a name it already has or has queued (letter case
  aside); then runs the queue and compiles. Any failure sets the failed
  flag, keeps the pending script error's text as the error text (logged on
  "res/loading/kvl") and answers 1.
*/
class gsKVL_KVLBIN_LOADER : public resLOADER {
public:
  explicit gsKVL_KVLBIN_LOADER(kvlMODULE_LOADER *modules) : modules(modules) {}
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override;

  bool failed = false;

private:
  int32_t Fail(const char *reason);
  kvlMODULE_LOADER *modules;
};
