// S-expression dumps of the syntax tree.
#include "kvl/compiler/ast/kvlc_ast_dump.h"

namespace {

const char *OperatorText(int32_t kind) {
  switch (kind) {
    case kvlEXPR_ADD_ASSIGN: return "+=";
    case kvlEXPR_SUB_ASSIGN: return "-=";
    case kvlEXPR_MUL_ASSIGN: return "*=";
    case kvlEXPR_DIV_ASSIGN: return "/=";
    case kvlEXPR_MOD_ASSIGN: return "%=";
    case kvlEXPR_ADD: return "+";
    case kvlEXPR_SUB: return "-";
    case kvlEXPR_MUL: return "*";
    case kvlEXPR_DIV: return "/";
    case kvlEXPR_MOD: return "%";
    case kvlEXPR_OR: return "or";
    case kvlEXPR_AND: return "and";
    case kvlEXPR_EQ: return "==";
    case kvlEXPR_NE: return "!=";
    case kvlEXPR_LT: return "<";
    case kvlEXPR_GT: return ">";
    case kvlEXPR_LE: return "<=";
    case kvlEXPR_GE: return ">=";
    case kvlEXPR_ASSIGN: return "=";
    case kvlEXPR_NEG: return "neg";
    case kvlEXPR_NOT: return "not";
    case kvlEXPR_PARENT_CALL: return "parent-call";
    default: return nullptr;
  }
}

void Operands(dsSTRING &out, const kvlAST_EXPR_LIST &list) {
  for (int32_t i = 0; i < list.OperandCount(); ++i) {
    out += " ";
    out += kvlAstDumpExpr(list.Operand(i));
  }
}

void Var(dsSTRING &out, const kvlAST_VAR &v) {
  out += v.name.CStr();
  if (v.type) {
    out += ":";
    out += kvlAstDumpType(v.type.Get());
  }
  if (v.value) {
    out += "=";
    out += kvlAstDumpExpr(v.value.Get());
  }
}

void Attributes(dsSTRING &out, const kvlAST_DECL &decl) {
  for (const kvlREF<kvlAST_ATTRIBUTE> &a : decl.attributes) {
    out += "[";
    out += a->name.CStr();
    if (!a->args.IsEmpty()) {
      out += "(";
      for (int32_t i = 0; i < a->args.Length(); ++i) {
        if (i) out += ",";
        out += kvlAstDumpExpr(a->args[i].Get());
      }
      out += ")";
    }
    out += "]";
  }
}

void Signature(dsSTRING &out, const kvlAST_SIGNATURE *sig) {
  if (!sig) return;
  if (sig->genericParam.IsSet()) {
    out += "<";
    out += sig->genericParam.CStr();
    out += ">";
  }
  out += "(";
  for (int32_t i = 0; i < sig->args.Length(); ++i) {
    if (i) out += ", ";
    Attributes(out, *sig->args[i]);
    Var(out, *sig->args[i]);
  }
  out += "):";
  out += kvlAstDumpType(sig->returnType.Get());
}

void Function(dsSTRING &out, const kvlAST_FUNCTION &fn, const char *indent) {
  static const char *const kWords[] = {"func", "native func", "override", "native override", "handle", "event"};
  out += indent;
  Attributes(out, fn);
  out += fn.funcKind >= 0 && fn.funcKind <= 5 ? kWords[fn.funcKind] : "?";
  out += " ";
  out += fn.name.CStr();
  Signature(out, fn.signature.Get());
  if (fn.body) {
    out += " ";
    out += kvlAstDumpStmt(fn.body.Get());
  }
  out += "\n";
}

void ClassMembers(dsSTRING &out, const kvlAST_CLASS &c, const char *indent) {
  for (const kvlREF<kvlCONST_LIST> &g : c.constGroups) {
    out += indent;
    out += "enum {";
    for (int32_t i = 0; i < g->constants.Length(); ++i) {
      out += i ? ", " : "";
      Attributes(out, *g->constants[i]);
      Var(out, *g->constants[i]);
    }
    out += "}\n";
  }
  for (const kvlREF<kvlAST_VAR> &k : c.constants) {
    out += indent;
    Attributes(out, *k);
    out += "const ";
    Var(out, *k);
    out += "\n";
  }
  for (const kvlREF<kvlAST_VAR> &v : c.variables) {
    if (v->role & kvlVAR_HIDDEN) continue;
    out += indent;
    Attributes(out, *v);
    out += (v->flags & kvlVAR_NATIVE) ? "native var " : "var ";
    Var(out, *v);
    out += "\n";
  }
  for (const kvlREF<kvlAST_FUNCTION> &f : c.functions) Function(out, *f, indent);
  for (const kvlREF<kvlAST_FUNCTION> &f : c.events) Function(out, *f, indent);
  for (const kvlREF<kvlAST_FUNCTION> &f : c.handlers) Function(out, *f, indent);
}

}  // namespace

dsSTRING kvlAstDumpType(const kvlAST_TYPE *type) {
  if (!type) return dsSTRING("-");
  dsSTRING out(type->name.CStr());
  if (type->generic) {
    out += "<";
    out += kvlAstDumpType(type->generic.Get());
    out += ">";
  }
  return out;
}

dsSTRING kvlAstDumpExpr(const kvlAST_EXPR *e) {
  if (!e) return dsSTRING("-");
  dsSTRING out;
  switch (e->kind) {
    case kvlEXPR_CONSTANT: {
      const auto &c = static_cast<const kvlAST_CONSTANT &>(*e);
      switch (c.tag) {
        case kvlCONST_INT: return dsSTRING::Format("%d", int(c.intValue));
        case kvlCONST_FLOAT: return dsSTRING::Format("%gf", double(c.floatValue));
        case kvlCONST_BOOL: return dsSTRING(c.boolValue ? "true" : "false");
        case kvlCONST_STRING: return dsSTRING::Format("\"%s\"", c.stringValue.CStr());
        default: return dsSTRING("null");
      }
    }
    case kvlEXPR_IDENTIFIER: return dsSTRING(static_cast<const kvlAST_NAMED &>(*e).name.CStr());
    case kvlEXPR_GLOBAL_OBJECT:
      return dsSTRING::Format("$%s", static_cast<const kvlAST_NAMED &>(*e).name.CStr());
    case kvlEXPR_THIS: return dsSTRING("this");
    case kvlEXPR_PARENT: return dsSTRING("parent");
    case kvlEXPR_MEMBER: {
      const auto &m = static_cast<const kvlAST_NAMED &>(*e);
      return dsSTRING::Format("(. %s %s)", kvlAstDumpExpr(m.object.Get()).CStr(), m.name.CStr());
    }
    case kvlEXPR_CALL:
    case kvlEXPR_INDEX: {
      const auto &c = static_cast<const kvlAST_CALL &>(*e);
      out = e->kind == kvlEXPR_CALL ? "(call " : "(index ";
      out += kvlAstDumpExpr(c.callee.Get());
      Operands(out, c);
      out += ")";
      return out;
    }
    case kvlEXPR_CONVERT:
    case kvlEXPR_TYPE_TEST:
    case kvlEXPR_AS:
    case kvlEXPR_NEW: {
      const auto &t = static_cast<const kvlAST_TYPED &>(*e);
      static const char *const kWords[] = {"convert", "is", "as", "new"};
      out = "(";
      out += kWords[e->kind - kvlEXPR_CONVERT];
      out += " ";
      out += kvlAstDumpType(t.type.Get());
      Operands(out, t);
      out += ")";
      return out;
    }
    case kvlEXPR_SPECIALIZE: {
      const auto &sp = static_cast<const kvlAST_SPECIALIZE &>(*e);
      return dsSTRING::Format("(specialize %s %s)", kvlAstDumpExpr(sp.expr.Get()).CStr(),
                              kvlAstDumpType(sp.type.Get()).CStr());
    }
    case kvlEXPR_LAMBDA: {
      const auto &l = static_cast<const kvlAST_LAMBDA &>(*e);
      out = "(lambda (";
      for (int32_t i = 0; i < l.params.Length(); ++i) {
        if (i) out += " ";
        out += l.params[i].CStr();
      }
      out += ") ";
      out += kvlAstDumpExpr(l.body.Get());
      out += ")";
      return out;
    }
    case kvlEXPR_CONDITIONAL: {
      const auto &c = static_cast<const kvlAST_CONDITIONAL &>(*e);
      return dsSTRING::Format("(if %s %s %s)", kvlAstDumpExpr(c.cond.Get()).CStr(),
                              kvlAstDumpExpr(c.ifTrue.Get()).CStr(), kvlAstDumpExpr(c.ifFalse.Get()).CStr());
    }
    default: break;
  }
  if (const char *op = OperatorText(e->kind)) {
    out = "(";
    out += op;
    Operands(out, static_cast<const kvlAST_EXPR_LIST &>(*e));
    out += ")";
    return out;
  }
  return dsSTRING::Format("(kind %d)", int(e->kind));
}

dsSTRING kvlAstDumpStmt(const kvlAST_STMT *st) {
  if (!st) return dsSTRING("-");
  dsSTRING out;
  switch (st->Kind()) {
    case kvlSTMT_BLOCK: {
      out = "(block";
      for (const kvlREF<kvlAST_STMT> &c : static_cast<const kvlAST_STMT_BLOCK &>(*st).statements) {
        out += " ";
        out += kvlAstDumpStmt(c.Get());
      }
      out += ")";
      return out;
    }
    case kvlSTMT_VAR:
      out = "(var ";
      Var(out, *static_cast<const kvlAST_STMT_VAR &>(*st).var);
      out += ")";
      return out;
    case kvlSTMT_CONST: {
      const auto &c = static_cast<const kvlAST_STMT_CONST &>(*st);
      return dsSTRING::Format("(const %s %s)", c.name.CStr(), kvlAstDumpExpr(c.value.Get()).CStr());
    }
    case kvlSTMT_EXPR: return kvlAstDumpExpr(static_cast<const kvlAST_STMT_EXPR &>(*st).expr.Get());
    case kvlSTMT_RETURN: {
      const auto &r = static_cast<const kvlAST_STMT_EXPR &>(*st);
      return r.expr ? dsSTRING::Format("(return %s)", kvlAstDumpExpr(r.expr.Get()).CStr()) : dsSTRING("(return)");
    }
    case kvlSTMT_ASSERT: {
      const auto &a = static_cast<const kvlAST_STMT_EXPR &>(*st);
      out = "(assert ";
      out += kvlAstDumpExpr(a.expr.Get());
      if (a.message) {
        out += " ";
        out += kvlAstDumpExpr(a.message.Get());
      }
      out += ")";
      return out;
    }
    case kvlSTMT_IF: {
      const auto &i = static_cast<const kvlAST_STMT_IF &>(*st);
      out = dsSTRING::Format("(if %s %s", kvlAstDumpExpr(i.cond.Get()).CStr(), kvlAstDumpStmt(i.thenBlock.Get()).CStr());
      if (i.elseBlock) {
        out += " ";
        out += kvlAstDumpStmt(i.elseBlock.Get());
      }
      out += ")";
      return out;
    }
    case kvlSTMT_LOOP: {
      const auto &l = static_cast<const kvlAST_STMT_LOOP &>(*st);
      return dsSTRING::Format("(loop %s %s %s)", kvlAstDumpExpr(l.cond.Get()).CStr(), kvlAstDumpStmt(l.step.Get()).CStr(),
                              kvlAstDumpStmt(l.body.Get()).CStr());
    }
    case kvlSTMT_WHILE:
    case kvlSTMT_REPEAT: {
      const auto &l = static_cast<const kvlAST_STMT_LOOP &>(*st);
      return dsSTRING::Format("(%s %s %s)", st->Kind() == kvlSTMT_WHILE ? "while" : "repeat",
                              kvlAstDumpExpr(l.cond.Get()).CStr(), kvlAstDumpStmt(l.body.Get()).CStr());
    }
    case kvlSTMT_FOR_IN: {
      const auto &f = static_cast<const kvlAST_STMT_FOR_IN &>(*st);
      out = "(for-in ";
      out += f.element->var->name.CStr();
      if (f.key) {
        out += " ";
        out += f.key->var->name.CStr();
      }
      out += " ";
      out += kvlAstDumpExpr(f.collection.Get());
      out += " ";
      out += kvlAstDumpStmt(f.body.Get());
      out += ")";
      return out;
    }
    case kvlSTMT_CONTINUE: return dsSTRING("(continue)");
    case kvlSTMT_BREAK: return dsSTRING("(break)");
    default: return dsSTRING("(?)");
  }
}

dsSTRING kvlAstDumpModule(const kvlAST_MODULE &m) {
  dsSTRING out;
  for (const kvlREF<kvlAST_DELEGATE> &d : m.delegates)
    out += dsSTRING::Format("delegate %s %s\n", d->name.CStr(), d->signatureText.CStr());
  for (const kvlREF<kvlAST_GLOBAL> &g : m.globals) {
    Attributes(out, *g);
    out += dsSTRING::Format("global $%s : %s\n", g->name.CStr(), g->typeName.CStr());
  }
  for (const kvlREF<kvlAST_CLASS> &e : m.enums) {
    Attributes(out, *e);
    out += dsSTRING::Format("enum %s\n", e->name.CStr());
    ClassMembers(out, *e, "  ");
  }
  for (const kvlREF<kvlAST_CLASS> &c : m.classes) {
    Attributes(out, *c);
    out += dsSTRING::Format("class %s", c->name.CStr());
    if (c->parentName.IsSet()) out += dsSTRING::Format(" : %s", c->parentName.CStr());
    out += dsSTRING::Format(" flags=0x%x\n", unsigned(c->flags));
    ClassMembers(out, *c, "  ");
  }
  ClassMembers(out, *m.root, "");
  return out;
}
