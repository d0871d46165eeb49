// Fuzzes the compiler's passes behind the parser: hostile text that parses is
// declared, checked, folded and emitted in a scratch system of its own. A
// compile either succeeds with no error heard or fails with one; it never
// crashes, and everything it made is released with the compiler object.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kvl/pipeline/kvlp_compiler.h"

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
  if (size > 1 << 14) return 0;
  kvlAST_MODULE batch;
  kvlMODULE_IMAGES images;
  kvlCOMPILE_OPTIONS options;
  COUNTING_HANDLER handler;
  const char *text = reinterpret_cast<const char *>(data);
  if (!kvlParseModuleSource(batch, &options, &handler, dsSTRING("fuzz"), text, int32_t(size), kvlIMPORT_HOOK()))
    return 0;
  kvlAddModuleSource(images, "fuzz", text, int32_t(size));
  handler.errors = 0;
  bool ran;
  {
    kvlCOMPILE_CONTEXT compiler(batch, nullptr, options, images, &handler);
    ran = compiler.Run();
    compiler.Finish();
  }
  kvlClearModuleImages(images);
  if (ran != (handler.errors == 0)) {
    fprintf(stderr, "compile answered %d with %d errors heard\n", int(ran), handler.errors);
    abort();
  }
  return 0;
}
