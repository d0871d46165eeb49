// The type registry (records by kind and by id, converter matrix) and the
// records and converters of the basic property-sheet value types.
#include "common/ap/ps/ps_type_info.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_object_type.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_text_helpers.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/ps/ap_value_types.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

// ---------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------

namespace {

struct psCONVERTER_ENTRY {
  psCONVERTER convert;
  psCONVERTER second;
  uint32_t mask;
  psCOMPARER compare;
};

// Records live for the whole run, so the registry is created on first use and
// never torn down; that keeps it safe from static initialisation order.
// byKind and byId are the two halves of the type table that psTypeByNumber
// reads (numbers 0-31 and 32-95); categories follow byId.
struct psTYPE_REGISTRY {
  const psTYPE_INFO *byKind[psKIND_COUNT] = {};
  const psTYPE_INFO *byId[64] = {};
  int32_t category[64];
  int32_t nextId = 0;
  // Set by psResetTypeTable: the next registration starts from empty tables.
  bool typeTableStale = false;
  psCONVERTER_ENTRY matrix[psKIND_COUNT][psKIND_COUNT] = {};
  // The records a value stream may name, by kind.
  const psTYPE_INFO *streamTypes[psKIND_COUNT] = {};

  psTYPE_REGISTRY() {
    for (int32_t &c : category) c = -1;
  }
};

psTYPE_REGISTRY &Registry() {
  static psTYPE_REGISTRY *registry = new psTYPE_REGISTRY();
  return *registry;
}

}  // namespace

psTYPE_INFO::psTYPE_INFO() {
  psTYPE_REGISTRY &r = Registry();
  m_id = r.nextId++;
  if (m_id < static_cast<int32_t>(sizeof(r.byId) / sizeof(r.byId[0]))) r.byId[m_id] = this;
}

int32_t psTYPE_INFO::ConvertTo(const void *source, void *target, const psTYPE_INFO *targetType,
                               int32_t context) const {
  if (!targetType) return 0;
  psCONVERTER fn = psFindConverter(GetKind(), targetType->GetKind(), context);
  return fn ? fn(source, target) : 0;
}

int32_t psTYPE_INFO::ReadAs(const void *source, void *target, const psTYPE_INFO *targetType,
                            int32_t context) const {
  if (!targetType) return 0;
  psCONVERTER fn = psFindSecondConverter(GetKind(), targetType->GetKind(), context);
  return fn ? fn(source, target) : 0;
}

const psTYPE_INFO *psGetKindType(int32_t kind) {
  if (kind < 0 || kind >= psKIND_COUNT) return nullptr;
  psTypeInt();  // the basic records are entered on first use
  return Registry().byKind[kind];
}

namespace {

// A registration after psResetTypeTable empties the type and category
// tables first.
psTYPE_REGISTRY &TypeTableForRegistration() {
  psTYPE_REGISTRY &r = Registry();
  if (r.typeTableStale) {
    r.typeTableStale = false;
    for (const psTYPE_INFO *&t : r.byKind) t = nullptr;
    for (const psTYPE_INFO *&t : r.byId) t = nullptr;
    for (int32_t &c : r.category) c = -1;
  }
  return r;
}

constexpr int32_t kIdSlots = static_cast<int32_t>(sizeof(psTYPE_REGISTRY::byId) / sizeof(psTYPE_REGISTRY::byId[0]));

}  // namespace

void psSetKindType(int32_t kind, const psTYPE_INFO *type) {
  if (kind <= 0 || kind >= psKIND_COUNT) return;
  psTYPE_REGISTRY &r = TypeTableForRegistration();
  if (!r.byKind[kind]) r.byKind[kind] = type;
}

void psRegisterTypeByIndex(int32_t index, const psTYPE_INFO *type) {
  if (index < 0 || index >= psKIND_COUNT) return;
  TypeTableForRegistration().byKind[index] = type;
}

void psResetTypeTable() { Registry().typeTableStale = true; }

void psTYPE_INFO::Register(int32_t category) const {
  if (m_id < 0 || m_id >= kIdSlots) return;
  psTYPE_REGISTRY &r = TypeTableForRegistration();
  r.byId[m_id] = this;
  r.category[m_id] = category;
}

int32_t psTYPE_INFO::GetCategory() const {
  psTYPE_REGISTRY &r = Registry();
  return m_id >= 0 && m_id < kIdSlots ? r.category[m_id] : -1;
}

const psTYPE_INFO *psTypeByNumber(int32_t number) {
  if (number < 0 || number >= psKIND_COUNT + kIdSlots) return nullptr;
  psTypeInt();  // the records register on first use
  psTYPE_REGISTRY &r = Registry();
  return number < psKIND_COUNT ? r.byKind[number] : r.byId[number - psKIND_COUNT];
}

const psTYPE_INFO *psTYPE_INFO::GetKindType() const { return psGetKindType(GetKind()); }

int32_t psTYPE_INFO::Compare(const void *a, const void *b, const psTYPE_INFO *other) const {
  if (!other) return psCOMPARE_NONE;
  psCOMPARER fn = psGetComparer(GetKind(), other->GetKind());
  return fn ? fn(a, b) : psCOMPARE_NONE;
}

bool psTYPE_INFO::IsPlain(const void *) const {
  switch (GetKind()) {
    case psKIND_NULL: case psKIND_CHAR: case psKIND_BYTE: case psKIND_SHORT: case psKIND_WORD:
    case psKIND_INT: case psKIND_DWORD: case psKIND_BOOL: case psKIND_FLOAT: case psKIND_DOUBLE:
    case psKIND_STR_ID: case psKIND_PSBOOL:
      return true;
    default:
      return false;
  }
}


const psTYPE_INFO *psGetTypeById(int32_t id) {
  psTYPE_REGISTRY &r = Registry();
  if (id < 0 || id >= r.nextId || id >= static_cast<int32_t>(sizeof(r.byId) / sizeof(r.byId[0])))
    return nullptr;
  return r.byId[id];
}

static bool ValidPair(int32_t sourceKind, int32_t targetKind) {
  return sourceKind >= 0 && sourceKind < psKIND_COUNT && targetKind >= 0 && targetKind < psKIND_COUNT;
}

void psRegisterConverter(int32_t sourceKind, int32_t targetKind, psCONVERTER fn, uint32_t contextMask,
                         psCONVERTER second) {
  if (!ValidPair(sourceKind, targetKind)) return;
  psCONVERTER_ENTRY &e = Registry().matrix[sourceKind][targetKind];
  if (e.convert) return;
  e.convert = fn;
  e.second = second ? second : fn;
  e.mask = contextMask;
}

static const psCONVERTER_ENTRY *Allowed(int32_t sourceKind, int32_t targetKind, int32_t context) {
  // Kind 0 is for types outside the matrix.
  if (sourceKind == 0 || targetKind == 0 || !ValidPair(sourceKind, targetKind)) return nullptr;
  if (context < 0 || context > 31) return nullptr;
  const psCONVERTER_ENTRY &e = Registry().matrix[sourceKind][targetKind];
  if (!e.convert || !(e.mask & (1u << context))) return nullptr;
  return &e;
}

psCONVERTER psFindConverter(int32_t sourceKind, int32_t targetKind, int32_t context) {
  const psCONVERTER_ENTRY *e = Allowed(sourceKind, targetKind, context);
  return e ? e->convert : nullptr;
}

psCONVERTER psFindSecondConverter(int32_t sourceKind, int32_t targetKind, int32_t context) {
  const psCONVERTER_ENTRY *e = Allowed(sourceKind, targetKind, context);
  return e ? e->second : nullptr;
}

void psRegisterComparer(int32_t sourceKind, int32_t targetKind, psCOMPARER fn) {
  if (!ValidPair(sourceKind, targetKind)) return;
  psCONVERTER_ENTRY &e = Registry().matrix[sourceKind][targetKind];
  if (!e.compare) e.compare = fn;
}

psCOMPARER psGetComparer(int32_t sourceKind, int32_t targetKind) {
  if (!ValidPair(sourceKind, targetKind)) return nullptr;
  return Registry().matrix[sourceKind][targetKind].compare;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

namespace {

// Scalars copied as plain bytes.
template <typename T, int32_t KIND>
class psPLAIN_TYPE : public psTYPE_INFO {
public:
  explicit psPLAIN_TYPE(const char *name) : m_name(name) {}
  void GetDefault(void *p) const override { memset(p, 0, psVALUE_PAYLOAD_SIZE); }
  void CopyConstruct(void *p, const void *source) const override {
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    memcpy(p, source, sizeof(T));
  }
  int32_t Destroy(void *p) const override {
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    return 0;
  }
  void Assign(const void *source, void *target) const override { memcpy(target, source, sizeof(T)); }
  int32_t GetKind() const override { return KIND; }
  const char *GetName() const override { return m_name; }
  int32_t Write(const void *p, apSTREAM &stream) const override {
    if constexpr (KIND == psKIND_INT) {
      apStreamWrite(*static_cast<const int32_t *>(p), &stream);  // in the stream's byte order
      return 1;
    } else if constexpr (KIND == psKIND_FLOAT || KIND == psKIND_BOOL) {
      stream.Write(p, sizeof(T));  // raw bytes, never swapped
      return 1;
    } else {
      return 0;
    }
  }
  int32_t Read(apSTREAM &stream, void *p) const override {
    if constexpr (KIND == psKIND_INT) {
      apStreamRead(*static_cast<int32_t *>(p), &stream);
      return 1;
    } else if constexpr (KIND == psKIND_FLOAT || KIND == psKIND_BOOL) {
      stream.Read(p, sizeof(T));
      return 1;
    } else {
      return 0;
    }
  }
  void ToString(dsSTRING &out, const void *p) const override {
    if constexpr (KIND == psKIND_INT)
      out = dsSTRING::Format("%i", *static_cast<const int32_t *>(p));
    else if constexpr (KIND == psKIND_FLOAT)
      out = dsSTRING::Format("%f", static_cast<double>(*static_cast<const float *>(p)));
    else if constexpr (KIND == psKIND_BOOL)
      out = *static_cast<const uint8_t *>(p) ? "true" : "false";
    else
      out.Clear();
  }

private:
  const char *m_name;
};

// Types whose payload is a C++ object with value semantics (strings, handles).
template <typename T, int32_t KIND>
class psOBJECT_TYPE : public psOBJECT_TYPE_BASE<T, KIND> {
public:
  using psOBJECT_TYPE_BASE<T, KIND>::psOBJECT_TYPE_BASE;
  int32_t Write(const void *p, apSTREAM &stream) const override {
    if constexpr (KIND == psKIND_STRING) {
      static_cast<const dsSTRING *>(p)->Write(stream);
      return 1;
    } else {
      return 0;
    }
  }
  int32_t Read(apSTREAM &stream, void *p) const override {
    if constexpr (KIND == psKIND_STRING) {
      return static_cast<dsSTRING *>(p)->Read(stream) ? 1 : 0;
    } else {
      return 0;
    }
  }
  void ToString(dsSTRING &out, const void *p) const override {
    if constexpr (KIND == psKIND_STRING)
      out = *static_cast<const dsSTRING *>(p);
    else
      out.Clear();
  }
};

static_assert(sizeof(dsSTRING) <= psVALUE_PAYLOAD_SIZE, "a string must fit a value payload");
static_assert(sizeof(psSECTION) <= psVALUE_PAYLOAD_SIZE, "a section handle must fit a value payload");

// ---------------------------------------------------------------------------
// Converters of the basic kinds
// ---------------------------------------------------------------------------

int32_t IntToBool(const void *s, void *t) { *static_cast<uint8_t *>(t) = *static_cast<const int32_t *>(s) != 0; return 1; }
int32_t IntToFloat(const void *s, void *t) { *static_cast<float *>(t) = static_cast<float>(*static_cast<const int32_t *>(s)); return 1; }
int32_t IntToString(const void *s, void *t) { *static_cast<dsSTRING *>(t) = dsSTRING::Format("%i", *static_cast<const int32_t *>(s)); return 1; }
int32_t BoolToInt(const void *s, void *t) { *static_cast<int32_t *>(t) = *static_cast<const uint8_t *>(s); return 1; }
int32_t BoolToString(const void *s, void *t) { *static_cast<dsSTRING *>(t) = *static_cast<const uint8_t *>(s) ? "true" : "false"; return 1; }

int32_t FloatToInt(const void *s, void *t) {
  float f = *static_cast<const float *>(s);
  // Out of range and NaN give INT_MIN, as the x86 conversion does, without
  // the undefined C++ conversion.
  if (!(f >= -2147483648.0f && f < 2147483648.0f))
    *static_cast<int32_t *>(t) = INT32_MIN;
  else
    *static_cast<int32_t *>(t) = static_cast<int32_t>(f);
  return 1;
}
int32_t FloatToString(const void *s, void *t) {
  *static_cast<dsSTRING *>(t) = dsSTRING::Format("%f", static_cast<double>(*static_cast<const float *>(s)));
  return 1;
}

int32_t StringToInt(const void *s, void *t) {
  int v = 0;
  if (sscanf(static_cast<const dsSTRING *>(s)->CStr(), "%i", &v) != 1) return 0;
  *static_cast<int32_t *>(t) = v;
  return 1;
}
int32_t StringToBool(const void *s, void *t) {
  const char *text = static_cast<const dsSTRING *>(s)->CStr();
  if (strcasecmp(text, "true") == 0 || strcmp(text, "1") == 0) { *static_cast<uint8_t *>(t) = 1; return 1; }
  if (strcasecmp(text, "false") == 0 || strcmp(text, "0") == 0) { *static_cast<uint8_t *>(t) = 0; return 1; }
  return 0;
}
int32_t StringToFloat(const void *s, void *t) {
  *static_cast<float *>(t) = static_cast<float>(atof(static_cast<const dsSTRING *>(s)->CStr()));
  return 1;
}
int32_t StringToStrId(const void *s, void *t) {
  *static_cast<dsSTRID *>(t) = dsStrIdFromCStr(static_cast<const dsSTRING *>(s)->CStr(), false);
  return 1;
}
int32_t StringToPsBool(const void *s, void *t) {
  const dsSTRING &text = *static_cast<const dsSTRING *>(s);
  bool value = false;
  uint8_t style = 0;
  if (!psParseBoolWord(text.CStr(), text.Length(), value, style)) return 0;
  psBOOL_PAYLOAD &out = *static_cast<psBOOL_PAYLOAD *>(t);
  out.value = value ? 1 : 0;
  out.style = psBOOL_STYLE_TRUE_FALSE;
  return 1;
}
int32_t StrIdToString(const void *s, void *t) { *static_cast<dsSTRING *>(t) = static_cast<const dsSTRID *>(s)->CStr(); return 1; }
int32_t PsBoolToBool(const void *s, void *t) { *static_cast<uint8_t *>(t) = static_cast<const psBOOL_PAYLOAD *>(s)->value != 0; return 1; }
int32_t PsBoolToInt(const void *s, void *t) { *static_cast<int32_t *>(t) = static_cast<const psBOOL_PAYLOAD *>(s)->value != 0; return 1; }
int32_t PsBoolToString(const void *s, void *t) {
  const psBOOL_PAYLOAD &b = *static_cast<const psBOOL_PAYLOAD *>(s);
  *static_cast<dsSTRING *>(t) = psBoolToText(b.value != 0, b.style);
  return 1;
}
int32_t OldToInt(const void *s, void *t) {
  int v = 0;
  if (sscanf(static_cast<const dsSTRING *>(s)->CStr(), "%d", &v) != 1) return 0;
  *static_cast<int32_t *>(t) = v;
  return 1;
}
int32_t OldToFloat(const void *s, void *t) {
  float v = 0;
  if (sscanf(static_cast<const dsSTRING *>(s)->CStr(), "%f", &v) != 1) return 0;
  *static_cast<float *>(t) = v;
  return 1;
}
bool OldBool(const dsSTRING &text) {
  int v = 0;
  if (sscanf(text.CStr(), "%d", &v) == 1) return v != 0;
  return strncasecmp(text.CStr(), "yes", 3) == 0;
}
int32_t OldToBool(const void *s, void *t) { *static_cast<uint8_t *>(t) = OldBool(*static_cast<const dsSTRING *>(s)); return 1; }
int32_t OldToPsBool(const void *s, void *t) {
  psBOOL_PAYLOAD &out = *static_cast<psBOOL_PAYLOAD *>(t);
  out.value = OldBool(*static_cast<const dsSTRING *>(s)) ? 1 : 0;
  out.style = psBOOL_STYLE_TRUE_FALSE;
  return 1;
}
int32_t OldToString(const void *s, void *t) {
  *static_cast<dsSTRING *>(t) = dsStrUnquote(static_cast<const dsSTRING *>(s)->CStr());
  return 1;
}

constexpr uint32_t Ctx(int32_t c) { return 1u << c; }

int32_t CategoryOfKind(int32_t kind) {
  switch (kind) {
    case psKIND_INT: return 0;
    case psKIND_FLOAT: return 1;
    case psKIND_BOOL: case psKIND_PSBOOL: return 2;
    case psKIND_STRING: return 3;
    case psKIND_PSSECTION: return 4;
    case psKIND_PSARRAY: return 5;
    case psKIND_REF_PARAM_LIST: return 6;
    case psKIND_REF_VECTOR: return 7;
    case psKIND_NULL: return 8;
    default: return -1;
  }
}

struct psBASIC_TYPES;
void FillStreamTypes(const psBASIC_TYPES &b);

struct psBASIC_TYPES {
  psPLAIN_TYPE<int32_t, psKIND_INT> intType{"int"};
  psPLAIN_TYPE<uint8_t, psKIND_BOOL> boolType{"bool"};
  psPLAIN_TYPE<float, psKIND_FLOAT> floatType{"float"};
  psOBJECT_TYPE<dsSTRING, psKIND_STRING> stringType{"string"};
  psPLAIN_TYPE<dsSTRID, psKIND_STR_ID> strIdType{"str_id"};
  psPLAIN_TYPE<psBOOL_PAYLOAD, psKIND_PSBOOL> psBoolType{"psBOOL"};
  psOBJECT_TYPE<dsSTRING, psKIND_PSOLD> psOldType{"psOLD"};
  psOBJECT_TYPE<psARRAY, psKIND_PSARRAY> psArrayType{"psARRAY"};
  psOBJECT_TYPE<psSECTION, psKIND_PSSECTION> psSectionType{"psSECTION"};

  psBASIC_TYPES() {
    const psTYPE_INFO *all[] = {&intType,   &boolType,   &floatType,   &stringType,   &strIdType,
                                &psBoolType, &psOldType, &psArrayType, &psSectionType};
    psTYPE_REGISTRY &r = Registry();
    for (const psTYPE_INFO *t : all)
      if (!r.byKind[t->GetKind()]) r.byKind[t->GetKind()] = t;

    const uint32_t all5 = psCONTEXT_ALL;
    psRegisterConverter(psKIND_INT, psKIND_BOOL, IntToBool, Ctx(0) | Ctx(2) | Ctx(3));
    psRegisterConverter(psKIND_INT, psKIND_FLOAT, IntToFloat, all5);
    psRegisterConverter(psKIND_INT, psKIND_STRING, IntToString, Ctx(2) | Ctx(4));
    psRegisterConverter(psKIND_BOOL, psKIND_INT, BoolToInt, Ctx(1) | Ctx(2));
    psRegisterConverter(psKIND_BOOL, psKIND_STRING, BoolToString, Ctx(2) | Ctx(4));
    psRegisterConverter(psKIND_FLOAT, psKIND_INT, FloatToInt, Ctx(2));
    psRegisterConverter(psKIND_FLOAT, psKIND_STRING, FloatToString, Ctx(2) | Ctx(4));
    psRegisterConverter(psKIND_STRING, psKIND_INT, StringToInt, Ctx(2));
    psRegisterConverter(psKIND_STRING, psKIND_BOOL, StringToBool, Ctx(2) | Ctx(4));
    psRegisterConverter(psKIND_STRING, psKIND_FLOAT, StringToFloat, Ctx(2));
    psRegisterConverter(psKIND_STRING, psKIND_STR_ID, StringToStrId, all5);
    psRegisterConverter(psKIND_STRING, psKIND_PSBOOL, StringToPsBool, all5);
    psRegisterConverter(psKIND_STR_ID, psKIND_STRING, StrIdToString, all5);
    psRegisterConverter(psKIND_PSBOOL, psKIND_BOOL, PsBoolToBool, all5);
    psRegisterConverter(psKIND_PSBOOL, psKIND_INT, PsBoolToInt, Ctx(2));
    psRegisterConverter(psKIND_PSBOOL, psKIND_STRING, PsBoolToString, all5);
    psRegisterConverter(psKIND_PSOLD, psKIND_INT, OldToInt, all5);
    psRegisterConverter(psKIND_PSOLD, psKIND_FLOAT, OldToFloat, all5);
    psRegisterConverter(psKIND_PSOLD, psKIND_BOOL, OldToBool, all5);
    psRegisterConverter(psKIND_PSOLD, psKIND_PSBOOL, OldToPsBool, all5);
    psRegisterConverter(psKIND_PSOLD, psKIND_STRING, OldToString, all5);
    // The records of the other basic types, the integer and null converters
    // and the comparators.
    psRegisterValueTypes();

    // Every record made so far with its category (the types outside these
    // families keep -1).
    for (int32_t id = 0; id < r.nextId && id < kIdSlots; ++id)
      if (const psTYPE_INFO *t = r.byId[id]) t->Register(CategoryOfKind(t->GetKind()));
    FillStreamTypes(*this);
  }
};

// Called from the basic records' construction, so the basic records come in
// as b; the reflected ones are already published by psRegisterValueTypes.
void FillStreamTypes(const psBASIC_TYPES &b) {
  psTYPE_REGISTRY &r = Registry();
  for (const psTYPE_INFO *&t : r.streamTypes) t = nullptr;
  const psTYPE_INFO *carried[] = {&b.floatType, &b.intType, &b.boolType, &b.stringType,
                                  &b.strIdType, psTypeRefVector(), psTypeParamList(), psTypeByte()};
  for (const psTYPE_INFO *t : carried) r.streamTypes[t->GetKind()] = t;
}

const psBASIC_TYPES &Basic() {
  // Built once, thread-safe, on the first value made; never destroyed, since
  // values held by statics may outlive any teardown order.
  static const psBASIC_TYPES *types = new psBASIC_TYPES();
  return *types;
}

}  // namespace

const psTYPE_INFO *psGetStreamType(int32_t kind) {
  if (kind < 0 || kind >= psKIND_COUNT) return nullptr;
  Basic();  // fills the table on first use
  return Registry().streamTypes[kind];
}

void psResetStreamTypes() { FillStreamTypes(Basic()); }

const psTYPE_INFO *psTypeInt() { return &Basic().intType; }
const psTYPE_INFO *psTypeBool() { return &Basic().boolType; }
const psTYPE_INFO *psTypeFloat() { return &Basic().floatType; }
const psTYPE_INFO *psTypeString() { return &Basic().stringType; }
const psTYPE_INFO *psTypeStrId() { return &Basic().strIdType; }
const psTYPE_INFO *psTypePsBool() { return &Basic().psBoolType; }
const psTYPE_INFO *psTypePsOld() { return &Basic().psOldType; }
const psTYPE_INFO *psTypePsArray() { return &Basic().psArrayType; }
const psTYPE_INFO *psTypePsSection() { return &Basic().psSectionType; }
