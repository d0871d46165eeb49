// Small pieces every binder of the game library repeats: building a native
// part in an object's host block, and binding a global native when a module
// declares it.
#pragma once

#include <cstdint>
#include <new>

#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_system.h"

// Stores the class in its weak handle and gives it native hooks that build a
// default HOST in each new object.
template <typename HOST>
void kvlGameInstallHost(kvlCLASS &cls, dsWEAK_PTR<kvlCLASS> &holder) {
  holder.Set(&cls);
  cls.SetNativeHooks(
      [](kvlCONTEXT *, kvlOBJECT *object) {
        ::new (object->GetHostBlock()) HOST();
        return false;
      },
      []() { return uint32_t(sizeof(HOST)); }, []() { return uint32_t(alignof(HOST)); });
}

// Binds the thunk under the hash on the global class whenever a module
// declares that global function (at once when one is loaded already).
inline void kvlGameAddGlobalNative(kvlSYSTEM &system, uint32_t hash, kvlNATIVE_THUNK thunk,
                                   kvlSIGNATURE_CHECKER checker = nullptr) {
  system.AddGlobalObjectCallback(hash, [hash, thunk, checker](kvlFUNC_SIGNATURE &function) {
    if (kvlCLASS *owner = function.GetOwner()) owner->BindFunction(hash, thunk, checker, nullptr);
  });
}

// Removes a class's callbacks and empties its weak handle; nothing without a system.
inline void kvlGameForgetClass(uint32_t hash, dsWEAK_PTR<kvlCLASS> &holder) {
  if (kvlSYSTEM *system = kvlGetSystem()) system->RemoveClassLoadedCallback(hash);
  holder.Reset();
}

// A counted reference to an object a native holds only as a pointer (the
// receiver of a call), so that handlers run during the call cannot free it.
inline kvlOBJ_REF kvlGameHold(kvlOBJECT *object) {
  if (object) object->AddRef();
  return kvlOBJ_REF::Adopt(object);
}
