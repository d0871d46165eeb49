// The records of the value types beside the basic property-sheet ones, their
// shared holders, and the per-type index counter.
#include "common/ap/ps/ap_value_types.h"

#include <cstring>
#include <new>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ps_object_type.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_converters.h"
#include "common/ds/ds_wstring.h"

// ---------------------------------------------------------------------------
// Shared holders
// ---------------------------------------------------------------------------

namespace {

template <class T>
psSHARED_HOLDER<T> *NewHolder() {
  psSHARED_HOLDER<T> *h = new psSHARED_HOLDER<T>;
  h->object = new T();
  h->notOwned = 0;
  h->count = 1;
  return h;
}

template <class T>
void ReleaseHolder(psSHARED_HOLDER<T> *h) {
  if (!h) return;
  if (--h->count > 0) return;
  if (!h->notOwned) delete h->object;
  delete h;
}

}  // namespace

psPARAM_LIST_HOLDER *psNewParamListHolder() { return NewHolder<ParamList>(); }
psVALUE_ARRAY_HOLDER *psNewValueArrayHolder() { return NewHolder<dsARRAY<psVALUE>>(); }
void psReleaseHolder(psPARAM_LIST_HOLDER *holder) { ReleaseHolder(holder); }
void psReleaseHolder(psVALUE_ARRAY_HOLDER *holder) { ReleaseHolder(holder); }

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

namespace {

enum STREAM_FORM { STREAM_NONE, STREAM_TYPED, STREAM_RAW };

// Scalars: zero by default, copied as bytes, zero-filled when destroyed.
template <class T, int32_t KIND, STREAM_FORM FORM>
class psSCALAR_RECORD : public psTYPE_INFO {
public:
  explicit psSCALAR_RECORD(const char *name) : m_name(name) {}
  void GetDefault(void *p) const override { memset(p, 0, psVALUE_PAYLOAD_SIZE); }
  void CopyConstruct(void *p, const void *source) const override {
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    if (KIND != psKIND_NULL) memcpy(p, source, sizeof(T));
  }
  int32_t Destroy(void *p) const override {
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    return 0;
  }
  void Assign(const void *source, void *target) const override {
    if (KIND != psKIND_NULL) memcpy(target, source, sizeof(T));
  }
  int32_t Write(const void *p, apSTREAM &stream) const override {
    if (FORM == STREAM_NONE) return 0;
    stream.Write(p, sizeof(T), FORM == STREAM_TYPED ? int32_t(sizeof(T)) : 1);
    return 1;
  }
  int32_t Read(apSTREAM &stream, void *p) const override {
    if (FORM == STREAM_NONE) return 0;
    stream.Read(p, sizeof(T), FORM == STREAM_TYPED ? int32_t(sizeof(T)) : 1);
    return 1;
  }
  int32_t GetKind() const override { return KIND; }
  // INT64 sits outside the matrix and is not plain; the scalars of the
  // matrix are.
  bool IsPlain(const void *) const override { return KIND != psKIND_OUTSIDE; }
  const char *GetName() const override { return m_name; }
  void ToString(dsSTRING &out, const void *) const override {
    if (KIND == psKIND_NULL)
      out = "null";
    else
      out.Clear();
  }

private:
  const char *m_name;
};

// Types whose payload is a C++ object with value semantics.
template <class T, int32_t KIND>
class psOBJECT_RECORD : public psOBJECT_TYPE_BASE<T, KIND> {
public:
  using psOBJECT_TYPE_BASE<T, KIND>::psOBJECT_TYPE_BASE;
  bool IsPlain(const void *p) const override {
    if constexpr (KIND == psKIND_PARAM_LIST)
      return static_cast<const ParamList *>(p)->IsPlain();
    else
      return false;
  }
  void ToString(dsSTRING &out, const void *) const override { out.Clear(); }
};

// refParamList and refVector: the payload is a pointer to a shared holder.
template <class T, int32_t KIND>
class psHOLDER_RECORD : public psTYPE_INFO {
public:
  typedef psSHARED_HOLDER<T> HOLDER;
  explicit psHOLDER_RECORD(const char *name) : m_name(name) {}
  // Every default gets a holder of its own: defaults are never shared.
  void GetDefault(void *p) const override {
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    *static_cast<HOLDER **>(p) = NewHolder<T>();
  }
  void CopyConstruct(void *p, const void *source) const override {
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    HOLDER *h = *static_cast<HOLDER *const *>(source);
    if (h) ++h->count;
    *static_cast<HOLDER **>(p) = h;
  }
  int32_t Destroy(void *p) const override {
    ReleaseHolder(*static_cast<HOLDER **>(p));
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    return 0;
  }
  void Assign(const void *source, void *target) const override {
    HOLDER *h = *static_cast<HOLDER *const *>(source);
    HOLDER *&old = *static_cast<HOLDER **>(target);
    if (h == old) return;
    if (h) ++h->count;  // the new reference first: source may live in old's object
    HOLDER *previous = old;
    old = h;
    ReleaseHolder(previous);
  }
  int32_t GetKind() const override { return KIND; }
  bool IsPlain(const void *) const override { return false; }
  const char *GetName() const override { return m_name; }
  void ToString(dsSTRING &out, const void *) const override { out.Clear(); }

private:
  const char *m_name;
};

// dsBIT_DATA: compares only with values of its own record.
class psBIT_DATA_RECORD : public psSCALAR_RECORD<dsBIT_DATA, psKIND_OUTSIDE, STREAM_NONE> {
public:
  psBIT_DATA_RECORD() : psSCALAR_RECORD("dsBIT_DATA") {}
  int32_t Write(const void *p, apSTREAM &stream) const override {
    const dsBIT_DATA *d = static_cast<const dsBIT_DATA *>(p);
    stream.Write(&d->word, 8, 8);
    stream.Write(&d->byte, 1, 1);
    return 1;
  }
  int32_t Read(apSTREAM &stream, void *p) const override {
    dsBIT_DATA *d = static_cast<dsBIT_DATA *>(p);
    stream.Read(&d->word, 8, 8);
    stream.Read(&d->byte, 1, 1);
    return 1;
  }
  int32_t Compare(const void *a, const void *b, const psTYPE_INFO *other) const override {
    if (!other || other->GetId() != GetId()) return psCOMPARE_NONE;
    return psTYPE_INFO::Compare(a, b, other);
  }
};

static_assert(sizeof(dsBIT_DATA) == 16, "bit data is a word and a byte");
static_assert(sizeof(dsWSTRING) <= psVALUE_PAYLOAD_SIZE, "a wide string must fit a value payload");
static_assert(sizeof(dsDEFER_ERROR) <= psVALUE_PAYLOAD_SIZE, "a deferred error must fit a value payload");
static_assert(sizeof(ParamList) <= psVALUE_PAYLOAD_SIZE, "a parameter list must fit a value payload");

struct psVALUE_TYPES {
  psSCALAR_RECORD<uint8_t, psKIND_NULL, STREAM_NONE> nullType{"null"};
  psSCALAR_RECORD<int8_t, psKIND_CHAR, STREAM_RAW> charType{"char"};
  psSCALAR_RECORD<uint8_t, psKIND_BYTE, STREAM_TYPED> byteType{"byte"};
  psSCALAR_RECORD<int16_t, psKIND_SHORT, STREAM_TYPED> shortType{"short"};
  psSCALAR_RECORD<uint16_t, psKIND_WORD, STREAM_TYPED> wordType{"word"};
  psSCALAR_RECORD<uint32_t, psKIND_DWORD, STREAM_TYPED> dwordType{"dword"};
  psSCALAR_RECORD<double, psKIND_DOUBLE, STREAM_NONE> doubleType{"double"};
  psSCALAR_RECORD<int64_t, psKIND_OUTSIDE, STREAM_TYPED> int64Type{"INT64"};
  psBIT_DATA_RECORD bitDataType;
  psOBJECT_RECORD<dsWSTRING, psKIND_WSTRING> wstringType{"wstring"};
  psOBJECT_RECORD<dsDEFER_ERROR, psKIND_DEFER_ERROR> deferErrorType{"\"dsDEFER_ERROR\""};
  psOBJECT_RECORD<ParamList, psKIND_PARAM_LIST> paramListType{"ParamList"};
  psHOLDER_RECORD<ParamList, psKIND_REF_PARAM_LIST> refParamListType{"\"refParamList\""};
  psHOLDER_RECORD<dsARRAY<psVALUE>, psKIND_REF_VECTOR> refVectorType{"\"refVector\""};

  psVALUE_TYPES() {
    const psTYPE_INFO *inMatrix[] = {&nullType,   &charType,      &byteType,       &shortType,
                                     &wordType,   &dwordType,     &doubleType,     &wstringType,
                                     &deferErrorType, &paramListType, &refParamListType, &refVectorType};
    for (const psTYPE_INFO *t : inMatrix) psSetKindType(t->GetKind(), t);
  }
};

psVALUE_TYPES *g_types = nullptr;

const psVALUE_TYPES &Types() {
  psVALUE_TYPES *t = __atomic_load_n(&g_types, __ATOMIC_ACQUIRE);
  if (t) return *t;
  psTypeInt();  // the registry builds these with the basic records
  return *__atomic_load_n(&g_types, __ATOMIC_ACQUIRE);
}

}  // namespace

void psRegisterValueTypes() {
  // Called once, from inside the registry's own first-use construction, so
  // it must not ask for the basic records.
  if (g_types) return;
  psVALUE_TYPES *t = new psVALUE_TYPES();  // never destroyed, like every record
  dsRegisterBasicConverters();
  __atomic_store_n(&g_types, t, __ATOMIC_RELEASE);
}

const psTYPE_INFO *psTypeNull() { return &Types().nullType; }
const psTYPE_INFO *psTypeChar() { return &Types().charType; }
const psTYPE_INFO *psTypeByte() { return &Types().byteType; }
const psTYPE_INFO *psTypeShort() { return &Types().shortType; }
const psTYPE_INFO *psTypeWord() { return &Types().wordType; }
const psTYPE_INFO *psTypeDword() { return &Types().dwordType; }
const psTYPE_INFO *psTypeDouble() { return &Types().doubleType; }
const psTYPE_INFO *psTypeInt64() { return &Types().int64Type; }
const psTYPE_INFO *psTypeBitData() { return &Types().bitDataType; }
const psTYPE_INFO *psTypeWString() { return &Types().wstringType; }
const psTYPE_INFO *psTypeDeferError() { return &Types().deferErrorType; }
const psTYPE_INFO *psTypeParamList() { return &Types().paramListType; }
const psTYPE_INFO *psTypeRefParamList() { return &Types().refParamListType; }
const psTYPE_INFO *psTypeRefVector() { return &Types().refVectorType; }

// ---------------------------------------------------------------------------
// Type indices
// ---------------------------------------------------------------------------

namespace {
int32_t g_nextTypeIndex = 0;
}

// Atomic: each type guards its own index with its own once state, so two
// different types may take theirs at the same time.
int32_t dsNewTypeIndex() { return __atomic_fetch_add(&g_nextTypeIndex, 1, __ATOMIC_RELAXED); }
