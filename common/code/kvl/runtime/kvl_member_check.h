// The compiler's member-name checks against classes that exist at run time:
// is a member name taken in a class or its ancestors, does a function's
// local variable hide a variable or constant of its class. The checks answer
// what they found; the compiler turns a finding into its diagnostic (1011
// for a taken member name, 2037 for a hidden variable).
#pragma once

#include <cstdint>

#include "common/ds/ds_strid.h"
#include "kvl/runtime/kvl_type_info.h"

class kvlCLASS;

// A member name already taken: {member_description} ("constructor",
// "constant", "variable", "function", "event"), {member_name} and
// {class_name} (the name of the handle that was checked).
struct kvlMEMBER_CLASH {
  const char *description = nullptr;
  dsSTRID memberName;
  dsSTRID className;
};

// True when the name is the class's own name or a member of the handle's
// run-time class (its ancestors included, as member lookup sees them).
// Handles without a run-time class yet answer false: the compiler checks
// its own declarations.
bool kvlCheckMemberUnique(const kvlCLASS_HANDLE &handle, dsSTRID name, kvlMEMBER_CLASH &out);
// The same on the handle's class and then each ancestor, nearest first.
bool kvlCheckMemberUniqueInHierarchy(const kvlCLASS_HANDLE &handle, dsSTRID name, kvlMEMBER_CLASH &out);
// The same starting with the parent.
bool kvlCheckMemberUniqueInAncestors(const kvlCLASS_HANDLE &handle, dsSTRID name, kvlMEMBER_CLASH &out);

// A local variable named like a variable or constant of the class: {what}
// ("variable" or "constant") and {where} ("parent class" when asked for or
// when the member is inherited, else "current class").
struct kvlVAR_SHADOW {
  const char *what = nullptr;
  const char *where = nullptr;
  dsSTRID varName;
};
bool kvlCheckVarShadowsMember(const kvlCLASS *cls, dsSTRID name, bool inParent, kvlVAR_SHADOW &out);
