// Function bodies: blocks, statements, the loop forms (every counting `for`
// becomes a block around a general loop) and the expression grammar.
#include "kvl/compiler/parser/kvlc_parser_impl.h"

// Blocks and statements

bool kvlPARSE_RUN::ParseBlock(kvlAST_FUNCTION *fn, kvlREF<kvlAST_STMT_BLOCK> &slot) {
  DEPTH depth(*this);
  if (!depth.Ok()) return false;
  while (Kind() == kvlTOK_EOL)
    if (!Advance()) return false;
  const int32_t blockLine = CurPos().line;
  const int32_t localsAtStart = fn->locals.Length();
  kvlREF_ARRAY<kvlAST_STMT> statements;
  for (;;) {
    if (Failed()) return false;
    const int32_t kind = Kind();
    if (kind == kvlTOK_END || kind == kvlTOK_ELSE || kind == kvlTOK_ELIF || kind == kvlTOK_UNTIL) break;
    if (kind == kvlTOK_EOF) return UnexpectedAt(Cur(), CurPos(), "expected end");
    if (kind == kvlTOK_EOL) {
      if (!Advance()) return false;
      continue;
    }
    if (!ParseStatement(fn, statements)) return false;
  }
  const int32_t endLine = CurPos().line;
  fn->endLine = endLine;
  fn->locals.Resize(localsAtStart);  // names declared in the block end with it
  kvlREF<kvlAST_STMT_BLOCK> block = kvlNew<kvlAST_STMT_BLOCK>(PosAt(blockLine));
  block->statements = std::move(statements);
  block->endLine = endLine;
  slot = block;
  return true;
}

bool kvlPARSE_RUN::ParseStatement(kvlAST_FUNCTION *fn, kvlREF_ARRAY<kvlAST_STMT> &out) {
  const int32_t line = CurPos().line;
  kvlREF<kvlAST_STMT> stmt;
  switch (Kind()) {
    case kvlTOK_CONST: {
      dsSTRID name;
      kvlSOURCE_POS pos;
      kvlREF<kvlAST_EXPR> value;
      if (!Advance() || !Name(name, pos) || !Take(kvlTOK_ASSIGN) || !ParseRValue(value)) return false;
      stmt = kvlNew<kvlAST_STMT_CONST>(CurPos(), name, value);
      if (!Take(kvlTOK_EOL)) return false;
      break;
    }
    case kvlTOK_IF:
      if (!Advance() || !ParseIf(fn, stmt)) return false;
      break;
    case kvlTOK_BREAK:
    case kvlTOK_CONTINUE: {
      const int32_t kind = Kind() == kvlTOK_BREAK ? kvlSTMT_BREAK : kvlSTMT_CONTINUE;
      if (!Advance() || !Take(kvlTOK_EOL)) return false;
      stmt = kvlNew<kvlAST_STMT_JUMP>(PosAt(line), kind);
      break;
    }
    case kvlTOK_RETURN: {
      kvlREF<kvlAST_EXPR> value;
      if (!Advance()) return false;
      if (Kind() != kvlTOK_EOL && !ParseRValue(value)) return false;
      if (!Take(kvlTOK_EOL)) return false;
      stmt = kvlNew<kvlAST_STMT_EXPR>(PosAt(line), kvlSTMT_RETURN, value);
      break;
    }
    case kvlTOK_ASSERT: {
      kvlREF<kvlAST_EXPR> cond, message;
      if (!Advance() || !Take(kvlTOK_LPAREN) || !ParseRValue(cond)) return false;
      if (Kind() == kvlTOK_COMMA && (!Advance() || !ParseRValue(message))) return false;
      if (!Take(kvlTOK_RPAREN) || !Take(kvlTOK_EOL)) return false;
      stmt = kvlNew<kvlAST_STMT_EXPR>(PosAt(line), kvlSTMT_ASSERT, cond, message);
      break;
    }
    case kvlTOK_VAR: {
      kvlREF<kvlAST_VAR> var;
      if (!ParseVarDecl(var)) return false;
      fn->locals.Add(var);  // duplicates are the semantic pass's to report
      stmt = kvlNew<kvlAST_STMT_VAR>(var->position, var);
      if (!Take(kvlTOK_EOL)) return false;
      break;
    }
    case kvlTOK_FOR:
      if (!ParseFor(fn, stmt)) return false;
      break;
    case kvlTOK_WHILE: {
      kvlREF<kvlAST_STMT_LOOP> loop = kvlNew<kvlAST_STMT_LOOP>(PosAt(line), kvlSTMT_WHILE);
      if (!Advance() || !ParseRValue(loop->cond) || !Take(kvlTOK_EOL) || !ParseBlock(fn, loop->body) ||
          !Take(kvlTOK_END) || !Take(kvlTOK_EOL))
        return false;
      stmt = loop;
      break;
    }
    case kvlTOK_REPEAT: {
      kvlREF<kvlAST_STMT_LOOP> loop = kvlNew<kvlAST_STMT_LOOP>(PosAt(line), kvlSTMT_REPEAT);
      if (!Advance() || !Take(kvlTOK_EOL) || !ParseBlock(fn, loop->body) || !Take(kvlTOK_UNTIL) ||
          !ParseRValue(loop->cond) || !Take(kvlTOK_EOL))
        return false;
      stmt = loop;
      break;
    }
    default:
      if (!ParseExprStatement(stmt)) {
        if (!Failed()) Unexpected("expected expression");
        return false;
      }
      if (!Take(kvlTOK_EOL)) return false;
      break;
  }
  out.Add(stmt);
  return true;
}

// `if` and its `elif` / `else if` chain, after the `if` was passed. The chain
// is read in a loop and folded from its end, so a long chain costs no depth.
bool kvlPARSE_RUN::ParseIf(kvlAST_FUNCTION *fn, kvlREF<kvlAST_STMT> &out) {
  kvlREF_ARRAY<kvlAST_STMT_IF> chain;
  kvlREF<kvlAST_STMT_BLOCK> finalElse;
  for (;;) {
    kvlREF<kvlAST_STMT_IF> node = kvlNew<kvlAST_STMT_IF>(CurPos());
    if (!ParseRValue(node->cond) || !Take(kvlTOK_EOL) || !ParseBlock(fn, node->thenBlock)) return false;
    chain.Add(node);
    if (Kind() == kvlTOK_ELSE && PeekKind(1) == kvlTOK_IF) {
      if (!Advance() || !Advance()) return false;
      continue;
    }
    if (Kind() == kvlTOK_ELIF) {
      if (!Advance()) return false;
      continue;
    }
    if (Kind() == kvlTOK_ELSE) {
      if (!Advance() || !Take(kvlTOK_EOL) || !ParseBlock(fn, finalElse)) return false;
    }
    if (!Take(kvlTOK_END) || !Take(kvlTOK_EOL)) return false;
    break;
  }
  const int32_t endLine = s.tokens[s.index - 2 >= 0 ? s.index - 2 : 0].position.line;
  for (int32_t i = chain.Length() - 1; i >= 0; --i) {
    chain[i]->elseBlock = finalElse;
    if (i == 0) break;
    // The branch becomes the else block of the one before it, alone in a block.
    kvlREF<kvlAST_STMT_BLOCK> wrap = kvlNew<kvlAST_STMT_BLOCK>(chain[i]->position);
    wrap->statements.Add(chain[i]);
    wrap->endLine = endLine;
    finalElse = wrap;
  }
  out = chain[0];
  return true;
}

bool kvlPARSE_RUN::ParseVarDecl(kvlREF<kvlAST_VAR> &out) {
  if (!Take(kvlTOK_VAR)) return false;
  dsSTRID name;
  kvlSOURCE_POS pos;
  if (!Name(name, pos)) return false;
  kvlREF<kvlAST_VAR> var = kvlNew<kvlAST_VAR>(pos, name);
  if (Kind() == kvlTOK_COLON) {
    if (!Advance() || !ParseType(var->type, true)) return false;
  } else if (Kind() != kvlTOK_ASSIGN) {
    kvlDIAGNOSTIC(r, 1050, pos).Arg("var_name", name.CStr()).Raise();
    return false;
  }
  if (Kind() == kvlTOK_ASSIGN && (!Advance() || !ParseRValue(var->value))) return false;
  out = var;
  return true;
}

bool kvlPARSE_RUN::ParseExprStatement(kvlREF<kvlAST_STMT> &out) {
  const int32_t line = CurPos().line;
  kvlREF<kvlAST_EXPR> target;
  if (!ParseExpression(target)) return false;
  const int32_t kind = Kind();
  if (kind == kvlTOK_ASSIGN || (kind >= kvlTOK_ADD_ASSIGN && kind <= kvlTOK_MOD_ASSIGN)) {
    const kvlSOURCE_POS opPos = CurPos();
    kvlREF<kvlAST_EXPR> value;
    if (!Advance() || !ParseRValue(value)) return false;
    const int32_t exprKind = kind == kvlTOK_ASSIGN ? kvlEXPR_ASSIGN : kvlEXPR_ADD_ASSIGN + (kind - kvlTOK_ADD_ASSIGN);
    kvlREF<kvlAST_EXPR_LIST> assign = kvlNew<kvlAST_EXPR_LIST>(opPos, exprKind);
    assign->AddOperand(target.Get());
    assign->AddOperand(value.Get());
    out = kvlNew<kvlAST_STMT_EXPR>(PosAt(line), kvlSTMT_EXPR, assign);
    return true;
  }
  if (!target->hasEffect) {
    kvlDIAGNOSTIC(r, 1070, target->position).Raise();
    return false;
  }
  out = kvlNew<kvlAST_STMT_EXPR>(PosAt(line), kvlSTMT_EXPR, target);
  return true;
}

static kvlREF<kvlAST_EXPR> Ident(kvlSOURCE_POS pos, dsSTRID name) {
  return kvlNew<kvlAST_NAMED>(pos, kvlEXPR_IDENTIFIER, name);
}

static kvlREF<kvlAST_STMT> AssignStmt(kvlSOURCE_POS pos, kvlAST_EXPR *target, kvlAST_EXPR *value) {
  kvlREF<kvlAST_EXPR_LIST> assign = kvlNew<kvlAST_EXPR_LIST>(pos, kvlEXPR_ASSIGN);
  assign->AddOperand(target);
  assign->AddOperand(value);
  return kvlNew<kvlAST_STMT_EXPR>(pos, kvlSTMT_EXPR, assign);
}

bool kvlPARSE_RUN::ParseFor(kvlAST_FUNCTION *fn, kvlREF<kvlAST_STMT> &out) {
  const kvlSOURCE_POS forPos = CurPos();
  const int32_t localsAtStart = fn->locals.Length();
  if (!Advance()) return false;  // `for`
  kvlREF<kvlAST_STMT> init, step;
  kvlREF<kvlAST_EXPR> cond;

  // The element form: `for var a[, b] in collection`. The first name is the
  // element, the second the key (the index for arrays).
  if (Kind() == kvlTOK_VAR && PeekKind(1) == kvlTOK_IDENTIFIER &&
      (PeekKind(2) == kvlTOK_IN || PeekKind(2) == kvlTOK_COMMA)) {
    if (!Advance()) return false;
    const kvlSOURCE_POS firstPos = CurPos();
    dsSTRID first, second;
    kvlSOURCE_POS pos;
    if (!Name(first, pos)) return false;
    if (Kind() == kvlTOK_COMMA && (!Advance() || !Name(second, pos))) return false;
    kvlREF<kvlAST_STMT_FOR_IN> loop = kvlNew<kvlAST_STMT_FOR_IN>(forPos);
    kvlREF<kvlAST_VAR> element = kvlNew<kvlAST_VAR>(PosAt(firstPos.line), first);
    loop->element = kvlNew<kvlAST_STMT_VAR>(element->position, element);
    fn->locals.Add(element);
    if (second.IsSet()) {
      kvlREF<kvlAST_VAR> key = kvlNew<kvlAST_VAR>(PosAt(firstPos.line), second);
      loop->key = kvlNew<kvlAST_STMT_VAR>(key->position, key);
      fn->locals.Add(key);
    }
    const bool ok = Take(kvlTOK_IN) && ParseRValue(loop->collection) && Take(kvlTOK_EOL) &&
                    ParseBlock(fn, loop->body) && Take(kvlTOK_END) && Take(kvlTOK_EOL);
    fn->locals.Resize(localsAtStart);
    if (!ok) return false;
    out = loop;
    return true;
  }

  dsSTRID iterator;
  bool counting = true;
  if (Kind() == kvlTOK_LPAREN) {
    // The counting form with a header in parentheses.
    counting = false;
    if (!Advance()) return false;
    if (Kind() != kvlTOK_SEMICOLON) {
      if (Kind() == kvlTOK_VAR) {
        kvlREF<kvlAST_VAR> var;
        if (!ParseVarDecl(var)) return false;
        fn->locals.Add(var);
        init = kvlNew<kvlAST_STMT_VAR>(var->position, var);
      } else if (!ParseExprStatement(init)) {
        if (!Failed()) Unexpected("expected expression");
        return false;
      }
    }
    if (!s.Expect(kvlTOK_SEMICOLON) || !s.Advance(true)) return false;
    if (Kind() != kvlTOK_SEMICOLON && !ParseRValue(cond)) return false;
    if (!s.Expect(kvlTOK_SEMICOLON) || !s.Advance(true)) return false;
    if (Kind() != kvlTOK_RPAREN && !ParseExprStatement(step)) {
      if (!Failed()) Unexpected("expected expression");
      return false;
    }
    if (!Take(kvlTOK_RPAREN) || !Take(kvlTOK_EOL)) return false;
  } else if (Kind() == kvlTOK_VAR) {
    // A declared iterator.
    kvlREF<kvlAST_VAR> var;
    if (!ParseVarDecl(var)) return false;
    fn->locals.Add(var);
    init = kvlNew<kvlAST_STMT_VAR>(var->position, var);
    if (!var->value) {
      kvlDIAGNOSTIC(r, 1052, CurPos()).Raise();
      return false;
    }
    iterator = var->name;
  } else {
    // An existing iterator.
    if (Kind() != kvlTOK_IDENTIFIER) {
      kvlDIAGNOSTIC(r, 1053, CurPos()).Raise();
      return false;
    }
    iterator = dsStrIdFromRef(Cur().text.GetRef());
    kvlREF<kvlAST_EXPR> target = Ident(CurPos(), iterator);
    kvlREF<kvlAST_EXPR> value;
    if (!Advance() || !Take(kvlTOK_ASSIGN) || !ParseRValue(value)) return false;
    init = AssignStmt(forPos, target.Get(), value.Get());
  }

  if (counting) {
    bool down = false;
    if (Kind() == kvlTOK_TO || Kind() == kvlTOK_DOWNTO) {
      down = Kind() == kvlTOK_DOWNTO;
      kvlREF<kvlAST_EXPR> limit;
      if (!Advance() || !ParseRValue(limit)) return false;
      cond = kvlMakeBinary(down ? kvlEXPR_GE : kvlEXPR_LE, forPos, Ident(forPos, iterator).Get(), limit.Get());
    } else if (!ParseExpression(cond)) {
      if (!Failed()) UnexpectedAt(Cur(), forPos, "'to' or 'downto' or <bool_expr>");
      return false;
    }
    kvlREF<kvlAST_EXPR> one = kvlAST_CONSTANT::Int(forPos, 1);
    kvlREF<kvlAST_EXPR> next =
        kvlMakeBinary(down ? kvlEXPR_SUB : kvlEXPR_ADD, forPos, Ident(forPos, iterator).Get(), one.Get());
    step = AssignStmt(forPos, Ident(forPos, iterator).Get(), next.Get());
    if (!Take(kvlTOK_EOL)) return false;
  }

  kvlREF<kvlAST_STMT_LOOP> loop = kvlNew<kvlAST_STMT_LOOP>(forPos, kvlSTMT_LOOP);
  if (!ParseBlock(fn, loop->body) || !Take(kvlTOK_END)) return false;
  const int32_t endLine = CurPos().line;
  if (!Take(kvlTOK_EOL)) return false;
  if (!cond) cond = kvlAST_CONSTANT::Bool(forPos, true);
  loop->cond = cond;
  loop->step = step;
  kvlREF<kvlAST_STMT_BLOCK> block = kvlNew<kvlAST_STMT_BLOCK>(forPos);
  if (init) block->statements.Add(init);
  block->statements.Add(kvlREF<kvlAST_STMT>(loop.Get()));
  block->endLine = endLine;
  fn->locals.Resize(localsAtStart);  // the header's variables end with the loop
  out = block;
  return true;
}

// Expressions

bool kvlPARSE_RUN::ParseRValue(kvlREF<kvlAST_EXPR> &slot) {
  if (ParseExpression(slot)) return true;
  if (!Failed()) Unexpected("while parsing r-value");
  return false;
}

bool kvlPARSE_RUN::ParseExpression(kvlREF<kvlAST_EXPR> &slot) {
  DEPTH depth(*this);
  if (!depth.Ok()) return false;
  if (Kind() != kvlTOK_IF) return ParseOr(slot);
  // The conditional expression, only where an expression begins with `if`.
  if (!Advance() || !Take(kvlTOK_LPAREN)) return false;
  const kvlSOURCE_POS pos = CurPos();
  kvlREF<kvlAST_EXPR> cond, ifTrue, ifFalse;
  if (!ParseRValue(cond) || !Take(kvlTOK_RPAREN) || !ParseRValue(ifTrue) || !Take(kvlTOK_ELSE) ||
      !ParseRValue(ifFalse))
    return false;
  slot = kvlNew<kvlAST_CONDITIONAL>(pos, cond, ifTrue, ifFalse);
  return true;
}

// `or` and `and` gather all their operands into one n-ary node.
bool kvlPARSE_RUN::ParseOr(kvlREF<kvlAST_EXPR> &slot) {
  kvlREF<kvlAST_EXPR> first;
  if (!ParseAnd(first)) return false;
  if (Kind() != kvlTOK_OR) {
    slot = first;
    return true;
  }
  kvlREF<kvlAST_EXPR_LIST> node = kvlNew<kvlAST_EXPR_LIST>(CurPos(), kvlEXPR_OR);
  node->AddOperand(first.Get());
  while (Kind() == kvlTOK_OR) {
    kvlREF<kvlAST_EXPR> next;
    if (!Advance() || !ParseAnd(next)) return false;
    node->AddOperand(next.Get());
  }
  slot = node;
  return true;
}

bool kvlPARSE_RUN::ParseAnd(kvlREF<kvlAST_EXPR> &slot) {
  kvlREF<kvlAST_EXPR> first;
  if (!ParseComparison(first)) return false;
  if (Kind() != kvlTOK_AND) {
    slot = first;
    return true;
  }
  kvlREF<kvlAST_EXPR_LIST> node = kvlNew<kvlAST_EXPR_LIST>(CurPos(), kvlEXPR_AND);
  node->AddOperand(first.Get());
  while (Kind() == kvlTOK_AND) {
    kvlREF<kvlAST_EXPR> next;
    if (!Advance() || !ParseComparison(next)) return false;
    node->AddOperand(next.Get());
  }
  slot = node;
  return true;
}

// At most one comparison: a second operator is left over for the caller.
bool kvlPARSE_RUN::ParseComparison(kvlREF<kvlAST_EXPR> &slot) {
  kvlREF<kvlAST_EXPR> left;
  if (!ParseAdditive(left)) return false;
  const int32_t kind = Kind();
  const kvlSOURCE_POS pos = CurPos();
  if (kind == kvlTOK_IS || kind == kvlTOK_AS) {
    kvlREF<kvlAST_TYPE> type;
    if (!Advance() || !ParseType(type, true)) return false;
    kvlREF<kvlAST_TYPED> node = kvlNew<kvlAST_TYPED>(pos, kind == kvlTOK_IS ? kvlEXPR_TYPE_TEST : kvlEXPR_AS, type);
    node->AddOperand(left.Get());
    slot = node;
    return true;
  }
  int32_t exprKind = -1;
  switch (kind) {
    case kvlTOK_EQ: exprKind = kvlEXPR_EQ; break;
    case kvlTOK_NE: exprKind = kvlEXPR_NE; break;
    case kvlTOK_LT: exprKind = kvlEXPR_LT; break;
    case kvlTOK_GT: exprKind = kvlEXPR_GT; break;
    case kvlTOK_LE: exprKind = kvlEXPR_LE; break;
    case kvlTOK_GE: exprKind = kvlEXPR_GE; break;
    default: slot = left; return true;
  }
  kvlREF<kvlAST_EXPR> right;
  if (!Advance() || !ParseAdditive(right)) return false;
  slot = kvlMakeBinary(exprKind, pos, left.Get(), right.Get());
  return true;
}

bool kvlPARSE_RUN::ParseAdditive(kvlREF<kvlAST_EXPR> &slot) {
  kvlREF<kvlAST_EXPR> left;
  if (!ParseMultiplicative(left)) return false;
  while (Kind() == kvlTOK_PLUS || Kind() == kvlTOK_MINUS) {
    const int32_t exprKind = Kind() == kvlTOK_PLUS ? kvlEXPR_ADD : kvlEXPR_SUB;
    const kvlSOURCE_POS pos = CurPos();
    kvlREF<kvlAST_EXPR> right;
    if (!Advance() || !ParseMultiplicative(right)) return false;
    left = kvlMakeBinary(exprKind, pos, left.Get(), right.Get());
  }
  slot = left;
  return true;
}

bool kvlPARSE_RUN::ParseMultiplicative(kvlREF<kvlAST_EXPR> &slot) {
  kvlREF<kvlAST_EXPR> left;
  if (!ParsePrefix(left)) return false;
  for (;;) {
    int32_t exprKind;
    switch (Kind()) {
      case kvlTOK_STAR: exprKind = kvlEXPR_MUL; break;
      case kvlTOK_SLASH: exprKind = kvlEXPR_DIV; break;
      case kvlTOK_PERCENT: exprKind = kvlEXPR_MOD; break;
      default: slot = left; return true;
    }
    const kvlSOURCE_POS pos = CurPos();
    kvlREF<kvlAST_EXPR> right;
    if (!Advance() || !ParsePrefix(right)) return false;
    left = kvlMakeBinary(exprKind, pos, left.Get(), right.Get());
  }
}

// One prefix operator at most: its operand is a postfix expression.
bool kvlPARSE_RUN::ParsePrefix(kvlREF<kvlAST_EXPR> &slot) {
  if (Kind() != kvlTOK_MINUS && Kind() != kvlTOK_NOT) return ParsePostfix(slot);
  const int32_t exprKind = Kind() == kvlTOK_MINUS ? kvlEXPR_NEG : kvlEXPR_NOT;
  const kvlSOURCE_POS pos = CurPos();
  kvlREF<kvlAST_EXPR> operand;
  if (!Advance() || !ParsePostfix(operand)) return false;
  slot = kvlMakeUnary(exprKind, pos, operand.Get());
  return true;
}

// Calls on the expression so far while `(` follows.
bool kvlPARSE_RUN::ParseCalls(kvlREF<kvlAST_EXPR> &slot) {
  while (Kind() == kvlTOK_LPAREN) {
    kvlREF<kvlAST_CALL> call = kvlNew<kvlAST_CALL>(CurPos(), kvlEXPR_CALL, slot);
    if (!ParseArguments(call.Get())) return false;
    slot = call;
  }
  return true;
}

bool kvlPARSE_RUN::ParseArguments(kvlAST_EXPR_LIST *list) {
  if (!Take(kvlTOK_LPAREN)) return false;
  if (Kind() == kvlTOK_RPAREN) return Advance();
  for (;;) {
    kvlREF<kvlAST_EXPR> arg;
    if (!ParseRValue(arg)) return false;
    list->AddOperand(arg.Get());
    if (Kind() != kvlTOK_COMMA) break;
    if (!Advance()) return false;
  }
  return Take(kvlTOK_RPAREN);
}

bool kvlPARSE_RUN::ParsePostfix(kvlREF<kvlAST_EXPR> &slot) {
  kvlREF<kvlAST_EXPR> expr;
  if (!ParsePrimary(expr)) return false;
  for (;;) {
    if (Kind() == kvlTOK_DOT) {
      if (!Advance() || !s.Expect(kvlTOK_IDENTIFIER)) return false;
      const kvlSOURCE_POS pos = CurPos();
      expr = kvlNew<kvlAST_NAMED>(pos, kvlEXPR_MEMBER, dsStrIdFromRef(Cur().text.GetRef()), expr);
      if (!Advance()) return false;
      kvlREF<kvlAST_TYPE> generic;
      if (Kind() == kvlTOK_LT) {
        if (TryGenericArgument(generic))
          expr = kvlNew<kvlAST_SPECIALIZE>(pos, expr, generic);
        else if (Failed())
          return false;
      }
      if (!ParseCalls(expr)) return false;
    } else if (Kind() == kvlTOK_LBRACKET) {
      if (!Advance()) return false;
      kvlREF<kvlAST_CALL> index = kvlNew<kvlAST_CALL>(CurPos(), kvlEXPR_INDEX, expr);
      for (;;) {
        kvlREF<kvlAST_EXPR> at;
        if (!ParseExpression(at)) return false;
        index->AddOperand(at.Get());
        if (Kind() == kvlTOK_COMMA) {
          if (!Advance()) return false;
          continue;
        }
        if (Kind() != kvlTOK_RBRACKET) return false;
        if (!Advance()) return false;
        break;
      }
      expr = index;
    } else {
      slot = expr;
      return true;
    }
  }
}

bool kvlPARSE_RUN::ParsePrimary(kvlREF<kvlAST_EXPR> &slot) {
  DEPTH depth(*this);
  if (!depth.Ok()) return false;
  const kvlTOKEN &t = Cur();
  const kvlSOURCE_POS pos = t.position;
  switch (t.kind) {
    case kvlTOK_NULL:
    case kvlTOK_STRING:
    case kvlTOK_INT:
    case kvlTOK_FLOAT:
    case kvlTOK_BOOLEAN: {
      static const int32_t kTags[] = {kvlCONST_STRING, kvlCONST_INT, kvlCONST_FLOAT, kvlCONST_BOOL};
      const int32_t tag = t.kind == kvlTOK_NULL ? kvlCONST_NULL : kTags[t.kind - kvlTOK_STRING];
      kvlREF<kvlAST_CONSTANT> c = kvlNew<kvlAST_CONSTANT>(pos, tag);
      if (tag == kvlCONST_STRING) c->stringValue = t.text;
      c->intValue = tag == kvlCONST_INT ? t.IntValue() : 0;
      c->floatValue = tag == kvlCONST_FLOAT ? t.FloatValue() : 0.0f;
      c->boolValue = tag == kvlCONST_BOOL && t.BoolValue();
      slot = c;
      return Advance();
    }
    case kvlTOK_THIS:
      slot = kvlNew<kvlAST_KEYWORD_EXPR>(pos, kvlEXPR_THIS);
      return Advance();
    case kvlTOK_PARENT:
      if (!Advance()) return false;
      if (Kind() == kvlTOK_LPAREN) {
        kvlREF<kvlAST_CALL> call = kvlNew<kvlAST_CALL>(pos, kvlEXPR_PARENT_CALL, nullptr);
        if (!ParseArguments(call.Get())) return false;
        slot = call;
      } else {
        slot = kvlNew<kvlAST_KEYWORD_EXPR>(pos, kvlEXPR_PARENT);
      }
      return true;
    case kvlTOK_OBJECT_IDENTIFIER:
      slot = kvlNew<kvlAST_NAMED>(pos, kvlEXPR_GLOBAL_OBJECT, dsStrIdFromRef(t.text.GetRef()));
      return Advance();
    case kvlTOK_IDENTIFIER: {
      kvlREF<kvlAST_EXPR> expr = Ident(pos, dsStrIdFromRef(t.text.GetRef()));
      if (!Advance()) return false;
      if (Kind() == kvlTOK_LT) {
        kvlREF<kvlAST_TYPE> generic;
        if (TryGenericArgument(generic))
          expr = kvlNew<kvlAST_SPECIALIZE>(pos, expr, generic);
        else if (Failed())
          return false;
      }
      if (!ParseCalls(expr)) return false;
      slot = expr;
      return true;
    }
    case kvlTOK_NEW: {
      kvlREF<kvlAST_TYPE> type;
      if (!Advance() || !ParseType(type, true)) return false;
      kvlREF<kvlAST_TYPED> node = kvlNew<kvlAST_TYPED>(pos, kvlEXPR_NEW, type);
      if (Kind() == kvlTOK_LPAREN && !ParseArguments(node.Get())) return false;
      slot = node;
      return true;
    }
    case kvlTOK_LPAREN: {
      const SAVED saved = Save();
      // 1. A conversion: `(` type `)` prefix-expression.
      {
        kvlREF<kvlAST_TYPE> type;
        kvlREF<kvlAST_EXPR> operand;
        if (Advance() && ParseType(type, false) && Kind() == kvlTOK_RPAREN && Advance() && ParsePrefix(operand)) {
          kvlREF<kvlAST_TYPED> node = kvlNew<kvlAST_TYPED>(pos, kvlEXPR_CONVERT, type);
          node->AddOperand(operand.Get());
          slot = node;
          return true;
        }
        if (Failed()) return false;
        Restore(saved);
      }
      // 2. A lambda: `(` [name {, name}] `)` `=>` expression.
      {
        kvlREF<kvlAST_LAMBDA> lambda = kvlNew<kvlAST_LAMBDA>(pos);
        bool ok = Advance();
        if (ok && Kind() != kvlTOK_RPAREN) {
          for (;;) {
            if (Kind() != kvlTOK_IDENTIFIER) {
              ok = false;
              break;
            }
            lambda->params.Add(dsStrIdFromRef(Cur().text.GetRef()));
            if (!Advance()) return false;
            if (Kind() != kvlTOK_COMMA) break;
            if (!Advance()) return false;
          }
        }
        if (ok && Kind() == kvlTOK_RPAREN && Advance() && Kind() == kvlTOK_ARROW && Advance() &&
            ParseExpression(lambda->body)) {
          slot = lambda;
          return true;
        }
        if (Failed()) return false;
        Restore(saved);
      }
      // 3. Parentheses.
      kvlREF<kvlAST_EXPR> inner;
      if (!Advance() || !ParseRValue(inner) || !Take(kvlTOK_RPAREN)) return false;
      slot = inner;
      return true;
    }
    default:
      return false;
  }
}
