// Function declarations, function descriptors with their bind-time checks,
// and the variable descriptors of slot, native and constant members.
#include "kvl/runtime/kvl_member.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_system.h"

// ---------------------------------------------------------------------------
// kvlFUNC_DECL
// ---------------------------------------------------------------------------

kvlFUNC_DECL::kvlFUNC_DECL(dsSTRID declName) : name(declName) {}

kvlFUNC_DECL::~kvlFUNC_DECL() {
  if (flags & 1) delete signature;
}

kvlFUNC_ARG &kvlFUNC_DECL::AddArgument(const char *argName, const kvlTYPE_INFO &type) {
  if (!signature) {
    signature = new kvlSIGNATURE;
    kvlTYPE_INFO voidType;
    voidType.InitVoid();
    signature->SetReturnType(voidType);
    flags |= 1;
  }
  signature->AddParam(type);
  kvlFUNC_ARG &arg = args.Add(kvlFUNC_ARG());
  arg.name = dsStrIdFromCStr(argName);
  return arg;
}

void kvlFUNC_DECL::SetReturnType(const kvlTYPE_INFO &type) {
  if (!signature) {
    signature = new kvlSIGNATURE;
    flags |= 1;
  }
  signature->SetReturnType(type);
}

void kvlFUNC_DECL::SetSignature(kvlSIGNATURE *sig, bool owns) {
  if ((flags & 1) && signature != sig) delete signature;
  signature = sig;
  flags = owns ? (flags | 1) : (flags & ~1u);
}

dsSTRING kvlFUNC_DECL::ToString() const {
  dsSTRING out(name.CStr());
  out += '(';
  for (int32_t i = 0; i < args.Length(); ++i) {
    if (i) out += ", ";
    out += args[i].name.CStr();
    out += " : ";
    if (signature && i < signature->GetParamCount()) signature->GetParam(i).AppendTo(out);
    if (args[i].hasDefault) {
      out += " = ";
      const kvlVAL &v = args[i].defaultValue;
      switch (v.GetTag()) {
        case kvlVAL_INT: out += dsSTRING::Format("%d", v.GetInt()); break;
        case kvlVAL_BOOL: out += v.GetBool() ? "true" : "false"; break;
        case kvlVAL_FLOAT: out += dsSTRING::Format("%g", double(v.GetFloat())); break;
        case kvlVAL_STRING: out += v.GetString(); break;
        case kvlVAL_OBJECT: out += "null"; break;
        default: break;
      }
    }
  }
  out += ") : ";
  if (signature) signature->GetReturnType().AppendTo(out);
  else out += "void";
  return out;
}

// ---------------------------------------------------------------------------
// kvlFUNC_SIGNATURE
// ---------------------------------------------------------------------------

kvlFUNC_SIGNATURE::kvlFUNC_SIGNATURE(kvlCLASS *ownerClass) : owner(ownerClass) {}

kvlFUNC_SIGNATURE::~kvlFUNC_SIGNATURE() {
  if (flags & OWNS_DECL) delete decl;
}

kvlSCRIPT_FUNCTION::~kvlSCRIPT_FUNCTION() {
  kvlSYSTEM *system = GetOwner() ? GetOwner()->GetSystem() : nullptr;
  if (system) system->GetDebugger().ForgetCode(this);
}

void kvlFUNC_SIGNATURE::Resolve(kvlSYSTEM *system) {
  if ((flags & RESOLVED) && type.IsResolved()) return;
  type.Resolve(system);
  if (decl && decl->signature && (flags & OWNS_DECL)) decl->signature->Resolve(system);
  flags |= RESOLVED;
}

void kvlFUNC_SIGNATURE::Relink(const kvlRELINK_MAP &map) {
  type.Relink(map);
  if (owner && (owner->GetFlags() & kvlCLASS_GLOBAL) && map.from && map.to) {
    const int32_t role = map.from->GetBuiltinRole(owner);
    if (role >= 0 && map.to->GetBuiltinClass(role)) owner = map.to->GetBuiltinClass(role);
  }
}

void kvlSCRIPT_FUNCTION::Resolve(kvlSYSTEM *system) {
  kvlFUNC_SIGNATURE::Resolve(system);
  for (kvlVAL &c : constants) c.Resolve(system);
}

void kvlSCRIPT_FUNCTION::Relink(const kvlRELINK_MAP &map) {
  kvlFUNC_SIGNATURE::Relink(map);
  for (kvlVAL &c : constants) c.Relink(map);
}

void kvlFUNC_SIGNATURE::SetDecl(kvlFUNC_DECL *declaration) {
  if ((flags & OWNS_DECL) && decl != declaration) delete decl;
  decl = declaration;
  flags |= OWNS_DECL;
  if (decl && decl->signature) type.InitSignature(decl->signature);
  else type.Init();
}

void kvlFUNC_SIGNATURE::ShareDecl(kvlFUNC_DECL *declaration) {
  if ((flags & OWNS_DECL) && decl != declaration) delete decl;
  decl = declaration;
  flags &= ~OWNS_DECL;
  if (decl && decl->signature) type.InitSignature(decl->signature);
  else type.Init();
}

const char *kvlFUNC_SIGNATURE::GetName() const { return decl ? decl->name.CStr() : ""; }

dsSTRING kvlFUNC_SIGNATURE::GetDeclText() const { return decl ? decl->ToString() : dsSTRING(); }

int32_t kvlFUNC_SIGNATURE::GetParamCount() const {
  return decl && decl->signature ? decl->signature->GetParamCount() : 0;
}

namespace {

// A binding mismatch: logged on "kvl/errors" and made the pending error
// (code 4), which the binding step logs and clears.
bool RecordMismatch(const dsSTRING &text) {
  apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s", text.CStr());
  kvlSetNativeError(kvlMakeError(kvlERROR_SIGNATURE_MISMATCH, text.CStr()));
  return true;
}

const char *OwnerName(const kvlCLASS *owner) { return owner ? owner->GetName() : ""; }

}  // namespace

bool kvlFUNC_SIGNATURE::CheckArgCount(int32_t engineCount) {
  const int32_t declared = GetParamCount();
  if (engineCount == declared) return false;
  return RecordMismatch(dsSTRING::Format("Arguments count mismatch while binding function %s.%s\nC++ - %d, KVL - %d",
                                         OwnerName(owner), GetDeclText().CStr(), engineCount, declared));
}

bool kvlFUNC_SIGNATURE::CheckArgType(int32_t index, const char *engineTypeName) {
  const char *argName = decl && index >= 0 && index < decl->args.Length() ? decl->args[index].name.CStr() : "";
  dsSTRING declared;
  if (decl && decl->signature && index >= 0 && index < decl->signature->GetParamCount())
    decl->signature->GetParam(index).AppendTo(declared);
  return RecordMismatch(dsSTRING::Format("Argument '%s' type mismatch while binding function '%s.%s'\nC++ = %s, KVL = %s",
                                         argName, OwnerName(owner), GetDeclText().CStr(), engineTypeName,
                                         declared.CStr()));
}

bool kvlFUNC_SIGNATURE::CheckReturnType(const char *engineTypeName) {
  dsSTRING declared;
  if (decl && decl->signature) decl->signature->GetReturnType().AppendTo(declared);
  return RecordMismatch(dsSTRING::Format("Return type mismatch while binding function '%s.%s'\nC++ = %s, KVL = %s",
                                         OwnerName(owner), GetDeclText().CStr(), engineTypeName, declared.CStr()));
}

// ---------------------------------------------------------------------------
// Variable descriptors
// ---------------------------------------------------------------------------

bool kvlSLOT_VAR::Set(kvlCONTEXT *, kvlOBJECT *object, int32_t, const kvlVAL &value) {
  if (kvlVAL *slotValue = object->GetSlot(slot)) slotValue->Assign(value);
  return false;
}

bool kvlSLOT_VAR::SetMoved(kvlCONTEXT *, kvlOBJECT *object, int32_t, kvlVAL &value) {
  if (kvlVAL *slotValue = object->GetSlot(slot)) slotValue->Swap(value);
  return false;
}

bool kvlSLOT_VAR::Get(kvlCONTEXT *, kvlOBJECT *object, int32_t, kvlVAL &out) {
  if (kvlVAL *slotValue = object->GetSlot(slot)) out.Assign(*slotValue);
  return false;
}

namespace {

const char *MemberNameOf(const kvlCLASS *owner, int32_t index) {
  return owner ? owner->GetMemberName(index) : "";
}

}  // namespace

bool kvlNATIVE_VAR::Set(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, const kvlVAL &value) {
  kvlVAL copy(value);
  return SetMoved(context, object, index, copy);
}

bool kvlNATIVE_VAR::SetMoved(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, kvlVAL &value) {
  if (!setter) {
    // A write to an unbound variable is only logged: scripts keep running.
    apLOG(apLOG_LEVEL_ERROR, "kvl",
          "'%s.%s' : unbound native var %s called(particularly check that kvl class is registered in code)",
          OwnerName(owner), MemberNameOf(owner, index), "setter");
    return false;
  }
  return setter(context, object, index, &value);
}

bool kvlNATIVE_VAR::Get(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, kvlVAL &out) {
  if (!getter)
    return kvlReportRuntimeErrorF(
        "'%s.%s' : unbound native var %s called(particularly check that kvl class is registered in code)",
        OwnerName(owner), MemberNameOf(owner, index), "getter");
  return getter(context, object, index, &out);
}

bool kvlCONST::Set(kvlCONTEXT *, kvlOBJECT *, int32_t, const kvlVAL &) {
  return kvlReportRuntimeError("Can't set value to const");
}

bool kvlCONST::SetMoved(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL &) {
  return kvlReportRuntimeError("Can't set value to const");
}

bool kvlCONST::Get(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL &out) {
  out.Assign(value);
  return false;
}

const kvlTYPE_INFO &kvlMemberGetType(const kvlMEMBER &member) {
  if (kvlFUNC_SIGNATURE *fn = member.GetFunction()) return fn->GetType();
  if (kvlVAR_DESC *var = member.GetVarDesc()) return var->type;
  static const kvlTYPE_INFO *unknown = new kvlTYPE_INFO;  // built once, thread-safe by the language
  return *unknown;
}

uint32_t kvlMemberKey(const kvlMEMBER &member) {
  const dsSTRING typeText = kvlMemberGetType(member).ToString();
  const uint32_t key = apLogCrc32(0, typeText.CStr(), size_t(typeText.Length()));
  const char *name = member.name.CStr();
  return name ? apLogCrc32(key, name, std::strlen(name)) : key;
}

void kvlMEMBER::Resolve(kvlSYSTEM *system) const {
  if (kvlFUNC_SIGNATURE *fn = GetFunction()) fn->Resolve(system);
  else if (kvlVAR_DESC *var = GetVarDesc()) var->type.Resolve(system);
}

void kvlMEMBER::Relink(const kvlRELINK_MAP &map) const {
  if (kvlFUNC_SIGNATURE *fn = GetFunction()) fn->Relink(map);
  else if (kvlVAR_DESC *var = GetVarDesc()) var->type.Relink(map);
}

bool kvlAttrIsDeprecated(const dsARRAY<kvlATTRIBUTE> &attributes) {
  for (const kvlATTRIBUTE &a : attributes)
    if (std::strcmp(a.name.CStr(), "deprecated") == 0) return true;
  return false;
}

int32_t kvlAttrDebugMode(const dsARRAY<kvlATTRIBUTE> &attributes) {
  bool profile = false;
  for (const kvlATTRIBUTE &a : attributes) {
    if (std::strcmp(a.name.CStr(), "debug") == 0) return 0;
    if (std::strcmp(a.name.CStr(), "profile") == 0) profile = true;
  }
  return profile ? 1 : 2;
}
