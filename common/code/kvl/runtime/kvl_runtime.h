// The script runtime in one include: values, types, native errors, classes,
// objects, contexts, the script system, arrays and member tables.
//
// Using it from native code
// -------------------------
// Starting: kvlSystemInit() makes the live system (built-in types, the
// classes object, __global and array, the main context); kvlGetSystem()
// reaches it; kvlSystemDone() ends it.
//
// Declaring a class without the compiler (what the linker does for compiled
// modules, through the same entries):
//
//   kvlSYSTEM *sys = kvlGetSystem();
//   kvlCLASS *cls = new kvlCLASS(sys, sys->GetObjectClass());   // count 1
//   cls->SetName("Foo");
//   cls->AddNativeFunction("Bar", kvlNameHash("Bar"));
//   cls->AddVar("count", intType);
//   cls->Finalize();
//   sys->AddPendingClass(cls, sys->GetPendingModule("my_module"));
//   cls->Release();                       // the pending table holds it now
//   sys->CommitLinked();                  // registered and announced
//
// A native with typed arguments is declared with kvlNATIVE_DECLARER:
//
//   kvlNATIVE_DECLARER d(cls, kvlNameHash("Move"), "Move");
//   d.AddArgument("dx", floatType);
//   d.SetReturnType(boolType);
//   d.FinishAndBind(MoveThunk);           // or Finish() and bind later
//
// Every class derives from `object` (IsKindOf, GetClassName, ToString,
// Dispose): its own members start after those, so look indices up by hash.
//
// A global function is a member of __global plus a pending entry:
//
//   kvlNATIVE_FUNCTION *fn = nullptr;
//   sys->GetGlobalClass()->AddNativeFunction("Now", kvlNameHash("Now"), &fn);
//   sys->AddPendingFunction(kvlNameHash("Now"), fn, sys->GetPendingModule("my_module"));
//   sys->CommitLinked();                  // runs the global-object callbacks
//
// Binding natives: register at start-up, whatever the load order:
//
//   sys->AddClassLoadedCallback(kvlNameHash("Foo"), [](kvlCLASS &c) {
//     c.SetNativeHooks(construct, size, align);   // the native part's hooks
//     c.BindFunction(kvlNameHash("Bar"), BarThunk, nullptr, &barIndex);
//   });
//   sys->AddGlobalObjectCallback(kvlNameHash("Now"), [](kvlFUNC_SIGNATURE &f) {
//     f.GetOwner()->BindFunction(kvlNameHash("Now"), NowThunk, nullptr, nullptr);
//   });
//
// A native part derives from kvlNATIVE_HOST and is built in place by the
// construct hook (new (object->GetHostBlock()) MY_HOST(...)); disposal runs
// its destructor. kvlGetNative<MY_HOST>(ref) reads it back.
//
// Creating objects:
//
//   kvlOBJ_REF obj;
//   sys->MakeObj(nullptr, cls, obj);            // construct hook + create hooks
//   kvlOBJECT_INIT init;                        // or with a native initialiser
//   init.nativeInit = [&](kvlCONTEXT *, kvlOBJECT *o) {
//     new (o->GetHostBlock()) MY_HOST(prepared); return false; };
//   sys->CreateObject(nullptr, cls, init, obj);
//
//   sys->MakeObj(nullptr, cls, obj) also runs the class's constructor with
//   its default arguments; obj->Construct(argc, args) runs it with others.
//
// Events and delegates from native code:
//
//   obj->RaiseEvent(eventIndex, argc, args);   // index from BindEvent: the
//       // handlers of the root class first, down to the object's class, then
//       // the subscribed delegates
//   sys->MakeDelegateEx(d, signature, target, memberIndex, paramCount, map,
//                       captureCount, captures);  // null for a map naming a
//       // captured value the delegate would not hold
//   kvlDelegateInvoke(d, argc, args, &result);
//
// Operators on values of run-time type (the interpreter's generic opcodes
// use the same): kvlOpAdd(context, left, right, result) and its siblings in
// kvl_operators.h; "a" + 1 is "a1".
//
// Running script code: a script function's code words and constants are
// filled (by the loader, or by hand) and checked once with kvlVerifyCode;
// then obj->CallFunction(index, argc, args, &result) runs it through
// kvlCONTEXT::CallFunction and kvlExecute on the system's main context.
//
// Arrays: kvlArrayCreateOfType(elementType), then kvlArrayFromRef(ref)
// ->PushBack(value) / Append(value), Count(), kvlArrayAt(array, i).
#pragma once

#include "common/ds/ds_name_hash.h"
#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_builtin_classes.h"
#include "kvl/runtime/kvl_builtin_object.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_format.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_iterators.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_member_table.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_operators.h"
#include "kvl/runtime/kvl_reflection.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_type_info.h"
#include "kvl/runtime/kvl_value.h"
