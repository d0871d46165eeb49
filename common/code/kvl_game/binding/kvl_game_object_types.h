// Object types of bound functions beyond kvlOBJ<HOST>: script arrays, whose
// declared type such as array<SplineKeyValue> is recognised by the class name
// of the array class whatever its element type, and objects of any class.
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

// An object of any class (a constructor's product, for instance).
struct kvlGAME_ANY_OBJ {
  kvlOBJ_REF ref;
};

template <>
struct kvlGAME_TYPE<kvlGAME_ANY_OBJ> {
  static bool Matches(const kvlTYPE_INFO &t) { return t.GetKind() == kvlTYPE_CLASS; }
  static const char *Name() { return "kvlOBJ_REF"; }
  static kvlGAME_ANY_OBJ Read(const kvlVAL &v) {
    return {v.GetTag() == kvlVAL_OBJECT ? v.GetObjRef() : kvlOBJ_REF()};
  }
  static void Write(kvlVAL *out, const kvlGAME_ANY_OBJ &value) {
    if (value.ref.IsNull()) out->SetNullObj();
    else out->SetObjRef(value.ref);
  }
};
