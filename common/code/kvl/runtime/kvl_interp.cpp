// kvlExecute: the interpreter loop. A stack machine over the context's
// 32-byte value slots; one 32-bit word per instruction, dispatched through
// one indexed jump (a computed goto over a 256-entry table, so the opcode
// byte needs no range test: bytes outside the set land on the no-op).
//
// Invariants the loop relies on (kvlVerifyCode establishes them when the
// function is loaded, and the loop asserts them in debug builds):
//   - jump targets, constant indices and frame slot offsets are in range,
//     and the constant of an instruction has the tag the instruction reads;
//   - no instruction reads or pops below the function's own temporaries, and
//     no path runs past the last word;
//   - the argument count of a call is the int the verifier saw pushed.
// What the verifier cannot know is checked here: pushes against the stack
// limit, member indices against the object's class (known only at run
// time), tags where a wrong one would be read as a pointer.
//
// Script-to-script calls do not recurse in C: the callee's frame is pushed
// and the loop carries on in it; its return resumes the caller. Natives and
// everything else go through kvlCONTEXT::CallFunction, which may enter
// kvlExecute again. Either way at most kMaxFrames frames are active.
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>

#include "kvl/runtime/kvl_array.h"
#include "kvl/runtime/kvl_dict.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_delegate.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_opcodes.h"
#include "kvl/runtime/kvl_operators.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_type_compat.h"

#include "common/ds/ds_name_hash.h"

#define KVL_LIKELY(x) __builtin_expect(!!(x), 1)
#define KVL_UNLIKELY(x) __builtin_expect(!!(x), 0)

namespace {

constexpr const char *kStackOverflow = "kvl stack overflow, please increase stack size value in config";
constexpr float kFloatZero = 1e-6f;  // a float divisor below this counts as zero

const char *TagName(const kvlVAL &v) {
  const char *name = kvlValTagName(v.GetTag());
  return name ? name : "capture";
}

bool IsLiveObject(const kvlVAL &v) {
  return v.GetTag() == kvlVAL_OBJECT && v.GetObject() && !v.GetObject()->IsDisposed();
}

// Comparison codes: 9 <, 10 >, 11 <=, 12 >=, 7 ==, 8 !=.
template <typename T>
inline __attribute__((always_inline)) bool CompareOrdered(int32_t code, T a, T b) {
  switch (code) {
    case kvlCMP_LT: return a < b;
    case kvlCMP_GT: return a > b;
    case kvlCMP_LE: return a <= b;
    case kvlCMP_GE: return a >= b;
    case kvlCMP_EQ: return a == b;
    case kvlCMP_NE: return a != b;
    default: return false;
  }
}

// Truncating division and remainder; INT_MIN / -1 wraps to INT_MIN and
// INT_MIN % -1 is 0 instead of trapping.
inline int32_t DivInt(int32_t a, int32_t b) { return kvlIntDiv(a, b); }
inline int32_t ModInt(int32_t a, int32_t b) { return kvlIntMod(a, b); }

// Slot copies and pops with the object reference counted in place: the
// common non-scalar on the stack is `this` or an array, and the general
// kvlVAL paths go through the release and copy of every payload kind.
inline void CopyIn(kvlVAL &dst, const kvlVAL &src) {
  if (!src.HoldsReference()) {
    dst.PutCopy(src);
  } else if (src.GetTag() == kvlVAL_OBJECT) {
    kvlOBJECT *object = src.GetObject();
    if (object) object->AddRef();
    dst.PutObjAdopt(object);
  } else {
    dst.PutCopy(src);
  }
}
inline void DropIn(kvlVAL &v) {
  if (!v.HoldsReference()) {
    v.Drop();
  } else if (v.GetTag() == kvlVAL_OBJECT) {
    if (kvlOBJECT *object = v.TakeObj()) object->Release();
  } else {
    v.Release();
  }
}

// Replaces a slot's content with a scalar.
inline void Clear(kvlVAL &v) {
  if (v.HoldsReference()) v.Release();
}

// The instructions below run outside the loop: they are not hot, and their
// locals (values, references) must be destroyed before the loop's computed
// jump leaves their scope. Each works on the context's synced top and
// returns true when it raised an error.

bool OpGetMember(kvlCONTEXT *context, int32_t index) {
  kvlVAL *top = context->GetTop();
  if (!IsLiveObject(*top)) return kvlReportRuntimeError("trying to get member of null object");
  kvlOBJECT *object = top->GetObject();
  kvlVAL value;
  if (object->GetClass()->GetVar(context, object, index, value)) return true;
  context->GetTop()->MoveAssign(value);
  return false;
}

// The member of a name for the by-name reads and writes; -1 after an error.
int32_t FindMemberByName(const kvlVAL &target, const char *name, bool write) {
  if (target.GetTag() != kvlVAL_OBJECT) {
    kvlReportRuntimeErrorF("can't retrieve member '%s' from value of type '%s'", name, TagName(target));
    return -1;
  }
  if (!IsLiveObject(target)) {
    if (write) kvlReportRuntimeErrorF("can't assign to member '%s' of the null object", name);
    else kvlReportRuntimeErrorF("can't retrieve member '%s' of the null object", name);
    return -1;
  }
  kvlCLASS *cls = target.GetObject()->GetClass();
  const int32_t index = cls->FindMemberByHash(kvlNameHash(name));
  if (index < 0) kvlReportRuntimeErrorF("identifier '%s' is not found in class '%s'", name, cls->GetName());
  return index;
}

bool OpGetMemberByName(kvlCONTEXT *context, const char *name) {
  kvlVAL *top = context->GetTop();
  const int32_t index = FindMemberByName(*top, name, false);
  if (index < 0) return true;
  kvlOBJECT *object = top->GetObject();
  kvlVAL value;
  if (object->GetClass()->GetVar(context, object, index, value)) return true;
  context->GetTop()->MoveAssign(value);
  return false;
}

// object (S0), value (S1) -> value
bool OpSetMember(kvlCONTEXT *context, int32_t index, const char *name) {
  kvlVAL *top = context->GetTop();
  if (name) {
    index = FindMemberByName(*top, name, true);
    if (index < 0) return true;
  } else if (!IsLiveObject(*top)) {
    return kvlReportRuntimeError("can't assign to member of null object");
  }
  kvlOBJECT *object = top->GetObject();
  if (object->GetClass()->SetVar(context, object, index, top[1])) return true;
  context->ReleaseTo(top + 1);
  return false;
}

// S0 the class type, S1 argc, S2 `this`.
bool OpCallClass(kvlCONTEXT *context, int32_t index) {
  kvlVAL *top = context->GetTop();
  // Held while the call runs. Taken as a counted handle, not by moving the
  // slot's bytes into a fresh local value: reading those bytes back through
  // the handle type is an aliasing the optimiser may not see (it read null).
  kvlTYPE_REF classType;
  if (top[0].GetTag() == kvlVAL_TYPE_INFO) classType = top[0].GetTypeRef();
  top[0].Drop();
  context->SetTop(top + 1);
  int32_t argc = top[1].GetInt();
  context->SetTop(top + 2);
  const kvlTYPE_INFO *type = classType.Get();
  kvlCLASS *cls = type ? type->GetClass() : nullptr;
  if (!IsLiveObject(top[2])) return kvlReportRuntimeError("Failed to call function from 'null' object");
  if (!cls) return kvlReportRuntimeError("can't call a member of a class that is not loaded");
  const kvlMEMBER *member = cls->GetMember(index);
  if (!member || !member->GetFunction() || member->kind == kvlMEMBER_KIND_EVENT)
    return kvlReportRuntimeErrorF("member %d of class '%s' is not a function", index, cls->GetName());
  if (context->CallFunction(member->GetFunction(), argc)) return true;
  context->ReleaseTo(top + 2 + argc + 1);
  return false;
}

bool OpCallByName(kvlCONTEXT *context, const char *name) {
  kvlVAL *top = context->GetTop();
  int32_t argc = top[0].GetInt();
  context->SetTop(++top);
  if (top->GetTag() != kvlVAL_OBJECT)
    return kvlReportRuntimeErrorF("can't call function '%s' from value of type '%s'", name, TagName(*top));
  if (!IsLiveObject(*top)) return kvlReportRuntimeError("Failed to call function from 'null' object");
  kvlCLASS *cls = top->GetObject()->GetClass();
  const kvlMEMBER *member = cls->GetMember(cls->FindMemberByHash(kvlNameHash(name)));
  if (!member || (member->kind != kvlMEMBER_KIND_NATIVE_FUNCTION && member->kind != kvlMEMBER_KIND_SCRIPT_FUNCTION))
    return kvlReportRuntimeErrorF("function '%s' is not found in class %s", name, cls->GetName());
  if (context->PrepareArguments(member->GetFunction(), argc)) return true;
  top = context->GetTop();
  if (context->CallFunction(member->GetFunction(), argc)) return true;
  context->ReleaseTo(top + argc + 1);
  return false;
}

// argc (S0), object, args..., result -> object in place of the result.
bool OpCallConstructor(kvlCONTEXT *context, const kvlTYPE_INFO *type) {
  kvlVAL *top = context->GetTop();
  const int32_t argc = top[0].GetInt();
  context->SetTop(++top);
  kvlCLASS *cls = type ? type->GetClass() : nullptr;
  if (kvlFUNC_SIGNATURE *ctor = cls ? cls->GetConstructor() : nullptr)
    if (context->CallFunction(ctor, argc)) return true;
  top[0].Swap(top[argc + 1]);
  context->ReleaseTo(top + argc + 1);
  return false;
}

// S0 target, S1 member index, S2 parameter count, S3 argument map, S4 k,
// S5.. the k captured values -> the delegate (null when creation fails).
bool OpMakeDelegate(kvlCONTEXT *context, const kvlTYPE_INFO *type) {
  kvlVAL *top = context->GetTop();
  const int32_t k = top[4].GetInt();
  if (k < 0 || k > context->GetStackEnd() - top - 5)
    return kvlReportRuntimeErrorF("delegate creation: %d captured values are not on the stack", k);
  kvlSYSTEM *sys = context->GetSystem();
  kvlOBJ_REF made;
  if (sys) {
    const kvlOBJ_REF target = top[0].GetTag() == kvlVAL_OBJECT ? top[0].GetObjRef() : kvlOBJ_REF();
    sys->MakeDelegateEx(made, type ? type->GetSignature() : nullptr, target, top[1].GetInt(), top[2].GetInt(),
                        top[3].GetCaptureInfo(), k, top + 5);
  }
  if (made.IsNull()) kvlClearNativeError();  // no delegate is a null value here, not an error
  context->ReleaseTo(top + k + 4);
  kvlVAL *result = context->GetTop();
  if (!made.IsNull()) result->SetObjRef(made);
  else result->SetNullObj();
  return false;
}

bool OpDynamicUnary(kvlCONTEXT *context, int32_t opcode) {
  kvlVAL *top = context->GetTop();
  kvlVAL result;
  if (kvlDynamicUnary(opcode, *top, result)) return true;
  top->MoveAssign(result);
  return false;
}

bool OpDynamicBinary(kvlCONTEXT *context, int32_t opcode) {
  kvlVAL *top = context->GetTop();
  kvlVAL result;
  if (kvlDynamicBinary(opcode, top[1], top[0], result)) return true;
  context->ReleaseTo(top + 1);
  top[1].MoveAssign(result);
  return false;
}

bool OpAddString(kvlCONTEXT *context) {
  kvlVAL *top = context->GetTop();
  // Strings are read as pointers: a wrong tag must not get that far.
  if (top[0].GetTag() != kvlVAL_STRING || top[1].GetTag() != kvlVAL_STRING)
    return kvlReportRuntimeErrorF("can't apply binary operator + to values of types '%s' and '%s'", TagName(top[1]),
                                  TagName(top[0]));
  dsSTRING joined = top[1].GetString();
  joined += top[0].GetString();
  context->ReleaseTo(top + 1);
  top[1].SetString(static_cast<dsSTRING &&>(joined));
  return false;
}

bool OpConvert(kvlCONTEXT *context, const kvlTYPE_INFO *type) {
  kvlVAL *top = context->GetTop();
  kvlVAL result;
  if (kvlDynamicConvert(*top, type, result)) return true;
  top->MoveAssign(result);
  return false;
}

// Pushes a new object of the type's class (no constructor).
bool OpNew(kvlCONTEXT *context, const kvlTYPE_INFO *type) {
  kvlCLASS *cls = type ? type->GetClass() : nullptr;
  kvlSYSTEM *sys = context->GetSystem();
  if (!cls || !sys)
    return kvlReportRuntimeErrorF("can't create an object of type '%s': its class is not loaded",
                                  type ? type->ToString().CStr() : "?");
  if (context->GetTop() <= context->GetLimit()) return kvlReportRuntimeError(kStackOverflow);
  // The constructor is the next instruction's (KVL_OP_CALL_CONSTRUCTOR),
  // with the arguments the script passes.
  kvlOBJECT_INIT init;
  cls->GetConstructHook(init.nativeInit);
  kvlOBJ_REF made;
  if (sys->NewObject(context, cls, init, made)) return true;
  if (!type->GetArg1().IsNull()) made->SetElementType(type->GetArg1());
  if (context->ReserveOrRaise(1)) return true;
  context->GetTop()->SetObjRef(made);
  return false;
}

void OpStoreLocal(kvlVAL *dst, const kvlVAL &value) {
  if (dst == &value) return;
  kvlVAL copy;
  copy.PutCopy(value);
  dst->MoveAssign(copy);
}

// Dictionary instructions: the dictionary on top, the key below it, then
// the value or default.
bool OpDict(kvlCONTEXT *context, int32_t opcode) {
  kvlVAL *top = context->GetTop();
  kvlDICT *dict = IsLiveObject(*top) ? kvlDictFromRef(top->GetObjRef()) : nullptr;
  if (!dict) {
    switch (opcode) {
      case KVL_OP_DICT_GET: return kvlReportRuntimeError("can't get dict element from null object");
      case KVL_OP_DICT_GET_OR_DEFAULT: return kvlReportRuntimeError("can't get dict element to null object");
      default: return kvlReportRuntimeError("can't set dict element to null object");
    }
  }
  // Keys are strings; a value of another kind would be read as one.
  if (top[1].GetTag() != kvlVAL_STRING) {
    const char *tagName = kvlValTagName(top[1].GetTag());
    return kvlReportRuntimeErrorF("dictionary key must be a string, not %s", tagName ? tagName : "an invalid value");
  }
  const dsSTRING &key = top[1].GetString();
  switch (opcode) {
    case KVL_OP_DICT_GET: {
      kvlVAL value;
      if (dict->Get(key, value)) return true;
      context->ReleaseTo(top + 1);
      top[1].MoveAssign(value);
      return false;
    }
    case KVL_OP_DICT_SET:
    case KVL_OP_DICT_ADD:
      if (dict->CheckNotIterating()) return true;
      if (opcode == KVL_OP_DICT_ADD) {
        if (dict->Add(key, top[2])) return true;
      } else {
        dict->Set(key, top[2]);
      }
      context->ReleaseTo(top + 2);
      top[2].SetNullObj();
      return false;
    case KVL_OP_DICT_GET_OR_DEFAULT:
      if (const kvlVAL *stored = dict->Find(key)) top[2].Assign(*stored);
      context->ReleaseTo(top + 2);
      return false;
    default: return kvlReportRuntimeErrorF("unknown instruction %d", opcode);
  }
}

bool OpArray(kvlCONTEXT *context, int32_t opcode) {
  kvlVAL *top = context->GetTop();
  kvlARRAY *array = IsLiveObject(*top) ? kvlArrayFromRef(top->GetObjRef()) : nullptr;
  switch (opcode) {
    case KVL_OP_ARRAY_GET: {
      if (!array) return kvlReportRuntimeError("can't get array element from null object");
      kvlVAL element;
      if (array->Get(top[1].GetInt(), element)) return true;
      context->ReleaseTo(top + 1);
      top[1].MoveAssign(element);
      return false;
    }
    case KVL_OP_ARRAY_SET:
      if (!array) return kvlReportRuntimeError("can't set array element to null object");
      if (array->Set(top[1].GetInt(), top[2])) return true;
      context->ReleaseTo(top + 2);
      top[2].SetNullObj();
      return false;
    case KVL_OP_ARRAY_SIZE:
      if (!array) return kvlReportRuntimeError("can't get array size of null object");
      top->SetInt(array->Count());
      return false;
    case KVL_OP_ARRAY_PUSH:
      if (!array) return kvlReportRuntimeError("can't add element to null array object");
      if (array->CheckNotIterating()) return true;
      array->Append(top[1]);
      context->ReleaseTo(top + 1);
      top[1].SetNullObj();
      return false;
    case KVL_OP_ARRAY_POP:
      if (!array) return kvlReportRuntimeError("can't pop element from null array object");
      if (array->CheckNotIterating()) return true;
      if (array->Count() == 0) return kvlReportRuntimeError("can't pop last element from empty array");
      array->PopBack();
      top->SetNullObj();
      return false;
    default:
      return OpDict(context, opcode);
  }
}

}  // namespace

bool kvlExecute(kvlSYSTEM *system, kvlCONTEXT *context) {
  // 256 entries: every opcode byte has one, so dispatch is a single load
  // and jump with no bounds test.
  static void *const kDispatch[256] = {
#define X(n) &&op_nop
      X(0), &&op_reserve, &&op_pop, &&op_push_null, &&op_push_int, &&op_push_bool, &&op_push_const,
      &&op_push_local, &&op_push_global, &&op_push_named, &&op_get_member, &&op_get_member_by_name,
      &&op_call_by_name, &&op_call_virtual, &&op_call_class, &&op_fire_event, &&op_event_subscribe,
      &&op_event_clear, &&op_return_value, &&op_return, &&op_make_delegate, &&op_call_delegate,
      &&op_jump_if_false_pop, &&op_jump_if_true_pop, &&op_jump_if_false, &&op_jump_if_true, &&op_jump,
      &&op_not_bool, &&op_dynamic_unary, &&op_neg_int, &&op_neg_float, &&op_dynamic_unary, &&op_add_int,
      &&op_add_float, &&op_add_string, &&op_dynamic_binary, &&op_sub_int, &&op_sub_float, &&op_dynamic_binary,
      &&op_mul_int, &&op_mul_float, &&op_dynamic_binary, &&op_div_int, &&op_div_float, &&op_dynamic_binary,
      &&op_mod_int, &&op_mod_float, &&op_dynamic_binary, &&op_equals, &&op_compare_int, &&op_compare_float,
      &&op_compare_string, &&op_compare, &&op_convert, &&op_instance_of, &&op_cast_or_null, &&op_push_default,
      &&op_new, &&op_call_constructor, &&op_store_local, &&op_set_member, &&op_set_member_by_name,
      &&op_breakpoint, &&op_array_get, &&op_array, &&op_array_size, &&op_array, &&op_array, &&op_array, &&op_array,
      &&op_array, &&op_array,
      // 72 to 255
      X(72), X(73), X(74), X(75), X(76), X(77), X(78), X(79), X(80), X(81), X(82), X(83), X(84), X(85), X(86),
      X(87), X(88), X(89), X(90), X(91), X(92), X(93), X(94), X(95), X(96), X(97), X(98), X(99), X(100), X(101),
      X(102), X(103), X(104), X(105), X(106), X(107), X(108), X(109), X(110), X(111), X(112), X(113), X(114),
      X(115), X(116), X(117), X(118), X(119), X(120), X(121), X(122), X(123), X(124), X(125), X(126), X(127),
      X(128), X(129), X(130), X(131), X(132), X(133), X(134), X(135), X(136), X(137), X(138), X(139), X(140),
      X(141), X(142), X(143), X(144), X(145), X(146), X(147), X(148), X(149), X(150), X(151), X(152), X(153),
      X(154), X(155), X(156), X(157), X(158), X(159), X(160), X(161), X(162), X(163), X(164), X(165), X(166),
      X(167), X(168), X(169), X(170), X(171), X(172), X(173), X(174), X(175), X(176), X(177), X(178), X(179),
      X(180), X(181), X(182), X(183), X(184), X(185), X(186), X(187), X(188), X(189), X(190), X(191), X(192),
      X(193), X(194), X(195), X(196), X(197), X(198), X(199), X(200), X(201), X(202), X(203), X(204), X(205),
      X(206), X(207), X(208), X(209), X(210), X(211), X(212), X(213), X(214), X(215), X(216), X(217), X(218),
      X(219), X(220), X(221), X(222), X(223), X(224), X(225), X(226), X(227), X(228), X(229), X(230), X(231),
      X(232), X(233), X(234), X(235), X(236), X(237), X(238), X(239), X(240), X(241), X(242), X(243), X(244),
      X(245), X(246), X(247), X(248), X(249), X(250), X(251), X(252), X(253), X(254), X(255)
#undef X
  };
  static_assert(KVL_OP_DICT_GET_OR_DEFAULT == 71, "the dispatch table lists opcodes 0 to 71 in order");

  kvlFRAME *const entry = context->current;
  kvlFRAME *frame = entry;
  kvlVAL *const limit = context->limit;
  kvlVAL *const stackEnd = context->limit + context->capacity;
  kvlVAL *top = context->top;
  kvlVAL *base;
  const kvlINSTRUCTION_WORD *code;
  const kvlVAL *consts;
  int32_t pc;
  kvlINSTRUCTION_WORD word;
  int32_t argc;
  kvlSCRIPT_FUNCTION *fn;

  // Reads of arrays run in the loop; everything else about arrays (and
  // every failure) goes to OpArray.
  const kvlCLASS *const arrayClass = system ? system->GetArrayClass() : nullptr;
  (void)stackEnd;
  kvlDEBUGGER *const debugger = system ? &system->GetDebugger() : nullptr;

#define OPERAND() (int32_t(word >> 8) - kvlOPERAND_BIAS)
#define DISPATCH()                                                                           \
  do {                                                                                       \
    word = code[pc];                                                                         \
    if (KVL_UNLIKELY(g_kvlDebugAttention.load(std::memory_order_relaxed))) goto debug_attention; \
    goto *kDispatch[word & 0xFF];                                                            \
  } while (0)
#define NEXT() \
  do {         \
    ++pc;      \
    DISPATCH(); \
  } while (0)
  // Before anything that may look at the context (a native, an error
  // report, a nested call) the registers go back to it.
#define SYNC()             \
  do {                     \
    frame->pc = pc;        \
    context->top = top;    \
  } while (0)
#define RELOAD() (top = context->top)
#define PUSH_SLOT()                               \
  do {                                            \
    if (KVL_UNLIKELY(top <= limit)) goto overflow; \
    --top;                                        \
  } while (0)
#define FAIL_WITH(...)                        \
  do {                                        \
    SYNC();                                   \
    kvlReportRuntimeErrorF(__VA_ARGS__);      \
    goto failed;                              \
  } while (0)
#define POP1()     \
  do {             \
    DropIn(*top);  \
    ++top;         \
  } while (0)
#define LOAD_FRAME()                                                        \
  do {                                                                      \
    fn = static_cast<kvlSCRIPT_FUNCTION *>(frame->function);               \
    code = fn->code.Begin();                                                 \
    consts = fn->constants.Begin();                                          \
    base = frame->base;                                                     \
  } while (0)

  if (!entry || !entry->function) return kvlReportRuntimeError("kvl: nothing to execute: no frame was pushed");
  {
    const int32_t kind = entry->function->GetKind();
    if (kind != kvlFUNC_SIGNATURE::FUNCTION && kind != kvlFUNC_SIGNATURE::EVENT_HANDLER)
      return kvlReportRuntimeErrorF("'%s' : not a script function", entry->function->GetName());
    if (!static_cast<kvlSCRIPT_FUNCTION *>(entry->function)->verified)
      return kvlReportRuntimeErrorF("'%s' : script function has no verified code", entry->function->GetName());
  }
  LOAD_FRAME();
  pc = frame->pc;
  DISPATCH();

op_nop:
  NEXT();

debug_attention:
  // Requests are applied here, between two instructions, on the script
  // thread; the step test may break and the debugger may move the index.
  // The count may be another system's debugger.
  if (debugger && debugger->NeedsAttention()) {
    SYNC();
    word = debugger->BeforeInstruction(context, fn, pc);
    RELOAD();
  }
  goto *kDispatch[word & 0xFF];

op_breakpoint:
  // Only the debugger writes this word (the verifier refuses it in loaded
  // code): break, then run the word it replaced. A word with nothing saved
  // behind it does nothing.
  if (!debugger) NEXT();
  SYNC();
  word = debugger->OnBreakpoint(context, fn, pc);
  RELOAD();
  if (word == kvlBREAKPOINT_WORD) NEXT();
  goto *kDispatch[word & 0xFF];

op_reserve: {
  const int32_t n = OPERAND();
  assert(n >= 0);
  if (KVL_UNLIKELY(top - limit < n)) goto overflow;
  for (int32_t i = 1; i <= n; ++i) top[-i].Drop();
  top -= n;
  NEXT();
}

op_pop:
  POP1();
  NEXT();

op_push_null:
  PUSH_SLOT();
  top->PutNullObj();
  NEXT();

op_push_int:
  PUSH_SLOT();
  top->PutInt(OPERAND());
  NEXT();

op_push_bool:
  PUSH_SLOT();
  top->PutBool(OPERAND() != 0);
  NEXT();

op_push_const: {
  const int32_t n = OPERAND();
  assert(n >= 0 && n < fn->constants.Length());
  PUSH_SLOT();
  top->PutCopy(consts[n]);
  NEXT();
}

op_push_local: {
  const kvlVAL *src = base + OPERAND();
  assert(src >= limit && src < stackEnd);
  PUSH_SLOT();
  CopyIn(*top, *src);
  NEXT();
}

op_push_global: {
  PUSH_SLOT();
  top->PutNullObj();
  top->SetObjRef(context->globalObject);
  NEXT();
}

op_push_named: {
  const kvlVAL &name = consts[OPERAND()];
  assert(name.GetTag() == kvlVAL_STRING);
  kvlSYSTEM *sys = context->system;
  kvlOBJ_REF *found = sys ? sys->FindNamedObject(name.GetString().CStr()) : nullptr;
  if (!found || found->IsDead()) FAIL_WITH("can't find global object '$%s'", name.GetString().CStr());
  PUSH_SLOT();
  top->PutNullObj();
  top->SetObjRef(*found);
  NEXT();
}

op_get_member:
  SYNC();
  if (OpGetMember(context, OPERAND())) goto failed;
  RELOAD();
  NEXT();

op_get_member_by_name:
  SYNC();
  if (OpGetMemberByName(context, consts[OPERAND()].GetString().CStr())) goto failed;
  RELOAD();
  NEXT();

op_set_member:
  SYNC();
  if (OpSetMember(context, OPERAND(), nullptr)) goto failed;
  RELOAD();
  NEXT();

op_set_member_by_name:
  SYNC();
  if (OpSetMember(context, -1, consts[OPERAND()].GetString().CStr())) goto failed;
  RELOAD();
  NEXT();

  // ---- calls -------------------------------------------------------------

op_call_virtual: {
  argc = top->GetInt();
  assert(top->GetTag() == kvlVAL_INT && argc >= 0 && top + argc + 3 <= stackEnd);
  POP1();
  if (KVL_UNLIKELY(!IsLiveObject(*top))) FAIL_WITH("Failed to call function from 'null' object");
  const kvlMEMBER *member = top->GetObject()->GetClass()->GetMember(OPERAND());
  if (KVL_UNLIKELY(!member || !member->GetFunction()))
    FAIL_WITH("member %d of class '%s' is not a function", OPERAND(), top->GetObject()->GetClass()->GetName());
  if (member->kind == kvlMEMBER_KIND_SCRIPT_FUNCTION) {
    kvlSCRIPT_FUNCTION *callee = static_cast<kvlSCRIPT_FUNCTION *>(member->descriptor);
    // The callee's parameters and result slot are addressed from its base:
    // all of them must have been pushed.
    if (KVL_UNLIKELY(!callee->verified || argc != callee->paramCount)) {
      SYNC();
      context->CallFunction(callee, argc);  // raises the precise error
      goto failed;
    }
    if (KVL_UNLIKELY(context->depth >= kvlCONTEXT::kMaxFrames)) {
      SYNC();
      kvlReportRuntimeError("kvl callstack overflow");
      goto failed;
    }
    frame->pc = pc;
    kvlFRAME *next = context->freeFrames;
    context->freeFrames = next->caller;
    next->base = top;
    next->function = callee;
    next->pc = 0;
    next->argc = argc;
    next->caller = frame;
    context->current = next;
    ++context->depth;
    frame = next;
    LOAD_FRAME();
    pc = 0;
    DISPATCH();
  }
  if (member->kind == kvlMEMBER_KIND_NATIVE_FUNCTION &&
      static_cast<kvlNATIVE_FUNCTION *>(member->descriptor)->thunk &&
      context->depth < kvlCONTEXT::kMaxFrames) {
    // A bound native: its frame and thunk call without the general call
    // sequence's checks (the verifier saw the arguments pushed).
    kvlNATIVE_FUNCTION *native = static_cast<kvlNATIVE_FUNCTION *>(member->descriptor);
    SYNC();
    bool nativeFailed;
    {
      kvlFRAME *next = context->freeFrames;
      context->freeFrames = next->caller;
      next->base = top;
      next->function = native;
      next->pc = 0;
      next->argc = argc;
      next->caller = frame;
      context->current = next;
      ++context->depth;
      kvlVAL result;
      nativeFailed = native->thunk(context, top->GetObject(), argc, top + 1, &result);
      context->PopFrame();
      RELOAD();
      if (!nativeFailed) {
        DropIn(top[argc + 1]);
        top[argc + 1].PutMoved(result);
      }
    }
    if (nativeFailed) goto failed;
    for (int32_t i = 0; i <= argc; ++i) POP1();
    NEXT();
  }
  SYNC();
  if (context->CallFunction(member->GetFunction(), argc)) goto failed;
  RELOAD();
  for (int32_t i = 0; i <= argc; ++i) POP1();
  NEXT();
}

op_call_class:
  SYNC();
  if (OpCallClass(context, OPERAND())) goto failed;
  RELOAD();
  NEXT();

op_call_by_name:
  SYNC();
  if (OpCallByName(context, consts[OPERAND()].GetString().CStr())) goto failed;
  RELOAD();
  NEXT();

op_call_constructor:
  SYNC();
  if (OpCallConstructor(context, consts[OPERAND()].GetTypeRef().Get())) goto failed;
  RELOAD();
  NEXT();

op_return_value: {
  // Exchanging with the result slot: its old content is released with the
  // locals. A result slot with nothing to release just takes the value.
  kvlVAL *result = base + OPERAND();
  if (KVL_LIKELY(!result->HoldsReference())) result->PutMoved(*top);
  else top->Swap(*result);
  goto do_return;
}

op_return:
do_return:
  while (top < base) POP1();
  if (frame == entry) {
    context->top = top;
    return false;
  }
  {
    // Back into the caller that this loop entered the callee from.
    kvlFRAME *done = frame;
    argc = done->argc;
    frame = done->caller;
    done->caller = context->freeFrames;
    done->function = nullptr;
    context->freeFrames = done;
    context->current = frame;
    --context->depth;
    LOAD_FRAME();
    pc = frame->pc;
    for (int32_t i = 0; i <= argc; ++i) POP1();
    NEXT();
  }

op_make_delegate:
  SYNC();
  if (OpMakeDelegate(context, consts[OPERAND()].GetTypeRef().Get())) goto failed;
  RELOAD();
  NEXT();

op_call_delegate: {
  const int32_t a = OPERAND();
  SYNC();
  if (context->CallDelegate(a)) goto failed;
  RELOAD();
  for (int32_t i = 0; i <= a; ++i) POP1();
  NEXT();
}

op_fire_event: {
  argc = top->GetInt();
  POP1();
  if (!IsLiveObject(*top)) FAIL_WITH("Failed to call function from 'null' object");
  SYNC();
  if (kvlFireEvent(context, consts[OPERAND()].GetInt(), argc)) goto failed;
  RELOAD();
  NEXT();
}

op_event_subscribe:
  SYNC();
  if (kvlEventSubscribe(context, consts[OPERAND()].GetInt())) goto failed;
  RELOAD();
  NEXT();

op_event_clear:
  SYNC();
  if (kvlEventClear(context, consts[OPERAND()].GetInt())) goto failed;
  RELOAD();
  NEXT();

  // ---- jumps -------------------------------------------------------------

op_jump_if_false_pop: {
  const bool b = top->GetBool();
  POP1();
  if (!b) {
    pc = OPERAND();
    DISPATCH();
  }
  NEXT();
}

op_jump_if_true_pop: {
  const bool b = top->GetBool();
  POP1();
  if (b) {
    pc = OPERAND();
    DISPATCH();
  }
  NEXT();
}

op_jump_if_false:
  if (!top->GetBool()) {
    pc = OPERAND();
    DISPATCH();
  }
  NEXT();

op_jump_if_true:
  if (top->GetBool()) {
    pc = OPERAND();
    DISPATCH();
  }
  NEXT();

op_jump:
  pc = OPERAND();
  DISPATCH();

  // ---- arithmetic and comparison ---------------------------------------

op_not_bool: {
  const bool b = top->GetBool();
  Clear(*top);
  top->PutBool(!b);
  NEXT();
}

op_neg_int: {
  const int32_t v = top->GetInt();
  Clear(*top);
  top->PutInt(int32_t(0u - uint32_t(v)));
  NEXT();
}

op_neg_float: {
  float v = top->GetFloat();
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  bits ^= 0x80000000u;
  std::memcpy(&v, &bits, 4);
  Clear(*top);
  top->PutFloat(v);
  NEXT();
}

op_dynamic_unary:
  SYNC();
  if (OpDynamicUnary(context, int32_t(word & 0xFF))) goto failed;
  RELOAD();
  NEXT();

#define BINARY_INT(expr)                    \
  do {                                      \
    const int32_t r = top[0].GetInt();      \
    const int32_t l = top[1].GetInt();      \
    POP1();                                 \
    Clear(*top);                            \
    top->PutInt(expr);                      \
    NEXT();                                 \
  } while (0)
#define BINARY_FLOAT(expr)                  \
  do {                                      \
    const float r = top[0].GetFloat();      \
    const float l = top[1].GetFloat();      \
    POP1();                                 \
    Clear(*top);                            \
    top->PutFloat(expr);                    \
    NEXT();                                 \
  } while (0)

op_add_int:
  BINARY_INT(int32_t(uint32_t(l) + uint32_t(r)));
op_sub_int:
  BINARY_INT(int32_t(uint32_t(l) - uint32_t(r)));
op_mul_int:
  BINARY_INT(int32_t(uint32_t(l) * uint32_t(r)));
op_div_int:
  if (KVL_UNLIKELY(top[0].GetInt() == 0)) FAIL_WITH("%s", "division by zero");
  BINARY_INT(DivInt(l, r));
op_mod_int:
  if (KVL_UNLIKELY(top[0].GetInt() == 0)) FAIL_WITH("%s", "can't calculate remainder from division by zero");
  BINARY_INT(ModInt(l, r));
op_add_float:
  BINARY_FLOAT(l + r);
op_sub_float:
  BINARY_FLOAT(l - r);
op_mul_float:
  BINARY_FLOAT(l * r);
op_div_float:
  if (KVL_UNLIKELY(std::fabs(top[0].GetFloat()) < kFloatZero)) FAIL_WITH("%s", "division by zero");
  BINARY_FLOAT(l / r);
op_mod_float:
  if (KVL_UNLIKELY(std::fabs(top[0].GetFloat()) < kFloatZero))
    FAIL_WITH("%s", "can't calculate remainder from division by zero");
  BINARY_FLOAT(std::fmod(l, r));

op_add_string:
  SYNC();
  if (OpAddString(context)) goto failed;
  RELOAD();
  NEXT();

op_dynamic_binary:
  SYNC();
  if (OpDynamicBinary(context, int32_t(word & 0xFF))) goto failed;
  RELOAD();
  NEXT();

#define COMPARE_RESULT(b)   \
  do {                      \
    const bool res = (b);   \
    POP1();                 \
    Clear(*top);            \
    top->PutBool(res);      \
    NEXT();                 \
  } while (0)

op_equals: {
  const bool eq = kvlVAL::Equal(top[1], top[0]);
  COMPARE_RESULT(OPERAND() == kvlCMP_NE ? !eq : eq);
}
op_compare_int:
  COMPARE_RESULT(CompareOrdered(OPERAND(), top[1].GetInt(), top[0].GetInt()));
op_compare_float:
  COMPARE_RESULT(CompareOrdered(OPERAND(), top[1].GetFloat(), top[0].GetFloat()));
op_compare_string: {
  if (KVL_UNLIKELY(top[0].GetTag() != kvlVAL_STRING || top[1].GetTag() != kvlVAL_STRING))
    FAIL_WITH("can't apply comparison operator to values of types '%s' and '%s'", TagName(top[1]), TagName(top[0]));
  const int c = std::strcmp(top[1].GetString().CStr(), top[0].GetString().CStr());
  COMPARE_RESULT(CompareOrdered(OPERAND(), c, 0));
}
op_compare: {
  bool outcome = false;
  SYNC();
  if (kvlDynamicCompare(OPERAND(), top[1], top[0], outcome)) goto failed;
  COMPARE_RESULT(outcome);
}

  // ---- types and objects -------------------------------------------------

op_convert:
  SYNC();
  if (OpConvert(context, consts[OPERAND()].GetTypeRef().Get())) goto failed;
  RELOAD();
  NEXT();

op_instance_of: {
  const kvlTYPE_INFO *type = consts[OPERAND()].GetTypeRef().Get();
  bool is = false;
  if (type) {
    switch (top->GetTag()) {
      case kvlVAL_INT: is = type->GetKind() == kvlTYPE_INT; break;
      case kvlVAL_BOOL: is = type->GetKind() == kvlTYPE_BOOL; break;
      case kvlVAL_FLOAT: is = type->GetKind() == kvlTYPE_FLOAT; break;
      case kvlVAL_STRING: is = type->GetKind() == kvlTYPE_STRING; break;
      case kvlVAL_OBJECT:
        is = IsLiveObject(*top) && (kvlTypeConversion(*type, kvlTypeOfValue(*top)) & kvlCONVERT_IMPLICIT);
        break;
      default: break;
    }
  }
  top->Drop();
  top->PutBool(is);
  NEXT();
}

op_cast_or_null: {
  const kvlTYPE_INFO *type = consts[OPERAND()].GetTypeRef().Get();
  const bool keep = type && top->GetTag() == kvlVAL_OBJECT &&
                    (kvlTypeConversion(*type, kvlTypeOfValue(*top)) & kvlCONVERT_IMPLICIT);
  if (!keep) {
    top->Drop();
    top->PutNullObj();
  }
  NEXT();
}

op_push_default: {
  const kvlTYPE_INFO *type = consts[OPERAND()].GetTypeRef().Get();
  PUSH_SLOT();
  if (type) type->MakeDefaultValue(*top);
  NEXT();
}

op_new:
  SYNC();
  if (OpNew(context, consts[OPERAND()].GetTypeRef().Get())) goto failed;
  RELOAD();
  NEXT();

op_store_local: {
  kvlVAL *dst = base + OPERAND();
  if (KVL_LIKELY(!dst->HoldsReference() && !top->HoldsReference())) {
    dst->PutCopy(*top);
    NEXT();
  }
  OpStoreLocal(dst, *top);
  NEXT();
}

  // ---- arrays and dictionaries ------------------------------------------

op_array_get:
  if (KVL_LIKELY(IsLiveObject(*top) && top->GetObject()->GetClass() == arrayClass)) {
    kvlARRAY *array = static_cast<kvlARRAY *>(static_cast<kvlNATIVE_HOST *>(top->GetObject()->GetHostBlock()));
    const int32_t index = top[1].GetInt();
    if (KVL_LIKELY(index >= 0 && index < array->Count())) {
      // The element is copied before the array's reference goes, which may
      // be the last one.
      Clear(top[1]);
      top[1].PutCopy(*array->At(index));
      POP1();
      NEXT();
    }
  }
  goto op_array;

op_array_size:
  if (KVL_LIKELY(IsLiveObject(*top) && top->GetObject()->GetClass() == arrayClass)) {
    const int32_t n = static_cast<kvlARRAY *>(static_cast<kvlNATIVE_HOST *>(top->GetObject()->GetHostBlock()))->Count();
    top->Drop();
    top->PutInt(n);
    NEXT();
  }
  goto op_array;

op_array:
  SYNC();
  if (OpArray(context, int32_t(word & 0xFF))) goto failed;
  RELOAD();
  NEXT();

  // ---- exits ---------------------------------------------------------------

overflow:
  SYNC();
  kvlReportRuntimeError(kStackOverflow);
  goto failed;

failed:
  // The error is pending. Frames this loop pushed for script callees are
  // popped as their C callers would have; the entry frame stays for ours.
  while (context->current != entry) context->PopFrame();
  return true;

#undef OPERAND
#undef DISPATCH
#undef NEXT
#undef SYNC
#undef RELOAD
#undef PUSH_SLOT
#undef FAIL_WITH
#undef POP1
#undef LOAD_FRAME
#undef BINARY_INT
#undef BINARY_FLOAT
#undef COMPARE_RESULT
}
