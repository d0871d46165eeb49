// Converters among the integer kinds and from null, the comparators of every
// basic kind, and value and array comparison.
#include "common/ds/ds_converters.h"

#include <cmath>
#include <cstring>

#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_type_info.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

namespace {

constexpr uint32_t Ctx(int32_t c) { return 1u << c; }

// ---------------------------------------------------------------------------
// Converters
// ---------------------------------------------------------------------------

// The C conversion between two integer kinds: sign- or zero-extension to a
// wider target, the low bits to a narrower or equally wide one.
template <class S, class T>
int32_t IntegerConvert(const void *s, void *t) {
  *static_cast<T *>(t) = static_cast<T>(*static_cast<const S *>(s));
  return 1;
}

template <class S>
void RegisterFrom(int32_t sourceKind) {
  struct TARGET {
    int32_t kind;
    psCONVERTER fn;
  } targets[] = {
      {psKIND_CHAR, IntegerConvert<S, int8_t>},   {psKIND_BYTE, IntegerConvert<S, uint8_t>},
      {psKIND_SHORT, IntegerConvert<S, int16_t>}, {psKIND_WORD, IntegerConvert<S, uint16_t>},
      {psKIND_INT, IntegerConvert<S, int32_t>},   {psKIND_DWORD, IntegerConvert<S, uint32_t>},
  };
  for (const TARGET &t : targets)
    if (t.kind != sourceKind) psRegisterConverter(sourceKind, t.kind, t.fn, psCONTEXT_ALL);
}

int32_t NullToString(const void *, void *t) {
  *static_cast<dsSTRING *>(t) = "null";
  return 1;
}

template <class HOLDER, HOLDER *(*MAKE)()>
int32_t NullToHolder(const void *, void *t) {
  HOLDER *&target = *static_cast<HOLDER **>(t);
  HOLDER *previous = target;
  target = MAKE();
  psReleaseHolder(previous);
  return 1;
}

// ---------------------------------------------------------------------------
// Comparators
// ---------------------------------------------------------------------------

template <class T>
int32_t CompareNumbers(const void *a, const void *b) {
  T x = *static_cast<const T *>(a), y = *static_cast<const T *>(b);
  if (x < y) return psCOMPARE_SMALLER;
  if (y < x) return psCOMPARE_GREATER;
  return psCOMPARE_EQUAL;  // also when either float is not a number
}

int32_t CompareNull(const void *, const void *) { return psCOMPARE_EQUAL; }

int32_t CompareStrings(const void *a, const void *b) {
  const dsSTRING &x = *static_cast<const dsSTRING *>(a);
  const dsSTRING &y = *static_cast<const dsSTRING *>(b);
  if (x.Length() == y.Length() && memcmp(x.CStr(), y.CStr(), static_cast<size_t>(x.Length())) == 0)
    return psCOMPARE_EQUAL;
  // Up to the end of the second text, its NUL included.
  const unsigned char *p = reinterpret_cast<const unsigned char *>(x.CStr());
  const unsigned char *q = reinterpret_cast<const unsigned char *>(y.CStr());
  for (int32_t i = 0; i <= y.Length(); ++i) {
    unsigned char c = i <= x.Length() ? p[i] : 0;
    if (c != q[i]) return c > q[i] ? psCOMPARE_GREATER : psCOMPARE_SMALLER;
  }
  return psCOMPARE_GREATER;  // the second text is a prefix of the first
}

int32_t CompareStrIds(const void *a, const void *b) {
  const char *x = static_cast<const dsSTRID *>(a)->CStr();
  const char *y = static_cast<const dsSTRID *>(b)->CStr();
  if (x == y) return psCOMPARE_EQUAL;
  return reinterpret_cast<uintptr_t>(x) > reinterpret_cast<uintptr_t>(y) ? psCOMPARE_GREATER : psCOMPARE_SMALLER;
}

int32_t ComparePsBools(const void *a, const void *b) {
  bool x = static_cast<const psBOOL_PAYLOAD *>(a)->value != 0;
  bool y = static_cast<const psBOOL_PAYLOAD *>(b)->value != 0;
  if (x == y) return psCOMPARE_EQUAL;
  return x ? psCOMPARE_GREATER : psCOMPARE_SMALLER;
}

int32_t CompareOldTexts(const void *a, const void *b) {
  int c = strcmp(static_cast<const dsSTRING *>(a)->CStr(), static_cast<const dsSTRING *>(b)->CStr());
  return c == 0 ? psCOMPARE_EQUAL : (c > 0 ? psCOMPARE_GREATER : psCOMPARE_SMALLER);
}

template <class HOLDER>
int32_t CompareHolders(const void *a, const void *b) {
  const HOLDER *x = *static_cast<HOLDER *const *>(a);
  const HOLDER *y = *static_cast<HOLDER *const *>(b);
  if (x == y || (x && y && x->object == y->object)) return psCOMPARE_EQUAL;
  return psCOMPARE_NONE;
}

int32_t CompareElements(const psVALUE &a, const psVALUE &b);

int32_t CompareArrays(const void *a, const void *b) {
  const psARRAY &x = *static_cast<const psARRAY *>(a);
  const psARRAY &y = *static_cast<const psARRAY *>(b);
  int32_t nx = x.GetCount(), ny = y.GetCount();
  int32_t n = nx < ny ? nx : ny;
  for (int32_t i = 0; i < n; ++i) {
    int32_t r = CompareElements(x.RefAt(i), y.RefAt(i));
    if (r != psCOMPARE_EQUAL) return r;
  }
  if (nx == ny) return psCOMPARE_EQUAL;
  return nx > ny ? psCOMPARE_GREATER : psCOMPARE_SMALLER;
}

int32_t CompareElements(const psVALUE &a, const psVALUE &b) { return psVALUE::Compare(a, b); }

}  // namespace

void dsRegisterBasicConverters() {
  RegisterFrom<int8_t>(psKIND_CHAR);
  RegisterFrom<uint8_t>(psKIND_BYTE);
  RegisterFrom<int16_t>(psKIND_SHORT);
  RegisterFrom<uint16_t>(psKIND_WORD);
  RegisterFrom<int32_t>(psKIND_INT);
  RegisterFrom<uint32_t>(psKIND_DWORD);

  psRegisterConverter(psKIND_NULL, psKIND_STRING, NullToString, Ctx(2) | Ctx(4));
  psRegisterConverter(psKIND_NULL, psKIND_REF_PARAM_LIST, NullToHolder<psPARAM_LIST_HOLDER, psNewParamListHolder>,
                      Ctx(2) | Ctx(3) | Ctx(4));
  psRegisterConverter(psKIND_NULL, psKIND_REF_VECTOR, NullToHolder<psVALUE_ARRAY_HOLDER, psNewValueArrayHolder>,
                      Ctx(2) | Ctx(3) | Ctx(4));

  psRegisterComparer(psKIND_OUTSIDE, psKIND_OUTSIDE, CompareNumbers<int64_t>);
  psRegisterComparer(psKIND_NULL, psKIND_NULL, CompareNull);
  psRegisterComparer(psKIND_CHAR, psKIND_CHAR, CompareNumbers<int8_t>);
  psRegisterComparer(psKIND_BYTE, psKIND_BYTE, CompareNumbers<uint8_t>);
  psRegisterComparer(psKIND_SHORT, psKIND_SHORT, CompareNumbers<int16_t>);
  psRegisterComparer(psKIND_WORD, psKIND_WORD, CompareNumbers<uint16_t>);
  psRegisterComparer(psKIND_INT, psKIND_INT, CompareNumbers<int32_t>);
  psRegisterComparer(psKIND_DWORD, psKIND_DWORD, CompareNumbers<uint32_t>);
  psRegisterComparer(psKIND_BOOL, psKIND_BOOL, CompareNumbers<uint8_t>);
  psRegisterComparer(psKIND_FLOAT, psKIND_FLOAT, CompareNumbers<float>);
  psRegisterComparer(psKIND_DOUBLE, psKIND_DOUBLE, CompareNumbers<double>);
  psRegisterComparer(psKIND_STRING, psKIND_STRING, CompareStrings);
  psRegisterComparer(psKIND_STR_ID, psKIND_STR_ID, CompareStrIds);
  psRegisterComparer(psKIND_PSBOOL, psKIND_PSBOOL, ComparePsBools);
  psRegisterComparer(psKIND_PSOLD, psKIND_PSOLD, CompareOldTexts);
  psRegisterComparer(psKIND_REF_PARAM_LIST, psKIND_REF_PARAM_LIST, CompareHolders<psPARAM_LIST_HOLDER>);
  psRegisterComparer(psKIND_REF_VECTOR, psKIND_REF_VECTOR, CompareHolders<psVALUE_ARRAY_HOLDER>);
  psRegisterComparer(psKIND_PSARRAY, psKIND_PSARRAY, CompareArrays);
}
