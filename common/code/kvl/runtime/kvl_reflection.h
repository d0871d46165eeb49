// Reflection of types and fields: the native records of the script
// library's TypeInfo, FieldInfo and FieldIterator classes, and the
// operations their natives call (field lists, lookups, reads and writes of an
// object's field by name hash, making the info objects).
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
class kvlCONTEXT;
class kvlSYSTEM;

// Name hashes of the three classes the script library declares
// (0xB87944CF, 0x35041BD1, 0x33B99BF4).
constexpr uint32_t kvlREFL_FIELD_INFO_HASH = kvlNameHash("FieldInfo");
constexpr uint32_t kvlREFL_FIELD_ITERATOR_HASH = kvlNameHash("FieldIterator");
constexpr uint32_t kvlREFL_TYPE_INFO_HASH = kvlNameHash("TypeInfo");
static_assert(kvlREFL_TYPE_INFO_HASH == 0x33B99BF4u && kvlREFL_FIELD_INFO_HASH == 0xB87944CFu &&
                  kvlREFL_FIELD_ITERATOR_HASH == 0x35041BD1u,
              "the published hashes of the reflection classes");

// The native part of a TypeInfo object: the described type.
class kvlREFL_TYPE_INFO : public kvlNATIVE_HOST {
public:
  kvlTYPE_REF type;
};

// The native part of a FieldInfo object: the type it was made with, the
// field's name and the name's kvlNameHash.
class kvlFIELD_INFO : public kvlNATIVE_HOST {
public:
  kvlTYPE_REF type;
  dsSTRING name;
  uint32_t nameHash = 0;
};

// The native part of a FieldIterator object: the member index (-1 before the
// first step) and the class walked (none for a type that is not a class).
class kvlFIELD_ITERATOR : public kvlNATIVE_HOST {
public:
  int32_t index = -1;
  const kvlCLASS *cls = nullptr;
};

// Records and walks
// A field record: the type (one more reference), the name copied (length -1:
// zero-terminated) and its hash.
void kvlReflMakeFieldRecord(kvlFIELD_INFO &out, const kvlTYPE_REF &type, const char *name, int32_t length);
// Fields are the members of kind 5 (script variables); a type that is not a
// class has none.
int32_t kvlReflFieldCount(const kvlTYPE_INFO &type);
// Moves to the next field from index + 1 on; the new index (the member count
// when no field is left).
int32_t kvlFieldIteratorNext(kvlFIELD_ITERATOR &it);
bool kvlFieldIteratorIsDone(const kvlFIELD_ITERATOR &it);
// Reads / writes the object's member of the field's name hash; true on error.
bool kvlFieldGetValue(const kvlFIELD_INFO &field, const kvlOBJ_REF &object, kvlVAL &out);
bool kvlFieldSetValue(const kvlFIELD_INFO &field, const kvlOBJ_REF &object, const kvlVAL &value);

// Info objects, made with the loaded class (null references while the
// script library has not loaded it).
kvlOBJ_REF kvlReflTypeInfoOf(const kvlTYPE_REF &type);
// The field at the iterator's member index.
kvlOBJ_REF kvlReflFieldInfoAt(const kvlFIELD_ITERATOR &it);
// The n-th field (records the given type, the field's name and hash).
kvlOBJ_REF kvlReflFieldByIndex(const kvlTYPE_REF &type, int32_t n);
kvlOBJ_REF kvlReflFieldByName(const kvlTYPE_REF &type, const char *name);
// An iterator standing on the first field.
kvlOBJ_REF kvlReflFieldsOf(const kvlTYPE_INFO &type);
// A TypeInfo of a class or registered type found by name; null (and no
// error) for a name that is neither.
kvlOBJ_REF kvlTypeInfoObjectByName(kvlCONTEXT *context, const char *name, int32_t length = -1);

// Binds the native members of a loaded TypeInfo, FieldInfo or
// FieldIterator class by their name hashes; true when every member bound.
bool kvlReflBindMembers(kvlCLASS &cls);

// Registers the class-loaded callbacks that give the three classes their
// native records and keep a weak handle to each (the system's start).
void kvlReflRegister(kvlSYSTEM &system);
