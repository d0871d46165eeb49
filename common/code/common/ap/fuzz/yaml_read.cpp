// Fuzzes the YAML reader with hostile text. A document that reads is dumped as
// JSON, which is YAML too: read again by both readers it must give the same
// tree.
#include <cstddef>
#include <cstdint>

#include "common/ap/config/ap_yaml.h"
#include "common/ap/config/ds_json.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 16) return 0;
  dsSTRING text(reinterpret_cast<const char *>(data), int32_t(size));
  dsSTRING error;
  dsJSON tree = dsYamlLoadText(text, error);
  if (tree.IsNull()) return 0;

  dsSTRING dumped;
  dsJSON::Dump(tree, dumped, false, 0);
  dsJSON_ERROR jsonError;
  dsJSON asJson = dsJSON::Parse(dumped.CStr(), &jsonError);
  if (jsonError.failed) {
    fprintf(stderr, "dumped tree is not JSON: %s\n%s\n", jsonError.message.CStr(), dumped.CStr());
    abort();
  }
  apFUZZ_CHECK(apFuzzJsonText(asJson) == apFuzzJsonText(tree));
  dsSTRING again;
  dsJSON asYaml = dsYamlLoadText(dumped, again);
  if (asYaml.IsNull() || apFuzzJsonText(asYaml) != apFuzzJsonText(tree)) {
    fprintf(stderr, "dumped tree reads back differently as YAML (%s):\n%s\n", again.CStr(), dumped.CStr());
    abort();
  }
  return 0;
}
