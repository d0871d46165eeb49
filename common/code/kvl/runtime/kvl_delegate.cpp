// kvlDELEGATE: the delegate class's native part and its accessors.
#include "kvl/runtime/kvl_delegate.h"

#include <new>

#include "kvl/runtime/kvl_class.h"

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
