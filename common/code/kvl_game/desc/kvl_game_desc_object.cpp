// Script-bound descriptions: binding, member values from sections and binary
// member blocks, saving, applying to objects and brand reloads.
#include "kvl_game/desc/kvl_game_desc_object.h"

#include <cstring>

#include "common/ap/config/ap_cfg_read.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/desc/kvl_game_binary_class_table.h"
#include "kvl_game/desc/kvl_game_desc_binding.h"
#include "kvl_game/desc/kvl_game_desc_values.h"
#include "kvl_game/desc/kvl_game_member_index.h"
#include "kvl_game/modules/kvl_module_loading.h"

// ---------------------------------------------------------------------------
// kvlATTRIBUTES
// ---------------------------------------------------------------------------

const kvlATTRIBUTE *kvlATTRIBUTES::Find(const char *name) const {
  if (!list_) return nullptr;
  for (const kvlATTRIBUTE &a : *list_)
    if (a.name.CStr() && std::strcmp(a.name.CStr(), name) == 0) return &a;
  return nullptr;
}

bool kvlATTRIBUTES::Has(const char *name) const { return Find(name) != nullptr; }

bool kvlATTRIBUTES::GetValue(const char *name, int32_t index, dsSTRING &out) const {
  const kvlATTRIBUTE *a = Find(name);
  if (!a || index < 0 || index >= a->args.Length() || a->args[index].GetTag() != kvlVAL_STRING) return false;
  out = a->args[index].GetString();
  return true;
}

bool kvlATTRIBUTES::HasValue(const char *name, const char *value) const {
  const kvlATTRIBUTE *a = Find(name);
  if (!a) return false;
  for (const kvlVAL &v : a->args)
    if (v.GetTag() == kvlVAL_STRING && v.GetString() == value) return true;
  return false;
}

namespace {

kvlATTRIBUTES AttributesOf(const kvlCLASS *cls, int32_t member) {
  return kvlATTRIBUTES(&cls->GetMemberAttributes(member));
}

bool UseBundle() {
  // Scripts come from the bundle unless the configuration says otherwise.
  bool on = true;
  apCONFIG *config = apGetConfig();
  return !config || !apCfgReadBool(config, "KVL.Loading.UseKVLBundle", on) || on;
}

// The list of texts a sheet gives for a link member: a ps array of texts or
// one text.
void ReadTexts(const psVALUE &value, dsARRAY<dsSTRING> &out) {
  psARRAY array;
  if (value.GetType() && value.GetType()->GetCategory() == 5 && value.GetArray(array)) {
    for (int32_t i = 0; i < array.GetCount(); ++i) {
      dsSTRING text;
      if (array.GetAt(i).GetString(text)) out.Add(text);
    }
    return;
  }
  dsSTRING text;
  if (value.GetString(text)) out.Add(text);
}

// A collection read from binary as keyed entries.
bool IsCollection(const kvlCLASS *cls, int32_t member) {
  if (std::strcmp(gsKvlGenericName(cls->GetMemberType(member)), "array") != 0) return false;
  const kvlATTRIBUTES a = AttributesOf(cls, member);
  dsSTRING first;
  return a.Has("collection") || a.Has("enum_collection") ||
         (a.GetValue("editor", 0, first) && first == "collection");
}

// Whether a sheet or block gives the member a value to store.
bool TakesValue(const kvlCLASS *cls, int32_t member) {
  const kvlMEMBER *m = cls->GetMember(member);
  const kvlATTRIBUTES a = AttributesOf(cls, member);
  if (m->kind == kvlMEMBER_KIND_VAR)
    return a.Has("editor") || (a.Has("input_param") && cls->GetMemberType(member).GetKind() == kvlTYPE_CLASS);
  return m->kind == kvlMEMBER_KIND_NATIVE_VAR && a.Has("editor");
}

int64_t Left(const apSTREAM &s) { return s.GetSize() - s.GetPosition(); }

// The converter of a link member: the one its "link" attribute names, else
// the text converter when the innermost element type is a string.
gsKVL_LINK_CONVERTER ConverterOf(const kvlCLASS *cls, int32_t member, const dsSTRING &name) {
  if (gsKVL_LINK_CONVERTER c = gsKvlFindLinkConverter(name.CStr())) return c;
  const kvlTYPE_INFO *type = &cls->GetMemberType(member);
  while (type->GetSubType()) type = type->GetSubType();
  return type->GetKind() == kvlTYPE_STRING ? gsKvlTextLinkConverter : nullptr;
}

// A "link" member with a converter name.
bool LinkName(const kvlCLASS *cls, int32_t member, dsSTRING &name) {
  return AttributesOf(cls, member).GetValue("link", 0, name);
}

bool ReadU32(apSTREAM &stream, uint32_t &out) {
  out = 0;
  apStreamRead(out, &stream);
  return !stream.HasError();
}

// A list of texts: u32 count, then each as a u32 length and characters.
bool ReadTextList(apSTREAM &stream, dsARRAY<dsSTRING> &out) {
  uint32_t count = 0;
  if (!ReadU32(stream, count) || int64_t(count) * 4 > Left(stream)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    dsSTRING text;
    if (!text.Read(stream)) return false;
    out.Add(text);
  }
  return true;
}

// Files paths under a member, keeping the lists in member order.
void FilePaths(dsARRAY<gsKVL_LINK_LIST> &lists, int32_t member, dsARRAY<gsKVL_LINK_PATH> &paths) {
  int32_t at = 0;
  while (at < lists.Length() && lists[at].member < member) ++at;
  if (at == lists.Length() || lists[at].member != member) {
    gsKVL_LINK_LIST list;
    list.member = member;
    lists.Insert(at, list);
  }
  lists[at].paths = paths;
}

// Descriptions read from binary whose static members wait for the pass.
struct PENDING_DESCS {
  dsARRAY<apREF_PTR<gsDESC_OBJECT>> queue;
  bool done = false;
};
PENDING_DESCS &Pending() {
  static PENDING_DESCS pending;
  return pending;
}

void QueuePending(gsDESC_OBJECT *desc) {
  PENDING_DESCS &pending = Pending();
  if (pending.done) return;
  for (const apREF_PTR<gsDESC_OBJECT> &queued : pending.queue)
    if (queued.Get() == desc) return;
  pending.queue.Add(apREF_PTR<gsDESC_OBJECT>(desc));
}

// The description links of living objects.
struct DESC_LINKS {
  dsHASH_MAP<uintptr_t, gsDESC_OBJECT *> map;
  kvlSYSTEM *listening = nullptr;
};
DESC_LINKS &Links() {
  static DESC_LINKS links;
  return links;
}

void DropLink(kvlOBJECT *object) {
  DESC_LINKS &links = Links();
  gsDESC_OBJECT **found = links.map.FindValue(uintptr_t(object));
  if (!found) return;
  gsDESC_OBJECT *desc = *found;
  links.map.Remove(uintptr_t(object));
  desc->Release();
}

void AttachLink(kvlOBJECT *object, gsDESC_OBJECT *desc) {
  DESC_LINKS &links = Links();
  desc->AddRef();
  gsDESC_OBJECT **found = links.map.FindValue(uintptr_t(object));
  if (found) {
    gsDESC_OBJECT *old = *found;
    *found = desc;
    old->Release();
    return;
  }
  links.map.FindOrAdd(uintptr_t(object)).node->value = desc;
  object->ChangeFlags(kvlOBJ_TELL_DESTROYED, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// gsKVL_BOUND_DESC
// ---------------------------------------------------------------------------

gsKVL_BOUND_DESC::gsKVL_BOUND_DESC(const gsKVL_BOUND_DESC &other)
    : dsDESC(other), className(other.className), moduleName(other.moduleName), bound(other.bound) {
  kvlClassPtrAssign(cls, other.cls);
}

gsKVL_BOUND_DESC &gsKVL_BOUND_DESC::operator=(const gsKVL_BOUND_DESC &other) {
  className = other.className;
  moduleName = other.moduleName;
  bound = other.bound;
  kvlClassPtrAssign(cls, other.cls);
  return *this;
}

gsKVL_BOUND_DESC::~gsKVL_BOUND_DESC() { kvlClassPtrRelease(cls); }

const char *gsKVL_BOUND_DESC::GetOwnerName() const {
  const dsPROP_DESC *record = GetClassRecord();
  return record ? record->name.CStr() : "";
}

bool gsKVL_BOUND_DESC::FindClass(const char *name, bool quiet) {
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *const *slot = system && name ? system->FindClassByName(name) : nullptr;
  if (slot && *slot) {
    SetClass(*slot);
    return true;
  }
  apLOG(quiet ? apLOG_LEVEL_MESSAGE : apLOG_LEVEL_CRITICAL, "kvl", "kvl class '%s' wasn't found", name ? name : "");
  return false;
}

bool gsKVL_BOUND_DESC::ResolveDefaultClass() {
  const char *owner = GetOwnerName();
  if (!*owner) return false;
  if (UseBundle()) return FindClass(owner, true);
  // Without the bundle the module of the description's own name is loaded
  // when its source exists.
  return kvlLoadModuleIfFound(owner) && FindClass(owner, false);
}

void gsKVL_BOUND_DESC::SetClass(kvlCLASS *scriptClass) { kvlClassPtrAssign(cls, scriptClass); }

void gsDESC_OBJECT::SetClass(kvlCLASS *scriptClass) {
  gsKVL_BOUND_DESC::SetClass(scriptClass);
  memberIndex.Set(kvlClassMemberIndexOf(scriptClass));
}

void gsKVL_BOUND_DESC::ReadBinding(const psSECTION &section) {
  bound = false;
  if (!section.IsNull()) {
    if (section.Has("kvlClass")) className = section.GetString("kvlClass", "");
    if (section.Has("kvlModule")) moduleName = section.GetString("kvlModule", "");
  }
  if (className.IsEmpty()) {
    bound = ResolveDefaultClass();
    return;
  }
  const bool bundle = UseBundle();
  if (!moduleName.IsEmpty()) {
    kvlSYSTEM *system = kvlGetSystem();
    kvlCLASS *const *slot = system ? system->FindClassByName(className.CStr()) : nullptr;
    const bool loaded = bundle || (slot && *slot) || kvlLoadModuleNow(moduleName.CStr());
    bound = loaded && FindClass(className.CStr(), false);
    return;
  }
  bound = bundle ? FindClass(className.CStr(), false) : ResolveDefaultClass();
}

// ---------------------------------------------------------------------------
// gsDESC_OBJECT: reading
// ---------------------------------------------------------------------------

bool gsDESC_OBJECT::IsKindOf(const char *typeName) const { return typeName && std::strcmp(typeName, "object") == 0; }

bool gsDESC_OBJECT::ResolveDefaultClass() {
  kvlSYSTEM *system = kvlGetSystem();
  const char *owner = GetOwnerName();
  kvlCLASS *const *slot = system && *owner ? system->FindClassByName(owner) : nullptr;
  SetClass(slot ? *slot : nullptr);
  return cls != nullptr;
}

void gsDESC_OBJECT::ReadKvlBinding(const psSECTION &section) {
  ReadBinding(section);
  if (bound && cls && !section.IsNull()) ReadMembersPs(section);
}

gsDESC_OBJECT::VALUE &gsDESC_OBJECT::ValueSlot(int32_t member) {
  int32_t at = 0;
  while (at < values.Length() && values[at].member < member) ++at;
  if (at == values.Length() || values[at].member != member) {
    VALUE v;
    v.member = member;
    values.Insert(at, v);
  }
  return values[at];
}

const gsDESC_OBJECT::VALUE *gsDESC_OBJECT::FindValue(int32_t member) const {
  for (const VALUE &v : values)
    if (v.member == member) return &v;
  return nullptr;
}

psVALUE gsDESC_OBJECT::GetValue(const char *memberName) const {
  if (!cls || !memberName) return psVALUE();
  const VALUE *v = FindValue(cls->FindMemberByName(memberName));
  return v ? v->value : psVALUE();
}

void gsDESC_OBJECT::StoreLinkPaths(int32_t member, const psVALUE &value, bool function) {
  dsARRAY<dsSTRING> texts;
  ReadTexts(value, texts);
  LINK_TEXTS *kept = nullptr;
  for (LINK_TEXTS &l : linkTexts)
    if (l.member == member) kept = &l;
  if (!kept) {
    linkTexts.Add(LINK_TEXTS());
    kept = &linkTexts[linkTexts.Length() - 1];
    kept->member = member;
  }
  kept->texts = texts;
  dsARRAY<gsKVL_LINK_PATH> local;
  dsARRAY<dsARRAY<gsKVL_LINK_PATH>> levels;
  gsDescParseLinkPaths(texts, local, levels);
  dsARRAY<gsKVL_LINK_LIST> &own = function ? functionOutputs : eventOutputs;
  dsARRAY<dsARRAY<gsKVL_LINK_LIST>> &byLevel = function ? functionOutputsByLevel : eventOutputsByLevel;
  FilePaths(own, member, local);
  if (byLevel.Length() < levels.Length()) byLevel.Resize(levels.Length());
  for (int32_t k = 0; k < levels.Length(); ++k) FilePaths(byLevel[k], member, levels[k]);
}

void gsDESC_OBJECT::ReadMembersPs(const psSECTION &section) {
  for (int32_t i = 0; i < section.GetCount(); ++i) {
    const char *key = section.GetKeyAt(i).CStr();
    if (!key || std::strcmp(key, "__type") == 0) continue;
    const int32_t member = cls->FindMemberByName(key);
    if (member < 0) continue;
    for (VALUE &v : values)
      if (v.member == member) v.isDefault = 0;
    const kvlMEMBER *m = cls->GetMember(member);
    const kvlATTRIBUTES a = AttributesOf(cls, member);
    const bool isVar = m->kind == kvlMEMBER_KIND_VAR || m->kind == kvlMEMBER_KIND_NATIVE_VAR;
    if (isVar && a.Has("input_param")) clearOnReload.Add(member);
    if ((m->kind == kvlMEMBER_KIND_NATIVE_FUNCTION || m->kind == kvlMEMBER_KIND_SCRIPT_FUNCTION) &&
        a.Has("output_param")) {
      StoreLinkPaths(member, section.GetValueAt(i), true);
      continue;
    }
    if (m->kind == kvlMEMBER_KIND_EVENT && a.Has("output")) {
      StoreLinkPaths(member, section.GetValueAt(i), false);
      const kvlEVENT *event = static_cast<const kvlEVENT *>(m->descriptor);
      if (event->subscriberVar >= 0) clearOnReload.Add(event->subscriberVar);
      continue;
    }
    dsSTRING converter;
    if (LinkName(cls, member, converter)) {
      StoreLink(member, gsKvlLinkValueFromPs(section.GetValueAt(i), cls->GetMemberType(member)));
      StaticStep(member);
      continue;
    }
    if (!TakesValue(cls, member)) continue;
    const VALUE *present = FindValue(member);
    psVALUE converted =
        kvlPsValueFromPs(cls->GetMemberType(member), section.GetValueAt(i), present ? present->value : psVALUE());
    if (converted.IsEmpty()) continue;
    ValueSlot(member).value = converted;
    StaticStep(member);
  }
  CreateStaticObjects();
}

void gsDESC_OBJECT::LoadJson(const dsJSON &json) {
  if (!cls || !memberIndex || json.GetKind() != dsJSON_OBJECT) return;
  for (const kvlMEMBER_INDEX_ENTRY &e : memberIndex->Get(kvlCLASS_MEMBER_INDEX::EDITOR_VARS)) {
    const int32_t member = e.member;
    const dsJSON value = json.Get(cls->GetMemberName(member));
    if (value.IsNull()) continue;
    const VALUE *present = FindValue(member);
    psVALUE converted = kvlPsValueFromJson(cls->GetMemberType(member), value, present ? present->value : psVALUE());
    if (converted.IsEmpty()) continue;
    ValueSlot(member).value = converted;
    StaticStep(member);
  }
  CreateStaticObjects();
}

void gsDESC_OBJECT::SetEditorValue(const char *memberName, const psVALUE &value) {
  const int32_t member = cls && memberName ? cls->FindMemberByName(memberName) : -1;
  if (member < 0 || !cls->IsVar(member) || cls->IsConst(member)) return;
  if (!AttributesOf(cls, member).Has("editor")) return;
  const VALUE *present = FindValue(member);
  psVALUE converted = kvlPsValueFromPs(cls->GetMemberType(member), value, present ? present->value : psVALUE());
  if (converted.IsEmpty()) return;
  ValueSlot(member).value = converted;
  StaticStep(member);
  CreateStaticObjects();
}

const gsDESC_OBJECT::LINK_ENTRY *gsDESC_OBJECT::FindLink(int32_t member) const {
  for (const LINK_ENTRY &l : links)
    if (l.member == member) return &l;
  return nullptr;
}

void gsDESC_OBJECT::StoreLink(int32_t member, const gsKVL_LINK_VALUE &value) {
  dsSTRING name;
  LinkName(cls, member, name);
  int32_t at = 0;
  while (at < links.Length() && links[at].member < member) ++at;
  if (at == links.Length() || links[at].member != member) {
    LINK_ENTRY entry;
    entry.member = member;
    links.Insert(at, entry);
  }
  links[at].value = value;
  links[at].converter = ConverterOf(cls, member, name);
}

void gsDESC_OBJECT::StaticStep(int32_t member) {
  if (!AttributesOf(cls, member).Has("static")) return;
  dsARRAY<STATIC_ENTRY> *list = FindValue(member) ? &staticValues : FindLink(member) ? &staticLinks : nullptr;
  if (!list) return;
  STATIC_ENTRY fresh;
  fresh.member = member;
  for (STATIC_ENTRY &e : *list)
    if (e.member == member) {
      e = fresh;  // the replaced holder loses this description's reference
      return;
    }
  int32_t at = 0;
  while (at < list->Length() && (*list)[at].member < member) ++at;
  list->Insert(at, fresh);
}

void gsDESC_OBJECT::CreateStaticObjects() {
  for (STATIC_ENTRY &e : staticValues) {
    if (e.created) continue;
    const VALUE *v = FindValue(e.member);
    kvlVAL made;
    if (v) gsKvlValueFromPs(made, v->value, cls->GetMemberType(e.member), AttributesOf(cls, e.member));
    e.holder = apREF_PTR<gsKVL_STATIC_HOLDER>::Adopt(new gsKVL_STATIC_HOLDER());
    if (made.GetTag() == kvlVAL_OBJECT && !made.IsDeadObject()) e.holder->object = made.GetObjRef();
    e.created = 1;
  }
  for (STATIC_ENTRY &e : staticLinks) {
    if (e.created) continue;
    const LINK_ENTRY *l = FindLink(e.member);
    kvlVAL made;
    if (l) gsKvlLinkValueToKvl(made, cls->GetMemberType(e.member), l->value, l->converter);
    e.holder = apREF_PTR<gsKVL_STATIC_HOLDER>::Adopt(new gsKVL_STATIC_HOLDER());
    if (made.GetTag() == kvlVAL_OBJECT && !made.IsDeadObject()) e.holder->object = made.GetObjRef();
    e.created = 1;
  }
}

kvlOBJECT *gsDESC_OBJECT::GetStaticObject(int32_t member) const {
  for (const dsARRAY<STATIC_ENTRY> *list : {&staticValues, &staticLinks})
    for (const STATIC_ENTRY &e : *list)
      if (e.member == member) return e.holder ? e.holder->object.Get() : nullptr;
  return nullptr;
}

void gsKVL_STATIC_HOLDER::Release() {
  if (--refCount > 0) return;
  if (!object.IsDead()) {
    kvlSYSTEM *system = kvlGetSystem();
    if (system && system->GetMainContext()) {
      system->DisposeObjRef(object);
    } else {
      apLOG(apLOG_LEVEL_ERROR, "kvl",
            "Potential leak: can't dispose static kvl object of class '%s', runtime context already destroyed",
            object->GetClass() ? object->GetClass()->GetName() : "");
    }
  }
  delete this;
}

bool gsDESC_OBJECT::ResolveKvlClass(apSTREAM &stream) {
  if (!className.Read(stream)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary description: the class name is cut off");
    return false;
  }
  if (className.IsEmpty()) {
    // What WriteBin writes for a description without a class.
    bound = false;
    SetClass(nullptr);
    return true;
  }
  // A class that is not found leaves no earlier binding to read members by.
  SetClass(nullptr);
  bound = FindClass(className.CStr(), false);
  return ReadMembersBin(stream);
}

bool gsKVL_BOUND_DESC::ReadBin(apSTREAM &stream) {
  if (!className.Read(stream)) return false;
  SetClass(nullptr);
  bound = FindClass(className.CStr(), false);
  return true;
}

bool gsDESC_OBJECT::ReadMemberBin(apSTREAM &stream, int32_t member) {
  const kvlMEMBER *m = cls->GetMember(member);
  const kvlATTRIBUTES a = AttributesOf(cls, member);
  const bool isVar = m->kind == kvlMEMBER_KIND_VAR || m->kind == kvlMEMBER_KIND_NATIVE_VAR;
  if (isVar && a.Has("input_param")) clearOnReload.Add(member);
  if (isVar && IsCollection(cls, member)) {
    const kvlTYPE_INFO *element = cls->GetMemberType(member).GetSubType();
    uint32_t count = 0;
    if (!element || !ReadU32(stream, count) || int64_t(count) * 4 > Left(stream)) return false;
    psVALUE stored(psTypeRefParamList());
    ParamList *list = stored.As<psPARAM_LIST_HOLDER *>()->object;
    for (uint32_t i = 0; i < count; ++i) {
      dsSTRING key;
      psVALUE value;
      if (!key.Read(stream) || !kvlPsValueFromStream(stream, *element, value)) return false;
      list->Set(dsStrIdFromCStr(key.CStr()), value);  // a repeated key keeps the later value
    }
    ValueSlot(member).value = stored;
    StaticStep(member);
    return true;
  }
  dsSTRING converter;
  if (LinkName(cls, member, converter)) {
    gsKVL_LINK_VALUE link;
    if (!gsKvlLinkValueReadBin(stream, cls->GetMemberType(member), link)) return false;
    StoreLink(member, link);
    StaticStep(member);
    return true;
  }
  if (isVar) {
    if (!TakesValue(cls, member)) return true;
    psVALUE value;
    if (!kvlPsValueFromStream(stream, cls->GetMemberType(member), value)) return false;
    ValueSlot(member).value = value;
    StaticStep(member);
    return true;
  }
  const bool eventOut = m->kind == kvlMEMBER_KIND_EVENT && a.Has("output");
  const bool functionOut =
      (m->kind == kvlMEMBER_KIND_NATIVE_FUNCTION || m->kind == kvlMEMBER_KIND_SCRIPT_FUNCTION) && a.Has("output_param");
  if (!eventOut && !functionOut) return true;
  dsARRAY<dsSTRING> texts;
  if (!ReadTextList(stream, texts)) return false;
  psARRAY array;
  array.Create();
  for (const dsSTRING &t : texts) array.Append(psMakeStringValue(t));
  StoreLinkPaths(member, psVALUE::FromArray(array), functionOut);
  if (eventOut) {
    const kvlEVENT *event = static_cast<const kvlEVENT *>(m->descriptor);
    if (event->subscriberVar >= 0) clearOnReload.Add(event->subscriberVar);
  }
  return true;
}

bool gsDESC_OBJECT::ReadMembersBin(apSTREAM &stream) {
  uint32_t flagCount = 0;
  if (!ReadU32(stream, flagCount) || int64_t(flagCount) > Left(stream)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary description: the default flags do not fit the data");
    return false;
  }
  dsARRAY<uint8_t> flagBytes;
  flagBytes.Resize(int32_t(flagCount));
  if (flagCount) stream.Read(flagBytes.Begin(), int32_t(flagCount));
  const gsKVL_BINARY_CLASS_TABLE *table = gsKvlGetBinaryClassTable();
  if (!cls || !table) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary description of '%s': %s", className.CStr(),
          cls ? "no binary class table is installed" : "the class is not loaded");
    return false;
  }
  const dsSTRID id = dsStrIdFromCStr(cls->GetName());
  const dsARRAY<uint32_t> *order = nullptr;
  dsARRAY<uint8_t> defaults;
  if (!table->GetMemberOrder(id, cls->GetMemberCount(), &order) ||
      !table->GatherDefaultFlags(id, flagBytes.Begin(), flagBytes.Length(), defaults))
    return false;
  uint32_t tag = 0, unused = 0;
  if (!ReadU32(stream, tag) || tag != gsKVL_MEMBERS_START_TAG || !ReadU32(stream, unused)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary description of '%s': no member block start tag", cls->GetName());
    return false;
  }
  for (int32_t k = 0; k < order->Length(); ++k) {
    const int32_t member = int32_t((*order)[k]);
    uint32_t separator = 0;
    if (!ReadMemberBin(stream, member) || !ReadU32(stream, separator) || separator != gsKVL_MEMBER_SEPARATOR) {
      apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary description of '%s': member '%s' is damaged", cls->GetName(),
            cls->GetMemberName(member));
      return false;
    }
  }
  for (VALUE &v : values) v.isDefault = 0;
  for (int32_t k = 0; k < order->Length() && k < defaults.Length(); ++k)
    for (VALUE &v : values)
      if (v.member == int32_t((*order)[k])) v.isDefault = defaults[k];
  if (!staticValues.IsEmpty() || !staticLinks.IsEmpty()) QueuePending(this);
  return true;
}

void kvlPendingObjectMembersResolve() {
  PENDING_DESCS &pending = Pending();
  // Making a static object may read further descriptions; the count is read
  // again after each one.
  for (int32_t i = 0; i < pending.queue.Length(); ++i) {
    gsDESC_OBJECT *desc = pending.queue[i].Get();
    if (desc->cls) desc->CreateStaticObjects();
  }
  pending.done = true;
  pending.queue.Clear();
}

int32_t kvlPendingObjectMembersCount() { return Pending().queue.Length(); }

// ---------------------------------------------------------------------------
// gsDESC_OBJECT: writing
// ---------------------------------------------------------------------------

void gsDESC_OBJECT::WriteBin(apSTREAM &stream) const {
  // A member block is readable only through the class table that lists the
  // class: without one the description is written unbound.
  const gsKVL_BINARY_CLASS_TABLE *table = gsKvlGetBinaryClassTable();
  if (!cls || !table || !table->FindMemberOrder(dsStrIdFromCStr(cls->GetName()))) {
    dsSTRING().Write(stream);
    return;
  }
  dsSTRING(cls->GetName()).Write(stream);
  WriteMembersBin(stream);
}

void gsDESC_OBJECT::WriteMembersBin(apSTREAM &stream) const {
  const gsKVL_BINARY_CLASS_TABLE *table = gsKvlGetBinaryClassTable();
  const dsARRAY<uint32_t> *order = nullptr;
  const dsARRAY<uint32_t> *positions = nullptr;
  if (cls && table && table->FindMemberOrder(dsStrIdFromCStr(cls->GetName()))) {
    const dsSTRID id = dsStrIdFromCStr(cls->GetName());
    if (!table->GetMemberOrder(id, cls->GetMemberCount(), &order)) order = nullptr;
    positions = table->FindFlagPositions(id);
  }
  // The default flags at the table's positions, one per listed member.
  dsARRAY<uint8_t> flags;
  for (int32_t k = 0; order && positions && k < positions->Length(); ++k) {
    const uint32_t at = (*positions)[k];
    if (at >= 1u << 20) continue;  // a position no flag block can have
    if (int32_t(at) >= flags.Length()) flags.Resize(int32_t(at) + 1, uint8_t(0));
    const VALUE *v = k < order->Length() ? FindValue(int32_t((*order)[k])) : nullptr;
    flags[int32_t(at)] = v ? v->isDefault : 0;
  }
  apStreamWrite(uint32_t(flags.Length()), &stream);
  if (flags.Length()) stream.Write(flags.Begin(), flags.Length());
  apStreamWrite(gsKVL_MEMBERS_START_TAG, &stream);
  apStreamWrite(uint32_t(0), &stream);
  if (!order) return;
  for (uint32_t index : *order) {
    const int32_t member = int32_t(index);
    const kvlMEMBER *m = cls->GetMember(member);
    const kvlATTRIBUTES a = AttributesOf(cls, member);
    const bool isVar = m->kind == kvlMEMBER_KIND_VAR || m->kind == kvlMEMBER_KIND_NATIVE_VAR;
    const VALUE *v = FindValue(member);
    const psVALUE none;
    if (isVar && IsCollection(cls, member)) {
      // Keyed entries in the dictionary form.
      const kvlTYPE_INFO *element = cls->GetMemberType(member).GetSubType();
      const psVALUE &stored = v ? v->value : none;
      const bool keyed = stored.GetType() == psTypeRefParamList();
      const ParamList *list = keyed ? stored.As<psPARAM_LIST_HOLDER *>()->object : nullptr;
      apStreamWrite(uint32_t(list ? list->GetCount() : 0), &stream);
      for (int32_t i = 0; list && i < list->GetCount(); ++i) {
        dsSTRING(list->Params()[i].name.CStr()).Write(stream);
        kvlPsValueToStream(stream, *element, list->Params()[i].value);
      }
    } else if (dsSTRING converter; LinkName(cls, member, converter)) {
      const LINK_ENTRY *l = FindLink(member);
      gsKvlLinkValueWriteBin(stream, l ? l->value : gsKVL_LINK_VALUE());
    } else if (isVar && TakesValue(cls, member)) {
      kvlPsValueToStream(stream, cls->GetMemberType(member), v ? v->value : none);
    } else if ((m->kind == kvlMEMBER_KIND_EVENT && a.Has("output")) ||
               ((m->kind == kvlMEMBER_KIND_NATIVE_FUNCTION || m->kind == kvlMEMBER_KIND_SCRIPT_FUNCTION) &&
                a.Has("output_param"))) {
      const LINK_TEXTS *kept = nullptr;
      for (const LINK_TEXTS &l : linkTexts)
        if (l.member == member) kept = &l;
      apStreamWrite(uint32_t(kept ? kept->texts.Length() : 0), &stream);
      for (int32_t i = 0; kept && i < kept->texts.Length(); ++i) kept->texts[i].Write(stream);
    }
    apStreamWrite(gsKVL_MEMBER_SEPARATOR, &stream);
  }
}

void gsDESC_OBJECT::SavePs(psSECTION &out) const { out.Create(); }

psSECTION gsDESC_OBJECT::SaveToSection(psSECTION section) const {
  if (section.IsNull()) section.Create();
  const char *owner = GetOwnerName();
  section.SetKeyValue("__type", psMakeStringValue(owner));
  if (!className.IsEmpty() && className != owner) {
    section.SetKeyValue("kvlClass", psMakeStringValue(className));
    if (!moduleName.IsEmpty()) section.SetKeyValue("kvlModule", psMakeStringValue(moduleName));
  }
  if (!cls) return section;
  for (const VALUE &v : values) {
    const psVALUE written = gsKvlStoredValueToPs(v.value, cls->GetMemberType(v.member));
    if (!written.IsEmpty()) section.SetKeyValue(cls->GetMemberName(v.member), written);
  }
  return section;
}

void gsDESC_OBJECT::SaveObjectToPs(psSECTION &section, const kvlOBJ_REF &object) const {
  gsKvlObjectToPs(section, object, GetOwnerName(), className.CStr(), moduleName.CStr());
}

void gsKvlObjectToPs(psSECTION &section, const kvlOBJ_REF &object, const char *typeName, const char *className,
                     const char *moduleName) {
  if (section.IsNull()) section.Create();
  typeName = typeName ? typeName : "";
  section.SetKeyValue("__type", psMakeStringValue(typeName));
  if (className && *className && std::strcmp(className, typeName) != 0) {
    section.SetKeyValue("kvlClass", psMakeStringValue(className));
    if (moduleName && *moduleName) section.SetKeyValue("kvlModule", psMakeStringValue(moduleName));
  }
  if (object.IsDead()) return;
  kvlCLASS *cls = object->GetClass();
  for (int32_t member = 0; member < cls->GetMemberCount(); ++member) {
    const kvlMEMBER *m = cls->GetMember(member);
    if (!m || (m->kind != kvlMEMBER_KIND_VAR && m->kind != kvlMEMBER_KIND_NATIVE_VAR)) continue;
    const kvlATTRIBUTES a = AttributesOf(cls, member);
    if (!a.Has("editor")) continue;
    kvlVAL value;
    if (cls->GetVar(nullptr, object.Get(), member, value)) continue;
    const psVALUE written = gsKvlValueToPs(value, cls->GetMemberType(member), a);
    if (!written.IsEmpty()) section.SetKeyValue(cls->GetMemberName(member), written);
  }
}

void gsKvlPreloadDescModule(const psSECTION &section) {
  if (section.IsNull() || UseBundle()) return;
  const dsSTRING module = section.GetString("kvlModule", "");
  if (!module.IsEmpty()) kvlLoadModuleIfFound(module.CStr());
}

// ---------------------------------------------------------------------------
// Applying to objects
// ---------------------------------------------------------------------------

static void CheckEditorDefault(kvlCLASS *cls, int32_t member, kvlOBJECT *object, const kvlVAL &value);

void gsDESC_OBJECT::ApplyValues(const kvlOBJ_REF &object) const {
  kvlCLASS *objectClass = object->GetClass();
  for (const VALUE &v : values) {
    kvlVAL value;
    if (AttributesOf(cls, v.member).Has("static")) {
      // One object shared by every object made from this description; none
      // when it was never made.
      kvlOBJECT *shared = GetStaticObject(v.member);
      if (!shared) continue;
      value.SetObj(shared);
      objectClass->SetVarMove(nullptr, object.Get(), v.member, value);
      continue;
    }
    gsKvlValueFromPs(value, v.value, cls->GetMemberType(v.member), AttributesOf(cls, v.member));
    if (value.GetTag() == kvlVAL_INVALID) continue;
    if (v.isDefault) CheckEditorDefault(cls, v.member, object.Get(), value);
    // Store errors are reported by the member's setter; the next member goes on.
    objectClass->SetVarMove(nullptr, object.Get(), v.member, value);
  }
}

// A value the description took from the class's script defaults, compared
// with what the native side of a native property starts with: a difference
// means the script and the engine disagree about the default.
static void CheckEditorDefault(kvlCLASS *cls, int32_t member, kvlOBJECT *object, const kvlVAL &value) {
  const kvlVAR_DESC *var = cls->GetMember(member)->GetVarDesc();
  if (!var || var->storage != kvlVAR_DESC::NATIVE) return;
  const int32_t tag = value.GetTag();
  if (tag < kvlVAL_INT || tag > kvlVAL_STRING) return;
  kvlVAL native;
  if (cls->GetVar(nullptr, object, member, native) || native.GetTag() != tag) return;
  const char *className = object->GetClass()->GetName();
  const char *name = cls->GetMemberName(member);
  switch (tag) {
    case kvlVAL_INT:
      if (value.GetInt() != native.GetInt())
        apLOG(apLOG_LEVEL_ERROR, "kvl/editor_vars",
              "class %s has different default value for member '%s', kvl = '%d', c++ = '%d'", className, name,
              value.GetInt(), native.GetInt());
      break;
    case kvlVAL_BOOL:
      if (value.GetBool() != native.GetBool())
        apLOG(apLOG_LEVEL_ERROR, "kvl/editor_vars",
              "class %s has different default value for member '%s', kvl = '%s', c++ = '%s'", className, name,
              value.GetBool() ? "true" : "false", native.GetBool() ? "true" : "false");
      break;
    case kvlVAL_FLOAT: {
      const float d = value.GetFloat() - native.GetFloat();
      if (d >= 1e-6f || d <= -1e-6f)
        apLOG(apLOG_LEVEL_ERROR, "kvl/editor_vars",
              "class %s has different default value for member '%s', kvl = '%f', c++ = '%f'", className, name,
              double(value.GetFloat()), double(native.GetFloat()));
      break;
    }
    default:
      if (!(value.GetString() == native.GetString().CStr()))
        apLOG(apLOG_LEVEL_ERROR, "kvl/editor_vars",
              "class %s has different default value for member '%s', kvl = '%s', c++ = '%s'", className, name,
              value.GetString().CStr(), native.GetString().CStr());
      break;
  }
}

void gsDESC_OBJECT::ApplyLinkValues(const kvlOBJ_REF &object) const {
  kvlCLASS *objectClass = object->GetClass();
  for (const LINK_ENTRY &l : links) {
    kvlVAL value;
    if (AttributesOf(cls, l.member).Has("static")) {
      kvlOBJECT *shared = GetStaticObject(l.member);
      if (!shared) continue;
      value.SetObj(shared);
    } else {
      gsKvlLinkValueToKvl(value, cls->GetMemberType(l.member), l.value, l.converter);
    }
    if (value.GetTag() != kvlVAL_INVALID) objectClass->SetVarMove(nullptr, object.Get(), l.member, value);
  }
}

void gsDESC_OBJECT::ApplyNestedValues(const kvlOBJ_REF &object) const {
  kvlCLASS *objectClass = object->GetClass();
  for (const VALUE &v : values) {
    kvlVAL live;
    if (objectClass->GetVar(nullptr, object.Get(), v.member, live)) continue;
    gsKvlNestedValuePass(v.value, cls->GetMemberType(v.member), live);
  }
}

void gsDESC_OBJECT::CreateMissingContainers(const kvlOBJ_REF &object) const {
  if (!memberIndex) return;
  kvlCLASS *objectClass = object->GetClass();
  for (const kvlCLASS_MEMBER_INDEX::LIST list : {kvlCLASS_MEMBER_INDEX::EDITOR_VARS, kvlCLASS_MEMBER_INDEX::LINKS}) {
    for (const kvlMEMBER_INDEX_ENTRY &e : memberIndex->Get(list)) {
      const int32_t member = e.member;
      if (!cls->IsVar(member) || cls->IsConst(member) || FindValue(member) || FindLink(member)) continue;
      const kvlTYPE_INFO &type = cls->GetMemberType(member);
      if (type.GetKind() != kvlTYPE_CLASS) continue;
      const char *generic = gsKvlGenericName(type);
      kvlVAL value;
      if (std::strcmp(generic, "array") == 0) value.SetObjRef(kvlArrayCreateOfType(*type.GetSubType()));
      else if (std::strcmp(generic, "dict") == 0) value.SetObjRef(kvlDictCreateOfType(*type.GetSubType()));
      else value.SetNullObj();
      objectClass->SetVar(nullptr, object.Get(), member, value);
    }
  }
}

bool gsDESC_OBJECT::ApplyToObject(const kvlOBJ_REF &object) {
  if (object.IsDead() || !cls || !kvlClassIsKindOf(object->GetClass(), cls)) return false;
  ApplyValues(object);
  ApplyNestedValues(object);
  ApplyLinkValues(object);
  CreateMissingContainers(object);
  AttachLink(object.Get(), this);
  return object->GetClass()->RunDescHook(object.Get());
}

kvlOBJ_REF gsKvlCreateObjectFromDesc(gsDESC_OBJECT *desc) {
  kvlOBJ_REF out;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = desc ? desc->GetScriptClass() : nullptr;
  if (!system || !cls) return out;
  kvlOBJECT_INIT init;
  init.postCreate = gsKvlDescBindingInitialiser(desc);
  init.ownDescription = true;
  if (system->CreateObject(system->GetCurrentContext(), cls, init, out)) out.Reset();
  return out;
}

gsDESC_OBJECT *gsKvlGetObjectDesc(const kvlOBJECT *object) {
  gsDESC_OBJECT **found = Links().map.FindValue(uintptr_t(object));
  return found ? *found : nullptr;
}

bool gsKvlReloadBrand(const kvlOBJ_REF &object, gsDESC_OBJECT *oldDesc, gsDESC_OBJECT *newDesc) {
  if (object.IsNull() || !oldDesc || !newDesc || gsKvlGetObjectDesc(object.Get()) != oldDesc) return false;
  apREF_PTR<gsDESC_OBJECT> keepOld(oldDesc), keepNew(newDesc);
  kvlCLASS *cls = object->GetClass();
  // Inputs filled by other nodes' links are cleared; the new links fill them.
  for (int32_t member : oldDesc->clearOnReload) {
    kvlVAL current;
    if (cls->GetVar(nullptr, object.Get(), member, current) || current.GetTag() != kvlVAL_OBJECT ||
        current.IsDeadObject())
      continue;
    kvlOBJECT *held = current.GetObject();
    kvlVAL null;
    null.SetNullObj();
    if (kvlATTRIBUTES(&held->GetClass()->GetAttributes()).Has("input_param")) {
      const int32_t cb = held->GetClass()->FindMemberByName("cb");
      if (cb >= 0) held->GetClass()->SetVar(nullptr, held, cb, null);
    } else {
      cls->SetVar(nullptr, object.Get(), member, null);
    }
  }
  if (!object.IsDead()) {
    // What the old brand set and the new one no longer does goes back to the
    // class default.
    for (const gsDESC_OBJECT::VALUE &v : oldDesc->values) {
      if (newDesc->FindValue(v.member) || !cls->IsVar(v.member) || cls->IsConst(v.member)) continue;
      kvlVAL initial;
      cls->GetInitialValue(v.member, initial);
      cls->SetVarMove(nullptr, object.Get(), v.member, initial);
    }
    if (newDesc->GetScriptClass() && kvlClassIsKindOf(cls, newDesc->GetScriptClass())) {
      // Members both descriptions set are reloaded in place where they can
      // be; the others take the new value as a new object would.
      for (const gsDESC_OBJECT::VALUE &v : newDesc->values) {
        const gsDESC_OBJECT::VALUE *old = oldDesc->FindValue(v.member);
        const kvlATTRIBUTES a = AttributesOf(cls, v.member);
        kvlVAL value;
        if (a.Has("static")) {
          kvlOBJECT *shared = newDesc->GetStaticObject(v.member);
          if (!shared) continue;
          value.SetObj(shared);
        } else if (!old) {
          gsKvlValueFromPs(value, v.value, cls->GetMemberType(v.member), a);
        } else {
          kvlVAL live;
          cls->GetVar(nullptr, object.Get(), v.member, live);
          gsKvlReloadValue(value, live, old->value, v.value, cls->GetMemberType(v.member), a);
        }
        if (value.GetTag() != kvlVAL_INVALID) cls->SetVarMove(nullptr, object.Get(), v.member, value);
      }
      newDesc->ApplyNestedValues(object);
      newDesc->ApplyLinkValues(object);
      newDesc->CreateMissingContainers(object);
    }
  }
  AttachLink(object.Get(), newDesc);
  const int32_t reload = cls->FindMemberByName("__ReloadBrand");
  if (reload >= 0 && cls->IsFunction(reload)) {
    kvlVAL ignored;
    cls->CallFunction(nullptr, object.Get(), reload, 0, nullptr, &ignored);
  }
  // The native side of the object follows its new description last.
  cls->RunBrandReloadHook(object.Get(), newDesc);
  return true;
}

void gsKvlDescLinksInit() {
  Pending().queue.Clear();
  Pending().done = false;
  kvlClassMemberIndexListen(kvlGetSystem());
  DESC_LINKS &links = Links();
  kvlSYSTEM *system = kvlGetSystem();
  if (!system || links.listening == system) return;
  links.listening = system;
  system->AddObjectDestroyedListener([](kvlOBJECT *object) { DropLink(object); });
}

void gsKvlDescLinksDone() {
  gsKvlGraphClear();
  Pending().queue.Clear();
  DESC_LINKS &links = Links();
  // Releasing a description may dispose the shared objects of its static
  // members, whose destruction drops links: the map is emptied first.
  dsARRAY<gsDESC_OBJECT *> held;
  for (auto it = links.map.begin(); it != links.map.end(); ++it) held.Add(it.Value());
  links.map.Clear();
  links.listening = nullptr;
  for (gsDESC_OBJECT *desc : held) desc->Release();
}
