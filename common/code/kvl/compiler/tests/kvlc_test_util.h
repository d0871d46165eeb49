// Shared helpers of the compiler tests: a handler that records every
// diagnostic, and lexing or parsing a text in one call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvl/compiler/ast/kvlc_ast_dump.h"
#include "kvl/compiler/parser/kvlc_parser.h"

class RECORDING_HANDLER : public kvlDIAG_HANDLER {
public:
  void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &e) override { events.push_back(e); }
  // "code: message" of every event, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const kvlDIAGNOSTICS_EVENT &e : events) out.push_back(std::to_string(e.code) + ": " + e.message.CStr());
    return out;
  }
  std::vector<kvlDIAGNOSTICS_EVENT> events;
};

// One module parsed into its own record.
struct PARSED {
  explicit PARSED(const std::string &source, const char *name = "m") : parser(module), text(source) {
    parser.context.reporter.handler = &handler;
    stream = new kvlTOKEN_STREAM(dsStrIdFromCStr(name), text.c_str(), int32_t(text.size()));
    ok = kvlParseModule(parser, *stream);
  }
  ~PARSED() { delete stream; }
  std::string Diags() const {
    std::string out;
    for (const std::string &t : handler.Texts()) out += (out.empty() ? "" : " | ") + t;
    return out;
  }
  // The first function of the module root.
  kvlAST_FUNCTION *Fn(int32_t i = 0) { return module.root->functions[i].Get(); }
  std::string Body(int32_t i = 0) { return kvlAstDumpStmt(Fn(i)->body.Get()).CStr(); }

  kvlAST_MODULE module;
  kvlPARSER parser;
  RECORDING_HANDLER handler;
  std::string text;
  kvlTOKEN_STREAM *stream = nullptr;
  bool ok = false;
};
