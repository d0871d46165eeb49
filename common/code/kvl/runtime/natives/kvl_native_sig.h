// Bind-time signature checks of natives described by a short text: the
// result's letter, a colon, one letter per argument. A script declaration
// that does not match is reported by kvlFUNC_SIGNATURE's checks with the
// native type name of the letter.
//
//   i  int (an enum is accepted too)          "int"
//   f  float                                  "float"
//   b  bool                                   "bool"
//   s  string                                 "dsSTRING" ("dsSTRING_REF" as an argument)
//   n  string, an interned name on the native side "dsSTRID"
//   o  object (a class or delegate type)      "kvlOBJ_REF"
//   a  array (a class type)                   "kvlOBJ_REF"
//   x  variant                                "kvlVAL"
//   v  void (results only)                    "void"
//   T  the class TypeInfo                     "kvlOBJ<kvlREFL_TYPE_INFO>"
//   F  the class FieldInfo                    "kvlOBJ<kvlFIELD_INFO>"
//   I  the class FieldIterator                "kvlOBJ<kvlFIELD_ITERATOR>"
//
// "f:ff" is a float function of two floats, "v:" a void one without arguments.
#pragma once

#include <cstddef>

#include "kvl/runtime/kvl_member.h"

// False when the declaration matches; else the first mismatch is recorded
// (count, then result, then each argument) and the answer is true.
bool kvlCheckNativeSignature(kvlFUNC_SIGNATURE &function, const char *signature);

// A signature text as a template argument, so that each shape gets a plain
// checker function (kvlSIGNATURE_CHECKER carries no data of its own).
template <size_t N>
struct kvlSIG_TEXT {
  char text[N];
  constexpr kvlSIG_TEXT(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <kvlSIG_TEXT S>
bool kvlCheckSig(kvlFUNC_SIGNATURE &function) {
  return kvlCheckNativeSignature(function, S.text);
}
