// The parser of KVL modules: the token array of one module to the syntax
// tree of the batch's module record, by recursive descent with one token of
// look-ahead. The first error ends the parse of the module.
#pragma once

#include <cstdint>

#include "common/ds/ds_callable.h"
#include "kvl/compiler/ast/kvlc_ast.h"
#include "kvl/compiler/lexer/kvlc_token.h"

// What every diagnostic of one parse goes through, and the loader's record
// of the compile request (opaque here; the parser only hands it on).
struct kvlPARSE_CONTEXT {
  kvlDIAG_REPORTER reporter;
  void *request = nullptr;
};

// Called once per `import` with the joined module name ("a.b.c"), the
// position of the `import` keyword and the parse context.
using kvlIMPORT_HOOK = dsCALLABLE<void(const dsSTRING &, kvlSOURCE_POS, kvlPARSE_CONTEXT *)>;

/*
  kvlPARSER: the state of one module's parse. The module record belongs to
  the caller and keeps whatever was appended, also after a failed parse.
*/
class kvlPARSER {
public:
  explicit kvlPARSER(kvlAST_MODULE &module) : module(&module) {}

  kvlIMPORT_HOOK importHook;  // may be empty: imports are then parsed and ignored
  kvlPARSE_CONTEXT context;
  kvlAST_MODULE *module;
  kvlTOKEN_STREAM *stream = nullptr;
  kvlREF<kvlAST_CLASS> scope;  // the module root, or the class or enum being parsed
  // Blocks, expressions and types nested deeper than this end the parse with
  // a diagnostic instead of exhausting the stack on hostile input.
  int32_t maxDepth = 256;
};

// Tokenizes the stream's text and parses it into the parser's module record.
// False when a diagnostic stopped the parse (the handler has heard it).
bool kvlParseModule(kvlPARSER &parser, kvlTOKEN_STREAM &stream);
