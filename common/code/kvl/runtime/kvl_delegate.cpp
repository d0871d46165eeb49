// kvlDELEGATE: the delegate class's native part and its accessors, the
// makers of delegates and their call from native code.
#include "kvl/runtime/kvl_delegate.h"

#include <new>

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"

kvlDELEGATE *kvlDelegateFromObject(kvlOBJECT *object) {
  if (!object || object->IsDisposed() || !object->GetClass()) return nullptr;
  if (!(object->GetClass()->GetFlags() & kvlCLASS_DELEGATE)) return nullptr;
  return static_cast<kvlDELEGATE *>(object->GetHost());
}

void kvlDelegateInstallHooks(kvlCLASS &delegateClass) {
  delegateClass.SetNativeHooks(
      [](kvlCONTEXT *, kvlOBJECT *object) {
        ::new (object->GetHostBlock()) kvlDELEGATE();
        return false;
      },
      []() { return uint32_t(sizeof(kvlDELEGATE)); }, []() { return uint32_t(alignof(kvlDELEGATE)); });
}

kvlSIGNATURE *kvlDelegateGetSignature(const kvlOBJECT *object) {
  return object ? reinterpret_cast<kvlSIGNATURE *>(uintptr_t(object->GetSpare(0))) : nullptr;
}

void kvlDelegateSetSignature(kvlOBJECT *object, kvlSIGNATURE *signature) {
  if (object) object->SetSpare(0, uint64_t(uintptr_t(signature)));
}

kvlOBJ_REF kvlDelegateGetTarget(const kvlOBJ_REF &delegate) {
  kvlDELEGATE *record = kvlDelegateFromObject(delegate.Get());
  return record ? record->target : kvlOBJ_REF();
}

// ---------------------------------------------------------------------------
// Making and invoking delegates
// ---------------------------------------------------------------------------

kvlOBJ_REF &kvlSYSTEM::MakeDelegate(kvlOBJ_REF &out, kvlSIGNATURE *signature, const kvlOBJ_REF &target,
                                    int32_t memberIndex) {
  const int32_t n = signature ? signature->GetParamCount() : 0;
  uint64_t map = 0;
  for (int32_t i = 0; i < n && i < 16; ++i) map |= uint64_t(i) << (4 * i);
  kvlCLASS *cls = kvlObjRefGetClass(target);
  const kvlMEMBER *member = cls ? cls->GetMember(memberIndex) : nullptr;
  const kvlFUNC_SIGNATURE *fn = member && member->kind != kvlMEMBER_KIND_EVENT ? member->GetFunction() : nullptr;
  return MakeDelegateEx(out, signature, target, memberIndex, fn ? fn->GetParamCount() : n, map, 0, nullptr);
}

kvlOBJ_REF &kvlSYSTEM::MakeDelegateEx(kvlOBJ_REF &out, kvlSIGNATURE *signature, const kvlOBJ_REF &target,
                                      int32_t memberIndex, int32_t argCount, uint64_t argMap, int32_t captureCount,
                                      const kvlVAL *captures) {
  out.Reset();
  if (argCount < 0 || argCount > 16 || captureCount < 0) {
    kvlReportRuntimeErrorF("delegate creation: %d parameters and %d captured values can't be mapped", argCount,
                           captureCount);
    return out;
  }
  // With the delegate's signature the number of call arguments is known, so
  // a map entry that names a captured value the delegate will not hold is
  // refused here rather than leaving that parameter unfilled at every call.
  if (signature) {
    const int32_t callArgs = signature->GetParamCount();
    for (int32_t i = 0; i < argCount; ++i) {
      const int32_t u = int32_t((argMap >> (4 * i)) & 0xF);
      if (u >= callArgs + captureCount) {
        kvlReportRuntimeErrorF("delegate creation: parameter %d takes captured value %d, which the delegate does "
                               "not hold",
                               i, u - callArgs);
        return out;
      }
    }
  }
  kvlCLASS *cls = GetBuiltinClass(BUILTIN_DELEGATE);
  kvlOBJ_REF made;
  if (!cls || CreateObjectPlain(GetCurrentContext(), &cls, made)) return out;
  kvlDELEGATE *record = kvlDelegateFromObject(made.Get());
  if (!record) return out;
  kvlDelegateSetSignature(made.Get(), signature);
  record->memberIndex = memberIndex;
  record->target = target;
  record->paramCount = argCount;
  record->argumentMap = argMap;
  for (int32_t i = 0; i < captureCount; ++i) record->captured.Add(captures[i]);
  out = static_cast<kvlOBJ_REF &&>(made);
  return out;
}

bool kvlDelegateInvoke(const kvlOBJ_REF &delegate, int32_t n, const kvlVAL *args, kvlVAL *result) {
  kvlCLASS *cls = kvlObjRefGetClass(delegate);
  kvlSYSTEM *system = cls ? cls->GetSystem() : kvlGetSystem();
  kvlCONTEXT *context = system ? system->GetCurrentContext() : nullptr;
  if (!context) return kvlReportRuntimeError("can't call 'null' delegate object");
  if (n < 0) return kvlReportRuntimeErrorF("delegate called with %d arguments", n);
  kvlVAL *oldTop = context->GetTop();
  if (context->ReserveOrRaise(n + 2)) return true;
  kvlVAL *frame = context->GetTop();
  frame[0].SetObjRef(delegate);
  for (int32_t i = 0; i < n; ++i) frame[1 + i].Assign(args[i]);
  frame[n + 1].SetNullObj();
  // The delegate class's Invoke, when it declares one, shows in call stacks
  // as the native caller of the target.
  const int32_t invoke = cls ? cls->FindMemberByHash(kvlNameHash("Invoke")) : -1;
  kvlFUNC_SIGNATURE *invokeFn = cls && cls->IsFunction(invoke) ? cls->GetMember(invoke)->GetFunction() : nullptr;
  bool failed = invokeFn && context->PushFrame(invokeFn);
  const bool pushed = invokeFn && !failed;
  if (!failed) failed = context->CallDelegate(n);
  if (!failed && result && result != &frame[n + 1]) result->Assign(frame[n + 1]);
  if (pushed) context->PopFrame();
  context->ReleaseTo(oldTop);
  return failed;
}
