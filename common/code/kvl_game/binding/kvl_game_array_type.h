// Script arrays as results and arguments of bound functions: a declared
// result such as array<SplineKeyValue> is recognised by the class name of the
// array class, whatever its element type.
#pragma once

#include "kvl_game/binding/kvl_game_binding.h"

struct kvlGAME_ARRAY {
  kvlOBJ_REF ref;
};

template <>
struct kvlGAME_TYPE<kvlGAME_ARRAY> {
  static bool Matches(const kvlTYPE_INFO &t) {
    return t.GetKind() == kvlTYPE_CLASS && kvlNameHash(t.GetName().CStr()) == kvlNameHash("array");
  }
  static const char *Name() { return "kvlOBJ<kvlARRAY>"; }
  static kvlGAME_ARRAY Read(const kvlVAL &v) {
    return {v.GetTag() == kvlVAL_OBJECT ? v.GetObjRef() : kvlOBJ_REF()};
  }
  static void Write(kvlVAL *out, const kvlGAME_ARRAY &value) {
    if (value.ref.IsNull()) out->SetNullObj();
    else out->SetObjRef(value.ref);
  }
};
