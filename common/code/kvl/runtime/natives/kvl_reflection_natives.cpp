// The native members of the script library's reflection classes TypeInfo,
// FieldInfo and FieldIterator, and the member tables that bind them when
// the library loads each class. The work is done by the reflection
// operations of kvl_reflection.h.
#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_member_table.h"
#include "kvl/runtime/kvl_reflection.h"
#include "kvl/runtime/natives/kvl_native_args.h"
#include "kvl/runtime/natives/kvl_native_sig.h"

using namespace kvlNativeArgs;

namespace {

// The common head of every member: the count, then the record.
template <typename RECORD>
RECORD *Enter(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, int32_t expected, bool &failed) {
  failed = true;
  if (CountMismatch(context, argc, expected)) return nullptr;
  RECORD *record = kvlGetNative<RECORD>(self);
  if (!record) {
    kvlReportNullHost(context, self);
    return nullptr;
  }
  kvlClearNativeError();
  failed = false;
  return record;
}

kvlOBJ_REF ObjectArg(const kvlVAL &v) { return v.GetTag() == kvlVAL_OBJECT ? v.GetObjRef() : kvlOBJ_REF(); }

// The described type; an empty record describes the unknown type.
const kvlTYPE_INFO &TypeOf(const kvlREFL_TYPE_INFO &record) {
  static kvlTYPE_INFO unknown;
  return record.type.Get() ? *record.type.Get() : unknown;
}

// TypeInfo

bool TypeGetName(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  bool failed;
  kvlREFL_TYPE_INFO *t = Enter<kvlREFL_TYPE_INFO>(context, self, argc, 0, failed);
  if (failed) return true;
  const char *name = TypeOf(*t).GetName().CStr();
  result->SetString(name ? name : "");
  return PendingError();
}

bool TypeGetFieldIterator(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  bool failed;
  kvlREFL_TYPE_INFO *t = Enter<kvlREFL_TYPE_INFO>(context, self, argc, 0, failed);
  if (failed) return true;
  result->SetObjRef(kvlReflFieldsOf(TypeOf(*t)));
  return PendingError();
}

bool TypeGetFieldsCount(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  bool failed;
  kvlREFL_TYPE_INFO *t = Enter<kvlREFL_TYPE_INFO>(context, self, argc, 0, failed);
  if (failed) return true;
  result->SetInt(kvlReflFieldCount(TypeOf(*t)));
  return PendingError();
}

bool TypeGetField(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  bool failed;
  kvlREFL_TYPE_INFO *t = Enter<kvlREFL_TYPE_INFO>(context, self, argc, 1, failed);
  if (failed) return true;
  result->SetObjRef(kvlReflFieldByIndex(t->type, Int(args[0])));
  return PendingError();
}

bool TypeGetFieldByName(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  bool failed;
  kvlREFL_TYPE_INFO *t = Enter<kvlREFL_TYPE_INFO>(context, self, argc, 1, failed);
  if (failed) return true;
  result->SetObjRef(kvlReflFieldByName(t->type, String(args[0]).CStr()));
  return PendingError();
}

// FieldInfo

bool FieldGetValue(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  bool failed;
  kvlFIELD_INFO *f = Enter<kvlFIELD_INFO>(context, self, argc, 1, failed);
  if (failed) return true;
  const kvlOBJ_REF object = ObjectArg(args[0]);  // held for the read
  kvlVAL value;
  // A null or disposed object raises "null object"; the result is then the
  // invalid value.
  kvlFieldGetValue(*f, object, value);
  result->MoveAssign(value);
  return PendingError();
}

bool FieldSetValue(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  bool failed;
  kvlFIELD_INFO *f = Enter<kvlFIELD_INFO>(context, self, argc, 2, failed);
  if (failed) return true;
  const kvlOBJ_REF object = ObjectArg(args[0]);
  kvlFieldSetValue(*f, object, args[1]);
  return PendingError();
}

bool FieldGetName(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  bool failed;
  kvlFIELD_INFO *f = Enter<kvlFIELD_INFO>(context, self, argc, 0, failed);
  if (failed) return true;
  result->SetString(dsSTRING(f->name));
  return PendingError();
}

bool FieldGetTypeInfo(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  bool failed;
  kvlFIELD_INFO *f = Enter<kvlFIELD_INFO>(context, self, argc, 0, failed);
  if (failed) return true;
  result->SetObjRef(kvlReflTypeInfoOf(f->type));
  return PendingError();
}

// FieldIterator

bool IterValue(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  bool failed;
  kvlFIELD_ITERATOR *it = Enter<kvlFIELD_ITERATOR>(context, self, argc, 0, failed);
  if (failed) return true;
  // A finished walk has no field to read; asking is a script fault, not a null.
  if (kvlFieldIteratorIsDone(*it)) {
    kvlReportRuntimeError("FieldIterator.Value called on an iterator that is done");
    result->SetNullObj();
  } else {
    result->SetObjRef(kvlReflFieldInfoAt(*it));
  }
  return PendingError();
}

bool IterIsDone(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  bool failed;
  kvlFIELD_ITERATOR *it = Enter<kvlFIELD_ITERATOR>(context, self, argc, 0, failed);
  if (failed) return true;
  result->SetBool(kvlFieldIteratorIsDone(*it));
  return PendingError();
}

bool IterNext(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *) {
  bool failed;
  kvlFIELD_ITERATOR *it = Enter<kvlFIELD_ITERATOR>(context, self, argc, 0, failed);
  if (failed) return true;
  kvlFieldIteratorNext(*it);
  return PendingError();
}

// Member tables, built once, in declaration order.

class TYPE_INFO_MEMBERS : public kvlMEMBER_TABLE {
public:
  TYPE_INFO_MEMBERS() {
    AddFunction(kvlNameHash("GetName"), TypeGetName, kvlCheckSig<"n:">, SlotOffset(getName));
    AddFunction(kvlNameHash("GetFieldIterator"), TypeGetFieldIterator, kvlCheckSig<"I:">, SlotOffset(getFieldIterator));
    AddFunction(kvlNameHash("GetFieldsCount"), TypeGetFieldsCount, kvlCheckSig<"i:">, SlotOffset(getFieldsCount));
    AddFunction(kvlNameHash("GetField"), TypeGetField, kvlCheckSig<"F:i">, SlotOffset(getField));
    AddFunction(kvlNameHash("GetFieldByName"), TypeGetFieldByName, kvlCheckSig<"F:s">, SlotOffset(getFieldByName));
  }
  int32_t getName = -1, getFieldIterator = -1, getFieldsCount = -1, getField = -1, getFieldByName = -1;
};

class FIELD_INFO_MEMBERS : public kvlMEMBER_TABLE {
public:
  FIELD_INFO_MEMBERS() {
    AddFunction(kvlNameHash("GetValue"), FieldGetValue, kvlCheckSig<"x:o">, SlotOffset(getValue));
    AddFunction(kvlNameHash("SetValue"), FieldSetValue, kvlCheckSig<"v:ox">, SlotOffset(setValue));
    AddFunction(kvlNameHash("GetName"), FieldGetName, kvlCheckSig<"s:">, SlotOffset(getName));
    AddFunction(kvlNameHash("GetTypeInfo"), FieldGetTypeInfo, kvlCheckSig<"T:">, SlotOffset(getTypeInfo));
  }
  int32_t getValue = -1, setValue = -1, getName = -1, getTypeInfo = -1;
};

class FIELD_ITERATOR_MEMBERS : public kvlMEMBER_TABLE {
public:
  FIELD_ITERATOR_MEMBERS() {
    AddFunction(kvlNameHash("Value"), IterValue, kvlCheckSig<"F:">, SlotOffset(value));
    AddFunction(kvlNameHash("IsDone"), IterIsDone, kvlCheckSig<"b:">, SlotOffset(isDone));
    AddFunction(kvlNameHash("Next"), IterNext, kvlCheckSig<"v:">, SlotOffset(next));
  }
  int32_t value = -1, isDone = -1, next = -1;
};

static_assert(kvlNameHash("GetName") == 0xFED87424u && kvlNameHash("GetFieldIterator") == 0xA096431Eu &&
                  kvlNameHash("GetFieldsCount") == 0x94E8BC3Bu && kvlNameHash("GetField") == 0xE9A92004u &&
                  kvlNameHash("GetFieldByName") == 0x0735C617u && kvlNameHash("GetValue") == 0x10C5EA72u &&
                  kvlNameHash("SetValue") == 0x8A36A214u && kvlNameHash("GetTypeInfo") == 0xB6B6BC22u &&
                  kvlNameHash("Value") == 0x7A034D94u && kvlNameHash("IsDone") == 0x6CAAA1E6u &&
                  kvlNameHash("Next") == 0x8EC029C9u,
              "the published member hashes of the reflection classes");

}  // namespace

bool kvlReflBindMembers(kvlCLASS &cls) {
  const uint32_t hash = cls.GetNameHash();
  if (hash == kvlREFL_TYPE_INFO_HASH) {
    static TYPE_INFO_MEMBERS table;
    return kvlBindMemberTable(table, cls);
  }
  if (hash == kvlREFL_FIELD_INFO_HASH) {
    static FIELD_INFO_MEMBERS table;
    return kvlBindMemberTable(table, cls);
  }
  if (hash == kvlREFL_FIELD_ITERATOR_HASH) {
    static FIELD_ITERATOR_MEMBERS table;
    return kvlBindMemberTable(table, cls);
  }
  return false;
}
