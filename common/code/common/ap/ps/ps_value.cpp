// psVALUE: payload lifetime through the type record, conversions and makers.
#include "common/ap/ps/ps_value.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_string.h"

void psVALUE::ZeroPayload() { memset(m_payload, 0, sizeof(m_payload)); }

psVALUE::psVALUE(const psTYPE_INFO *type) : m_type(type) {
  ZeroPayload();
  if (m_type) m_type->GetDefault(m_payload);
}

psVALUE::psVALUE(const psVALUE &other) : m_type(other.m_type) {
  ZeroPayload();
  if (m_type) m_type->CopyConstruct(m_payload, other.m_payload);
}

psVALUE::psVALUE(psVALUE &&other) noexcept : m_type(other.m_type) {
  // Every payload survives a raw byte move (dsARRAY relies on the same).
  memcpy(m_payload, other.m_payload, sizeof(m_payload));
  other.ZeroPayload();
  other.m_type = nullptr;
}

psVALUE &psVALUE::operator=(const psVALUE &other) {
  if (this == &other) return *this;
  if (m_type && m_type == other.m_type) {
    m_type->Assign(other.m_payload, m_payload);
    return *this;
  }
  // Copy first: other may live inside what this value is about to release.
  psVALUE copy(other);
  *this = static_cast<psVALUE &&>(copy);
  return *this;
}

psVALUE &psVALUE::operator=(psVALUE &&other) noexcept {
  if (this == &other) return *this;
  Reset();
  memcpy(m_payload, other.m_payload, sizeof(m_payload));
  m_type = other.m_type;
  other.ZeroPayload();
  other.m_type = nullptr;
  return *this;
}

void psVALUE::Reset() {
  if (m_type) {
    const psTYPE_INFO *t = m_type;
    m_type = nullptr;
    t->Destroy(m_payload);
  }
}

int32_t psVALUE::GetKind() const {
  if (!m_type) return psVALUE_KIND_NONE;
  switch (m_type->GetKind()) {
    case psKIND_INT: return psVALUE_KIND_INT;
    case psKIND_FLOAT: return psVALUE_KIND_FLOAT;
    case psKIND_BOOL:
    case psKIND_PSBOOL: return psVALUE_KIND_BOOL;
    case psKIND_STRING: return psVALUE_KIND_STRING;
    case psKIND_PSOLD: return psVALUE_KIND_OLD;
    case psKIND_PSARRAY: return psVALUE_KIND_ARRAY;
    case psKIND_PSSECTION: return psVALUE_KIND_SECTION;
    default: return psVALUE_KIND_NONE;
  }
}

psVALUE psVALUE::FromSection(const psSECTION &section) {
  psVALUE v;
  if (section.IsNull()) return v;
  v.m_type = psTypePsSection();
  new (v.m_payload) psSECTION(section);
  return v;
}

psVALUE psVALUE::FromArray(const psARRAY &array) {
  psVALUE v;
  if (array.IsNull()) return v;
  v.m_type = psTypePsArray();
  new (v.m_payload) psARRAY(array);
  return v;
}

psVALUE psVALUE::FromValueList(const psVALUE *values, int32_t count) {
  psVALUE v;
  v.m_type = psTypePsArray();
  psARRAY *a = new (v.m_payload) psARRAY();
  if (count > 0) a->SetElements(values, count);
  return v;
}

bool psVALUE::ConvertInto(const psTYPE_INFO *target, void *out, int32_t mode) const {
  if (!m_type) return false;
  return m_type->ConvertTo(m_payload, out, target, mode) != 0;
}

bool psVALUE::ConvertToInt(int32_t &out, int32_t mode) const {
  if (!m_type) return false;
  if (m_type == psTypeInt()) {
    out = As<int32_t>();
    return true;
  }
  int32_t v = 0;
  if (!ConvertInto(psTypeInt(), &v, mode)) return false;
  out = v;
  return true;
}

bool psVALUE::ConvertToFloat(float &out, int32_t mode) const {
  if (!m_type) return false;
  if (m_type == psTypeFloat()) {
    out = As<float>();
    return true;
  }
  float v = 0;
  if (!ConvertInto(psTypeFloat(), &v, mode)) return false;
  out = v;
  return true;
}

bool psVALUE::GetInt(int32_t &out) const {
  // A float reads as an int only under the text context, where truncation is allowed.
  return ConvertToInt(out, m_type == psTypeFloat() ? psCONVERT_TEXT : psCONVERT_READ);
}

bool psVALUE::GetFloat(float &out) const { return ConvertToFloat(out, psCONVERT_READ); }

bool psVALUE::GetBool(bool &out) const {
  if (!m_type) return false;
  if (m_type == psTypeBool()) {
    out = As<uint8_t>() != 0;
    return true;
  }
  uint8_t v = 0;
  if (!ConvertInto(psTypeBool(), &v, psCONVERT_TEXT)) return false;
  out = v != 0;
  return true;
}

bool psVALUE::GetString(dsSTRING &out) const {
  if (!m_type) return false;
  if (m_type == psTypeString()) {
    out = As<dsSTRING>();
    return true;
  }
  dsSTRING v;
  if (!ConvertInto(psTypeString(), &v, psCONVERT_TEXT)) return false;
  out = static_cast<dsSTRING &&>(v);
  return true;
}

bool psVALUE::GetText(char *buffer, int32_t size) const {
  if (!buffer || size <= 0) return false;
  dsSTRING s;
  if (!GetString(s)) return false;
  int32_t n = s.Length() < size - 1 ? s.Length() : size - 1;
  memcpy(buffer, s.CStr(), static_cast<size_t>(n));
  buffer[n] = 0;
  return true;
}

bool psVALUE::GetSection(psSECTION &out) const {
  if (m_type != psTypePsSection()) return false;
  out = As<psSECTION>();
  return true;
}

psSECTION psVALUE::AsSection() const {
  if (m_type != psTypePsSection()) return psSECTION();
  return As<psSECTION>();
}

bool psVALUE::GetArray(psARRAY &out) const {
  if (!m_type) return false;
  if (m_type == psTypePsArray()) {
    out = As<psARRAY>();
    return true;
  }
  psARRAY a;
  a.Append(*this);
  out = static_cast<psARRAY &&>(a);
  return true;
}

void psVALUE::ToText(dsSTRING &out) const {
  out.Clear();
  GetString(out);
}

psVALUE psMakePsBoolValue(bool value, uint8_t style) {
  psVALUE v(psTypePsBool());
  v.As<psBOOL_PAYLOAD>().value = value ? 1 : 0;
  v.As<psBOOL_PAYLOAD>().style = style;
  return v;
}

psVALUE psMakeBoolValue(bool value) { return psMakePsBoolValue(value, 0); }

psVALUE psMakeIntValue(int32_t value) {
  psVALUE v(psTypeInt());
  v.As<int32_t>() = value;
  return v;
}

psVALUE psMakeFloatValue(float value) {
  psVALUE v(psTypeFloat());
  v.As<float>() = value;
  return v;
}

psVALUE psMakeStringValue(const dsSTRING &text) {
  psVALUE v(psTypeString());
  v.As<dsSTRING>() = text;
  return v;
}

psVALUE psMakeStringValue(const char *text) { return psMakeStringValue(dsSTRING(text)); }

psVALUE psMakeOldValue(const dsSTRING &text) {
  psVALUE v(psTypePsOld());
  v.As<dsSTRING>() = text;
  return v;
}

int32_t psVALUE::Compare(const psVALUE &a, const psVALUE &b) {
  const psTYPE_INFO *ta = a.m_type, *tb = b.m_type;
  if (!ta || !tb) return psCOMPARE_NONE;
  int32_t r = ta->Compare(a.m_payload, b.m_payload, tb);
  if (r != psCOMPARE_NONE) return r;
  r = tb->Compare(b.m_payload, a.m_payload, ta);
  // b's answer speaks of b: "b greater" means "a smaller" and the other way
  // round. Equal stays equal (a rotation of the codes would call 2 equal).
  if (r != psCOMPARE_NONE) return r == psCOMPARE_GREATER ? psCOMPARE_SMALLER : r == psCOMPARE_SMALLER ? psCOMPARE_GREATER : r;
  alignas(16) unsigned char scratch[psVALUE_PAYLOAD_SIZE];
  ta->GetDefault(scratch);
  if (tb->ConvertTo(b.m_payload, scratch, ta, psCONVERT_COMPARE)) {
    r = ta->Compare(a.m_payload, scratch, ta);
    ta->Destroy(scratch);
    if (r != psCOMPARE_NONE) return r;
  } else {
    ta->Destroy(scratch);
  }
  tb->GetDefault(scratch);
  if (ta->ConvertTo(a.m_payload, scratch, tb, psCONVERT_COMPARE)) {
    r = tb->Compare(scratch, b.m_payload, tb);
    tb->Destroy(scratch);
    if (r != psCOMPARE_NONE) return r;
  } else {
    tb->Destroy(scratch);
  }
  return psCOMPARE_NONE;
}
