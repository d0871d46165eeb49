// Fuzzes the YAML reader with hostile text. A document that reads is dumped as
// JSON, which is YAML too: read again by both readers it must give the same
// tree.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/ap/config/ap_yaml.h"
#include "common/ds/ds_json.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

// libyaml refuses implicit keys longer than 1024 characters as written, and
// JSON escapes can make a key up to six times longer, so a tree with a long
// key (legal when written as an explicit key) is not read back.
bool HasLongKey(const dsJSON &v) {
  for (dsJSON_ITERATOR it(v); !it.IsEnd(); it.Next())
    if (strlen(it.KeyCStr()) > 160 || HasLongKey(it.Value())) return true;
  if (v.GetKind() == dsJSON_ARRAY)
    for (int32_t i = 0; i < v.Size(); ++i)
      if (HasLongKey(v.At(i))) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 16) return 0;
  dsSTRING text(reinterpret_cast<const char *>(data), int32_t(size));
  dsSTRING error;
  dsJSON tree = dsYamlLoadText(text, error);
  if (tree.IsNull()) return 0;

  dsSTRING dumped;
  dsJSON::Dump(tree, dumped, false, 0);
  // A YAML string may hold a NUL ("\0"); the JSON reader refuses one, so
  // such trees only take the trip through the YAML reader.
  const bool hasNul = strstr(dumped.CStr(), "\\u0000") != nullptr;
  dsJSON_ERROR jsonError;
  if (!hasNul) {
    dsJSON asJson = dsJSON::Parse(dumped.CStr(), &jsonError);
    if (jsonError.failed) {
      fprintf(stderr, "dumped tree is not JSON: %s\n%s\n", jsonError.message.CStr(), dumped.CStr());
      abort();
    }
    apFUZZ_CHECK(apFuzzJsonText(asJson) == apFuzzJsonText(tree));
  }
  if (HasLongKey(tree)) return 0;
  dsSTRING again;
  dsJSON asYaml = dsYamlLoadText(dumped, again);
  if (asYaml.IsNull() || apFuzzJsonText(asYaml) != apFuzzJsonText(tree)) {
    fprintf(stderr, "dumped tree reads back differently as YAML (%s):\n%s\n", again.CStr(), dumped.CStr());
    abort();
  }
  return 0;
}
