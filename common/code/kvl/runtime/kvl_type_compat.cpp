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

// Rule A over two class handles (compiler declarations, module records or
// run-time classes).
uint8_t ClassRule(const kvlTYPE_INFO &target, const kvlCLASS_HANDLE &targetClass, const kvlTYPE_INFO &source,
                  const kvlCLASS_HANDLE &sourceClass) {
  if (targetClass.IsEmpty() || sourceClass.IsEmpty()) return 0;
  uint8_t bits = 0;
  if (kvlCLASS_HANDLE::DerivesFrom(sourceClass, targetClass)) bits = 5;
  else if (kvlCLASS_HANDLE::DerivesFrom(targetClass, sourceClass)) bits = 1;
  if (!bits) return 0;
  const bool bothGeneric = (target.GetTraits() & kvlTYPE_TRAIT_GENERIC) && (source.GetTraits() & kvlTYPE_TRAIT_GENERIC);
  if (bothGeneric && kvlTYPE_INFO::Compare(target, source) != 0) return 0;
  return bits;
}

uint8_t ApplyRule(uint8_t rule, const kvlTYPE_INFO &target, const kvlTYPE_INFO &source) {
  switch (rule) {
    case RULE_CLASS: return ClassRule(target, target.GetClassHandle(), source, source.GetClassHandle());
    case RULE_CLASS_DELEGATE: {
      const kvlCLASS *targetClass = target.GetClass();
      kvlSYSTEM *system = targetClass ? targetClass->GetSystem() : nullptr;
      kvlCLASS *delegateClass = system ? system->GetBuiltinClass(kvlSYSTEM::BUILTIN_DELEGATE) : nullptr;
      return ClassRule(target, target.GetClassHandle(), source, kvlCLASS_HANDLE::FromClass(delegateClass));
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
        const void *ra = a.kind == kvlCLASS_HANDLE::DECLARATION     ? static_cast<const void *>(a.declaration)
                         : a.kind == kvlCLASS_HANDLE::MODULE_RECORD ? static_cast<const void *>(a.record)
                                                                     : static_cast<const void *>(a.runtime);
        const void *rb = b.kind == kvlCLASS_HANDLE::DECLARATION     ? static_cast<const void *>(b.declaration)
                         : b.kind == kvlCLASS_HANDLE::MODULE_RECORD ? static_cast<const void *>(b.record)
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

kvlTYPE_INFO kvlTypeCommon(const kvlTYPE_INFO &a, const kvlTYPE_INFO &b) {
  if (kvlTypeIsImplicitlyConvertible(a, b)) return a;
  if (kvlTypeIsImplicitlyConvertible(b, a)) return b;
  kvlTYPE_INFO result;
  if (a.GetKind() == kvlTYPE_ENUM || b.GetKind() == kvlTYPE_ENUM) {
    result.InitInt();
    return result;
  }
  result.InitVoid();
  if (!(a.GetTraits() & kvlTYPE_TRAIT_CLASS_OBJECT) || !(b.GetTraits() & kvlTYPE_TRAIT_CLASS_OBJECT)) return result;
  // Both ancestries, root first. The lists grow with the chains: a fixed
  // bound would silently answer void for deep hierarchies.
  dsARRAY<kvlCLASS_HANDLE> chainA, chainB;
  for (kvlCLASS_HANDLE h = a.GetClassHandle(); !h.IsEmpty(); h = h.GetParent()) chainA.Insert(0, h);
  for (kvlCLASS_HANDLE h = b.GetClassHandle(); !h.IsEmpty(); h = h.GetParent()) chainB.Insert(0, h);
  int32_t common = -1;
  for (int32_t i = 0; i < chainA.Length() && i < chainB.Length(); ++i) {
    if (!kvlCLASS_HANDLE::Equal(chainA[i], chainB[i])) break;
    common = i;
  }
  if (common < 0) return result;
  kvlCLASS *cls = chainA[common].GetRuntimeClass();
  if (cls) {
    result.InitClass(cls);
  } else {
    result.InitClassHandle(chainA[common]);
  }
  return result;
}

namespace {

bool ArgOpen(const kvlTYPE_INFO *x, uint32_t stateBit, uint32_t traitBit) {
  return x && (x->GetState() & stateBit) && !(x->GetTraits() & traitBit);
}

// first: the first argument is filled, else the second.
kvlTYPE_REF Specialise(const kvlTYPE_INFO &type, const kvlTYPE_REF &arg, bool first) {
  if (type.GetKind() == kvlTYPE_GENERIC_PARAM) return arg;
  kvlTYPE_INFO copy(type);
  const kvlTYPE_REF &filled = first ? copy.GetArg1() : copy.GetArg2();
  kvlTYPE_REF newFilled = filled.IsNull() ? arg : Specialise(*filled.Get(), arg, first);
  if (first) copy.SetArg1(newFilled);
  else copy.SetArg2(newFilled);
  const kvlTYPE_REF &other = first ? copy.GetArg2() : copy.GetArg1();
  if (!other.IsNull() && (other.Get()->GetState() & (first ? kvlTYPE_STATE_ARG1 : kvlTYPE_STATE_ARG2))) {
    kvlTYPE_REF newOther = Specialise(*other.Get(), arg, first);
    if (first) copy.SetArg2(newOther);
    else copy.SetArg1(newOther);
  }
  const kvlTYPE_INFO *x = arg.Get();
  const uint32_t ownTrait = first ? kvlTYPE_TRAIT_ARG1_BOUND : kvlTYPE_TRAIT_ARG2_BOUND;
  const uint32_t ownState = first ? kvlTYPE_STATE_ARG1 : kvlTYPE_STATE_ARG2;
  const uint32_t otherTrait = first ? kvlTYPE_TRAIT_ARG2_BOUND : kvlTYPE_TRAIT_ARG1_BOUND;
  const uint32_t otherStateBit = first ? kvlTYPE_STATE_ARG2 : kvlTYPE_STATE_ARG1;
  uint32_t traits = copy.GetTraits();
  uint32_t state = copy.GetState();
  if (ArgOpen(x, ownState, ownTrait)) traits &= ~ownTrait;
  else traits |= ownTrait;
  if (ArgOpen(x, otherStateBit, otherTrait)) {
    traits &= ~otherTrait;
    state |= otherStateBit;
  } else {
    traits |= otherTrait;
  }
  copy.SetTraits(traits);
  copy.SetState(state);
  kvlTYPE_REF result = kvlTYPE_REF::Create(copy);
  copy.Destroy();
  return result;
}

}  // namespace

kvlTYPE_REF kvlTypeSpecialiseFirst(const kvlTYPE_INFO &type, const kvlTYPE_REF &arg) {
  return Specialise(type, arg, true);
}

kvlTYPE_REF kvlTypeSpecialiseSecond(const kvlTYPE_INFO &type, const kvlTYPE_REF &arg) {
  return Specialise(type, arg, false);
}

namespace {
bool ClassTypeHasFlag(const kvlTYPE_INFO &type, uint32_t flag) {
  if (!(type.GetTraits() & kvlTYPE_TRAIT_STORABLE)) return false;
  if (type.GetKind() != kvlTYPE_CLASS && type.GetKind() != kvlTYPE_ENUM) return false;
  return (type.GetClassHandle().GetClassFlags() & flag) != 0;
}
}  // namespace

bool kvlTypeIsNativeClass(const kvlTYPE_INFO &type) { return ClassTypeHasFlag(type, kvlCLASS_NATIVE); }
bool kvlTypeIsAbstractClass(const kvlTYPE_INFO &type) { return ClassTypeHasFlag(type, kvlCLASS_ABSTRACT); }
