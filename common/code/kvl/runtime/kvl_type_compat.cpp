// The conversion table of type kinds and its rule functions.
#include "kvl/runtime/kvl_type_compat.h"

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_system.h"

namespace {

// Entries of 8 and above name a rule function.
constexpr uint8_t RULE_CLASS = 8;          // class from class
constexpr uint8_t RULE_CLASS_DELEGATE = 9; // class from delegate
constexpr uint8_t RULE_DELEGATE_FN = 10;   // delegate from function signature
constexpr uint8_t RULE_DELEGATE = 11;      // delegate from delegate
constexpr uint8_t RULE_ENUM = 12;          // enum from enum

// Row: target kind; column: source kind. Kinds in order: unknown, void, null,
// int, bool, float, string, class, delegate, generic parameter, enum,
// capture info, undef, variant, class name, signature.
constexpr uint8_t kTable[16][16] = {
    /* unknown  */ {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* void     */ {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* null     */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* int      */ {0, 0, 0, 5, 1, 1, 0, 0, 0, 0, 5, 0, 7, 1, 0, 0},
    /* bool     */ {0, 0, 0, 1, 5, 0, 0, 0, 0, 0, 1, 0, 7, 1, 0, 0},
    /* float    */ {0, 0, 0, 7, 1, 5, 0, 0, 0, 0, 1, 0, 7, 1, 0, 0},
    /* string   */ {0, 0, 7, 1, 1, 1, 5, 1, 0, 0, 1, 0, 7, 1, 0, 0},
    /* class    */ {0, 0, 5, 0, 0, 0, 0, RULE_CLASS, RULE_CLASS_DELEGATE, 0, 0, 0, 7, 1, 0, 0},
    /* delegate */ {0, 0, 5, 0, 0, 0, 0, 0, RULE_DELEGATE, 0, 0, 0, 0, 0, 0, RULE_DELEGATE_FN},
    /* generic  */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* enum     */ {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, RULE_ENUM, 0, 7, 1, 0, 0},
    /* capture  */ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0},
    /* undef    */ {0, 0, 5, 5, 5, 5, 5, 5, 0, 0, 5, 0, 5, 5, 0, 0},
    /* variant  */ {0, 0, 5, 5, 5, 5, 5, 5, 5, 0, 5, 0, 5, 5, 0, 0},
    /* classname*/ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* signature*/ {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Rule A over two run-time classes.
uint8_t ClassRule(const kvlTYPE_INFO &target, const kvlCLASS *targetClass, const kvlTYPE_INFO &source,
                  const kvlCLASS *sourceClass) {
  if (!targetClass || !sourceClass) return 0;
  uint8_t bits = 0;
  if (kvlClassIsKindOf(sourceClass, targetClass)) bits = 5;
  else if (kvlClassIsKindOf(targetClass, sourceClass)) bits = 1;
  if (!bits) return 0;
  const bool bothGeneric = (target.GetTraits() & kvlTYPE_TRAIT_GENERIC) && (source.GetTraits() & kvlTYPE_TRAIT_GENERIC);
  if (bothGeneric && kvlTYPE_INFO::Compare(target, source) != 0) return 0;
  return bits;
}

uint8_t ApplyRule(uint8_t rule, const kvlTYPE_INFO &target, const kvlTYPE_INFO &source) {
  switch (rule) {
    case RULE_CLASS: return ClassRule(target, target.GetClass(), source, source.GetClass());
    case RULE_CLASS_DELEGATE: {
      const kvlCLASS *targetClass = target.GetClass();
      kvlSYSTEM *system = targetClass ? targetClass->GetSystem() : nullptr;
      const kvlCLASS *delegateClass = system ? system->GetBuiltinClass(kvlSYSTEM::BUILTIN_DELEGATE) : nullptr;
      return ClassRule(target, targetClass, source, delegateClass);
    }
    case RULE_DELEGATE_FN: {
      const kvlSIGNATURE *a = target.GetSignature();
      const kvlSIGNATURE *b = source.GetSignature();
      return a && b && kvlSIGNATURE::Compare(*a, *b) == 0 ? 7 : 0;
    }
    case RULE_DELEGATE: return kvlTYPE_INFO::Compare(target, source) == 0 ? 5 : 0;
    case RULE_ENUM: {
      const kvlCLASS_HANDLE &a = target.GetClassHandle();
      const kvlCLASS_HANDLE &b = source.GetClassHandle();
      if (a.kind == b.kind) {
        const void *ra = a.kind == kvlCLASS_HANDLE::DECLARATION ? a.declaration
                         : a.kind == kvlCLASS_HANDLE::MODULE_RECORD ? a.record
                                                                     : static_cast<const void *>(a.runtime);
        const void *rb = b.kind == kvlCLASS_HANDLE::DECLARATION ? b.declaration
                         : b.kind == kvlCLASS_HANDLE::MODULE_RECORD ? b.record
                                                                     : static_cast<const void *>(b.runtime);
        return ra == rb ? 5 : 1;
      }
      if (a.kind != kvlCLASS_HANDLE::NONE && b.kind != kvlCLASS_HANDLE::NONE && a.GetRuntimeClass() &&
          a.GetRuntimeClass() == b.GetRuntimeClass())
        return 5;
      return 1;
    }
    default: return 0;
  }
}

}  // namespace

uint8_t kvlTypeConversion(const kvlTYPE_INFO &target, const kvlTYPE_INFO &source) {
  const int32_t t = target.GetKind();
  const int32_t s = source.GetKind();
  if (t < 0 || t > 15 || s < 0 || s > 15) return 0;
  const uint8_t entry = kTable[t][s];
  return entry >= 8 ? ApplyRule(entry, target, source) : entry;
}

bool kvlTypeIsImplicitlyConvertible(const kvlTYPE_INFO &target, const kvlTYPE_INFO &source) {
  const uint8_t bits = kvlTypeConversion(target, source);
  return (bits & kvlCONVERT_EXPLICIT) && (bits & kvlCONVERT_IMPLICIT);
}

bool kvlTypeIsExplicitlyConvertible(const kvlTYPE_INFO &target, const kvlTYPE_INFO &source) {
  return (kvlTypeConversion(target, source) & kvlCONVERT_EXPLICIT) != 0;
}

bool kvlTypeNeedsConversion(const kvlTYPE_INFO &target, const kvlTYPE_INFO &source) {
  return kvlTypeConversion(target, source) == (kvlCONVERT_EXPLICIT | kvlCONVERT_CHANGES | kvlCONVERT_IMPLICIT);
}
