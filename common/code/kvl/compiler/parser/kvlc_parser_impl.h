// The parser's working class, shared by the declaration parser and the body
// and expression parser. Every operation answers false once a diagnostic has
// stopped the parse; callers return at once, so the parse unwinds to
// kvlParseModule without exceptions.
#pragma once

#include "kvl/compiler/parser/kvlc_parser.h"

class kvlPARSE_RUN {
public:
  explicit kvlPARSE_RUN(kvlPARSER &parser) : p(parser), s(*parser.stream), r(&parser.context.reporter) {}

  bool ParseModuleLevel();

  // Declarations
  bool StartModuleType(kvlREF<kvlAST_CLASS> &out);
  bool ParseClass(kvlREF<kvlAST_CLASS> &out);
  bool ParseClassBody(kvlAST_CLASS *cls);
  bool ParseModuleEnum();
  bool ParseEnumConstant(kvlCONST_LIST *list, kvlREF_ARRAY<kvlAST_ATTRIBUTE> &attrs);
  bool ParseEnumBlock(kvlAST_CLASS *cls);
  bool ParseGlobal();
  bool ParseDelegate();
  bool ParseImport();
  bool ParseFunction(int32_t funcKind, bool takesAttributes);
  bool ParseClassConst();
  bool ParseMemberVar(bool native);
  bool ParseAttributes(kvlREF_ARRAY<kvlAST_ATTRIBUTE> &list);
  bool ParseSignature(bool defaults, kvlREF<kvlAST_SIGNATURE> &out);
  // With raise false a failure leaves no diagnostic (and the stream where
  // it stopped; the caller backs up).
  bool ParseType(kvlREF<kvlAST_TYPE> &out, bool raise);
  // `<` type `>` tried at the current `<`; the stream is restored on failure.
  bool TryGenericArgument(kvlREF<kvlAST_TYPE> &out);
  bool Name(dsSTRID &name, kvlSOURCE_POS &pos);

  // Bodies
  bool ParseBlock(kvlAST_FUNCTION *fn, kvlREF<kvlAST_STMT_BLOCK> &slot);
  bool ParseStatement(kvlAST_FUNCTION *fn, kvlREF_ARRAY<kvlAST_STMT> &out);
  bool ParseIf(kvlAST_FUNCTION *fn, kvlREF<kvlAST_STMT> &out);
  bool ParseFor(kvlAST_FUNCTION *fn, kvlREF<kvlAST_STMT> &out);
  bool ParseExprStatement(kvlREF<kvlAST_STMT> &out);
  bool ParseVarDecl(kvlREF<kvlAST_VAR> &out);

  // Expressions: false when no expression was parsed; Failed() tells a
  // raised diagnostic from a silent miss.
  bool ParseExpression(kvlREF<kvlAST_EXPR> &slot);
  bool ParseRValue(kvlREF<kvlAST_EXPR> &slot);
  bool ParseOr(kvlREF<kvlAST_EXPR> &slot);
  bool ParseAnd(kvlREF<kvlAST_EXPR> &slot);
  bool ParseComparison(kvlREF<kvlAST_EXPR> &slot);
  bool ParseAdditive(kvlREF<kvlAST_EXPR> &slot);
  bool ParseMultiplicative(kvlREF<kvlAST_EXPR> &slot);
  bool ParsePrefix(kvlREF<kvlAST_EXPR> &slot);
  bool ParsePostfix(kvlREF<kvlAST_EXPR> &slot);
  bool ParsePrimary(kvlREF<kvlAST_EXPR> &slot);
  bool ParseCalls(kvlREF<kvlAST_EXPR> &slot);
  bool ParseArguments(kvlAST_EXPR_LIST *list);

  // Helpers
  bool Failed() const { return r->Failed(); }
  int32_t Kind() const { return s.CurrentKind(); }
  int32_t PeekKind(int32_t ahead) const {
    const int32_t i = s.index + ahead;
    return i < s.tokens.Length() ? s.tokens[i].kind : kvlTOK_EOF;
  }
  const kvlTOKEN &Cur() const { return s.Current(); }
  kvlSOURCE_POS CurPos() const { return s.Current().position; }
  // The current token's source name with a line of the caller's choice.
  kvlSOURCE_POS PosAt(int32_t line) const { return kvlSOURCE_POS{s.Current().position.name, line}; }
  bool Advance() { return s.Advance(false); }
  bool Take(int32_t kind) { return s.Take(kind); }
  // 500 at the current token with a context of the site's choosing.
  bool Unexpected(const char *context);
  bool UnexpectedAt(const kvlTOKEN &token, kvlSOURCE_POS pos, const char *context);
  bool UnappliedAttribute();
  bool CantApplyAttribute(const char *what);
  void TakeAttributes(kvlAST_DECL *decl) {
    decl->SetAttributes(m_pending);
    m_pending.Clear();
  }

  struct SAVED {
    int32_t index, line;
  };
  SAVED Save() const { return SAVED{s.index, s.line}; }
  void Restore(SAVED saved) {
    s.index = saved.index;
    s.line = saved.line;
  }

  // Counts nesting; past the parser's limit it raises once and fails.
  class DEPTH {
  public:
    explicit DEPTH(kvlPARSE_RUN &run) : m_run(run) { ++run.m_depth; }
    ~DEPTH() { --m_run.m_depth; }
    bool Ok() { return m_run.m_depth <= m_run.p.maxDepth || m_run.TooDeep(); }

  private:
    kvlPARSE_RUN &m_run;
  };
  bool TooDeep();

  kvlPARSER &p;
  kvlTOKEN_STREAM &s;
  kvlDIAG_REPORTER *r;
  kvlREF_ARRAY<kvlAST_ATTRIBUTE> m_pending;  // the pending list of the level being parsed
  int32_t m_depth = 0;
};
