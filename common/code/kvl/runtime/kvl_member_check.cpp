// Member-name checks of the compiler over run-time classes.
#include "kvl/runtime/kvl_member_check.h"

#include "kvl/runtime/kvl_class.h"

bool kvlCheckMemberUnique(const kvlCLASS_HANDLE &handle, dsSTRID name, kvlMEMBER_CLASH &out) {
  const kvlCLASS *cls = handle.GetRuntimeClass();
  if (!cls) return false;
  out.memberName = name;
  out.className = handle.GetName();
  if (name == cls->GetNameId()) {
    out.description = "constructor";
    return true;
  }
  const kvlMEMBER *m = cls->GetMember(cls->FindMemberByName(name.CStr()));
  if (!m) return false;
  switch (m->kind) {
    case kvlMEMBER_KIND_CONST: out.description = "constant"; break;
    case kvlMEMBER_KIND_NATIVE_VAR:
    case kvlMEMBER_KIND_VAR: out.description = "variable"; break;
    case kvlMEMBER_KIND_NATIVE_FUNCTION:
    case kvlMEMBER_KIND_SCRIPT_FUNCTION: out.description = "function"; break;
    case kvlMEMBER_KIND_EVENT: out.description = "event"; break;
    default: out.description = "ERROR"; break;
  }
  return true;
}

bool kvlCheckMemberUniqueInHierarchy(const kvlCLASS_HANDLE &handle, dsSTRID name, kvlMEMBER_CLASH &out) {
  for (kvlCLASS_HANDLE h = handle; !h.IsEmpty(); h = h.GetParent())
    if (kvlCheckMemberUnique(h, name, out)) return true;
  return false;
}

bool kvlCheckMemberUniqueInAncestors(const kvlCLASS_HANDLE &handle, dsSTRID name, kvlMEMBER_CLASH &out) {
  return kvlCheckMemberUniqueInHierarchy(handle.GetParent(), name, out);
}

bool kvlCheckVarShadowsMember(const kvlCLASS *cls, dsSTRID name, bool inParent, kvlVAR_SHADOW &out) {
  if (!cls) return false;
  const kvlMEMBER *m = cls->GetMember(cls->FindMemberByName(name.CStr()));
  if (!m) return false;
  if (m->kind == kvlMEMBER_KIND_NATIVE_VAR || m->kind == kvlMEMBER_KIND_VAR) out.what = "variable";
  else if (m->kind == kvlMEMBER_KIND_CONST) out.what = "constant";
  else return false;
  out.where = inParent || m->IsInherited() ? "parent class" : "current class";
  out.varName = name;
  return true;
}
