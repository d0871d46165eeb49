// Member operations on objects that build on the class's reads, writes and
// calls: the moving variable write, constructors with arguments from native
// code, variable initialisers, and reading a member of the object a value
// holds.
#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_type_compat.h"

bool kvlCLASS::SetVarMove(kvlCONTEXT *context, kvlOBJECT *object, int32_t index, kvlVAL &value) {
  const kvlMEMBER *m = GetMember(index);
  const bool isVar = m && (m->kind == kvlMEMBER_KIND_VAR || m->kind == kvlMEMBER_KIND_NATIVE_VAR);
  kvlVAR_DESC *var = isVar ? m->GetVarDesc() : nullptr;
  if (var) {
    const kvlTYPE_INFO valueType = kvlTypeOfValue(value);
    if (kvlTypeIsImplicitlyConvertible(var->type, valueType) && !kvlTypeNeedsConversion(var->type, valueType))
      return var->SetMoved(context, object, index, value);
  }
  // Checks, conversions and their messages are SetVar's.
  return SetVar(context, object, index, value);
}

bool kvlCLASS::Construct(kvlOBJECT *object, int32_t argc, const kvlVAL *args, kvlCONTEXT *context) {
  kvlFUNC_SIGNATURE *ctor = GetConstructor();
  if (!ctor) return false;
  if (!context && system) context = system->GetCurrentContext();
  if (!context) return kvlReportRuntimeErrorF("'%s' : no script context to run the constructor in", GetName());
  if (argc < 0) return kvlReportRuntimeErrorF("'%s' : constructor called with %d arguments", GetName(), argc);
  kvlVAL *oldTop = context->GetTop();
  if (context->ReserveOrRaise(argc + 2)) return true;
  kvlVAL *frame = context->GetTop();
  frame[0].SetObj(object);
  for (int32_t i = 0; i < argc; ++i) frame[1 + i].Assign(args[i]);
  frame[argc + 1].SetNullObj();
  bool failed = context->PrepareArguments(ctor, argc);
  if (!failed) failed = context->CallFunction(ctor, argc);
  context->ReleaseTo(oldTop);
  return failed;
}

bool kvlCLASS::RunInitFunction(kvlCONTEXT *context, kvlSCRIPT_FUNCTION *function, kvlOBJECT *object) {
  if (!context) {
    kvlSYSTEM *system = function->GetOwner() ? function->GetOwner()->GetSystem() : nullptr;
    context = system ? system->GetCurrentContext() : nullptr;
  }
  if (!context) return kvlReportRuntimeErrorF("'%s' : no script context to initialise the object in",
                                              function->GetOwner() ? function->GetOwner()->GetName() : "");
  // The initialiser's frame: the object and a null result, no arguments.
  kvlVAL *oldTop = context->GetTop();
  if (context->ReserveOrRaise(2)) return true;
  context->GetTop()[0].SetObj(object);
  context->GetTop()[1].SetNullObj();
  const bool failed = context->CallFunction(function, 0);
  context->ReleaseTo(oldTop);
  return failed;
}

bool kvlVAL::GetObjectVar(int32_t index, kvlVAL &out) const {
  if (GetTag() != kvlVAL_OBJECT || IsDeadObject())
    return kvlReportRuntimeErrorF("can't read member %d of a value of type '%s'", index,
                                  IsDeadObject() ? "null" : kvlTypeOfValue(*this).ToString().CStr());
  kvlOBJECT *object = GetObject();
  kvlCLASS *cls = object->GetClass();
  if (cls->IsEvent(index)) {
    const kvlEVENT *event = static_cast<const kvlEVENT *>(cls->GetMember(index)->GetFunction());
    if (event->subscriberVar < 0) {
      kvlVAL none;
      none.SetNullObj();
      out.MoveAssign(none);
      return false;
    }
    index = event->subscriberVar;
  }
  // Read aside first: out may be this very value, which holds the object.
  const kvlOBJ_REF hold = GetObjRef();
  kvlVAL read;
  kvlSYSTEM *system = cls->GetSystem();
  if (cls->GetVar(system ? system->GetCurrentContext() : nullptr, object, index, read)) return true;
  out.MoveAssign(read);
  return false;
}

bool kvlVAL::GetObjectVarByName(const char *name, kvlVAL &out) const {
  if (GetTag() != kvlVAL_OBJECT || IsDeadObject() || !name) return false;
  const kvlCLASS *cls = GetObject()->GetClass();
  const int32_t index = cls->FindMemberByHash(kvlNameHash(name));
  if (!cls->IsVar(index) && !cls->IsConst(index) && !cls->IsEvent(index)) return false;
  return !GetObjectVar(index, out);
}
