// Type compatibility: the conversion table of the sixteen type kinds, with the
// rule functions for the cases the table cannot settle, and the tests built
// on it.
#pragma once

#include <cstdint>

#include "kvl/runtime/kvl_type_info.h"

// Conversion bits.
constexpr uint8_t kvlCONVERT_EXPLICIT = 0x1;
constexpr uint8_t kvlCONVERT_CHANGES = 0x2;  // a run-time conversion is needed
constexpr uint8_t kvlCONVERT_IMPLICIT = 0x4;

// The conversion bits for a value of type source stored where target is
// declared (rule functions already applied).
uint8_t kvlTypeConversion(const kvlTYPE_INFO &target, const kvlTYPE_INFO &source);
bool kvlTypeIsImplicitlyConvertible(const kvlTYPE_INFO &target, const kvlTYPE_INFO &source);
bool kvlTypeIsExplicitlyConvertible(const kvlTYPE_INFO &target, const kvlTYPE_INFO &source);
// An implicit conversion that changes the representation (int into float).
bool kvlTypeNeedsConversion(const kvlTYPE_INFO &target, const kvlTYPE_INFO &source);

// The type two operands share: either when one converts implicitly to the
// other, int when either is an enum, the deepest common class of two object
// types (resolved), else void. Class chains of any depth are compared.
kvlTYPE_INFO kvlTypeCommon(const kvlTYPE_INFO &a, const kvlTYPE_INFO &b);
// The type with its first (second) generic argument bound to arg. A generic
// parameter specialises to the argument itself.
kvlTYPE_REF kvlTypeSpecialiseFirst(const kvlTYPE_INFO &type, const kvlTYPE_REF &arg);
kvlTYPE_REF kvlTypeSpecialiseSecond(const kvlTYPE_INFO &type, const kvlTYPE_REF &arg);
// Storable class or enum types whose class is native (abstract).
bool kvlTypeIsNativeClass(const kvlTYPE_INFO &type);
bool kvlTypeIsAbstractClass(const kvlTYPE_INFO &type);
