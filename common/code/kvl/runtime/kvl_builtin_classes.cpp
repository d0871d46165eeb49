// Members and natives of the built-in collection, iterator, delegate and
// global classes. Natives take their arguments as the compiler passes them;
// the count and every index are still checked, so native callers and bad
// script values raise a script error instead of reading past the frame or
// the storage.
#include "kvl/runtime/kvl_builtin_classes.h"

#include <initializer_list>
#include <new>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_format.h"
#include "kvl/runtime/kvl_iterators.h"
#include "kvl/runtime/kvl_system.h"

namespace {

kvlBUILTIN_INDICES g_indices;

// ---------------------------------------------------------------------------
// Argument helpers
// ---------------------------------------------------------------------------

bool NeedArgs(kvlCONTEXT *context, int32_t argc, int32_t expected) {
  if (argc >= expected) return false;
  if (context) return context->ReportArgCountMismatch(argc, expected);
  return kvlReportRuntimeErrorF("Arguments provided %d, expected %d", argc, expected);
}

bool IntArg(const kvlVAL &v, int32_t &out) {
  if (v.GetTag() != kvlVAL_INT) return kvlReportRuntimeErrorF("an int argument was expected, got '%s'", kvlValTagName(v.GetTag()) ? kvlValTagName(v.GetTag()) : "unknown");
  out = v.GetInt();
  return false;
}

bool KeyArg(const kvlVAL &v, const dsSTRING *&out) {
  if (v.GetTag() != kvlVAL_STRING) return kvlReportRuntimeErrorF("a string key was expected, got '%s'", kvlValTagName(v.GetTag()) ? kvlValTagName(v.GetTag()) : "unknown");
  out = &v.GetString();
  return false;
}

kvlSYSTEM *SystemOf(kvlCONTEXT *context, kvlOBJECT *self) {
  if (self && self->GetClass() && self->GetClass()->GetSystem()) return self->GetClass()->GetSystem();
  if (context && context->GetSystem()) return context->GetSystem();
  return kvlGetSystem();
}

// A new object of one of the system's built-in classes with the generic
// argument given; true when an error was raised.
bool MakeBuiltin(kvlCONTEXT *context, kvlOBJECT *self, int32_t which, const kvlTYPE_REF &arg, kvlOBJ_REF &out) {
  kvlSYSTEM *system = SystemOf(context, self);
  kvlCLASS *cls = system ? system->GetBuiltinClass(which) : nullptr;
  if (!cls) return kvlReportRuntimeError("the built-in class is not loaded");
  if (system->MakeObj(context ? context : system->GetMainContext(), cls, out)) return true;
  out->SetElementType(arg);
  return false;
}

// ---------------------------------------------------------------------------
// array
// ---------------------------------------------------------------------------

#define KVL_ARRAY_SELF(min)                                                  \
  if (NeedArgs(context, argc, min)) return true;                             \
  kvlARRAY *array = kvlArrayOfSelf(self);                                    \
  if (!array) return true
#define KVL_GUARD(record) \
  if ((record)->CheckNotIterating()) return true

bool ArrayGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  KVL_ARRAY_SELF(1);
  int32_t index = 0;
  if (IntArg(args[0], index)) return true;
  return array->Get(index, *result);
}

bool ArraySet(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_ARRAY_SELF(2);
  int32_t index = 0;
  if (IntArg(args[0], index)) return true;
  return array->Set(index, args[1]);
}

bool ArrayAdd(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_ARRAY_SELF(1);
  KVL_GUARD(array);
  array->Append(args[0]);
  return false;
}

bool ArrayPopBack(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *) {
  KVL_ARRAY_SELF(0);
  KVL_GUARD(array);
  if (array->Count() == 0) return kvlReportRuntimeError("can't pop last element from empty array");
  array->PopBack();
  return false;
}

bool ArrayPushFront(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_ARRAY_SELF(1);
  KVL_GUARD(array);
  array->PushFront(args[0]);
  return false;
}

bool ArrayPopFront(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *) {
  KVL_ARRAY_SELF(0);
  KVL_GUARD(array);
  if (array->Count() == 0) return kvlReportRuntimeError("can't pop first element from empty array");
  array->PopFront();
  return false;
}

bool ArrayCount(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  KVL_ARRAY_SELF(0);
  result->SetInt(array->Count());
  return false;
}

bool ArrayIsEmpty(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  KVL_ARRAY_SELF(0);
  result->SetBool(array->Count() == 0);
  return false;
}

bool ArrayResize(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_ARRAY_SELF(1);
  KVL_GUARD(array);
  int32_t size = 0;
  if (IntArg(args[0], size)) return true;
  if (size < 0) return kvlReportRuntimeErrorF("index %d is out of range, array length %d", size, array->Count());
  kvlVAL fill;
  if (const kvlTYPE_INFO *t = array->GetElementType().Get()) t->MakeDefaultValue(fill);
  array->Resize(size, fill);
  return false;
}

bool ArrayIndexOf(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  KVL_ARRAY_SELF(1);
  result->SetInt(array->IndexOf(args[0]));
  return false;
}

bool ArrayContains(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  KVL_ARRAY_SELF(1);
  result->SetBool(array->Contains(args[0]));
  return false;
}

bool ArrayInsert(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_ARRAY_SELF(2);
  KVL_GUARD(array);
  int32_t index = 0;
  if (IntArg(args[0], index) || array->CheckInsertIndex(index)) return true;
  array->InsertAt(index, args[1]);
  return false;
}

bool ArrayRemoveAt(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_ARRAY_SELF(1);
  KVL_GUARD(array);
  int32_t index = 0, count = 1;
  if (IntArg(args[0], index)) return true;
  if (argc >= 2 && args[1].GetTag() != kvlVAL_INVALID && IntArg(args[1], count)) return true;
  if (array->CheckRange(index, count)) return true;
  array->RemoveRange(index, count);
  return false;
}

bool ArrayRemove(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_ARRAY_SELF(1);
  KVL_GUARD(array);
  array->Remove(args[0]);
  return false;
}

bool ArrayClear(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *) {
  KVL_ARRAY_SELF(0);
  KVL_GUARD(array);
  array->Clear();
  return false;
}

bool ArrayClone(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  KVL_ARRAY_SELF(0);
  kvlOBJ_REF copy = array->Clone();
  if (copy.IsNull()) return true;
  result->SetObjRef(copy);
  return false;
}

bool ArrayIterator(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  KVL_ARRAY_SELF(0);
  kvlOBJ_REF it;
  if (MakeBuiltin(context, self, kvlSYSTEM::BUILTIN_ARRAY_ITERATOR, array->GetElementType(), it)) return true;
  kvlGetNative<kvlARRAY_ITERATOR>(it.Get())->Init(kvlObjRefMake(self));
  result->SetObjRef(it);
  return false;
}

// ---------------------------------------------------------------------------
// ArrayIterator
// ---------------------------------------------------------------------------

template <typename RECORD>
RECORD *RecordOfSelf(kvlOBJECT *self) {
  RECORD *r = self ? kvlGetNative<RECORD>(self) : nullptr;
  if (!r) kvlReportRuntimeError("null object");
  return r;
}

#define KVL_RECORD_SELF(TYPE, name)                  \
  TYPE *name = RecordOfSelf<TYPE>(self);             \
  if (!name) return true

bool ArrayIterValue(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  KVL_RECORD_SELF(kvlARRAY_ITERATOR, it);
  return it->Value(*result);
}

bool ArrayIterKey(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  KVL_RECORD_SELF(kvlARRAY_ITERATOR, it);
  result->SetInt(it->index);
  return false;
}

bool ArrayIterIsDone(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  KVL_RECORD_SELF(kvlARRAY_ITERATOR, it);
  result->SetBool(it->IsDone());
  return false;
}

bool ArrayIterNext(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *) {
  KVL_RECORD_SELF(kvlARRAY_ITERATOR, it);
  return it->Next();
}

// Iterator of an iterator: an independent copy at the same position.
template <typename RECORD>
bool CopyIterator(kvlCONTEXT *context, kvlOBJECT *self, int32_t which, kvlVAL *result) {
  KVL_RECORD_SELF(RECORD, it);
  kvlOBJ_REF made;
  if (MakeBuiltin(context, self, which, self->GetElementType(), made)) return true;
  RECORD *fresh = kvlGetNative<RECORD>(made.Get());
  fresh->~RECORD();
  ::new (static_cast<void *>(fresh)) RECORD(*it);
  result->SetObjRef(made);
  return false;
}

bool ArrayIterIterator(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  return CopyIterator<kvlARRAY_ITERATOR>(context, self, kvlSYSTEM::BUILTIN_ARRAY_ITERATOR, result);
}

// ---------------------------------------------------------------------------
// dict
// ---------------------------------------------------------------------------

#define KVL_DICT_SELF(min)                       \
  if (NeedArgs(context, argc, min)) return true; \
  kvlDICT *dict = kvlDictOfSelf(self);           \
  if (!dict) return true

bool DictGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  KVL_DICT_SELF(1);
  const dsSTRING *key = nullptr;
  if (KeyArg(args[0], key)) return true;
  return dict->Get(*key, *result);
}

bool DictSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_DICT_SELF(2);
  KVL_GUARD(dict);
  const dsSTRING *key = nullptr;
  if (KeyArg(args[0], key)) return true;
  dict->Set(*key, args[1]);
  return false;
}

bool DictAdd(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_DICT_SELF(2);
  KVL_GUARD(dict);
  const dsSTRING *key = nullptr;
  if (KeyArg(args[0], key)) return true;
  return dict->Add(*key, args[1]);
}

bool DictTryGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  KVL_DICT_SELF(2);
  const dsSTRING *key = nullptr;
  if (KeyArg(args[0], key)) return true;
  result->Assign(*dict->GetOr(*key, &args[1]));
  return false;
}

bool DictIsEmpty(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  KVL_DICT_SELF(0);
  result->SetBool(dict->Count() == 0);
  return false;
}

bool DictContains(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  KVL_DICT_SELF(1);
  const dsSTRING *key = nullptr;
  if (KeyArg(args[0], key)) return true;
  result->SetBool(dict->Contains(*key));
  return false;
}

bool DictRemove(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  KVL_DICT_SELF(1);
  KVL_GUARD(dict);
  const dsSTRING *key = nullptr;
  if (KeyArg(args[0], key)) return true;
  dict->Remove(*key);
  return false;
}

bool DictClear(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *) {
  KVL_DICT_SELF(0);
  KVL_GUARD(dict);
  dict->Clear();
  return false;
}

bool DictClone(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  KVL_DICT_SELF(0);
  kvlOBJ_REF copy = dict->Clone();
  if (copy.IsNull()) return true;
  result->SetObjRef(copy);
  return false;
}

bool DictKeys(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  KVL_DICT_SELF(0);
  kvlOBJ_REF keys = dict->Keys();
  if (keys.IsNull()) return true;
  result->SetObjRef(keys);
  return false;
}

bool DictIterator(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *, kvlVAL *result) {
  KVL_DICT_SELF(0);
  kvlOBJ_REF it;
  if (MakeBuiltin(context, self, kvlSYSTEM::BUILTIN_DICT_ITERATOR, dict->GetElementType(), it)) return true;
  kvlGetNative<kvlDICT_ITERATOR>(it.Get())->Init(kvlObjRefMake(self));
  result->SetObjRef(it);
  return false;
}

// ---------------------------------------------------------------------------
// DictIterator and EnumIterator
// ---------------------------------------------------------------------------

template <typename RECORD>
bool IterValue(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  KVL_RECORD_SELF(RECORD, it);
  return it->Value(*result);
}
template <typename RECORD>
bool IterKey(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  KVL_RECORD_SELF(RECORD, it);
  return it->Key(*result);
}
template <typename RECORD>
bool IterIsDone(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  KVL_RECORD_SELF(RECORD, it);
  result->SetBool(it->IsDone());
  return false;
}
template <typename RECORD>
bool IterNext(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *) {
  KVL_RECORD_SELF(RECORD, it);
  return it->Next();
}

bool DictIterIterator(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  return CopyIterator<kvlDICT_ITERATOR>(context, self, kvlSYSTEM::BUILTIN_DICT_ITERATOR, result);
}

bool EnumIterInit(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  KVL_RECORD_SELF(kvlENUM_ITERATOR, it);
  const kvlTYPE_INFO *t = self->GetElementType().Get();
  it->Init(t && t->GetKind() == kvlTYPE_ENUM ? t->GetClass() : nullptr);
  result->SetObj(self);
  return false;
}

bool EnumIterIterator(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  return CopyIterator<kvlENUM_ITERATOR>(context, self, kvlSYSTEM::BUILTIN_ENUM_ITERATOR, result);
}

// ---------------------------------------------------------------------------
// __global
// ---------------------------------------------------------------------------

bool GlobalBreak(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *) {
  kvlSYSTEM *system = SystemOf(context, self);
  const char *message = argc >= 1 && args[0].GetTag() == kvlVAL_STRING ? args[0].GetString().CStr() : "";
  if (system) system->CallBreakHandler(message);
  return false;
}

bool GlobalEnumToString(kvlCONTEXT *context, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (NeedArgs(context, argc, 2)) return true;
  const kvlTYPE_INFO *t = args[0].GetTag() == kvlVAL_TYPE_INFO ? args[0].GetTypeRef().Get() : nullptr;
  if (!t || t->GetKind() != kvlTYPE_ENUM) {
    const dsSTRING text = t ? t->ToString() : kvlTypeOfValue(args[0]).ToString();
    return kvlReportRuntimeErrorF("Attempt to format incorrect enum type '%s'", text.CStr());
  }
  const int32_t value = args[1].GetTag() == kvlVAL_INT ? args[1].GetInt() : 0;
  result->SetString(kvlEnumValueName(*t, value));
  return false;
}

// ---------------------------------------------------------------------------
// Declaring
// ---------------------------------------------------------------------------

struct TYPES {
  kvlTYPE_INFO voidType, intType, boolType, stringType, variantType, T;
  TYPES() {
    voidType.InitVoid();
    intType.InitInt();
    boolType.InitBool();
    stringType.InitString();
    variantType.InitVariant();
    T.InitGenericParam("T");
  }
};

// One member: name, result type, parameters, native (null binds nothing).
struct PARAM {
  const char *name;
  const kvlTYPE_INFO *type;
};

int32_t Declare(kvlCLASS &cls, const char *name, const kvlTYPE_INFO &result, std::initializer_list<PARAM> params,
                kvlNATIVE_THUNK native) {
  kvlNATIVE_DECLARER d(&cls, kvlNameHash(name), name);
  d.SetReturnType(result);
  for (const PARAM &p : params) d.AddArgument(p.name, *p.type);
  if (native) d.FinishAndBind(native);
  else d.Finish();
  return d.GetIndex();
}

kvlTYPE_INFO GenericOf(kvlCLASS &cls, const kvlTYPE_INFO &arg) {
  kvlTYPE_INFO classType;
  classType.InitClass(&cls);
  return kvlTYPE_INFO::Instantiate(classType, arg);
}

}  // namespace

const kvlBUILTIN_INDICES &kvlBuiltinIndices() { return g_indices; }

void kvlDeclareArrayMembers(kvlCLASS &arrayClass, kvlCLASS &iteratorClass) {
  const TYPES t;
  const kvlTYPE_INFO self = GenericOf(arrayClass, t.T);
  const kvlTYPE_INFO iter = GenericOf(iteratorClass, t.T);
  kvlCLASS &c = arrayClass;
  g_indices.arrayGet = Declare(c, "Get", t.T, {{"idx", &t.intType}}, ArrayGet);
  g_indices.arraySet = Declare(c, "Set", t.voidType, {{"idx", &t.intType}, {"val", &t.T}}, ArraySet);
  g_indices.arrayAdd = Declare(c, "Add", t.voidType, {{"val", &t.T}}, ArrayAdd);
  g_indices.arrayPushBack = Declare(c, "PushBack", t.voidType, {{"val", &t.T}}, ArrayAdd);
  g_indices.arrayPopBack = Declare(c, "PopBack", t.voidType, {}, ArrayPopBack);
  Declare(c, "PushFront", t.voidType, {{"val", &t.T}}, ArrayPushFront);
  Declare(c, "PopFront", t.voidType, {}, ArrayPopFront);
  g_indices.arrayCount = Declare(c, "Count", t.intType, {}, ArrayCount);
  Declare(c, "IsEmpty", t.boolType, {}, ArrayIsEmpty);
  Declare(c, "Resize", t.voidType, {{"size", &t.intType}}, ArrayResize);
  Declare(c, "IndexOf", t.intType, {{"val", &t.T}}, ArrayIndexOf);
  Declare(c, "Contains", t.boolType, {{"val", &t.T}}, ArrayContains);
  Declare(c, "Insert", t.voidType, {{"idx", &t.intType}, {"val", &t.T}}, ArrayInsert);
  {
    kvlNATIVE_DECLARER d(&c, kvlNameHash("RemoveAt"), "RemoveAt");
    d.AddArgument("idx", t.intType);
    kvlVAL one;
    one.SetInt(1);
    d.AddArgument("count", t.intType).SetDefault(one);
    d.FinishAndBind(ArrayRemoveAt);
  }
  Declare(c, "Remove", t.voidType, {{"val", &t.T}}, ArrayRemove);
  Declare(c, "Clear", t.voidType, {}, ArrayClear);
  Declare(c, "Clone", self, {}, ArrayClone);
  Declare(c, "Iterator", iter, {}, ArrayIterator);
  kvlArrayInstallHooks(c);
}

void kvlDeclareArrayIteratorMembers(kvlCLASS &iteratorClass) {
  const TYPES t;
  const kvlTYPE_INFO iter = GenericOf(iteratorClass, t.T);
  kvlCLASS &c = iteratorClass;
  Declare(c, "Value", t.T, {}, ArrayIterValue);
  Declare(c, "Key", t.intType, {}, ArrayIterKey);
  Declare(c, "IsDone", t.boolType, {}, ArrayIterIsDone);
  Declare(c, "Next", t.voidType, {}, ArrayIterNext);
  Declare(c, "Iterator", iter, {}, ArrayIterIterator);
  kvlArrayIteratorInstallHooks(c);
}

void kvlDeclareDictMembers(kvlCLASS &dictClass, kvlCLASS &iteratorClass) {
  const TYPES t;
  const kvlTYPE_INFO self = GenericOf(dictClass, t.T);
  const kvlTYPE_INFO iter = GenericOf(iteratorClass, t.T);
  kvlTYPE_INFO keysType;
  if (kvlSYSTEM *system = dictClass.GetSystem())
    if (kvlCLASS *arrayClass = system->GetArrayClass()) keysType = GenericOf(*arrayClass, t.stringType);
  kvlCLASS &c = dictClass;
  g_indices.dictGet = Declare(c, "Get", t.T, {{"key", &t.stringType}}, DictGet);
  g_indices.dictSet = Declare(c, "Set", t.voidType, {{"key", &t.stringType}, {"val", &t.T}}, DictSet);
  g_indices.dictAdd = Declare(c, "Add", t.voidType, {{"key", &t.stringType}, {"val", &t.T}}, DictAdd);
  g_indices.dictTryGet = Declare(c, "TryGet", t.T, {{"key", &t.stringType}, {"defVal", &t.T}}, DictTryGet);
  Declare(c, "IsEmpty", t.boolType, {}, DictIsEmpty);
  Declare(c, "Contains", t.boolType, {{"key", &t.stringType}}, DictContains);
  Declare(c, "Remove", t.voidType, {{"key", &t.stringType}}, DictRemove);
  Declare(c, "Clear", t.voidType, {}, DictClear);
  Declare(c, "Clone", self, {}, DictClone);
  Declare(c, "Keys", keysType, {}, DictKeys);
  Declare(c, "Iterator", iter, {}, DictIterator);
  kvlDictInstallHooks(c);
}

void kvlDeclareDictIteratorMembers(kvlCLASS &iteratorClass) {
  const TYPES t;
  const kvlTYPE_INFO iter = GenericOf(iteratorClass, t.T);
  kvlCLASS &c = iteratorClass;
  Declare(c, "Value", t.T, {}, IterValue<kvlDICT_ITERATOR>);
  Declare(c, "Key", t.stringType, {}, IterKey<kvlDICT_ITERATOR>);
  Declare(c, "IsDone", t.boolType, {}, IterIsDone<kvlDICT_ITERATOR>);
  Declare(c, "Next", t.voidType, {}, IterNext<kvlDICT_ITERATOR>);
  Declare(c, "Iterator", iter, {}, DictIterIterator);
  kvlDictIteratorInstallHooks(c);
}

void kvlDeclareEnumIteratorMembers(kvlCLASS &enumIteratorClass) {
  const TYPES t;
  const kvlTYPE_INFO iter = GenericOf(enumIteratorClass, t.T);
  kvlCLASS &c = enumIteratorClass;
  Declare(c, "Init", iter, {}, EnumIterInit);
  Declare(c, "Value", t.T, {}, IterValue<kvlENUM_ITERATOR>);
  Declare(c, "Key", t.stringType, {}, IterKey<kvlENUM_ITERATOR>);
  Declare(c, "IsDone", t.boolType, {}, IterIsDone<kvlENUM_ITERATOR>);
  Declare(c, "Next", t.voidType, {}, IterNext<kvlENUM_ITERATOR>);
  Declare(c, "Iterator", iter, {}, EnumIterIterator);
  kvlEnumIteratorInstallHooks(c);
}

void kvlDeclareDelegateMembers(kvlCLASS &delegateClass) {
  const TYPES t;
  // Calls on delegates go through the interpreter's delegate call, not a native.
  g_indices.delegateCall = Declare(delegateClass, "__call__", t.voidType, {}, nullptr);
}

void kvlDeclareGlobalMembers(kvlCLASS &globalClass, kvlSYSTEM &system) {
  const TYPES t;
  Declare(globalClass, "__break", t.voidType, {{"msg", &t.stringType}}, GlobalBreak);
  {
    kvlNATIVE_DECLARER d(&globalClass, kvlNameHash("__enumToString"), "__enumToString");
    d.SetReturnType(t.stringType);
    d.AddArgument("type", t.variantType);
    d.AddArgument("val", t.T);
    d.SetGenericParameter(t.T);
    d.FinishAndBind(GlobalEnumToString);
  }
  for (const char *name : {"__break", "__enumToString"}) {
    const int32_t index = globalClass.FindMemberByName(name);
    if (kvlFUNC_SIGNATURE *fn = globalClass.IsFunction(index) ? globalClass.GetMember(index)->GetFunction() : nullptr)
      system.AddBuiltinGlobalFunction(kvlNameHash(name), fn);
  }
}
