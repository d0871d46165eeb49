// Type descriptors: the type reference pool, kvlTYPE_REF, kvlTYPE_INFO's
// constructors, resolution, comparison, text and default values, and
// kvlSIGNATURE.
#include "kvl/runtime/kvl_type_info.h"

#include <atomic>

#include "common/ap/log/ap_log.h"
#include "common/ap/threads/ap_sync.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_type_compat.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"
#include "common/ds/ds_name_hash.h"

// ---------------------------------------------------------------------------
// The type reference pool
// ---------------------------------------------------------------------------

namespace {

/*
  The process-wide pool of descriptor counts: slots linked into a used list,
  freed slots kept on a free list. Taking and returning slots is locked.

  The counts are atomic: engine threads allocate script objects, and an
  object's generic type is a type reference that their copies and releases
  count from whichever thread holds it. For the same reason slots never move:
  they live in fixed blocks reached through a table of block pointers that is
  sized once, so a count may be changed without the lock while another
  thread takes a slot and a new block appears.
*/
struct TYPE_REF_POOL {
  struct SLOT {
    int32_t prev;
    int32_t next;
    std::atomic<int32_t> count;
  };
  static constexpr int32_t kBlockShift = 12;
  static constexpr int32_t kBlockSize = 1 << kBlockShift;  // slots per block
  static constexpr int32_t kMaxBlocks = 16384;             // 64M live type references at most

  std::atomic<SLOT *> blocks[kMaxBlocks] = {};
  int32_t slotCount = 0;  // slots handed out so far (used or free)
  int32_t usedHead = -1;
  int32_t usedTail = -1;
  int32_t freeHead = -1;
  osCRITICAL_SECTION lock;

  TYPE_REF_POOL() { osInitCriticalSection(&lock); }

  // Valid for every index AllocSlot has returned.
  SLOT &At(int32_t index) {
    return blocks[index >> kBlockShift].load(std::memory_order_acquire)[index & (kBlockSize - 1)];
  }

  // -1 when the pool is exhausted.
  int32_t AllocSlot(int32_t initialCount) {
    osEnterCriticalSection(&lock);
    int32_t index;
    if (freeHead >= 0) {
      index = freeHead;
      freeHead = At(index).next;
    } else {
      const int32_t block = slotCount >> kBlockShift;
      if (block >= kMaxBlocks) {
        osLeaveCriticalSection(&lock);
        return -1;
      }
      if (!blocks[block].load(std::memory_order_relaxed))
        blocks[block].store(new SLOT[kBlockSize](), std::memory_order_release);
      index = slotCount++;
    }
    SLOT &s = At(index);
    s.count.store(initialCount, std::memory_order_relaxed);
    s.prev = usedTail;
    s.next = -1;
    if (usedTail >= 0) At(usedTail).next = index;
    else usedHead = index;
    usedTail = index;
    osLeaveCriticalSection(&lock);
    return index;
  }

  void FreeSlot(int32_t index) {
    osEnterCriticalSection(&lock);
    SLOT &s = At(index);
    if (s.prev >= 0) At(s.prev).next = s.next;
    else usedHead = s.next;
    if (s.next >= 0) At(s.next).prev = s.prev;
    else usedTail = s.prev;
    s.prev = -1;
    s.next = freeHead;
    freeHead = index;
    osLeaveCriticalSection(&lock);
  }
};

// Never destroyed: type references may be released from static destructors.
TYPE_REF_POOL &Pool() {
  static TYPE_REF_POOL *pool = new TYPE_REF_POOL;
  return *pool;
}

}  // namespace

// ---------------------------------------------------------------------------
// kvlTYPE_REF
// ---------------------------------------------------------------------------

kvlTYPE_REF::kvlTYPE_REF(const kvlTYPE_REF &other) : info_(other.info_), slot_(other.slot_) {
  if (info_) Pool().At(slot_).count.fetch_add(1, std::memory_order_relaxed);
}

kvlTYPE_REF &kvlTYPE_REF::operator=(const kvlTYPE_REF &other) {
  if (other.info_) Pool().At(other.slot_).count.fetch_add(1, std::memory_order_relaxed);
  kvlTYPE_REF old;
  old.info_ = info_;
  old.slot_ = slot_;
  info_ = other.info_;
  slot_ = other.slot_;
  return *this;  // old releases the previous target
}

kvlTYPE_REF kvlTYPE_REF::Create(const kvlTYPE_INFO &type) {
  kvlTYPE_REF ref;
  const int32_t slot = Pool().AllocSlot(1);
  if (slot < 0) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", "type reference pool exhausted: the type is left empty");
    return ref;
  }
  ref.info_ = new kvlTYPE_INFO(type);
  ref.slot_ = slot;
  return ref;
}

void kvlTYPE_REF::Release() {
  kvlTYPE_INFO *info = info_;
  const int32_t slot = slot_;
  info_ = nullptr;
  slot_ = 0;
  if (!info) return;
  TYPE_REF_POOL &pool = Pool();
  // acq_rel: the thread that frees the descriptor sees every other holder's
  // use of it finished.
  if (pool.At(slot).count.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
  pool.FreeSlot(slot);
  info->Destroy();
  delete info;
}

int32_t kvlTYPE_REF::GetCount() const {
  return info_ ? Pool().At(slot_).count.load(std::memory_order_relaxed) : 0;
}

void kvlTYPE_REF::Resolve(kvlSYSTEM *system) const {
  if (info_) info_->Resolve(system);
}

void kvlTYPE_REF::Relink(const kvlRELINK_MAP &map) const {
  if (info_) info_->Relink(map);
}

// ---------------------------------------------------------------------------
// kvlCLASS_HANDLE
// ---------------------------------------------------------------------------

kvlCLASS_HANDLE kvlCLASS_HANDLE::FromClass(kvlCLASS *cls) {
  kvlCLASS_HANDLE h;
  if (cls) {
    h.runtime = cls;
    h.kind = RUNTIME;
  }
  return h;
}

kvlCLASS_HANDLE kvlCLASS_HANDLE::FromDeclaration(kvlCLASS_RECORD *decl) {
  kvlCLASS_HANDLE h;
  if (decl) {
    h.declaration = decl;
    h.kind = DECLARATION;
  }
  return h;
}

kvlCLASS_HANDLE kvlCLASS_HANDLE::FromModuleRecord(kvlCLASS_RECORD *rec) {
  kvlCLASS_HANDLE h;
  if (rec) {
    h.record = rec;
    h.kind = MODULE_RECORD;
  }
  return h;
}

const kvlCLASS_RECORD *kvlCLASS_HANDLE::Record() const {
  return kind == DECLARATION ? declaration : kind == MODULE_RECORD ? record : nullptr;
}

dsSTRID kvlCLASS_HANDLE::GetName() const {
  if (const kvlCLASS_RECORD *r = Record()) return r->GetRecordName();
  return kind == RUNTIME && runtime ? runtime->GetNameId() : dsSTRID();
}

dsSTRID kvlCLASS_HANDLE::GetModuleName() const {
  if (const kvlCLASS_RECORD *r = Record()) return r->GetRecordModuleName();
  return kind == RUNTIME && runtime ? runtime->GetModuleName() : dsSTRID();
}

kvlCLASS *kvlCLASS_HANDLE::GetRuntimeClass() const {
  if (const kvlCLASS_RECORD *r = Record()) return r->GetRecordRuntimeClass();
  return kind == RUNTIME ? runtime : nullptr;
}

kvlCLASS_HANDLE kvlCLASS_HANDLE::GetParent() const {
  if (const kvlCLASS_RECORD *r = Record()) return r->GetRecordParent();
  return kind == RUNTIME && runtime ? FromClass(runtime->GetParent()) : kvlCLASS_HANDLE();
}

uint32_t kvlCLASS_HANDLE::GetClassFlags() const {
  if (const kvlCLASS_RECORD *r = Record()) return r->GetRecordClassFlags();
  return kind == RUNTIME && runtime ? runtime->GetFlags() : 0;
}

bool kvlCLASS_HANDLE::IsEnum() const { return (GetClassFlags() & kvlCLASS_ENUM) != 0; }
bool kvlCLASS_HANDLE::IsGeneric() const { return (GetClassFlags() & kvlCLASS_GENERIC) != 0; }
bool kvlCLASS_HANDLE::IsNative() const { return (GetClassFlags() & kvlCLASS_NATIVE) != 0; }
bool kvlCLASS_HANDLE::IsAbstract() const { return (GetClassFlags() & kvlCLASS_ABSTRACT) != 0; }
bool kvlCLASS_HANDLE::IsDeprecated() const { return (GetClassFlags() & kvlCLASS_DEPRECATED) != 0; }
bool kvlCLASS_HANDLE::IsGlobal() const {
  const kvlCLASS *c = GetRuntimeClass();
  return c && (c->GetFlags() & kvlCLASS_GLOBAL);
}

namespace {

// One step of the derivation walk and of handle equality.
bool SameClass(const kvlCLASS_HANDLE &a, const kvlCLASS_HANDLE &b) {
  if (a.kind == b.kind && a.kind == kvlCLASS_HANDLE::DECLARATION) return a.declaration == b.declaration;
  if (a.kind == b.kind && a.kind == kvlCLASS_HANDLE::MODULE_RECORD) return a.record == b.record;
  const kvlCLASS *ra = a.GetRuntimeClass();
  return ra && ra == b.GetRuntimeClass();
}

}  // namespace

bool kvlCLASS_HANDLE::DerivesFrom(const kvlCLASS_HANDLE &a, const kvlCLASS_HANDLE &b) {
  if (b.IsEmpty()) return false;
  for (kvlCLASS_HANDLE step = a; !step.IsEmpty(); step = step.GetParent())
    if (SameClass(step, b)) return true;
  return false;
}

bool kvlCLASS_HANDLE::Equal(const kvlCLASS_HANDLE &a, const kvlCLASS_HANDLE &b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  return SameClass(a, b);
}

uint32_t kvlClassFlagsFromLinkFlags(uint32_t linkFlags) {
  uint32_t f = 0;
  if (linkFlags & 0x1) f |= kvlCLASS_NATIVE;
  if (linkFlags & 0x2) f |= kvlCLASS_GENERIC;
  if (linkFlags & 0x4) f |= kvlCLASS_DEPRECATED;
  if (linkFlags & 0x8) f |= kvlCLASS_ENUM;
  if (linkFlags & 0x10) f |= kvlCLASS_ABSTRACT;
  return f;
}

// ---------------------------------------------------------------------------
// kvlTYPE_INFO
// ---------------------------------------------------------------------------

namespace {

// The names the constructors store, interned once.
dsSTRID InternedName(const char *text) { return dsStrIdFromCStr(text); }
const dsSTRID &UnknownName() {
  static const dsSTRID id = InternedName("unknown");
  return id;
}

}  // namespace

void kvlTYPE_INFO::Init() {
  kind = kvlTYPE_UNKNOWN;
  name = UnknownName();
  traits = 0;
  state = kvlTYPE_STATE_RESOLVED;
  signature = nullptr;
  cls = kvlCLASS_HANDLE();
  delegateTarget = nullptr;
  delegateName = dsSTRID();
  arg1.Release();
  arg2.Release();
}

void kvlTYPE_INFO::Destroy() {
  arg1.Release();
  arg2.Release();
}

void kvlTYPE_INFO::InitSimple(int32_t k, const char *typeName, uint32_t traitBits) {
  Init();
  kind = k;
  if (typeName) name = dsStrIdFromCStr(typeName);
  traits = traitBits;
}

#define kvlSIMPLE_TYPE(method, k, text, traitBits)  \
  void kvlTYPE_INFO::method() {                     \
    static const dsSTRID id = InternedName(text);   \
    InitSimple(k, nullptr, traitBits);              \
    name = id;                                      \
  }
kvlSIMPLE_TYPE(InitVoid, kvlTYPE_VOID, "void", 0)
kvlSIMPLE_TYPE(InitNull, kvlTYPE_NULL, "null", 0)
kvlSIMPLE_TYPE(InitInt, kvlTYPE_INT, "int", kvlTYPE_TRAIT_STORABLE)
kvlSIMPLE_TYPE(InitBool, kvlTYPE_BOOL, "bool", kvlTYPE_TRAIT_STORABLE)
kvlSIMPLE_TYPE(InitFloat, kvlTYPE_FLOAT, "float", kvlTYPE_TRAIT_STORABLE)
kvlSIMPLE_TYPE(InitString, kvlTYPE_STRING, "string", kvlTYPE_TRAIT_STORABLE)
kvlSIMPLE_TYPE(InitUndef, kvlTYPE_UNDEF, "undef", kvlTYPE_TRAIT_DYNAMIC)
kvlSIMPLE_TYPE(InitVariant, kvlTYPE_VARIANT, "variant", 0x13)
kvlSIMPLE_TYPE(InitCaptureInfo, kvlTYPE_CAPTURE_INFO, "__capture_info", kvlTYPE_TRAIT_STORABLE)
#undef kvlSIMPLE_TYPE

void kvlTYPE_INFO::InitClassHandle(const kvlCLASS_HANDLE &handle) {
  Init();
  cls = handle;
  state = 0;
  if (handle.IsEnum()) {
    kind = kvlTYPE_ENUM;
    traits = kvlTYPE_TRAIT_STORABLE;
  } else {
    kind = kvlTYPE_CLASS;
    traits = 0x32;
    if (handle.IsGeneric()) {
      traits |= kvlTYPE_TRAIT_GENERIC;
      state |= kvlTYPE_STATE_ARG1;
    }
  }
  name = handle.GetName();
}

void kvlTYPE_INFO::InitClass(kvlCLASS *runtimeClass) {
  InitClassHandle(kvlCLASS_HANDLE::FromClass(runtimeClass));
  if (runtimeClass) Resolve(runtimeClass->GetSystem());
}

void kvlTYPE_INFO::InitFromClassSlot(kvlCLASS *const *slot) { InitClass(slot ? *slot : nullptr); }

void kvlTYPE_INFO::InitClassName(const kvlCLASS_HANDLE &handle) {
  Init();
  kind = kvlTYPE_CLASS_NAME;
  cls = handle;
  name = handle.GetName();
  traits = 0;
  state = 0;
}

void kvlTYPE_INFO::InitDelegate(kvlSIGNATURE *sig, const char *typeName) {
  Init();
  kind = kvlTYPE_DELEGATE;
  traits = 0x32;
  delegateTarget = sig;
  name = dsSTRID();
  delegateName = typeName && *typeName ? dsStrIdFromCStr(typeName) : dsSTRID();
  state = kvlTYPE_STATE_RESOLVED;
  if (!delegateName.IsEmpty()) state |= kvlTYPE_STATE_PRINT_DELEGATE_NAME;
}

void kvlTYPE_INFO::InitDelegateDecl(kvlDELEGATE_RECORD *declaration, const char *typeName) {
  Init();
  kind = kvlTYPE_DELEGATE;
  traits = 0x32;
  delegateTarget = declaration;
  name = typeName ? dsStrIdFromCStr(typeName) : dsSTRID();
  state = 0;
}

void kvlTYPE_INFO::InitDelegateByName(const char *typeName, const char *declaredName) {
  Init();
  kind = kvlTYPE_DELEGATE;
  traits = 0x32;
  delegateTarget = nullptr;
  name = typeName ? dsStrIdFromCStr(typeName) : dsSTRID();
  delegateName = declaredName ? dsStrIdFromCStr(declaredName) : dsSTRID();
  state = kvlTYPE_STATE_DELEGATE_BY_NAME;
}

void kvlTYPE_INFO::InitGenericParam(const char *paramName) {
  Init();
  kind = kvlTYPE_GENERIC_PARAM;
  name = dsStrIdFromCStr(paramName);
  traits = 0x50;
}

void kvlTYPE_INFO::InitGenericParamFrom(const kvlTYPE_INFO &other) {
  const dsSTRID otherName = other.name;
  const uint32_t resolved = other.state & kvlTYPE_STATE_RESOLVED;
  Init();
  kind = kvlTYPE_GENERIC_PARAM;
  name = otherName;
  traits = 0x50;
  state = resolved | kvlTYPE_STATE_ARG1;
}

void kvlTYPE_INFO::InitGenericParamFromSecond(const kvlTYPE_INFO &other) {
  InitGenericParamFrom(other);
  state = (state & ~kvlTYPE_STATE_ARG1) | kvlTYPE_STATE_ARG2;
}

void kvlTYPE_INFO::InitSignature(kvlSIGNATURE *sig) {
  Init();
  kind = kvlTYPE_SIGNATURE;
  static const dsSTRID signatureName = InternedName("__SIGNATURE__");
  name = signatureName;
  signature = sig;
  state = 0;
  if (sig) {
    if (sig->GetFlags() & 1) traits |= kvlTYPE_TRAIT_GENERIC;
    state |= sig->GetFlags() & (kvlTYPE_STATE_ARG1 | kvlTYPE_STATE_ARG2);
    if (sig->IsResolved()) state |= kvlTYPE_STATE_RESOLVED;
  }
}

kvlSIGNATURE *kvlTYPE_INFO::GetSignature() const {
  if (kind == kvlTYPE_DELEGATE)
    return (state & kvlTYPE_STATE_RESOLVED) ? static_cast<kvlSIGNATURE *>(delegateTarget) : nullptr;
  return signature;
}

bool kvlTYPE_INFO::IsClosed() const {
  if ((state & kvlTYPE_STATE_ARG1) && !(traits & kvlTYPE_TRAIT_ARG1_BOUND)) return false;
  if ((state & kvlTYPE_STATE_ARG2) && !(traits & kvlTYPE_TRAIT_ARG2_BOUND)) return false;
  return true;
}

kvlTYPE_INFO kvlTYPE_INFO::Instantiate(const kvlTYPE_INFO &genericType, const kvlTYPE_INFO &arg) {
  // The one specialisation: a type made here compares equal to the compiler's.
  const kvlTYPE_REF ref = kvlTypeSpecialiseFirst(genericType, kvlTYPE_REF::Create(arg));
  kvlTYPE_INFO t;
  if (ref.Get()) t = *ref.Get();
  return t;
}

const kvlTYPE_INFO *kvlTYPE_INFO::GetSubType() const { return (state & kvlTYPE_STATE_ARG1) ? arg1.Get() : nullptr; }

void kvlTYPE_INFO::Resolve(kvlSYSTEM *system) {
  if (state & kvlTYPE_STATE_RESOLVED) return;
  if ((kind == kvlTYPE_CLASS || kind == kvlTYPE_ENUM) &&
      (cls.kind == kvlCLASS_HANDLE::DECLARATION || cls.kind == kvlCLASS_HANDLE::MODULE_RECORD))
    cls = cls.ToRuntime();
  if (kind == kvlTYPE_DELEGATE) {
    if (state & kvlTYPE_STATE_DELEGATE_BY_NAME) {
      delegateTarget = system ? system->FindDelegateByHash(kvlNameHash(delegateName.CStr())) : nullptr;
    } else if (delegateTarget) {
      // An unresolved target is the declaration that holds the signature.
      delegateTarget = static_cast<kvlDELEGATE_RECORD *>(delegateTarget)->GetDelegateSignature();
    }
  }
  if (kind == kvlTYPE_SIGNATURE && signature) signature->Resolve(system);
  if ((state & kvlTYPE_STATE_ARG1) && (traits & kvlTYPE_TRAIT_ARG1_BOUND)) arg1.Resolve(system);
  if ((state & kvlTYPE_STATE_ARG2) && (traits & kvlTYPE_TRAIT_ARG2_BOUND)) arg2.Resolve(system);
  state |= kvlTYPE_STATE_RESOLVED;
}

void kvlTYPE_INFO::Relink(const kvlRELINK_MAP &map) {
  if (kind == kvlTYPE_CLASS || kind == kvlTYPE_ENUM || kind == kvlTYPE_CLASS_NAME) {
    kvlCLASS *c = cls.GetRuntimeClass();
    if (c && map.from && map.to) {
      const int32_t role = map.from->GetBuiltinRole(c);
      if (role >= 0) c = map.to->GetBuiltinClass(role);
    }
    cls = kvlCLASS_HANDLE::FromClass(c);
  }
  if (kind == kvlTYPE_SIGNATURE && signature) signature->Relink(map);
  if ((state & kvlTYPE_STATE_ARG1) && (traits & kvlTYPE_TRAIT_ARG1_BOUND)) arg1.Relink(map);
  if ((state & kvlTYPE_STATE_ARG2) && (traits & kvlTYPE_TRAIT_ARG2_BOUND)) arg2.Relink(map);
}

namespace {

int32_t ThreeWay(const kvlTYPE_INFO *a, const kvlTYPE_INFO *b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return kvlTYPE_INFO::Compare(*a, *b);
}

}  // namespace

int32_t kvlTYPE_INFO::Compare(const kvlTYPE_INFO &a, const kvlTYPE_INFO &b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.traits != b.traits) return a.traits < b.traits ? -1 : 1;
  if (a.name != b.name) return a.name.CStr() < b.name.CStr() ? -1 : 1;
  if (a.kind == kvlTYPE_SIGNATURE) {
    if (!a.signature || !b.signature) {
      if (a.signature != b.signature) return a.signature ? 1 : -1;
    } else if (int32_t c = kvlSIGNATURE::Compare(*a.signature, *b.signature)) {
      return c;
    }
  }
  if (a.traits & kvlTYPE_TRAIT_GENERIC) {
    if ((a.state & kvlTYPE_STATE_ARG1) && (a.traits & kvlTYPE_TRAIT_ARG1_BOUND))
      if (int32_t c = ThreeWay(a.arg1.Get(), b.arg1.Get())) return c;
    if ((a.state & kvlTYPE_STATE_ARG2) && (a.traits & kvlTYPE_TRAIT_ARG2_BOUND))
      if (int32_t c = ThreeWay(a.arg2.Get(), b.arg2.Get())) return c;
  }
  return 0;
}

void kvlTYPE_INFO::AppendTo(dsSTRING &out) const {
  if (kind == kvlTYPE_SIGNATURE) {
    if (signature) signature->AppendTo(out);
    return;
  }
  if (kind < kvlTYPE_VOID || kind > kvlTYPE_CLASS_NAME) {
    out += "unknown";
    return;
  }
  if (kind == kvlTYPE_DELEGATE && (state & kvlTYPE_STATE_PRINT_DELEGATE_NAME)) out += delegateName.CStr();
  else out += name.CStr();
  if ((traits & kvlTYPE_TRAIT_GENERIC) && (traits & kvlTYPE_TRAIT_ARG1_BOUND) && (state & kvlTYPE_STATE_ARG1) &&
      arg1.Get()) {
    out += '<';
    arg1.Get()->AppendTo(out);
    out += '>';
  }
}

dsSTRING kvlTYPE_INFO::ToString() const {
  dsSTRING out(int32_t(256));
  AppendTo(out);
  return out;
}

void kvlTYPE_INFO::MakeDefaultValue(kvlVAL &out) const {
  switch (kind) {
    case kvlTYPE_INT:
    case kvlTYPE_ENUM: out.SetInt(0); break;
    case kvlTYPE_BOOL: out.SetBool(false); break;
    case kvlTYPE_FLOAT: out.SetFloat(0.0f); break;
    case kvlTYPE_STRING: out.SetString(dsSTRING()); break;
    case kvlTYPE_CLASS:
    case kvlTYPE_DELEGATE:
    case kvlTYPE_VARIANT: out.SetNullObj(); break;
    case kvlTYPE_CAPTURE_INFO: out.SetCaptureInfo(0); break;
    default: out.Release(); break;
  }
}

int32_t kvlTYPE_INFO::MemorySize() const {
  int32_t size = int32_t(sizeof(kvlTYPE_INFO));
  if (arg1.Get()) size += arg1.Get()->MemorySize();
  if (arg2.Get()) size += arg2.Get()->MemorySize();
  return size;
}

bool kvlTypeIsDelegate(const kvlTYPE_INFO &type) { return type.GetKind() == kvlTYPE_DELEGATE; }

kvlTYPE_INFO kvlTypeOfValue(const kvlVAL &value) {
  kvlTYPE_INFO t;
  switch (value.GetTag()) {
    case kvlVAL_INT: t.InitInt(); break;
    case kvlVAL_BOOL: t.InitBool(); break;
    case kvlVAL_FLOAT: t.InitFloat(); break;
    case kvlVAL_STRING: t.InitString(); break;
    case kvlVAL_OBJECT: {
      kvlOBJECT *object = value.GetObject();
      if (!object || object->IsDisposed()) {
        t.InitNull();
        break;
      }
      kvlCLASS *cls = object->GetClass();
      if (cls->GetFlags() & kvlCLASS_DELEGATE) {
        // A delegate object keeps its signature in its first spare word.
        t.InitDelegate(reinterpret_cast<kvlSIGNATURE *>(static_cast<uintptr_t>(object->GetSpare(0))), nullptr);
        break;
      }
      t.InitClass(cls);
      if ((cls->GetFlags() & kvlCLASS_GENERIC) && object->GetElementType().Get())
        t = kvlTYPE_INFO::Instantiate(t, *object->GetElementType().Get());
      break;
    }
    case kvlVAL_TYPE_INFO: t.InitVariant(); break;
    case kvlVAL_CAPTURE: t.InitCaptureInfo(); break;
    default: break;
  }
  return t;
}

// ---------------------------------------------------------------------------
// kvlSIGNATURE
// ---------------------------------------------------------------------------

kvlSIGNATURE::kvlSIGNATURE() : flags(0), state(0) { returnType.InitNull(); }

void kvlSIGNATURE::SetGenericParam(const kvlTYPE_INFO &type) {
  genericParam = type;
  flags |= 0x1 | 0x2;
}

void kvlSIGNATURE::SetGenericParamSecond(const kvlTYPE_INFO &type) {
  genericParam = type;
  flags |= 0x1 | 0x4;
}

void kvlSIGNATURE::Relink(const kvlRELINK_MAP &map) {
  for (kvlTYPE_INFO &p : params) p.Relink(map);
  returnType.Relink(map);
  genericParam.Relink(map);
}

void kvlSIGNATURE::Resolve(kvlSYSTEM *system) {
  state |= 1;
  for (kvlTYPE_INFO &p : params) p.Resolve(system);
  returnType.Resolve(system);
  genericParam.Resolve(system);
}

int32_t kvlSIGNATURE::Compare(const kvlSIGNATURE &a, const kvlSIGNATURE &b) {
  if (int32_t c = kvlTYPE_INFO::Compare(a.returnType, b.returnType)) return c;
  if (a.params.Length() != b.params.Length()) return a.params.Length() < b.params.Length() ? -1 : 1;
  for (int32_t i = 0; i < a.params.Length(); ++i)
    if (int32_t c = kvlTYPE_INFO::Compare(a.params[i], b.params[i])) return c;
  if (a.flags != b.flags) return a.flags < b.flags ? -1 : 1;
  return kvlTYPE_INFO::Compare(a.genericParam, b.genericParam);
}

void kvlSIGNATURE::AppendTo(dsSTRING &out) const {
  out += '(';
  for (int32_t i = 0; i < params.Length(); ++i) {
    if (i) out += ", ";
    params[i].AppendTo(out);
  }
  out += ") : ";
  returnType.AppendTo(out);
}
