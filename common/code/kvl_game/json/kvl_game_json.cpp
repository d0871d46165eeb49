// The script JSON classes and global functions: hosts, member tables and
// registration.
#include "kvl_game/json/kvl_game_json.h"

#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/config/kvl_config_natives.h"

namespace {

using JSON = kvlOBJ<gsKVL_JSON>;
using JARRAY = kvlOBJ<gsKVL_JSON_ARRAY>;
using JOBJ = kvlOBJ<gsKVL_JSON_OBJ>;
using JITER = kvlOBJ<gsKVL_JSON_OBJ_ITERATOR>;

bool Wrappable(const dsJSON &value) {
  const dsJSON_KIND kind = value.GetKind();
  return kind >= dsJSON_OBJECT && kind <= dsJSON_STRING;
}

// A new object of HOST's class holding value; null when the class is not
// loaded or the object came without a host.
template <class HOST>
kvlOBJ<HOST> MakeHolding(const dsJSON &value) {
  kvlOBJ<HOST> out = kvlMakeObj<HOST>();
  HOST *host = out.Host();
  if (!host) return kvlOBJ<HOST>();
  host->json = value;
  return out;
}

JSON FromValue(const dsJSON &value) { return JSON(gsKvlJsonFromValue(value)); }

// Json members
bool IsBool(gsKVL_JSON &h) { return h.json.GetKind() == dsJSON_BOOL; }
bool IsInt(gsKVL_JSON &h) { return h.json.GetKind() == dsJSON_INT; }
bool IsFloat(gsKVL_JSON &h) { return h.json.GetKind() == dsJSON_FLOAT; }
bool IsString(gsKVL_JSON &h) { return h.json.GetKind() == dsJSON_STRING; }
bool IsArray(gsKVL_JSON &h) { return h.json.GetKind() == dsJSON_ARRAY; }
bool IsObject(gsKVL_JSON &h) { return h.json.GetKind() == dsJSON_OBJECT; }
bool GetBool(gsKVL_JSON &h) { return h.json.GetBool(); }
int32_t GetInt(gsKVL_JSON &h) { return int32_t(h.json.GetInt()); }
float GetFloat(gsKVL_JSON &h) { return h.json.GetFloat(); }
dsSTRING GetString(gsKVL_JSON &h) { return h.json.GetString(); }

bool NoValue(const dsJSON &value) {
  const dsJSON_KIND kind = value.GetKind();
  return kind == dsJSON_UNDEFINED || kind == dsJSON_NULL;
}
JARRAY ArrayView(gsKVL_JSON &h) {
  if (NoValue(h.json)) return JARRAY();
  if (h.json.GetKind() != dsJSON_ARRAY) {
    kvlGAME_FAIL("Trying to get JsonArray from non-array Json");
    return JARRAY();
  }
  return MakeHolding<gsKVL_JSON_ARRAY>(h.json);
}
JOBJ ObjView(gsKVL_JSON &h) {
  if (NoValue(h.json)) return JOBJ();
  if (h.json.GetKind() != dsJSON_OBJECT) {
    kvlGAME_FAIL("Trying to get JsonObj from non-object Json");
    return JOBJ();
  }
  return MakeHolding<gsKVL_JSON_OBJ>(h.json);
}

// JsonArray members: the array changes only when the value converts.
void PushBack(gsKVL_JSON_ARRAY &h, kvlVAL value) {
  dsJSON item;
  if (kvlGameValueToJson(value, item)) h.json.Append(item);
}
JSON ArrayGet(gsKVL_JSON_ARRAY &h, int32_t index) { return FromValue(h.json.At(index)); }
void ArraySet(gsKVL_JSON_ARRAY &h, int32_t index, kvlVAL value) {
  dsJSON item;
  if (kvlGameValueToJson(value, item)) h.json.SetAt(index, item);
}
void ArrayRemove(gsKVL_JSON_ARRAY &h, int32_t index) { h.json.RemoveAt(index); }
int32_t ArrayCount(gsKVL_JSON_ARRAY &h) { return h.json.Size(); }

// JsonObj members
void ObjSet(gsKVL_JSON_OBJ &h, dsSTRING key, kvlVAL value) {
  dsJSON item;
  if (kvlGameValueToJson(value, item)) h.json.Set(key.CStr(), item);
}
JSON ObjGet(gsKVL_JSON_OBJ &h, dsSTRING key) { return FromValue(h.json.Get(key.CStr())); }
void ObjRemove(gsKVL_JSON_OBJ &h, dsSTRING key) { h.json.Remove(key.CStr()); }
JITER ObjIterator(gsKVL_JSON_OBJ &h) {
  if (h.json.GetKind() != dsJSON_OBJECT) return JITER();
  JITER out = kvlMakeObj<gsKVL_JSON_OBJ_ITERATOR>();
  gsKVL_JSON_OBJ_ITERATOR *host = out.Host();
  if (!host) return JITER();
  host->iter = dsJSON_ITERATOR(h.json);
  return out;
}

// JsonObjIterator members
dsSTRING IterKey(gsKVL_JSON_OBJ_ITERATOR &h) { return h.iter.IsEnd() ? dsSTRING() : h.iter.Key(); }
JSON IterValue(gsKVL_JSON_OBJ_ITERATOR &h) { return h.iter.IsEnd() ? JSON() : FromValue(h.iter.Value()); }
bool IterIsDone(gsKVL_JSON_OBJ_ITERATOR &h) { return h.iter.IsEnd(); }
void IterNext(gsKVL_JSON_OBJ_ITERATOR &h) {
  if (!h.iter.IsEnd()) h.iter.Next();
}

// Global functions
JSON JsonFromString(dsSTRING text) {
  if (text.IsEmpty()) return JSON();
  dsJSON_ERROR error;
  return FromValue(dsJSON::Parse(text.CStr(), &error));  // a parse failure is silent
}
dsSTRING JsonToString(kvlVAL value, bool pretty) {
  if (value.GetTag() != kvlVAL_OBJECT) {
    kvlGAME_FAIL("Unsupported kvl type for JsonToString: %s", kvlValTagName(value.GetTag()));
    return dsSTRING();
  }
  const kvlOBJ_REF ref = value.GetObjRef();
  if (ref.IsDead()) return dsSTRING();
  if (!kvlGameIsJsonClass(ref->GetClass())) {
    kvlGAME_FAIL("Unsupported kvl class for JsonToString : %s", ref->GetClass()->GetName());
    return dsSTRING();
  }
  const kvlGAME_JSON_HOST *host = kvlGetNative<kvlGAME_JSON_HOST>(ref);
  if (!host) return dsSTRING();
  if (host->json.IsNull()) return dsSTRING("null");
  dsSTRING text;
  dsJSON::Dump(host->json, text, pretty, pretty ? 3 : 0);
  return text;
}
JSON JsonMakeBool(bool v) { return FromValue(dsJSON::MakeBool(v)); }
JSON JsonMakeInt(int32_t v) { return FromValue(dsJSON::MakeInt(v)); }
JSON JsonMakeFloat(float v) { return FromValue(dsJSON::MakeFloat(v)); }
JSON JsonMakeString(dsSTRING v) { return FromValue(dsJSON::MakeString(v.CStr())); }
JARRAY JsonMakeArray() { return MakeHolding<gsKVL_JSON_ARRAY>(dsJSON::MakeArray()); }
JOBJ JsonMakeObj() { return MakeHolding<gsKVL_JSON_OBJ>(dsJSON::MakeObject()); }
JSON JsonMake(kvlVAL value) {
  dsJSON converted;
  if (!kvlGameValueToJson(value, converted)) return JSON();
  return FromValue(converted);
}

#define kvlGAME_FN(fn, hash, slot) AddFunction(hash, kvlGameThunk<fn>, kvlGameSigCheck<fn>, SlotOffset(slot))

struct JSON_TABLE : kvlMEMBER_TABLE {
  int32_t s[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  JSON_TABLE() {
    kvlGAME_FN(IsBool, kvlGameKey("IsBool", 0x6314F19Du), s[0]);
    kvlGAME_FN(IsInt, kvlGameKey("IsInt", 0x694F0A43u), s[1]);
    kvlGAME_FN(IsFloat, kvlGameKey("IsFloat", 0xBD1F0689u), s[2]);
    kvlGAME_FN(IsString, kvlGameKey("IsString", 0x0C63EBDDu), s[3]);
    kvlGAME_FN(IsArray, kvlGameKey("IsArray", 0x22C85E54u), s[4]);
    kvlGAME_FN(IsObject, kvlGameKey("IsObject", 0x4A54917Au), s[5]);
    kvlGAME_FN(GetBool, kvlGameKey("Bool", 0x200F3B75u), s[6]);
    kvlGAME_FN(GetInt, kvlGameKey("Int", 0x5D27FA4Fu), s[7]);
    kvlGAME_FN(GetFloat, kvlGameKey("Float", 0x84988094u), s[8]);
    kvlGAME_FN(GetString, kvlGameKey("String", 0x14BA2D66u), s[9]);
    kvlGAME_FN(ArrayView, kvlGameKey("Array", 0xCCE20A46u), s[10]);
    kvlGAME_FN(ObjView, kvlGameKey("Obj", 0xFB286D7Cu), s[11]);
  }
};

struct ARRAY_TABLE : kvlMEMBER_TABLE {
  int32_t s[5] = {-1, -1, -1, -1, -1};
  ARRAY_TABLE() {
    kvlGAME_FN(PushBack, kvlGameKey("PushBack", 0x8184FB55u), s[0]);
    kvlGAME_FN(ArrayGet, kvlGameKey("Get", 0xD41D0A1Fu), s[1]);
    kvlGAME_FN(ArraySet, kvlGameKey("Set", 0x5D0276E9u), s[2]);
    kvlGAME_FN(ArrayRemove, kvlGameKey("Remove", 0xE84664C8u), s[3]);
    kvlGAME_FN(ArrayCount, kvlGameKey("Count", 0x2C10BA05u), s[4]);
  }
};

struct OBJ_TABLE : kvlMEMBER_TABLE {
  int32_t s[4] = {-1, -1, -1, -1};
  OBJ_TABLE() {
    kvlGAME_FN(ObjSet, kvlGameKey("Set", 0x5D0276E9u), s[0]);
    kvlGAME_FN(ObjGet, kvlGameKey("Get", 0xD41D0A1Fu), s[1]);
    kvlGAME_FN(ObjRemove, kvlGameKey("Remove", 0xE84664C8u), s[2]);
    kvlGAME_FN(ObjIterator, kvlGameKey("Iterator", 0x6F5B0634u), s[3]);
  }
};

struct ITER_TABLE : kvlMEMBER_TABLE {
  int32_t s[4] = {-1, -1, -1, -1};
  ITER_TABLE() {
    kvlGAME_FN(IterKey, kvlGameKey("Key", 0x19601B62u), s[0]);
    kvlGAME_FN(IterValue, kvlGameKey("Value", 0x7A034D94u), s[1]);
    kvlGAME_FN(IterIsDone, kvlGameKey("IsDone", 0x6CAAA1E6u), s[2]);
    kvlGAME_FN(IterNext, kvlGameKey("Next", 0x8EC029C9u), s[3]);
  }
};

#undef kvlGAME_FN

static_assert(gsKVL_JSON::CLASS_HASH == kvlNameHash("Json") && gsKVL_JSON_ARRAY::CLASS_HASH == kvlNameHash("JsonArray") &&
                  gsKVL_JSON_OBJ::CLASS_HASH == kvlNameHash("JsonObj") &&
                  gsKVL_JSON_OBJ_ITERATOR::CLASS_HASH == kvlNameHash("JsonObjIterator"),
              "the class keys are the hashes of the class names");

kvlOBJ_REF MakeForConfig(const dsJSON &value) { return gsKvlJsonFromValue(value); }

}  // namespace

dsWEAK_PTR<kvlCLASS> &gsKVL_JSON::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &gsKVL_JSON_ARRAY::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &gsKVL_JSON_OBJ::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &gsKVL_JSON_OBJ_ITERATOR::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

kvlOBJ_REF gsKvlJsonFromValue(const dsJSON &value) {
  if (!Wrappable(value)) return kvlOBJ_REF();
  return MakeHolding<gsKVL_JSON>(value).ref;
}

kvlVAL gsKvlJsonToValue(const dsJSON &value) {
  kvlVAL out;
  switch (value.GetKind()) {
    case dsJSON_OBJECT: kvlGAME_PARAM<JOBJ>::Write(&out, MakeHolding<gsKVL_JSON_OBJ>(value)); break;
    case dsJSON_ARRAY: kvlGAME_PARAM<JARRAY>::Write(&out, MakeHolding<gsKVL_JSON_ARRAY>(value)); break;
    case dsJSON_BOOL: out.SetBool(value.GetBool()); break;
    case dsJSON_INT: out.SetInt(int32_t(value.GetInt())); break;
    case dsJSON_FLOAT: out.SetFloat(value.GetFloat()); break;
    case dsJSON_STRING: out.SetString(value.GetString().CStr()); break;
    case dsJSON_UNDEFINED:
    case dsJSON_NULL: out.SetString("null or undefined"); break;
    default: out.SetString("error"); break;
  }
  return out;
}

bool gsJsonInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    // A build or run without scripts goes on without the JSON classes.
    apLOG(apLOG_LEVEL_WARNING, "kvl", "Json bindings not registered: the script system is not running");
    return true;
  }
  system->AddClassLoadedCallback(gsKVL_JSON::CLASS_HASH, kvlGameClassBinder<gsKVL_JSON, JSON_TABLE>);
  system->AddClassLoadedCallback(gsKVL_JSON_ARRAY::CLASS_HASH, kvlGameClassBinder<gsKVL_JSON_ARRAY, ARRAY_TABLE>);
  system->AddClassLoadedCallback(gsKVL_JSON_OBJ::CLASS_HASH, kvlGameClassBinder<gsKVL_JSON_OBJ, OBJ_TABLE>);
  system->AddClassLoadedCallback(gsKVL_JSON_OBJ_ITERATOR::CLASS_HASH,
                                 kvlGameClassBinder<gsKVL_JSON_OBJ_ITERATOR, ITER_TABLE>);
  kvlGameRegisterGlobal<JsonFromString>(system, kvlGameKey("JsonFromString", 0x6DCE5772u));
  kvlGameRegisterGlobal<JsonToString>(system, kvlGameKey("JsonToString", 0x8FC23937u));
  kvlGameRegisterGlobal<JsonMakeBool>(system, kvlGameKey("JsonMakeBool", 0x7252A1A7u));
  kvlGameRegisterGlobal<JsonMakeInt>(system, kvlGameKey("JsonMakeInt", 0x67037232u));
  kvlGameRegisterGlobal<JsonMakeFloat>(system, kvlGameKey("JsonMakeFloat", 0x019D89BDu));
  kvlGameRegisterGlobal<JsonMakeString>(system, kvlGameKey("JsonMakeString", 0xACC027DAu));
  kvlGameRegisterGlobal<JsonMakeArray>(system, kvlGameKey("JsonMakeArray", 0x3A8CF4A2u));
  kvlGameRegisterGlobal<JsonMakeObj>(system, kvlGameKey("JsonMakeObj", 0x2F2ACF59u));
  kvlGameRegisterGlobal<JsonMake>(system, kvlGameKey("JsonMake", 0xD4C5AC0Eu));
  kvlCfgSetJsonMaker(MakeForConfig);
  return true;
}

void gsJsonDone() {
  if (!kvlGetSystem()) return;
  kvlCfgSetJsonMaker(nullptr);
  kvlGameUnbindClass(gsKVL_JSON_OBJ_ITERATOR::CLASS_HASH, gsKVL_JSON_OBJ_ITERATOR::Class());
  kvlGameUnbindClass(gsKVL_JSON_OBJ::CLASS_HASH, gsKVL_JSON_OBJ::Class());
  kvlGameUnbindClass(gsKVL_JSON_ARRAY::CLASS_HASH, gsKVL_JSON_ARRAY::Class());
  kvlGameUnbindClass(gsKVL_JSON::CLASS_HASH, gsKVL_JSON::Class());
}
