// One function body from the syntax tree to instruction words. The check
// walk resolves every expression in the slot that holds it, so a node may
// replace itself (an identifier by a local reference, an operator on
// constants by its folded value, a compound assignment by its lowered form);
// the emit walk then reads the rewritten tree. What the check learns about a
// node (its type, the slot or member it names, the instruction family) is
// kept beside the tree, keyed by the node.
#include "kvl/pipeline/kvlp_codegen.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/pipeline/kvlp_compiler.h"
#include "kvl/runtime/kvl_builtin_classes.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_type_compat.h"

int32_t kvlFunctionLevel(const kvlAST_FUNCTION &function) {
  uint32_t marks = function.signature ? function.signature->attributes : 0;
  for (const kvlREF<kvlAST_ATTRIBUTE> &a : function.attributes)
    if (a->attrClass == kvlATTR_BUILD) marks |= a->selector == 0 ? 0x1 : 0x2;
  return (marks & 0x1) ? 0 : (marks & 0x2) ? 1 : 2;
}

int32_t kvlFoldIntDiv(int32_t left, int32_t right) {
  if (left == INT32_MIN && right == -1) return INT32_MIN;  // the one quotient that does not fit
  return left / right;
}

int32_t kvlFoldIntMod(int32_t left, int32_t right) {
  if (right == -1) return 0;  // INT32_MIN % -1 traps on x86
  return left % right;
}

namespace {

constexpr uint32_t kReturns = 0x1;  // statement flag: every path through it returns

bool IsIntLike(int32_t kind) { return kind == kvlTYPE_INT || kind == kvlTYPE_ENUM; }

class FUNC_COMPILER {
public:
  FUNC_COMPILER(kvlCOMPILE_CONTEXT &context, kvlAST_FUNCTION &function, kvlCLASS *ownerClass, kvlFUNC_BUILDER &b)
      : ctx(context), rep(context.Reporter()), sys(&context.GetSystem()), fn(function), owner(ownerClass),
        builder(b) {
    global = owner == sys->GetGlobalClass();
  }

  bool Compile(int32_t &outLocalCount);
  bool Evaluate(kvlREF<kvlAST_EXPR> &slot, const kvlTYPE_INFO &dest, kvlVAL &out);
  bool EvaluateAny(kvlREF<kvlAST_EXPR> &slot, kvlVAL &out, kvlTYPE_INFO *outType = nullptr);

  dsARRAY<kvlINITIAL_VALUE> *initialValues = nullptr;
  bool emptyAfterSplit = false;
  kvlMODULE_IMAGE *image = nullptr;

private:
  struct INFO {
    kvlREF<kvlAST_EXPR> node;  // keeps the key's node alive while the function compiles
    kvlTYPE_INFO type;
    int32_t opClass = 0;
    int32_t index = -1;  // local slot, argument index or member index
    kvlTYPE_INFO tested;  // `is`: the type asked about; calls: the object's type; parent calls: the class called
    uint64_t argumentMap = 0;  // delegate creation
    int32_t paramCount = 0;    // delegate creation: the target function's parameter count
  };
  struct LAMBDA_PARAM {
    dsSTRID name;
    kvlTYPE_INFO type;
  };
  struct LOCAL {
    kvlREF<kvlAST_VAR> var;
    kvlTYPE_INFO type;
    int32_t slot;
  };
  struct LOCAL_CONST {
    dsSTRID name;
    kvlVAL value;
  };
  using SLOT = kvlREF<kvlAST_EXPR>;

  // Side information
  INFO *Info(const kvlAST_EXPR *e) const {
    const int32_t *i = infoIndex.FindValue(uintptr_t(e));
    return i ? infos[*i] : nullptr;
  }
  INFO &SetInfo(kvlAST_EXPR *e, const kvlTYPE_INFO &type) {
    INFO *info = Info(e);
    if (!info) {
      info = new INFO;
      info->node = e;
      infos.Add(info);
      infoIndex.AddNew(uintptr_t(e), infos.Length() - 1);
    }
    info->type = type;
    return *info;
  }
  const kvlTYPE_INFO &TypeOf(const kvlAST_EXPR *e) const {
    static const kvlTYPE_INFO unknown;
    const INFO *info = Info(e);
    return info ? info->type : unknown;
  }
  static bool IsConst(const kvlAST_EXPR *e) { return e && e->kind == kvlEXPR_CONSTANT; }

  // Diagnostics
  bool NotYet(kvlSOURCE_POS pos, const char *what) {
    kvlDIAGNOSTICS_EVENT event;
    event.position = pos;
    event.level = kvlDIAG_ERROR;
    event.message = dsSTRING::Format("%s are not compiled yet", what);
    rep->Fail(event);
    return false;
  }

  // Values and constants
  static kvlVAL ValueOf(const kvlAST_CONSTANT *c);
  kvlREF<kvlAST_EXPR> MakeConstant(kvlSOURCE_POS pos, const kvlVAL &v, const kvlTYPE_INFO *type);
  static kvlTYPE_INFO TypeOfValue(const kvlVAL &v);
  bool ConvertConstant(const kvlVAL &in, const kvlTYPE_INFO &dest, kvlVAL &out) const;
  void Replace(SLOT &slot, kvlAST_EXPR *replacement);

  // Types
  bool ResolveType(const kvlAST_TYPE *type, kvlTYPE_INFO &out, bool report);
  bool IsStorable(const kvlTYPE_INFO &t) const { return (t.GetTraits() & kvlTYPE_TRAIT_STORABLE) != 0; }

  // Expressions
  bool Resolve(SLOT &slot);
  bool ResolveIdentifier(SLOT &slot);
  bool ResolveMember(SLOT &slot);
  bool ResolveUnary(SLOT &slot);
  bool ResolveBinary(SLOT &slot);
  bool ResolveEquality(SLOT &slot);
  bool ResolveLogical(SLOT &slot);
  bool ResolveConditional(SLOT &slot);
  bool ResolveConvert(SLOT &slot);
  bool ResolveTypeTest(SLOT &slot);
  bool ResolveAssign(SLOT &slot);
  bool ResolveExpecting(SLOT &slot, const kvlTYPE_INFO &dest);
  bool ResolveCall(SLOT &slot);
  bool ResolveEventAction(SLOT &slot);
  bool ResolveIndex(SLOT &slot);
  bool ResolveNew(SLOT &slot);
  bool ResolveParentCall(SLOT &slot);
  bool ResolveLambda(SLOT &slot, const kvlTYPE_INFO &expected);
  bool ResolveSubscribe(SLOT &slot, kvlAST_EXPR *eventRef, kvlREF<kvlAST_EXPR> handler);
  bool MatchArguments(kvlAST_EXPR_LIST *call, const kvlSIGNATURE &sig, const kvlFUNC_DECL *decl, const char *name,
                      const kvlTYPE_INFO &objectType);
  bool MethodCall(SLOT &slot, kvlAST_CALL *call, kvlAST_NAMED *ref, const kvlTYPE_INFO &returnType);
  bool MakeDelegate(SLOT &slot, kvlAST_EXPR *object, int32_t memberIndex, int32_t paramCount, uint64_t map,
                    const kvlREF_ARRAY<kvlAST_EXPR> &captured, const kvlTYPE_INFO &type);
  kvlSIGNATURE *InternedSignature(const kvlSIGNATURE *sig, kvlSOURCE_POS pos);
  kvlTYPE_INFO Specialised(const kvlTYPE_INFO &type, const kvlTYPE_INFO &objectType) const;
  bool ExpandForIn(kvlREF<kvlAST_STMT> &slot);
  bool ImplicitConvert(const kvlTYPE_INFO &dest, SLOT &slot);
  bool Coerce(const kvlTYPE_INFO &dest, SLOT &slot);
  bool WrapConvert(const kvlTYPE_INFO &dest, SLOT &slot);
  bool Fold(SLOT &slot, int32_t kind, const kvlVAL &l, const kvlVAL *r);

  // Statements
  bool CheckStmt(kvlREF<kvlAST_STMT> &slot);
  bool CheckBlock(kvlAST_STMT_BLOCK *block);
  bool CheckLocalVar(kvlAST_VAR *var);
  // A compound assignment's computed object, held in a hidden local that
  // only its own statement sees; ref reads it.
  bool MakeStatementTemporary(const kvlSOURCE_POS &position, kvlAST_EXPR *value, kvlREF<kvlAST_STMT_VAR> &temporary,
                              kvlREF<kvlAST_NAMED> &ref);
  // Puts the temporary's declaration in front of the statement, in a block.
  static void WrapWithTemporary(kvlREF<kvlAST_STMT> &slot, kvlAST_STMT_VAR *temporary);
  bool CheckCondition(SLOT &slot);

  // Emission
  bool EmitStmt(kvlAST_STMT *stmt);
  bool EmitExpr(kvlAST_EXPR *e);
  bool EmitOperandsReversed(kvlAST_EXPR_LIST *list) {
    for (int32_t i = list->OperandCount() - 1; i >= 0; --i)
      if (!EmitExpr(list->Operand(i))) return false;
    return true;
  }
  bool EmitIntrinsic(kvlAST_CALL *call, const INFO *info, bool &done);
  bool Op(int32_t opcode, int32_t operand = 0) { return builder.Emit(opcode, operand, line); }
  bool Jump(int32_t opcode, int32_t label) { return builder.EmitJump(opcode, label, line); }
  bool PushConst(const kvlVAL &v) { return Op(KVL_OP_PUSH_CONST, builder.AddConstant(v)); }
  bool PushType(int32_t opcode, const kvlTYPE_INFO &type) {
    kvlVAL v;
    v.SetTypeInfo(kvlTYPE_REF::Create(type));
    return Op(opcode, builder.AddConstant(v));
  }

  kvlCOMPILE_CONTEXT &ctx;
  kvlDIAG_REPORTER *rep;
  kvlSYSTEM *sys;
  kvlAST_FUNCTION &fn;
  kvlCLASS *owner;
  kvlFUNC_BUILDER &builder;
  bool global = false;

  dsARRAY<dsSTRID> argNames;
  dsARRAY<kvlTYPE_INFO> argTypes;
  kvlTYPE_INFO returnType;
  dsARRAY<LOCAL> locals;    // every local of the body, by slot assignment order
  dsARRAY<int32_t> scope;   // indexes into locals, the ones visible now
  dsARRAY<LOCAL_CONST> localConsts;
  dsARRAY<LAMBDA_PARAM> lambdaParams;  // the parameters of the lambda being resolved
  int32_t peakLocals = 0;
  int32_t emitScope = 0;  // locals declared so far on the emit walk
  dsARRAY<INFO *> infos;
  dsHASH_MAP<uintptr_t, int32_t> infoIndex;
  int32_t line = 0;

public:
  ~FUNC_COMPILER() {
    for (INFO *i : infos) delete i;
  }
};

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

kvlVAL FUNC_COMPILER::ValueOf(const kvlAST_CONSTANT *c) {
  kvlVAL v;
  switch (c->tag) {
    case kvlCONST_INT: v.SetInt(c->intValue); break;
    case kvlCONST_BOOL: v.SetBool(c->boolValue); break;
    case kvlCONST_FLOAT: v.SetFloat(c->floatValue); break;
    case kvlCONST_STRING: v.SetString(c->stringValue.CStr()); break;
    case kvlCONST_NULL: v.SetNullObj(); break;
    default: break;
  }
  return v;
}

kvlTYPE_INFO FUNC_COMPILER::TypeOfValue(const kvlVAL &v) {
  kvlTYPE_INFO t;
  switch (v.GetTag()) {
    case kvlVAL_INT: t.InitInt(); break;
    case kvlVAL_BOOL: t.InitBool(); break;
    case kvlVAL_FLOAT: t.InitFloat(); break;
    case kvlVAL_STRING: t.InitString(); break;
    case kvlVAL_OBJECT: t.InitNull(); break;
    default: break;
  }
  return t;
}

kvlREF<kvlAST_EXPR> FUNC_COMPILER::MakeConstant(kvlSOURCE_POS pos, const kvlVAL &v, const kvlTYPE_INFO *type) {
  int32_t tag = kvlCONST_NULL;
  switch (v.GetTag()) {
    case kvlVAL_INT: tag = kvlCONST_INT; break;
    case kvlVAL_BOOL: tag = kvlCONST_BOOL; break;
    case kvlVAL_FLOAT: tag = kvlCONST_FLOAT; break;
    case kvlVAL_STRING: tag = kvlCONST_STRING; break;
    default: break;
  }
  kvlREF<kvlAST_CONSTANT> c = kvlNew<kvlAST_CONSTANT>(pos, tag);
  if (tag == kvlCONST_INT) c->intValue = v.GetInt();
  if (tag == kvlCONST_BOOL) c->boolValue = v.GetBool();
  if (tag == kvlCONST_FLOAT) c->floatValue = v.GetFloat();
  if (tag == kvlCONST_STRING) c->stringValue = v.GetString();
  c->flags |= kvlEXPR_COMPILE_TIME | kvlEXPR_NOT_ASSIGNABLE;
  SetInfo(c.Get(), type ? *type : TypeOfValue(v));
  return kvlREF<kvlAST_EXPR>(c.Get());
}

// The primitive conversions a constant may take at compile time. Floats
// become ints the way the interpreter converts them (saturating, NaN 0).
bool FUNC_COMPILER::ConvertConstant(const kvlVAL &in, const kvlTYPE_INFO &dest, kvlVAL &out) const {
  const int32_t tag = in.GetTag();
  switch (dest.GetKind()) {
    case kvlTYPE_INT:
    case kvlTYPE_ENUM:
      if (tag == kvlVAL_INT) out.SetInt(in.GetInt());
      else if (tag == kvlVAL_BOOL) out.SetInt(in.GetBool() ? 1 : 0);
      else if (tag == kvlVAL_FLOAT) out.SetInt(kvlFloatToInt(in.GetFloat()));
      else return false;
      return true;
    case kvlTYPE_FLOAT:
      if (tag == kvlVAL_INT) out.SetFloat(float(in.GetInt()));
      else if (tag == kvlVAL_BOOL) out.SetFloat(in.GetBool() ? 1.0f : 0.0f);
      else if (tag == kvlVAL_FLOAT) out.SetFloat(in.GetFloat());
      else return false;
      return true;
    case kvlTYPE_BOOL:
      if (tag == kvlVAL_INT) out.SetBool(in.GetInt() != 0);
      else if (tag == kvlVAL_BOOL) out.SetBool(in.GetBool());
      else if (tag == kvlVAL_FLOAT) out.SetBool(in.GetFloat() != 0.0f);
      else return false;
      return true;
    case kvlTYPE_STRING:
      if (tag == kvlVAL_INT) out.SetString(dsSTRING::FromInt(in.GetInt()).CStr());
      else if (tag == kvlVAL_BOOL) out.SetString(in.GetBool() ? "true" : "false");
      else if (tag == kvlVAL_FLOAT) out.SetString(dsSTRING::Format("%g", double(in.GetFloat())).CStr());
      else if (tag == kvlVAL_STRING) out.SetString(in.GetString().CStr());
      else if (tag == kvlVAL_OBJECT) out.SetString("null");
      else return false;
      return true;
    case kvlTYPE_CLASS:
    case kvlTYPE_DELEGATE:
    case kvlTYPE_VARIANT:
    case kvlTYPE_UNDEF:
      if (tag == kvlVAL_OBJECT || dest.GetKind() >= kvlTYPE_UNDEF) {
        out = in;
        return true;
      }
      return false;
    default:
      return false;
  }
}

void FUNC_COMPILER::Replace(SLOT &slot, kvlAST_EXPR *replacement) {
  kvlAST_EXPR *old = slot.Get();
  kvlAST_EXPR_LIST *enclosing = old ? old->enclosing : nullptr;
  if (old && enclosing) old->enclosing = nullptr;
  slot = replacement;
  if (replacement) replacement->enclosing = enclosing;
}

bool FUNC_COMPILER::ResolveType(const kvlAST_TYPE *type, kvlTYPE_INFO &out, bool report) {
  if (type && ctx.ResolveTypeName(type, out)) return true;
  if (report && !rep->Failed()) {
    kvlDIAGNOSTIC d(rep, 2013, type ? type->position : fn.position);
    d.Arg("type_name", type ? type->name.CStr() : "").Raise();
  }
  return false;
}

// ---------------------------------------------------------------------------
// Expressions
// ---------------------------------------------------------------------------

bool FUNC_COMPILER::Resolve(SLOT &slot) {
  kvlAST_EXPR *e = slot.Get();
  if (!e) return true;
  if (Info(e)) return true;  // shared nodes (a compound assignment's target) resolve once
  switch (e->kind) {
    case kvlEXPR_VOID: {
      kvlTYPE_INFO t;
      t.InitVoid();
      SetInfo(e, t);
      return true;
    }
    case kvlEXPR_CONSTANT:
      e->flags |= kvlEXPR_COMPILE_TIME | kvlEXPR_NOT_ASSIGNABLE;
      SetInfo(e, TypeOfValue(ValueOf(static_cast<kvlAST_CONSTANT *>(e))));
      return true;
    case kvlEXPR_IDENTIFIER: return ResolveIdentifier(slot);
    case kvlEXPR_MEMBER: return ResolveMember(slot);
    case kvlEXPR_THIS: {
      if (global) {
        kvlDIAGNOSTIC(rep, 2091, e->position).Raise();
        return false;
      }
      e->flags |= kvlEXPR_NOT_ASSIGNABLE;
      kvlTYPE_INFO t;
      t.InitClass(owner);
      SetInfo(e, t);
      return true;
    }
    case kvlEXPR_GLOBAL: {
      e->flags |= kvlEXPR_NOT_ASSIGNABLE;
      kvlTYPE_INFO t;
      t.InitClass(sys->GetGlobalClass());
      SetInfo(e, t);
      return true;
    }
    case kvlEXPR_GLOBAL_OBJECT: {
      // Declared global objects are in the scratch system's pending table
      // by now; anything else is an object reached by name.
      e->flags |= kvlEXPR_NOT_ASSIGNABLE;
      const kvlTYPE_INFO &type = sys->FindGlobalType(kvlNameHash(static_cast<kvlAST_NAMED *>(e)->name.CStr()));
      SetInfo(e, type);
      if (image) image->AddGlobalObjectReference(static_cast<kvlAST_NAMED *>(e)->name, type);
      return true;
    }
    case kvlEXPR_PARENT: {
      e->flags |= kvlEXPR_NOT_ASSIGNABLE;
      kvlCLASS *parent = global || !owner ? nullptr : owner->GetParent();
      if (!parent) {
        kvlDIAGNOSTIC d(rep, 2044, e->position);
        d.Arg("class_name", owner ? owner->GetName() : "").Raise();
        return false;
      }
      kvlTYPE_INFO t;
      t.InitClass(parent);
      SetInfo(e, t);
      return true;
    }
    case kvlEXPR_NEG:
    case kvlEXPR_NOT: return ResolveUnary(slot);
    case kvlEXPR_ADD:
    case kvlEXPR_SUB:
    case kvlEXPR_MUL:
    case kvlEXPR_DIV:
    case kvlEXPR_MOD:
    case kvlEXPR_LT:
    case kvlEXPR_GT:
    case kvlEXPR_LE:
    case kvlEXPR_GE: return ResolveBinary(slot);
    case kvlEXPR_EQ:
    case kvlEXPR_NE: return ResolveEquality(slot);
    case kvlEXPR_OR:
    case kvlEXPR_AND: return ResolveLogical(slot);
    case kvlEXPR_CONDITIONAL: return ResolveConditional(slot);
    case kvlEXPR_CONVERT: return ResolveConvert(slot);
    case kvlEXPR_TYPE_TEST:
    case kvlEXPR_AS: return ResolveTypeTest(slot);
    case kvlEXPR_ASSIGN: return ResolveAssign(slot);
    case kvlEXPR_ADD_ASSIGN:
    case kvlEXPR_SUB_ASSIGN:
    case kvlEXPR_MUL_ASSIGN:
    case kvlEXPR_DIV_ASSIGN:
    case kvlEXPR_MOD_ASSIGN:
      kvlDIAGNOSTIC(rep, 2050, e->position).Raise();  // only a statement may be a compound assignment
      return false;
    case kvlEXPR_CALL: return ResolveCall(slot);
    case kvlEXPR_PARENT_CALL: return ResolveParentCall(slot);
    case kvlEXPR_INDEX: return ResolveIndex(slot);
    case kvlEXPR_NEW: return ResolveNew(slot);
    case kvlEXPR_LAMBDA:
      kvlDIAGNOSTIC(rep, 2111, e->position).Raise();  // only where a delegate is expected
      return false;
    case kvlEXPR_SPECIALIZE: return NotYet(e->position, "generic specialisations");
    default: return NotYet(e->position, "expressions of this kind");
  }
}

bool FUNC_COMPILER::ResolveIdentifier(SLOT &slot) {
  kvlAST_NAMED *id = static_cast<kvlAST_NAMED *>(slot.Get());
  const dsSTRID name = id->name;
  const kvlSOURCE_POS pos = id->position;
  for (int32_t i = lambdaParams.Length() - 1; i >= 0; --i) {
    if (lambdaParams[i].name != name) continue;
    kvlREF<kvlAST_NAMED> param = kvlNew<kvlAST_NAMED>(pos, kvlEXPR_LAMBDA_PARAM, name);
    param->flags |= kvlEXPR_NOT_ASSIGNABLE;
    SetInfo(param.Get(), lambdaParams[i].type).index = i;
    Replace(slot, param.Get());
    return true;
  }
  for (int32_t i = 0; i < argNames.Length(); ++i) {
    if (strcmp(argNames[i].CStr(), name.CStr()) != 0) continue;
    kvlREF<kvlAST_NAMED> arg = kvlNew<kvlAST_NAMED>(pos, kvlEXPR_ARGUMENT, name);
    arg->flags |= kvlEXPR_NOT_ASSIGNABLE;
    SetInfo(arg.Get(), argTypes[i]).index = i;
    Replace(slot, arg.Get());
    return true;
  }
  for (int32_t i = scope.Length() - 1; i >= 0; --i) {
    const LOCAL &local = locals[scope[i]];
    if (strcmp(local.var->name.CStr(), name.CStr()) != 0) continue;
    kvlREF<kvlAST_NAMED> ref = kvlNew<kvlAST_NAMED>(pos, kvlEXPR_LOCAL_VAR, name);
    SetInfo(ref.Get(), local.type).index = local.slot;
    Replace(slot, ref.Get());
    return true;
  }
  for (int32_t i = localConsts.Length() - 1; i >= 0; --i) {
    if (localConsts[i].name != name) continue;
    kvlREF<kvlAST_EXPR> c = MakeConstant(pos, localConsts[i].value, nullptr);
    Replace(slot, c.Get());
    return true;
  }
  // A member of this class (or of __global for module-level functions), then
  // a member of __global seen from a class.
  kvlCLASS *globalClass = sys->GetGlobalClass();
  kvlCLASS *holders[2] = {owner, global ? nullptr : globalClass};
  for (kvlCLASS *holder : holders) {
    if (!holder || holder->FindMemberByName(name.CStr()) < 0) continue;
    kvlREF<kvlAST_EXPR> object = kvlNew<kvlAST_KEYWORD_EXPR>(pos, holder == globalClass ? kvlEXPR_GLOBAL : kvlEXPR_THIS);
    kvlREF<kvlAST_NAMED> member = kvlNew<kvlAST_NAMED>(pos, kvlEXPR_MEMBER, name, object);
    Replace(slot, member.Get());
    return Resolve(slot);
  }
  kvlAST_TYPE named(pos, name, nullptr);
  kvlTYPE_INFO type;
  if (ResolveType(&named, type, false)) {
    kvlREF<kvlAST_EXPR> value = kvlNew<kvlAST_EXPR>(pos, kvlEXPR_TYPE_VALUE);
    value->flags |= kvlEXPR_NOT_ASSIGNABLE;
    SetInfo(value.Get(), type);
    Replace(slot, value.Get());
    return true;
  }
  kvlDIAGNOSTIC d(rep, 2059, pos);
  d.Arg("identifier", name.CStr()).Raise();
  return false;
}

bool FUNC_COMPILER::ResolveMember(SLOT &slot) {
  kvlAST_NAMED *m = static_cast<kvlAST_NAMED *>(slot.Get());
  if (!Resolve(m->object)) return false;
  kvlAST_EXPR *object = m->object.Get();
  const kvlTYPE_INFO &t = TypeOf(object);
  const char *name = m->name.CStr();
  if (object->kind == kvlEXPR_TYPE_VALUE) {
    // Class.Constant: the constant itself.
    kvlCLASS *cls = t.GetClass();
    const int32_t index = cls ? cls->FindMemberByName(name) : -1;
    const kvlMEMBER *member = index >= 0 ? cls->GetMember(index) : nullptr;
    if (!member || member->kind != kvlMEMBER_KIND_CONST) {
      kvlDIAGNOSTIC d(rep, 2057, m->position);
      d.Arg("member_name", name).Arg("type_name", t.ToString()).Raise();
      return false;
    }
    if ((member->flags & kvlMEMBER_DEPRECATED) || kvlAttrIsDeprecated(cls->GetMemberAttributes(index))) {
      kvlDIAGNOSTIC d(rep, 2601, m->position);
      if (d.Arg("attribute", name).Report()) return false;
    }
    if (image) image->AddMemberReference(*member, index, image->GetTypeIndex(t));
    const kvlCONST *c = static_cast<const kvlCONST *>(member->descriptor);
    kvlREF<kvlAST_EXPR> value = MakeConstant(m->position, c->value, &c->type);
    Replace(slot, value.Get());
    return true;
  }
  m->flags &= ~(kvlEXPR_NOT_ASSIGNABLE | kvlEXPR_COMPILE_TIME);
  if (t.GetTraits() & kvlTYPE_TRAIT_DYNAMIC) {
    kvlTYPE_INFO undef;
    undef.InitUndef();
    SetInfo(m, undef).index = -1;
    return true;
  }
  if (t.GetKind() != kvlTYPE_CLASS || !t.GetClass()) {
    kvlDIAGNOSTIC(rep, 2056, m->position).Raise();
    return false;
  }
  kvlCLASS *cls = t.GetClass();
  const int32_t index = cls->FindMemberByName(name);
  if (index < 0) {
    kvlDIAGNOSTIC d(rep, 2059, m->position);
    d.Arg("identifier", name).Raise();
    return false;
  }
  const kvlMEMBER *member = cls->GetMember(index);
  if ((member->flags & kvlMEMBER_DEPRECATED) || kvlAttrIsDeprecated(cls->GetMemberAttributes(index))) {
    kvlDIAGNOSTIC d(rep, 2601, m->position);
    if (d.Arg("attribute", name).Report()) return false;
  }
  if (image) {
    if (cls == sys->GetGlobalClass()) image->AddGlobalFunctionReference(member->GetFunction(), member->name, index);
    else image->AddMemberReference(*member, index, image->GetTypeIndex(t));
  }
  int32_t kind;
  switch (member->kind) {
    case kvlMEMBER_KIND_CONST: {
      const kvlCONST *c = static_cast<const kvlCONST *>(member->descriptor);
      kvlREF<kvlAST_EXPR> value = MakeConstant(m->position, c->value, &c->type);
      Replace(slot, value.Get());
      return true;
    }
    case kvlMEMBER_KIND_EVENT: kind = kvlEXPR_EVENT_REF; break;
    case kvlMEMBER_KIND_NATIVE_FUNCTION:
    case kvlMEMBER_KIND_SCRIPT_FUNCTION: kind = kvlEXPR_METHOD_REF; break;
    case kvlMEMBER_KIND_NATIVE_VAR:
    case kvlMEMBER_KIND_VAR: kind = kvlEXPR_FIELD; break;
    default: {
      kvlTYPE_INFO undef;
      undef.InitUndef();
      SetInfo(m, undef).index = -1;
      return true;
    }
  }
  kvlREF<kvlAST_NAMED> ref = kvlNew<kvlAST_NAMED>(m->position, kind, m->name, m->object);
  if (kind != kvlEXPR_FIELD) ref->flags |= kvlEXPR_NOT_ASSIGNABLE;
  kvlTYPE_INFO memberType = kvlMemberGetType(*member);
  // A function declared before its arguments were known carries no
  // signature type yet: its declaration has it.
  const kvlFUNC_SIGNATURE *function = member->GetFunction();
  if (function && memberType.GetKind() != kvlTYPE_SIGNATURE && function->GetDecl() && function->GetDecl()->signature)
    memberType.InitSignature(function->GetDecl()->signature);
  memberType.Resolve(sys);
  SetInfo(ref.Get(), memberType).index = index;
  Replace(slot, ref.Get());
  return true;
}

bool FUNC_COMPILER::Fold(SLOT &slot, int32_t kind, const kvlVAL &l, const kvlVAL *r) {
  kvlAST_EXPR *node = slot.Get();
  kvlVAL out;
  const int32_t lt = l.GetTag();
  switch (kind) {
    case kvlEXPR_NEG:
      if (lt == kvlVAL_INT) out.SetInt(int32_t(0u - uint32_t(l.GetInt())));
      else {
        float f = l.GetFloat();
        uint32_t bits;
        memcpy(&bits, &f, sizeof bits);
        bits ^= 0x80000000u;  // 0.0 becomes -0.0, NaN keeps its payload
        memcpy(&f, &bits, sizeof bits);
        out.SetFloat(f);
      }
      break;
    case kvlEXPR_NOT: out.SetBool(!l.GetBool()); break;
    case kvlEXPR_EQ:
    case kvlEXPR_NE: out.SetBool(kvlVAL::Equal(l, *r) == (kind == kvlEXPR_EQ)); break;
    default: {
      if (lt == kvlVAL_STRING) {
        const dsSTRING &a = l.GetString(), &b = r->GetString();
        if (kind == kvlEXPR_ADD) {
          dsSTRING sum(a);
          sum += b.CStr();
          out.SetString(sum.CStr());
          break;
        }
        const int32_t common = a.Length() < b.Length() ? a.Length() : b.Length();
        int c = memcmp(a.CStr(), b.CStr(), size_t(common));
        if (c == 0) c = a.Length() < b.Length() ? -1 : (a.Length() > b.Length() ? 1 : 0);
        const bool v = kind == kvlEXPR_LT ? c < 0 : kind == kvlEXPR_GT ? c > 0 : kind == kvlEXPR_LE ? c <= 0 : c >= 0;
        out.SetBool(v);
      } else if (lt == kvlVAL_FLOAT) {
        const float a = l.GetFloat(), b = r->GetFloat();
        if ((kind == kvlEXPR_DIV || kind == kvlEXPR_MOD) && !(std::fabs(b) >= 0.000001f)) {
          kvlDIAGNOSTIC(rep, kind == kvlEXPR_DIV ? 2064 : 2065, node->position).Raise();
          return false;
        }
        switch (kind) {
          case kvlEXPR_ADD: out.SetFloat(a + b); break;
          case kvlEXPR_SUB: out.SetFloat(a - b); break;
          case kvlEXPR_MUL: out.SetFloat(a * b); break;
          case kvlEXPR_DIV: out.SetFloat(a / b); break;
          case kvlEXPR_MOD: out.SetFloat(std::fmod(a, b)); break;
          case kvlEXPR_LT: out.SetBool(a < b); break;
          case kvlEXPR_GT: out.SetBool(a > b); break;
          case kvlEXPR_LE: out.SetBool(a <= b); break;
          default: out.SetBool(a >= b); break;
        }
      } else {
        const int32_t a = l.GetInt(), b = r->GetInt();
        if ((kind == kvlEXPR_DIV || kind == kvlEXPR_MOD) && b == 0) {
          kvlDIAGNOSTIC(rep, kind == kvlEXPR_DIV ? 2064 : 2065, node->position).Raise();
          return false;
        }
        switch (kind) {
          case kvlEXPR_ADD: out.SetInt(int32_t(uint32_t(a) + uint32_t(b))); break;
          case kvlEXPR_SUB: out.SetInt(int32_t(uint32_t(a) - uint32_t(b))); break;
          case kvlEXPR_MUL: out.SetInt(int32_t(uint32_t(a) * uint32_t(b))); break;
          case kvlEXPR_DIV: out.SetInt(kvlFoldIntDiv(a, b)); break;
          case kvlEXPR_MOD: out.SetInt(kvlFoldIntMod(a, b)); break;
          case kvlEXPR_LT: out.SetBool(a < b); break;
          case kvlEXPR_GT: out.SetBool(a > b); break;
          case kvlEXPR_LE: out.SetBool(a <= b); break;
          default: out.SetBool(a >= b); break;
        }
      }
    }
  }
  kvlREF<kvlAST_EXPR> c = MakeConstant(node->position, out, nullptr);
  Replace(slot, c.Get());
  return true;
}

bool FUNC_COMPILER::ResolveUnary(SLOT &slot) {
  kvlAST_EXPR_LIST *op = static_cast<kvlAST_EXPR_LIST *>(slot.Get());
  if (!Resolve(*op->OperandSlot(0))) return false;
  op->flags |= kvlEXPR_NOT_ASSIGNABLE;
  kvlAST_EXPR *operand = op->Operand(0);
  const int32_t l = TypeOf(operand).GetKind();
  kvlTYPE_INFO t;
  int32_t cls;
  if (op->kind == kvlEXPR_NEG) {
    if (IsIntLike(l)) cls = 0, t.InitInt();
    else if (l == kvlTYPE_FLOAT) cls = 1, t.InitFloat();
    else if (l == kvlTYPE_UNDEF) cls = 2, t.InitUndef();
    else cls = -1;
  } else {
    if (l == kvlTYPE_BOOL) cls = 0, t.InitBool();
    else if (l == kvlTYPE_UNDEF) cls = 1, t.InitBool();
    else cls = -1;
  }
  if (cls < 0) {
    kvlDIAGNOSTIC d(rep, 2063, op->position);
    d.Arg("operator", op->kind == kvlEXPR_NEG ? "-" : "not").Arg("type_name", TypeOf(operand).ToString()).Raise();
    return false;
  }
  if (IsConst(operand) && l != kvlTYPE_UNDEF)
    return Fold(slot, op->kind, ValueOf(static_cast<kvlAST_CONSTANT *>(operand)), nullptr);
  SetInfo(op, t).opClass = cls;
  return true;
}

const char *OperatorText(int32_t kind) {
  switch (kind) {
    case kvlEXPR_ADD: return "+";
    case kvlEXPR_SUB: return "-";
    case kvlEXPR_MUL: return "*";
    case kvlEXPR_DIV: return "/";
    case kvlEXPR_MOD: return "%";
    case kvlEXPR_EQ: return "==";
    case kvlEXPR_NE: return "!=";
    case kvlEXPR_LT: return "<";
    case kvlEXPR_GT: return ">";
    case kvlEXPR_LE: return "<=";
    case kvlEXPR_GE: return ">=";
    default: return "?";
  }
}

bool FUNC_COMPILER::ResolveBinary(SLOT &slot) {
  kvlAST_EXPR_LIST *op = static_cast<kvlAST_EXPR_LIST *>(slot.Get());
  if (!Resolve(*op->OperandSlot(0)) || !Resolve(*op->OperandSlot(1))) return false;
  op->flags |= kvlEXPR_NOT_ASSIGNABLE;
  const int32_t kind = op->kind;
  const bool ordering = kind >= kvlEXPR_LT;
  const int32_t l = TypeOf(op->Operand(0)).GetKind(), r = TypeOf(op->Operand(1)).GetKind();
  kvlTYPE_INFO t, target;
  int32_t cls;
  if (l == kvlTYPE_UNDEF || r == kvlTYPE_UNDEF) {
    cls = (kind == kvlEXPR_ADD || ordering) ? 3 : 2;
    if (ordering) t.InitBool();
    else t.InitUndef();
    SetInfo(op, t).opClass = cls;
    return true;
  }
  if ((kind == kvlEXPR_ADD || ordering) && (l == kvlTYPE_STRING || r == kvlTYPE_STRING)) {
    cls = 2;
    target.InitString();
  } else if (l == kvlTYPE_FLOAT || r == kvlTYPE_FLOAT) {
    cls = 1;
    target.InitFloat();
  } else if (IsIntLike(l) && IsIntLike(r)) {
    cls = 0;
    target.InitInt();
  } else {
    kvlDIAGNOSTIC d(rep, 2062, op->position);
    d.Arg("operator", OperatorText(kind))
        .Arg("type1_name", TypeOf(op->Operand(0)).ToString())
        .Arg("type2_name", TypeOf(op->Operand(1)).ToString())
        .Raise();
    return false;
  }
  if (cls != 0 && (!Coerce(target, *op->OperandSlot(0)) || !Coerce(target, *op->OperandSlot(1)))) return false;
  if (IsConst(op->Operand(0)) && IsConst(op->Operand(1))) {
    const kvlVAL a = ValueOf(static_cast<kvlAST_CONSTANT *>(op->Operand(0)));
    const kvlVAL b = ValueOf(static_cast<kvlAST_CONSTANT *>(op->Operand(1)));
    return Fold(slot, kind, a, &b);
  }
  if (ordering) t.InitBool();
  else t = target;
  SetInfo(op, t).opClass = cls;
  return true;
}

bool FUNC_COMPILER::ResolveEquality(SLOT &slot) {
  kvlAST_EXPR_LIST *op = static_cast<kvlAST_EXPR_LIST *>(slot.Get());
  if (!Resolve(*op->OperandSlot(0)) || !Resolve(*op->OperandSlot(1))) return false;
  op->flags |= kvlEXPR_NOT_ASSIGNABLE;
  kvlTYPE_INFO boolType;
  boolType.InitBool();
  const kvlTYPE_INFO l = TypeOf(op->Operand(0)), r = TypeOf(op->Operand(1));
  if (l.GetKind() == kvlTYPE_UNDEF || r.GetKind() == kvlTYPE_UNDEF) {
    SetInfo(op, boolType).opClass = 1;
    return true;
  }
  if (kvlTYPE_INFO::Compare(l, r) != 0) {
    bool ok;
    if (kvlTypeIsImplicitlyConvertible(l, r)) ok = Coerce(l, *op->OperandSlot(1));
    else if (kvlTypeIsImplicitlyConvertible(r, l)) ok = Coerce(r, *op->OperandSlot(0));
    else {
      kvlDIAGNOSTIC d(rep, 2062, op->position);
      d.Arg("operator", OperatorText(op->kind)).Arg("type1_name", l.ToString()).Arg("type2_name", r.ToString()).Raise();
      return false;
    }
    if (!ok) return false;
  }
  if (IsConst(op->Operand(0)) && IsConst(op->Operand(1))) {
    const kvlVAL a = ValueOf(static_cast<kvlAST_CONSTANT *>(op->Operand(0)));
    const kvlVAL b = ValueOf(static_cast<kvlAST_CONSTANT *>(op->Operand(1)));
    return Fold(slot, op->kind, a, &b);
  }
  SetInfo(op, boolType).opClass = 0;
  return true;
}

bool FUNC_COMPILER::ResolveLogical(SLOT &slot) {
  kvlAST_EXPR_LIST *op = static_cast<kvlAST_EXPR_LIST *>(slot.Get());
  kvlTYPE_INFO boolType;
  boolType.InitBool();
  for (int32_t i = 0; i < op->OperandCount(); ++i)
    if (!Resolve(*op->OperandSlot(i)) || !ImplicitConvert(boolType, *op->OperandSlot(i))) return false;
  op->flags |= kvlEXPR_NOT_ASSIGNABLE;
  // Constants first, each group in source order.
  kvlREF_ARRAY<kvlAST_EXPR> constants, others;
  for (int32_t i = 0; i < op->OperandCount(); ++i) (IsConst(op->Operand(i)) ? constants : others).Add(op->operands[i]);
  for (kvlREF<kvlAST_EXPR> &o : others) constants.Add(o);
  op->operands = constants;
  const bool isOr = op->kind == kvlEXPR_OR;
  while (IsConst(op->Operand(0))) {
    const bool b = static_cast<kvlAST_CONSTANT *>(op->Operand(0))->boolValue;
    if (op->OperandCount() == 1 || b == isOr) {
      kvlVAL v;
      v.SetBool(b);
      kvlREF<kvlAST_EXPR> c = MakeConstant(op->position, v, nullptr);
      Replace(slot, c.Get());
      return true;
    }
    if (!IsConst(op->Operand(1))) break;
    // A leading constant that cannot decide merges with the next one.
    kvlVAL v;
    v.SetBool(static_cast<kvlAST_CONSTANT *>(op->Operand(1))->boolValue);
    kvlREF<kvlAST_EXPR> c = MakeConstant(op->Operand(0)->position, v, nullptr);
    op->SetOperand(0, c.Get());
    op->RemoveOperand(1);
  }
  SetInfo(op, boolType);
  return true;
}

bool FUNC_COMPILER::ResolveConditional(SLOT &slot) {
  kvlAST_CONDITIONAL *c = static_cast<kvlAST_CONDITIONAL *>(slot.Get());
  kvlTYPE_INFO boolType;
  boolType.InitBool();
  if (!Resolve(c->cond) || !ImplicitConvert(boolType, c->cond)) return false;
  if (IsConst(c->cond.Get())) {
    kvlDIAGNOSTIC d(rep, 2071, c->position);
    if (d.Arg("condition_val", static_cast<kvlAST_CONSTANT *>(c->cond.Get())->boolValue ? "true" : "false").Report())
      return false;
  }
  if (!Resolve(c->ifTrue) || !Resolve(c->ifFalse)) return false;
  const kvlTYPE_INFO common = kvlTypeCommon(TypeOf(c->ifTrue.Get()), TypeOf(c->ifFalse.Get()));
  if (!ImplicitConvert(common, c->ifTrue) || !ImplicitConvert(common, c->ifFalse)) return false;
  c->flags |= kvlEXPR_NOT_ASSIGNABLE;
  SetInfo(c, common);
  return true;
}

bool FUNC_COMPILER::WrapConvert(const kvlTYPE_INFO &dest, SLOT &slot) {
  kvlAST_EXPR *operand = slot.Get();
  kvlREF<kvlAST_TYPED> conv =
      kvlNew<kvlAST_TYPED>(operand->position, kvlEXPR_CONVERT,
                           kvlNew<kvlAST_TYPE>(operand->position, dsStrIdFromCStr(dest.ToString().CStr()), nullptr));
  kvlAST_EXPR_LIST *enclosing = operand->enclosing;
  kvlREF<kvlAST_EXPR> keep(operand);
  operand->enclosing = nullptr;
  conv->AddOperand(operand);
  slot = conv.Get();
  conv->enclosing = enclosing;
  SetInfo(conv.Get(), dest);  // the preset destination
  return ResolveConvert(slot);
}

bool FUNC_COMPILER::ImplicitConvert(const kvlTYPE_INFO &dest, SLOT &slot) {
  const kvlTYPE_INFO source = TypeOf(slot.Get());
  const uint8_t b = kvlTypeConversion(dest, source);
  if ((b & 5) == 5) return (b & 7) == 7 ? WrapConvert(dest, slot) : true;
  kvlDIAGNOSTIC d(rep, 2023, slot->position);
  d.Arg("original_type_name", source.ToString()).Arg("dest_type_name", dest.ToString()).Raise();
  return false;
}

bool FUNC_COMPILER::Coerce(const kvlTYPE_INFO &dest, SLOT &slot) {
  const uint8_t b = kvlTypeConversion(dest, TypeOf(slot.Get()));
  if ((b & 5) == 5 && (b & 2) == 0) return true;
  return WrapConvert(dest, slot);
}

bool FUNC_COMPILER::ResolveConvert(SLOT &slot) {
  kvlAST_TYPED *conv = static_cast<kvlAST_TYPED *>(slot.Get());
  kvlTYPE_INFO dest;
  const INFO *preset = Info(conv);
  const bool built = preset != nullptr;
  if (built) dest = preset->type;
  else if (!ResolveType(conv->type.Get(), dest, true)) return false;
  if (!IsStorable(dest)) {
    kvlDIAGNOSTIC d(rep, 2013, conv->position);
    d.Arg("type_name", conv->type->name.CStr()).Raise();
    return false;
  }
  if (!Resolve(*conv->OperandSlot(0))) return false;
  conv->flags |= kvlEXPR_NOT_ASSIGNABLE;
  kvlAST_EXPR *operand = conv->Operand(0);
  const kvlTYPE_INFO source = TypeOf(operand);
  const uint8_t b = kvlTypeConversion(dest, source);
  if (!(b & 1)) {
    kvlDIAGNOSTIC d(rep, 2023, conv->position);
    d.Arg("original_type_name", source.ToString()).Arg("dest_type_name", dest.ToString()).Raise();
    return false;
  }
  if (operand->kind == kvlEXPR_METHOD_REF && dest.GetKind() == kvlTYPE_DELEGATE) {
    // A member function as a delegate: bound to its object, taking the
    // delegate's arguments in order.
    kvlAST_NAMED *ref = static_cast<kvlAST_NAMED *>(operand);
    const kvlSIGNATURE *sig = source.GetSignature();
    const int32_t n = sig ? sig->GetParamCount() : 0;
    if (n > 16) {
      kvlDIAGNOSTIC(rep, 2114, conv->position).Raise();
      return false;
    }
    uint64_t map = 0;
    for (int32_t i = 0; i < n; ++i) map |= uint64_t(i) << (4 * i);
    return MakeDelegate(slot, ref->object.Get(), Info(ref)->index, n, map, kvlREF_ARRAY<kvlAST_EXPR>(), dest);
  }
  if (!built && (b & 5) == 5 && (b & 7) != 7) {
    kvlDIAGNOSTIC d(rep, 2024, conv->position);
    if (d.Arg("original_type_name", source.ToString()).Arg("dest_type_name", dest.ToString()).Report()) return false;
  }
  if (dest.GetKind() == kvlTYPE_STRING && source.GetKind() == kvlTYPE_ENUM) {
    // A constant becomes the name of its first enumerator (its number when
    // none has that value); a value known only at run time needs the call
    // of __enumToString.
    if (!IsConst(operand)) {
      // __enumToString(the enum's type, the value), a native of __global.
      kvlCLASS *globalClass = sys->GetGlobalClass();
      const int32_t index = globalClass->FindMemberByName("__enumToString");
      if (index < 0) return NotYet(conv->position, "enum-to-string casts without __enumToString");
      kvlREF<kvlAST_EXPR> object = kvlNew<kvlAST_KEYWORD_EXPR>(conv->position, kvlEXPR_GLOBAL);
      kvlTYPE_INFO globalType;
      globalType.InitClass(globalClass);
      SetInfo(object.Get(), globalType);
      kvlREF<kvlAST_EXPR> typeArg = kvlNew<kvlAST_EXPR>(conv->position, kvlEXPR_TYPE_VALUE);
      SetInfo(typeArg.Get(), source).opClass = 1;  // pushed as a type-info value
      kvlREF<kvlAST_CALL> call = kvlNew<kvlAST_CALL>(conv->position, kvlEXPR_METHOD_CALL, object);
      call->AddOperand(typeArg.Get());
      kvlREF<kvlAST_EXPR> value(operand);
      conv->RemoveOperand(0);
      call->AddOperand(value.Get());
      INFO &info = SetInfo(call.Get(), dest);
      info.index = index;
      info.tested = globalType;
      Replace(slot, call.Get());
      return true;
    }
    const int32_t value = static_cast<kvlAST_CONSTANT *>(operand)->intValue;
    kvlVAL text;
    text.SetString(dsSTRING::FromInt(value).CStr());
    if (kvlCLASS *e = source.GetClass()) {
      for (int32_t i = 0; i < e->GetMemberCount(); ++i) {
        const kvlMEMBER *m = e->GetMember(i);
        if (m->kind != kvlMEMBER_KIND_CONST || static_cast<const kvlCONST *>(m->descriptor)->value.GetInt() != value)
          continue;
        text.SetString(m->name.CStr());
        break;
      }
    }
    kvlREF<kvlAST_EXPR> c = MakeConstant(conv->position, text, nullptr);
    Replace(slot, c.Get());
    return true;
  }
  if (IsConst(operand)) {
    kvlVAL v;
    if (!ConvertConstant(ValueOf(static_cast<kvlAST_CONSTANT *>(operand)), dest, v)) {
      kvlDIAGNOSTIC(rep, 1013, conv->position).Raise();
      return false;
    }
    kvlREF<kvlAST_EXPR> c = MakeConstant(conv->position, v, &dest);
    Replace(slot, c.Get());
    return true;
  }
  SetInfo(conv, dest);
  return true;
}

bool FUNC_COMPILER::ResolveTypeTest(SLOT &slot) {
  kvlAST_TYPED *test = static_cast<kvlAST_TYPED *>(slot.Get());
  kvlTYPE_INFO target;
  if (!Resolve(*test->OperandSlot(0)) || !ResolveType(test->type.Get(), target, true)) return false;
  if (!IsStorable(target)) {
    kvlDIAGNOSTIC d(rep, 2013, test->position);
    d.Arg("type_name", test->type->name.CStr()).Raise();
    return false;
  }
  test->flags |= kvlEXPR_NOT_ASSIGNABLE;
  const kvlTYPE_INFO source = TypeOf(test->Operand(0));
  if (test->kind == kvlEXPR_AS) {
    if (!(target.GetTraits() & kvlTYPE_TRAIT_REFERENCE)) {
      kvlDIAGNOSTIC d(rep, 2052, test->position);
      d.Arg("type_name", target.ToString()).Raise();
      return false;
    }
    if (!(source.GetTraits() & kvlTYPE_TRAIT_DYNAMIC)) {
      if (target.GetTraits() & kvlTYPE_TRAIT_CLASS_OBJECT) {
        if (!kvlTypeIsExplicitlyConvertible(target, source)) {
          kvlDIAGNOSTIC d(rep, 2025, test->position);
          d.Arg("original_type_name", source.ToString()).Arg("dest_type_name", target.ToString()).Raise();
          return false;
        }
      } else if (kvlTYPE_INFO::Compare(target, source) != 0) {
        kvlDIAGNOSTIC d(rep, 2026, test->position);
        if (d.Arg("type1_name", source.ToString()).Arg("type2_name", target.ToString()).Report()) return false;
      }
    }
    SetInfo(test, target);
    return true;
  }
  // `is`: answered now unless only the value can tell.
  bool known = false, answer = false;
  if (target.GetKind() == kvlTYPE_VARIANT) {
    known = answer = true;
  } else if (source.GetKind() == kvlTYPE_VARIANT) {
    known = false;
  } else if (target.GetTraits() & kvlTYPE_TRAIT_CLASS_OBJECT) {
    if (!kvlTypeIsExplicitlyConvertible(target, source)) {
      kvlDIAGNOSTIC d(rep, 2072, test->position);
      if (d.Arg("type1_name", source.ToString()).Arg("type2_name", target.ToString()).Report()) return false;
      kvlVAL v;
      v.SetBool(false);
      kvlREF<kvlAST_EXPR> c = MakeConstant(test->position, v, nullptr);
      Replace(slot, c.Get());
      return true;
    }
  } else {
    answer = kvlTYPE_INFO::Compare(target, source) == 0 ||
             (source.GetKind() == kvlTYPE_ENUM && kvlTypeIsImplicitlyConvertible(target, source));
    known = !(answer && (source.GetTraits() & kvlTYPE_TRAIT_REFERENCE));
  }
  if (known) {
    kvlDIAGNOSTIC d(rep, 2073, test->position);
    if (d.Arg("expr_val", answer ? "true" : "false")
            .Arg("type1_name", source.ToString())
            .Arg("additional_info", answer ? "is" : "isn't")
            .Arg("type2_name", target.ToString())
            .Report())
      return false;
    kvlVAL v;
    v.SetBool(answer);
    kvlREF<kvlAST_EXPR> c = MakeConstant(test->position, v, nullptr);
    Replace(slot, c.Get());
    return true;
  }
  kvlTYPE_INFO boolType;
  boolType.InitBool();
  SetInfo(test, boolType).tested = target;
  return true;
}

bool FUNC_COMPILER::ResolveAssign(SLOT &slot) {
  kvlAST_EXPR_LIST *assign = static_cast<kvlAST_EXPR_LIST *>(slot.Get());
  if (assign->Operand(0)->kind == kvlEXPR_INDEX) {
    // a[i] = v is a call of the object's Set with the indexes, then the value.
    kvlAST_CALL *index = static_cast<kvlAST_CALL *>(assign->Operand(0));
    kvlREF<kvlAST_NAMED> member =
        kvlNew<kvlAST_NAMED>(index->position, kvlEXPR_MEMBER, dsStrIdFromCStr("Set"), index->callee);
    kvlREF<kvlAST_CALL> call = kvlNew<kvlAST_CALL>(index->position, kvlEXPR_CALL, kvlREF<kvlAST_EXPR>(member.Get()));
    for (kvlREF<kvlAST_EXPR> &i : index->operands) call->AddOperand(i.Get());
    kvlREF<kvlAST_EXPR> value = assign->operands[1];
    assign->RemoveOperand(1);
    call->AddOperand(value.Get());
    Replace(slot, call.Get());
    return Resolve(slot);
  }
  if (!Resolve(*assign->OperandSlot(0))) return false;
  kvlAST_EXPR *target = assign->Operand(0);
  const bool byName = target->kind == kvlEXPR_MEMBER;
  if (target->kind != kvlEXPR_LOCAL_VAR && target->kind != kvlEXPR_FIELD && !byName) {
    kvlDIAGNOSTIC(rep, 2050, assign->position).Raise();
    return false;
  }
  const kvlTYPE_INFO type = TypeOf(target);
  if (!ResolveExpecting(*assign->OperandSlot(1), type) || !ImplicitConvert(type, *assign->OperandSlot(1)))
    return false;
  assign->flags |= kvlEXPR_NOT_ASSIGNABLE;
  SetInfo(assign, type);
  return true;
}

// ---------------------------------------------------------------------------
// Calls, object creation, delegates
// ---------------------------------------------------------------------------

// A lambda takes its parameter types from where it goes; everything else
// resolves on its own.
bool FUNC_COMPILER::ResolveExpecting(SLOT &slot, const kvlTYPE_INFO &dest) {
  if (slot && slot->kind == kvlEXPR_LAMBDA && !Info(slot.Get())) return ResolveLambda(slot, dest);
  return Resolve(slot);
}

// Whether T stands somewhere in the type (T itself, array<T>, ...).
static bool NamesGenericParam(const kvlTYPE_INFO &type) {
  if (type.GetKind() == kvlTYPE_GENERIC_PARAM) return true;
  if (!type.GetArg1().IsNull() && NamesGenericParam(*type.GetArg1().Get())) return true;
  return !type.GetArg2().IsNull() && NamesGenericParam(*type.GetArg2().Get());
}

// A parameter or result type of a member of a generic class (T of
// array<T>.Get) as the object's type binds it.
kvlTYPE_INFO FUNC_COMPILER::Specialised(const kvlTYPE_INFO &type, const kvlTYPE_INFO &objectType) const {
  if (objectType.GetArg1().IsNull()) return type;
  if (!NamesGenericParam(type)) return type;
  kvlTYPE_REF ref = kvlTypeSpecialiseFirst(type, objectType.GetArg1());
  if (!ref.Get()) return type;
  kvlTYPE_INFO out = *ref.Get();
  out.Resolve(sys);
  return out;
}

// The registry's copy of a signature: what delegate types point at. A
// signature no delegate declaration interned has none, which is reported
// here instead of being followed.
kvlSIGNATURE *FUNC_COMPILER::InternedSignature(const kvlSIGNATURE *sig, kvlSOURCE_POS pos) {
  kvlSIGNATURE *found = sig && sys->GetRegistry() ? sys->GetRegistry()->FindSignature(*sig) : nullptr;
  if (found) return found;
  dsSTRING text;
  if (sig) sig->AppendTo(text);
  kvlDIAGNOSTICS_EVENT event;
  event.position = pos;
  event.level = kvlDIAG_ERROR;
  event.message = dsSTRING::Format("no delegate type is declared with the signature %s", text.CStr());
  rep->Fail(event);
  return nullptr;
}

// Argument count against the declaration (trailing defaults optional), each
// argument converted to its parameter, the missing ones appended from the
// defaults.
bool FUNC_COMPILER::MatchArguments(kvlAST_EXPR_LIST *call, const kvlSIGNATURE &sig, const kvlFUNC_DECL *decl,
                                   const char *name, const kvlTYPE_INFO &objectType) {
  const int32_t n = sig.GetParamCount();
  const int32_t a = call->OperandCount();
  int32_t required = n;
  if (decl)
    while (required > 0 && required - 1 < decl->args.Length() && decl->args[required - 1].hasDefault) --required;
  if (a < required || a > n) {
    kvlDIAGNOSTIC d(rep, a < required ? 2054 : 2055, call->position);
    d.Arg("args_provided", dsSTRING::FromInt(a).CStr()).Arg("func_name", name).Raise();
    return false;
  }
  for (int32_t i = 0; i < a; ++i) {
    const kvlTYPE_INFO param = Specialised(sig.GetParam(i), objectType);
    if (!ResolveExpecting(*call->OperandSlot(i), param) || !ImplicitConvert(param, *call->OperandSlot(i)))
      return false;
  }
  for (int32_t i = a; decl && i < n; ++i) {
    const kvlTYPE_INFO param = Specialised(sig.GetParam(i), objectType);
    kvlREF<kvlAST_EXPR> value = MakeConstant(call->position, decl->args[i].defaultValue, &param);
    call->AddOperand(value.Get());
  }
  return true;
}

bool FUNC_COMPILER::ResolveCall(SLOT &slot) {
  kvlAST_CALL *call = static_cast<kvlAST_CALL *>(slot.Get());
  if (call->callee && call->callee->kind == kvlEXPR_SPECIALIZE && call->OperandCount() == 0) {
    // Enumerate<E>() is a new EnumIterator<E> set to walk E's constants.
    kvlAST_SPECIALIZE *spec = static_cast<kvlAST_SPECIALIZE *>(call->callee.Get());
    if (spec->expr && spec->expr->kind == kvlEXPR_IDENTIFIER &&
        strcmp(static_cast<kvlAST_NAMED *>(spec->expr.Get())->name.CStr(), "Enumerate") == 0) {
      kvlTYPE_INFO element;
      if (!ResolveType(spec->type.Get(), element, true)) return false;
      if (element.GetKind() != kvlTYPE_ENUM) {
        kvlDIAGNOSTIC d(rep, 2102, spec->position);
        d.Arg("type_name", element.ToString()).Arg("context", "enum").Raise();
        return false;
      }
      const kvlSOURCE_POS pos = call->position;
      kvlREF<kvlAST_TYPE> iteratorType = kvlNew<kvlAST_TYPE>(pos, dsStrIdFromCStr("EnumIterator"), spec->type);
      kvlREF<kvlAST_TYPED> made = kvlNew<kvlAST_TYPED>(pos, kvlEXPR_NEW, iteratorType);
      made->newFlag = 1;
      kvlREF<kvlAST_NAMED> init =
          kvlNew<kvlAST_NAMED>(pos, kvlEXPR_MEMBER, dsStrIdFromCStr("Init"), kvlREF<kvlAST_EXPR>(made.Get()));
      kvlREF<kvlAST_CALL> rewritten = kvlNew<kvlAST_CALL>(pos, kvlEXPR_CALL, kvlREF<kvlAST_EXPR>(init.Get()));
      Replace(slot, rewritten.Get());
      return Resolve(slot);
    }
  }
  if (call->callee && call->callee->kind == kvlEXPR_MEMBER) {
    kvlAST_NAMED *member = static_cast<kvlAST_NAMED *>(call->callee.Get());
    if (!Resolve(member->object)) return false;
    if (member->object->kind == kvlEXPR_EVENT_REF) return ResolveEventAction(slot);
  }
  // F<T>(...): a generic function gets its type argument as a type-info
  // value in front of the others, and its T-typed parameters and result
  // become T.
  kvlTYPE_INFO genericCarrier;
  if (call->callee && call->callee->kind == kvlEXPR_SPECIALIZE) {
    kvlAST_SPECIALIZE *spec = static_cast<kvlAST_SPECIALIZE *>(call->callee.Get());
    kvlTYPE_INFO argument;
    if (!Resolve(spec->expr) || !ResolveType(spec->type.Get(), argument, true)) return false;
    argument.Resolve(sys);
    const INFO *refInfo = Info(spec->expr.Get());
    const kvlSIGNATURE *generic = refInfo ? refInfo->type.GetSignature() : nullptr;
    if (spec->expr->kind != kvlEXPR_METHOD_REF || !generic || !(generic->GetFlags() & 0x1)) {
      kvlDIAGNOSTIC d(rep, 2101, spec->position);
      d.Arg("type_name", TypeOf(spec->expr.Get()).ToString()).Raise();
      return false;
    }
    kvlREF<kvlAST_EXPR> typeArg = kvlNew<kvlAST_EXPR>(spec->position, kvlEXPR_TYPE_VALUE);
    SetInfo(typeArg.Get(), argument).opClass = 1;  // pushed as a type-info value
    call->InsertOperand(0, typeArg.Get());
    genericCarrier.SetArg1(kvlTYPE_REF::Create(argument));
    kvlREF<kvlAST_EXPR> target = spec->expr;
    call->callee = target;
  }
  if (!Resolve(call->callee)) return false;
  kvlAST_EXPR *callee = call->callee.Get();
  const kvlTYPE_INFO calleeType = TypeOf(callee);
  const int32_t kind = calleeType.GetKind();
  call->flags |= kvlEXPR_NOT_ASSIGNABLE;
  call->flags &= ~kvlEXPR_COMPILE_TIME;
  if (calleeType.GetTraits() & kvlTYPE_TRAIT_DYNAMIC) {
    if (callee->kind != kvlEXPR_MEMBER) {
      kvlDIAGNOSTIC(rep, 2053, callee->position).Raise();
      return false;
    }
    for (int32_t i = 0; i < call->OperandCount(); ++i)
      if (!Resolve(*call->OperandSlot(i))) return false;
    kvlTYPE_INFO undef;
    undef.InitUndef();
    SetInfo(call, undef);
    return true;
  }
  const kvlSIGNATURE *sig = kind == kvlTYPE_SIGNATURE || kind == kvlTYPE_DELEGATE ? calleeType.GetSignature() : nullptr;
  if (!sig) {
    kvlDIAGNOSTIC(rep, 2053, callee->position).Raise();
    return false;
  }
  const kvlFUNC_DECL *decl = nullptr;
  const char *name = kind == kvlTYPE_DELEGATE ? "<delegate_execute>" : "<unknown functional object>";
  kvlTYPE_INFO objectType;
  kvlAST_NAMED *ref = nullptr;
  if (kind == kvlTYPE_SIGNATURE && (callee->kind == kvlEXPR_METHOD_REF || callee->kind == kvlEXPR_EVENT_REF)) {
    ref = static_cast<kvlAST_NAMED *>(callee);
    objectType = TypeOf(ref->object.Get());
    if (!genericCarrier.GetArg1().IsNull()) objectType.SetArg1(genericCarrier.GetArg1());
    kvlCLASS *cls = objectType.GetClass();
    const kvlMEMBER *member = cls ? cls->GetMember(Info(ref)->index) : nullptr;
    const kvlFUNC_SIGNATURE *function = member ? member->GetFunction() : nullptr;
    decl = function ? function->GetDecl() : nullptr;
    name = ref->name.CStr();
  }
  if (!MatchArguments(call, *sig, decl, name, objectType)) return false;
  kvlTYPE_INFO returnType = Specialised(sig->GetReturnType(), objectType);
  returnType.Resolve(sys);
  if (kind == kvlTYPE_DELEGATE) {
    kvlREF<kvlAST_CALL> node = kvlNew<kvlAST_CALL>(call->position, kvlEXPR_DELEGATE_CALL, call->callee);
    for (kvlREF<kvlAST_EXPR> &o : call->operands) node->AddOperand(o.Get());
    node->flags |= kvlEXPR_NOT_ASSIGNABLE;
    SetInfo(node.Get(), returnType);
    Replace(slot, node.Get());
    return true;
  }
  if (ref && callee->kind == kvlEXPR_EVENT_REF) {
    if (ref->object->kind != kvlEXPR_THIS) {
      kvlDIAGNOSTIC(rep, 2058, call->position).Raise();  // events are raised only inside their class
      return false;
    }
    kvlREF<kvlAST_CALL> node = kvlNew<kvlAST_CALL>(call->position, kvlEXPR_EVENT_FIRE, ref->object);
    for (kvlREF<kvlAST_EXPR> &o : call->operands) node->AddOperand(o.Get());
    node->flags |= kvlEXPR_NOT_ASSIGNABLE;
    SetInfo(node.Get(), returnType).index = Info(ref)->index;
    Replace(slot, node.Get());
    return true;
  }
  if (ref) return MethodCall(slot, call, ref, returnType);
  kvlDIAGNOSTIC(rep, 2053, callee->position).Raise();
  return false;
}

// The level checks and the stripping of calls of [debug] and [profile]
// functions, then the method call node.
bool FUNC_COMPILER::MethodCall(SLOT &slot, kvlAST_CALL *call, kvlAST_NAMED *ref, const kvlTYPE_INFO &returnType) {
  const kvlTYPE_INFO objectType = TypeOf(ref->object.Get());
  const int32_t index = Info(ref)->index;
  kvlCLASS *cls = objectType.GetClass();
  const kvlMEMBER *member = cls ? cls->GetMember(index) : nullptr;
  const kvlFUNC_DECL *decl = member && member->GetFunction() ? member->GetFunction()->GetDecl() : nullptr;
  const uint32_t marks = decl ? decl->flags & 0x6 : 0;
  if (marks) {
    const int32_t calledLevel = (marks & 0x2) ? 0 : 1;
    const int32_t objectKind = ref->object->kind;
    const bool near = cls == sys->GetGlobalClass() || objectKind == kvlEXPR_THIS || objectKind == kvlEXPR_PARENT;
    if (!near && calledLevel < kvlFunctionLevel(fn)) {
      // Accepted only inside the arguments of a call of a low enough level.
      bool accepted = false;
      for (kvlAST_EXPR_LIST *up = call->enclosing; up; up = up->enclosing) {
        if (up->kind != kvlEXPR_CALL) continue;
        const kvlAST_EXPR *outer = static_cast<kvlAST_CALL *>(up)->callee.Get();
        const INFO *outerInfo = outer ? Info(outer) : nullptr;
        if (outerInfo && outer->kind == kvlEXPR_METHOD_REF) {
          const kvlTYPE_INFO outerObject = TypeOf(static_cast<const kvlAST_NAMED *>(outer)->object.Get());
          const kvlMEMBER *m = outerObject.GetClass() ? outerObject.GetClass()->GetMember(outerInfo->index) : nullptr;
          const kvlFUNC_DECL *d = m && m->GetFunction() ? m->GetFunction()->GetDecl() : nullptr;
          const int32_t outerLevel = !d ? 2 : (d->flags & 0x2) ? 0 : (d->flags & 0x4) ? 1 : 2;
          accepted = calledLevel >= outerLevel;
        }
        break;
      }
      if (!accepted) {
        kvlDIAGNOSTIC d(rep, 1103, call->position);
        d.Arg("func_name", member->GetFunction()->GetDeclText()).Arg("attr_name", calledLevel == 0 ? "debug" : "profile")
            .Raise();
        return false;
      }
    }
    if (calledLevel < ctx.GetOptions().configurationMode) {
      // Stripped: the arguments are not evaluated either.
      if (returnType.GetKind() == kvlTYPE_VOID) {
        kvlREF<kvlAST_EXPR> nothing = kvlNew<kvlAST_EXPR>(call->position, kvlEXPR_VOID);
        nothing->stripped = 1;
        SetInfo(nothing.Get(), returnType);
        Replace(slot, nothing.Get());
        return true;
      }
      kvlVAL value;
      returnType.MakeDefaultValue(value);
      kvlREF<kvlAST_EXPR> c = MakeConstant(call->position, value, &returnType);
      c->stripped = 1;
      Replace(slot, c.Get());
      return true;
    }
  }
  kvlREF<kvlAST_CALL> node = kvlNew<kvlAST_CALL>(call->position, kvlEXPR_METHOD_CALL, ref->object);
  for (kvlREF<kvlAST_EXPR> &o : call->operands) node->AddOperand(o.Get());
  node->flags |= kvlEXPR_NOT_ASSIGNABLE;
  INFO &info = SetInfo(node.Get(), returnType);
  info.index = index;
  info.tested = objectType;
  Replace(slot, node.Get());
  return true;
}

// obj.Event.Clear(x): drops the event's delegates bound to x.
bool FUNC_COMPILER::ResolveEventAction(SLOT &slot) {
  kvlAST_CALL *call = static_cast<kvlAST_CALL *>(slot.Get());
  kvlAST_NAMED *action = static_cast<kvlAST_NAMED *>(call->callee.Get());
  kvlAST_NAMED *event = static_cast<kvlAST_NAMED *>(action->object.Get());
  if (strcmp(action->name.CStr(), "Clear") != 0) {
    kvlDIAGNOSTIC d(rep, 2066, action->position);
    d.Arg("action", action->name.CStr()).Raise();
    return false;
  }
  for (int32_t i = 0; i < call->OperandCount(); ++i)
    if (!Resolve(*call->OperandSlot(i))) return false;
  if (call->OperandCount() != 1) {
    kvlDIAGNOSTIC d(rep, call->OperandCount() < 1 ? 2054 : 2055, call->position);
    d.Arg("args_provided", dsSTRING::FromInt(call->OperandCount()).CStr()).Arg("func_name", "Clear").Raise();
    return false;
  }
  if (TypeOf(call->Operand(0)).GetKind() == kvlTYPE_NULL) {
    kvlDIAGNOSTIC d(rep, 2602, call->position);
    if (d.Report()) return false;
  }
  kvlREF<kvlAST_CALL> node = kvlNew<kvlAST_CALL>(call->position, kvlEXPR_EVENT_ACTION_CALL, event->object);
  node->AddOperand(call->Operand(0));
  node->flags |= kvlEXPR_NOT_ASSIGNABLE;
  kvlTYPE_INFO voidType;
  voidType.InitVoid();
  SetInfo(node.Get(), voidType).index = Info(event)->index;
  Replace(slot, node.Get());
  return true;
}

// obj.Event += handler: the handler becomes a delegate of the event's type.
bool FUNC_COMPILER::ResolveSubscribe(SLOT &slot, kvlAST_EXPR *eventRef, kvlREF<kvlAST_EXPR> handler) {
  kvlAST_NAMED *event = static_cast<kvlAST_NAMED *>(eventRef);
  const kvlTYPE_INFO &eventType = TypeOf(event);
  kvlSIGNATURE *interned = InternedSignature(eventType.GetSignature(), event->position);
  if (!interned) return false;
  kvlTYPE_INFO delegateType;
  delegateType.InitDelegate(interned, event->name.CStr());
  delegateType.Resolve(sys);
  kvlREF<kvlAST_CALL> node = kvlNew<kvlAST_CALL>(slot->position, kvlEXPR_EVENT_SUBSCRIBE, event->object);
  node->AddOperand(handler.Get());
  node->flags |= kvlEXPR_NOT_ASSIGNABLE;
  kvlTYPE_INFO voidType;
  voidType.InitVoid();
  SetInfo(node.Get(), voidType).index = Info(event)->index;
  Replace(slot, node.Get());
  return ResolveExpecting(*node->OperandSlot(0), delegateType) && ImplicitConvert(delegateType, *node->OperandSlot(0));
}

// a[i, j] is a call of the object's Get with the indexes.
bool FUNC_COMPILER::ResolveIndex(SLOT &slot) {
  kvlAST_CALL *index = static_cast<kvlAST_CALL *>(slot.Get());
  kvlREF<kvlAST_NAMED> member =
      kvlNew<kvlAST_NAMED>(index->position, kvlEXPR_MEMBER, dsStrIdFromCStr("Get"), index->callee);
  kvlREF<kvlAST_CALL> call = kvlNew<kvlAST_CALL>(index->position, kvlEXPR_CALL, kvlREF<kvlAST_EXPR>(member.Get()));
  for (kvlREF<kvlAST_EXPR> &i : index->operands) call->AddOperand(i.Get());
  Replace(slot, call.Get());
  return Resolve(slot);
}

bool FUNC_COMPILER::ResolveNew(SLOT &slot) {
  kvlAST_TYPED *made = static_cast<kvlAST_TYPED *>(slot.Get());
  kvlTYPE_INFO type;
  if (!ResolveType(made->type.Get(), type, true)) return false;
  type.Resolve(sys);
  if (!IsStorable(type)) {
    kvlDIAGNOSTIC d(rep, 2013, made->position);
    d.Arg("type_name", made->type->name.CStr()).Raise();
    return false;
  }
  const char *reason = nullptr;
  if (!made->newFlag && kvlTypeIsNativeClass(type)) reason = "cause it's declared as native";
  else if (kvlTypeIsAbstractClass(type)) reason = "cause it's declared as abstract";
  else if (type.GetKind() == kvlTYPE_DELEGATE) reason = "delegate types are not allowed";
  if (reason) {
    kvlDIAGNOSTIC d(rep, 2061, made->position);
    d.Arg("type_name", type.ToString()).Arg("reason", reason).Raise();
    return false;
  }
  made->flags |= kvlEXPR_NOT_ASSIGNABLE;
  kvlCLASS *cls = type.GetKind() == kvlTYPE_CLASS ? type.GetClass() : nullptr;
  const kvlFUNC_SIGNATURE *ctor = cls ? cls->GetConstructor() : nullptr;
  const kvlFUNC_DECL *decl = ctor ? ctor->GetDecl() : nullptr;
  if (decl && decl->signature) {
    if (!MatchArguments(made, *decl->signature, decl, decl->name.CStr(), kvlTYPE_INFO())) return false;
  } else if (made->OperandCount() > 0) {
    kvlDIAGNOSTIC d(rep, 2040, made->position);
    d.Arg("class_name", type.ToString()).Raise();
    return false;
  }
  SetInfo(made, type);
  return true;
}

// parent(...) in a constructor: the nearest ancestor with a constructor of
// its own runs on this object; none makes it nothing.
bool FUNC_COMPILER::ResolveParentCall(SLOT &slot) {
  kvlAST_CALL *call = static_cast<kvlAST_CALL *>(slot.Get());
  const bool constructor = !global && owner &&
                           (strcmp(fn.name.CStr(), owner->GetName()) == 0 || strcmp(fn.name.CStr(), "__initializer") == 0);
  if (!constructor) {
    kvlDIAGNOSTIC(rep, 2042, call->position).Raise();
    return false;
  }
  for (int32_t i = 0; i < call->OperandCount(); ++i)
    if (!Resolve(*call->OperandSlot(i))) return false;
  call->flags |= kvlEXPR_NOT_ASSIGNABLE;
  kvlCLASS *ancestor = owner->GetParent();
  while (ancestor && !(ancestor->GetFlags() & kvlCLASS_OWNS_CONSTRUCTOR)) ancestor = ancestor->GetParent();
  if (!ancestor || !ancestor->GetConstructor()) {
    kvlREF<kvlAST_EXPR> nothing = kvlNew<kvlAST_EXPR>(call->position, kvlEXPR_VOID);
    Replace(slot, nothing.Get());
    return Resolve(slot);
  }
  kvlTYPE_INFO voidType;
  voidType.InitVoid();
  INFO &info = SetInfo(call, voidType);
  info.tested.InitClass(ancestor);
  return true;
}

namespace {

// The first lambda parameter used anywhere inside the expression, or null.
const kvlAST_NAMED *UsesLambdaParam(const kvlAST_EXPR *e) {
  if (!e) return nullptr;
  if (e->kind == kvlEXPR_LAMBDA_PARAM) return static_cast<const kvlAST_NAMED *>(e);
  switch (e->kind) {
    case kvlEXPR_MEMBER:
    case kvlEXPR_FIELD:
    case kvlEXPR_METHOD_REF:
    case kvlEXPR_EVENT_REF:
      if (const kvlAST_NAMED *p = UsesLambdaParam(static_cast<const kvlAST_NAMED *>(e)->object.Get())) return p;
      break;
    case kvlEXPR_CONDITIONAL: {
      const kvlAST_CONDITIONAL *c = static_cast<const kvlAST_CONDITIONAL *>(e);
      if (const kvlAST_NAMED *p = UsesLambdaParam(c->cond.Get())) return p;
      if (const kvlAST_NAMED *p = UsesLambdaParam(c->ifTrue.Get())) return p;
      return UsesLambdaParam(c->ifFalse.Get());
    }
    case kvlEXPR_CALL:
    case kvlEXPR_METHOD_CALL:
    case kvlEXPR_DELEGATE_CALL:
    case kvlEXPR_EVENT_FIRE:
    case kvlEXPR_MAKE_DELEGATE:
      if (const kvlAST_NAMED *p = UsesLambdaParam(static_cast<const kvlAST_CALL *>(e)->callee.Get())) return p;
      break;
    default: break;
  }
  switch (e->kind) {
    case kvlEXPR_CALL: case kvlEXPR_METHOD_CALL: case kvlEXPR_DELEGATE_CALL: case kvlEXPR_EVENT_FIRE:
    case kvlEXPR_MAKE_DELEGATE: case kvlEXPR_CONVERT: case kvlEXPR_TYPE_TEST: case kvlEXPR_AS: case kvlEXPR_NEW:
    case kvlEXPR_ADD: case kvlEXPR_SUB: case kvlEXPR_MUL: case kvlEXPR_DIV: case kvlEXPR_MOD: case kvlEXPR_OR:
    case kvlEXPR_AND: case kvlEXPR_EQ: case kvlEXPR_NE: case kvlEXPR_LT: case kvlEXPR_GT: case kvlEXPR_LE:
    case kvlEXPR_GE: case kvlEXPR_ASSIGN: case kvlEXPR_NEG: case kvlEXPR_NOT: {
      const kvlAST_EXPR_LIST *list = static_cast<const kvlAST_EXPR_LIST *>(e);
      for (int32_t i = 0; i < list->OperandCount(); ++i)
        if (const kvlAST_NAMED *p = UsesLambdaParam(list->Operand(i))) return p;
      return nullptr;
    }
    default: return nullptr;
  }
}

}  // namespace

// (a, b) => obj.F(b, 5, a): a delegate bound to obj.F whose argument map
// takes F's arguments from the delegate's own (b, a) or from the values
// captured now (5).
bool FUNC_COMPILER::ResolveLambda(SLOT &slot, const kvlTYPE_INFO &expected) {
  kvlAST_LAMBDA *lambda = static_cast<kvlAST_LAMBDA *>(slot.Get());
  const int32_t kind = expected.GetKind();
  const kvlSIGNATURE *sig = kind == kvlTYPE_SIGNATURE || kind == kvlTYPE_DELEGATE ? expected.GetSignature() : nullptr;
  if (!sig) {
    kvlDIAGNOSTIC(rep, 2111, lambda->position).Raise();
    return false;
  }
  const int32_t n = sig->GetParamCount();
  if (n != lambda->params.Length()) {
    kvlDIAGNOSTIC d(rep, 2112, lambda->position);
    d.Arg("context", "wrong arguments count").Raise();
    return false;
  }
  // The lambda's parameters, numbered from 0, are the only ones in scope.
  dsARRAY<LAMBDA_PARAM> saved;
  for (const LAMBDA_PARAM &p : lambdaParams) saved.Add(p);
  lambdaParams.Clear();
  for (int32_t i = 0; i < n; ++i) lambdaParams.Add(LAMBDA_PARAM{lambda->params[i], sig->GetParam(i)});
  const bool resolved = Resolve(lambda->body);
  lambdaParams.Clear();
  for (const LAMBDA_PARAM &p : saved) lambdaParams.Add(p);
  if (!resolved) return false;
  kvlAST_EXPR *body = lambda->body.Get();
  if (body->kind != kvlEXPR_METHOD_CALL) {
    kvlDIAGNOSTIC(rep, 2113, body->position).Raise();
    return false;
  }
  kvlAST_CALL *call = static_cast<kvlAST_CALL *>(body);
  const INFO *callInfo = Info(call);
  kvlSIGNATURE *interned = InternedSignature(sig, lambda->position);
  if (!interned) return false;
  kvlCLASS *cls = callInfo->tested.GetClass();
  const kvlMEMBER *member = cls ? cls->GetMember(callInfo->index) : nullptr;
  const kvlFUNC_SIGNATURE *target = member ? member->GetFunction() : nullptr;
  const kvlFUNC_DECL *decl = target ? target->GetDecl() : nullptr;
  const int32_t calledLevel = !decl ? 2 : (decl->flags & 0x2) ? 0 : (decl->flags & 0x4) ? 1 : 2;
  if (calledLevel < kvlFunctionLevel(fn)) {
    kvlDIAGNOSTIC d(rep, 1105, call->position);
    d.Arg("func_name", target->GetDeclText()).Arg("attr_name", calledLevel == 0 ? "debug" : "profile").Raise();
    return false;
  }
  if (call->OperandCount() > 16) {
    kvlDIAGNOSTIC(rep, 2114, call->position).Raise();
    return false;
  }
  // A parameter may only be passed on as a whole argument.
  for (int32_t i = 0; i <= call->OperandCount(); ++i) {
    const kvlAST_EXPR *part = i < call->OperandCount() ? call->Operand(i) : call->callee.Get();
    const kvlAST_NAMED *used = part->kind == kvlEXPR_LAMBDA_PARAM && i < call->OperandCount() ? nullptr
                                                                                           : UsesLambdaParam(part);
    if (!used) continue;
    kvlDIAGNOSTIC d(rep, 2110, part->position);
    d.Arg("arg_name", used->name.CStr()).Raise();
    return false;
  }
  // Entries are 4 bits: n + k must stay within 15 or the delegate would take
  // a wrong argument.
  uint64_t map = 0;
  kvlREF_ARRAY<kvlAST_EXPR> captured;
  for (int32_t i = 0; i < call->OperandCount(); ++i) {
    kvlAST_EXPR *arg = call->Operand(i);
    int32_t entry;
    if (arg->kind == kvlEXPR_LAMBDA_PARAM) {
      entry = Info(arg)->index;
    } else {
      entry = interned->GetParamCount() + captured.Length();
      captured.Add(kvlREF<kvlAST_EXPR>(arg));
    }
    if (entry > 15) {
      kvlDIAGNOSTIC(rep, 2114, arg->position).Raise();
      return false;
    }
    map |= uint64_t(entry) << (4 * i);
  }
  kvlTYPE_INFO type;
  if (kind == kvlTYPE_DELEGATE) type = expected;
  else type.InitDelegate(interned, "");
  const int32_t paramCount = target && target->GetDecl() && target->GetDecl()->signature
                                 ? target->GetDecl()->signature->GetParamCount()
                                 : call->OperandCount();
  return MakeDelegate(slot, call->callee.Get(), callInfo->index, paramCount, map, captured, type);
}

bool FUNC_COMPILER::MakeDelegate(SLOT &slot, kvlAST_EXPR *object, int32_t memberIndex, int32_t paramCount,
                                 uint64_t map, const kvlREF_ARRAY<kvlAST_EXPR> &captured, const kvlTYPE_INFO &type) {
  kvlREF<kvlAST_CALL> node = kvlNew<kvlAST_CALL>(slot->position, kvlEXPR_MAKE_DELEGATE, kvlREF<kvlAST_EXPR>(object));
  for (const kvlREF<kvlAST_EXPR> &c : captured) {
    if (c->enclosing) c->enclosing = nullptr;
    node->AddOperand(c.Get());
  }
  node->flags |= kvlEXPR_NOT_ASSIGNABLE;
  INFO &info = SetInfo(node.Get(), type);
  info.index = memberIndex;
  info.argumentMap = map;
  info.paramCount = paramCount;
  Replace(slot, node.Get());
  return true;
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

bool FUNC_COMPILER::CheckCondition(SLOT &slot) {
  kvlTYPE_INFO boolType;
  boolType.InitBool();
  return Resolve(slot) && ImplicitConvert(boolType, slot);
}

bool FUNC_COMPILER::CheckLocalVar(kvlAST_VAR *var) {
  const char *name = var->name.CStr();
  if (!(var->role & kvlVAR_HIDDEN)) {
    for (int32_t i : scope)
      if (strcmp(locals[i].var->name.CStr(), name) == 0) {
        kvlDIAGNOSTIC d(rep, 2035, var->position);
        d.Arg("var_name", name).Raise();
        return false;
      }
    for (const dsSTRID &a : argNames)
      if (strcmp(a.CStr(), name) == 0) {
        kvlDIAGNOSTIC d(rep, 2036, var->position);
        d.Arg("arg_name", name).Raise();
        return false;
      }
    // A local named like a constant or variable of the class hides it.
    const int32_t member = owner && !global ? owner->FindMemberByName(name) : -1;
    const kvlMEMBER *m = member >= 0 ? owner->GetMember(member) : nullptr;
    if (m && m->IsVarKind()) {
      kvlDIAGNOSTIC d(rep, 2037, var->position);
      if (d.Arg("what", m->kind == kvlMEMBER_KIND_CONST ? "constant" : "variable")
              .Arg("var_name", name)
              .Arg("where", m->IsInherited() ? "parent class" : "current class")
              .Report())
        return false;
    }
  }
  kvlTYPE_INFO type;
  if (var->type) {
    if (!ResolveType(var->type.Get(), type, true)) return false;
    type.Resolve(sys);
  }
  if (var->value && !(var->type ? ResolveExpecting(var->value, type) : Resolve(var->value))) return false;
  if (!var->type) {
    if (!var->value) {
      kvlDIAGNOSTIC d(rep, 2011, var->position);
      d.Arg("var_name", name).Raise();
      return false;
    }
    type = TypeOf(var->value.Get());
    if (!IsStorable(type)) {
      kvlDIAGNOSTIC d(rep, 2012, var->position);
      d.Arg("var_name", name).Arg("type_name", type.ToString()).Raise();
      return false;
    }
  } else {
    if (!IsStorable(type)) {
      kvlDIAGNOSTIC d(rep, 2014, var->position);
      d.Arg("var_name", name).Arg("type_name", type.ToString()).Raise();
      return false;
    }
  }
  type.Resolve(sys);
  if (var->value && !ImplicitConvert(type, var->value)) return false;
  var->index = scope.Length();
  locals.Add(LOCAL{kvlREF<kvlAST_VAR>(var), type, var->index});
  scope.Add(locals.Length() - 1);
  if (scope.Length() > peakLocals) peakLocals = scope.Length();
  return true;
}

bool FUNC_COMPILER::CheckBlock(kvlAST_STMT_BLOCK *block) {
  const int32_t scopeAt = scope.Length(), constsAt = localConsts.Length();
  for (kvlREF<kvlAST_STMT> &slot : block->statements) {
    if (!CheckStmt(slot)) return false;
    if (block->flags & kReturns) {
      kvlDIAGNOSTIC d(rep, 2070, slot->position);
      if (d.Report()) return false;
    } else if (slot->flags & kReturns) {
      block->flags |= kReturns;
    }
  }
  localConsts.Resize(constsAt);
  scope.Resize(scopeAt);
  return true;
}

bool FUNC_COMPILER::MakeStatementTemporary(const kvlSOURCE_POS &position, kvlAST_EXPR *value,
                                           kvlREF<kvlAST_STMT_VAR> &temporary, kvlREF<kvlAST_NAMED> &ref) {
  const dsSTRID name =
      dsStrIdFromCStr(dsSTRING::Format("$tmp_var_op_assign<%s (%d)>", position.name, position.line).CStr());
  kvlREF<kvlAST_VAR> tmp = kvlNew<kvlAST_VAR>(position, name);
  tmp->role = kvlVAR_HIDDEN;
  tmp->value = value;
  if (!CheckLocalVar(tmp.Get())) return false;
  scope.RemoveAt(scope.Length() - 1);  // visible only to this statement
  temporary = kvlNew<kvlAST_STMT_VAR>(position, tmp);
  ref = kvlNew<kvlAST_NAMED>(position, kvlEXPR_LOCAL_VAR, name);
  SetInfo(ref.Get(), locals.Back().type).index = tmp->index;
  return true;
}

void FUNC_COMPILER::WrapWithTemporary(kvlREF<kvlAST_STMT> &slot, kvlAST_STMT_VAR *temporary) {
  kvlREF<kvlAST_STMT_BLOCK> block = kvlNew<kvlAST_STMT_BLOCK>(temporary->position);
  block->endLine = temporary->position.line;
  block->statements.Add(kvlREF<kvlAST_STMT>(temporary));
  block->statements.Add(slot);
  slot = block.Get();
}

bool FUNC_COMPILER::CheckStmt(kvlREF<kvlAST_STMT> &slot) {
  kvlAST_STMT *s = slot.Get();
  switch (s->Kind()) {
    case kvlSTMT_BLOCK: return CheckBlock(static_cast<kvlAST_STMT_BLOCK *>(s));
    case kvlSTMT_VAR: return CheckLocalVar(static_cast<kvlAST_STMT_VAR *>(s)->var.Get());
    case kvlSTMT_CONST: {
      kvlAST_STMT_CONST *c = static_cast<kvlAST_STMT_CONST *>(s);
      const char *name = c->name.CStr();
      const char *clash = nullptr;
      for (int32_t i : scope)
        if (strcmp(locals[i].var->name.CStr(), name) == 0) clash = "local variable";
      for (const dsSTRID &a : argNames)
        if (!clash && strcmp(a.CStr(), name) == 0) clash = "argument";
      for (const LOCAL_CONST &lc : localConsts)
        if (!clash && lc.name == c->name) clash = "local constant";
      if (clash) {
        kvlDIAGNOSTIC d(rep, 1012, c->position);
        d.Arg("member_description", clash).Arg("member_name", name).Raise();
        return false;
      }
      if (!Resolve(c->value)) return false;
      if (!IsConst(c->value.Get())) {
        kvlDIAGNOSTIC(rep, 1013, c->position).Raise();
        return false;
      }
      localConsts.Add(LOCAL_CONST{c->name, ValueOf(static_cast<kvlAST_CONSTANT *>(c->value.Get()))});
      kvlREF<kvlAST_EXPR> nothing = kvlNew<kvlAST_EXPR>(c->position, kvlEXPR_VOID);
      slot = kvlNew<kvlAST_STMT_EXPR>(c->position, kvlSTMT_EXPR, nothing);
      return Resolve(static_cast<kvlAST_STMT_EXPR *>(slot.Get())->expr);
    }
    case kvlSTMT_EXPR: {
      kvlAST_STMT_EXPR *es = static_cast<kvlAST_STMT_EXPR *>(s);
      kvlAST_EXPR *e = es->expr.Get();
      if (e->kind < kvlEXPR_ADD_ASSIGN || e->kind > kvlEXPR_MOD_ASSIGN) return Resolve(es->expr);
      // target op= value becomes target = target op value, the target shared.
      kvlAST_EXPR_LIST *compound = static_cast<kvlAST_EXPR_LIST *>(e);
      if (compound->Operand(0)->kind == kvlEXPR_INDEX) {
        // a[i] op= v becomes a[i] = a[i] op v: the object and the indexes
        // resolve once and are read by both calls; an object that is not a
        // local, an argument, this or parent is computed once, into a
        // temporary of its own block.
        kvlAST_CALL *index = static_cast<kvlAST_CALL *>(compound->Operand(0));
        if (!Resolve(index->callee)) return false;
        for (int32_t i = 0; i < index->OperandCount(); ++i)
          if (!Resolve(*index->OperandSlot(i))) return false;
        const int32_t objectKind = index->callee->kind;
        kvlREF<kvlAST_STMT_VAR> temporary;
        if (objectKind != kvlEXPR_LOCAL_VAR && objectKind != kvlEXPR_ARGUMENT && objectKind != kvlEXPR_THIS &&
            objectKind != kvlEXPR_PARENT && objectKind != kvlEXPR_GLOBAL) {
          kvlREF<kvlAST_NAMED> ref;
          if (!MakeStatementTemporary(es->position, index->callee.Get(), temporary, ref)) return false;
          index->callee = ref.Get();
        }
        kvlREF<kvlAST_CALL> read = kvlNew<kvlAST_CALL>(index->position, kvlEXPR_INDEX, index->callee);
        for (kvlREF<kvlAST_EXPR> &i : index->operands) read->operands.Add(i);
        kvlREF<kvlAST_EXPR> value = compound->operands[1];
        kvlREF<kvlAST_EXPR> binary = kvlMakeBinary(e->kind + 5, e->position, read.Get(), value.Get());
        kvlREF<kvlAST_EXPR_LIST> assign = kvlNew<kvlAST_EXPR_LIST>(e->position, kvlEXPR_ASSIGN);
        assign->AddOperand(index);
        assign->AddOperand(binary.Get());
        Replace(es->expr, assign.Get());
        if (!Resolve(es->expr)) return false;
        if (temporary) WrapWithTemporary(slot, temporary.Get());
        return true;
      }
      if (!Resolve(*compound->OperandSlot(0))) return false;
      if (compound->Operand(0)->kind == kvlEXPR_EVENT_REF) {
        if (e->kind != kvlEXPR_ADD_ASSIGN) {
          kvlDIAGNOSTIC(rep, 2050, e->position).Raise();
          return false;
        }
        kvlREF<kvlAST_EXPR> eventRef = compound->operands[0];
        return ResolveSubscribe(es->expr, eventRef.Get(), compound->operands[1]);
      }
      kvlREF<kvlAST_EXPR> target = compound->operands[0];
      kvlREF<kvlAST_STMT_VAR> temporary;
      if (target->kind == kvlEXPR_FIELD || target->kind == kvlEXPR_MEMBER) {
        kvlAST_NAMED *field = static_cast<kvlAST_NAMED *>(target.Get());
        const int32_t objectKind = field->object->kind;
        if (objectKind != kvlEXPR_LOCAL_VAR && objectKind != kvlEXPR_ARGUMENT && objectKind != kvlEXPR_THIS &&
            objectKind != kvlEXPR_PARENT && objectKind != kvlEXPR_GLOBAL) {
          // The object is computed once, into a temporary of its own block.
          kvlREF<kvlAST_NAMED> ref;
          if (!MakeStatementTemporary(es->position, field->object.Get(), temporary, ref)) return false;
          kvlREF<kvlAST_NAMED> copy = kvlNew<kvlAST_NAMED>(field->position, field->kind, field->name, ref);
          const INFO *fieldInfo = Info(field);
          INFO &info = SetInfo(copy.Get(), fieldInfo->type);
          info.index = fieldInfo->index;
          target = copy.Get();
        }
      }
      kvlREF<kvlAST_EXPR> value = compound->operands[1];
      kvlREF<kvlAST_EXPR> binary = kvlMakeBinary(e->kind + 5, e->position, target.Get(), value.Get());
      kvlREF<kvlAST_EXPR_LIST> assign = kvlNew<kvlAST_EXPR_LIST>(e->position, kvlEXPR_ASSIGN);
      assign->AddOperand(target.Get());
      assign->AddOperand(binary.Get());
      Replace(es->expr, assign.Get());
      if (!Resolve(es->expr)) return false;
      if (temporary) WrapWithTemporary(slot, temporary.Get());
      return true;
    }
    case kvlSTMT_ASSERT: {
      kvlAST_STMT_EXPR *as = static_cast<kvlAST_STMT_EXPR *>(s);
      if (ctx.GetOptions().configurationMode != 0) {
        kvlREF<kvlAST_EXPR> nothing = kvlNew<kvlAST_EXPR>(as->position, kvlEXPR_VOID);
        nothing->stripped = 1;
        slot = kvlNew<kvlAST_STMT_EXPR>(as->position, kvlSTMT_EXPR, nothing);
        return Resolve(static_cast<kvlAST_STMT_EXPR *>(slot.Get())->expr);
      }
      if (!CheckCondition(as->expr)) return false;
      if (IsConst(as->expr.Get()) && static_cast<kvlAST_CONSTANT *>(as->expr.Get())->boolValue) {
        kvlREF<kvlAST_EXPR> nothing = kvlNew<kvlAST_EXPR>(as->position, kvlEXPR_VOID);
        slot = kvlNew<kvlAST_STMT_EXPR>(as->position, kvlSTMT_EXPR, nothing);
        return Resolve(static_cast<kvlAST_STMT_EXPR *>(slot.Get())->expr);
      }
      // A failing assert calls __break with its message; the message is
      // evaluated only then.
      kvlREF<kvlAST_EXPR> message = as->message;
      if (!message) {
        kvlREF<kvlAST_CONSTANT> text = kvlNew<kvlAST_CONSTANT>(as->position, kvlCONST_STRING);
        text->stringValue = "Assertion happened";
        message = text.Get();
      }
      kvlREF<kvlAST_EXPR> breakName = kvlNew<kvlAST_NAMED>(as->position, kvlEXPR_IDENTIFIER, dsStrIdFromCStr("__break"));
      kvlREF<kvlAST_CALL> call = kvlNew<kvlAST_CALL>(as->position, kvlEXPR_CALL, breakName);
      call->AddOperand(message.Get());
      kvlREF<kvlAST_STMT> callStmt = kvlNew<kvlAST_STMT_EXPR>(as->position, kvlSTMT_EXPR, kvlREF<kvlAST_EXPR>(call.Get()));
      if (IsConst(as->expr.Get())) {
        slot = callStmt;
        return CheckStmt(slot);
      }
      kvlREF<kvlAST_STMT_IF> test = kvlNew<kvlAST_STMT_IF>(as->position);
      test->cond = kvlMakeUnary(kvlEXPR_NOT, as->position, as->expr.Get());
      test->thenBlock = kvlNew<kvlAST_STMT_BLOCK>(as->position);
      test->thenBlock->endLine = as->position.line;
      test->thenBlock->statements.Add(callStmt);
      slot = test.Get();
      return CheckStmt(slot);
    }
    case kvlSTMT_RETURN: {
      kvlAST_STMT_EXPR *ret = static_cast<kvlAST_STMT_EXPR *>(s);
      if (ret->expr) {
        if (!ResolveExpecting(ret->expr, returnType) || !ImplicitConvert(returnType, ret->expr)) return false;
      } else if (returnType.GetKind() != kvlTYPE_VOID) {
        kvlDIAGNOSTIC d(rep, 2020, ret->position);
        d.Arg("func_name", fn.name.CStr()).Arg("type_name", returnType.ToString()).Raise();
        return false;
      }
      ret->flags |= kReturns;
      return true;
    }
    case kvlSTMT_IF: {
      kvlAST_STMT_IF *is = static_cast<kvlAST_STMT_IF *>(s);
      if (!CheckCondition(is->cond)) return false;
      if (IsConst(is->cond.Get()) && ctx.GetOptions().configurationMode == 0) {
        kvlDIAGNOSTIC d(rep, 2071, is->position);
        if (d.Arg("condition_val", static_cast<kvlAST_CONSTANT *>(is->cond.Get())->boolValue ? "true" : "false")
                .Report())
          return false;
      }
      if (!CheckBlock(is->thenBlock.Get())) return false;
      if (is->elseBlock && !CheckBlock(is->elseBlock.Get())) return false;
      if (is->elseBlock && (is->thenBlock->flags & kReturns) && (is->elseBlock->flags & kReturns))
        is->flags |= kReturns;
      return true;
    }
    case kvlSTMT_WHILE:
    case kvlSTMT_LOOP: {
      kvlAST_STMT_LOOP *loop = static_cast<kvlAST_STMT_LOOP *>(s);
      if (!CheckCondition(loop->cond) || !CheckBlock(loop->body.Get())) return false;
      return !loop->step || CheckStmt(loop->step);
    }
    case kvlSTMT_REPEAT: {
      kvlAST_STMT_LOOP *loop = static_cast<kvlAST_STMT_LOOP *>(s);
      // The body's locals are gone by the time the condition is tested.
      return CheckBlock(loop->body.Get()) && CheckCondition(loop->cond);
    }
    case kvlSTMT_BREAK:
    case kvlSTMT_CONTINUE: return true;  // misplaced ones are found when emitted
    case kvlSTMT_FOR_IN: return ExpandForIn(slot) && CheckStmt(slot);
    default: return NotYet(s->position, "statements of this kind");
  }
}

// for var a[, b] in c ... end becomes ordinary statements: an index walk
// for the built-in array (its length read once), the collection's iterator
// (Iterator, IsDone, Value, Key, Next) for any other class.
bool FUNC_COMPILER::ExpandForIn(kvlREF<kvlAST_STMT> &slot) {
  kvlAST_STMT_FOR_IN *loop = static_cast<kvlAST_STMT_FOR_IN *>(slot.Get());
  const kvlSOURCE_POS pos = loop->position;
  if (!Resolve(loop->collection)) return false;
  const kvlTYPE_INFO collectionType = TypeOf(loop->collection.Get());
  if (collectionType.GetKind() != kvlTYPE_CLASS) {
    kvlDIAGNOSTIC d(rep, 2027, pos);
    d.Arg("type", collectionType.ToString()).Raise();
    return false;
  }
  const int32_t endLine = loop->body ? loop->body->endLine : pos.line;
  auto hidden = [&](const char *format, kvlAST_EXPR *value) {
    const dsSTRID name = dsStrIdFromCStr(dsSTRING::Format(format, pos.name, pos.line).CStr());
    kvlREF<kvlAST_VAR> var = kvlNew<kvlAST_VAR>(pos, name);
    var->role = kvlVAR_HIDDEN;
    var->value = value;
    return kvlNew<kvlAST_STMT_VAR>(pos, var);
  };
  auto ref = [&](const dsSTRID &name) {
    return kvlREF<kvlAST_EXPR>(kvlNew<kvlAST_NAMED>(pos, kvlEXPR_IDENTIFIER, name).Get());
  };
  auto call = [&](kvlREF<kvlAST_EXPR> object, const char *name) {
    kvlREF<kvlAST_NAMED> member = kvlNew<kvlAST_NAMED>(pos, kvlEXPR_MEMBER, dsStrIdFromCStr(name), object);
    return kvlNew<kvlAST_CALL>(pos, kvlEXPR_CALL, kvlREF<kvlAST_EXPR>(member.Get()));
  };
  kvlREF<kvlAST_STMT_BLOCK> outer = kvlNew<kvlAST_STMT_BLOCK>(pos);
  outer->endLine = endLine;
  kvlREF<kvlAST_STMT_BLOCK> body = kvlNew<kvlAST_STMT_BLOCK>(pos);
  body->endLine = endLine;
  kvlREF<kvlAST_STMT_LOOP> walk = kvlNew<kvlAST_STMT_LOOP>(pos, kvlSTMT_LOOP);
  walk->body = body;
  kvlCLASS *cls = collectionType.GetClass();
  const bool isArray = cls && cls->GetSystem() && cls == cls->GetSystem()->GetArrayClass();
  dsSTRID iterName;
  if (isArray) {
    kvlREF<kvlAST_STMT_VAR> array = hidden("$array_<%s (%d)>", loop->collection.Get());
    const dsSTRID arrayName = array->var->name;
    kvlREF<kvlAST_STMT_VAR> length =
        hidden("$iter_length_<%s (%d)>", kvlREF<kvlAST_EXPR>(call(ref(arrayName), "Count").Get()).Get());
    kvlREF<kvlAST_STMT_VAR> index;
    if (loop->key) {
      index = loop->key;
      index->var->value = kvlAST_CONSTANT::Int(pos, 0).Get();
    } else {
      index = hidden("$iter_idx_<%s (%d)>", kvlAST_CONSTANT::Int(pos, 0).Get());
    }
    const dsSTRID indexName = index->var->name;
    walk->cond = kvlMakeBinary(kvlEXPR_LT, pos, ref(indexName).Get(), ref(length->var->name).Get());
    kvlREF<kvlAST_EXPR_LIST> step = kvlNew<kvlAST_EXPR_LIST>(pos, kvlEXPR_ADD_ASSIGN);
    step->AddOperand(ref(indexName).Get());
    step->AddOperand(kvlAST_CONSTANT::Int(pos, 1).Get());
    walk->step = kvlNew<kvlAST_STMT_EXPR>(pos, kvlSTMT_EXPR, kvlREF<kvlAST_EXPR>(step.Get()));
    kvlREF<kvlAST_CALL> get = call(ref(arrayName), "Get");
    get->AddOperand(ref(indexName).Get());
    loop->element->var->value = get.Get();
    body->statements.Add(kvlREF<kvlAST_STMT>(loop->element.Get()));
    outer->statements.Add(kvlREF<kvlAST_STMT>(array.Get()));
    outer->statements.Add(kvlREF<kvlAST_STMT>(length.Get()));
    outer->statements.Add(kvlREF<kvlAST_STMT>(index.Get()));
  } else {
    kvlREF<kvlAST_CALL> iterator = call(loop->collection, "Iterator");
    kvlREF<kvlAST_STMT_VAR> iter = hidden("$iter_<%s (%d)>", iterator.Get());
    iterName = iter->var->name;
    kvlREF<kvlAST_CALL> isDone = call(ref(iterName), "IsDone");
    walk->cond = kvlMakeUnary(kvlEXPR_NOT, pos, isDone.Get());
    kvlREF<kvlAST_CALL> next = call(ref(iterName), "Next");
    walk->step = kvlNew<kvlAST_STMT_EXPR>(pos, kvlSTMT_EXPR, kvlREF<kvlAST_EXPR>(next.Get()));
    kvlREF<kvlAST_CALL> value = call(ref(iterName), "Value");
    loop->element->var->value = value.Get();
    body->statements.Add(kvlREF<kvlAST_STMT>(loop->element.Get()));
    if (loop->key) {
      kvlREF<kvlAST_CALL> key = call(ref(iterName), "Key");
      loop->key->var->value = key.Get();
      body->statements.Add(kvlREF<kvlAST_STMT>(loop->key.Get()));
    }
    outer->statements.Add(kvlREF<kvlAST_STMT>(iter.Get()));
  }
  if (loop->body) body->statements.Add(kvlREF<kvlAST_STMT>(loop->body.Get()));
  outer->statements.Add(kvlREF<kvlAST_STMT>(walk.Get()));
  if (!isArray) {
    // Releases the iterator when the loop ends (a return leaves it to the frame).
    kvlREF<kvlAST_EXPR_LIST> clear = kvlNew<kvlAST_EXPR_LIST>(pos, kvlEXPR_ASSIGN);
    clear->AddOperand(ref(iterName).Get());
    clear->AddOperand(kvlNew<kvlAST_CONSTANT>(pos, kvlCONST_NULL).Get());
    outer->statements.Add(kvlNew<kvlAST_STMT_EXPR>(pos, kvlSTMT_EXPR, kvlREF<kvlAST_EXPR>(clear.Get())));
  }
  slot = outer.Get();
  return true;
}

// ---------------------------------------------------------------------------
// Emission
// ---------------------------------------------------------------------------

bool FUNC_COMPILER::EmitExpr(kvlAST_EXPR *e) {
  const INFO *info = Info(e);
  switch (e->kind) {
    case kvlEXPR_VOID: return true;
    case kvlEXPR_CONSTANT: {
      const kvlAST_CONSTANT *c = static_cast<const kvlAST_CONSTANT *>(e);
      switch (c->tag) {
        case kvlCONST_INT:
          if (c->intValue >= kvlOPERAND_MIN && c->intValue <= kvlOPERAND_MAX) return Op(KVL_OP_PUSH_INT, c->intValue);
          return PushConst(ValueOf(c));
        case kvlCONST_BOOL: return Op(KVL_OP_PUSH_BOOL, c->boolValue ? 1 : 0);
        case kvlCONST_NULL: return Op(KVL_OP_PUSH_NULL);
        default: return PushConst(ValueOf(c));
      }
    }
    case kvlEXPR_LOCAL_VAR: return Op(KVL_OP_PUSH_LOCAL, -(info->index + 1));
    case kvlEXPR_ARGUMENT: return Op(KVL_OP_PUSH_LOCAL, info->index + 1);
    case kvlEXPR_THIS:
    case kvlEXPR_PARENT: return Op(KVL_OP_PUSH_LOCAL, 0);
    case kvlEXPR_GLOBAL: return Op(KVL_OP_PUSH_SELF);
    case kvlEXPR_GLOBAL_OBJECT: {
      kvlVAL name;
      name.SetString(static_cast<kvlAST_NAMED *>(e)->name.CStr());
      return Op(KVL_OP_PUSH_NAMED, builder.AddConstant(name));
    }
    case kvlEXPR_MEMBER: {
      kvlAST_NAMED *m = static_cast<kvlAST_NAMED *>(e);
      kvlVAL name;
      name.SetString(m->name.CStr());
      return EmitExpr(m->object.Get()) && Op(KVL_OP_GET_MEMBER_BY_NAME, builder.AddConstant(name));
    }
    case kvlEXPR_FIELD:
      return EmitExpr(static_cast<kvlAST_NAMED *>(e)->object.Get()) && Op(KVL_OP_GET_MEMBER, info->index);
    case kvlEXPR_METHOD_REF:
      return EmitExpr(static_cast<kvlAST_NAMED *>(e)->object.Get()) && Op(KVL_OP_PUSH_INT, info->index);
    case kvlEXPR_EVENT_REF: return NotYet(e->position, "events used as values");
    case kvlEXPR_CALL: {
      // A call through a dynamic value, found by name at run time.
      kvlAST_CALL *call = static_cast<kvlAST_CALL *>(e);
      kvlAST_NAMED *member = static_cast<kvlAST_NAMED *>(call->callee.Get());
      kvlVAL name;
      name.SetString(member->name.CStr());
      return Op(KVL_OP_RESERVE, 1) && EmitOperandsReversed(call) && EmitExpr(member->object.Get()) &&
             Op(KVL_OP_PUSH_INT, call->OperandCount()) && Op(KVL_OP_CALL_BY_NAME, builder.AddConstant(name));
    }
    case kvlEXPR_METHOD_CALL: {
      kvlAST_CALL *call = static_cast<kvlAST_CALL *>(e);
      bool done = false;
      if (!EmitIntrinsic(call, info, done)) return false;
      if (done) return true;
      if (!Op(KVL_OP_RESERVE, 1) || !EmitOperandsReversed(call) || !EmitExpr(call->callee.Get()) ||
          !Op(KVL_OP_PUSH_INT, call->OperandCount()))
        return false;
      // parent.F(): the parent's implementation, not the object's own.
      if (call->callee->kind == kvlEXPR_PARENT)
        return PushType(KVL_OP_PUSH_CONST, info->tested) && Op(KVL_OP_CALL_CLASS, info->index);
      return Op(KVL_OP_CALL_VIRTUAL, info->index);
    }
    case kvlEXPR_DELEGATE_CALL: {
      kvlAST_CALL *call = static_cast<kvlAST_CALL *>(e);
      return Op(KVL_OP_RESERVE, 1) && EmitOperandsReversed(call) && EmitExpr(call->callee.Get()) &&
             Op(KVL_OP_CALL_DELEGATE, call->OperandCount());
    }
    case kvlEXPR_EVENT_FIRE: {
      kvlAST_CALL *call = static_cast<kvlAST_CALL *>(e);
      kvlVAL index;
      index.SetInt(info->index);
      return Op(KVL_OP_RESERVE, 1) && EmitOperandsReversed(call) && EmitExpr(call->callee.Get()) &&
             Op(KVL_OP_PUSH_INT, call->OperandCount()) && Op(KVL_OP_FIRE_EVENT, builder.AddConstant(index));
    }
    case kvlEXPR_EVENT_SUBSCRIBE: {
      kvlAST_CALL *node = static_cast<kvlAST_CALL *>(e);
      kvlVAL index;
      index.SetInt(info->index);
      return EmitExpr(node->callee.Get()) && EmitExpr(node->Operand(0)) &&
             Op(KVL_OP_EVENT_SUBSCRIBE, builder.AddConstant(index));
    }
    case kvlEXPR_EVENT_ACTION_CALL: {
      kvlAST_CALL *node = static_cast<kvlAST_CALL *>(e);
      kvlVAL index;
      index.SetInt(info->index);
      return EmitOperandsReversed(node) && EmitExpr(node->callee.Get()) &&
             Op(KVL_OP_EVENT_CLEAR, builder.AddConstant(index)) && Op(KVL_OP_PUSH_NULL);
    }
    case kvlEXPR_NEW: {
      kvlAST_TYPED *made = static_cast<kvlAST_TYPED *>(e);
      if (info->type.GetKind() != kvlTYPE_CLASS) return PushType(KVL_OP_PUSH_DEFAULT, info->type);
      return Op(KVL_OP_RESERVE, 1) && EmitOperandsReversed(made) && PushType(KVL_OP_NEW, info->type) &&
             Op(KVL_OP_PUSH_INT, made->OperandCount()) && PushType(KVL_OP_CALL_CONSTRUCTOR, info->type);
    }
    case kvlEXPR_PARENT_CALL: {
      kvlAST_CALL *call = static_cast<kvlAST_CALL *>(e);
      return Op(KVL_OP_RESERVE, 1) && EmitOperandsReversed(call) && Op(KVL_OP_PUSH_LOCAL, 0) &&
             Op(KVL_OP_PUSH_INT, call->OperandCount()) && PushType(KVL_OP_CALL_CONSTRUCTOR, info->tested);
    }
    case kvlEXPR_MAKE_DELEGATE: {
      kvlAST_CALL *node = static_cast<kvlAST_CALL *>(e);
      kvlVAL map;
      map.SetCaptureInfo(info->argumentMap);
      return EmitOperandsReversed(node) && Op(KVL_OP_PUSH_INT, node->OperandCount()) &&
             Op(KVL_OP_PUSH_CONST, builder.AddConstant(map)) && Op(KVL_OP_PUSH_INT, info->paramCount) &&
             Op(KVL_OP_PUSH_INT, info->index) && EmitExpr(node->callee.Get()) &&
             PushType(KVL_OP_MAKE_DELEGATE, info->type);
    }
    case kvlEXPR_TYPE_VALUE: {
      if (info->opClass == 1) return PushType(KVL_OP_PUSH_CONST, info->type);
      kvlDIAGNOSTIC d(rep, 3000, e->position);
      d.Arg("type_name", info->type.ToString()).Raise();
      return false;
    }
    case kvlEXPR_NEG:
    case kvlEXPR_NOT: {
      static const int32_t kNeg[] = {KVL_OP_NEG_INT, KVL_OP_NEG_FLOAT, KVL_OP_NEG};
      static const int32_t kNot[] = {KVL_OP_NOT_BOOL, KVL_OP_NOT};
      kvlAST_EXPR_LIST *op = static_cast<kvlAST_EXPR_LIST *>(e);
      return EmitExpr(op->Operand(0)) && Op(e->kind == kvlEXPR_NEG ? kNeg[info->opClass] : kNot[info->opClass]);
    }
    case kvlEXPR_ADD:
    case kvlEXPR_SUB:
    case kvlEXPR_MUL:
    case kvlEXPR_DIV:
    case kvlEXPR_MOD:
    case kvlEXPR_EQ:
    case kvlEXPR_NE:
    case kvlEXPR_LT:
    case kvlEXPR_GT:
    case kvlEXPR_LE:
    case kvlEXPR_GE: {
      static const int32_t kOps[][4] = {
          {KVL_OP_ADD_INT, KVL_OP_ADD_FLOAT, KVL_OP_ADD_STRING, KVL_OP_ADD},
          {KVL_OP_SUB_INT, KVL_OP_SUB_FLOAT, KVL_OP_SUB, 0},
          {KVL_OP_MUL_INT, KVL_OP_MUL_FLOAT, KVL_OP_MUL, 0},
          {KVL_OP_DIV_INT, KVL_OP_DIV_FLOAT, KVL_OP_DIV, 0},
          {KVL_OP_MOD_INT, KVL_OP_MOD_FLOAT, KVL_OP_MOD, 0},
      };
      static const int32_t kCompare[] = {KVL_OP_COMPARE_INT, KVL_OP_COMPARE_FLOAT, KVL_OP_COMPARE_STRING,
                                         KVL_OP_COMPARE};
      kvlAST_EXPR_LIST *op = static_cast<kvlAST_EXPR_LIST *>(e);
      if (!EmitExpr(op->Operand(0)) || !EmitExpr(op->Operand(1))) return false;
      if (e->kind <= kvlEXPR_MOD) return Op(kOps[e->kind - kvlEXPR_ADD][info->opClass]);
      if (e->kind <= kvlEXPR_NE) return Op(KVL_OP_EQUALS, e->kind - 36);
      return Op(kCompare[info->opClass], e->kind - 36);
    }
    case kvlEXPR_OR:
    case kvlEXPR_AND: {
      kvlAST_EXPR_LIST *op = static_cast<kvlAST_EXPR_LIST *>(e);
      if (!EmitExpr(op->Operand(0))) return false;
      const int32_t end = builder.NewLabel();
      for (int32_t i = 1; i < op->OperandCount(); ++i)
        if (!Jump(e->kind == kvlEXPR_OR ? KVL_OP_JUMP_IF_TRUE_KEEP : KVL_OP_JUMP_IF_FALSE_KEEP, end) ||
            !Op(KVL_OP_POP) || !EmitExpr(op->Operand(i)))
          return false;
      builder.BindLabel(end);
      return true;
    }
    case kvlEXPR_CONDITIONAL: {
      kvlAST_CONDITIONAL *c = static_cast<kvlAST_CONDITIONAL *>(e);
      const int32_t otherwise = builder.NewLabel();
      if (!EmitExpr(c->cond.Get()) || !Jump(KVL_OP_JUMP_IF_FALSE_POP, otherwise) || !EmitExpr(c->ifTrue.Get()))
        return false;
      const int32_t end = builder.NewLabel();
      if (!Jump(KVL_OP_JUMP, end)) return false;
      builder.BindLabel(otherwise);
      if (!EmitExpr(c->ifFalse.Get())) return false;
      builder.BindLabel(end);
      return true;
    }
    case kvlEXPR_CONVERT:
      return EmitExpr(static_cast<kvlAST_TYPED *>(e)->Operand(0)) && PushType(KVL_OP_CONVERT, info->type);
    case kvlEXPR_AS:
      return EmitExpr(static_cast<kvlAST_TYPED *>(e)->Operand(0)) && PushType(KVL_OP_CAST_OR_NULL, info->type);
    case kvlEXPR_TYPE_TEST:
      return EmitExpr(static_cast<kvlAST_TYPED *>(e)->Operand(0)) &&
             PushType(KVL_OP_INSTANCE_OF, info->tested);
    case kvlEXPR_ASSIGN: {
      kvlAST_EXPR_LIST *assign = static_cast<kvlAST_EXPR_LIST *>(e);
      kvlAST_EXPR *target = assign->Operand(0);
      if (!EmitExpr(assign->Operand(1))) return false;
      if (target->kind == kvlEXPR_LOCAL_VAR) return Op(KVL_OP_STORE_LOCAL, -(Info(target)->index + 1));
      if (!EmitExpr(static_cast<kvlAST_NAMED *>(target)->object.Get())) return false;
      if (target->kind == kvlEXPR_FIELD) return Op(KVL_OP_SET_MEMBER, Info(target)->index);
      kvlVAL name;
      name.SetString(static_cast<kvlAST_NAMED *>(target)->name.CStr());
      return Op(KVL_OP_SET_MEMBER_BY_NAME, builder.AddConstant(name));
    }
    default: return NotYet(e->position, "expressions of this kind");
  }
}

// The members of the built-in array and dictionary with instructions of
// their own: no result slot and no count, the object last.
bool FUNC_COMPILER::EmitIntrinsic(kvlAST_CALL *call, const INFO *info, bool &done) {
  done = false;
  kvlCLASS *cls = info->tested.GetKind() == kvlTYPE_CLASS ? info->tested.GetClass() : nullptr;
  kvlSYSTEM *home = cls ? cls->GetSystem() : nullptr;
  if (!home) return true;
  const kvlBUILTIN_INDICES &known = kvlBuiltinIndices();
  const int32_t m = info->index;
  int32_t opcode = 0, args = 0;
  if (cls == home->GetArrayClass()) {
    if (m == known.arrayGet) opcode = KVL_OP_ARRAY_GET, args = 1;
    else if (m == known.arraySet) opcode = KVL_OP_ARRAY_SET, args = 2;
    else if (m == known.arrayCount) opcode = KVL_OP_ARRAY_SIZE, args = 0;
    else if (m == known.arrayAdd || m == known.arrayPushBack) opcode = KVL_OP_ARRAY_PUSH, args = 1;
    else if (m == known.arrayPopBack) opcode = KVL_OP_ARRAY_POP, args = 0;
  } else if (cls == home->GetBuiltinClass(kvlSYSTEM::BUILTIN_DICT)) {
    if (m == known.dictGet) opcode = KVL_OP_DICT_GET, args = 1;
    else if (m == known.dictSet) opcode = KVL_OP_DICT_SET, args = 2;
    else if (m == known.dictAdd) opcode = KVL_OP_DICT_ADD, args = 2;
    else if (m == known.dictTryGet) opcode = KVL_OP_DICT_GET_OR_DEFAULT, args = 2;
  }
  if (!opcode || call->OperandCount() != args) return true;
  done = true;
  return EmitOperandsReversed(call) && EmitExpr(call->callee.Get()) && Op(opcode);
}

bool FUNC_COMPILER::EmitStmt(kvlAST_STMT *s) {
  line = s->position.line;
  const int32_t argCount = argNames.Length();
  const bool debug = ctx.GetOptions().debugInfo;
  if (debug && s->Kind() != kvlSTMT_BLOCK) {
    const bool empty =
        s->Kind() == kvlSTMT_EXPR && static_cast<kvlAST_STMT_EXPR *>(s)->expr->kind == kvlEXPR_VOID;
    if (!empty) builder.RecordLine(line);
  }
  switch (s->Kind()) {
    case kvlSTMT_BLOCK: {
      const int32_t scopeAt = emitScope;
      for (kvlREF<kvlAST_STMT> &child : static_cast<kvlAST_STMT_BLOCK *>(s)->statements)
        if (!EmitStmt(child.Get())) return false;
      if (emitScope > scopeAt) {
        emitScope = scopeAt;
        for (kvlDEBUG_LOCAL &l : builder.debugLocals)
          if (-(l.offset + 1) >= scopeAt && l.end < 0) l.end = builder.Position();
      }
      return true;
    }
    case kvlSTMT_VAR: {
      kvlAST_VAR *var = static_cast<kvlAST_STMT_VAR *>(s)->var.Get();
      if (var->value) {
        if (!EmitExpr(var->value.Get())) return false;
      } else {
        const kvlTYPE_INFO *type = nullptr;
        for (const LOCAL &l : locals)
          if (l.var.Get() == var) type = &l.type;
        if (!type || !PushType(KVL_OP_PUSH_DEFAULT, *type)) return false;
      }
      if (!Op(KVL_OP_STORE_LOCAL, -(var->index + 1)) || !Op(KVL_OP_POP)) return false;
      ++emitScope;
      if (debug && !(var->role & kvlVAR_HIDDEN))
        builder.debugLocals.Add(kvlDEBUG_LOCAL{var->name, -(var->index + 1), builder.Position(), -1});
      return true;
    }
    case kvlSTMT_EXPR: {
      kvlAST_EXPR *e = static_cast<kvlAST_STMT_EXPR *>(s)->expr.Get();
      if (e->kind == kvlEXPR_VOID) return true;
      return EmitExpr(e) && Op(KVL_OP_POP);
    }
    case kvlSTMT_RETURN: {
      kvlAST_EXPR *value = static_cast<kvlAST_STMT_EXPR *>(s)->expr.Get();
      if (!value) return Op(KVL_OP_RETURN, argCount + 1);
      return EmitExpr(value) && Op(KVL_OP_RETURN_VALUE, argCount + 1);
    }
    case kvlSTMT_IF: {
      kvlAST_STMT_IF *is = static_cast<kvlAST_STMT_IF *>(s);
      const int32_t otherwise = builder.NewLabel();
      if (!EmitExpr(is->cond.Get()) || !Jump(KVL_OP_JUMP_IF_FALSE_POP, otherwise) ||
          !EmitStmt(is->thenBlock.Get()))
        return false;
      if (!is->elseBlock) {
        builder.BindLabel(otherwise);
        return true;
      }
      const int32_t end = builder.NewLabel();
      line = is->position.line;
      if (!Jump(KVL_OP_JUMP, end)) return false;
      builder.BindLabel(otherwise);
      if (!EmitStmt(is->elseBlock.Get())) return false;
      builder.BindLabel(end);
      return true;
    }
    case kvlSTMT_WHILE:
    case kvlSTMT_LOOP: {
      kvlAST_STMT_LOOP *loop = static_cast<kvlAST_STMT_LOOP *>(s);
      const int32_t exit = builder.NewLabel();
      const int32_t step = s->Kind() == kvlSTMT_LOOP ? builder.NewLabel() : -1;
      const int32_t top = builder.NewLabel();
      builder.PushBreakLabel(exit);
      builder.PushContinueLabel(step >= 0 ? step : top);
      builder.BindLabel(top);
      bool ok = EmitExpr(loop->cond.Get()) && Jump(KVL_OP_JUMP_IF_FALSE_POP, exit) && EmitStmt(loop->body.Get());
      if (ok && step >= 0) {
        builder.BindLabel(step);
        if (loop->step) ok = EmitStmt(loop->step.Get());
      }
      line = s->position.line;
      ok = ok && Jump(KVL_OP_JUMP, top);
      builder.BindLabel(exit);
      builder.PopBreakLabel();
      builder.PopContinueLabel();
      return ok;
    }
    case kvlSTMT_REPEAT: {
      kvlAST_STMT_LOOP *loop = static_cast<kvlAST_STMT_LOOP *>(s);
      const int32_t exit = builder.NewLabel(), top = builder.NewLabel(), cond = builder.NewLabel();
      builder.PushBreakLabel(exit);
      builder.PushContinueLabel(cond);
      builder.BindLabel(top);
      bool ok = EmitStmt(loop->body.Get());
      builder.BindLabel(cond);
      line = loop->cond ? loop->cond->position.line : s->position.line;
      ok = ok && EmitExpr(loop->cond.Get()) && Jump(KVL_OP_JUMP_IF_TRUE_POP, exit) && Jump(KVL_OP_JUMP, top);
      builder.BindLabel(exit);
      builder.PopBreakLabel();
      builder.PopContinueLabel();
      return ok;
    }
    case kvlSTMT_BREAK:
    case kvlSTMT_CONTINUE: {
      const bool isBreak = s->Kind() == kvlSTMT_BREAK;
      const int32_t label = isBreak ? builder.BreakLabel() : builder.ContinueLabel();
      if (label < 0) {
        kvlDIAGNOSTIC(rep, isBreak ? 2080 : 2081, fn.position).Raise();
        return false;
      }
      return Jump(KVL_OP_JUMP, label);
    }
    default: return NotYet(s->position, "statements of this kind");
  }
}

bool FUNC_COMPILER::Evaluate(kvlREF<kvlAST_EXPR> &slot, const kvlTYPE_INFO &dest, kvlVAL &out) {
  if (!Resolve(slot) || !ImplicitConvert(dest, slot)) return false;
  if (!IsConst(slot.Get())) {
    kvlDIAGNOSTIC(rep, 1013, slot->position).Raise();
    return false;
  }
  out = ValueOf(static_cast<kvlAST_CONSTANT *>(slot.Get()));
  return true;
}

bool FUNC_COMPILER::EvaluateAny(kvlREF<kvlAST_EXPR> &slot, kvlVAL &out, kvlTYPE_INFO *outType) {
  if (!Resolve(slot)) return false;
  if (!IsConst(slot.Get())) {
    kvlDIAGNOSTIC(rep, 1013, slot->position).Raise();
    return false;
  }
  out = ValueOf(static_cast<kvlAST_CONSTANT *>(slot.Get()));
  if (outType) *outType = TypeOf(slot.Get());
  return true;
}

bool FUNC_COMPILER::Compile(int32_t &outLocalCount) {
  if (fn.signature) {
    for (kvlREF<kvlAST_VAR> &arg : fn.signature->args) {
      kvlTYPE_INFO t;
      if (!ResolveType(arg->type.Get(), t, true)) return false;
      t.Resolve(sys);
      argNames.Add(arg->name);
      argTypes.Add(t);
    }
    if (fn.signature->returnType) {
      if (!ResolveType(fn.signature->returnType.Get(), returnType, true)) return false;
      returnType.Resolve(sys);
    } else {
      returnType.InitVoid();
    }
  } else {
    returnType.InitVoid();
  }
  // A [debug] or [profile] function above its configuration: no body, the
  // default of its return type.
  if (kvlFunctionLevel(fn) < ctx.GetOptions().configurationMode) {
    line = fn.position.line;
    if (returnType.GetKind() == kvlTYPE_VOID) return Op(KVL_OP_RETURN, argNames.Length() + 1) && builder.FinishCode();
    return PushType(KVL_OP_PUSH_DEFAULT, returnType) && Op(KVL_OP_RETURN_VALUE, argNames.Length() + 1) &&
           builder.FinishCode();
  }
  kvlREF<kvlAST_STMT_BLOCK> body = fn.body;
  if (!body) body = kvlNew<kvlAST_STMT_BLOCK>(fn.position);
  if (!CheckBlock(body.Get())) return false;
  if (initialValues) {
    // Compile-time values assigned to this class's variables become initial
    // values; whatever needs code stays.
    kvlREF_ARRAY<kvlAST_STMT> kept;
    for (kvlREF<kvlAST_STMT> &stmt : body->statements) {
      kvlAST_EXPR *e = stmt->Kind() == kvlSTMT_EXPR ? static_cast<kvlAST_STMT_EXPR *>(stmt.Get())->expr.Get() : nullptr;
      kvlAST_EXPR_LIST *assign = e && e->kind == kvlEXPR_ASSIGN ? static_cast<kvlAST_EXPR_LIST *>(e) : nullptr;
      if (assign && assign->Operand(0)->kind == kvlEXPR_FIELD && IsConst(assign->Operand(1))) {
        const int32_t index = Info(assign->Operand(0))->index;
        int32_t at = 0;
        while (at < initialValues->Length() && (*initialValues)[at].memberIndex < index) ++at;
        if (at == initialValues->Length() || (*initialValues)[at].memberIndex != index)
          initialValues->Insert(at, kvlINITIAL_VALUE{index, ValueOf(static_cast<kvlAST_CONSTANT *>(assign->Operand(1)))});
        continue;
      }
      if (e && e->kind == kvlEXPR_VOID) continue;
      kept.Add(stmt);
    }
    body->statements = kept;
    emptyAfterSplit = kept.Length() == 0;
    if (emptyAfterSplit) return true;
  }
  const bool returns = (body->flags & kReturns) != 0;
  if (!returns && returnType.GetKind() != kvlTYPE_VOID) {
    kvlDIAGNOSTIC d(rep, 2020, fn.position);
    d.Arg("func_name", fn.name.CStr()).Arg("type_name", returnType.ToString()).Raise();
    return false;
  }
  line = fn.position.line;
  if (peakLocals > 0 && !Op(KVL_OP_RESERVE, peakLocals)) return false;
  if (!EmitStmt(body.Get())) return false;
  if (!returns) {
    line = fn.endLine;
    if (!Op(KVL_OP_RETURN, argNames.Length() + 1)) return false;
  }
  outLocalCount = peakLocals;
  if (!builder.FinishCode()) return false;
  if (peakLocals == 0 && builder.words.Length() > 0 && kvlInstrOpcode(builder.words[0]) == KVL_OP_RESERVE) {
    // A reserve in the first word declares the frame's locals to whoever
    // loads the code; a call's result slot there must not read as one, so
    // the function states its zero locals first.
    builder.words.Insert(0, kvlInstrMake(KVL_OP_RESERVE, 0));
    builder.lines.Insert(0, fn.position.line);
    for (int32_t i = 1; i < builder.words.Length(); ++i) {
      const kvlINSTRUCTION_WORD w = builder.words[i];
      if (kvlOpcodeIsJump(kvlInstrOpcode(w)))
        builder.words[i] = kvlInstrMake(kvlInstrOpcode(w), kvlInstrOperand(w) + 1);
    }
    for (kvlDEBUG_LINE &l : builder.debugLines) ++l.index;
    for (kvlDEBUG_LOCAL &l : builder.debugLocals) {
      ++l.first;
      if (l.end >= 0) ++l.end;
    }
  }
  return true;
}

}  // namespace

bool kvlCompileFunctionBody(kvlCOMPILE_CONTEXT &compiler, kvlAST_FUNCTION &function, kvlCLASS *owner,
                            kvlFUNC_BUILDER &builder, int32_t &outLocalCount, kvlMODULE_IMAGE *image,
                            dsARRAY<kvlINITIAL_VALUE> *initialValues, bool *outEmpty) {
  outLocalCount = 0;
  FUNC_COMPILER pass(compiler, function, owner, builder);
  pass.image = image;
  pass.initialValues = initialValues;
  const bool ok = pass.Compile(outLocalCount) && !compiler.Reporter()->Failed();
  if (outEmpty) *outEmpty = pass.emptyAfterSplit;
  return ok;
}

bool kvlEvaluateCompileTimeValue(kvlCOMPILE_CONTEXT &compiler, kvlCLASS *owner, kvlREF<kvlAST_EXPR> &slot,
                                  kvlVAL &out, kvlTYPE_INFO *outType) {
  kvlAST_FUNCTION scope(slot->position, dsStrIdFromCStr("__attribute"), dsSTRID(), nullptr);
  kvlFUNC_BUILDER unused;
  FUNC_COMPILER pass(compiler, scope, owner, unused);
  return pass.EvaluateAny(slot, out, outType) && !compiler.Reporter()->Failed();
}

bool kvlEvaluateConstant(kvlCOMPILE_CONTEXT &compiler, kvlCLASS *owner, kvlREF<kvlAST_EXPR> &slot,
                         const kvlTYPE_INFO &dest, kvlVAL &out) {
  kvlAST_FUNCTION scope(slot->position, dsStrIdFromCStr("__const"), dsSTRID(), nullptr);
  kvlFUNC_BUILDER unused;
  FUNC_COMPILER pass(compiler, scope, owner, unused);
  return pass.Evaluate(slot, dest, out) && !compiler.Reporter()->Failed();
}
