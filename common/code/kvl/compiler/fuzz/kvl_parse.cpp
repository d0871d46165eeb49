// Fuzzes the script compiler's front end: hostile text lexed and parsed into a
// module record. A parse either succeeds with no error heard, or fails with
// exactly one error (the first stops it); it never crashes or recurses without
// bound, and the record it leaves is released cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kvl/compiler/parser/kvlc_parser.h"

namespace {

class COUNTING_HANDLER : public kvlDIAG_HANDLER {
public:
  void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &e) override {
    if (e.level == kvlDIAG_ERROR) ++errors;
  }
  int errors = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  kvlAST_MODULE module;
  kvlPARSER parser(module);
  COUNTING_HANDLER handler;
  parser.context.reporter.handler = &handler;
  kvlTOKEN_STREAM stream(dsStrIdFromCStr("fuzz"), reinterpret_cast<const char *>(data), int32_t(size));
  const bool ok = kvlParseModule(parser, stream);
  if (ok != (handler.errors == 0) || handler.errors > 1) {
    fprintf(stderr, "parse answered %d with %d errors heard\n", int(ok), handler.errors);
    abort();
  }
  if (ok && (stream.tokens.Length() == 0 || stream.tokens.Back().kind != kvlTOK_EOF)) {
    fprintf(stderr, "a parsed module does not end with EOF\n");
    abort();
  }
  return 0;
}
