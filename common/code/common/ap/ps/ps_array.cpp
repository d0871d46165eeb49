// psARRAY: counted value arrays and their typed element reads.
#include "common/ap/ps/ps_array.h"

#include "common/ap/ps/ps_section.h"

namespace {
const psVALUE &EmptyValue() {
  static const psVALUE *empty = new psVALUE();
  return *empty;
}
}  // namespace

psARRAY::psARRAY(const psARRAY &other) : m_obj(other.m_obj) {
  if (m_obj) ++m_obj->refCount;
}

psARRAY &psARRAY::operator=(const psARRAY &other) {
  if (m_obj == other.m_obj) return *this;
  psARRAY_OBJECT *obj = other.m_obj;
  if (obj) ++obj->refCount;  // take the new reference before the old goes
  Release();
  m_obj = obj;
  return *this;
}

psARRAY &psARRAY::operator=(psARRAY &&other) noexcept {
  if (this == &other) return *this;
  Release();
  m_obj = other.m_obj;
  other.m_obj = nullptr;
  return *this;
}

void psARRAY::Create() {
  Release();
  m_obj = new psARRAY_OBJECT();
  m_obj->refCount = 1;
}

void psARRAY::Release() {
  psARRAY_OBJECT *obj = m_obj;
  m_obj = nullptr;
  if (obj && --obj->refCount == 0) delete obj;
}

psARRAY psARRAY::Clone() const {
  psARRAY copy;
  if (GetCount() == 0) return copy;
  copy.SetElements(m_obj->values.Begin(), m_obj->values.Length());
  return copy;
}

const psVALUE *psARRAY::GetData() const {
  if (!m_obj || m_obj->values.Length() == 0) return &EmptyValue();
  return m_obj->values.Begin();
}

const psVALUE &psARRAY::RefAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) return EmptyValue();
  return m_obj->values[index];
}

psVALUE psARRAY::GetAt(int32_t index) const { return RefAt(index); }

void psARRAY::SetAt(int32_t index, const psVALUE &value) {
  if (index < 0 || index >= GetCount()) return;
  m_obj->values[index] = value;
}

void psARRAY::Append(const psVALUE &value) {
  if (!m_obj) Create();
  m_obj->values.Add(value);
}

void psARRAY::InsertAt(int32_t index, const psVALUE &value) {
  if (!m_obj) Create();
  if (index < 0) index = 0;
  if (index > m_obj->values.Length()) index = m_obj->values.Length();
  m_obj->values.Insert(index, value);
}

void psARRAY::RemoveRange(int32_t start, int32_t count) {
  int32_t n = GetCount();
  if (start < 0 || count <= 0 || start >= n) return;
  if (count > n - start) count = n - start;
  for (int32_t i = 0; i < count; ++i) m_obj->values.RemoveAt(start);
}

void psARRAY::PopBack() {
  if (GetCount() > 0) m_obj->values.RemoveAt(m_obj->values.Length() - 1);
}

void psARRAY::ClearElements() {
  if (m_obj) m_obj->values.Clear();
}

void psARRAY::SetElements(const psVALUE *values, int32_t count) {
  if (count < 0) count = 0;
  if (!m_obj) {
    if (count == 0) return;
    Create();
  }
  // Copy first: the source may be this array's own storage.
  dsARRAY<psVALUE> copy;
  copy.Reserve(count);
  for (int32_t i = 0; i < count; ++i) copy.Add(values[i]);
  m_obj->values = static_cast<dsARRAY<psVALUE> &&>(copy);
}

int32_t psARRAY::GetInt(int32_t index, int32_t def) const {
  int32_t v = def;
  return RefAt(index).GetInt(v) ? v : def;
}

bool psARRAY::GetBool(int32_t index, bool def) const {
  bool v = def;
  return RefAt(index).GetBool(v) ? v : def;
}

float psARRAY::GetFloat(int32_t index, float def) const {
  float v = def;
  return RefAt(index).GetFloat(v) ? v : def;
}

dsSTRING psARRAY::GetString(int32_t index, const char *def) const {
  dsSTRING v;
  if (RefAt(index).GetString(v)) return v;
  return dsSTRING(def);
}

dsSTRID psARRAY::GetStrId(int32_t index, const char *def) const {
  dsSTRING v;
  if (RefAt(index).GetString(v)) return dsStrIdFromCStr(v.CStr(), false);
  return dsStrIdFromCStr(def, false);
}

psARRAY psARRAY::GetArray(int32_t index) const {
  psARRAY a;
  RefAt(index).GetArray(a);
  return a;
}

psSECTION psARRAY::GetSection(int32_t index) const { return RefAt(index).AsSection(); }
