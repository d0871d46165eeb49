// psARRAY: the counted array of values that lists and brackets in property
// sheets produce.
#pragma once

#include <cstdint>

#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"

class psSECTION;

struct psARRAY_OBJECT {
  int32_t refCount;
  dsARRAY<psVALUE> values;
};

/*
  psARRAY: a handle to {count, values}; null is an empty array. Counts are
  plain integers: arrays are not shared between threads while in use.
*/
class psARRAY {
public:
  psARRAY() : m_obj(nullptr) {}
  psARRAY(const psARRAY &other);
  psARRAY(psARRAY &&other) noexcept : m_obj(other.m_obj) { other.m_obj = nullptr; }
  ~psARRAY() { Release(); }
  psARRAY &operator=(const psARRAY &other);
  psARRAY &operator=(psARRAY &&other) noexcept;

  // Lifetime
  void Create();
  void Release();
  void Clear() { m_obj = nullptr; }  // forgets the object without releasing
  bool IsNull() const { return m_obj == nullptr; }
  bool IsEmpty() const { return GetCount() == 0; }
  psARRAY Clone() const;

  // Elements
  int32_t GetCount() const { return m_obj ? m_obj->values.Length() : 0; }
  const psVALUE *GetData() const;
  psVALUE GetAt(int32_t index) const;
  const psVALUE &RefAt(int32_t index) const;
  void SetAt(int32_t index, const psVALUE &value);
  void Append(const psVALUE &value);
  void InsertAt(int32_t index, const psVALUE &value);
  void RemoveRange(int32_t start, int32_t count);
  void PopBack();
  void ClearElements();
  void SetElements(const psVALUE *values, int32_t count);

  // Typed element reads with defaults
  int32_t GetInt(int32_t index, int32_t def) const;
  bool GetBool(int32_t index, bool def) const;
  float GetFloat(int32_t index, float def) const;
  dsSTRING GetString(int32_t index, const char *def) const;
  dsSTRID GetStrId(int32_t index, const char *def) const;
  psARRAY GetArray(int32_t index) const;
  psSECTION GetSection(int32_t index) const;

  psARRAY_OBJECT *Object() const { return m_obj; }

private:
  psARRAY_OBJECT *m_obj;
};
