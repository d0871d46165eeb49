// Script objects: the header, reference counting, member access by index
// and name hash, disposal and teardown, and the reference helpers.
#include "kvl/runtime/kvl_object.h"

#include <new>

#include "common/ap/log/ap_log.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_builtin_object.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"

static_assert(sizeof(kvlOBJECT) == 64, "the object header is 64 bytes: host and slot offsets are laid out from it");

// ---------------------------------------------------------------------------
// The header
// ---------------------------------------------------------------------------

void kvlOBJECT::Init(kvlCLASS *objectClass, uint32_t hostOffsetBytes, uint32_t varOffsetBytes) {
  weakAnchor = nullptr;
  refcount = 1;
  flags = objectClass->GetInstanceFlags();
  hostOffset = uint16_t(hostOffsetBytes);
  varOffset = objectClass->GetSlotCount() ? varOffsetBytes : 0;
  cls = objectClass;
  cls->AddRef();
  ::new (static_cast<void *>(&elementType)) kvlTYPE_REF();
  spare[0] = spare[1] = 0;
  for (int32_t s = 0; s < objectClass->GetSlotCount(); ++s) ::new (static_cast<void *>(GetSlot(s))) kvlVAL();
}

void kvlOBJECT::Release() {
  if (--refcount == 0) kvlObjectOnLastRelease(this);
}

uint16_t kvlOBJECT::ChangeFlags(uint16_t bits, bool set) {
  const uint16_t old = flags;
  if (set) {
    flags = uint16_t(flags | bits);
    return flags;
  }
  flags = uint16_t(flags & ~bits);
  return old;
}

kvlNATIVE_HOST *kvlOBJECT::GetHost() {
  if (!(flags & kvlOBJ_HAS_HOST) || (flags & kvlOBJ_DISPOSED)) return nullptr;
  return static_cast<kvlNATIVE_HOST *>(GetHostBlock());
}

kvlVAL *kvlOBJECT::GetSlot(int32_t slot) {
  if (varOffset == 0 || slot < 0 || slot >= GetSlotCount()) return nullptr;
  return reinterpret_cast<kvlVAL *>(reinterpret_cast<unsigned char *>(this) + varOffset) + slot;
}

int32_t kvlOBJECT::GetSlotCount() const { return varOffset ? cls->GetSlotCount() : 0; }

void kvlOBJECT::SetElementType(const kvlTYPE_INFO &type) { elementType = kvlTYPE_REF::Create(type); }

void kvlOBJECT::SetElementType(const kvlTYPE_REF &type) { elementType = type; }

dsSTRING kvlOBJECT::GetTypeName() const {
  dsSTRING out(cls->GetName());
  if ((cls->GetFlags() & kvlCLASS_GENERIC) && elementType.Get()) {
    out += '<';
    elementType.Get()->AppendTo(out);
    out += '>';
  }
  return out;
}

bool kvlOBJECT::ToString(dsSTRING &out) {
  const int32_t index = kvlObjectToStringIndex();
  if (!cls->IsFunction(index)) {
    out = GetTypeName();  // a class outside any started system has no ToString member
    return false;
  }
  kvlVAL result;
  if (CallFunction(index, 0, nullptr, &result)) return true;
  if (result.GetTag() == kvlVAL_STRING) out = result.GetString();
  else out.Clear();
  return false;
}

// ---------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------

namespace {

// A lookup by hash failed: the name is unknown, so the hash stands for it.
// Logged and made pending as code 3; no error callback.
bool ReportLookupFailure(const char *format, uint32_t nameHash, const kvlCLASS *cls) {
  const dsSTRING hashText = dsSTRING::Format("0x%08x", nameHash);
  const dsSTRING text = dsSTRING::Format(format, hashText.CStr(), cls->GetName());
  apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s", text.CStr());
  kvlSetNativeError(kvlMakeError(kvlERROR_MEMBER_NOT_FOUND, text.CStr()));
  return true;
}

kvlCONTEXT *CurrentContext(const kvlCLASS *cls) {
  kvlSYSTEM *system = cls->GetSystem();
  return system ? system->GetCurrentContext() : nullptr;
}

}  // namespace

bool kvlOBJECT::GetVar(int32_t index, kvlVAL &out) { return cls->GetVar(CurrentContext(cls), this, index, out); }

bool kvlOBJECT::GetVarByHash(uint32_t nameHash, kvlVAL &out) {
  const int32_t index = cls->FindMemberByHash(nameHash);
  if (index < 0) return ReportLookupFailure("var '%s' not found in class '%s'", nameHash, cls);
  return GetVar(index, out);
}

bool kvlOBJECT::SetVar(int32_t index, const kvlVAL &value) {
  return cls->SetVar(CurrentContext(cls), this, index, value);
}

bool kvlOBJECT::SetVarByHash(uint32_t nameHash, const kvlVAL &value) {
  const int32_t index = cls->FindMemberByHash(nameHash);
  if (index < 0) return ReportLookupFailure("var '%s' not found in class '%s'", nameHash, cls);
  return SetVar(index, value);
}

int32_t kvlOBJECT::FindFunctionByHash(uint32_t nameHash) const {
  const int32_t index = cls->FindMemberByHash(nameHash);
  return cls->IsFunction(index) ? index : -1;
}

bool kvlOBJECT::CallFunction(int32_t index, int32_t argc, const kvlVAL *args, kvlVAL *result) {
  return cls->CallFunction(CurrentContext(cls), this, index, argc, args, result);
}

bool kvlOBJECT::CallFunctionByHash(uint32_t nameHash, int32_t argc, const kvlVAL *args, kvlVAL *result) {
  const int32_t index = FindFunctionByHash(nameHash);
  if (index < 0) return ReportLookupFailure("function '%s' not found in class '%s'", nameHash, cls);
  return CallFunction(index, argc, args, result);
}

bool kvlOBJECT::GetObjVar(int32_t index, kvlOBJ_REF &out) {
  kvlVAL value;
  if (GetVar(index, value)) return true;
  if (value.GetTag() != kvlVAL_OBJECT) {
    const char *name = cls->GetMemberName(index);
    return kvlReportRuntimeErrorF("var '%s' is not an object", name ? name : "");
  }
  out = value.GetObjRef();
  return false;
}

bool kvlOBJECT::GetObjVarByHash(uint32_t nameHash, kvlOBJ_REF &out) {
  const int32_t index = cls->FindMemberByHash(nameHash);
  if (index < 0) return ReportLookupFailure("var '%s' not found in class '%s'", nameHash, cls);
  return GetObjVar(index, out);
}

bool kvlOBJECT::SetVarMove(int32_t index, kvlVAL &value) {
  return cls->SetVarMove(CurrentContext(cls), this, index, value);
}

bool kvlOBJECT::SetVarMoveByHash(uint32_t nameHash, kvlVAL &value) {
  const int32_t index = cls->FindMemberByHash(nameHash);
  if (index < 0) return ReportLookupFailure("var '%s' not found in class '%s'", nameHash, cls);
  return SetVarMove(index, value);
}

bool kvlOBJECT::CallFunctionOfClass(kvlCLASS *implementer, int32_t index, int32_t argc, const kvlVAL *args,
                                    kvlVAL *result) {
  kvlCLASS *c = implementer ? implementer : cls;
  return c->CallFunction(CurrentContext(c), this, index, argc, args, result);
}

bool kvlOBJECT::RaiseEvent(int32_t eventIndex, int32_t argc, const kvlVAL *args) {
  return cls->RaiseEventPop(this, eventIndex, argc, args);
}

bool kvlOBJECT::Construct(int32_t argc, const kvlVAL *args) { return cls->Construct(this, argc, args); }

int32_t kvlOBJECT::FindEvent(uint32_t nameHash) const { return cls->FindEvent(nameHash); }

int32_t kvlOBJECT::HeapSize() const {
  int32_t bytes = elementType.Get() ? elementType.Get()->MemorySize() : 0;
  if (flags & kvlOBJ_DISPOSED) return bytes;
  kvlOBJECT *self = const_cast<kvlOBJECT *>(this);
  if (const kvlNATIVE_HOST *host = self->GetHost()) bytes += host->GetExtraMemory();
  const int32_t slots = GetSlotCount();
  for (int32_t s = 0; s < slots; ++s) bytes += self->GetSlot(s)->MemorySize();
  return bytes;
}

// ---------------------------------------------------------------------------
// Disposal and teardown
// ---------------------------------------------------------------------------

void kvlOBJECT::Dispose(bool explicitCall) {
  if (flags & (kvlOBJ_DISPOSED | kvlOBJ_DISPOSING)) return;
  flags = uint16_t(flags | kvlOBJ_DISPOSING);
  kvlSYSTEM *system = cls->GetSystem();
  if (!explicitCall) {
    // A class with its own Dispose expects it to run; dropping the object
    // without calling it skips that work, which is reported (the disposal
    // itself goes on).
    const kvlMEMBER *dispose = cls->GetMember(kvlObjectDisposeIndex());
    const bool isObjectClass = system ? cls == system->GetObjectClass() : !cls->GetParent();
    if (dispose && !dispose->IsInherited() && !isObjectClass)
      kvlReportRuntimeErrorF(
          "object.Dispose was overriden in class '%s' and must be explicitly called before object destroy",
          cls->GetName());
  } else if (flags & kvlOBJ_NO_EXPLICIT_DISPOSE) {
    kvlReportRuntimeErrorF("Can't explicitly dispose object of class '%s'", cls->GetName());
  }
  if ((flags & kvlOBJ_TELL_DISPOSED) && system) system->NotifyObjectDisposed(this);
  if (flags & kvlOBJ_HAS_HOST) {
    static_cast<kvlNATIVE_HOST *>(GetHostBlock())->~kvlNATIVE_HOST();
    flags = uint16_t(flags & ~kvlOBJ_HAS_HOST);
  }
  const int32_t slots = GetSlotCount();
  for (int32_t s = 0; s < slots; ++s) GetSlot(s)->Release();
  varOffset = 0;
  cls->NotifyDisposed(this);
  flags = uint16_t((flags & ~kvlOBJ_DISPOSING) | kvlOBJ_DISPOSED);
}

void kvlOBJECT::Teardown() {
  if (!(flags & kvlOBJ_DISPOSED) && !(cls->GetFlags() & kvlCLASS_GLOBAL)) Dispose(false);
  // Objects of __global skip the dispose step; their slots still go.
  const int32_t slots = GetSlotCount();
  for (int32_t s = 0; s < slots; ++s) GetSlot(s)->~kvlVAL();
  varOffset = 0;
  if (flags & kvlOBJ_HAS_HOST) {
    static_cast<kvlNATIVE_HOST *>(GetHostBlock())->~kvlNATIVE_HOST();
    flags = uint16_t(flags & ~kvlOBJ_HAS_HOST);
  }
  elementType.~kvlTYPE_REF();
  dsWeakRefObjectDied(weakAnchor);
  kvlCLASS *c = cls;
  cls = nullptr;
  c->Release();
}

// ---------------------------------------------------------------------------
// References
// ---------------------------------------------------------------------------

kvlOBJ_REF kvlObjRefMake(kvlOBJECT *object) {
  if (object) object->AddRef();
  return kvlOBJ_REF::Adopt(object);
}

kvlCLASS *kvlObjRefGetClass(const kvlOBJ_REF &ref) { return ref.IsNull() ? nullptr : ref->GetClass(); }

kvlNATIVE_HOST *kvlObjRefNativePart(const kvlOBJ_REF &ref) { return ref.IsNull() ? nullptr : ref->GetHost(); }

const kvlTYPE_REF &kvlObjRefGetElementType(const kvlOBJ_REF &ref) {
  static const kvlTYPE_REF none;
  return ref.IsNull() ? none : ref->GetElementType();
}

bool kvlObjRefToString(const kvlOBJ_REF &ref, dsSTRING &out) {
  if (ref.IsDead()) {
    out = "null";
    return false;
  }
  return ref->ToString(out);
}

void kvlObjectOnLastRelease(kvlOBJECT *object) {
  if (object->TestFlags(kvlOBJ_DISPOSING)) return;
  kvlSYSTEM *system = object->GetClass()->GetSystem();
  if (system) {
    system->DestroyObject(object);
    return;
  }
  // A class outside any system (a test's class) frees its objects itself.
  kvlSYSTEM::FreeOrphanObject(object);
}

bool kvlObjRefCallFunction(const kvlOBJ_REF &ref, int32_t index, int32_t argc, const kvlVAL *args, kvlVAL *result) {
  if (ref.IsNull()) return false;
  return ref->CallFunction(index, argc, args, result);
}

bool kvlObjRefGetVar(const kvlOBJ_REF &ref, int32_t index, kvlVAL &out) {
  if (ref.IsNull()) return false;
  return ref->GetVar(index, out);
}

bool kvlObjRefSetVar(const kvlOBJ_REF &ref, int32_t index, const kvlVAL &value) {
  if (ref.IsNull()) return false;
  return ref->SetVar(index, value);
}

bool kvlObjRefRunCreateHooks(const kvlOBJ_REF &ref, bool runNativeHook) {
  if (!ref.IsNull()) ref->GetClass()->RunNativeCreateHooks(ref.Get(), runNativeHook);
  return false;
}

bool kvlObjRefGetVarByHash(const kvlOBJ_REF &ref, uint32_t nameHash, kvlVAL &out) {
  return !ref.IsNull() && ref->GetVarByHash(nameHash, out);
}

bool kvlObjRefSetVarByHash(const kvlOBJ_REF &ref, uint32_t nameHash, const kvlVAL &value) {
  return !ref.IsNull() && ref->SetVarByHash(nameHash, value);
}

bool kvlObjRefGetObjVar(const kvlOBJ_REF &ref, int32_t index, kvlOBJ_REF &out) {
  return !ref.IsNull() && ref->GetObjVar(index, out);
}

bool kvlObjRefGetObjVarByHash(const kvlOBJ_REF &ref, uint32_t nameHash, kvlOBJ_REF &out) {
  return !ref.IsNull() && ref->GetObjVarByHash(nameHash, out);
}

bool kvlObjRefCallFunctionByHash(const kvlOBJ_REF &ref, uint32_t nameHash, int32_t argc, const kvlVAL *args,
                                 kvlVAL *result) {
  return !ref.IsNull() && ref->CallFunctionByHash(nameHash, argc, args, result);
}

bool kvlObjRefRaiseEvent(const kvlOBJ_REF &ref, int32_t eventIndex, int32_t argc, const kvlVAL *args) {
  return !ref.IsNull() && ref->RaiseEvent(eventIndex, argc, args);
}

bool kvlObjRefConstruct(const kvlOBJ_REF &ref, int32_t argc, const kvlVAL *args) {
  return !ref.IsNull() && ref->Construct(argc, args);
}

bool kvlObjectCallDispose(const kvlOBJ_REF &ref) {
  return !ref.IsNull() && ref->CallFunction(kvlObjectDisposeIndex(), 0, nullptr);
}

uint16_t kvlObjRefGetFlags(const kvlOBJ_REF &ref) { return ref.IsNull() ? 0 : ref->GetFlags(); }

uint16_t kvlObjRefChangeFlags(const kvlOBJ_REF &ref, uint16_t bits, bool set) {
  return ref.IsNull() ? 0 : ref->ChangeFlags(bits, set);
}

bool kvlObjRefTestFlags(const kvlOBJ_REF &ref, uint16_t bits) { return !ref.IsNull() && ref->TestFlags(bits); }
