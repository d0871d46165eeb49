// Script functions over integers, script objects and modules: the bit
// operations, GetMember, InvokeFunc, try_call, class attributes (caption,
// brand), deferred destruction, the call stack, and loading, unloading and
// naming modules.
#pragma once

class kvlSYSTEM;

void kvlSystemNativesRegister(kvlSYSTEM &system);
void kvlSystemNativesUnregister(kvlSYSTEM &system);
