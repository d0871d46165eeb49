// The "kvl_call" request, the conversions of script values to and from JSON
// and the per-class converter registry.
#include "kvl_game/call/kvl_game_json_call.h"

#include <cstdint>
#include <cstring>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

dsARRAY<kvlJSON_CONVERTER> &Registry() {
  static dsARRAY<kvlJSON_CONVERTER> entries;
  return entries;
}

int32_t Fail(dsSTRING &error, int32_t code, const dsSTRING &text) {
  error = text;
  return code;
}

const char *kFieldMessages[] = {
    "request_type field in request is missed or in wrong format (not a string)",
    "object field in request is in wrong format (not a string)",
    "method field in request is missed or in wrong format (not a string)",
    "args field in request is missed or in wrong format (not a object)",
};

bool Absent(const dsJSON &v) { return v.IsNull() || v.GetKind() == dsJSON_NULL; }

dsSTRING TypeNameOf(const kvlVAL &value) {
  if (value.GetTag() == kvlVAL_OBJECT && !value.GetObjRef().IsDead())
    return dsSTRING(value.GetObjRef()->GetClass()->GetName());
  const char *name = kvlValTagName(value.GetTag());
  return dsSTRING(name ? name : "unknown");
}

}  // namespace

void kvlJsonConverterRegister(uint32_t classHash, kvlJSON_TO_JSON toJson, kvlJSON_FROM_JSON fromJson) {
  dsARRAY<kvlJSON_CONVERTER> &entries = Registry();
  for (int32_t i = 0; i < entries.Length(); ++i)
    if (entries[i].classHash == classHash) {
      entries[i].toJson = toJson;
      entries[i].fromJson = fromJson;
      return;
    }
  entries.Add(kvlJSON_CONVERTER{classHash, toJson, fromJson});
}

const kvlJSON_CONVERTER *kvlJsonConverterFind(uint32_t classHash) {
  const dsARRAY<kvlJSON_CONVERTER> &entries = Registry();
  for (int32_t i = 0; i < entries.Length(); ++i)
    if (entries[i].classHash == classHash) return &entries[i];
  return nullptr;
}

kvlVAL kvlValueFromJson(const dsJSON &value, const kvlTYPE_INFO &type) {
  kvlVAL out;
  const dsJSON_KIND kind = value.GetKind();
  switch (type.GetKind()) {
    case kvlTYPE_NULL:
      if (Absent(value)) out.SetNullObj();
      break;
    case kvlTYPE_INT:
      if (kind == dsJSON_INT) {
        // An integer beyond 32 bits does not fit and is refused, not cut.
        int64_t v = 0;
        if (value.TryGetInt64(v) && v >= INT32_MIN && v <= INT32_MAX) out.SetInt(int32_t(v));
      }
      break;
    case kvlTYPE_BOOL:
      if (kind == dsJSON_BOOL) out.SetBool(value.GetBool());
      break;
    case kvlTYPE_FLOAT:
      if (kind == dsJSON_FLOAT) out.SetFloat(value.GetFloat());
      break;
    case kvlTYPE_STRING:
      if (kind == dsJSON_STRING) out.SetString(value.GetString().CStr());
      break;
    case kvlTYPE_CLASS: {
      kvlSYSTEM *system = kvlGetSystem();
      kvlCLASS *cls = type.GetClass();
      const kvlJSON_CONVERTER *entry = cls ? kvlJsonConverterFind(cls->GetNameHash()) : nullptr;
      if (!system || !entry || !entry->fromJson) break;
      kvlOBJ_REF made;
      if (system->MakeObj(system->GetCurrentContext(), cls, made) || made.IsNull()) break;
      if (const kvlTYPE_INFO *element = type.GetSubType()) made->SetElementType(*element);
      kvlVAL object;
      object.SetObjRef(made);
      if (entry->fromJson(value, object)) out.Assign(object);
      break;
    }
    default: break;
  }
  return out;
}

dsJSON kvlValueToJson(const kvlVAL &value) {
  switch (value.GetTag()) {
    case kvlVAL_INT: return dsJSON::MakeInt(value.GetInt());
    case kvlVAL_BOOL: return dsJSON::MakeBool(value.GetBool());
    case kvlVAL_FLOAT: return dsJSON::MakeFloat(value.GetFloat());
    case kvlVAL_STRING: return dsJSON::MakeString(value.GetString().CStr());
    case kvlVAL_OBJECT: {
      const kvlOBJ_REF ref = value.GetObjRef();
      if (ref.IsNull()) return dsJSON::MakeNull();
      if (ref.IsDead()) return dsJSON();
      const kvlJSON_CONVERTER *entry = kvlJsonConverterFind(ref->GetClass()->GetNameHash());
      dsJSON out;
      if (!entry || !entry->toJson || !entry->toJson(out, value)) return dsJSON();
      return out;
    }
    default: return dsJSON();
  }
}

int32_t kvlJsonReadStringField(const dsJSON &object, const char *key, dsSTRING &out) {
  const dsJSON field = object.Get(key);
  if (Absent(field)) return kvlJSON_CALL_MISSING_FIELD;
  if (field.GetKind() != dsJSON_STRING) return kvlJSON_CALL_WRONG_FIELD_KIND;
  field.GetString(out);
  return kvlJSON_CALL_OK;
}

void kvlJsonMakeErrorReply(dsJSON &reply, int32_t code, const char *text) {
  reply = dsJSON::MakeObject();
  reply.Set("ret_code", dsJSON::MakeInt(code));
  reply.Set("err_str", dsJSON::MakeString(text));
}

int32_t kvlJsonCallPrepare(const dsJSON &request, kvlJSON_CALL &call, dsSTRING &error) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system || !system->GetMainContext()) return Fail(error, kvlJSON_CALL_NO_OBJECT, "no script system runs");

  // The object: a named one, or the global object when none is named.
  const dsJSON objectField = request.Get("object");
  if (Absent(objectField)) {
    call.object = system->GetMainContext()->GetGlobalObject();
  } else if (objectField.GetKind() != dsJSON_STRING) {
    return Fail(error, kvlJSON_CALL_WRONG_FIELD_KIND, kFieldMessages[1]);
  } else {
    const dsSTRING name = objectField.GetString();
    kvlOBJ_REF *found = system->FindNamedObject(name.CStr());
    if (!found || found->IsDead())
      return Fail(error, kvlJSON_CALL_NO_OBJECT, dsSTRING::Format("specified object '%s' does not exist", name.CStr()));
    call.object = *found;
  }
  if (call.object.IsDead()) return Fail(error, kvlJSON_CALL_NO_OBJECT, "specified object '' does not exist");

  // The method: only a function member can be called; a variable or an event
  // of that name is refused as if it were absent.
  dsSTRING method;
  if (const int32_t code = kvlJsonReadStringField(request, "method", method))
    return Fail(error, code, kFieldMessages[2]);
  kvlCLASS *cls = call.object->GetClass();
  call.memberIndex = cls->FindMemberByName(method.CStr());
  const kvlMEMBER *member = call.memberIndex >= 0 ? cls->GetMember(call.memberIndex) : nullptr;
  const kvlFUNC_SIGNATURE *fn = member ? member->GetFunction() : nullptr;
  const kvlFUNC_DECL *decl = fn ? fn->GetDecl() : nullptr;
  if (!decl || member->kind == kvlMEMBER_KIND_EVENT) {
    call.memberIndex = -1;
    return Fail(error, kvlJSON_CALL_NO_METHOD,
                dsSTRING::Format("specified method '%s' does not exist", method.CStr()));
  }

  const dsJSON args = request.Get("args");
  if (Absent(args)) return Fail(error, kvlJSON_CALL_MISSING_FIELD, kFieldMessages[3]);
  if (args.GetKind() != dsJSON_OBJECT) return Fail(error, kvlJSON_CALL_WRONG_FIELD_KIND, kFieldMessages[3]);

  const kvlSIGNATURE *sig = decl->signature;
  for (int32_t i = 0; i < decl->args.Length(); ++i) {
    const kvlFUNC_ARG &arg = decl->args[i];
    const char *argName = arg.name.CStr();
    const dsJSON given = args.Get(argName);
    if (Absent(given)) {
      if (!arg.hasDefault)
        return Fail(error, kvlJSON_CALL_MISSING_ARG,
                    dsSTRING::Format("arg '%s' missed in request and it's non optional", argName));
      call.args.Add(arg.defaultValue);
      continue;
    }
    kvlTYPE_INFO none;
    const kvlTYPE_INFO &type = sig && i < sig->GetParamCount() ? sig->GetParam(i) : none;
    const kvlVAL converted = kvlValueFromJson(given, type);
    if (converted.GetTag() == kvlVAL_INVALID) {
      dsSTRING shown;
      dsJSON::Dump(given, shown, true, 3);
      return Fail(error, kvlJSON_CALL_WRONG_ARG_TYPE,
                  dsSTRING::Format("arg '%s' with value '%s' has wrong type in request: expected '%s'", argName,
                                   shown.CStr(), type.GetName().CStr()));
    }
    call.args.Add(converted);
  }
  for (dsJSON_ITERATOR it(args); !it.IsEnd(); it.Next()) {
    bool declared = false;
    for (int32_t i = 0; i < decl->args.Length() && !declared; ++i)
      declared = std::strcmp(decl->args[i].name.CStr(), it.KeyCStr()) == 0;
    if (!declared)
      return Fail(error, kvlJSON_CALL_UNKNOWN_ARG,
                  dsSTRING::Format("provided arg '%s' does not exist in method declaration", it.KeyCStr()));
  }
  return kvlJSON_CALL_OK;
}

int32_t kvlJsonRequestParse(const dsJSON &request, kvlJSON_CALL &call, dsSTRING &error) {
  if (request.GetKind() != dsJSON_OBJECT) return Fail(error, kvlJSON_CALL_NOT_OBJECT, "json request is not object");
  dsSTRING type;
  if (const int32_t code = kvlJsonReadStringField(request, "request_type", type))
    return Fail(error, code, kFieldMessages[0]);
  if (std::strcmp(type.CStr(), "kvl_call") != 0)
    return Fail(error, kvlJSON_CALL_BAD_REQUEST_TYPE,
                dsSTRING::Format("request_type '%s' is not one of: kvl_call", type.CStr()));
  return kvlJsonCallPrepare(request, call, error);
}

int32_t kvlJsonCallExecute(const kvlJSON_CALL &call, kvlVAL &result, dsSTRING &error) {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system || call.object.IsDead() || call.memberIndex < 0)
    return Fail(error, kvlJSON_CALL_SCRIPT_ERROR, "the call has no live object or method");
  // A failing method answers through the reply, not through the handler
  // that reports script errors to the game.
  const kvlERROR_HANDLER saved = system->GetErrorHandler();
  system->SetErrorHandler(kvlERROR_HANDLER());
  kvlClearNativeError();
  const bool failed =
      call.object->CallFunction(call.memberIndex, call.args.Length(), call.args.Length() ? &call.args[0] : nullptr,
                                &result);
  system->SetErrorHandler(saved);
  if (failed) {
    const dsSTRING message = kvlGetNativeError().message;
    return Fail(error, kvlJSON_CALL_SCRIPT_ERROR, message.IsEmpty() ? dsSTRING("script error") : message);
  }
  return kvlJSON_CALL_OK;
}

int32_t kvlJsonRequestHandle(const dsJSON &request, dsJSON &reply, dsSTRING &error) {
  kvlJSON_CALL call;
  int32_t code = kvlJsonRequestParse(request, call, error);
  kvlVAL result;
  if (code == kvlJSON_CALL_OK) code = kvlJsonCallExecute(call, result, error);
  if (code == kvlJSON_CALL_OK) {
    reply = dsJSON::MakeObject();
    reply.Set("ret_code", dsJSON::MakeInt(0));
    if (result.GetTag() == kvlVAL_INVALID) return code;
    dsJSON encoded = kvlValueToJson(result);
    if (!encoded.IsNull()) {
      reply.Set("ret_val", encoded);
      return code;
    }
    code = Fail(error, kvlJSON_CALL_RESULT_NOT_ENCODABLE,
                dsSTRING::Format("cant encode to json kvl value of type '%s'", TypeNameOf(result).CStr()));
  }
  kvlJsonMakeErrorReply(reply, code, error.CStr());
  return code;
}

// ---------------------------------------------------------------------------
// The "array" and "dict" converters
// ---------------------------------------------------------------------------

namespace {

const kvlTYPE_INFO *ElementTypeOf(const kvlOBJ_REF &ref) { return ref.IsDead() ? nullptr : ref->GetElementType().Get(); }

bool ArrayToJson(dsJSON &out, const kvlVAL &value) {
  const kvlOBJ_REF ref = value.GetObjRef();
  kvlARRAY *array = kvlGetNative<kvlARRAY>(ref);
  if (!array) return false;
  dsJSON built = dsJSON::MakeArray();
  for (int32_t i = 0; i < array->Count(); ++i) {
    const dsJSON item = kvlValueToJson(*array->At(i));
    if (item.IsNull()) return false;
    built.Append(item);
  }
  out = built;
  return true;
}

bool ArrayFromJson(const dsJSON &json, kvlVAL &object) {
  const kvlOBJ_REF ref = object.GetObjRef();
  kvlARRAY *array = kvlGetNative<kvlARRAY>(ref);
  const kvlTYPE_INFO *element = ElementTypeOf(ref);
  if (!array || !element || json.GetKind() != dsJSON_ARRAY) return false;
  array->Reserve(json.Size());
  for (int32_t i = 0; i < json.Size(); ++i) {
    const kvlVAL item = kvlValueFromJson(json.At(i), *element);
    if (item.GetTag() == kvlVAL_INVALID) return false;
    array->Append(item);
  }
  return true;
}

bool DictToJson(dsJSON &out, const kvlVAL &value) {
  const kvlOBJ_REF ref = value.GetObjRef();
  const kvlDICT *dict = kvlGetNative<kvlDICT>(ref);
  if (!dict) return false;
  dsJSON built = dsJSON::MakeObject();
  for (auto it = dict->GetMap().begin(); it != dict->GetMap().end(); ++it) {
    dsJSON item = kvlValueToJson(it.Value());
    if (item.IsNull()) return false;
    built.Set(it.Key().CStr(), item);
  }
  out = built;
  return true;
}

bool DictFromJson(const dsJSON &json, kvlVAL &object) {
  const kvlOBJ_REF ref = object.GetObjRef();
  kvlDICT *dict = kvlGetNative<kvlDICT>(ref);
  const kvlTYPE_INFO *element = ElementTypeOf(ref);
  if (!dict || !element || json.GetKind() != dsJSON_OBJECT) return false;
  for (dsJSON_ITERATOR it(json); !it.IsEnd(); it.Next()) {
    const kvlVAL item = kvlValueFromJson(it.Value(), *element);
    if (item.GetTag() == kvlVAL_INVALID) return false;
    dict->Set(it.Key(), item);
  }
  return true;
}

}  // namespace

void gsKvlJsonConvertersInit() {
  kvlJsonConverterRegister(kvlNameHash("array"), ArrayToJson, ArrayFromJson);
  kvlJsonConverterRegister(kvlNameHash("dict"), DictToJson, DictFromJson);
}
