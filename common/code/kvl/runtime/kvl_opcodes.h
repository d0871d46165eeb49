// The script instruction set: one 32-bit word per instruction, the opcode in
// bits 0-7 and a signed 24-bit operand in bits 8-31 stored with a bias of
// 0x800000. The compiler's emitter writes these words and the interpreter
// runs them; both take the numbers and names from here and nowhere else.
#pragma once

#include <cstdint>

// Opcodes, keyed by number. Where two names have been in use for one number,
// the one kept here cannot be mistaken for a different opcode: the four
// conditional jumps say whether they pop the bool, and 8 and 9 say which
// global they push.
enum kvlOPCODE : uint8_t {
  KVL_OP_RESERVE = 1,               // n: push n invalid slots (a function's locals)
  KVL_OP_POP = 2,                   // release and drop the top
  KVL_OP_PUSH_NULL = 3,             // push a null object value
  KVL_OP_PUSH_INT = 4,              // n: push the int n
  KVL_OP_PUSH_BOOL = 5,             // n: push n != 0
  KVL_OP_PUSH_CONST = 6,            // constant index: push a copy of the constant
  KVL_OP_PUSH_LOCAL = 7,            // slot offset: push a copy of the frame slot
  KVL_OP_PUSH_SELF = 8,             // push the context's global object (`this` of global functions)
  KVL_OP_PUSH_NAMED = 9,            // constant (name): push the named global object "$name"
  KVL_OP_GET_MEMBER = 10,           // member index: object -> member value
  KVL_OP_GET_MEMBER_BY_NAME = 11,   // constant (name): the same, looked up by name hash
  KVL_OP_CALL_BY_NAME = 12,         // constant (name): call a method found at run time
  KVL_OP_CALL_VIRTUAL = 13,         // member index: call through the object's own class
  KVL_OP_CALL_CLASS = 14,           // member index: call the member of the class on top (a parent's implementation)
  KVL_OP_FIRE_EVENT = 15,           // constant (member index): raise the event
  KVL_OP_EVENT_SUBSCRIBE = 16,      // constant (member index): add a delegate to the event
  KVL_OP_EVENT_CLEAR = 17,          // constant (member index): drop the event's delegates bound to an object
  KVL_OP_RETURN_VALUE = 18,         // result slot offset: move the top into the result, return
  KVL_OP_RETURN = 19,               // drop the frame's temporaries and locals, return
  KVL_OP_MAKE_DELEGATE = 20,        // constant (delegate type): build a delegate from the captures
  KVL_OP_CALL_DELEGATE = 21,        // argument count: call the delegate on top
  KVL_OP_JUMP_IF_FALSE_POP = 22,    // target: pop a bool, jump when false
  KVL_OP_JUMP_IF_TRUE_POP = 23,     // target: pop a bool, jump when true
  KVL_OP_JUMP_IF_FALSE_KEEP = 24,   // target: jump when the top is false, keep it
  KVL_OP_JUMP_IF_TRUE_KEEP = 25,    // target: jump when the top is true, keep it
  KVL_OP_JUMP = 26,                 // target: jump
  KVL_OP_NOT_BOOL = 27,
  KVL_OP_NOT = 28,                  // any tag
  KVL_OP_NEG_INT = 29,
  KVL_OP_NEG_FLOAT = 30,
  KVL_OP_NEG = 31,                  // any tag
  KVL_OP_ADD_INT = 32,
  KVL_OP_ADD_FLOAT = 33,
  KVL_OP_ADD_STRING = 34,           // concatenation
  KVL_OP_ADD = 35,                  // any tags
  KVL_OP_SUB_INT = 36,
  KVL_OP_SUB_FLOAT = 37,
  KVL_OP_SUB = 38,
  KVL_OP_MUL_INT = 39,
  KVL_OP_MUL_FLOAT = 40,
  KVL_OP_MUL = 41,
  KVL_OP_DIV_INT = 42,
  KVL_OP_DIV_FLOAT = 43,
  KVL_OP_DIV = 44,
  KVL_OP_MOD_INT = 45,
  KVL_OP_MOD_FLOAT = 46,
  KVL_OP_MOD = 47,
  KVL_OP_EQUALS = 48,               // 7 equal, 8 not equal
  KVL_OP_COMPARE_INT = 49,          // 9 <, 10 >, 11 <=, 12 >=
  KVL_OP_COMPARE_FLOAT = 50,
  KVL_OP_COMPARE_STRING = 51,
  KVL_OP_COMPARE = 52,              // 7 to 12, any tags
  KVL_OP_CONVERT = 53,              // constant (type): convert the top
  KVL_OP_INSTANCE_OF = 54,          // constant (type): top -> bool
  KVL_OP_CAST_OR_NULL = 55,         // constant (type): keep an object of the type, else null
  KVL_OP_PUSH_DEFAULT = 56,         // constant (type): push the type's default value
  KVL_OP_NEW = 57,                  // constant (type): create an object, no constructor
  KVL_OP_CALL_CONSTRUCTOR = 58,     // constant (type): run the constructor on the new object
  KVL_OP_STORE_LOCAL = 59,          // slot offset: copy the top into the slot, keep it
  KVL_OP_SET_MEMBER = 60,           // member index: object, value -> value
  KVL_OP_SET_MEMBER_BY_NAME = 61,   // constant (name): the same by name hash
  KVL_OP_BREAKPOINT = 62,           // patched in by the debugger, never emitted
  KVL_OP_ARRAY_GET = 63,
  KVL_OP_ARRAY_SET = 64,
  KVL_OP_ARRAY_SIZE = 65,
  KVL_OP_ARRAY_PUSH = 66,           // array Add and PushBack
  KVL_OP_ARRAY_POP = 67,
  KVL_OP_DICT_GET = 68,
  KVL_OP_DICT_SET = 69,             // insert or replace
  KVL_OP_DICT_ADD = 70,             // insert, failing when the key exists
  KVL_OP_DICT_GET_OR_DEFAULT = 71,  // get with a fallback value
};

constexpr int32_t kvlOPCODE_FIRST = 1;
constexpr int32_t kvlOPCODE_LAST = 71;
constexpr int32_t kvlOPERAND_BIAS = 0x800000;
constexpr int32_t kvlOPERAND_MIN = -0x800000;
constexpr int32_t kvlOPERAND_MAX = 0x7FFFFF;

// Comparison operands of KVL_OP_EQUALS and the KVL_OP_COMPARE family.
enum kvlCOMPARE_OP : int32_t {
  kvlCMP_EQ = 7,
  kvlCMP_NE = 8,
  kvlCMP_LT = 9,
  kvlCMP_GT = 10,
  kvlCMP_LE = 11,
  kvlCMP_GE = 12,
};

typedef uint32_t kvlINSTRUCTION_WORD;

constexpr kvlINSTRUCTION_WORD kvlInstrMake(int32_t opcode, int32_t operand) {
  return uint32_t(opcode & 0xFF) | ((uint32_t(operand + kvlOPERAND_BIAS) & 0xFFFFFF) << 8);
}
constexpr int32_t kvlInstrOpcode(kvlINSTRUCTION_WORD word) { return int32_t(word & 0xFF); }
constexpr int32_t kvlInstrOperand(kvlINSTRUCTION_WORD word) { return int32_t(word >> 8) - kvlOPERAND_BIAS; }
// 0 and 72-255 are not instructions of the set (the interpreter skips them).
constexpr bool kvlOpcodeIsValid(int32_t opcode) { return opcode >= kvlOPCODE_FIRST && opcode <= kvlOPCODE_LAST; }
// The jumps whose operand is an instruction index.
constexpr bool kvlOpcodeIsJump(int32_t opcode) {
  return opcode >= KVL_OP_JUMP_IF_FALSE_POP && opcode <= KVL_OP_JUMP;
}

// The name of an opcode as dumps print it ("KVL_OP_POP"); null for a number
// outside the set.
const char *kvlOpcodeName(int32_t opcode);

static_assert(kvlInstrMake(KVL_OP_POP, 0) == 0x80000002u, "operand bias");
static_assert(kvlInstrMake(KVL_OP_RESERVE, 1) == 0x80000101u, "operand bias");
static_assert(kvlInstrMake(KVL_OP_BREAKPOINT, 0) == 0x8000003Eu, "the debugger's breakpoint word");
static_assert(kvlInstrOperand(kvlInstrMake(KVL_OP_PUSH_INT, kvlOPERAND_MIN)) == kvlOPERAND_MIN, "operand range");
static_assert(kvlInstrOperand(kvlInstrMake(KVL_OP_PUSH_INT, kvlOPERAND_MAX)) == kvlOPERAND_MAX, "operand range");
