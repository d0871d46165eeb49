// The KvlDesc description, its script host and the description start-up step.
#include "kvl_game/desc/kvl_game_kvl_desc.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "kvl_game/desc/kvl_game_desc_binding.h"
#include "kvl_game/ps/kvl_game_ps.h"

namespace {

constexpr uint32_t kObjectDescHash = kvlGameKey("ObjectDesc", 0x497D44D7u);

bool IsKvlDesc(const dsDESC *desc) {
  const dsPROP_DESC *record = desc ? desc->GetClassRecord() : nullptr;
  return desc && (desc->IsKindOf("KvlDesc") || (record && record->HasAncestorNamed("KvlDesc")));
}

// A description named by a text: the library's brand or class of that name.
apREF_PTR<dsDESC> DescByName(const char *name) {
  dsPROP_DESC *record = name && *name ? resGetKvoDescLibrary()->FindClassOrBrand(name) : nullptr;
  if (!record) {
    if (name && *name) apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "KvlDesc: no description named '%s'", name);
    return apREF_PTR<dsDESC>();
  }
  if (dsDESC *d = record->GetDefault()) return apREF_PTR<dsDESC>(d);
  return record->CreateInstance(nullptr);
}

bool ReadI32(apSTREAM &stream, int32_t &out) {
  out = 0;
  apStreamRead(out, &stream);
  return !stream.HasError();
}

}  // namespace

// ---------------------------------------------------------------------------
// gsKVL_DESC_RECORD
// ---------------------------------------------------------------------------

bool gsKVL_DESC_RECORD::IsKindOf(const char *typeName) const {
  return (typeName && std::strcmp(typeName, "KvlDesc") == 0) || gsDESC_OBJECT::IsKindOf(typeName);
}

void gsKVL_DESC_RECORD::WriteBin(apSTREAM &stream) const {
  apStreamWrite(BINARY_TAG, &stream);
  gsDESC_OBJECT::WriteBin(stream);
  if (!type) {
    apStreamWrite(int32_t(-1), &stream);
    return;
  }
  apStreamWrite(int32_t(0), &stream);
  const dsPROP_DESC *record = type->GetClassRecord();
  dsSTRING(record ? record->name.CStr() : "").Write(stream);
  type->WriteBin(stream);
}

bool gsKVL_DESC_RECORD::ReadBin(apSTREAM &stream) {
  uint32_t tag = 0;
  apStreamRead(tag, &stream);
  if (stream.HasError() || tag != BINARY_TAG) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "KvlDesc: binary record has the tag 0x%08X, not 0x%08X", tag, BINARY_TAG);
    return false;
  }
  if (!ResolveKvlClass(stream)) return false;
  int32_t reference = 0;
  if (!ReadI32(stream, reference)) return false;
  if (reference == -1) {
    type.Reset();
    return true;
  }
  dsSTRING typeName;
  if (reference != 0 || !typeName.Read(stream)) return false;
  dsPROP_DESC *record = resGetKvoDescLibrary()->FindClassOrBrand(typeName.CStr());
  if (!record) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "KvlDesc: referenced description type '%s' is unknown", typeName.CStr());
    return false;
  }
  apREF_PTR<dsDESC> read = record->CreateInstance(nullptr);
  if (!read || !read->ReadBin(stream)) return false;
  type = read;
  return true;
}

void gsKVL_DESC_RECORD::LoadPs(const psSECTION &section) {
  ReadKvlBinding(section);
  if (section.IsNull() || !section.Has("type")) return;
  const psVALUE value = section.Find("type");
  const psSECTION nested = value.AsSection();
  if (!nested.IsNull()) {
    apREF_PTR<dsDESC> read = resGetKvoDescLibrary()->ReadDescFromPs(nested, nullptr, type.Get());
    if (read) type = read;
    return;
  }
  dsSTRING name;
  if (value.GetString(name)) {
    apREF_PTR<dsDESC> named = DescByName(name.CStr());
    if (named) type = named;
  }
}

void gsKVL_DESC_RECORD::SavePs(psSECTION &out) const {
  gsDESC_OBJECT::SavePs(out);
  psSECTION nested;
  if (type) type->SavePs(nested);
  if (nested.IsNull()) nested.Create();
  out.SetKeyValue("type", psVALUE::FromSection(nested));
}

void gsKVL_DESC_RECORD::LoadJson(const dsJSON &json) {
  if (json.IsNull() || json.GetKind() == dsJSON_NULL) return;
  const dsJSON member = json.Get("type");
  if (member.IsNull() || member.GetKind() == dsJSON_NULL) return;
  if (member.GetKind() == dsJSON_OBJECT) {
    apREF_PTR<dsDESC> read = resGetKvoDescLibrary()->ReadDescFromJson(member);
    if (read) type = read;
    return;
  }
  apREF_PTR<dsDESC> named = DescByName(member.GetString().CStr());
  if (named) type = named;
}

void gsKVL_DESC_RECORD::SaveJson(dsJSON &json) const {
  if (json.IsNull() || json.GetKind() == dsJSON_NULL) json = dsJSON::MakeObject();
  json.Set("__type", dsJSON::MakeString("KvlDesc"));
  dsJSON nested = dsJSON::MakeObject();
  if (type) type->SaveJson(nested);
  json.Set("type", nested);
}

// ---------------------------------------------------------------------------
// kvlKVL_DESC_HOST
// ---------------------------------------------------------------------------

dsWEAK_PTR<kvlCLASS> &kvlKVL_DESC_HOST::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

kvlKVL_DESC_HOST::~kvlKVL_DESC_HOST() { AttachDescRef(nullptr); }

void kvlKVL_DESC_HOST::AttachDescRef(dsDESC *given) {
  // Only a KvlDesc can stand behind this host; any other is dropped.
  if (given && !IsKvlDesc(given)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "KvlDesc host given a '%s' description", given->GetTypeName());
    given->Release();
    given = nullptr;
  }
  gsKVL_DESC_RECORD *old = desc;
  desc = static_cast<gsKVL_DESC_RECORD *>(given);
  if (old) old->Release();
}

void kvlKVL_DESC_HOST::AttachDescription(dsDESC *given) {
  apREF_PTR<gsKVL_DESC_RECORD> current(desc);  // held for the duration of the call
  if (given) given->AddRef();
  AttachDescRef(given);
}

kvlOBJ_REF kvlKVL_DESC_HOST::CreateObject() {
  if (!desc) {
    kvlGAME_FAIL("null kvo desc");
    return kvlOBJ_REF();
  }
  if (!desc->type) return kvlOBJ_REF();
  dsDESC *referenced = desc->type.Get();
  const dsPROP_DESC *record = referenced->GetClassRecord();
  if (!referenced->IsKindOf("object") && !(record && record->HasAncestorNamed("object"))) return kvlOBJ_REF();
  return gsKvlCreateObjectFromDesc(static_cast<gsDESC_OBJECT *>(referenced));
}

psSECTION kvlKVL_DESC_HOST::SaveToSection() const {
  psSECTION section;
  section.Create();
  if (!desc || !desc->type) return section;
  dsDESC *referenced = desc->type.Get();
  if (!referenced->IsKindOf("object")) return section;
  const psSECTION nested = static_cast<gsDESC_OBJECT *>(referenced)->SaveToSection(psSECTION());
  section.SetKeyValue("type", psVALUE::FromSection(nested));
  return section;
}

// ---------------------------------------------------------------------------
// Script binding
// ---------------------------------------------------------------------------

namespace {

// An object of any script class, as CreateObject hands it back.
struct ANY_OBJECT {
  kvlOBJ_REF ref;
};

}  // namespace

template <>
struct kvlGAME_TYPE<ANY_OBJECT> {
  static bool Matches(const kvlTYPE_INFO &t) { return t.GetKind() == kvlTYPE_CLASS; }
  static const char *Name() { return "kvlOBJ_REF"; }
  static void Write(kvlVAL *out, const ANY_OBJECT &value) {
    if (value.ref.IsNull()) out->SetNullObj();
    else out->SetObjRef(value.ref);
  }
};

namespace {

ANY_OBJECT HostCreateObject(kvlKVL_DESC_HOST &h) { return ANY_OBJECT{h.CreateObject()}; }

kvlOBJ<kvlPS_SECTION> HostSaveToSection(kvlKVL_DESC_HOST &h) {
  kvlOBJ<kvlPS_SECTION> out = kvlMakeObj<kvlPS_SECTION>();
  if (kvlPS_SECTION *section = out.Host()) section->section = h.SaveToSection();
  return out;
}

struct KVL_DESC_TABLE : kvlMEMBER_TABLE {
  int32_t s[2] = {-1, -1};
  KVL_DESC_TABLE() {
    AddFunction(kvlNameHash("CreateObject"), kvlGameThunk<HostCreateObject>, kvlGameSigCheck<HostCreateObject>,
                SlotOffset(s[0]));
    AddFunction(kvlNameHash("SaveToSection"), kvlGameThunk<HostSaveToSection>, kvlGameSigCheck<HostSaveToSection>,
                SlotOffset(s[1]));
  }
};

void BindObjectDesc(kvlCLASS &cls) { gsKvlObjectDescClass().Set(&cls); }

}  // namespace

dsWEAK_PTR<kvlCLASS> &gsKvlObjectDescClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

bool gsKvlDescObjectInit() {
  if (kvlSYSTEM *system = kvlGetSystem()) {
    system->AddClassLoadedCallback(kObjectDescHash, BindObjectDesc);
    system->AddClassLoadedCallback(kvlKVL_DESC_HOST::CLASS_HASH, kvlGameClassBinder<kvlKVL_DESC_HOST, KVL_DESC_TABLE>);
  }
  resDESC_LIBRARY *library = resGetKvoDescLibrary();
  // "object" is the parent of every script-bound description; a duplicate
  // declaration is ignored by the library.
  kvlGameDeclareDescClass(library, "object", "null", dsDescFactoryOf<gsDESC_OBJECT>, dsDescCopyOf<gsDESC_OBJECT>);
  kvlGameDeclareDescClass(library, "KvlDesc", "object", dsDescFactoryOf<gsKVL_DESC_RECORD>,
                          dsDescCopyOf<gsKVL_DESC_RECORD>);
  gsKvlDescLinksInit();
  gsKvlDescBindingHooksInstall();
  return true;
}

void gsKvlDescObjectDone() {
  kvlGameUnbindClass(kObjectDescHash, gsKvlObjectDescClass());
  kvlGameUnbindClass(kvlKVL_DESC_HOST::CLASS_HASH, kvlKVL_DESC_HOST::Class());
  gsKvlDescBindingHooksRemove();
  gsKvlDescLinksDone();
}
