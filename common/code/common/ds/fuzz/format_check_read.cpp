// Fuzzes the format checker with hostile format texts. A format it accepts
// is then really formatted with arguments of exactly the kinds it reported
// (up to three conversions), so a form the checker passes but the formatter
// reads differently shows up as a bad read under the sanitizers. The kinds of
// the arguments are also checked against kinds taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ds/ds_format_check.h"
#include "common/ds/ds_string.h"

namespace {

int64_t g_sink[4];

#pragma clang diagnostic ignored "-Wformat-nonliteral"
#pragma clang diagnostic ignored "-Wformat-security"

template <typename... A>
void FormatWith(const char *format, const int32_t *kinds, int32_t n, A... args) {
  if (n == 0) {
    dsSTRING out = dsSTRING::Format(format, args...);
    (void)out;
    return;
  }
  if constexpr (sizeof...(A) < 3) {
    switch (kinds[0]) {
      case dsFORMAT_ARG_CHAR: FormatWith(format, kinds + 1, n - 1, args..., int('x')); break;
      case dsFORMAT_ARG_INT: FormatWith(format, kinds + 1, n - 1, args..., 7); break;
      case dsFORMAT_ARG_INT64: FormatWith(format, kinds + 1, n - 1, args..., int64_t(-7)); break;
      case dsFORMAT_ARG_FLOAT: FormatWith(format, kinds + 1, n - 1, args..., 1.5); break;
      case dsFORMAT_ARG_STRING: FormatWith(format, kinds + 1, n - 1, args..., "text"); break;
      case dsFORMAT_ARG_POINTER: FormatWith(format, kinds + 1, n - 1, args..., static_cast<void *>(g_sink)); break;
      default: break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 4096) return 0;
  // The text up to the first NUL is the format; the bytes after it are the
  // kinds a caller claims to pass.
  const char *text = reinterpret_cast<const char *>(data);
  const size_t length = strnlen(text, size);
  dsSTRING format(text, int32_t(length));
  dsFORMAT_ARG_KINDS required;
  dsSTRING message;
  if (!dsCheckFormatString(format, required, message)) {
    apFUZZ_CHECK(message.Length() > 0);
    return 0;
  }
  apFUZZ_CHECK(required.count >= 0 && required.count <= dsFORMAT_ARG_KINDS::kMax);
  // A "%" that ends the text is accepted with an undefined kind; such a
  // format is not handed to the formatter.
  bool defined = true;
  for (int32_t i = 0; i < required.count; ++i) {
    apFUZZ_CHECK(required.kinds[i] >= dsFORMAT_ARG_UNDEFINED && required.kinds[i] <= dsFORMAT_ARG_POINTER);
    defined = defined && required.kinds[i] != dsFORMAT_ARG_UNDEFINED;
  }
  // A width or precision of millions is valid and formats (up to the
  // formatter's output limit), but the C library still walks every padding
  // character; five digits keep one run short.
  bool small = true;
  for (size_t i = 0, run = 0; i < length; ++i) {
    run = (text[i] >= '0' && text[i] <= '9') ? run + 1 : 0;
    if (run > 4) small = false;
  }
  if (defined && small && required.count <= 3) FormatWith(format.CStr(), required.kinds, required.count);

  dsFORMAT_ARG_KINDS provided;
  for (size_t i = length + 1; i < size && provided.count < dsFORMAT_ARG_KINDS::kMax; ++i)
    provided.kinds[provided.count++] = data[i] % 7;
  dsSTRING argMessage;
  const bool same = dsCheckFormatArgs(format, required, provided, argMessage);
  apFUZZ_CHECK(same || argMessage.Length() > 0);
  dsFormatArgKindName(provided.count > 0 ? provided.kinds[0] : 0);
  return 0;
}
