// The syntax tree of a KVL compile batch: the module record, declarations
// (class, function, variable, global object, delegate) with their helpers
// (signature, type expression, attribute, constant list), statements and
// expressions. Names are interned ids compared by pointer. Every node is
// counted (kvlc_ast_ref.h); the later passes resolve and rewrite the tree
// through the slots that hold its nodes.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_strid.h"
#include "common/ds/ds_string.h"
#include "kvl/compiler/ast/kvlc_ast_ref.h"
#include "kvl/compiler/diag/kvlc_diagnostics.h"

class kvlAST_VISITOR;
class kvlAST_DECL_VISITOR;
class kvlAST_EXPR;
class kvlAST_STMT;
class kvlAST_STMT_BLOCK;
class kvlAST_STMT_VAR;
class kvlAST_CLASS;

template <typename T>
using kvlREF_ARRAY = dsARRAY<kvlREF<T>>;

// ---------------------------------------------------------------------------
// Helpers of declarations
// ---------------------------------------------------------------------------

// A type written in the source: a name and at most one generic argument.
class kvlAST_TYPE : public kvlAST_COUNTED {
public:
  kvlAST_TYPE(kvlSOURCE_POS pos, dsSTRID typeName, kvlREF<kvlAST_TYPE> genericArg)
      : position(pos), name(typeName), generic(std::move(genericArg)) {}
  kvlSOURCE_POS position;
  dsSTRID name;
  kvlREF<kvlAST_TYPE> generic;
};

// The three attribute classes, chosen by name.
enum kvlATTR_CLASS : int32_t {
  kvlATTR_GENERAL = 0,
  kvlATTR_BUILD = 1,       // "debug" (selector 0) and "profile" (selector 1)
  kvlATTR_DEPRECATED = 2,  // "deprecated"
};

class kvlAST_DECL;

// A bracketed attribute with optional arguments. The owner is not held: it
// is the declaration that holds this attribute.
class kvlAST_ATTRIBUTE : public kvlAST_COUNTED {
public:
  kvlAST_ATTRIBUTE(kvlSOURCE_POS pos, dsSTRID attrName);
  kvlSOURCE_POS position;
  dsSTRID name;
  kvlREF_ARRAY<kvlAST_EXPR> args;
  kvlAST_DECL *owner = nullptr;
  kvlATTR_CLASS attrClass = kvlATTR_GENERAL;
  int32_t selector = -1;  // build attributes: 0 debug, 1 profile
};

kvlREF<kvlAST_ATTRIBUTE> kvlMakeAttribute(kvlSOURCE_POS position, dsSTRID name);

// ---------------------------------------------------------------------------
// Declarations
// ---------------------------------------------------------------------------

enum kvlDECL_KIND : int32_t {
  kvlDECL_GLOBAL = 1,
  kvlDECL_CLASS = 2,
  kvlDECL_VAR = 3,
  kvlDECL_FUNCTION = 4,
};

class kvlAST_DECL : public kvlAST_COUNTED {
public:
  explicit kvlAST_DECL(kvlSOURCE_POS pos) : position(pos) {}
  ~kvlAST_DECL() override;
  virtual kvlDECL_KIND DeclKind() const = 0;
  void Accept(kvlAST_DECL_VISITOR &visitor);
  // Takes the elements of the list (the list keeps its own references) and
  // makes this declaration their owner.
  void SetAttributes(const kvlREF_ARRAY<kvlAST_ATTRIBUTE> &list);

  kvlREF_ARRAY<kvlAST_ATTRIBUTE> attributes;
  kvlSOURCE_POS position;
};

enum : uint32_t {
  kvlVAR_NATIVE = 0x1,     // flags: `native var`
  kvlVAR_DEPRECATED = 0x1, // role
  kvlVAR_HIDDEN = 0x2,     // role: an event's backing variable or a compiler-made local
};

// Member variable, local variable, argument, class or enum constant, or the
// backing variable of an event.
class kvlAST_VAR : public kvlAST_DECL {
public:
  kvlAST_VAR(kvlSOURCE_POS pos, dsSTRID varName) : kvlAST_DECL(pos), name(varName) {}
  kvlDECL_KIND DeclKind() const override { return kvlDECL_VAR; }
  uint32_t flags = 0;
  kvlREF<kvlAST_TYPE> type;    // null when none was written
  kvlREF<kvlAST_EXPR> value;   // initialiser, default or constant value; null when absent
  uint32_t role = 0;
  dsSTRID name;
  int32_t index = -1;          // an argument's position
};

// A function's arguments and return type.
class kvlAST_SIGNATURE : public kvlAST_COUNTED {
public:
  kvlREF<kvlAST_TYPE> returnType;  // "void" when none was written
  kvlREF_ARRAY<kvlAST_VAR> args;
  uint32_t attributes = 0;         // 0x1 debug, 0x2 profile (attribute placement)
  dsSTRID genericParam;            // a native function's <T>; empty when none
  // "ret(arg,arg)" with the written type names, generic arguments in <>.
  dsSTRING Text() const;
};

enum kvlFUNC_KIND : int32_t {
  kvlFUNC_SCRIPT = 0,
  kvlFUNC_NATIVE = 1,
  kvlFUNC_OVERRIDE = 2,
  kvlFUNC_NATIVE_OVERRIDE = 3,
  kvlFUNC_HANDLER = 4,
  kvlFUNC_EVENT = 5,
  kvlFUNC_UNSET = 7,
};

class kvlAST_FUNCTION : public kvlAST_DECL {
public:
  kvlAST_FUNCTION(kvlSOURCE_POS pos, dsSTRID funcName, dsSTRID source, kvlAST_CLASS *ownerClass)
      : kvlAST_DECL(pos), name(funcName), sourceName(source), owner(ownerClass) {}
  kvlDECL_KIND DeclKind() const override { return kvlDECL_FUNCTION; }
  int32_t funcKind = kvlFUNC_UNSET;
  uint32_t flags = 0;  // 0x4 deprecated
  dsSTRID name;
  dsSTRID sourceName;
  int32_t index = -1;
  kvlREF<kvlAST_SIGNATURE> signature;
  kvlREF<kvlAST_VAR> backingVar;      // events only
  kvlREF<kvlAST_STMT_BLOCK> body;     // null without a body
  kvlREF_ARRAY<kvlAST_VAR> locals;    // the locals in scope while the body is parsed
  // The scope the function was declared in. Not held: that class holds this
  // function, and a counted back link would keep both alive for ever.
  kvlAST_CLASS *owner;
  int32_t endLine = 0;
};

// A member-name index entry; kinds 0 constant, 1 variable, 2 function, 3 event.
struct kvlMEMBER_NAME {
  dsSTRID name;
  int32_t kind;
};
const char *kvlMemberKindWord(int32_t kind);

// The constants of one enum body, in source order.
class kvlCONST_LIST : public kvlAST_COUNTED {
public:
  kvlREF_ARRAY<kvlAST_VAR> constants;
};

enum : uint32_t {
  kvlAST_CLASS_NATIVE = 0x1,
  kvlAST_CLASS_ENUM = 0x2,
  kvlAST_CLASS_DEPRECATED = 0x8,
  kvlAST_CLASS_ABSTRACT = 0x10,
};

// A class, an enum, or the batch's root scope "__global".
class kvlAST_CLASS : public kvlAST_DECL {
public:
  kvlAST_CLASS(kvlSOURCE_POS pos, dsSTRID className, dsSTRID source)
      : kvlAST_DECL(pos), name(className), sourceName(source) {}
  kvlDECL_KIND DeclKind() const override { return kvlDECL_CLASS; }

  // Raises 1011 when the name is already a member; false then.
  bool CheckMemberName(kvlDIAG_REPORTER *reporter, dsSTRID memberName, kvlSOURCE_POS pos) const;
  // The entry's kind, or -1.
  int32_t FindMemberKind(dsSTRID memberName) const;
  void AddFunction(kvlAST_FUNCTION *function);
  void AddVariable(kvlAST_VAR *variable);
  void AddConstantGroup(kvlCONST_LIST *list);
  void AddConstant(kvlAST_VAR *constant);
  void AddEvent(kvlAST_FUNCTION *event);
  void AddHandler(kvlAST_FUNCTION *handler) { handlers.Add(handler); }
  // Empties every member list and the index (the root between batches).
  void ClearMembers();

  uint32_t flags = 0;
  dsSTRID name;
  dsSTRID parentName;
  dsSTRID sourceName;
  int32_t endLine = 0;
  int32_t listIndex = -1;
  kvlREF_ARRAY<kvlCONST_LIST> constGroups;
  kvlREF_ARRAY<kvlAST_VAR> constants;
  kvlREF_ARRAY<kvlAST_FUNCTION> functions;
  kvlREF_ARRAY<kvlAST_FUNCTION> events;
  kvlREF_ARRAY<kvlAST_FUNCTION> handlers;
  kvlREF_ARRAY<kvlAST_VAR> variables;
  dsARRAY<kvlMEMBER_NAME> memberIndex;  // sorted by name pointer

private:
  void IndexName(dsSTRID memberName, int32_t kind);
};

// A module-level `var $name : Type`.
class kvlAST_GLOBAL : public kvlAST_DECL {
public:
  kvlAST_GLOBAL(kvlSOURCE_POS pos, dsSTRID globalName, dsSTRID source, dsSTRID type)
      : kvlAST_DECL(pos), name(globalName), sourceName(source), typeName(type) {}
  kvlDECL_KIND DeclKind() const override { return kvlDECL_GLOBAL; }
  dsSTRID name;
  dsSTRID sourceName;
  dsSTRID typeName;
};

// A `delegate` declaration.
class kvlAST_DELEGATE : public kvlAST_COUNTED {
public:
  kvlAST_DELEGATE(kvlSOURCE_POS pos, kvlREF<kvlAST_SIGNATURE> sig, dsSTRID delegateName, dsSTRID source);
  kvlSOURCE_POS position;
  kvlREF<kvlAST_SIGNATURE> signature;
  dsSTRID signatureText;
  dsSTRID name;
  dsSTRID sourceName;
};

/*
  kvlAST_MODULE: everything parsed in one compile batch. The root scope
  receives the module-level functions of every module parsed into it and
  survives Reset.
*/
class kvlAST_MODULE {
public:
  kvlAST_MODULE();
  ~kvlAST_MODULE();
  kvlAST_MODULE(const kvlAST_MODULE &) = delete;
  kvlAST_MODULE &operator=(const kvlAST_MODULE &) = delete;

  void Reset();
  kvlAST_CLASS *FindClass(dsSTRID name) const;
  // Ordered by name text; false (and nothing added) when the name is there.
  bool InsertGlobal(kvlAST_GLOBAL *global);

  kvlREF<kvlAST_CLASS> root;
  kvlREF_ARRAY<kvlAST_CLASS> classes;
  kvlREF_ARRAY<kvlAST_CLASS> enums;
  kvlREF_ARRAY<kvlAST_DELEGATE> delegates;
  dsHASH_MAP<dsSTRID, kvlAST_CLASS *> classMap;  // classes and module-level enums; held by the lists
  kvlREF_ARRAY<kvlAST_GLOBAL> globals;
  dsARRAY<dsSTRING> moduleNames;
};

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------

enum kvlEXPR_KIND : int32_t {
  kvlEXPR_VOID = 0,
  kvlEXPR_CONSTANT = 1,
  kvlEXPR_IDENTIFIER = 2,
  kvlEXPR_LOCAL_VAR = 3,
  kvlEXPR_ARGUMENT = 4,
  kvlEXPR_LAMBDA_PARAM = 5,
  kvlEXPR_TYPE_VALUE = 6,
  kvlEXPR_MEMBER = 7,
  kvlEXPR_EVENT_REF = 8,
  kvlEXPR_METHOD_REF = 9,
  kvlEXPR_FIELD = 10,
  kvlEXPR_CALL = 12,
  kvlEXPR_METHOD_CALL = 13,
  kvlEXPR_DELEGATE_CALL = 14,
  kvlEXPR_EVENT_FIRE = 15,
  kvlEXPR_EVENT_SUBSCRIBE = 16,
  kvlEXPR_EVENT_ACTION = 17,
  kvlEXPR_EVENT_ACTION_CALL = 18,
  kvlEXPR_INDEX = 19,
  kvlEXPR_PARENT_CALL = 20,
  kvlEXPR_GLOBAL_OBJECT = 21,
  kvlEXPR_GLOBAL = 22,
  kvlEXPR_THIS = 23,
  kvlEXPR_PARENT = 24,
  kvlEXPR_CONVERT = 25,
  kvlEXPR_TYPE_TEST = 26,
  kvlEXPR_AS = 27,
  kvlEXPR_NEW = 28,
  kvlEXPR_MAKE_DELEGATE = 29,
  kvlEXPR_SPECIALIZE = 30,
  kvlEXPR_ADD_ASSIGN = 31,
  kvlEXPR_SUB_ASSIGN = 32,
  kvlEXPR_MUL_ASSIGN = 33,
  kvlEXPR_DIV_ASSIGN = 34,
  kvlEXPR_MOD_ASSIGN = 35,
  kvlEXPR_ADD = 36,
  kvlEXPR_SUB = 37,
  kvlEXPR_MUL = 38,
  kvlEXPR_DIV = 39,
  kvlEXPR_MOD = 40,
  kvlEXPR_OR = 41,
  kvlEXPR_AND = 42,
  kvlEXPR_EQ = 43,
  kvlEXPR_NE = 44,
  kvlEXPR_LT = 45,
  kvlEXPR_GT = 46,
  kvlEXPR_LE = 47,
  kvlEXPR_GE = 48,
  kvlEXPR_ASSIGN = 49,
  kvlEXPR_LAMBDA = 50,
  kvlEXPR_CONDITIONAL = 51,
  kvlEXPR_NEG = 52,
  kvlEXPR_NOT = 53,
};

enum : uint32_t {
  kvlEXPR_NOT_ASSIGNABLE = 0x2,
  kvlEXPR_COMPILE_TIME = 0x8,
};

class kvlAST_EXPR_LIST;

class kvlAST_EXPR : public kvlAST_COUNTED {
public:
  kvlAST_EXPR(kvlSOURCE_POS pos, int32_t exprKind);
  ~kvlAST_EXPR() override;
  // Calls the visitor's operation of this node's class.
  void Accept(kvlAST_VISITOR &visitor);

  kvlSOURCE_POS position;
  uint32_t flags = 0;
  int32_t kind;
  uint8_t hasEffect = 0;  // may stand alone as a statement
  uint8_t stripped = 0;   // replaces a stripped call (semantic pass)
  // The operand list that holds this node as an operand. Not held: the list
  // holds this node, and it clears the link when it lets the node go.
  kvlAST_EXPR_LIST *enclosing = nullptr;
};

// The value of a constant expression: tag 1 int, 2 bool, 3 float, 4 string, 5 null object.
enum kvlCONST_TAG : int32_t {
  kvlCONST_INT = 1,
  kvlCONST_BOOL = 2,
  kvlCONST_FLOAT = 3,
  kvlCONST_STRING = 4,
  kvlCONST_NULL = 5,
};

class kvlAST_CONSTANT : public kvlAST_EXPR {
public:
  kvlAST_CONSTANT(kvlSOURCE_POS pos, int32_t constTag) : kvlAST_EXPR(pos, kvlEXPR_CONSTANT), tag(constTag) {}
  static kvlREF<kvlAST_CONSTANT> Int(kvlSOURCE_POS pos, int32_t v);
  static kvlREF<kvlAST_CONSTANT> Bool(kvlSOURCE_POS pos, bool v);
  int32_t tag;
  int32_t intValue = 0;
  float floatValue = 0;
  bool boolValue = false;
  dsSTRING stringValue;
};

// Identifier, global object ($name), member access: a name, and for member
// access the object.
class kvlAST_NAMED : public kvlAST_EXPR {
public:
  kvlAST_NAMED(kvlSOURCE_POS pos, int32_t exprKind, dsSTRID n, kvlREF<kvlAST_EXPR> obj = nullptr)
      : kvlAST_EXPR(pos, exprKind), name(n), object(std::move(obj)) {}
  dsSTRID name;
  kvlREF<kvlAST_EXPR> object;  // EXPR_MEMBER only
};

// `this`, `parent`.
class kvlAST_KEYWORD_EXPR : public kvlAST_EXPR {
public:
  kvlAST_KEYWORD_EXPR(kvlSOURCE_POS pos, int32_t exprKind) : kvlAST_EXPR(pos, exprKind) {}
};

/*
  kvlAST_EXPR_LIST: an expression with an operand list. Adding an operand
  makes this node the operand's enclosing expression; taking one out clears
  that link.
*/
class kvlAST_EXPR_LIST : public kvlAST_EXPR {
public:
  kvlAST_EXPR_LIST(kvlSOURCE_POS pos, int32_t exprKind) : kvlAST_EXPR(pos, exprKind) {}
  ~kvlAST_EXPR_LIST() override;
  void AddOperand(kvlAST_EXPR *operand);
  void InsertOperand(int32_t index, kvlAST_EXPR *operand);
  void SetOperand(int32_t index, kvlAST_EXPR *operand);
  void RemoveOperand(int32_t index);
  kvlREF<kvlAST_EXPR> *OperandSlot(int32_t index) { return &operands[index]; }
  int32_t OperandCount() const { return operands.Length(); }
  kvlAST_EXPR *Operand(int32_t index) const { return operands[index].Get(); }

  kvlREF_ARRAY<kvlAST_EXPR> operands;
};

// Call (operands = arguments, callee), index (operands = indexes, object),
// parent constructor call (operands = arguments, no callee).
class kvlAST_CALL : public kvlAST_EXPR_LIST {
public:
  kvlAST_CALL(kvlSOURCE_POS pos, int32_t exprKind, kvlREF<kvlAST_EXPR> target)
      : kvlAST_EXPR_LIST(pos, exprKind), callee(std::move(target)) {
    hasEffect = 1;
  }
  kvlREF<kvlAST_EXPR> callee;  // the callee of a call, the indexed object of an index
};

// Conversion, `is`, `as` (operand = the expression) and `new` (operands = the
// constructor arguments): each with a written type.
class kvlAST_TYPED : public kvlAST_EXPR_LIST {
public:
  kvlAST_TYPED(kvlSOURCE_POS pos, int32_t exprKind, kvlREF<kvlAST_TYPE> t)
      : kvlAST_EXPR_LIST(pos, exprKind), type(std::move(t)) {}
  kvlREF<kvlAST_TYPE> type;
  uint8_t newFlag = 0;  // `new` only; set by later passes
};

class kvlAST_SPECIALIZE : public kvlAST_EXPR {
public:
  kvlAST_SPECIALIZE(kvlSOURCE_POS pos, kvlREF<kvlAST_EXPR> e, kvlREF<kvlAST_TYPE> t)
      : kvlAST_EXPR(pos, kvlEXPR_SPECIALIZE), expr(std::move(e)), type(std::move(t)) {}
  kvlREF<kvlAST_EXPR> expr;
  kvlREF<kvlAST_TYPE> type;
};

// Binary operators (two operands) and unary operators (one), with the class
// of operands the operator checks read: 1 equality and not, 2 arithmetic
// except addition and minus, 3 addition and ordering.
class kvlAST_OPERATOR : public kvlAST_EXPR_LIST {
public:
  kvlAST_OPERATOR(kvlSOURCE_POS pos, int32_t exprKind, int32_t cls)
      : kvlAST_EXPR_LIST(pos, exprKind), operandClass(cls) {}
  int32_t operandClass;
};

// The binary operator of kind 36-40 or 43-48 over left and right; null for
// any other kind.
kvlREF<kvlAST_EXPR> kvlMakeBinary(int32_t kind, kvlSOURCE_POS position, kvlAST_EXPR *left, kvlAST_EXPR *right);
// Negation (52) or not (53) of an operand.
kvlREF<kvlAST_EXPR> kvlMakeUnary(int32_t kind, kvlSOURCE_POS position, kvlAST_EXPR *operand);

class kvlAST_LAMBDA : public kvlAST_EXPR {
public:
  kvlAST_LAMBDA(kvlSOURCE_POS pos) : kvlAST_EXPR(pos, kvlEXPR_LAMBDA) {}
  dsARRAY<dsSTRID> params;
  kvlREF<kvlAST_EXPR> body;
};

class kvlAST_CONDITIONAL : public kvlAST_EXPR {
public:
  kvlAST_CONDITIONAL(kvlSOURCE_POS pos, kvlREF<kvlAST_EXPR> c, kvlREF<kvlAST_EXPR> t, kvlREF<kvlAST_EXPR> f)
      : kvlAST_EXPR(pos, kvlEXPR_CONDITIONAL), cond(std::move(c)), ifTrue(std::move(t)), ifFalse(std::move(f)) {}
  kvlREF<kvlAST_EXPR> cond, ifTrue, ifFalse;
};

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

enum kvlSTMT_KIND : int32_t {
  kvlSTMT_BLOCK = 0,
  kvlSTMT_VAR = 1,
  kvlSTMT_CONST = 2,
  kvlSTMT_EXPR = 3,
  kvlSTMT_ASSERT = 4,
  kvlSTMT_RETURN = 5,
  kvlSTMT_IF = 6,
  kvlSTMT_LOOP = 7,
  kvlSTMT_FOR_IN = 8,
  kvlSTMT_CONTINUE = 9,
  kvlSTMT_WHILE = 10,
  kvlSTMT_REPEAT = 11,
  kvlSTMT_BREAK = 12,
};

class kvlAST_STMT : public kvlAST_COUNTED {
public:
  kvlAST_STMT(kvlSOURCE_POS pos, int32_t stmtKind) : position(pos), m_kind(stmtKind) {}
  int32_t Kind() const { return m_kind; }
  void Accept(kvlAST_VISITOR &visitor);
  kvlSOURCE_POS position;
  uint32_t flags = 0;

private:
  int32_t m_kind;
};

class kvlAST_STMT_BLOCK : public kvlAST_STMT {
public:
  explicit kvlAST_STMT_BLOCK(kvlSOURCE_POS pos) : kvlAST_STMT(pos, kvlSTMT_BLOCK) {}
  kvlREF_ARRAY<kvlAST_STMT> statements;
  int32_t endLine = 0;
};

class kvlAST_STMT_VAR : public kvlAST_STMT {
public:
  kvlAST_STMT_VAR(kvlSOURCE_POS pos, kvlREF<kvlAST_VAR> v) : kvlAST_STMT(pos, kvlSTMT_VAR), var(std::move(v)) {}
  kvlREF<kvlAST_VAR> var;
};

class kvlAST_STMT_CONST : public kvlAST_STMT {
public:
  kvlAST_STMT_CONST(kvlSOURCE_POS pos, dsSTRID n, kvlREF<kvlAST_EXPR> v)
      : kvlAST_STMT(pos, kvlSTMT_CONST), name(n), value(std::move(v)) {}
  dsSTRID name;
  kvlREF<kvlAST_EXPR> value;
};

// Expression statement, return (value may be null), assert (message may be null).
class kvlAST_STMT_EXPR : public kvlAST_STMT {
public:
  kvlAST_STMT_EXPR(kvlSOURCE_POS pos, int32_t stmtKind, kvlREF<kvlAST_EXPR> e, kvlREF<kvlAST_EXPR> msg = nullptr)
      : kvlAST_STMT(pos, stmtKind), expr(std::move(e)), message(std::move(msg)) {}
  kvlREF<kvlAST_EXPR> expr;     // expression, returned value, or asserted condition
  kvlREF<kvlAST_EXPR> message;  // assert only
};

class kvlAST_STMT_IF : public kvlAST_STMT {
public:
  kvlAST_STMT_IF(kvlSOURCE_POS pos) : kvlAST_STMT(pos, kvlSTMT_IF) {}
  kvlREF<kvlAST_EXPR> cond;
  kvlREF<kvlAST_STMT_BLOCK> thenBlock;
  kvlREF<kvlAST_STMT_BLOCK> elseBlock;  // null when absent
};

// The general loop of every counting `for`, and `while` and `repeat` (which
// have no step).
class kvlAST_STMT_LOOP : public kvlAST_STMT {
public:
  kvlAST_STMT_LOOP(kvlSOURCE_POS pos, int32_t stmtKind) : kvlAST_STMT(pos, stmtKind) {}
  kvlREF<kvlAST_EXPR> cond;
  kvlREF<kvlAST_STMT> step;  // STMT_LOOP only; null when absent
  kvlREF<kvlAST_STMT_BLOCK> body;
};

/*
  kvlAST_STMT_FOR_IN: `for var a[, b] in collection`. The first name is the
  element; the second, when given, is the key (the index for arrays).
*/
class kvlAST_STMT_FOR_IN : public kvlAST_STMT {
public:
  kvlAST_STMT_FOR_IN(kvlSOURCE_POS pos) : kvlAST_STMT(pos, kvlSTMT_FOR_IN) {}
  kvlREF<kvlAST_EXPR> collection;
  kvlREF<kvlAST_STMT_VAR> element;
  kvlREF<kvlAST_STMT_VAR> key;  // null with one name
  kvlREF<kvlAST_STMT_BLOCK> body;
};

// `break`, `continue`.
class kvlAST_STMT_JUMP : public kvlAST_STMT {
public:
  kvlAST_STMT_JUMP(kvlSOURCE_POS pos, int32_t stmtKind) : kvlAST_STMT(pos, stmtKind) {}
};

// ---------------------------------------------------------------------------
// Visitors
// ---------------------------------------------------------------------------

/*
  kvlAST_VISITOR: one operation per node class, in the slot order the passes
  number them (0 assert ... 59 void). Accept calls exactly one of them and
  does not walk children. Every operation does nothing here. The classes the
  semantic passes add later arrive as plain kvlAST_EXPR.
*/
class kvlAST_VISITOR {
public:
  virtual ~kvlAST_VISITOR() = default;
  virtual void VisitAssert(kvlAST_STMT_EXPR &) {}                // 0
  virtual void VisitExprStmt(kvlAST_STMT_EXPR &) {}              // 1
  virtual void VisitReturn(kvlAST_STMT_EXPR &) {}                // 2
  virtual void VisitRepeat(kvlAST_STMT_LOOP &) {}                // 3
  virtual void VisitWhile(kvlAST_STMT_LOOP &) {}                 // 4
  virtual void VisitForIn(kvlAST_STMT_FOR_IN &) {}               // 5
  virtual void VisitLoop(kvlAST_STMT_LOOP &) {}                  // 6
  virtual void VisitContinue(kvlAST_STMT_JUMP &) {}              // 7
  virtual void VisitBreak(kvlAST_STMT_JUMP &) {}                 // 8
  virtual void VisitIf(kvlAST_STMT_IF &) {}                      // 9
  virtual void VisitLocalConst(kvlAST_STMT_CONST &) {}           // 10
  virtual void VisitLocalVar(kvlAST_STMT_VAR &) {}               // 11
  virtual void VisitBlock(kvlAST_STMT_BLOCK &) {}                // 12
  virtual void VisitConditional(kvlAST_CONDITIONAL &) {}         // 13
  virtual void VisitAnd(kvlAST_EXPR_LIST &) {}                   // 14
  virtual void VisitOr(kvlAST_EXPR_LIST &) {}                    // 15
  virtual void VisitOrdering(kvlAST_OPERATOR &) {}               // 16
  virtual void VisitEquality(kvlAST_OPERATOR &) {}               // 17
  virtual void VisitMod(kvlAST_OPERATOR &) {}                    // 18
  virtual void VisitDiv(kvlAST_OPERATOR &) {}                    // 19
  virtual void VisitMul(kvlAST_OPERATOR &) {}                    // 20
  virtual void VisitSub(kvlAST_OPERATOR &) {}                    // 21
  virtual void VisitAdd(kvlAST_OPERATOR &) {}                    // 22
  virtual void VisitBinary(kvlAST_OPERATOR &) {}                 // 23
  virtual void VisitEventActionCall(kvlAST_EXPR &) {}            // 24
  virtual void VisitEventSubscribe(kvlAST_EXPR &) {}             // 25
  virtual void VisitCompoundAssign(kvlAST_EXPR_LIST &) {}        // 26
  virtual void VisitNeg(kvlAST_OPERATOR &) {}                    // 27
  virtual void VisitNot(kvlAST_OPERATOR &) {}                    // 28
  virtual void VisitUnary(kvlAST_OPERATOR &) {}                  // 29
  virtual void VisitAs(kvlAST_TYPED &) {}                        // 30
  virtual void VisitIs(kvlAST_TYPED &) {}                        // 31
  virtual void VisitLambda(kvlAST_LAMBDA &) {}                   // 32
  virtual void VisitConvert(kvlAST_TYPED &) {}                   // 33
  virtual void VisitAssign(kvlAST_EXPR_LIST &) {}                // 34
  virtual void VisitParentCall(kvlAST_CALL &) {}                 // 35
  virtual void VisitMakeDelegate(kvlAST_EXPR &) {}               // 36
  virtual void VisitNew(kvlAST_TYPED &) {}                       // 37
  virtual void VisitGlobalObject(kvlAST_NAMED &) {}              // 38
  virtual void VisitParent(kvlAST_KEYWORD_EXPR &) {}             // 39
  virtual void VisitThis(kvlAST_KEYWORD_EXPR &) {}               // 40
  virtual void VisitGlobal(kvlAST_EXPR &) {}                     // 41
  virtual void VisitDelegateCall(kvlAST_EXPR &) {}               // 42
  virtual void VisitEventFire(kvlAST_EXPR &) {}                  // 43
  virtual void VisitMethodCall(kvlAST_EXPR &) {}                 // 44
  virtual void VisitIndex(kvlAST_CALL &) {}                      // 45
  virtual void VisitCall(kvlAST_CALL &) {}                       // 46
  virtual void VisitField(kvlAST_EXPR &) {}                      // 47
  virtual void VisitMethodRef(kvlAST_EXPR &) {}                  // 48
  virtual void VisitEventRef(kvlAST_EXPR &) {}                   // 49
  virtual void VisitEventAction(kvlAST_EXPR &) {}                // 50
  virtual void VisitMember(kvlAST_NAMED &) {}                    // 51
  virtual void VisitSpecialize(kvlAST_SPECIALIZE &) {}           // 52
  virtual void VisitTypeValue(kvlAST_EXPR &) {}                  // 53
  virtual void VisitLambdaParam(kvlAST_EXPR &) {}                // 54
  virtual void VisitArgument(kvlAST_EXPR &) {}                   // 55
  virtual void VisitLocalVarRef(kvlAST_EXPR &) {}                // 56
  virtual void VisitIdentifier(kvlAST_NAMED &) {}                // 57
  virtual void VisitConstant(kvlAST_CONSTANT &) {}               // 58
  virtual void VisitVoid(kvlAST_EXPR &) {}                       // 59
};

class kvlAST_DECL_VISITOR {
public:
  virtual ~kvlAST_DECL_VISITOR() = default;
  virtual void VisitGlobal(kvlAST_GLOBAL &) {}
  virtual void VisitClass(kvlAST_CLASS &) {}
  virtual void VisitVar(kvlAST_VAR &) {}
  virtual void VisitFunction(kvlAST_FUNCTION &) {}
};
