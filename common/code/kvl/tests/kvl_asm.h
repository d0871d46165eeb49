// A small assembler for hand-written script code in tests and benchmarks:
// declares script functions on a class and appends instruction words and
// constants to them.
#pragma once

#include <cstdint>

#include "kvl/runtime/kvl_runtime.h"

class kvlASM {
public:
  // Declares a script function of `params` int parameters returning int.
  kvlASM(kvlCLASS *cls, const char *name, int32_t params = 0) {
    index = cls->AddScriptFunction(name, &fn);
    kvlTYPE_INFO intType;
    intType.InitInt();
    static const char *const names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (int32_t i = 0; i < params; ++i) fn->GetDecl()->AddArgument(names[i % 8], intType);
    fn->GetDecl()->SetReturnType(intType);
  }

  // Appends one instruction.
  kvlASM &operator()(int32_t opcode, int32_t operand = 0) {
    fn->code.Add(kvlInstrMake(opcode, operand));
    return *this;
  }
  // Appends a constant; its index.
  int32_t Const(const kvlVAL &value) {
    fn->constants.Add(value);
    return fn->constants.Length() - 1;
  }
  int32_t ConstString(const char *text) {
    kvlVAL v;
    v.SetString(text);
    return Const(v);
  }
  int32_t ConstInt(int32_t value) {
    kvlVAL v;
    v.SetInt(value);
    return Const(v);
  }
  int32_t ConstType(const kvlTYPE_INFO &type) {
    kvlVAL v;
    v.SetTypeInfo(kvlTYPE_REF::Create(type));
    return Const(v);
  }
  // The index the next instruction gets.
  int32_t Here() const { return fn->code.Length(); }
  // Points the jump at `at` to `target`.
  void Patch(int32_t at, int32_t target) {
    fn->code[at] = kvlInstrMake(kvlInstrOpcode(fn->code[at]), target);
  }
  bool Verify() { return kvlVerifyCode(*fn); }

  kvlSCRIPT_FUNCTION *fn = nullptr;
  int32_t index = -1;
};

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), a method of its class
// called through the object in slot 0.
inline void kvlAsmFib(kvlASM &a) {
  a(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_INT, 2)(KVL_OP_COMPARE_INT, kvlCMP_LT);
  const int32_t branch = a.Here();
  a(KVL_OP_JUMP_IF_FALSE_POP, 0)(KVL_OP_PUSH_LOCAL, 1)(KVL_OP_RETURN_VALUE, 2);
  a.Patch(branch, a.Here());
  for (int32_t k = 1; k <= 2; ++k) {
    a(KVL_OP_PUSH_INT, 0)                                  // the result slot
        (KVL_OP_PUSH_LOCAL, 1)(KVL_OP_PUSH_INT, k)(KVL_OP_SUB_INT)  // n - k
        (KVL_OP_PUSH_LOCAL, 0)(KVL_OP_PUSH_INT, 1)         // this, argc
        (KVL_OP_CALL_VIRTUAL, a.index);
  }
  a(KVL_OP_ADD_INT)(KVL_OP_RETURN_VALUE, 2);
}
