// psVALUE: the variant every property-sheet key holds, a 32-byte payload
// described by a type record; and the makers of the scalar values.
#pragma once

#include <cstdint>
#include <new>

#include "common/ap/ps/ps_type_info.h"

class dsSTRING;
class psSECTION;
class psARRAY;
class m3dCURVE;
struct m3dV;
struct m3dV2;
struct m3dV4;
struct m3dQUAT;
struct m3dMATRIX;
struct m3dBOX;
struct m3dOBB;
struct m3dCURVE_TABLE;
struct m3dCOLOR_TABLE;

// Kind classes of psVALUE::GetKind, shared with filters and the binary form.
enum psVALUE_KIND : int32_t {
  psVALUE_KIND_NONE = -1,
  psVALUE_KIND_INT = 1,
  psVALUE_KIND_FLOAT = 2,
  psVALUE_KIND_BOOL = 3,
  psVALUE_KIND_STRING = 4,
  psVALUE_KIND_OLD = 5,
  psVALUE_KIND_ARRAY = 6,
  psVALUE_KIND_SECTION = 7,
};

// Payload of a psBOOL: the value and the words it was written with.
struct psBOOL_PAYLOAD {
  uint8_t value;
  uint8_t style;
};

/*
  psVALUE: a payload and the record of its type; a null type is an empty
  value. Every operation on the payload goes through the record, so copies
  of strings copy the text and copies of section or array handles count.
  Values are moved as raw bytes by dsARRAY, which every payload tolerates.
*/
class psVALUE {
public:
  psVALUE() : m_type(nullptr) { ZeroPayload(); }
  // A value of the type holding the type's default.
  explicit psVALUE(const psTYPE_INFO *type);
  psVALUE(const psVALUE &other);
  psVALUE(psVALUE &&other) noexcept;
  ~psVALUE() { Reset(); }
  psVALUE &operator=(const psVALUE &other);
  psVALUE &operator=(psVALUE &&other) noexcept;

  void Reset();
  // Empties the value without releasing its payload: for an owner that has
  // already torn down what the payload refers to.
  void Forget() { ZeroPayload(); m_type = nullptr; }
  bool IsEmpty() const { return m_type == nullptr; }
  const psTYPE_INFO *GetType() const { return m_type; }
  bool IsType(const psTYPE_INFO *type) const { return m_type == type; }
  int32_t GetKind() const;

  void *Payload() { return m_payload; }
  const void *Payload() const { return m_payload; }
  template <typename T> T &As() { return *reinterpret_cast<T *>(m_payload); }
  template <typename T> const T &As() const { return *reinterpret_cast<const T *>(m_payload); }

  // Construction from handles and lists
  static psVALUE FromSection(const psSECTION &section);
  static psVALUE FromArray(const psARRAY &array);
  static psVALUE FromValueList(const psVALUE *values, int32_t count);

  // Typed reads: false, output untouched, for an empty value or a failed
  // conversion. A value of the target type is read directly.
  bool GetInt(int32_t &out) const;
  bool GetFloat(float &out) const;
  bool GetBool(bool &out) const;
  bool GetString(dsSTRING &out) const;
  bool GetText(char *buffer, int32_t size) const;
  bool ConvertToInt(int32_t &out, int32_t mode) const;
  bool ConvertToFloat(float &out, int32_t mode) const;
  // Only a psSECTION value gives a section; no conversion.
  bool GetSection(psSECTION &out) const;
  psSECTION AsSection() const;
  // A psARRAY value gives its handle; any other value a one-element array.
  bool GetArray(psARRAY &out) const;

  // Comparison across types: a's type compares first, then b's (its answer
  // turned round), then each side converted to the other's type. -1 when
  // either is empty or no route compares them, else a psCOMPARE_RESULT code
  // read from a's side (0 equal, 1 a greater, 2 a smaller).
  static int32_t Compare(const psVALUE &a, const psVALUE &b);

  // The value as the writer shows scalars: the type's conversion to text.
  void ToText(dsSTRING &out) const;

  // Typed access for native code (instances in ap_value_types_access.cpp)
  // The native value, or null for an empty value.
  void *GetNativePtr() { return m_type ? m_type->GetNative(m_payload) : nullptr; }
  const void *GetNativePtr() const { return m_type ? m_type->GetNative(m_payload) : nullptr; }
  void *GetDataPtr() { return m_type ? m_type->GetData(m_payload) : nullptr; }
  // False, out unchanged, for an empty value or a failed conversion.
  template <class T> bool GetAs(T &out, int32_t context) const;
  // Stores v keeping the value's type (converted in context 0); an empty
  // value takes T's type. A value that cannot take v stays as it was.
  template <class T> bool SetAs(const T &v);
  // The value takes T's type and v.
  template <class T> void Reset(const T &v);
  // A string value holding the text; the argument is consumed.
  static psVALUE FromString(dsSTRING text);

  // Math values kept as arrays of numbers (legacy text for the small
  // vectors and colours). Each returns success; see ps_typed_values.cpp.
  bool ReadVec2(m3dV2 &out) const;
  bool ReadVec3(m3dV &out) const;
  bool ReadVec4(m3dV4 &out) const;
  bool ReadQuat(m3dQUAT &out) const;
  // Colours hold r, g, b, a (0-255) in x, y, z, w.
  bool ReadColor(m3dV4 &out) const;
  bool ReadInt3(int32_t out[3]) const;
  bool ReadBox(m3dBOX &out) const;
  bool ReadVec2Triple(m3dV2 out[3]) const;
  bool ReadObb(m3dOBB &out) const;
  bool ReadMatrix(m3dMATRIX &out) const;
  // Curves: the curve's storage is resized to the keys and filled.
  bool ReadCurve(m3dCURVE &out) const;
  bool ReadVec3Curve(m3dCURVE &out) const;
  bool ReadQuatCurve(m3dCURVE &out) const;
  bool ReadColorCurve(m3dCURVE &out) const;
  // Lists of numbers baked by the math library (m3d_curve_table.h); an
  // element that does not convert counts as 0. The tables are left alone
  // and the result is true for a value that is not an array; the spline
  // fails for one.
  bool ReadFloatTable(m3dCURVE_TABLE &out) const;
  bool ReadFloatSpline(m3dCURVE &out) const;
  // Colour keys of five numbers, each element read as an int.
  bool ReadIntTable(m3dCOLOR_TABLE &out) const;

private:
  void ZeroPayload();
  bool ConvertInto(const psTYPE_INFO *target, void *out, int32_t mode) const;

  alignas(8) unsigned char m_payload[psVALUE_PAYLOAD_SIZE];
  const psTYPE_INFO *m_type;
};

// Scalar makers
psVALUE psMakeBoolValue(bool value);  // a psBOOL of style true/false
psVALUE psMakePsBoolValue(bool value, uint8_t style);
psVALUE psMakeIntValue(int32_t value);
psVALUE psMakeFloatValue(float value);
psVALUE psMakeStringValue(const dsSTRING &text);
psVALUE psMakeStringValue(const char *text);
psVALUE psMakeOldValue(const dsSTRING &text);

// Math values as arrays of floats, in the order the readers take them.
psVALUE psMakeVec2Value(const m3dV2 &v);
psVALUE psMakeVec3Value(const m3dV &v);
psVALUE psMakeVec4Value(const m3dV4 &v);
psVALUE psMakeQuatValue(const m3dQUAT &q);  // [x, y, z, w]
psVALUE psMakeColorValue(const m3dV4 &rgba);  // [a, r, g, b]
psVALUE psMakeMatrixValue(const m3dMATRIX &m);
// Per key the position, then the key's values.
psVALUE psMakeCurveValue(const m3dCURVE &curve);
psVALUE psMakeScalarCurveValue(const m3dCURVE &curve);
// For types without a text form.
psVALUE psMakeEmptyValue();
