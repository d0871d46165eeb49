// The part every value-type record shares when its payload is a C++ object
// with value semantics (a string, a section handle, a parameter list): it is
// constructed, copied, assigned and destroyed in place in the value's payload.
// Records of such types derive from it and add what differs (stream form,
// text form, plainness).
#pragma once

#include <cstring>
#include <new>

#include "common/ap/ps/ps_type_info.h"

template <typename T, int32_t KIND>
class psOBJECT_TYPE_BASE : public psTYPE_INFO {
public:
  static_assert(sizeof(T) <= psVALUE_PAYLOAD_SIZE, "the object must fit a value payload");

  explicit psOBJECT_TYPE_BASE(const char *name) : m_name(name) {}

  void GetDefault(void *p) const override {
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    new (p) T();
  }
  void CopyConstruct(void *p, const void *source) const override {
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    new (p) T(*static_cast<const T *>(source));
  }
  int32_t Destroy(void *p) const override {
    static_cast<T *>(p)->~T();
    memset(p, 0, psVALUE_PAYLOAD_SIZE);
    return 0;
  }
  void Assign(const void *source, void *target) const override {
    *static_cast<T *>(target) = *static_cast<const T *>(source);
  }
  int32_t GetKind() const override { return KIND; }
  const char *GetName() const override { return m_name; }

private:
  const char *m_name;
};
