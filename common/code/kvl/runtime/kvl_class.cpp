// kvlCLASS: construction from the parent, the member table and its lookup,
// the class-wide passes, member access on objects, object creation steps and
// the object block layout.
#include "kvl/runtime/kvl_class.h"

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "kvl/runtime/memory/kvl_allocator.h"

// ---------------------------------------------------------------------------
// Life and hierarchy
// ---------------------------------------------------------------------------

kvlCLASS::kvlCLASS(kvlSYSTEM *owningSystem, kvlCLASS *parentClass)
    : refcount(1),
      weakAnchor(nullptr),
      flags(0),
      instanceFlags(0),
      parent(nullptr),
      system(owningSystem) {
  if (system) system->TrackClass(this);
  if (!parentClass) return;
  SetParent(parentClass, this);
  for (const kvlMEMBER &m : parentClass->members) {
    kvlMEMBER copy = m;
    copy.flags |= kvlMEMBER_INHERITED;
    members.Add(copy);
  }
  varSlots = parentClass->varSlots;
  instanceFlags = parentClass->instanceFlags;
  constructor = parentClass->constructor;  // shared until the class has its own
  if (parentClass->flags & (kvlCLASS_OWN_HOOKS | kvlCLASS_INHERITED_HOOKS)) {
    hookConstruct = parentClass->hookConstruct;
    hookSize = parentClass->hookSize;
    hookAlign = parentClass->hookAlign;
    flags |= kvlCLASS_INHERITED_HOOKS;
  }
}

kvlCLASS::~kvlCLASS() {
  if (system) {
    system->ForgetClassIds(this);
    system->UntrackClass(this);
  }
  for (const kvlMEMBER &m : members) {
    if (m.IsInherited() || !m.descriptor) continue;
    switch (m.kind) {
      case kvlMEMBER_KIND_NATIVE_FUNCTION:
      case kvlMEMBER_KIND_SCRIPT_FUNCTION: delete static_cast<kvlFUNC_SIGNATURE *>(m.descriptor); break;
      case kvlMEMBER_KIND_NATIVE_VAR:
      case kvlMEMBER_KIND_VAR:
      case kvlMEMBER_KIND_CONST: delete static_cast<kvlVAR_DESC *>(m.descriptor); break;
      default: break;  // events are owned by the event list
    }
  }
  for (kvlEVENT_HANDLER *h : eventHandlers) delete h;
  eventHandlers.Clear();
  delete pool;  // every instance held a reference: none is left in it
  for (kvlEVENT *e : events) delete e;
  events.Clear();
  if (flags & kvlCLASS_OWNS_CONSTRUCTOR) {
    delete constructor->function;
    delete constructor;
  }
  constructor = nullptr;
  delete initFunction;
  initFunction = nullptr;
  type.Destroy();
  if (parent) {
    parent->RemoveDerived(this);
    kvlCLASS *p = parent;
    parent = nullptr;
    p->Release();
  }
  dsWeakRefObjectDied(weakAnchor);
}

void kvlCLASS::Release() {
  if (--refcount == 0) delete this;
}

void kvlCLASS::SetName(const char *className) {
  name = dsStrIdFromCStr(className);
  type.InitClassHandle(kvlCLASS_HANDLE::FromClass(this));
}

uint32_t kvlCLASS::GetNameHash() const { return kvlNameHash(name.CStr()); }

void kvlCLASS::SetParent(kvlCLASS *parentClass, kvlCLASS *child) {
  if (parentClass) parentClass->AddRef();
  if (child->parent) {
    child->parent->RemoveDerived(child);
    child->parent->Release();
  }
  child->parent = parentClass;
  if (!parentClass) return;
  dsARRAY<kvlCLASS *> &list = parentClass->derived;
  int32_t at = 0;
  while (at < list.Length() && list[at] < child) ++at;
  if (at < list.Length() && list[at] == child) return;
  list.Insert(at, child);
}

void kvlCLASS::Relink(const kvlRELINK_MAP &map) {
  if (!map.from || !map.to || system != map.from) return;
  map.from->UntrackClass(this);
  system = map.to;
  map.to->TrackClass(this);
  const int32_t role = map.from->GetBuiltinRole(parent);
  if (role >= 0) SetParent(map.to->GetBuiltinClass(role), this);
  // The descriptors this class owns: inherited copies share their parent's,
  // which the parent relinks (or which already live in the target).
  if (initFunction) initFunction->Relink(map);
  if ((flags & kvlCLASS_OWNS_CONSTRUCTOR) && constructor->function) constructor->function->Relink(map);
  for (const kvlMEMBER &m : members)
    if (!m.IsInherited()) m.Relink(map);
  type.Relink(map);
  for (kvlEVENT *e : events) e->Relink(map);
  for (kvlEVENT_HANDLER *h : eventHandlers) h->Relink(map);
}

void kvlCLASS::RefreshInherited(const kvlCLASS *parentClass) {
  if (!parentClass) return;
  const int32_t n = parentClass->members.Length() < members.Length() ? parentClass->members.Length() : members.Length();
  for (int32_t i = 0; i < n; ++i) {
    kvlMEMBER &m = members[i];
    const kvlMEMBER &p = parentClass->members[i];
    kvlCLASS *owner = nullptr;
    if (kvlFUNC_SIGNATURE *fn = m.GetFunction()) owner = fn->GetOwner();
    else if (kvlVAR_DESC *var = m.GetVarDesc()) owner = var->owner;
    const bool belongsToParent = !m.descriptor || m.IsInherited() || (owner && owner->GetNameId() == parentClass->GetNameId());
    if (belongsToParent) {
      m = p;
      m.flags |= kvlMEMBER_INHERITED;
      continue;
    }
    // An override: the declaration is the parent member's, its types again.
    kvlFUNC_SIGNATURE *own = m.GetFunction();
    kvlFUNC_SIGNATURE *inherited = p.GetFunction();
    if (own && inherited) {
      own->ShareDecl(inherited->GetDecl());
      own->flags &= ~kvlFUNC_SIGNATURE::RESOLVED;
      own->Resolve(system);
    }
  }
}

void kvlCLASS::ClearMembers() {
  nameTable.Clear();
  members.Clear();
}

void kvlCLASS::TakeMembers(int32_t first, dsARRAY<kvlMEMBER> &out) {
  for (int32_t i = first < 0 ? 0 : first; i < members.Length(); ++i) out.Add(members[i]);
  members.Clear();
  nameTable.Clear();
  varSlots.Clear();
}

void kvlCLASS::RemoveDerived(kvlCLASS *child) {
  for (int32_t i = 0; i < derived.Length(); ++i) {
    if (derived[i] == child) {
      derived.RemoveAt(i);
      return;
    }
  }
}

void kvlCLASS::CollectDerived(dsARRAY<kvlCLASS *> &out) const {
  for (kvlCLASS *child : derived) {
    out.Add(child);
    child->CollectDerived(out);
  }
}

bool kvlClassIsKindOf(const kvlCLASS *a, const kvlCLASS *b) {
  if (!b) return false;
  for (const kvlCLASS *c = a; c; c = c->GetParent())
    if (c == b) return true;
  return false;
}

void kvlClassPtrAssign(kvlCLASS *&slot, kvlCLASS *cls) {
  if (cls) cls->AddRef();
  kvlCLASS *old = slot;
  slot = cls;
  if (old) old->Release();
}

void kvlClassPtrRelease(kvlCLASS *&slot) { kvlClassPtrAssign(slot, nullptr); }

// ---------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------

void kvlCLASS::EnterName(dsSTRID memberName, int32_t index) {
  const uint32_t hash = kvlNameHash(memberName.CStr());
  int32_t low = 0, high = nameTable.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (nameTable[mid].hash < hash) low = mid + 1;
    else high = mid;
  }
  if (low < nameTable.Length() && nameTable[low].hash == hash) return;  // the first member keeps the name
  nameTable.Insert(low, NAME_ENTRY{hash, index});
}

int32_t kvlCLASS::AddMember(const kvlMEMBER &member) {
  const int32_t index = members.Length();
  members.Add(member);
  EnterName(member.name, index);
  return index;
}

void kvlCLASS::AddMembers(const dsARRAY<kvlMEMBER> &records) {
  for (const kvlMEMBER &m : records) AddMember(m);
}

const dsARRAY<kvlATTRIBUTE> &kvlCLASS::GetMemberAttributes(int32_t index) const {
  static const dsARRAY<kvlATTRIBUTE> *none = new dsARRAY<kvlATTRIBUTE>;
  const kvlMEMBER *m = GetMember(index);
  return m ? m->attributes : *none;
}

void kvlCLASS::SetMemberAttributes(int32_t index, const dsARRAY<kvlATTRIBUTE> &list) {
  if (index >= 0 && index < members.Length()) members[index].attributes = list;
}

void kvlCLASS::RunCallHook(kvlCONTEXT *context, kvlFUNC_SIGNATURE *function) {
  if (!function || !(function->flags & kvlFUNC_SIGNATURE::CALL_HOOK)) return;
  kvlCLASS *owner = function->GetOwner();
  if (!owner || !owner->callHook) return;
  const kvlCALL_HOOK hook = owner->callHook;  // the hook may replace itself
  hook(context, function);
}

int32_t kvlCLASS::AddDeclared(const char *memberName, uint8_t kind, void *descriptor) {
  kvlMEMBER m;
  m.name = dsStrIdFromCStr(memberName);
  m.kind = kind;
  m.descriptor = descriptor;
  return AddMember(m);
}

int32_t kvlCLASS::AddScriptFunction(const char *memberName, kvlSCRIPT_FUNCTION **outDesc) {
  kvlSCRIPT_FUNCTION *fn = new kvlSCRIPT_FUNCTION(this);
  fn->SetDecl(new kvlFUNC_DECL(dsStrIdFromCStr(memberName)));
  if (outDesc) *outDesc = fn;
  return AddDeclared(memberName, kvlMEMBER_KIND_SCRIPT_FUNCTION, fn);
}

int32_t kvlCLASS::AddNativeFunction(const char *memberName, uint32_t nameHash, kvlNATIVE_FUNCTION **outDesc) {
  kvlNATIVE_FUNCTION *fn = new kvlNATIVE_FUNCTION(this);
  fn->SetDecl(new kvlFUNC_DECL(dsStrIdFromCStr(memberName)));
  if (outDesc) *outDesc = fn;
  // The caller's hash goes into the name table: a member known only by its
  // hash (a binding test, a declaration read back from a hash) still binds.
  kvlMEMBER m;
  m.name = dsStrIdFromCStr(memberName);
  m.kind = kvlMEMBER_KIND_NATIVE_FUNCTION;
  m.descriptor = fn;
  const int32_t index = members.Length();
  members.Add(m);
  int32_t low = 0, high = nameTable.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (nameTable[mid].hash < nameHash) low = mid + 1;
    else high = mid;
  }
  if (low >= nameTable.Length() || nameTable[low].hash != nameHash) nameTable.Insert(low, NAME_ENTRY{nameHash, index});
  return index;
}

int32_t kvlCLASS::AddEvent(const char *memberName, kvlEVENT **outDesc) {
  kvlEVENT *ev = new kvlEVENT(this);
  ev->SetDecl(new kvlFUNC_DECL(dsStrIdFromCStr(memberName)));
  ev->memberIndex = members.Length();
  events.Add(ev);
  if (outDesc) *outDesc = ev;
  return AddDeclared(memberName, kvlMEMBER_KIND_EVENT, ev);
}

int32_t kvlCLASS::AddNativeVar(const char *memberName, const kvlTYPE_INFO &varType) {
  return AddDeclared(memberName, kvlMEMBER_KIND_NATIVE_VAR, new kvlNATIVE_VAR(varType, this));
}

int32_t kvlCLASS::AddVar(const char *memberName, const kvlTYPE_INFO &varType) {
  const int32_t index = AddDeclared(memberName, kvlMEMBER_KIND_VAR, new kvlSLOT_VAR(varType, this, varSlots.Length()));
  varSlots.Add(index);
  return index;
}

int32_t kvlCLASS::AddConst(const char *memberName, const kvlTYPE_INFO &constType, const kvlVAL &value) {
  return AddDeclared(memberName, kvlMEMBER_KIND_CONST, new kvlCONST(constType, this, value));
}

int32_t kvlCLASS::AddHiddenVar(const char *memberName, const kvlTYPE_INFO &varType) {
  kvlMEMBER m;
  m.name = dsStrIdFromCStr(memberName);
  m.kind = kvlMEMBER_KIND_VAR;
  m.descriptor = new kvlSLOT_VAR(varType, this, varSlots.Length());
  const int32_t index = members.Length();
  members.Add(m);
  varSlots.Add(index);
  return index;
}

void kvlCLASS::SetMemberAt(int32_t index, const kvlMEMBER &member) {
  if (index < 0) return;
  while (members.Length() <= index) members.Add(kvlMEMBER());
  members[index] = member;
  EnterName(member.name, index);
  if (member.kind == kvlMEMBER_KIND_VAR) {
    if (member.descriptor) static_cast<kvlSLOT_VAR *>(member.descriptor)->slot = varSlots.Length();
    varSlots.Add(index);
  }
  if (member.kind == kvlMEMBER_KIND_EVENT && member.descriptor) events.Add(static_cast<kvlEVENT *>(member.descriptor));
}

void kvlCLASS::SetHiddenMemberAt(int32_t index, const kvlMEMBER &member) {
  if (index < 0) return;
  while (members.Length() <= index) members.Add(kvlMEMBER());
  members[index] = member;
  members[index].kind = kvlMEMBER_KIND_VAR;
  if (member.kind == kvlMEMBER_KIND_VAR && member.descriptor)
    static_cast<kvlSLOT_VAR *>(member.descriptor)->slot = varSlots.Length();
  varSlots.Add(index);
}

bool kvlCLASS::ReplaceMemberByName(const kvlMEMBER &member) {
  const int32_t index = FindMemberByName(member.name.CStr());
  if (index < 0 || index >= members.Length()) return false;
  members[index] = member;
  return true;
}

kvlNATIVE_FUNCTION *kvlCLASS::FindOwnNativeFunction(uint32_t nameHash, int32_t *outIndex) const {
  const int32_t index = FindOwnOfKind(nameHash, kvlMEMBER_KIND_NATIVE_FUNCTION);
  if (outIndex) *outIndex = index;
  return index < 0 ? nullptr : static_cast<kvlNATIVE_FUNCTION *>(members[index].descriptor);
}

kvlEVENT *kvlCLASS::FindOwnEvent(uint32_t nameHash, int32_t *outIndex) const {
  const int32_t index = FindOwnOfKind(nameHash, kvlMEMBER_KIND_EVENT);
  if (outIndex) *outIndex = index;
  return index < 0 ? nullptr : static_cast<kvlEVENT *>(members[index].descriptor);
}

kvlNATIVE_VAR *kvlCLASS::FindOwnNativeVar(uint32_t nameHash, int32_t *outIndex) const {
  const int32_t index = FindOwnOfKind(nameHash, kvlMEMBER_KIND_NATIVE_VAR);
  if (outIndex) *outIndex = index;
  return index < 0 ? nullptr : static_cast<kvlNATIVE_VAR *>(members[index].descriptor);
}

kvlVAR_DESC *kvlCLASS::GetSlotVarDesc(int32_t n) const {
  for (const kvlMEMBER &m : members) {
    if (m.kind != kvlMEMBER_KIND_VAR) continue;
    if (n-- == 0) return m.GetVarDesc();
  }
  return nullptr;
}

dsSTRID kvlCLASS::GetSlotVarName(int32_t n) const {
  for (const kvlMEMBER &m : members) {
    if (m.kind != kvlMEMBER_KIND_VAR) continue;
    if (n-- == 0) return m.name;
  }
  return dsSTRID();
}

bool kvlCLASS::Override(int32_t index, uint8_t kind, kvlFUNC_SIGNATURE *function) {
  if (index < 0 || index >= members.Length() || !members[index].IsInherited() || !members[index].GetFunction()) {
    delete function;
    return false;  // only an inherited function can be overridden
  }
  kvlMEMBER &m = members[index];
  function->ShareDecl(m.GetFunction()->GetDecl());
  m.kind = kind;
  m.flags &= ~kvlMEMBER_INHERITED;
  m.descriptor = function;
  return true;
}

bool kvlCLASS::OverrideScriptFunction(int32_t index, kvlSCRIPT_FUNCTION **outDesc) {
  kvlSCRIPT_FUNCTION *fn = new kvlSCRIPT_FUNCTION(this);
  if (!Override(index, kvlMEMBER_KIND_SCRIPT_FUNCTION, fn)) return false;
  if (outDesc) *outDesc = fn;
  return true;
}

bool kvlCLASS::OverrideNativeFunction(int32_t index, kvlNATIVE_FUNCTION **outDesc) {
  kvlNATIVE_FUNCTION *fn = new kvlNATIVE_FUNCTION(this);
  if (!Override(index, kvlMEMBER_KIND_NATIVE_FUNCTION, fn)) return false;
  if (outDesc) *outDesc = fn;
  return true;
}

kvlEVENT_HANDLER *kvlCLASS::AddEventHandler(int32_t eventIndex) {
  if (!IsEvent(eventIndex)) return nullptr;
  kvlEVENT_HANDLER *handler = new kvlEVENT_HANDLER(this, eventIndex);
  handler->ShareDecl(members[eventIndex].GetFunction()->GetDecl());
  eventHandlers.Add(handler);
  return handler;
}

int32_t kvlCLASS::FindEventHandlerPosition(const kvlFUNC_SIGNATURE *function) const {
  for (int32_t i = 0; i < eventHandlers.Length(); ++i)
    if (eventHandlers[i] == function) return i;
  return -1;
}

namespace {
template <typename FN>
FN *NewConstructor(kvlCLASS *owner, kvlCONSTRUCTOR *&record, uint32_t &flags, uint8_t kind) {
  if (flags & kvlCLASS_OWNS_CONSTRUCTOR) {
    delete record->function;
    delete record;
  }
  FN *fn = new FN(owner);
  fn->SetDecl(new kvlFUNC_DECL(owner->GetNameId()));
  record = new kvlCONSTRUCTOR;
  record->kind = kind;
  record->function = fn;
  flags |= kvlCLASS_OWNS_CONSTRUCTOR;
  return fn;
}
}  // namespace

kvlSCRIPT_FUNCTION *kvlCLASS::SetScriptConstructor() {
  return NewConstructor<kvlSCRIPT_FUNCTION>(this, constructor, flags, kvlCONSTRUCTOR::SCRIPT);
}

kvlNATIVE_FUNCTION *kvlCLASS::SetNativeConstructor() {
  return NewConstructor<kvlNATIVE_FUNCTION>(this, constructor, flags, kvlCONSTRUCTOR::NATIVE);
}

void kvlCLASS::SetConstructorThunk(kvlNATIVE_THUNK thunk) {
  if (constructor && constructor->kind == kvlCONSTRUCTOR::NATIVE)
    static_cast<kvlNATIVE_FUNCTION *>(constructor->function)->thunk = thunk;
}

void kvlCLASS::InheritConstructor() {
  if (flags & kvlCLASS_OWNS_CONSTRUCTOR) {
    delete constructor->function;
    delete constructor;
    flags &= ~kvlCLASS_OWNS_CONSTRUCTOR;
  }
  constructor = parent ? parent->constructor : nullptr;
}

kvlSCRIPT_FUNCTION *kvlCLASS::SetInitFunction() {
  delete initFunction;
  initFunction = new kvlSCRIPT_FUNCTION(this);
  initFunction->SetDecl(new kvlFUNC_DECL(dsStrIdFromCStr("__init")));
  return initFunction;
}

void kvlCLASS::SetInitialValue(int32_t memberIndex, const kvlVAL &value) {
  int32_t at = 0;
  while (at < initialValues.Length() && initialValues[at].index < memberIndex) ++at;
  if (at < initialValues.Length() && initialValues[at].index == memberIndex) {
    initialValues[at].value.Assign(value);
    return;
  }
  INITIAL_VALUE entry;
  entry.index = memberIndex;
  entry.value.Assign(value);
  initialValues.Insert(at, entry);
}

int32_t kvlCLASS::FindMemberByHash(uint32_t nameHash) const {
  for (const kvlCLASS *c = this; c; c = c->parent) {
    int32_t low = 0, high = c->nameTable.Length();
    while (low < high) {
      const int32_t mid = (low + high) / 2;
      const uint32_t h = c->nameTable[mid].hash;
      if (h == nameHash) return c->nameTable[mid].index;
      if (h < nameHash) low = mid + 1;
      else high = mid;
    }
  }
  return -1;
}

int32_t kvlCLASS::FindMemberByName(const char *memberName) const { return FindMemberByHash(kvlNameHash(memberName)); }

int32_t kvlCLASS::FindEvent(uint32_t nameHash) const {
  const int32_t index = FindMemberByHash(nameHash);
  return IsEvent(index) ? index : -1;
}

const kvlMEMBER *kvlCLASS::GetMember(int32_t index) const {
  return index >= 0 && index < members.Length() ? &members[index] : nullptr;
}

const char *kvlCLASS::GetMemberName(int32_t index) const {
  const kvlMEMBER *m = GetMember(index);
  return m ? m->name.CStr() : "";
}

const kvlTYPE_INFO &kvlCLASS::GetMemberType(int32_t index) const {
  static const kvlTYPE_INFO *unknown = new kvlTYPE_INFO;
  const kvlMEMBER *m = GetMember(index);
  return m ? kvlMemberGetType(*m) : *unknown;
}

void *kvlCLASS::GetMemberDescriptor(int32_t index) const {
  const kvlMEMBER *m = GetMember(index);
  return m ? m->descriptor : nullptr;
}

namespace {
int32_t KindAt(const kvlMEMBER *m) { return m ? m->kind : -1; }
}  // namespace

bool kvlCLASS::IsMember(int32_t index) const { return KindAt(GetMember(index)) > 0; }
bool kvlCLASS::IsFunction(int32_t index) const {
  const int32_t k = KindAt(GetMember(index));
  return k == kvlMEMBER_KIND_NATIVE_FUNCTION || k == kvlMEMBER_KIND_SCRIPT_FUNCTION;
}
bool kvlCLASS::IsNativeFunction(int32_t index) const { return KindAt(GetMember(index)) == kvlMEMBER_KIND_NATIVE_FUNCTION; }
bool kvlCLASS::IsScriptFunction(int32_t index) const { return KindAt(GetMember(index)) == kvlMEMBER_KIND_SCRIPT_FUNCTION; }
bool kvlCLASS::IsEvent(int32_t index) const { return KindAt(GetMember(index)) == kvlMEMBER_KIND_EVENT; }
bool kvlCLASS::IsVar(int32_t index) const {
  const int32_t k = KindAt(GetMember(index));
  return k == kvlMEMBER_KIND_NATIVE_VAR || k == kvlMEMBER_KIND_VAR;
}
bool kvlCLASS::IsSlotVar(int32_t index) const { return KindAt(GetMember(index)) == kvlMEMBER_KIND_VAR; }
bool kvlCLASS::IsConst(int32_t index) const { return KindAt(GetMember(index)) == kvlMEMBER_KIND_CONST; }

void kvlCLASS::GetInitialValue(int32_t memberIndex, kvlVAL &out) const {
  if (parent && memberIndex < parent->members.Length()) {
    parent->GetInitialValue(memberIndex, out);
    return;
  }
  for (const INITIAL_VALUE &iv : initialValues) {
    if (iv.index == memberIndex) {
      out.Assign(iv.value);
      return;
    }
  }
  GetMemberType(memberIndex).MakeDefaultValue(out);
}

// ---------------------------------------------------------------------------
// Class-wide passes
// ---------------------------------------------------------------------------

void kvlCLASS::Resolve() {
  if (initFunction) initFunction->Resolve(system);
  if (constructor && constructor->function) constructor->function->Resolve(system);
  for (kvlEVENT_HANDLER *h : eventHandlers) h->Resolve(system);
  for (kvlMEMBER &m : members) {
    if (kvlFUNC_SIGNATURE *fn = m.GetFunction()) fn->Resolve(system);
    else if (kvlVAR_DESC *var = m.GetVarDesc()) var->type.Resolve(system);
  }
  type.Resolve(system);
}

void kvlCLASS::Compact() {
  if (flags & kvlCLASS_COMPACTED) return;
  flags |= kvlCLASS_COMPACTED;
  // The tables stop growing once a class is complete: trim them to their counts.
  nameTable.Realloc(nameTable.Length(), dsARRAY<NAME_ENTRY>::kElemInfo);
  members.Realloc(members.Length(), dsARRAY<kvlMEMBER>::kElemInfo);
}

void kvlCLASS::Finalize() {
  Resolve();
  if (flags & kvlCLASS_FINALIZED) return;
  Compact();
  flags |= kvlCLASS_FINALIZED;
  handlerTable.Collect(*this);
}

// ---------------------------------------------------------------------------
// Event handler table
// ---------------------------------------------------------------------------

void kvlEVENT_HANDLER_TABLE::Clear() {
  for (ENTRY &e : entries) delete e.list;
  entries.Free();
}

int32_t kvlEVENT_HANDLER_TABLE::IndexOf(int32_t eventIndex) const {
  int32_t low = 0, high = entries.Length();
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (entries[mid].eventIndex == eventIndex) return mid;
    if (entries[mid].eventIndex < eventIndex) low = mid + 1;
    else high = mid;
  }
  return -1;
}

const kvlEVENT_HANDLER_TABLE::LIST *kvlEVENT_HANDLER_TABLE::Find(int32_t eventIndex) const {
  const int32_t at = IndexOf(eventIndex);
  return at < 0 ? nullptr : entries[at].list;
}

void kvlEVENT_HANDLER_TABLE::Add(kvlEVENT *event, kvlEVENT_HANDLER *handler) {
  const int32_t key = event->memberIndex;
  int32_t at = 0;
  while (at < entries.Length() && entries[at].eventIndex < key) ++at;
  if (at == entries.Length() || entries[at].eventIndex != key) {
    LIST *list = new LIST;
    list->event = event;
    entries.Insert(at, ENTRY{key, list});
  }
  entries[at].list->handlers.Add(handler);
}

void kvlEVENT_HANDLER_TABLE::CollectInherited(kvlEVENT *event, const kvlCLASS *cls) {
  if (!cls) return;
  CollectInherited(event, cls->GetParent());
  for (int32_t i = 0; i < cls->GetEventHandlerCount(); ++i) {
    kvlEVENT_HANDLER *h = cls->GetEventHandlerAt(i);
    if (h->eventIndex == event->memberIndex) Add(event, h);
  }
}

void kvlEVENT_HANDLER_TABLE::Collect(const kvlCLASS &owner) {
  Clear();
  for (const kvlCLASS *p = &owner; p; p = p->GetParent()) {
    for (int32_t e = 0; e < p->GetEventCount(); ++e) {
      kvlEVENT *event = p->GetEventAt(e);
      CollectInherited(event, owner.GetParent());
      for (int32_t i = 0; i < owner.GetEventHandlerCount(); ++i) {
        kvlEVENT_HANDLER *h = owner.GetEventHandlerAt(i);
        if (h->eventIndex == event->memberIndex) Add(event, h);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Member access on objects
// ---------------------------------------------------------------------------

bool kvlCLASS::GetVar(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, kvlVAL &out) {
  const kvlMEMBER *m = GetMember(index);
  if (!m) return kvlReportRuntimeErrorF("index %i is not in range for class '%s'", index, GetName());
  kvlVAR_DESC *var = m->GetVarDesc();
  if (!var) return kvlReportRuntimeErrorF("element '%s.%s' is not a var or const", GetName(), m->name.CStr());
  return var->Get(context, object, index, out);
}


bool kvlCLASS::SetVar(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, const kvlVAL &value) {
  const kvlMEMBER *m = GetMember(index);
  if (!m) return kvlReportRuntimeErrorF("index %i is not in range for class '%s'", index, GetName());
  if (m->kind != kvlMEMBER_KIND_NATIVE_VAR && m->kind != kvlMEMBER_KIND_VAR)
    return kvlReportRuntimeErrorF("element '%s.%s' is not a var", GetName(), m->name.CStr());
  kvlVAR_DESC *var = m->GetVarDesc();
  const kvlTYPE_INFO valueType = kvlTypeOfValue(value);
  // An enum variable also takes what converts implicitly the other way (an int).
  const bool accepted =
      kvlTypeIsImplicitlyConvertible(var->type, valueType) ||
      (var->type.GetKind() == kvlTYPE_ENUM && kvlTypeIsImplicitlyConvertible(valueType, var->type));
  if (!accepted)
    return kvlReportRuntimeErrorF("can't convert value of type '%s' to '%s'", valueType.ToString().CStr(),
                                  var->type.ToString().CStr());
  if (kvlTypeNeedsConversion(var->type, valueType)) {
    // The table only asks for conversions that succeed (int into float, null
    // into string), so the converters' answers are not consulted.
    kvlVAL converted(value);
    if (converted.GetTag() == kvlVAL_OBJECT) converted.ConvertObjectTo(context, var->type);
    else converted.ConvertScalarTo(context, converted.GetTag(), var->type);
    return var->SetMoved(context, object, index, converted);
  }
  return var->Set(context, object, index, value);
}

bool kvlCLASS::CallFunction(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, int32_t argc, const kvlVAL *args,
                            kvlVAL *result) {
  const kvlMEMBER *m = GetMember(index);
  if (!m || (m->kind != kvlMEMBER_KIND_NATIVE_FUNCTION && m->kind != kvlMEMBER_KIND_SCRIPT_FUNCTION &&
             m->kind != kvlMEMBER_KIND_EVENT))
    return kvlReportRuntimeErrorF("index %i is not in range for class '%s'", index, GetName());
  kvlFUNC_SIGNATURE *fn = m->GetFunction();
  if (!context && system) context = system->GetCurrentContext();
  if (!context) return kvlReportRuntimeErrorF("'%s.%s' : no script context to call in", GetName(), m->name.CStr());

  kvlVAL *oldTop = context->GetTop();
  if (argc < 0 || context->ReserveOrRaise(argc + 2)) return true;
  kvlVAL *frame = context->GetTop();
  frame[0].SetObj(object);
  for (int32_t i = 0; i < argc; ++i) frame[1 + i].Assign(args[i]);
  frame[argc + 1].SetNullObj();
  // Engine callers are not checked by the compiler: the arguments of script
  // code are prepared (defaults, counts, conversions) before the call, since
  // its body addresses every declared parameter. Natives check the count
  // they are handed themselves.
  bool failed = m->kind == kvlMEMBER_KIND_SCRIPT_FUNCTION && context->PrepareArguments(fn, argc);
  kvlVAL *callTop = context->GetTop();
  if (!failed && m->kind == kvlMEMBER_KIND_EVENT) {
    // Natives raise events the way script code does: the class's handlers,
    // then the subscribed delegates.
    failed = kvlFireEvent(context, index, argc);
  } else if (!failed) {
    RunCallHook(context, fn);
    failed = context->CallFunction(fn, argc);
  }
  if (!failed && result) result->Assign(callTop[argc + 1]);
  context->ReleaseTo(oldTop);
  return failed;
}

// ---------------------------------------------------------------------------
// Object creation steps
// ---------------------------------------------------------------------------

bool kvlCLASS::RunCreateHook(kvlOBJECT *object) const {
  for (const kvlCLASS *c = this; c; c = c->parent)
    if (c->hookCreate) return c->hookCreate(object);
  return false;
}

bool kvlCLASS::InitObject(kvlCONTEXT *context, kvlOBJECT *object) const {
  for (int32_t s = 0; s < varSlots.Length(); ++s) {
    const int32_t index = varSlots[s];
    kvlVAR_DESC *var = members[index].GetVarDesc();
    if (!var) continue;
    kvlVAL def;
    var->type.MakeDefaultValue(def);
    if (var->SetMoved(context, object, index, def)) return true;
  }
  // Root first, so a derived class's initial values land last.
  dsARRAY<const kvlCLASS *> chain;
  for (const kvlCLASS *c = this; c; c = c->parent) chain.Add(c);
  for (int32_t i = chain.Length() - 1; i >= 0; --i) {
    for (const INITIAL_VALUE &iv : chain[i]->initialValues) {
      kvlVAR_DESC *var = members[iv.index].GetVarDesc();
      if (var && var->Set(context, object, iv.index, iv.value)) return true;
    }
    if (chain[i]->initFunction && RunInitFunction(context, chain[i]->initFunction, object)) return true;
  }
  return false;
}

void kvlCLASS::RunNativeCreateHooks(kvlOBJECT *object, bool runNativeHook) const {
  if (runNativeHook) {
    for (const kvlCLASS *c = this; c; c = c->parent) {
      if (c->hookNativeCreate) {
        c->hookNativeCreate(object);
        break;
      }
    }
  }
  for (const kvlCLASS *c = this; c; c = c->parent) {
    if (c->createdListeners.IsEmpty()) continue;
    for (const kvlOBJECT_LISTENER &l : c->createdListeners) l(object);
    break;
  }
}

bool kvlCLASS::SetDefaultDescIfNone(const kvlCREATE_HOOK &apply) {
  if (!defaultDesc.IsEmpty()) return false;
  defaultDesc = apply;
  return true;
}

bool kvlCLASS::RunDefaultDesc(kvlOBJECT *object) const {
  for (const kvlCLASS *c = this; c; c = c->parent) {
    if (c->defaultDesc.IsEmpty()) continue;
    // A copy: applying may replace the class's callable.
    const kvlCREATE_HOOK apply = c->defaultDesc;
    return apply(object);
  }
  return false;
}

void kvlCLASS::RunBrandReloadHook(kvlOBJECT *object, dsDESC *desc) const {
  for (const kvlCLASS *c = this; c; c = c->parent) {
    if (c->brandReloadHook.IsEmpty()) continue;
    const kvlBRAND_RELOAD_HOOK hook = c->brandReloadHook;
    hook(object, desc);
    return;
  }
}

void kvlCLASS::ClearDescCallables() {
  defaultDesc.Reset();
  descHook.Reset();
  brandReloadHook.Reset();
}

void kvlCLASS::NotifyDisposed(kvlOBJECT *object) const {
  for (const kvlCLASS *c = this; c; c = c->parent) {
    if (c->disposeListeners.IsEmpty()) continue;
    for (const kvlOBJECT_LISTENER &l : c->disposeListeners) l(object);
    break;
  }
}

// ---------------------------------------------------------------------------
// Object block layout
// ---------------------------------------------------------------------------

namespace {
constexpr uint32_t kHeaderSize = 64;
uint32_t RoundUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
}  // namespace

uint32_t kvlCLASS::GetInstanceAlign() const {
  const uint32_t a = CallAlignHook();
  return hookAlign && a >= 8 ? a : 8;
}

uint32_t kvlCLASS::GetHostOffset() const {
  const uint32_t a = CallAlignHook();
  return a ? RoundUp(kHeaderSize, a) : kHeaderSize;
}

uint32_t kvlCLASS::GetVarOffset() const {
  const uint32_t t = GetHostOffset() + CallSizeHook();
  return varSlots.IsEmpty() ? t : RoundUp(t, 8);
}

uint32_t kvlCLASS::GetInstanceSize() const {
  return GetVarOffset() + uint32_t(varSlots.Length()) * uint32_t(sizeof(kvlVAL));
}
