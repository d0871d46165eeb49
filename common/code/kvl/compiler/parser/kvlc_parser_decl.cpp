// The parse entry, the module level and the class level: imports, classes,
// enums, global objects, delegates, functions, events, handlers, overrides,
// native members, constants, member variables, attributes, signatures and
// type expressions.
#include "kvl/compiler/parser/kvlc_parser_impl.h"

#include <cstring>

bool kvlParseModule(kvlPARSER &parser, kvlTOKEN_STREAM &stream) {
  parser.stream = &stream;
  kvlDIAG_REPORTER &reporter = parser.context.reporter;
  reporter.ClearFailure();
  stream.reporter = &reporter;
  if (!kvlTokenize(stream)) return false;
  parser.scope = parser.module->root;
  kvlPARSE_RUN run(parser);
  const bool ok = run.ParseModuleLevel() && !reporter.Failed();
  parser.scope = parser.module->root;
  return ok;
}

// Helpers

bool kvlPARSE_RUN::UnexpectedAt(const kvlTOKEN &token, kvlSOURCE_POS pos, const char *context) {
  kvlDIAGNOSTIC(r, 500, pos).Arg("token_description", token.Describe()).Arg("context", context).Raise();
  return false;
}

bool kvlPARSE_RUN::Unexpected(const char *context) { return UnexpectedAt(Cur(), CurPos(), context); }

bool kvlPARSE_RUN::TooDeep() {
  return UnexpectedAt(Cur(), CurPos(), "blocks, expressions or types nested too deeply");
}

bool kvlPARSE_RUN::UnappliedAttribute() {
  kvlDIAGNOSTIC(r, 1100, m_pending[0]->position).Arg("attr_name", m_pending[0]->name.CStr()).Raise();
  return false;
}

bool kvlPARSE_RUN::CantApplyAttribute(const char *what) {
  kvlDIAGNOSTIC(r, 1101, m_pending[0]->position)
      .Arg("attr_name", m_pending[0]->name.CStr())
      .Arg("context", what)
      .Raise();
  return false;
}

bool kvlPARSE_RUN::Name(dsSTRID &name, kvlSOURCE_POS &pos) {
  if (!s.Expect(kvlTOK_IDENTIFIER)) return false;
  name = dsStrIdFromRef(Cur().text.GetRef());
  pos = CurPos();
  return Advance();
}

// Module level

bool kvlPARSE_RUN::ParseModuleLevel() {
  for (;;) {
    if (Failed()) return false;
    switch (Kind()) {
      case kvlTOK_EOF:
        if (!m_pending.IsEmpty()) return UnappliedAttribute();
        return true;
      case kvlTOK_EOL:
        if (!Advance()) return false;
        break;
      case kvlTOK_FUNC:
        if (!ParseFunction(kvlFUNC_SCRIPT, true)) return false;
        break;
      case kvlTOK_VAR:
        if (!ParseGlobal()) return false;
        break;
      case kvlTOK_ENUM:
        if (!ParseModuleEnum()) return false;
        break;
      case kvlTOK_CLASS: {
        kvlREF<kvlAST_CLASS> cls;
        if (!ParseClass(cls)) return false;
        break;
      }
      case kvlTOK_NATIVE:
        if (!Advance()) return false;
        if (Kind() == kvlTOK_CLASS) {
          kvlREF<kvlAST_CLASS> cls;
          if (!ParseClass(cls)) return false;
          cls->flags |= kvlAST_CLASS_NATIVE;
        } else if (Kind() == kvlTOK_FUNC) {
          if (!ParseFunction(kvlFUNC_NATIVE, true)) return false;
        } else {
          return Unexpected("expected class or func definition");
        }
        break;
      case kvlTOK_ABSTRACT: {
        if (!Advance()) return false;
        if (Kind() != kvlTOK_CLASS) return Unexpected("expected class definition");
        kvlREF<kvlAST_CLASS> cls;
        if (!ParseClass(cls)) return false;
        cls->flags |= kvlAST_CLASS_ABSTRACT;
        break;
      }
      case kvlTOK_PROPERTY: {
        kvlREF<kvlAST_CLASS> cls;
        if (!ParseClass(cls)) return false;
        cls->flags |= kvlAST_CLASS_NATIVE;
        if (kvlDIAGNOSTIC(r, 2603, cls->position).Report()) return false;
        break;
      }
      case kvlTOK_DELEGATE:
        if (!m_pending.IsEmpty()) return UnappliedAttribute();
        if (!ParseDelegate()) return false;
        break;
      case kvlTOK_IMPORT:
        if (!m_pending.IsEmpty()) return UnappliedAttribute();
        if (!ParseImport()) return false;
        break;
      case kvlTOK_LBRACKET:
        if (!ParseAttributes(m_pending)) return false;
        break;
      default:
        return Unexpected("expected class, func or global var declaration");
    }
  }
}

static bool IsNameToken(int32_t kind) { return kind >= kvlTOK_END && kind <= kvlTOK_IDENTIFIER; }

// The keyword (`class`, `property` or `enum`) and the name of a new type of
// the module, which no class or enum of it has yet.
bool kvlPARSE_RUN::StartModuleType(kvlREF<kvlAST_CLASS> &out) {
  if (!Advance()) return false;
  dsSTRID name;
  kvlSOURCE_POS pos;
  if (!Name(name, pos)) return false;
  if (p.module->FindClass(name)) {
    kvlDIAGNOSTIC(r, 1010, pos).Arg("class_name", name.CStr()).Raise();
    return false;
  }
  out = kvlNew<kvlAST_CLASS>(pos, name, s.sourceName);
  return true;
}

bool kvlPARSE_RUN::ParseClass(kvlREF<kvlAST_CLASS> &out) {
  kvlREF<kvlAST_CLASS> cls;
  if (!StartModuleType(cls)) return false;
  kvlAST_MODULE &m = *p.module;
  TakeAttributes(cls.Get());
  if (Kind() == kvlTOK_COLON) {
    if (!Advance()) return false;
    kvlSOURCE_POS parentPos;
    if (!Name(cls->parentName, parentPos)) return false;
  }
  if (!Take(kvlTOK_EOL)) return false;
  p.scope = cls;
  const bool bodyOk = ParseClassBody(cls.Get());
  p.scope = m.root;
  if (!bodyOk || !Take(kvlTOK_END)) return false;
  cls->listIndex = m.classes.Length();
  m.classes.Add(cls);
  m.classMap.FindOrInsertNode(cls->name, cls.Get());
  out = cls;
  return true;
}

bool kvlPARSE_RUN::ParseClassBody(kvlAST_CLASS *cls) {
  for (;;) {
    if (Failed()) return false;
    switch (Kind()) {
      case kvlTOK_EOF: return UnexpectedAt(Cur(), CurPos(), "expected end");
      case kvlTOK_EOL:
        if (!Advance()) return false;
        break;
      case kvlTOK_END:
        cls->endLine = CurPos().line;
        if (!m_pending.IsEmpty()) return UnappliedAttribute();
        return true;
      case kvlTOK_FUNC:
        if (!ParseFunction(kvlFUNC_SCRIPT, true)) return false;
        break;
      case kvlTOK_EVENT:
        if (!ParseFunction(kvlFUNC_EVENT, true)) return false;
        break;
      case kvlTOK_OVERRIDE:
        if (!m_pending.IsEmpty()) return CantApplyAttribute("function overrides");
        if (!ParseFunction(kvlFUNC_OVERRIDE, false)) return false;
        break;
      case kvlTOK_HANDLE:
        if (!m_pending.IsEmpty()) return CantApplyAttribute("event handlers");
        if (!ParseFunction(kvlFUNC_HANDLER, false)) return false;
        break;
      case kvlTOK_DELEGATE:
        if (!m_pending.IsEmpty()) return UnappliedAttribute();
        if (!ParseDelegate()) return false;
        break;
      case kvlTOK_CONST:
        if (!ParseClassConst()) return false;
        break;
      case kvlTOK_VAR:
        if (!ParseMemberVar(false)) return false;
        break;
      case kvlTOK_ENUM:
        if (!ParseEnumBlock(cls)) return false;
        break;
      case kvlTOK_IMPORT:
        if (!m_pending.IsEmpty()) return CantApplyAttribute("import");
        if (!ParseImport()) return false;
        break;
      case kvlTOK_NATIVE:
        if (!Advance()) return false;
        if (Kind() == kvlTOK_FUNC) {
          if (!ParseFunction(kvlFUNC_NATIVE, true)) return false;
        } else if (Kind() == kvlTOK_OVERRIDE) {
          if (!m_pending.IsEmpty()) return CantApplyAttribute("function overrides");
          if (!ParseFunction(kvlFUNC_NATIVE_OVERRIDE, false)) return false;
        } else if (Kind() == kvlTOK_VAR) {
          if (!ParseMemberVar(true)) return false;
        } else {
          return Unexpected("expected func or var definition");
        }
        break;
      case kvlTOK_LBRACKET:
        if (!ParseAttributes(m_pending)) return false;
        break;
      default:
        return Unexpected("expected var, event or func declaration");
    }
  }
}

bool kvlPARSE_RUN::ParseModuleEnum() {
  kvlREF<kvlAST_CLASS> en;
  if (!StartModuleType(en)) return false;
  kvlAST_MODULE &m = *p.module;
  en->flags = kvlAST_CLASS_NATIVE | kvlAST_CLASS_ENUM;
  TakeAttributes(en.Get());
  if (!Take(kvlTOK_EOL)) return false;
  p.scope = en;
  kvlREF<kvlCONST_LIST> list = kvlNew<kvlCONST_LIST>();
  bool ok = true;
  for (bool done = false; ok && !done;) {
    switch (Kind()) {
      case kvlTOK_EOF: ok = UnexpectedAt(Cur(), CurPos(), "expected end"); break;
      case kvlTOK_EOL: ok = Advance(); break;
      case kvlTOK_IDENTIFIER: {
        kvlREF_ARRAY<kvlAST_ATTRIBUTE> attrs = m_pending;
        m_pending.Clear();
        ok = ParseEnumConstant(list.Get(), attrs);
        break;
      }
      case kvlTOK_LBRACKET: ok = ParseAttributes(m_pending); break;
      case kvlTOK_END: done = true; break;
      default: ok = Unexpected("expected var, event or func declaration"); break;
    }
  }
  if (ok) {
    en->endLine = CurPos().line;
    if (!m_pending.IsEmpty()) ok = UnappliedAttribute();
  }
  p.scope = m.root;
  if (!ok || !Take(kvlTOK_END)) return false;
  en->AddConstantGroup(list.Get());
  en->listIndex = m.enums.Length();
  m.enums.Add(en);
  m.classMap.FindOrInsertNode(en->name, en.Get());
  return true;
}

bool kvlPARSE_RUN::ParseEnumConstant(kvlCONST_LIST *list, kvlREF_ARRAY<kvlAST_ATTRIBUTE> &attrs) {
  dsSTRID name;
  kvlSOURCE_POS pos;
  if (!Name(name, pos)) return false;
  if (!p.scope->CheckMemberName(r, name, pos)) return false;
  for (const kvlREF<kvlAST_VAR> &c : list->constants) {
    if (c->name == name) {
      kvlDIAGNOSTIC(r, 1011, pos)
          .Arg("member_description", "constant")
          .Arg("member_name", name.CStr())
          .Arg("class_name", p.scope->name.CStr())
          .Raise();
      return false;
    }
  }
  kvlREF<kvlAST_VAR> var = kvlNew<kvlAST_VAR>(pos, name);
  var->SetAttributes(attrs);
  if (Kind() == kvlTOK_ASSIGN) {
    if (!Advance()) return false;
    if (!ParseExpression(var->value)) {
      if (!Failed()) kvlDIAGNOSTIC(r, 1013, PosAt(pos.line)).Raise();
      return false;
    }
  }
  list->constants.Add(var);
  return true;
}

bool kvlPARSE_RUN::ParseEnumBlock(kvlAST_CLASS *cls) {
  if (!Advance() || !Take(kvlTOK_EOL)) return false;  // `enum` and its line break
  kvlREF<kvlCONST_LIST> list = kvlNew<kvlCONST_LIST>();
  while (Kind() == kvlTOK_IDENTIFIER) {
    if (!ParseEnumConstant(list.Get(), m_pending)) return false;
    if (!s.Expect(kvlTOK_EOL) || !s.Advance(true)) return false;
  }
  m_pending.Clear();
  if (!Take(kvlTOK_END) || !Take(kvlTOK_EOL)) return false;
  cls->AddConstantGroup(list.Get());
  return true;
}

bool kvlPARSE_RUN::ParseGlobal() {
  if (!Advance()) return false;  // `var`
  if (!s.Expect(kvlTOK_OBJECT_IDENTIFIER)) return false;
  const dsSTRID name = dsStrIdFromRef(Cur().text.GetRef());
  const kvlSOURCE_POS pos = CurPos();
  if (!Advance() || !Take(kvlTOK_COLON)) return false;
  dsSTRID typeName;
  kvlSOURCE_POS typePos;
  if (!Name(typeName, typePos) || !Take(kvlTOK_EOL)) return false;
  kvlREF<kvlAST_GLOBAL> global = kvlNew<kvlAST_GLOBAL>(pos, name, s.sourceName, typeName);
  TakeAttributes(global.Get());
  p.module->InsertGlobal(global.Get());  // a repeated name keeps the first declaration
  return true;
}

bool kvlPARSE_RUN::ParseDelegate() {
  if (!Advance()) return false;  // `delegate`
  dsSTRID name;
  kvlSOURCE_POS pos;
  if (!Name(name, pos)) return false;
  for (const kvlREF<kvlAST_DELEGATE> &d : p.module->delegates) {
    if (strcmp(d->name.CStr(), name.CStr()) == 0) {
      kvlDIAGNOSTIC(r, 1012, CurPos()).Arg("member_description", "delegate").Arg("member_name", name.CStr()).Raise();
      return false;
    }
  }
  kvlREF<kvlAST_SIGNATURE> sig;
  if (!ParseSignature(false, sig)) return false;
  kvlREF<kvlAST_DELEGATE> d = kvlNew<kvlAST_DELEGATE>(CurPos(), sig, name, s.sourceName);
  if (!Take(kvlTOK_EOL)) return false;
  p.module->delegates.Add(d);
  return true;
}

bool kvlPARSE_RUN::ParseImport() {
  const kvlSOURCE_POS pos = CurPos();
  if (!Advance()) return false;  // `import`
  if (!IsNameToken(Kind())) return s.Expect(kvlTOK_IDENTIFIER);
  dsSTRING name = Cur().text;
  if (!Advance()) return false;
  while (Kind() == kvlTOK_DOT) {
    if (!Advance()) return false;
    if (!IsNameToken(Kind())) return s.Expect(kvlTOK_IDENTIFIER);
    name += ".";
    name += Cur().text;
    if (!Advance()) return false;
  }
  if (p.importHook) {
    p.importHook(name, pos, &p.context);
    if (Failed()) return false;
  }
  return Take(kvlTOK_EOL);
}

bool kvlPARSE_RUN::ParseFunction(int32_t funcKind, bool takesAttributes) {
  if (!Advance()) return false;  // `func`, `override`, `handle` or `event`
  dsSTRID name;
  kvlSOURCE_POS pos;
  if (!Name(name, pos)) return false;
  kvlAST_CLASS *scope = p.scope.Get();
  if (funcKind != kvlFUNC_HANDLER && !scope->CheckMemberName(r, name, pos)) return false;
  kvlREF<kvlAST_FUNCTION> fn = kvlNew<kvlAST_FUNCTION>(pos, name, s.sourceName, scope);
  fn->funcKind = funcKind;
  if (takesAttributes) TakeAttributes(fn.Get());
  dsSTRID generic;
  if (funcKind == kvlFUNC_NATIVE && Kind() == kvlTOK_LT) {
    kvlSOURCE_POS genericPos;
    if (!Advance() || !Name(generic, genericPos) || !Take(kvlTOK_GT)) return false;
  }
  if (!ParseSignature(funcKind != kvlFUNC_HANDLER, fn->signature)) return false;
  fn->signature->genericParam = generic;
  if (!Take(kvlTOK_EOL)) return false;
  const bool hasBody = funcKind == kvlFUNC_SCRIPT || funcKind == kvlFUNC_OVERRIDE || funcKind == kvlFUNC_HANDLER;
  if (hasBody && (!ParseBlock(fn.Get(), fn->body) || !Take(kvlTOK_END))) return false;
  if (funcKind == kvlFUNC_HANDLER) {
    scope->AddHandler(fn.Get());
  } else if (funcKind == kvlFUNC_EVENT) {
    kvlREF<kvlAST_VAR> backing = kvlNew<kvlAST_VAR>(pos, name);
    backing->role = kvlVAR_HIDDEN;
    scope->AddVariable(backing.Get());
    fn->backingVar = backing;
    scope->AddEvent(fn.Get());
  } else {
    scope->AddFunction(fn.Get());
  }
  return true;
}

bool kvlPARSE_RUN::ParseClassConst() {
  if (!Advance()) return false;  // `const`
  dsSTRID name;
  kvlSOURCE_POS pos;
  if (!Name(name, pos) || !Take(kvlTOK_ASSIGN)) return false;
  kvlREF<kvlAST_VAR> var = kvlNew<kvlAST_VAR>(pos, name);
  if (!ParseExpression(var->value)) {
    if (!Failed()) kvlDIAGNOSTIC(r, 1013, PosAt(pos.line)).Raise();
    return false;
  }
  TakeAttributes(var.Get());
  if (!Take(kvlTOK_EOL)) return false;
  if (!p.scope->CheckMemberName(r, name, pos)) return false;
  p.scope->AddConstant(var.Get());
  return true;
}

bool kvlPARSE_RUN::ParseMemberVar(bool native) {
  kvlREF<kvlAST_VAR> var;
  if (!ParseVarDecl(var)) return false;
  TakeAttributes(var.Get());
  if (native) var->flags |= kvlVAR_NATIVE;
  if (!Take(kvlTOK_EOL)) return false;
  if (!p.scope->CheckMemberName(r, var->name, var->position)) return false;
  p.scope->AddVariable(var.Get());
  return true;
}

bool kvlPARSE_RUN::ParseAttributes(kvlREF_ARRAY<kvlAST_ATTRIBUTE> &list) {
  while (Kind() == kvlTOK_LBRACKET) {
    if (!Advance()) return false;
    if (!IsNameToken(Kind())) return Unexpected("expected attribute name");
    kvlREF<kvlAST_ATTRIBUTE> attr = kvlMakeAttribute(CurPos(), dsStrIdFromRef(Cur().text.GetRef()));
    if (!Advance()) return false;
    if (Kind() == kvlTOK_LPAREN) {
      if (!Advance()) return false;
      if (Kind() != kvlTOK_RPAREN) {
        for (;;) {
          kvlREF<kvlAST_EXPR> arg;
          if (!ParseRValue(arg)) return false;
          attr->args.Add(arg);
          if (Kind() != kvlTOK_COMMA) break;
          if (!Advance()) return false;
        }
      }
      if (!Take(kvlTOK_RPAREN)) return false;
    }
    if (!Take(kvlTOK_RBRACKET)) return false;
    list.Add(attr);
  }
  return true;
}

bool kvlPARSE_RUN::ParseSignature(bool defaults, kvlREF<kvlAST_SIGNATURE> &out) {
  kvlREF<kvlAST_SIGNATURE> sig = kvlNew<kvlAST_SIGNATURE>();
  if (!Take(kvlTOK_LPAREN)) return false;
  if (Kind() == kvlTOK_RPAREN) {
    if (!Advance()) return false;
  } else {
    for (;;) {
      kvlREF_ARRAY<kvlAST_ATTRIBUTE> attrs;
      if (Kind() == kvlTOK_LBRACKET && !ParseAttributes(attrs)) return false;
      dsSTRID name;
      kvlSOURCE_POS pos;
      if (!Name(name, pos) || !Take(kvlTOK_COLON)) return false;
      kvlREF<kvlAST_VAR> arg = kvlNew<kvlAST_VAR>(pos, name);
      if (!ParseType(arg->type, true)) return false;
      arg->SetAttributes(attrs);
      if (defaults && Kind() == kvlTOK_ASSIGN) {
        if (!Advance() || !ParseRValue(arg->value)) return false;
      }
      for (const kvlREF<kvlAST_VAR> &earlier : sig->args) {
        if (earlier->name == name) {
          kvlDIAGNOSTIC(r, 2036, CurPos()).Arg("arg_name", name.CStr()).Raise();
          return false;
        }
      }
      arg->index = sig->args.Length();
      sig->args.Add(arg);
      if (Kind() != kvlTOK_COMMA) break;
      if (!Advance()) return false;
    }
    if (!Take(kvlTOK_RPAREN)) return false;
  }
  if (Kind() == kvlTOK_COLON) {
    if (!Advance() || !ParseType(sig->returnType, true)) return false;
  } else {
    sig->returnType = kvlNew<kvlAST_TYPE>(CurPos(), dsStrIdFromCStr("void"), nullptr);
  }
  out = sig;
  return true;
}

bool kvlPARSE_RUN::ParseType(kvlREF<kvlAST_TYPE> &out, bool raise) {
  DEPTH depth(*this);
  if (!depth.Ok()) return false;
  if (Kind() != kvlTOK_IDENTIFIER) {
    if (raise) kvlDIAGNOSTIC(r, 1051, CurPos()).Arg("token_description", Cur().Describe()).Raise();
    return false;
  }
  const kvlSOURCE_POS pos = CurPos();
  const dsSTRID name = dsStrIdFromRef(Cur().text.GetRef());
  if (!Advance()) return false;
  kvlREF<kvlAST_TYPE> generic;
  if (Kind() == kvlTOK_LT && !TryGenericArgument(generic) && Failed()) return false;
  out = kvlNew<kvlAST_TYPE>(pos, name, generic);
  return true;
}

bool kvlPARSE_RUN::TryGenericArgument(kvlREF<kvlAST_TYPE> &out) {
  const SAVED saved = Save();
  kvlREF<kvlAST_TYPE> arg;
  if (Advance() && ParseType(arg, false) && Kind() == kvlTOK_GT && Advance()) {
    out = arg;
    return true;
  }
  if (!Failed()) Restore(saved);
  return false;
}
