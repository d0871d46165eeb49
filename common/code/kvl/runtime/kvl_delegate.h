// kvlDELEGATE: the native part of objects of the built-in `delegate` class:
// which member of which target object a delegate calls, and how the call's
// arguments and the captured values map onto that member's parameters.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

class kvlCLASS;
class kvlCONTEXT;
class kvlSIGNATURE;

/*
 * kvlDELEGATE
 *
 * Parameter i of a call through the delegate takes u = bits 4i..4i+3 of the
 * argument map: the call's argument u when u is below the call's argument
 * count a, else the captured value u - a. So at most 16 parameters map.
 */
class kvlDELEGATE : public kvlNATIVE_HOST {
public:
  int32_t memberIndex = -1;
  kvlOBJ_REF target;
  int32_t paramCount = 0;
  uint64_t argumentMap = 0;
  dsARRAY<kvlVAL> captured;
};

// The record of a live delegate object, null for anything else.
kvlDELEGATE *kvlDelegateFromObject(kvlOBJECT *object);
// The delegate class's native hooks (the script system's start).
void kvlDelegateInstallHooks(kvlCLASS &delegateClass);
// The signature of the delegate's type (kept in the object's first spare word).
kvlSIGNATURE *kvlDelegateGetSignature(const kvlOBJECT *object);
void kvlDelegateSetSignature(kvlOBJECT *object, kvlSIGNATURE *signature);
// The object a delegate calls (null reference for anything but a delegate).
kvlOBJ_REF kvlDelegateGetTarget(const kvlOBJ_REF &delegate);
// Calls the delegate from native code with n arguments; its result is
// assigned to result (when given). True when an error was raised.
bool kvlDelegateInvoke(const kvlOBJ_REF &delegate, int32_t n, const kvlVAL *args, kvlVAL *result);
