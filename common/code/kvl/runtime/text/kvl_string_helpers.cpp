// String helpers of the script runtime.
#include "kvl/runtime/text/kvl_string_helpers.h"

#include "common/ap/os/ap_os_text.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_wstring.h"

void kvlStringCaseMap(dsSTRING &out, const dsSTRING &text, bool upper) {
  out.Clear();
  const dsWSTRING wide = dsUtf8ToWide(text);
  const int32_t length = wide.Length();
  if (length <= 0) return;
  // Case mapping of UTF-16 units keeps the length.
  dsARRAY<char16_t> mapped(length + 1);
  const int32_t written = osMapStringCase(wide.CStr(), length, mapped.Begin(), length, upper ? 1 : 0);
  if (written <= 0) return;
  mapped[written] = 0;
  out = dsWideToUtf8(dsWSTRING_REF(mapped.Begin(), written));
}

void kvlStringTrimCopy(const dsSTRING &text, dsSTRING &out) { out = text.GetTrimmed(); }
