// psTYPE_INFO: the type record behind every property-sheet value, the
// registry of records by kind and by id, and the converter matrix through
// which a value of one kind is read as another.
#pragma once

#include <cstdint>

class apSTREAM;
class dsSTRING;

// Kinds (row and column of the converter matrix) of the records built here.
enum psTYPE_KIND : int32_t {
  psKIND_OUTSIDE = 0,  // types that take no part in the matrix (INT64, dsBIT_DATA)
  psKIND_NULL = 1,
  psKIND_CHAR = 2,
  psKIND_BYTE = 3,
  psKIND_SHORT = 4,
  psKIND_WORD = 5,
  psKIND_INT = 6,
  psKIND_DWORD = 7,
  psKIND_BOOL = 8,
  psKIND_FLOAT = 9,
  psKIND_DOUBLE = 10,
  psKIND_STRING = 11,
  psKIND_STR_ID = 12,
  psKIND_PARAM_LIST = 13,
  psKIND_REF_PARAM_LIST = 18,
  psKIND_PSBOOL = 19,
  psKIND_PSOLD = 20,
  psKIND_PSARRAY = 21,
  psKIND_PSSECTION = 22,
  psKIND_REF_VECTOR = 24,
  psKIND_WSTRING = 28,
  psKIND_DEFER_ERROR = 29,
  psKIND_COUNT = 32,
};

// Conversion contexts; a converter is registered with a mask of the contexts
// in which it may run (bit c for context c).
enum psCONVERT_CONTEXT : int32_t {
  psCONVERT_STORE = 0,    // a value stored into a value of another type
  psCONVERT_READ = 1,     // the float getter, the int getter of a non-float
  psCONVERT_TEXT = 2,     // the text getter, the int getter of a float
  psCONVERT_COMPARE = 4,  // elements of two arrays being compared
};
constexpr uint32_t psCONTEXT_ALL = 31;

// Payload size of every value: the native value sits at its start.
constexpr int32_t psVALUE_PAYLOAD_SIZE = 32;

// Converter: 1 when the target payload was written, 0 when not converted.
typedef int32_t (*psCONVERTER)(const void *source, void *target);
// Comparer: 0 equal, 1 first greater, 2 first smaller, -1 not comparable.
typedef int32_t (*psCOMPARER)(const void *a, const void *b);
enum psCOMPARE_RESULT : int32_t {
  psCOMPARE_NONE = -1,
  psCOMPARE_EQUAL = 0,
  psCOMPARE_GREATER = 1,
  psCOMPARE_SMALLER = 2,
};

/*
  psTYPE_INFO: one record per value type, created once and never copied;
  values point at it. The operations act on a 32-byte payload (p) whose start
  holds the native value. Destroy leaves 32 zero bytes, so destroying twice
  releases nothing.
*/
class psTYPE_INFO {
public:
  virtual ~psTYPE_INFO() = default;

  // Payload lifetime
  virtual void GetDefault(void *p) const = 0;
  virtual void CopyConstruct(void *p, const void *source) const = 0;
  virtual int32_t Destroy(void *p) const = 0;
  virtual void Assign(const void *source, void *target) const = 0;
  // From a native value rather than a payload; the same for every record
  // whose native value is its payload's start.
  virtual void ConstructFrom(void *p, const void *native) const { CopyConstruct(p, native); }
  virtual void AssignFrom(const void *native, void *p) const { Assign(native, p); }
  void *GetData(void *p) const { return p; }
  const void *GetData(const void *p) const { return p; }
  void *GetNative(void *p) const { return p; }
  const void *GetNative(const void *p) const { return p; }

  // Conversion through the matrix entry [this kind][target kind]
  int32_t ConvertTo(const void *source, void *target, const psTYPE_INFO *targetType, int32_t context) const;
  int32_t ReadAs(const void *source, void *target, const psTYPE_INFO *targetType, int32_t context) const;

  // The kind table's record for this record's kind.
  const psTYPE_INFO *GetKindType() const;
  // The comparator of [this kind][other's kind] on (a, b), -1 when none.
  virtual int32_t Compare(const void *a, const void *b, const psTYPE_INFO *other) const;

  // Stream form: 1 when written or read, 0 for types without one
  virtual int32_t Write(const void *p, apSTREAM &stream) const { (void)p; (void)stream; return 0; }
  virtual int32_t Read(apSTREAM &stream, void *p) const { (void)stream; (void)p; return 0; }

  // Description
  virtual int32_t GetKind() const = 0;
  // Whether the value holds nothing that needs releasing or deep copying:
  // the scalars, "str_id" and psBOOL.
  virtual bool IsPlain(const void *p) const;
  virtual const char *GetName() const = 0;
  virtual void ToString(dsSTRING &out, const void *p) const = 0;
  int32_t GetId() const { return m_id; }
  // Enters the record in the upper half of the type table at its
  // registration number, with its category (-1 for none). The basic and
  // reflected records are registered as they are made.
  void Register(int32_t category) const;
  // 0 int, 1 float, 2 bool and psBOOL, 3 string, 4 psSECTION, 5 psARRAY,
  // 6 refParamList, 7 refVector, 8 null, -1 any other.
  int32_t GetCategory() const;

protected:
  psTYPE_INFO();

private:
  int32_t m_id;
};

// Registry
const psTYPE_INFO *psGetKindType(int32_t kind);
// The record that reads values of a kind from a value stream, or null.
const psTYPE_INFO *psGetStreamType(int32_t kind);
// Empties the table of stream records and enters float, int, bool, string,
// str_id, refVector, ParamList and byte at their kinds. Made on first use;
// a reset is for start-up, not for a running reader.
void psResetStreamTypes();
// The type table: numbers 0-31 are the records by kind, 32 and up the
// records by registration number; null when none.
const psTYPE_INFO *psTypeByNumber(int32_t number);
void psRegisterTypeByIndex(int32_t index, const psTYPE_INFO *type);
// The next registration (by index, by Register or psSetKindType) empties the
// type and category tables before entering its record.
void psResetTypeTable();
const psTYPE_INFO *psGetTypeById(int32_t id);
// Stores the converters of [source][target] (ConvertTo's and ReadAs'; second
// null: the same routine) with their context mask; the first registration of
// an entry wins.
void psRegisterConverter(int32_t sourceKind, int32_t targetKind, psCONVERTER fn, uint32_t contextMask,
                         psCONVERTER second = nullptr);
// The converter of [source][target] allowed in the context, or null; kind 0
// (types outside the matrix) never converts.
psCONVERTER psFindConverter(int32_t sourceKind, int32_t targetKind, int32_t context);
psCONVERTER psFindSecondConverter(int32_t sourceKind, int32_t targetKind, int32_t context);
// Comparers of [source][target]; the first registration wins.
void psRegisterComparer(int32_t sourceKind, int32_t targetKind, psCOMPARER fn);
psCOMPARER psGetComparer(int32_t sourceKind, int32_t targetKind);
// Enters a record in the kind table unless the kind already has one.
void psSetKindType(int32_t kind, const psTYPE_INFO *type);

// The records of the basic types, created and registered on first use.
const psTYPE_INFO *psTypeInt();
const psTYPE_INFO *psTypeBool();
const psTYPE_INFO *psTypeFloat();
const psTYPE_INFO *psTypeString();
const psTYPE_INFO *psTypeStrId();
const psTYPE_INFO *psTypePsBool();
const psTYPE_INFO *psTypePsOld();
const psTYPE_INFO *psTypePsArray();
const psTYPE_INFO *psTypePsSection();
