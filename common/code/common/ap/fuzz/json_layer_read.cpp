// Fuzzes JSON layering with hostile documents: the input is a base document
// and an overlay separated by a NUL byte, the overlay's "$replace", "$append"
// and "$remove" directives included, then path look-ups on the result. The
// inputs must come out unchanged, an empty overlay must give the base back,
// and the result must survive a trip through its text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/ap/config/ap_json_layering.h"
#include "common/ds/ds_json.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

std::string DumpText(const dsJSON &v) { return apFuzzJsonText(v); }

dsJSON ParseText(const std::string &text) {
  dsJSON_ERROR error;
  dsJSON v = dsJSON::Parse(text.c_str(), &error);
  return error.failed ? dsJSON() : v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  static const bool allocator = (dsJsonSetAllocator(), true);
  (void)allocator;
  if (size > 1 << 16) return 0;
  const std::string input(reinterpret_cast<const char *>(data), size);
  const size_t split = input.find('\0');
  if (split == std::string::npos) return 0;
  const std::string overlayText = input.substr(split + 1);
  const size_t pathAt = overlayText.find('\0');
  dsJSON base = ParseText(input.substr(0, split));
  dsJSON overlay = ParseText(overlayText.substr(0, pathAt));
  if (base.IsNull() || overlay.IsNull()) return 0;

  const std::string baseBefore = DumpText(base), overlayBefore = DumpText(overlay);
  dsJSON layered = dsJsonLayer(base, overlay);
  apFUZZ_CHECK(DumpText(base) == baseBefore && DumpText(overlay) == overlayBefore);

  if (base.GetKind() == dsJSON_OBJECT) {
    dsJSON same = dsJsonLayer(base, dsJSON::MakeObject());
    apFUZZ_CHECK(DumpText(same) == baseBefore);
  }
  if (!layered.IsNull()) {
    dsJSON back = ParseText(DumpText(layered));
    apFUZZ_CHECK(!back.IsNull() && DumpText(back) == DumpText(layered));
    if (pathAt != std::string::npos) {
      const std::string path = overlayText.substr(pathAt + 1);
      dsJSON found = dsJsonGetPath(layered, path.c_str());
      (void)found;
    }
  }
  // Each overlay member on its own, as a directive on the base's value.
  for (dsJSON_ITERATOR it(overlay); !it.IsEnd(); it.Next()) {
    dsJSON out;
    dsJsonApplyMergeOperator(base.Get(it.KeyCStr()), it.Value(), out);
  }
  return 0;
}
