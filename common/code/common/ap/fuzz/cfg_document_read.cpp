// Fuzzes configuration documents: hostile text parsed as a document, then its
// platform-tagged keys resolved. Resolving is done once: a second pass must
// change nothing, and the result must survive a trip through its text.
#include <cstddef>
#include <cstdint>

#include "common/ap/config/ap_cfg_source.h"
#include "common/ds/ds_json.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  static dsARRAY<dsSTRING> *tags = [] {
    auto *t = new dsARRAY<dsSTRING>();
    for (const char *name : {"retail", "pc", "ferrox"}) t->Add(dsSTRING(name));
    return t;
  }();
  if (size > 1 << 16) return 0;
  dsJSON doc;
  if (!apCfgParseDocument(reinterpret_cast<const char *>(data), int32_t(size), "fuzz", doc)) {
    apFUZZ_CHECK(!doc.IsNull() && doc.GetKind() == dsJSON_OBJECT);  // an empty object is left
    return 0;
  }
  apCfgSelectTaggedKeys(doc, *tags);
  const std::string once = apFuzzJsonText(doc);
  apCfgSelectTaggedKeys(doc, *tags);
  if (apFuzzJsonText(doc) != once) {
    fprintf(stderr, "tagged keys resolve again:\n%s\n%s\n", once.c_str(), apFuzzJsonText(doc).c_str());
    abort();
  }
  dsJSON back;
  apFUZZ_CHECK(apCfgParseDocument(once.c_str(), int32_t(once.size()), "fuzz again", back));
  apFUZZ_CHECK(apFuzzJsonText(back) == once);
  return 0;
}
