// The iterator records of arrays, dictionaries and enums, and the native
// hooks that build them inside their objects.
#include "kvl/runtime/kvl_iterators.h"

#include <new>

#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_member.h"

// ---------------------------------------------------------------------------
// kvlARRAY_ITERATOR
// ---------------------------------------------------------------------------

kvlARRAY_ITERATOR::kvlARRAY_ITERATOR(const kvlARRAY_ITERATOR &other) : index(other.index), array(other.array) {
  Lock(1);
}

kvlARRAY_ITERATOR::~kvlARRAY_ITERATOR() { Lock(-1); }

void kvlARRAY_ITERATOR::Lock(int32_t delta) const {
  if (kvlARRAY *a = GetArray()) a->iterators += delta;
}

kvlARRAY *kvlARRAY_ITERATOR::GetArray() const { return array.IsNull() ? nullptr : kvlGetNative<kvlARRAY>(array.Get()); }

void kvlARRAY_ITERATOR::Init(const kvlOBJ_REF &arrayObject) {
  kvlOBJ_REF keep = arrayObject;  // arrayObject may be this record's own reference
  Lock(-1);
  array = keep;
  Lock(1);
  index = 0;
}

bool kvlARRAY_ITERATOR::IsDone() const {
  const kvlARRAY *a = GetArray();
  return !a || index >= a->Count();
}

bool kvlARRAY_ITERATOR::Next() {
  const kvlARRAY *a = GetArray();
  if (!a) return kvlReportRuntimeError("null object");
  if (index >= a->Count())
    return kvlReportRuntimeErrorF("index %d is out of range, array length %d", index, a->Count());
  ++index;
  return false;
}

bool kvlARRAY_ITERATOR::Value(kvlVAL &out) const {
  const kvlARRAY *a = GetArray();
  if (!a) return kvlReportRuntimeError("null object");
  return a->Get(index, out);
}

// ---------------------------------------------------------------------------
// kvlDICT_ITERATOR
// ---------------------------------------------------------------------------

namespace {
kvlDICT *DictOf(const kvlOBJ_REF &ref) { return ref.IsNull() ? nullptr : kvlGetNative<kvlDICT>(ref.Get()); }
}  // namespace

kvlDICT_ITERATOR::kvlDICT_ITERATOR(const kvlDICT_ITERATOR &other) : pos(other.pos), dict(other.dict) { Lock(1); }

kvlDICT_ITERATOR::~kvlDICT_ITERATOR() { Lock(-1); }

void kvlDICT_ITERATOR::Lock(int32_t delta) const {
  if (kvlDICT *d = DictOf(dict)) d->iterators += delta;
}

void kvlDICT_ITERATOR::Init(const kvlOBJ_REF &dictObject) {
  kvlOBJ_REF keep = dictObject;
  Lock(-1);
  dict = keep;
  Lock(1);
  kvlDICT *d = DictOf(dict);
  pos = d ? d->GetMap().begin() : kvlDICT::MAP::Position();
}

bool kvlDICT_ITERATOR::Value(kvlVAL &out) const {
  // A disposed dictionary has released its nodes: the position is stale.
  if (IsDone() || !DictOf(dict)) return kvlReportRuntimeError("trying to take value from invalid iterator");
  out.Assign(pos.Value());
  return false;
}

bool kvlDICT_ITERATOR::Key(kvlVAL &out) const {
  if (IsDone() || !DictOf(dict)) return kvlReportRuntimeError("trying to take key from invalid iterator");
  out.SetString(pos.Key().CStr());
  return false;
}

bool kvlDICT_ITERATOR::Next() {
  if (IsDone() || !DictOf(dict)) return kvlReportRuntimeError("trying to go on from invalid iterator");
  ++pos;
  return false;
}

// ---------------------------------------------------------------------------
// kvlENUM_ITERATOR
// ---------------------------------------------------------------------------

void kvlENUM_ITERATOR::Init(const kvlCLASS *enumClass) {
  cls = enumClass;
  current = end = 0;
  if (!cls) return;
  current = cls->GetParent() ? cls->GetParent()->GetMemberCount() : 0;
  end = cls->GetMemberCount();
}

bool kvlENUM_ITERATOR::Value(kvlVAL &out) const {
  if (IsDone()) return kvlReportRuntimeError("trying to take value from invalid iterator");
  const kvlMEMBER *m = cls->GetMember(current);
  if (m && m->kind == kvlMEMBER_KIND_CONST) out.Assign(static_cast<const kvlCONST *>(m->descriptor)->value);
  else out.Release();
  return false;
}

bool kvlENUM_ITERATOR::Key(kvlVAL &out) const {
  if (IsDone()) return kvlReportRuntimeError("trying to take key from invalid iterator");
  out.SetString(cls->GetMemberName(current));
  return false;
}

bool kvlENUM_ITERATOR::Next() {
  if (IsDone()) return kvlReportRuntimeError("trying to go on from invalid iterator");
  ++current;
  return false;
}

// ---------------------------------------------------------------------------
// Native hooks
// ---------------------------------------------------------------------------

namespace {
template <typename RECORD>
void InstallHooks(kvlCLASS &cls) {
  cls.SetNativeHooks(
      [](kvlCONTEXT *, kvlOBJECT *object) {
        ::new (object->GetHostBlock()) RECORD();
        return false;
      },
      []() { return uint32_t(sizeof(RECORD)); }, []() { return uint32_t(alignof(RECORD)); });
}
}  // namespace

void kvlArrayIteratorInstallHooks(kvlCLASS &cls) { InstallHooks<kvlARRAY_ITERATOR>(cls); }
void kvlDictIteratorInstallHooks(kvlCLASS &cls) { InstallHooks<kvlDICT_ITERATOR>(cls); }
void kvlEnumIteratorInstallHooks(kvlCLASS &cls) { InstallHooks<kvlENUM_ITERATOR>(cls); }
