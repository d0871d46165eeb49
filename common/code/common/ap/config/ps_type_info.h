// psTYPE_INFO: the type record behind every property-sheet value, the
// registry of records by kind and by id, and the converter matrix through
// which a value of one kind is read as another.
#pragma once

#include <cstdint>

class apSTREAM;
class dsSTRING;

// Kinds (row and column of the converter matrix) of the records built here.
enum psTYPE_KIND : int32_t {
  psKIND_INT = 6,
  psKIND_BOOL = 8,
  psKIND_FLOAT = 9,
  psKIND_STRING = 11,
  psKIND_STR_ID = 12,
  psKIND_PSBOOL = 19,
  psKIND_PSOLD = 20,
  psKIND_PSARRAY = 21,
  psKIND_PSSECTION = 22,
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
  void *GetData(void *p) const { return p; }

  // Conversion through the matrix entry [this kind][target kind]
  int32_t ConvertTo(const void *source, void *target, const psTYPE_INFO *targetType, int32_t context) const;
  int32_t ReadAs(const void *source, void *target, const psTYPE_INFO *targetType, int32_t context) const;

  // Stream form: 1 when written or read, 0 for types without one
  virtual int32_t Write(const void *p, apSTREAM &stream) const { (void)p; (void)stream; return 0; }
  virtual int32_t Read(apSTREAM &stream, void *p) const { (void)stream; (void)p; return 0; }

  // Description
  virtual int32_t GetKind() const = 0;
  virtual const char *GetName() const = 0;
  virtual void ToString(dsSTRING &out, const void *p) const = 0;
  int32_t GetId() const { return m_id; }

protected:
  psTYPE_INFO();

private:
  int32_t m_id;
};

// Registry
const psTYPE_INFO *psGetKindType(int32_t kind);
// The record that reads values of a kind from a value stream, or null.
const psTYPE_INFO *psGetStreamType(int32_t kind);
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
