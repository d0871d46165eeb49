// Fuzzes the crash reporter's side of its arguments: hostile text (the
// contents of the "--arguments-file") decoded into the arguments' JSON text.
// Arguments that decode to JSON are encoded again by the game's side and must
// decode to the same text; hostile JSON read first is encoded and decoded too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ap/errors/ap_game_crash_handler.h"
#include "common/ds/ds_json.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

// Game side, then reporter side: the JSON text the reporter sees.
void Trip(const dsJSON &arguments) {
  dsSTRING encoded, error;
  if (!gsEncodeReporterArguments(arguments, encoded, error)) {
    apFUZZ_CHECK(error.Length() > 0);
    return;
  }
  dsSTRING json;
  if (!gsDecodeReporterArguments(encoded.CStr(), json, error)) {
    fprintf(stderr, "encoded arguments do not decode: %s\n", error.CStr());
    abort();
  }
  apFUZZ_CHECK(std::string(json.CStr()) == apFuzzJsonText(arguments));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 18) return 0;
  const std::string text(reinterpret_cast<const char *>(data), size);

  dsSTRING json, error;
  if (gsDecodeReporterArguments(text.c_str(), json, error)) {
    dsJSON_ERROR jsonError;
    dsJSON arguments = dsJSON::Parse(json.CStr(), &jsonError);
    if (!jsonError.failed) Trip(arguments);
  } else {
    apFUZZ_CHECK(error.Length() > 0);
  }

  // The same bytes as the arguments' JSON on the game's side.
  dsJSON_ERROR jsonError;
  dsJSON arguments = dsJSON::Parse(text.c_str(), &jsonError);
  if (!jsonError.failed) Trip(arguments);
  return 0;
}
