// Type descriptors: the type reference pool, kvlTYPE_REF, kvlTYPE_INFO's
// constructors, resolution, comparison, text and default values, and
// kvlSIGNATURE.
#include "kvl/runtime/kvl_type_info.h"

#include "common/ap/threads/ap_sync.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

// ---------------------------------------------------------------------------
// The type reference pool
// ---------------------------------------------------------------------------

namespace {

/*
  The process-wide pool of descriptor counts: slots linked into a used list,
  freed slots kept on a free list. Taking and returning slots is locked; the
  counts themselves belong to the thread that runs scripts.
*/
struct TYPE_REF_POOL {
  struct SLOT {
    int32_t prev;
    int32_t next;
    int32_t count;
  };
  dsARRAY<SLOT> slots;
  int32_t usedHead = -1;
  int32_t usedTail = -1;
  int32_t freeHead = -1;
  osCRITICAL_SECTION lock;

  TYPE_REF_POOL() { osInitCriticalSection(&lock); }

  int32_t AllocSlot(int32_t initialCount) {
    osEnterCriticalSection(&lock);
    int32_t index;
    if (freeHead >= 0) {
      index = freeHead;
      freeHead = slots[index].next;
    } else {
      index = slots.Length();
      slots.Add(SLOT{-1, -1, 0});
    }
    SLOT &s = slots[index];
    s.count = initialCount;
    s.prev = usedTail;
    s.next = -1;
    if (usedTail >= 0) slots[usedTail].next = index;
    else usedHead = index;
    usedTail = index;
    osLeaveCriticalSection(&lock);
    return index;
  }

  void FreeSlot(int32_t index) {
    osEnterCriticalSection(&lock);
    SLOT &s = slots[index];
    if (s.prev >= 0) slots[s.prev].next = s.next;
    else usedHead = s.next;
    if (s.next >= 0) slots[s.next].prev = s.prev;
    else usedTail = s.prev;
    s.prev = -1;
    s.next = freeHead;
    s.count = 0;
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
  if (info_) ++Pool().slots[slot_].count;
}

kvlTYPE_REF &kvlTYPE_REF::operator=(const kvlTYPE_REF &other) {
  if (other.info_) ++Pool().slots[other.slot_].count;
  kvlTYPE_REF old;
  old.info_ = info_;
  old.slot_ = slot_;
  info_ = other.info_;
  slot_ = other.slot_;
  return *this;  // old releases the previous target
}

kvlTYPE_REF kvlTYPE_REF::Create(const kvlTYPE_INFO &type) {
  kvlTYPE_REF ref;
  ref.info_ = new kvlTYPE_INFO(type);
  ref.slot_ = Pool().AllocSlot(1);
  return ref;
}

void kvlTYPE_REF::Release() {
  kvlTYPE_INFO *info = info_;
  const int32_t slot = slot_;
  info_ = nullptr;
  if (!info) return;
  TYPE_REF_POOL &pool = Pool();
  if (--pool.slots[slot].count > 0) return;
  pool.FreeSlot(slot);
  info->Destroy();
  delete info;
}

int32_t kvlTYPE_REF::GetCount() const { return info_ ? Pool().slots[slot_].count : 0; }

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
  kvlCLASS *runtime = handle.GetRuntimeClass();
  const bool isEnum = runtime && (runtime->GetFlags() & kvlCLASS_ENUM);
  cls = handle;
  state = 0;
  if (isEnum) {
    kind = kvlTYPE_ENUM;
    traits = kvlTYPE_TRAIT_STORABLE;
  } else {
    kind = kvlTYPE_CLASS;
    traits = 0x32;
    if (runtime && (runtime->GetFlags() & kvlCLASS_GENERIC)) {
      traits |= kvlTYPE_TRAIT_GENERIC;
      state |= kvlTYPE_STATE_ARG1;
    }
  }
  name = runtime ? runtime->GetNameId() : dsSTRID();
}

void kvlTYPE_INFO::InitClass(kvlCLASS *runtimeClass) {
  InitClassHandle(kvlCLASS_HANDLE::FromClass(runtimeClass));
  if (runtimeClass) Resolve(runtimeClass->GetSystem());
}

void kvlTYPE_INFO::InitFromClassSlot(kvlCLASS *const *slot) { InitClass(slot ? *slot : nullptr); }

void kvlTYPE_INFO::InitGenericParam(const char *paramName) {
  Init();
  kind = kvlTYPE_GENERIC_PARAM;
  name = dsStrIdFromCStr(paramName);
  traits = 0x50;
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
    state |= kvlTYPE_STATE_RESOLVED;
  }
}

kvlTYPE_INFO kvlTYPE_INFO::Instantiate(const kvlTYPE_INFO &genericType, const kvlTYPE_INFO &arg) {
  kvlTYPE_INFO t(genericType);
  t.arg1 = kvlTYPE_REF::Create(arg);
  t.traits |= kvlTYPE_TRAIT_GENERIC | kvlTYPE_TRAIT_ARG1_BOUND;
  t.state |= kvlTYPE_STATE_ARG1;
  return t;
}

const kvlTYPE_INFO *kvlTYPE_INFO::GetSubType() const { return (state & kvlTYPE_STATE_ARG1) ? arg1.Get() : nullptr; }

void kvlTYPE_INFO::Resolve(kvlSYSTEM *system) {
  if (state & kvlTYPE_STATE_RESOLVED) return;
  // Only run-time class handles exist in the runtime; the compiler's forms
  // become run-time handles before they get here.
  if (kind == kvlTYPE_SIGNATURE && signature) signature->Resolve(system);
  if ((state & kvlTYPE_STATE_ARG1) && (traits & kvlTYPE_TRAIT_ARG1_BOUND) && arg1.Get()) arg1.Get()->Resolve(system);
  if ((state & kvlTYPE_STATE_ARG2) && (traits & kvlTYPE_TRAIT_ARG2_BOUND) && arg2.Get()) arg2.Get()->Resolve(system);
  state |= kvlTYPE_STATE_RESOLVED;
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
