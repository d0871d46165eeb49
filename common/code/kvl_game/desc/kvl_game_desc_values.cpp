// Stored member values of script-bound descriptions and their conversions.
#include "kvl_game/desc/kvl_game_desc_values.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_json.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_strid.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl/runtime/kvl_system.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "kvl_game/desc/kvl_game_desc_object.h"

namespace {

// Categories of psTYPE_INFO::GetCategory.
enum : int32_t {
  CAT_INT = 0,
  CAT_FLOAT = 1,
  CAT_BOOL = 2,
  CAT_STRING = 3,
  CAT_SECTION = 4,
  CAT_ARRAY = 5,
  CAT_PARAM_LIST = 6,
  CAT_VECTOR = 7,
  CAT_NULL = 8,
};

int32_t Category(const psVALUE &v) { return v.IsEmpty() ? -1 : v.GetType()->GetCategory(); }

// "kvlDESC_SP": the payload's first word is a counted description.
class DESC_SP_RECORD : public psTYPE_INFO {
public:
  void GetDefault(void *p) const override { std::memset(p, 0, psVALUE_PAYLOAD_SIZE); }
  void CopyConstruct(void *p, const void *source) const override {
    std::memset(p, 0, psVALUE_PAYLOAD_SIZE);
    dsDESC *d = *static_cast<dsDESC *const *>(source);
    if (d) d->AddRef();
    *static_cast<dsDESC **>(p) = d;
  }
  int32_t Destroy(void *p) const override {
    dsDESC *d = *static_cast<dsDESC **>(p);
    std::memset(p, 0, psVALUE_PAYLOAD_SIZE);
    if (d) d->Release();
    return 0;
  }
  void Assign(const void *source, void *target) const override {
    dsDESC *d = *static_cast<dsDESC *const *>(source);
    dsDESC *&old = *static_cast<dsDESC **>(target);
    if (d == old) return;
    if (d) d->AddRef();
    dsDESC *previous = old;
    old = d;
    if (previous) previous->Release();
  }
  int32_t GetKind() const override { return psKIND_OUTSIDE; }
  bool IsPlain(const void *) const override { return false; }
  const char *GetName() const override { return "\"kvlDESC_SP\""; }
  void ToString(dsSTRING &out, const void *) const override { out.Clear(); }
};

psVALUE NewVector(dsARRAY<psVALUE> *&elements) {
  psVALUE v(psTypeRefVector());
  elements = v.As<psVALUE_ARRAY_HOLDER *>()->object;
  return v;
}
psVALUE NewParamList(ParamList *&list) {
  psVALUE v(psTypeRefParamList());
  list = v.As<psPARAM_LIST_HOLDER *>()->object;
  return v;
}
const dsARRAY<psVALUE> *VectorOf(const psVALUE &v) {
  return Category(v) == CAT_VECTOR ? v.As<psVALUE_ARRAY_HOLDER *>()->object : nullptr;
}
const ParamList *ParamListOf(const psVALUE &v) {
  return Category(v) == CAT_PARAM_LIST ? v.As<psPARAM_LIST_HOLDER *>()->object : nullptr;
}

// The default of a declared type in stored form.
psVALUE StoredDefault(const kvlTYPE_INFO &type) {
  switch (type.GetKind()) {
    case kvlTYPE_INT:
    case kvlTYPE_ENUM: return psMakeIntValue(0);
    case kvlTYPE_BOOL: return psMakeBoolValue(false);
    case kvlTYPE_FLOAT: return psMakeFloatValue(0.0f);
    case kvlTYPE_STRING: return psMakeStringValue("");
    default: return psVALUE();
  }
}

// A section given for a scalar stands for its "__value" key.
bool Unwrap(const psVALUE &source, psVALUE &out) {
  if (Category(source) != CAT_SECTION) {
    out = source;
    return true;
  }
  const psSECTION section = source.AsSection();
  if (section.IsNull() || !section.Has("__value")) return false;
  out = section.Find("__value");
  return true;
}

bool StartsWithUnderscores(const char *key) { return key[0] == '_' && key[1] == '_'; }

// Keyed entries over a copy of what was stored; keys starting with "__" are
// the sheet's own.
psVALUE ParamListFromSection(const psSECTION &section, const kvlTYPE_INFO &valueType, const psVALUE &stored) {
  ParamList *list = nullptr;
  psVALUE result = NewParamList(list);
  if (const ParamList *old = ParamListOf(stored)) *list = *old;
  for (int32_t i = 0; i < section.GetCount(); ++i) {
    const dsSTRID key = section.GetKeyAt(i);
    if (!key.CStr() || StartsWithUnderscores(key.CStr())) continue;
    psVALUE previous;
    for (const psPARAM &p : list->Params())
      if (p.name == key) previous = p.value;
    list->Set(key, kvlPsValueFromPs(valueType, section.GetValueAt(i), previous));
  }
  return result;
}

psVALUE VectorFromArray(const psARRAY &array, const kvlTYPE_INFO &elementType) {
  dsARRAY<psVALUE> *elements = nullptr;
  psVALUE result = NewVector(elements);
  elements->Resize(array.GetCount());
  for (int32_t i = 0; i < array.GetCount(); ++i) (*elements)[i] = kvlPsValueFromPs(elementType, array.GetAt(i));
  return result;
}

struct DESC_CONVERTERS {
  dsHASH_MAP<uint32_t, gsKVL_DESC_FROM_PS> fromPs;
  dsHASH_MAP<uint32_t, gsKVL_DESC_FROM_JSON> fromJson;
};
DESC_CONVERTERS &Converters() {
  static DESC_CONVERTERS converters;
  return converters;
}

uint32_t ClassHash(const kvlTYPE_INFO &type) {
  const char *name = type.GetName().CStr();
  return kvlNameHash(name ? name : "");
}

// A nested description without a library type of its own: an object of the
// script class named by "kvlClass", else by typeName, else the declared one.
psVALUE NewNestedDesc(const kvlTYPE_INFO &type, const dsSTRING &typeName, const psSECTION *section,
                      const dsJSON *json) {
  apREF_PTR<gsDESC_OBJECT> d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  d->className = !typeName.IsEmpty() ? typeName : dsSTRING(type.GetName().CStr());
  if (section) {
    d->LoadPs(*section);
  } else {
    const dsJSON named = json->Get("kvlClass");
    if (named.GetKind() == dsJSON_STRING) d->className = named.GetString();
    d->bound = d->FindClass(d->className.CStr(), false);
    if (d->bound) d->LoadJson(*json);
  }
  return gsKvlMakeDescValue(d.Get());
}

// A class member's section as a nested description. "__type" naming a
// description type of the library reads through the library; otherwise the
// section describes an object of the script class it names by "kvlClass",
// else by "__type", else of the member's declared class.
psVALUE NestedDescFromPs(const kvlTYPE_INFO &type, const psVALUE &source, const psVALUE &stored) {
  if (gsKVL_DESC_FROM_PS *converter = Converters().fromPs.FindValue(ClassHash(type))) {
    apREF_PTR<dsDESC> d = (*converter)(source, gsKvlDescOfValue(stored));
    if (d) return gsKvlMakeDescValue(d.Get());
  }
  if (Category(source) == CAT_NULL) return psVALUE(psTypeNull());
  const psSECTION section = source.AsSection();
  if (section.IsNull()) return psVALUE();
  const dsSTRING typeName = section.GetString("__type", "");
  if (typeName == "null") return psVALUE(psTypeNull());
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *const *named = system && !typeName.IsEmpty() ? system->FindClassByName(typeName.CStr()) : nullptr;
  if (!typeName.IsEmpty() && !(named && *named)) {
    apREF_PTR<dsDESC> d = resGetKvoDescLibrary()->ReadDescFromPs(section, nullptr, nullptr);
    return d ? gsKvlMakeDescValue(d.Get()) : psVALUE(psTypeNull());
  }
  return NewNestedDesc(type, typeName, &section, nullptr);
}

psVALUE NestedDescFromJson(const kvlTYPE_INFO &type, const dsJSON &json, const psVALUE &stored) {
  if (gsKVL_DESC_FROM_JSON *converter = Converters().fromJson.FindValue(ClassHash(type))) {
    apREF_PTR<dsDESC> d = (*converter)(json, gsKvlDescOfValue(stored));
    if (d) return gsKvlMakeDescValue(d.Get());
  }
  if (json.IsNull() || json.GetKind() == dsJSON_NULL) return psVALUE(psTypeNull());
  if (json.GetKind() != dsJSON_OBJECT) return psVALUE();
  const dsJSON typeValue = json.Get("__type");
  const dsSTRING typeName = typeValue.GetKind() == dsJSON_STRING ? typeValue.GetString() : dsSTRING();
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *const *named = system && !typeName.IsEmpty() ? system->FindClassByName(typeName.CStr()) : nullptr;
  if (!typeName.IsEmpty() && !(named && *named)) {
    apREF_PTR<dsDESC> d = resGetKvoDescLibrary()->ReadDescFromJson(json);
    return d ? gsKvlMakeDescValue(d.Get()) : psVALUE(psTypeNull());
  }
  return NewNestedDesc(type, typeName, nullptr, &json);
}

// The script value of a scalar stored value (tag 0 when it has none).
void ScalarToKvl(kvlVAL &out, const psVALUE &v) {
  switch (Category(v)) {
    case CAT_INT: {
      int32_t i = 0;
      if (v.GetInt(i)) out.SetInt(i);
      break;
    }
    case CAT_BOOL: {
      bool b = false;
      if (v.GetBool(b)) out.SetBool(b);
      break;
    }
    case CAT_FLOAT: {
      float f = 0.0f;
      if (v.GetFloat(f)) out.SetFloat(f);
      break;
    }
    case CAT_STRING: {
      dsSTRING s;
      if (v.GetString(s)) out.SetString(s.CStr());
      break;
    }
    case CAT_NULL: out.SetNullObj(); break;
    default: break;
  }
}

const kvlTYPE_INFO *ElementType(const kvlTYPE_INFO &type) { return type.GetSubType(); }

// The enum class an "enum_collection" attribute names, or null (logged).
kvlCLASS *EnumOfCollection(const kvlATTRIBUTES &attributes) {
  dsSTRING name;
  if (!attributes.GetValue("enum_collection", 0, name)) return nullptr;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *const *slot = system ? system->FindClassByName(name.CStr()) : nullptr;
  kvlCLASS *cls = slot ? *slot : nullptr;
  if (!cls || !(cls->GetFlags() & kvlCLASS_ENUM)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "enum_collection names '%s', which is no loaded enum", name.CStr());
    return nullptr;
  }
  return cls;
}

// The largest value among the enum's constants (-1 without any).
int32_t EnumLargest(const kvlCLASS *enumClass) {
  int32_t largest = -1;
  for (int32_t member = 0; member < enumClass->GetMemberCount(); ++member) {
    if (!enumClass->IsConst(member)) continue;
    const kvlVAL &v = static_cast<const kvlCONST *>(enumClass->GetMember(member)->GetVarDesc())->value;
    if (v.GetTag() == kvlVAL_INT && v.GetInt() > largest) largest = v.GetInt();
  }
  return largest;
}

// The array slot of an enum-collection key: its enum value. A key that
// names no enumerator is reported by the enum parser; a negative value has
// no slot, and a number beyond the enum's largest constant would only grow
// the array past every enumerator: both are refused with a message. -1 for
// a refused key.
int32_t EnumCollectionSlot(const kvlTYPE_INFO &enumType, const kvlCLASS *enumClass, dsSTRID key) {
  kvlVAL parsed;
  if (enumType.ParseEnumValue(key.CStr(), parsed) || parsed.GetTag() != kvlVAL_INT) return -1;
  const int32_t slot = parsed.GetInt();
  if (slot < 0 || slot > EnumLargest(enumClass)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "enum_collection key '%s' of %s has the value %d, outside 0..%d: skipped",
          key.CStr(), enumClass->GetName(), slot, EnumLargest(enumClass));
    return -1;
  }
  return slot;
}

// A keyed list into an array indexed by the enum values of its keys; later
// entries of one value overwrite earlier ones.
void EnumCollectionToKvl(kvlVAL &out, const ParamList &list, kvlCLASS *enumClass, const kvlTYPE_INFO &elementType) {
  kvlTYPE_INFO enumType;
  enumType.InitClass(enumClass);
  dsARRAY<int32_t> slots;
  int32_t largest = -1;
  for (const psPARAM &p : list.Params()) {
    const int32_t slot = EnumCollectionSlot(enumType, enumClass, p.name);
    slots.Add(slot);
    if (slot > largest) largest = slot;
  }
  kvlOBJ_REF array = kvlArrayCreateOfType(elementType);
  kvlARRAY *a = kvlArrayFromRef(array);
  if (!a) return;
  kvlVAL fill;
  elementType.MakeDefaultValue(fill);
  a->Resize(largest + 1, fill);
  for (int32_t i = 0; i < slots.Length(); ++i) {
    if (slots[i] < 0) continue;
    kvlVAL element;
    gsKvlValueFromPs(element, list.Params()[i].value, elementType, kvlATTRIBUTES(nullptr));
    a->SetAt(slots[i], element);
  }
  out.SetObjRef(array);
}

// The element's string member "name" (not an editor variable), or -1.
int32_t KeyMemberOf(const kvlOBJECT *object) {
  if (!object) return -1;
  kvlCLASS *cls = object->GetClass();
  const int32_t index = cls->FindMemberByName("name");
  if (index < 0 || !cls->IsVar(index) || cls->GetMemberType(index).GetKind() != kvlTYPE_STRING) return -1;
  if (kvlATTRIBUTES(&cls->GetMemberAttributes(index)).Has("editor")) return -1;
  return index;
}

}  // namespace

const psTYPE_INFO *gsKvlTypeDescSp() {
  static DESC_SP_RECORD record;
  return &record;
}

psVALUE gsKvlMakeDescValue(dsDESC *desc) {
  psVALUE out(gsKvlTypeDescSp());
  out.As<dsDESC *>() = desc;
  if (desc) desc->AddRef();
  return out;
}

dsDESC *gsKvlDescOfValue(const psVALUE &value) {
  return value.IsType(gsKvlTypeDescSp()) ? value.As<dsDESC *>() : nullptr;
}

const char *gsKvlGenericName(const kvlTYPE_INFO &type) {
  if (type.GetKind() != kvlTYPE_CLASS || !type.GetSubType()) return "";
  const char *name = type.GetName().CStr();
  if (!name) return "";
  if (std::strncmp(name, "array", 5) == 0 && (name[5] == 0 || name[5] == '<')) return "array";
  if (std::strncmp(name, "dict", 4) == 0 && (name[4] == 0 || name[4] == '<')) return "dict";
  return "";
}

psVALUE kvlPsValueFromPs(const kvlTYPE_INFO &type, const psVALUE &source, const psVALUE &stored) {
  switch (type.GetKind()) {
    case kvlTYPE_INT:
    case kvlTYPE_BOOL:
    case kvlTYPE_STRING: {
      psVALUE v;
      return Unwrap(source, v) ? v : StoredDefault(type);
    }
    case kvlTYPE_FLOAT: {
      psVALUE v;
      if (!Unwrap(source, v)) return StoredDefault(type);
      float f = 0.0f;
      if (Category(v) != CAT_FLOAT && v.GetFloat(f)) return psMakeFloatValue(f);
      return v;
    }
    case kvlTYPE_ENUM: {
      psVALUE v;
      if (!Unwrap(source, v)) return StoredDefault(type);
      if (Category(v) != CAT_STRING) return v;
      dsSTRING text;
      v.GetString(text);
      kvlVAL parsed;
      if (type.ParseEnumValue(text.CStr(), parsed) || parsed.GetTag() != kvlVAL_INT) return v;
      return psMakeIntValue(parsed.GetInt());
    }
    case kvlTYPE_CLASS: break;
    default: return psVALUE();
  }
  const char *generic = gsKvlGenericName(type);
  const kvlTYPE_INFO *element = ElementType(type);
  if (std::strcmp(generic, "array") == 0) {
    psARRAY array;
    if (Category(source) == CAT_ARRAY && source.GetArray(array)) return VectorFromArray(array, *element);
    const psSECTION section = source.AsSection();
    if (!section.IsNull() && Category(section.Find("__value")) == CAT_ARRAY && section.Find("__value").GetArray(array))
      return VectorFromArray(array, *element);
    if (section.IsNull()) return psVALUE();
    if (section.GetString("__type", "") == "array") {
      dsARRAY<psVALUE> *elements = nullptr;
      return NewVector(elements);
    }
    // A keyed collection: the keys name the elements.
    return ParamListFromSection(section, *element, stored);
  }
  if (std::strcmp(generic, "dict") == 0) {
    const psSECTION section = source.AsSection();
    return section.IsNull() ? psVALUE() : ParamListFromSection(section, *element, stored);
  }
  if (*generic) return psVALUE();
  return NestedDescFromPs(type, source, stored);
}

psVALUE kvlPsValueFromJson(const kvlTYPE_INFO &type, const dsJSON &json, const psVALUE &stored) {
  const bool isObject = json.GetKind() == dsJSON_OBJECT;
  const dsJSON scalar = isObject ? json.Get("__value") : json;
  switch (type.GetKind()) {
    case kvlTYPE_INT: {
      const dsJSON_KIND k = scalar.GetKind();
      return psMakeIntValue(k == dsJSON_INT ? int32_t(scalar.GetInt()) : k == dsJSON_BOOL && scalar.GetBool() ? 1 : 0);
    }
    case kvlTYPE_BOOL: {
      const dsJSON_KIND k = scalar.GetKind();
      return psMakeBoolValue(k == dsJSON_BOOL ? scalar.GetBool() : k == dsJSON_INT && scalar.GetInt() != 0);
    }
    case kvlTYPE_FLOAT: {
      const dsJSON_KIND k = scalar.GetKind();
      return psMakeFloatValue(k == dsJSON_FLOAT || k == dsJSON_INT ? scalar.GetFloat() : 0.0f);
    }
    case kvlTYPE_STRING: {
      if (scalar.GetKind() == dsJSON_STRING) return psMakeStringValue(scalar.GetString());
      dsSTRING text;
      if (!scalar.IsNull()) dsJSON::Dump(scalar, text, false, 0);
      return psMakeStringValue(text);
    }
    case kvlTYPE_CLASS: break;
    default: return psVALUE();
  }
  const char *generic = gsKvlGenericName(type);
  const kvlTYPE_INFO *element = ElementType(type);
  const bool isArray = std::strcmp(generic, "array") == 0;
  if (isArray && json.GetKind() == dsJSON_ARRAY) {
    dsARRAY<psVALUE> *elements = nullptr;
    psVALUE result = NewVector(elements);
    elements->Resize(json.Size());
    for (int32_t i = 0; i < json.Size(); ++i) (*elements)[i] = kvlPsValueFromJson(*element, json.At(i), psVALUE());
    return result;
  }
  if (isArray || std::strcmp(generic, "dict") == 0) {
    // Keyed entries over a copy of what was stored; keys starting with "__"
    // are the document's own.
    ParamList *list = nullptr;
    psVALUE result = NewParamList(list);
    if (const ParamList *old = ParamListOf(stored)) *list = *old;
    for (dsJSON_ITERATOR it(json); !it.IsEnd(); it.Next()) {
      const char *key = it.KeyCStr();
      if (!key || StartsWithUnderscores(key)) continue;
      const dsSTRID id = dsStrIdFromCStr(key);
      psVALUE previous;
      for (const psPARAM &p : list->Params())
        if (p.name == id) previous = p.value;
      list->Set(id, kvlPsValueFromJson(*element, it.Value(), previous));
    }
    return result;
  }
  if (*generic) return psVALUE();
  return NestedDescFromJson(type, json, stored);
}

void gsKvlRegisterDescFromPs(uint32_t classHash, gsKVL_DESC_FROM_PS converter) {
  if (converter) Converters().fromPs.FindOrAdd(classHash).node->value = converter;
  else Converters().fromPs.Remove(classHash);
}

void gsKvlRegisterDescFromJson(uint32_t classHash, gsKVL_DESC_FROM_JSON converter) {
  if (converter) Converters().fromJson.FindOrAdd(classHash).node->value = converter;
  else Converters().fromJson.Remove(classHash);
}

bool kvlPsValueFromStream(apSTREAM &stream, const kvlTYPE_INFO &type, psVALUE &out) {
  switch (type.GetKind()) {
    case kvlTYPE_INT: {
      int32_t v = 0;
      apStreamRead(v, &stream);
      if (stream.HasError()) return false;
      out = psMakeIntValue(v);
      return true;
    }
    case kvlTYPE_BOOL: {
      uint8_t v = 0;
      apStreamRead(v, &stream);
      if (stream.HasError()) return false;
      out = psMakeBoolValue(v != 0);
      return true;
    }
    case kvlTYPE_FLOAT: {
      float v = 0.0f;
      apStreamRead(v, &stream);
      if (stream.HasError()) return false;
      out = psMakeFloatValue(v);
      return true;
    }
    case kvlTYPE_STRING: {
      dsSTRING text;
      if (!text.Read(stream)) return false;
      out = psMakeStringValue(text);
      return true;
    }
    case kvlTYPE_ENUM: {
      uint32_t index = 0;
      apStreamRead(index, &stream);
      kvlCLASS *cls = type.GetClass();
      if (stream.HasError() || !cls) return false;
      const int32_t first = cls->GetParent() ? cls->GetParent()->GetMemberCount() : 0;
      const int64_t member = int64_t(first) + index;
      if (member >= cls->GetMemberCount() || !cls->IsConst(int32_t(member))) {
        apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "enum %s has no constant at index %u", cls->GetName(), index);
        return false;
      }
      kvlVAL value;
      cls->GetInitialValue(int32_t(member), value);
      const kvlVAR_DESC *constant = cls->GetMember(int32_t(member))->GetVarDesc();
      if (constant) value.Assign(static_cast<const kvlCONST *>(constant)->value);
      if (value.GetTag() != kvlVAL_INT) return false;
      out = psMakeIntValue(value.GetInt());
      return true;
    }
    case kvlTYPE_CLASS: break;
    default: return false;
  }
  const char *generic = gsKvlGenericName(type);
  const kvlTYPE_INFO *element = ElementType(type);
  const bool isArray = std::strcmp(generic, "array") == 0;
  if (!isArray && std::strcmp(generic, "dict") != 0) return false;
  uint32_t count = 0;
  apStreamRead(count, &stream);
  // Every element takes at least one byte: a count beyond what is left is damage.
  if (stream.HasError() || int64_t(count) > stream.GetSize() - stream.GetPosition()) return false;
  if (isArray) {
    dsARRAY<psVALUE> *elements = nullptr;
    psVALUE result = NewVector(elements);
    elements->Resize(int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
      if (!kvlPsValueFromStream(stream, *element, (*elements)[int32_t(i)])) return false;
    out = result;
    return true;
  }
  ParamList *list = nullptr;
  psVALUE result = NewParamList(list);
  for (uint32_t i = 0; i < count; ++i) {
    dsSTRING key;
    psVALUE value;
    if (!key.Read(stream) || !kvlPsValueFromStream(stream, *element, value)) return false;
    list->Set(dsStrIdFromCStr(key.CStr()), value);
  }
  out = result;
  return true;
}

bool kvlPsValueToStream(apSTREAM &stream, const kvlTYPE_INFO &type, const psVALUE &stored) {
  switch (type.GetKind()) {
    case kvlTYPE_INT: {
      int32_t v = 0;
      stored.GetInt(v);
      apStreamWrite(v, &stream);
      return true;
    }
    case kvlTYPE_BOOL: {
      bool b = false;
      stored.GetBool(b);
      const uint8_t v = b ? 1 : 0;
      apStreamWrite(v, &stream);
      return true;
    }
    case kvlTYPE_FLOAT: {
      float v = 0.0f;
      stored.GetFloat(v);
      apStreamWrite(v, &stream);
      return true;
    }
    case kvlTYPE_STRING: {
      dsSTRING text;
      stored.GetString(text);
      text.Write(stream);
      return true;
    }
    case kvlTYPE_ENUM: {
      // The index of the constant among the enum's own members.
      kvlCLASS *cls = type.GetClass();
      int32_t value = 0;
      stored.GetInt(value);
      if (!cls) return false;
      const int32_t first = cls->GetParent() ? cls->GetParent()->GetMemberCount() : 0;
      for (int32_t member = first; member < cls->GetMemberCount(); ++member) {
        const kvlVAR_DESC *constant = cls->IsConst(member) ? cls->GetMember(member)->GetVarDesc() : nullptr;
        const kvlVAL &v = constant ? static_cast<const kvlCONST *>(constant)->value : kvlVAL();
        if (v.GetTag() == kvlVAL_INT && v.GetInt() == value) {
          apStreamWrite(uint32_t(member - first), &stream);
          return true;
        }
      }
      return false;
    }
    case kvlTYPE_CLASS: break;
    default: return false;
  }
  const char *generic = gsKvlGenericName(type);
  const kvlTYPE_INFO *element = ElementType(type);
  if (!element) return false;
  if (std::strcmp(generic, "array") == 0) {
    const dsARRAY<psVALUE> *vector = VectorOf(stored);
    const uint32_t count = vector ? uint32_t(vector->Length()) : 0u;
    apStreamWrite(count, &stream);
    for (uint32_t i = 0; i < count; ++i)
      if (!kvlPsValueToStream(stream, *element, (*vector)[int32_t(i)])) return false;
    return true;
  }
  if (std::strcmp(generic, "dict") != 0) return false;
  const ParamList *list = ParamListOf(stored);
  const uint32_t count = list ? uint32_t(list->GetCount()) : 0u;
  apStreamWrite(count, &stream);
  for (uint32_t i = 0; i < count; ++i) {
    dsSTRING(list->Params()[int32_t(i)].name.CStr()).Write(stream);
    if (!kvlPsValueToStream(stream, *element, list->Params()[int32_t(i)].value)) return false;
  }
  return true;
}

void gsKvlValueFromPs(kvlVAL &out, const psVALUE &stored, const kvlTYPE_INFO &type, const kvlATTRIBUTES &attributes) {
  if (stored.IsType(gsKvlTypeDescSp())) {
    dsDESC *desc = gsKvlDescOfValue(stored);
    kvlOBJ_REF made;
    if (desc && desc->IsKindOf("object")) made = gsKvlCreateObjectFromDesc(static_cast<gsDESC_OBJECT *>(desc));
    if (made.IsNull()) out.SetNullObj();
    else out.SetObjRef(made);
    return;
  }
  const char *generic = gsKvlGenericName(type);
  const kvlTYPE_INFO *element = ElementType(type);
  if (!*generic || !element) {
    ScalarToKvl(out, stored);
    return;
  }
  const kvlATTRIBUTES none(nullptr);
  if (const dsARRAY<psVALUE> *vector = VectorOf(stored)) {
    kvlOBJ_REF array = kvlArrayCreateOfType(*element);
    kvlARRAY *a = kvlArrayFromRef(array);
    if (!a) return;
    a->Resize(vector->Length(), kvlVAL());
    for (int32_t i = 0; i < vector->Length(); ++i) {
      kvlVAL v;
      gsKvlValueFromPs(v, (*vector)[i], *element, none);
      a->SetAt(i, v);
    }
    out.SetObjRef(array);
    return;
  }
  const ParamList *list = ParamListOf(stored);
  if (!list) {
    ScalarToKvl(out, stored);
    return;
  }
  if (std::strcmp(generic, "array") == 0) {
    if (attributes.Has("enum_collection")) {
      if (kvlCLASS *enumClass = EnumOfCollection(attributes)) EnumCollectionToKvl(out, *list, enumClass, *element);
      return;
    }
    kvlOBJ_REF array = kvlArrayCreateOfType(*element);
    kvlARRAY *a = kvlArrayFromRef(array);
    if (!a) return;
    a->Resize(list->GetCount(), kvlVAL());
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      kvlVAL v;
      gsKvlValueFromPs(v, list->Params()[i].value, *element, none);
      if (v.GetTag() == kvlVAL_OBJECT && !v.IsDeadObject()) {
        const int32_t key = KeyMemberOf(v.GetObject());
        kvlVAL name;
        name.SetString(list->Params()[i].name.CStr());
        if (key >= 0) v.GetObject()->GetClass()->SetVar(nullptr, v.GetObject(), key, name);
      }
      a->SetAt(i, v);
    }
    out.SetObjRef(array);
    return;
  }
  kvlOBJ_REF dict = kvlDictCreateOfType(*element);
  kvlDICT *d = kvlDictFromRef(dict);
  if (!d) return;
  // While it fills, the dictionary is the graph its nodes link within.
  gsKvlGraphPush(dict);
  for (const psPARAM &p : list->Params()) {
    kvlVAL v;
    gsKvlValueFromPs(v, p.value, *element, none);
    d->Set(dsSTRING(p.name.CStr()), v);
  }
  gsKvlGraphPop(true);
  out.SetObjRef(dict);
}

psVALUE gsKvlStoredValueToPs(const psVALUE &stored, const kvlTYPE_INFO &type) {
  if (dsDESC *desc = gsKvlDescOfValue(stored)) {
    // A nested description that is its type's default says nothing.
    const dsPROP_DESC *record = desc->GetClassRecord();
    if (!desc->IsKindOf("object") || (record && record->GetDefault() == desc)) return psVALUE();
    return psVALUE::FromSection(static_cast<gsDESC_OBJECT *>(desc)->SaveToSection(psSECTION()));
  }
  const kvlTYPE_INFO *element = ElementType(type);
  if (*gsKvlGenericName(type) && element) {
    if (const dsARRAY<psVALUE> *vector = VectorOf(stored)) {
      psARRAY array;
      array.Create();
      for (const psVALUE &v : *vector) array.Append(gsKvlStoredValueToPs(v, *element));
      return psVALUE::FromArray(array);
    }
    if (const ParamList *list = ParamListOf(stored)) {
      psSECTION section;
      section.Create();
      for (const psPARAM &p : list->Params()) {
        const psVALUE v = gsKvlStoredValueToPs(p.value, *element);
        if (!v.IsEmpty()) section.SetKeyValue(p.name.CStr(), v);
      }
      return psVALUE::FromSection(section);
    }
  }
  return stored;
}

namespace {

// The name of the enum's constant of that value (empty when none has it).
dsSTRING EnumNameOf(kvlCLASS *enumClass, int32_t value) {
  for (int32_t member = 0; member < enumClass->GetMemberCount(); ++member) {
    if (!enumClass->IsConst(member)) continue;
    const kvlVAR_DESC *d = enumClass->GetMember(member)->GetVarDesc();
    const kvlVAL &v = static_cast<const kvlCONST *>(d)->value;
    if (v.GetTag() == kvlVAL_INT && v.GetInt() == value) return dsSTRING(enumClass->GetMemberName(member));
  }
  return dsSTRING();
}

bool IsKeyedCollection(const kvlATTRIBUTES &attributes) {
  return attributes.Has("collection") || attributes.HasValue("editor", "collection");
}

}  // namespace

psVALUE gsKvlValueToPs(const kvlVAL &value, const kvlTYPE_INFO &type, const kvlATTRIBUTES &attributes) {
  const kvlATTRIBUTES none(nullptr);
  const kvlTYPE_INFO *element = type.GetSubType();
  const char *generic = gsKvlGenericName(type);
  if (*generic && element) {
    if (value.GetTag() != kvlVAL_OBJECT || value.IsDeadObject()) return psVALUE();
    if (std::strcmp(generic, "array") == 0) {
      kvlARRAY *a = kvlArrayFromRef(value.GetObjRef());
      if (!a) return psVALUE();
      if (IsKeyedCollection(attributes)) {
        psSECTION section;
        section.Create();
        kvlCLASS *enumClass = attributes.Has("enum_collection") ? EnumOfCollection(attributes) : nullptr;
        for (int32_t i = 0; i < a->Count(); ++i) {
          dsSTRING key;
          if (enumClass) {
            key = EnumNameOf(enumClass, i);
          } else if (a->At(i)->GetTag() == kvlVAL_OBJECT && !a->At(i)->IsDeadObject()) {
            kvlOBJECT *o = a->At(i)->GetObject();
            const int32_t name = KeyMemberOf(o);
            kvlVAL text;
            if (name >= 0 && !o->GetClass()->GetVar(nullptr, o, name, text) && text.GetTag() == kvlVAL_STRING)
              key = text.GetString();
          }
          if (key.IsEmpty()) continue;
          const psVALUE converted = gsKvlValueToPs(*a->At(i), *element, none);
          if (!converted.IsEmpty()) section.SetKeyValue(key.CStr(), converted);
        }
        return psVALUE::FromSection(section);
      }
      psARRAY array;
      array.Create();
      for (int32_t i = 0; i < a->Count(); ++i) array.Append(gsKvlValueToPs(*a->At(i), *element, none));
      return psVALUE::FromArray(array);
    }
    kvlDICT *d = kvlDictFromRef(value.GetObjRef());
    if (!d) return psVALUE();
    psSECTION section;
    section.Create();
    for (auto it = d->GetMap().begin(); it != d->GetMap().end(); ++it) {
      const psVALUE converted = gsKvlValueToPs(it.Value(), *element, none);
      if (!converted.IsEmpty()) section.SetKeyValue(it.Key().CStr(), converted);
    }
    return psVALUE::FromSection(section);
  }
  if (type.GetKind() != kvlTYPE_CLASS) {
    switch (value.GetTag()) {
      case kvlVAL_INT: return psMakeIntValue(value.GetInt());
      case kvlVAL_BOOL: return psMakeBoolValue(value.GetBool());
      case kvlVAL_FLOAT: return psMakeFloatValue(value.GetFloat());
      case kvlVAL_STRING: return psMakeStringValue(value.GetString());
      default: return psVALUE();
    }
  }
  if (value.GetTag() != kvlVAL_OBJECT || value.IsDeadObject()) return psVALUE();
  kvlOBJECT *object = value.GetObject();
  const gsDESC_OBJECT *desc = gsKvlGetObjectDesc(object);
  psSECTION section;
  if (desc) {
    desc->SaveObjectToPs(section, value.GetObjRef());
  } else {
    kvlCLASS *cls = object->GetClass();
    gsKvlObjectToPs(section, value.GetObjRef(), cls->GetName(), cls->GetName(), cls->GetModuleName().CStr());
  }
  return psVALUE::FromSection(section);
}

namespace {

bool LiveObject(const kvlVAL &v) { return v.GetTag() == kvlVAL_OBJECT && !v.IsDeadObject(); }

const psVALUE *FindEntry(const ParamList &list, dsSTRID key) {
  for (const psPARAM &p : list.Params())
    if (p.name == key) return &p.value;
  return nullptr;
}


}  // namespace

void gsKvlReloadValue(kvlVAL &out, const kvlVAL &live, const psVALUE &oldStored, const psVALUE &newStored,
                      const kvlTYPE_INFO &type, const kvlATTRIBUTES &attributes) {
  const kvlATTRIBUTES none(nullptr);
  if (dsDESC *newDesc = gsKvlDescOfValue(newStored)) {
    dsDESC *oldDesc = gsKvlDescOfValue(oldStored);
    if (!LiveObject(live) || !oldDesc || !oldDesc->IsKindOf("object") || !newDesc->IsKindOf("object")) {
      gsKvlValueFromPs(out, newStored, type, attributes);
      return;
    }
    gsDESC_OBJECT *o = static_cast<gsDESC_OBJECT *>(oldDesc);
    gsDESC_OBJECT *n = static_cast<gsDESC_OBJECT *>(newDesc);
    if (std::strcmp(o->GetOwnerName(), n->GetOwnerName()) == 0 && gsKvlReloadBrand(live.GetObjRef(), o, n)) {
      out = live;
      return;
    }
    gsKvlValueFromPs(out, newStored, type, attributes);
    return;
  }
  const kvlTYPE_INFO *element = type.GetSubType();
  const char *generic = gsKvlGenericName(type);
  if (!*generic || !element) {
    gsKvlValueFromPs(out, newStored, type, attributes);
    return;
  }
  if (const dsARRAY<psVALUE> *vector = VectorOf(newStored)) {
    kvlARRAY *a = LiveObject(live) ? kvlArrayFromRef(live.GetObjRef()) : nullptr;
    const dsARRAY<psVALUE> *oldVector = VectorOf(oldStored);
    if (!a || !oldVector) {
      gsKvlValueFromPs(out, newStored, type, attributes);
      return;
    }
    const int32_t oldCount = a->Count() < oldVector->Length() ? a->Count() : oldVector->Length();
    a->Resize(vector->Length(), kvlVAL());
    for (int32_t i = 0; i < vector->Length(); ++i) {
      kvlVAL v;
      if (i < oldCount) gsKvlReloadValue(v, *a->At(i), (*oldVector)[i], (*vector)[i], *element, none);
      else gsKvlValueFromPs(v, (*vector)[i], *element, none);
      a->SetAt(i, v);
    }
    out = live;
    return;
  }
  const ParamList *list = ParamListOf(newStored);
  const ParamList *oldList = ParamListOf(oldStored);
  if (!list || !oldList) {
    gsKvlValueFromPs(out, newStored, type, attributes);
    return;
  }
  if (std::strcmp(generic, "array") == 0) {
    kvlOBJ_REF arrayRef = LiveObject(live) ? live.GetObjRef() : kvlArrayCreateOfType(*element);
    kvlARRAY *a = kvlArrayFromRef(arrayRef);
    if (!a) return;
    if (attributes.Has("enum_collection")) {
      kvlCLASS *enumClass = EnumOfCollection(attributes);
      if (!enumClass) return;
      kvlTYPE_INFO enumType;
      enumType.InitClass(enumClass);
      int32_t largest = -1;
      dsARRAY<int32_t> slots;
      for (const psPARAM &p : list->Params()) {
        const int32_t slot = EnumCollectionSlot(enumType, enumClass, p.name);
        slots.Add(slot);
        if (slot > largest) largest = slot;
      }
      const int32_t liveCount = a->Count();
      kvlVAL fill;
      element->MakeDefaultValue(fill);
      a->Resize((largest < 0 ? 0 : largest) + 1, fill);
      dsARRAY<int32_t> oldSlots;
      for (const psPARAM &p : oldList->Params()) oldSlots.Add(EnumCollectionSlot(enumType, enumClass, p.name));
      for (int32_t i = 0; i < slots.Length(); ++i) {
        const int32_t w = slots[i];
        if (w < 0) continue;
        const psVALUE *old = nullptr;
        for (int32_t k = 0; k < oldSlots.Length(); ++k)
          if (oldSlots[k] == w) old = &oldList->Params()[k].value;
        kvlVAL v;
        if (old && w < liveCount) gsKvlReloadValue(v, *a->At(w), *old, list->Params()[i].value, *element, none);
        else gsKvlValueFromPs(v, list->Params()[i].value, *element, none);
        a->SetAt(w, v);
      }
      // Slots the new description no longer names are emptied.
      for (int32_t w : oldSlots) {
        if (w < 0 || w >= largest) continue;
        bool kept = false;
        for (int32_t s : slots) kept |= s == w;
        if (kept) continue;
        kvlVAL null;
        null.SetNullObj();
        a->SetAt(w, null);
      }
      out.SetObjRef(arrayRef);
      return;
    }
    const int32_t oldCount = a->Count() < oldList->GetCount() ? a->Count() : oldList->GetCount();
    a->Resize(list->GetCount(), kvlVAL());
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      kvlVAL v;
      if (i < oldCount) gsKvlReloadValue(v, *a->At(i), oldList->Params()[i].value, list->Params()[i].value, *element, none);
      else gsKvlValueFromPs(v, list->Params()[i].value, *element, none);
      if (LiveObject(v)) {
        const int32_t key = KeyMemberOf(v.GetObject());
        kvlVAL name;
        name.SetString(list->Params()[i].name.CStr());
        if (key >= 0) v.GetObject()->GetClass()->SetVar(nullptr, v.GetObject(), key, name);
      }
      a->SetAt(i, v);
    }
    out.SetObjRef(arrayRef);
    return;
  }
  kvlOBJ_REF dictRef = LiveObject(live) ? live.GetObjRef() : kvlDictCreateOfType(*element);
  kvlDICT *d = kvlDictFromRef(dictRef);
  if (!d) return;
  dsARRAY<dsSTRING> dropped;
  for (auto it = d->GetMap().begin(); it != d->GetMap().end(); ++it)
    if (!FindEntry(*list, dsStrIdFromCStr(it.Key().CStr()))) dropped.Add(it.Key());
  for (const dsSTRING &key : dropped) d->Remove(key);
  gsKvlGraphPush(dictRef);
  for (const psPARAM &p : list->Params()) {
    const dsSTRING key(p.name.CStr());
    const psVALUE *old = FindEntry(*oldList, p.name);
    if (d->Contains(key)) {
      if (!old) continue;  // the object's own value stays
      const kvlVAL current = *d->Find(key);
      kvlVAL v;
      gsKvlReloadValue(v, current, *old, p.value, *element, none);
      d->Remove(key);
      d->Set(key, v);
      continue;
    }
    kvlVAL v;
    gsKvlValueFromPs(v, p.value, *element, none);
    d->Set(key, v);
  }
  gsKvlGraphPop(true);
  out.SetObjRef(dictRef);
}
