// Typed access to property-sheet values: the getters and setters native code
// instantiates per type, named values and their lists, and the plain reads of
// integer triples and string-id sets. The math values (vectors, colours,
// boxes, matrices, curves) and the 3D vector builder live with the math
// library, in m3d_ps_values.cpp.
#include <cstring>

#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ap_value_builders.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"

namespace {

// The canonical record of each native type the templates are used with.
template <class T> const psTYPE_INFO *RecordOf();
template <> const psTYPE_INFO *RecordOf<int32_t>() { return psTypeInt(); }
template <> const psTYPE_INFO *RecordOf<uint32_t>() { return psTypeDword(); }
template <> const psTYPE_INFO *RecordOf<float>() { return psTypeFloat(); }
template <> const psTYPE_INFO *RecordOf<bool>() { return psTypeBool(); }
template <> const psTYPE_INFO *RecordOf<dsSTRING>() { return psTypeString(); }
template <> const psTYPE_INFO *RecordOf<dsSTRID>() { return psTypeStrId(); }
template <> const psTYPE_INFO *RecordOf<ParamList>() { return psTypeParamList(); }
template <> const psTYPE_INFO *RecordOf<psARRAY>() { return psTypePsArray(); }
template <> const psTYPE_INFO *RecordOf<psSECTION>() { return psTypePsSection(); }
template <> const psTYPE_INFO *RecordOf<psVALUE_ARRAY_HOLDER *>() { return psTypeRefVector(); }

// The bool record keeps one byte; a native bool is passed through it.
template <class T> struct NATIVE { typedef T type; };
template <> struct NATIVE<bool> { typedef uint8_t type; };

}  // namespace

// ---------------------------------------------------------------------------
// psVALUE
// ---------------------------------------------------------------------------

template <class T>
bool psVALUE::GetAs(T &out, int32_t context) const {
  if (!m_type) return false;
  const psTYPE_INFO *t = RecordOf<T>();
  typedef typename NATIVE<T>::type N;
  if (m_type == t) {
    out = static_cast<T>(*static_cast<const N *>(m_type->GetNative(m_payload)));
    return true;
  }
  // Converters write their target only when they succeed.
  N converted{};
  if (!m_type->ReadAs(m_type->GetNative(m_payload), &converted, t, context)) return false;
  out = static_cast<T>(converted);
  return true;
}

template <class T>
bool psVALUE::SetAs(const T &v) {
  const psTYPE_INFO *t = RecordOf<T>();
  typedef typename NATIVE<T>::type N;
  N native = static_cast<N>(v);
  if (!m_type) {
    t->ConstructFrom(m_payload, &native);
    m_type = t;
    return true;
  }
  if (m_type == t) {
    t->AssignFrom(&native, m_payload);
    return true;
  }
  // The value keeps its type: v goes through a temporary of T's type and is
  // converted into a default of the value's type.
  alignas(8) unsigned char first[psVALUE_PAYLOAD_SIZE];
  alignas(8) unsigned char second[psVALUE_PAYLOAD_SIZE];
  t->GetDefault(first);
  t->AssignFrom(&native, t->GetData(first));
  m_type->GetDefault(second);
  if (!t->ConvertTo(first, second, m_type, psCONVERT_STORE)) {
    t->Destroy(first);
    m_type->Destroy(second);
    return false;
  }
  m_type->Destroy(m_payload);
  memcpy(m_payload, second, sizeof(m_payload));
  t->Destroy(first);
  return true;
}

template <class T>
void psVALUE::Reset(const T &v) {
  const psTYPE_INFO *t = RecordOf<T>();
  if (m_type == t) {
    t->AssignFrom(&v, m_payload);
    return;
  }
  // v may live inside what the old payload owns: copy it out first.
  T copy(v);
  if (m_type) m_type->Destroy(m_payload);
  m_type = t;
  t->ConstructFrom(m_payload, &copy);
}

psVALUE psVALUE::FromString(dsSTRING text) {
  psVALUE v;
  v.m_type = psTypeString();
  v.m_type->ConstructFrom(v.m_payload, &text);
  return v;
}

template bool psVALUE::GetAs<int32_t>(int32_t &, int32_t) const;
template bool psVALUE::GetAs<uint32_t>(uint32_t &, int32_t) const;
template bool psVALUE::GetAs<float>(float &, int32_t) const;
template bool psVALUE::GetAs<bool>(bool &, int32_t) const;
template bool psVALUE::GetAs<dsSTRING>(dsSTRING &, int32_t) const;
template bool psVALUE::GetAs<psARRAY>(psARRAY &, int32_t) const;
template bool psVALUE::GetAs<psSECTION>(psSECTION &, int32_t) const;
template bool psVALUE::SetAs<int32_t>(const int32_t &);
template bool psVALUE::SetAs<uint32_t>(const uint32_t &);
template bool psVALUE::SetAs<float>(const float &);
template bool psVALUE::SetAs<bool>(const bool &);
template bool psVALUE::SetAs<dsSTRING>(const dsSTRING &);
template void psVALUE::Reset<psVALUE_ARRAY_HOLDER *>(psVALUE_ARRAY_HOLDER *const &);
template void psVALUE::Reset<dsSTRID>(const dsSTRID &);
template void psVALUE::Reset<ParamList>(const ParamList &);
template void psVALUE::Reset<psARRAY>(const psARRAY &);
template void psVALUE::Reset<psSECTION>(const psSECTION &);

// ---------------------------------------------------------------------------
// Named values
// ---------------------------------------------------------------------------

template <class T>
void psPARAM::Set(const dsSTRID &newName, const T &v) {
  name = newName;
  value.SetAs(v);
}

template void psPARAM::Set<int32_t>(const dsSTRID &, const int32_t &);
template void psPARAM::Set<uint32_t>(const dsSTRID &, const uint32_t &);
template void psPARAM::Set<float>(const dsSTRID &, const float &);
template void psPARAM::Set<bool>(const dsSTRID &, const bool &);
template void psPARAM::Set<dsSTRING>(const dsSTRID &, const dsSTRING &);

void ParamList::Set(const dsSTRID &name, const psVALUE &value) {
  for (psPARAM &p : params_)
    if (p.name == name) {
      p.name = name;
      p.value = value;
      return;
    }
  // Copy first: value may be an entry of this list, which the add can move.
  psVALUE copy(value);
  psPARAM &p = params_.Add(psPARAM());
  p.name = name;
  p.value = static_cast<psVALUE &&>(copy);
  Refresh();
}

bool ParamList::IsPlain() const {
  for (const psPARAM &p : params_)
    if (p.value.GetType() && !p.value.GetType()->IsPlain(p.value.Payload())) return false;
  return true;
}

bool psParamGetInt(const psPARAM_OWNER &owner, int32_t index, int32_t &out) {
  if (index < 0 || index >= owner.params.Length()) return false;
  return owner.params[index].value.GetAs(out, psCONVERT_TEXT);
}

template <class T>
int32_t psPARAM_DICT::AddEntry(const char *key, const T &v) {
  dsSTRID id = dsStrIdFromCStr(key ? key : "");
  psPARAM temp;
  temp.Set(id, v);
  psPARAM &entry = entries_.Add(psPARAM());
  entry.name = temp.name;
  entry.value = temp.value;
  int32_t index = entries_.Length() - 1;
  index_.FindOrAdd(id).Value() = index;
  return index;
}

int32_t psPARAM_DICT::Find(const char *key) const {
  dsSTRID id = dsStrIdFromCStr(key ? key : "", true);
  const int32_t *index = index_.FindValue(id);
  return index ? *index : -1;
}

template int32_t psPARAM_DICT::AddEntry<int32_t>(const char *, const int32_t &);
template int32_t psPARAM_DICT::AddEntry<uint32_t>(const char *, const uint32_t &);
template int32_t psPARAM_DICT::AddEntry<float>(const char *, const float &);
template int32_t psPARAM_DICT::AddEntry<bool>(const char *, const bool &);
template int32_t psPARAM_DICT::AddEntry<dsSTRING>(const char *, const dsSTRING &);

// ---------------------------------------------------------------------------
// Plain reads and the empty value
// ---------------------------------------------------------------------------

bool psVALUE::ReadInt3(int32_t out[3]) const {
  const psARRAY *a = IsType(psTypePsArray()) ? &As<psARRAY>() : nullptr;
  if (!a || a->GetCount() < 3) return false;
  int32_t v[3];
  for (int32_t i = 0; i < 3; ++i)
    if (!a->RefAt(i).GetInt(v[i])) return false;
  memcpy(out, v, sizeof(v));
  return true;
}

bool psSECTION::ReadInt3(const char *path, int32_t out[3], uint32_t flags) const {
  return Find(path, flags).ReadInt3(out);
}

bool psSECTION::ReadStrIdSet(const char *path, dsARRAY<dsSTRID> &out, uint32_t flags) const {
  psARRAY a = GetArray(path, flags);
  for (int32_t i = 0; i < a.GetCount(); ++i) {
    dsSTRID id = a.GetStrId(i, "");
    // Sorted by the id's address, no duplicates.
    int32_t lo = 0, hi = out.Length();
    while (lo < hi) {
      int32_t mid = (lo + hi) / 2;
      if (out[mid].CStr() < id.CStr())
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo < out.Length() && out[lo] == id) continue;
    out.Insert(lo, id);
  }
  return true;
}

psVALUE psMakeEmptyValue() { return psVALUE(); }
