// The built-in `object` class's members and their natives.
#include "kvl/runtime/kvl_builtin_object.h"

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_system.h"

namespace {

int32_t g_toStringIndex = -1;
int32_t g_disposeIndex = -1;

// The built-in natives take their arguments as the compiler passed them; the
// count is still checked so a native caller cannot make them read past the
// frame.
bool IsKindOf(kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result) {
  if (argc < 1) return context->ReportArgCountMismatch(argc, 1);
  const char *name = args[0].GetTag() == kvlVAL_STRING ? args[0].GetString().CStr() : "";
  kvlSYSTEM *system = self && self->GetClass() ? self->GetClass()->GetSystem() : nullptr;
  kvlCLASS *cls = system ? *system->FindClassByName(name) : nullptr;
  if (!cls) return kvlReportRuntimeErrorF("unknown class '%s'", name);
  result->SetBool(self && kvlClassIsKindOf(self->GetClass(), cls));
  return false;
}

bool GetClassName(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  result->SetString(self ? self->GetClass()->GetName() : "");
  return false;
}

bool ToString(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *result) {
  result->SetString(dsSTRING::Format("[%p : %s]", static_cast<void *>(self), self ? self->GetClass()->GetName() : ""));
  return false;
}

bool Dispose(kvlCONTEXT *, kvlOBJECT *self, int32_t, kvlVAL *, kvlVAL *) {
  if (self && self->GetClass()->GetSystem()) self->GetClass()->GetSystem()->DisposeObject(self);
  return false;
}

}  // namespace

void kvlDeclareObjectMembers(kvlCLASS &objectClass) {
  kvlTYPE_INFO stringType, boolType;
  stringType.InitString();
  boolType.InitBool();
  {
    kvlNATIVE_DECLARER d(&objectClass, kvlNameHash("IsKindOf"), "IsKindOf");
    d.AddArgument("nameClassTest", stringType);
    d.SetReturnType(boolType);
    d.FinishAndBind(IsKindOf);
  }
  {
    kvlNATIVE_DECLARER d(&objectClass, kvlNameHash("GetClassName"), "GetClassName");
    d.SetReturnType(stringType);
    d.FinishAndBind(GetClassName);
  }
  {
    kvlNATIVE_DECLARER d(&objectClass, kvlNameHash("ToString"), "ToString");
    d.SetReturnType(stringType);
    d.FinishAndBind(ToString);
  }
  {
    kvlNATIVE_DECLARER d(&objectClass, kvlNameHash("Dispose"), "Dispose");
    d.FinishAndBind(Dispose);
  }
  g_toStringIndex = objectClass.FindMemberByHash(kvlNameHash("ToString"));
  g_disposeIndex = objectClass.FindMemberByHash(kvlNameHash("Dispose"));
}

int32_t kvlObjectToStringIndex() { return g_toStringIndex; }
int32_t kvlObjectDisposeIndex() { return g_disposeIndex; }
