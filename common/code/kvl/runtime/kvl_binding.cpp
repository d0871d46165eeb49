// Native binding: binding thunks, events and native variables to a class's
// declarations by name hash, installing the native hooks, marking classes for
// deferred destruction, and the call-time null-host report.
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_object.h"

int32_t kvlCLASS::FindOwnOfKind(uint32_t nameHash, uint8_t kind) const {
  const int32_t index = FindMemberByHash(nameHash);
  const kvlMEMBER *m = GetMember(index);
  // Natives are bound on the class that declares them: an inherited copy
  // counts as missing.
  if (!m || m->IsInherited() || m->kind != kind || !m->descriptor) return -1;
  return index;
}

// Only the hash is known here, so the message names the member by it.
void kvlCLASS::ReportMissing(const char *format, uint32_t nameHash) const {
  const dsSTRING hashText = dsSTRING::Format("0x%08x", nameHash);
  const dsSTRING text = dsSTRING::Format(format, GetName(), hashText.CStr());
  apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s", text.CStr());
  kvlSetNativeError(kvlMakeError(kvlERROR_NO_DECLARATION, text.CStr()));
}

bool kvlCLASS::BindFunctionByHash(uint32_t nameHash, kvlNATIVE_THUNK thunk, int32_t *outIndex) {
  const int32_t index = FindOwnOfKind(nameHash, kvlMEMBER_KIND_NATIVE_FUNCTION);
  if (index < 0) {
    ReportMissing("Can't bind function '%s.%s': no such native function declaration", nameHash);
    return true;
  }
  static_cast<kvlNATIVE_FUNCTION *>(members[index].descriptor)->thunk = thunk;
  if (outIndex) *outIndex = index;
  return false;
}

bool kvlCLASS::BindEventByHash(uint32_t nameHash, int32_t *outIndex) {
  const int32_t index = FindOwnOfKind(nameHash, kvlMEMBER_KIND_EVENT);
  if (index < 0) {
    ReportMissing("Can't bind event '%s.%s': no such event declaration", nameHash);
    return true;
  }
  if (outIndex) *outIndex = index;
  return false;
}

bool kvlCLASS::BindVarByHash(uint32_t nameHash, kvlNATIVE_GETTER getter, kvlNATIVE_SETTER setter, int32_t bindFlags,
                             int32_t *outIndex) {
  const int32_t index = FindOwnOfKind(nameHash, kvlMEMBER_KIND_NATIVE_VAR);
  if (index < 0) {
    ReportMissing("Can't bind native var '%s.%s': no such native variable declaration", nameHash);
    return true;
  }
  kvlNATIVE_VAR *var = static_cast<kvlNATIVE_VAR *>(members[index].descriptor);
  var->getter = getter;
  var->setter = setter;
  var->flags |= uint32_t(bindFlags) & 3u;
  if (outIndex) *outIndex = index;
  return false;
}

namespace {

// A missing declaration never stops a binder: the pending error is logged
// and cleared, and the slot says -1.
void LogAndClearPending(int32_t level) {
  if (level >= apLOG_LEVEL_CRITICAL) apLOG(apLOG_LEVEL_CRITICAL, "kvl", "%s", kvlGetNativeError().message.CStr());
  else apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", kvlGetNativeError().message.CStr());
  kvlClearNativeError();
}

}  // namespace

bool kvlCLASS::BindFunction(uint32_t nameHash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER checker,
                            int32_t *outIndex) {
  int32_t index = -1;
  if (BindFunctionByHash(nameHash, thunk, &index)) LogAndClearPending(apLOG_LEVEL_ERROR);
  if (index != -1 && checker) {
    if (checker(*static_cast<kvlFUNC_SIGNATURE *>(members[index].descriptor))) {
      // The thunk stays bound; the mismatch is reported, not enforced.
      LogAndClearPending(apLOG_LEVEL_CRITICAL);
      if (outIndex) *outIndex = index;
      return false;
    }
  }
  if (outIndex) *outIndex = index;
  return true;
}

bool kvlCLASS::BindEvent(uint32_t nameHash, int32_t *outIndex) {
  int32_t index = -1;
  if (BindEventByHash(nameHash, &index)) LogAndClearPending(apLOG_LEVEL_ERROR);
  if (outIndex) *outIndex = index;
  return true;
}

bool kvlCLASS::BindVar(uint32_t nameHash, kvlNATIVE_GETTER getter, kvlNATIVE_SETTER setter, int32_t bindFlags,
                       int32_t *outIndex) {
  int32_t index = -1;
  if (BindVarByHash(nameHash, getter, setter, bindFlags, &index)) LogAndClearPending(apLOG_LEVEL_ERROR);
  if (outIndex) *outIndex = index;
  return true;
}

void kvlCLASS::CheckUnboundNatives() const {
  for (const kvlMEMBER &m : members) {
    if (m.IsInherited() || !m.descriptor) continue;
    if (m.kind == kvlMEMBER_KIND_NATIVE_FUNCTION && !static_cast<kvlNATIVE_FUNCTION *>(m.descriptor)->thunk) {
      apLOG(apLOG_LEVEL_ERROR, "kvl",
            "unbound native function '%s.%s'(particularly check that kvl class is registered in code)", GetName(),
            m.name.CStr());
    } else if (m.kind == kvlMEMBER_KIND_NATIVE_VAR) {
      const kvlNATIVE_VAR *var = static_cast<const kvlNATIVE_VAR *>(m.descriptor);
      if (!var->getter && !var->setter)
        apLOG(apLOG_LEVEL_ERROR, "kvl",
              "unbound native var '%s.%s'(particularly check that kvl class is registered in code)", GetName(),
              m.name.CStr());
    }
  }
}

// ---------------------------------------------------------------------------
// Native hooks
// ---------------------------------------------------------------------------

void kvlCLASS::SetNativeHooks(const kvlCONSTRUCT_HOOK &construct, const kvlSIZE_HOOK &size,
                              const kvlSIZE_HOOK &align) {
  if (flags & kvlCLASS_OWN_HOOKS) return;  // the first installation stays
  hookConstruct = construct;
  hookSize = size;
  hookAlign = align;
  flags |= kvlCLASS_OWN_HOOKS;
  flags &= ~kvlCLASS_INHERITED_HOOKS;
  for (kvlCLASS *child : derived) child->InheritNativeHooks(construct, size, align);
}

void kvlCLASS::InheritNativeHooks(const kvlCONSTRUCT_HOOK &construct, const kvlSIZE_HOOK &size,
                                  const kvlSIZE_HOOK &align) {
  if (flags & kvlCLASS_OWN_HOOKS) return;  // a class with its own hooks keeps them, and so do its descendants
  hookConstruct = construct;
  hookSize = size;
  hookAlign = align;
  flags |= kvlCLASS_INHERITED_HOOKS;
  for (kvlCLASS *child : derived) child->InheritNativeHooks(construct, size, align);
}

void kvlCLASS::MarkNativeSubtree() {
  instanceFlags |= kvlOBJ_DEFERRED;
  dsARRAY<kvlCLASS *> all;
  CollectDerived(all);
  for (kvlCLASS *c : all) c->instanceFlags |= kvlOBJ_DEFERRED;
}

// ---------------------------------------------------------------------------
// Declaring natives from code
// ---------------------------------------------------------------------------

kvlNATIVE_DECLARER::kvlNATIVE_DECLARER(kvlCLASS *cls, uint32_t nameHash, const char *name)
    : owner(cls), function(nullptr), decl(new kvlFUNC_DECL(dsStrIdFromCStr(name))), index(-1) {
  index = owner->AddNativeFunction(name, nameHash, &function);
  kvlTYPE_INFO voidType;
  voidType.InitVoid();
  decl->SetReturnType(voidType);
}

kvlNATIVE_DECLARER::~kvlNATIVE_DECLARER() { Finish(); }

kvlFUNC_ARG &kvlNATIVE_DECLARER::AddArgument(const char *argName, const kvlTYPE_INFO &type) {
  return decl->AddArgument(argName, type);
}

void kvlNATIVE_DECLARER::SetReturnType(const kvlTYPE_INFO &type) { decl->SetReturnType(type); }

void kvlNATIVE_DECLARER::SetGenericParameter(const kvlTYPE_INFO &type) { decl->signature->SetGenericParam(type); }

void kvlNATIVE_DECLARER::Finish() {
  if (!decl) return;
  function->SetDecl(decl);  // the function owns it from here
  decl = nullptr;
}

void kvlNATIVE_DECLARER::FinishAndBind(kvlNATIVE_THUNK thunk) {
  Finish();
  owner->BindFunction(kvlNameHash(function->GetName()), thunk, nullptr, nullptr);
}

kvlNATIVE_CTOR_DECLARER::kvlNATIVE_CTOR_DECLARER(kvlCLASS *cls) : owner(cls), function(cls->SetNativeConstructor()) {
  kvlTYPE_INFO voidType;
  voidType.InitVoid();
  function->GetDecl()->SetReturnType(voidType);
}

kvlFUNC_ARG &kvlNATIVE_CTOR_DECLARER::AddArgument(const char *argName, const kvlTYPE_INFO &type) {
  return function->GetDecl()->AddArgument(argName, type);
}

void kvlNATIVE_CTOR_DECLARER::FinishAndSetThunk(kvlNATIVE_THUNK thunk) { owner->SetConstructorThunk(thunk); }

bool kvlReportNullHost(kvlCONTEXT *, kvlOBJECT *object) {
  const char *className = object && object->GetClass() ? object->GetClass()->GetName() : "null";
  return kvlReportRuntimeErrorF("Object of class '%s' has null or disposed host", className);
}
