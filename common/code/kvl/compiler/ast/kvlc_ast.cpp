// Node construction, ownership links, the member-name index of classes, the
// module record and the visitor dispatch of the syntax tree.
#include "kvl/compiler/ast/kvlc_ast.h"

#include <cstring>

// Attributes

kvlAST_ATTRIBUTE::kvlAST_ATTRIBUTE(kvlSOURCE_POS pos, dsSTRID attrName) : position(pos), name(attrName) {
  if (name.EqualsCStr("debug") || name.EqualsCStr("profile")) {
    attrClass = kvlATTR_BUILD;
    selector = name.EqualsCStr("debug") ? 0 : 1;
  } else if (name.EqualsCStr("deprecated")) {
    attrClass = kvlATTR_DEPRECATED;
  }
}

kvlREF<kvlAST_ATTRIBUTE> kvlMakeAttribute(kvlSOURCE_POS position, dsSTRID name) {
  return kvlNew<kvlAST_ATTRIBUTE>(position, name);
}

// Declarations

kvlAST_DECL::~kvlAST_DECL() {
  // An attribute held elsewhere must not point at a dead declaration.
  for (kvlREF<kvlAST_ATTRIBUTE> &a : attributes)
    if (a->owner == this) a->owner = nullptr;
}

void kvlAST_DECL::SetAttributes(const kvlREF_ARRAY<kvlAST_ATTRIBUTE> &list) {
  for (kvlREF<kvlAST_ATTRIBUTE> &a : attributes)
    if (a->owner == this) a->owner = nullptr;
  attributes.Clear();
  for (const kvlREF<kvlAST_ATTRIBUTE> &a : list) {
    attributes.Add(a);
    a->owner = this;
  }
}

void kvlAST_DECL::Accept(kvlAST_DECL_VISITOR &visitor) {
  switch (DeclKind()) {
    case kvlDECL_GLOBAL: visitor.VisitGlobal(static_cast<kvlAST_GLOBAL &>(*this)); break;
    case kvlDECL_CLASS: visitor.VisitClass(static_cast<kvlAST_CLASS &>(*this)); break;
    case kvlDECL_VAR: visitor.VisitVar(static_cast<kvlAST_VAR &>(*this)); break;
    case kvlDECL_FUNCTION: visitor.VisitFunction(static_cast<kvlAST_FUNCTION &>(*this)); break;
  }
}

static void AppendTypeText(dsSTRING &out, const kvlAST_TYPE *type) {
  if (!type) return;
  out += type->name.CStr();
  if (type->generic) {
    out += "<";
    AppendTypeText(out, type->generic.Get());
    out += ">";
  }
}

dsSTRING kvlAST_SIGNATURE::Text() const {
  dsSTRING out;
  AppendTypeText(out, returnType.Get());
  out += "(";
  for (int32_t i = 0; i < args.Length(); ++i) {
    if (i) out += ",";
    AppendTypeText(out, args[i]->type.Get());
  }
  out += ")";
  return out;
}

kvlAST_DELEGATE::kvlAST_DELEGATE(kvlSOURCE_POS pos, kvlREF<kvlAST_SIGNATURE> sig, dsSTRID delegateName,
                                 dsSTRID source)
    : position(pos), signature(std::move(sig)), name(delegateName), sourceName(source) {
  if (signature) signatureText = dsStrIdFromCStr(signature->Text().CStr());
}

const char *kvlMemberKindWord(int32_t kind) {
  static const char *const kWords[] = {"constant", "variable", "function", "event"};
  return kind >= 0 && kind < 4 ? kWords[kind] : "";
}

// The index is sorted by the names' interned pointers.
static int32_t LowerBound(const dsARRAY<kvlMEMBER_NAME> &index, dsSTRID name) {
  int32_t lo = 0, hi = index.Length();
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (uintptr_t(index[mid].name.CStr()) < uintptr_t(name.CStr()))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int32_t kvlAST_CLASS::FindMemberKind(dsSTRID memberName) const {
  const int32_t at = LowerBound(memberIndex, memberName);
  return at < memberIndex.Length() && memberIndex[at].name == memberName ? memberIndex[at].kind : -1;
}

void kvlAST_CLASS::IndexName(dsSTRID memberName, int32_t kind) {
  const int32_t at = LowerBound(memberIndex, memberName);
  if (at < memberIndex.Length() && memberIndex[at].name == memberName) return;  // the first entry stays
  memberIndex.Insert(at, kvlMEMBER_NAME{memberName, kind});
}

bool kvlAST_CLASS::CheckMemberName(kvlDIAG_REPORTER *reporter, dsSTRID memberName, kvlSOURCE_POS pos) const {
  const int32_t kind = FindMemberKind(memberName);
  if (kind < 0) return true;
  kvlDIAGNOSTIC(reporter, 1011, pos)
      .Arg("member_description", kvlMemberKindWord(kind))
      .Arg("member_name", memberName.CStr())
      .Arg("class_name", name.CStr())
      .Raise();
  return false;
}

void kvlAST_CLASS::AddFunction(kvlAST_FUNCTION *function) {
  functions.Add(function);
  IndexName(function->name, 2);
}

void kvlAST_CLASS::AddVariable(kvlAST_VAR *variable) {
  variables.Add(variable);
  if (!(variable->role & kvlVAR_HIDDEN)) IndexName(variable->name, 1);
}

void kvlAST_CLASS::AddConstantGroup(kvlCONST_LIST *list) {
  constGroups.Add(list);
  for (kvlREF<kvlAST_VAR> &c : list->constants) IndexName(c->name, 0);
}

void kvlAST_CLASS::AddConstant(kvlAST_VAR *constant) {
  constants.Add(constant);
  IndexName(constant->name, 0);
}

void kvlAST_CLASS::AddEvent(kvlAST_FUNCTION *event) {
  events.Add(event);
  IndexName(event->name, 3);
}

void kvlAST_CLASS::ClearMembers() {
  constGroups.Clear();
  constants.Clear();
  functions.Clear();
  events.Clear();
  handlers.Clear();
  variables.Clear();
  memberIndex.Clear();
}

// Module record

kvlAST_MODULE::kvlAST_MODULE() {
  const dsSTRID global = dsStrIdFromCStr("__global");
  root = kvlNew<kvlAST_CLASS>(kvlSOURCE_POS{global.CStr(), 0}, global, global);
}

kvlAST_MODULE::~kvlAST_MODULE() {
  Reset();
  root.Reset();
}

void kvlAST_MODULE::Reset() {
  classMap.Clear();
  classes.Clear();
  enums.Clear();
  delegates.Clear();
  globals.Clear();
  moduleNames.Clear();
  root->ClearMembers();
}

kvlAST_CLASS *kvlAST_MODULE::FindClass(dsSTRID name) const {
  kvlAST_CLASS **found = classMap.FindValue(name);
  return found ? *found : nullptr;
}

bool kvlAST_MODULE::InsertGlobal(kvlAST_GLOBAL *global) {
  int32_t lo = 0, hi = globals.Length();
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const int c = strcmp(globals[mid]->name.CStr(), global->name.CStr());
    if (c == 0) return false;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  globals.Insert(lo, kvlREF<kvlAST_GLOBAL>(global));
  return true;
}

// Expressions

kvlAST_EXPR::kvlAST_EXPR(kvlSOURCE_POS pos, int32_t exprKind) : position(pos), kind(exprKind) {
  hasEffect = (exprKind == kvlEXPR_CALL || exprKind == kvlEXPR_INDEX || exprKind == kvlEXPR_PARENT_CALL ||
               exprKind == kvlEXPR_ASSIGN)
                  ? 1
                  : 0;
}

kvlAST_EXPR::~kvlAST_EXPR() = default;

kvlREF<kvlAST_CONSTANT> kvlAST_CONSTANT::Int(kvlSOURCE_POS pos, int32_t v) {
  kvlREF<kvlAST_CONSTANT> c = kvlNew<kvlAST_CONSTANT>(pos, kvlCONST_INT);
  c->intValue = v;
  return c;
}

kvlREF<kvlAST_CONSTANT> kvlAST_CONSTANT::Bool(kvlSOURCE_POS pos, bool v) {
  kvlREF<kvlAST_CONSTANT> c = kvlNew<kvlAST_CONSTANT>(pos, kvlCONST_BOOL);
  c->boolValue = v;
  return c;
}

kvlAST_EXPR_LIST::~kvlAST_EXPR_LIST() {
  for (kvlREF<kvlAST_EXPR> &op : operands)
    if (op && op->enclosing == this) op->enclosing = nullptr;
}

void kvlAST_EXPR_LIST::AddOperand(kvlAST_EXPR *operand) {
  operands.Add(kvlREF<kvlAST_EXPR>(operand));
  if (operand) operand->enclosing = this;
}

void kvlAST_EXPR_LIST::InsertOperand(int32_t index, kvlAST_EXPR *operand) {
  operands.Insert(index, kvlREF<kvlAST_EXPR>(operand));
  if (operand) operand->enclosing = this;
}

void kvlAST_EXPR_LIST::SetOperand(int32_t index, kvlAST_EXPR *operand) {
  kvlREF<kvlAST_EXPR> old = operands[index];
  if (old && old->enclosing == this) old->enclosing = nullptr;
  operands[index] = operand;
  if (operand) operand->enclosing = this;
}

void kvlAST_EXPR_LIST::RemoveOperand(int32_t index) {
  kvlAST_EXPR *old = operands[index].Get();
  if (old && old->enclosing == this) old->enclosing = nullptr;
  operands.RemoveAt(index);
}

static int32_t OperandClassOf(int32_t kind) {
  switch (kind) {
    case kvlEXPR_EQ: case kvlEXPR_NE: case kvlEXPR_NOT: return 1;
    case kvlEXPR_SUB: case kvlEXPR_MUL: case kvlEXPR_DIV: case kvlEXPR_MOD: case kvlEXPR_NEG: return 2;
    case kvlEXPR_ADD: case kvlEXPR_LT: case kvlEXPR_GT: case kvlEXPR_LE: case kvlEXPR_GE: return 3;
    default: return 0;
  }
}

kvlREF<kvlAST_EXPR> kvlMakeBinary(int32_t kind, kvlSOURCE_POS position, kvlAST_EXPR *left, kvlAST_EXPR *right) {
  if (!((kind >= kvlEXPR_ADD && kind <= kvlEXPR_MOD) || (kind >= kvlEXPR_EQ && kind <= kvlEXPR_GE))) return nullptr;
  kvlREF<kvlAST_OPERATOR> op = kvlNew<kvlAST_OPERATOR>(position, kind, OperandClassOf(kind));
  op->AddOperand(left);
  op->AddOperand(right);
  return op;
}

kvlREF<kvlAST_EXPR> kvlMakeUnary(int32_t kind, kvlSOURCE_POS position, kvlAST_EXPR *operand) {
  if (kind != kvlEXPR_NEG && kind != kvlEXPR_NOT) return nullptr;
  kvlREF<kvlAST_OPERATOR> op = kvlNew<kvlAST_OPERATOR>(position, kind, OperandClassOf(kind));
  op->AddOperand(operand);
  return op;
}

void kvlAST_EXPR::Accept(kvlAST_VISITOR &v) {
  switch (kind) {
    case kvlEXPR_VOID: v.VisitVoid(*this); break;
    case kvlEXPR_CONSTANT: v.VisitConstant(static_cast<kvlAST_CONSTANT &>(*this)); break;
    case kvlEXPR_IDENTIFIER: v.VisitIdentifier(static_cast<kvlAST_NAMED &>(*this)); break;
    case kvlEXPR_LOCAL_VAR: v.VisitLocalVarRef(*this); break;
    case kvlEXPR_ARGUMENT: v.VisitArgument(*this); break;
    case kvlEXPR_LAMBDA_PARAM: v.VisitLambdaParam(*this); break;
    case kvlEXPR_TYPE_VALUE: v.VisitTypeValue(*this); break;
    case kvlEXPR_MEMBER: v.VisitMember(static_cast<kvlAST_NAMED &>(*this)); break;
    case kvlEXPR_EVENT_REF: v.VisitEventRef(*this); break;
    case kvlEXPR_METHOD_REF: v.VisitMethodRef(*this); break;
    case kvlEXPR_FIELD: v.VisitField(*this); break;
    case kvlEXPR_CALL: v.VisitCall(static_cast<kvlAST_CALL &>(*this)); break;
    case kvlEXPR_METHOD_CALL: v.VisitMethodCall(*this); break;
    case kvlEXPR_DELEGATE_CALL: v.VisitDelegateCall(*this); break;
    case kvlEXPR_EVENT_FIRE: v.VisitEventFire(*this); break;
    case kvlEXPR_EVENT_SUBSCRIBE: v.VisitEventSubscribe(*this); break;
    case kvlEXPR_EVENT_ACTION: v.VisitEventAction(*this); break;
    case kvlEXPR_EVENT_ACTION_CALL: v.VisitEventActionCall(*this); break;
    case kvlEXPR_INDEX: v.VisitIndex(static_cast<kvlAST_CALL &>(*this)); break;
    case kvlEXPR_PARENT_CALL: v.VisitParentCall(static_cast<kvlAST_CALL &>(*this)); break;
    case kvlEXPR_GLOBAL_OBJECT: v.VisitGlobalObject(static_cast<kvlAST_NAMED &>(*this)); break;
    case kvlEXPR_GLOBAL: v.VisitGlobal(*this); break;
    case kvlEXPR_THIS: v.VisitThis(static_cast<kvlAST_KEYWORD_EXPR &>(*this)); break;
    case kvlEXPR_PARENT: v.VisitParent(static_cast<kvlAST_KEYWORD_EXPR &>(*this)); break;
    case kvlEXPR_CONVERT: v.VisitConvert(static_cast<kvlAST_TYPED &>(*this)); break;
    case kvlEXPR_TYPE_TEST: v.VisitIs(static_cast<kvlAST_TYPED &>(*this)); break;
    case kvlEXPR_AS: v.VisitAs(static_cast<kvlAST_TYPED &>(*this)); break;
    case kvlEXPR_NEW: v.VisitNew(static_cast<kvlAST_TYPED &>(*this)); break;
    case kvlEXPR_MAKE_DELEGATE: v.VisitMakeDelegate(*this); break;
    case kvlEXPR_SPECIALIZE: v.VisitSpecialize(static_cast<kvlAST_SPECIALIZE &>(*this)); break;
    case kvlEXPR_ADD_ASSIGN: case kvlEXPR_SUB_ASSIGN: case kvlEXPR_MUL_ASSIGN: case kvlEXPR_DIV_ASSIGN:
    case kvlEXPR_MOD_ASSIGN: v.VisitCompoundAssign(static_cast<kvlAST_EXPR_LIST &>(*this)); break;
    case kvlEXPR_ADD: v.VisitAdd(static_cast<kvlAST_OPERATOR &>(*this)); break;
    case kvlEXPR_SUB: v.VisitSub(static_cast<kvlAST_OPERATOR &>(*this)); break;
    case kvlEXPR_MUL: v.VisitMul(static_cast<kvlAST_OPERATOR &>(*this)); break;
    case kvlEXPR_DIV: v.VisitDiv(static_cast<kvlAST_OPERATOR &>(*this)); break;
    case kvlEXPR_MOD: v.VisitMod(static_cast<kvlAST_OPERATOR &>(*this)); break;
    case kvlEXPR_OR: v.VisitOr(static_cast<kvlAST_EXPR_LIST &>(*this)); break;
    case kvlEXPR_AND: v.VisitAnd(static_cast<kvlAST_EXPR_LIST &>(*this)); break;
    case kvlEXPR_EQ: case kvlEXPR_NE: v.VisitEquality(static_cast<kvlAST_OPERATOR &>(*this)); break;
    case kvlEXPR_LT: case kvlEXPR_GT: case kvlEXPR_LE: case kvlEXPR_GE: v.VisitOrdering(static_cast<kvlAST_OPERATOR &>(*this)); break;
    case kvlEXPR_ASSIGN: v.VisitAssign(static_cast<kvlAST_EXPR_LIST &>(*this)); break;
    case kvlEXPR_LAMBDA: v.VisitLambda(static_cast<kvlAST_LAMBDA &>(*this)); break;
    case kvlEXPR_CONDITIONAL: v.VisitConditional(static_cast<kvlAST_CONDITIONAL &>(*this)); break;
    case kvlEXPR_NEG: v.VisitNeg(static_cast<kvlAST_OPERATOR &>(*this)); break;
    case kvlEXPR_NOT: v.VisitNot(static_cast<kvlAST_OPERATOR &>(*this)); break;
    default: break;
  }
}

void kvlAST_STMT::Accept(kvlAST_VISITOR &v) {
  switch (m_kind) {
    case kvlSTMT_BLOCK: v.VisitBlock(static_cast<kvlAST_STMT_BLOCK &>(*this)); break;
    case kvlSTMT_VAR: v.VisitLocalVar(static_cast<kvlAST_STMT_VAR &>(*this)); break;
    case kvlSTMT_CONST: v.VisitLocalConst(static_cast<kvlAST_STMT_CONST &>(*this)); break;
    case kvlSTMT_EXPR: v.VisitExprStmt(static_cast<kvlAST_STMT_EXPR &>(*this)); break;
    case kvlSTMT_ASSERT: v.VisitAssert(static_cast<kvlAST_STMT_EXPR &>(*this)); break;
    case kvlSTMT_RETURN: v.VisitReturn(static_cast<kvlAST_STMT_EXPR &>(*this)); break;
    case kvlSTMT_IF: v.VisitIf(static_cast<kvlAST_STMT_IF &>(*this)); break;
    case kvlSTMT_LOOP: v.VisitLoop(static_cast<kvlAST_STMT_LOOP &>(*this)); break;
    case kvlSTMT_FOR_IN: v.VisitForIn(static_cast<kvlAST_STMT_FOR_IN &>(*this)); break;
    case kvlSTMT_CONTINUE: v.VisitContinue(static_cast<kvlAST_STMT_JUMP &>(*this)); break;
    case kvlSTMT_WHILE: v.VisitWhile(static_cast<kvlAST_STMT_LOOP &>(*this)); break;
    case kvlSTMT_REPEAT: v.VisitRepeat(static_cast<kvlAST_STMT_LOOP &>(*this)); break;
    case kvlSTMT_BREAK: v.VisitBreak(static_cast<kvlAST_STMT_JUMP &>(*this)); break;
  }
}
