// kvlVerifyCode: the load-time check that makes the interpreter's reads
// safe on any input. Code comes from files; the interpreter trusts what is
// checked here and asserts it instead of testing it per instruction.
//
// The check walks every path of the function once, keeping the stack height
// (slots below the frame base) and, per slot, the int it holds when an
// instruction pushed a known one: the calls' argument counts must be such
// ints, so that the slots a call consumes are known here.
#include <climits>

#include "kvl/runtime/kvl_interp.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_opcodes.h"

namespace {

constexpr int64_t kUnknown = INT64_MIN;

struct STATE {
  dsARRAY<int64_t> stack;  // per temporary, bottom first: the known int, or kUnknown
  bool seen = false;
};

class VERIFIER {
public:
  VERIFIER(kvlSCRIPT_FUNCTION &f, dsSTRING *reason) : fn(f), why(reason) {}

  bool Run() {
    const int32_t n = fn.code.Length();
    if (n == 0) return Fail(0, "the function has no code");
    params = fn.GetParamCount();
    const kvlINSTRUCTION_WORD first = fn.code[0];
    locals = kvlInstrOpcode(first) == KVL_OP_RESERVE ? kvlInstrOperand(first) : 0;
    if (locals < 0) return Fail(0, "negative local count");
    states.Resize(n);
    // pc 0 runs with nothing below the base; the reserve (if any) is its
    // own instruction, so the walk starts at it with height 0 and locals
    // are then accounted as a floor under the temporaries.
    STATE start;
    start.seen = true;
    states[0] = start;
    work.Add(0);
    while (!work.IsEmpty()) {
      const int32_t pc = work[work.Length() - 1];
      work.RemoveAt(work.Length() - 1);
      if (!Step(pc)) return false;
    }
    return true;
  }

private:
  bool Fail(int32_t pc, const char *what) {
    if (why) *why = dsSTRING::Format("word %d: %s", pc, what);
    return false;
  }

  bool Const(int32_t pc, int32_t index, int32_t tag) {
    if (index < 0 || index >= fn.constants.Length()) return Fail(pc, "constant index out of range");
    if (fn.constants[index].GetTag() != tag) return Fail(pc, "constant of the wrong tag");
    return true;
  }

  bool Slot(int32_t pc, int32_t n) {
    // Locals below the base, `this`, the parameters and the result above.
    if (n < -locals || n > params + 1) return Fail(pc, "frame slot offset out of range");
    return true;
  }

  // Merges the state into the successor; queues it when first reached.
  bool Flow(int32_t pc, int32_t to, const dsARRAY<int64_t> &stack) {
    if (to < 0 || to >= fn.code.Length()) return Fail(pc, "control runs past the code");
    STATE &s = states[to];
    if (!s.seen) {
      s.seen = true;
      s.stack = stack;
      work.Add(to);
      return true;
    }
    if (s.stack.Length() != stack.Length()) return Fail(to, "paths meet with different stack heights");
    bool changed = false;
    for (int32_t i = 0; i < stack.Length(); ++i)
      if (s.stack[i] != stack[i] && s.stack[i] != kUnknown) {
        s.stack[i] = kUnknown;
        changed = true;
      }
    if (changed) work.Add(to);
    return true;
  }

  bool Step(int32_t pc) {
    dsARRAY<int64_t> st = states[pc].stack;
    const kvlINSTRUCTION_WORD word = fn.code[pc];
    const int32_t op = kvlInstrOpcode(word);
    const int32_t n = kvlInstrOperand(word);
    // The temporaries an instruction may consume: the locals stay.
    const int32_t floor = pc == 0 ? 0 : locals;
    auto need = [&](int32_t k) { return st.Length() - floor >= k; };
    auto pop = [&](int32_t k) { st.Resize(st.Length() - k); };
    auto push = [&](int64_t v) { st.Add(v); };
    auto knownAt = [&](int32_t depth) -> int64_t { return st[st.Length() - 1 - depth]; };
    // A call's argument count: a known int at depth d, with `this`, the
    // arguments and the result slot beneath it.
    auto callCount = [&](int32_t d, int32_t &argc) {
      if (!need(d + 1)) return Fail(pc, "stack underflow");
      const int64_t k = knownAt(d);
      if (k == kUnknown || k < 0 || k > INT32_MAX - 8) return Fail(pc, "argument count is not a known int");
      argc = int32_t(k);
      if (!need(d + 1 + argc + 2)) return Fail(pc, "stack underflow");
      return true;
    };
    if (pc == 0 && op == KVL_OP_RESERVE) {
      for (int32_t i = 0; i < n; ++i) push(kUnknown);
      return Flow(pc, pc + 1, st);
    }
    int32_t argc = 0;
    switch (op) {
      case KVL_OP_RESERVE:
        if (n < 0) return Fail(pc, "negative reserve");
        for (int32_t i = 0; i < n; ++i) push(kUnknown);
        break;
      case KVL_OP_POP:
        if (!need(1)) return Fail(pc, "stack underflow");
        pop(1);
        break;
      case KVL_OP_PUSH_NULL:
      case KVL_OP_PUSH_BOOL:
      case KVL_OP_PUSH_SELF: push(kUnknown); break;
      case KVL_OP_PUSH_INT: push(n); break;
      case KVL_OP_PUSH_CONST:
        if (n < 0 || n >= fn.constants.Length()) return Fail(pc, "constant index out of range");
        push(fn.constants[n].GetTag() == kvlVAL_INT ? int64_t(fn.constants[n].GetInt()) : kUnknown);
        break;
      case KVL_OP_PUSH_LOCAL:
        if (!Slot(pc, n)) return false;
        push(kUnknown);
        break;
      case KVL_OP_PUSH_NAMED:
        if (!Const(pc, n, kvlVAL_STRING)) return false;
        push(kUnknown);
        break;
      case KVL_OP_GET_MEMBER:
        if (n < 0) return Fail(pc, "negative member index");
        if (!need(1)) return Fail(pc, "stack underflow");
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_GET_MEMBER_BY_NAME:
        if (!Const(pc, n, kvlVAL_STRING)) return false;
        if (!need(1)) return Fail(pc, "stack underflow");
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_CALL_BY_NAME:
      case KVL_OP_CALL_VIRTUAL:
      case KVL_OP_FIRE_EVENT:
      case KVL_OP_CALL_CONSTRUCTOR:
        if (op == KVL_OP_CALL_BY_NAME && !Const(pc, n, kvlVAL_STRING)) return false;
        if (op == KVL_OP_CALL_VIRTUAL && n < 0) return Fail(pc, "negative member index");
        if (op == KVL_OP_FIRE_EVENT && !Const(pc, n, kvlVAL_INT)) return false;
        if (op == KVL_OP_CALL_CONSTRUCTOR && !Const(pc, n, kvlVAL_TYPE_INFO)) return false;
        if (!callCount(0, argc)) return false;
        pop(argc + 2);  // argc, this and the arguments: the result (or the object) stays
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_CALL_CLASS:
        if (n < 0) return Fail(pc, "negative member index");
        if (!callCount(1, argc)) return false;
        pop(argc + 3);
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_EVENT_SUBSCRIBE:
        if (!Const(pc, n, kvlVAL_INT)) return false;
        if (!need(2)) return Fail(pc, "stack underflow");
        pop(1);
        break;
      case KVL_OP_EVENT_CLEAR:
        if (!Const(pc, n, kvlVAL_INT)) return false;
        if (!need(2)) return Fail(pc, "stack underflow");
        pop(2);
        break;
      case KVL_OP_RETURN_VALUE:
        if (!Slot(pc, n)) return false;
        if (!need(1)) return Fail(pc, "stack underflow");
        return true;
      case KVL_OP_RETURN: return true;
      case KVL_OP_MAKE_DELEGATE: {
        if (!Const(pc, n, kvlVAL_TYPE_INFO)) return false;
        if (!need(5)) return Fail(pc, "stack underflow");
        const int64_t k = knownAt(4);
        if (k == kUnknown || k < 0 || k > INT32_MAX - 8) return Fail(pc, "captured value count is not a known int");
        if (!need(int32_t(k) + 5)) return Fail(pc, "stack underflow");
        pop(int32_t(k) + 4);
        st[st.Length() - 1] = kUnknown;
        break;
      }
      case KVL_OP_CALL_DELEGATE:
        if (n < 0 || !need(n + 2)) return Fail(pc, "stack underflow");
        pop(n + 1);
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_JUMP_IF_FALSE_POP:
      case KVL_OP_JUMP_IF_TRUE_POP:
        if (!need(1)) return Fail(pc, "stack underflow");
        pop(1);
        if (!Flow(pc, n, st)) return false;
        break;
      case KVL_OP_JUMP_IF_FALSE_KEEP:
      case KVL_OP_JUMP_IF_TRUE_KEEP:
        if (!need(1)) return Fail(pc, "stack underflow");
        if (!Flow(pc, n, st)) return false;
        break;
      case KVL_OP_JUMP: return Flow(pc, n, st);
      case KVL_OP_NOT_BOOL:
      case KVL_OP_NOT:
      case KVL_OP_NEG_INT:
      case KVL_OP_NEG_FLOAT:
      case KVL_OP_NEG:
        if (!need(1)) return Fail(pc, "stack underflow");
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_EQUALS:
      case KVL_OP_COMPARE_INT:
      case KVL_OP_COMPARE_FLOAT:
      case KVL_OP_COMPARE_STRING:
      case KVL_OP_COMPARE: {
        const bool ok = op == KVL_OP_EQUALS ? (n == kvlCMP_EQ || n == kvlCMP_NE)
                        : op == KVL_OP_COMPARE ? (n >= kvlCMP_EQ && n <= kvlCMP_GE)
                                               : (n >= kvlCMP_LT && n <= kvlCMP_GE);
        if (!ok) return Fail(pc, "comparison code out of range");
      }
        [[fallthrough]];
      case KVL_OP_ADD_INT: case KVL_OP_ADD_FLOAT: case KVL_OP_ADD_STRING: case KVL_OP_ADD:
      case KVL_OP_SUB_INT: case KVL_OP_SUB_FLOAT: case KVL_OP_SUB:
      case KVL_OP_MUL_INT: case KVL_OP_MUL_FLOAT: case KVL_OP_MUL:
      case KVL_OP_DIV_INT: case KVL_OP_DIV_FLOAT: case KVL_OP_DIV:
      case KVL_OP_MOD_INT: case KVL_OP_MOD_FLOAT: case KVL_OP_MOD:
      case KVL_OP_ARRAY_GET:
      case KVL_OP_ARRAY_PUSH:
      case KVL_OP_DICT_GET:
        if (!need(2)) return Fail(pc, "stack underflow");
        pop(1);
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_SET_MEMBER:
      case KVL_OP_SET_MEMBER_BY_NAME:
        if (op == KVL_OP_SET_MEMBER && n < 0) return Fail(pc, "negative member index");
        if (op == KVL_OP_SET_MEMBER_BY_NAME && !Const(pc, n, kvlVAL_STRING)) return false;
        if (!need(2)) return Fail(pc, "stack underflow");
        pop(1);  // the value stays as it was
        break;
      case KVL_OP_CONVERT:
      case KVL_OP_INSTANCE_OF:
      case KVL_OP_CAST_OR_NULL:
        if (!Const(pc, n, kvlVAL_TYPE_INFO)) return false;
        if (!need(1)) return Fail(pc, "stack underflow");
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_PUSH_DEFAULT:
      case KVL_OP_NEW:
        if (!Const(pc, n, kvlVAL_TYPE_INFO)) return false;
        push(kUnknown);
        break;
      case KVL_OP_STORE_LOCAL:
        if (!Slot(pc, n)) return false;
        if (!need(1)) return Fail(pc, "stack underflow");
        break;
      case KVL_OP_BREAKPOINT: return Fail(pc, "breakpoint word in loaded code");
      case KVL_OP_ARRAY_SET:
      case KVL_OP_DICT_SET:
      case KVL_OP_DICT_ADD:
      case KVL_OP_DICT_GET_OR_DEFAULT:
        if (!need(3)) return Fail(pc, "stack underflow");
        pop(2);
        st[st.Length() - 1] = kUnknown;
        break;
      case KVL_OP_ARRAY_SIZE:
      case KVL_OP_ARRAY_POP:
        if (!need(1)) return Fail(pc, "stack underflow");
        st[st.Length() - 1] = kUnknown;
        break;
      default: break;  // 0 and 72-255 do nothing
    }
    return Flow(pc, pc + 1, st);
  }

  kvlSCRIPT_FUNCTION &fn;
  dsSTRING *why;
  int32_t params = 0;
  int32_t locals = 0;
  dsARRAY<STATE> states;
  dsARRAY<int32_t> work;
};

}  // namespace

bool kvlVerifyCode(kvlSCRIPT_FUNCTION &function, dsSTRING *whyNot) {
  function.verified = 0;
  VERIFIER v(function, whyNot);
  if (!v.Run()) return false;
  function.paramCount = function.GetParamCount();
  function.verified = 1;
  return true;
}
