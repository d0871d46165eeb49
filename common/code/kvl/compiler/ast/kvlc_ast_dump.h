// Text dumps of the syntax tree, for tests, tools and debugging: expressions
// and statements as S-expressions ("(+ a (* b c))"), a module record as one
// line per declaration and member.
#pragma once

#include "kvl/compiler/ast/kvlc_ast.h"

dsSTRING kvlAstDumpType(const kvlAST_TYPE *type);
dsSTRING kvlAstDumpExpr(const kvlAST_EXPR *expr);
dsSTRING kvlAstDumpStmt(const kvlAST_STMT *stmt);
dsSTRING kvlAstDumpModule(const kvlAST_MODULE &module);
