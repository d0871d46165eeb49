// dsTEXT_BUFFER: appends by length, the uncounted zero of CStr, formatting
// retries and the cut of texts beyond the last try.
#include "common/ds/ds_text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const dsTEXT_BUFFER &b) { return std::string(b.Data() ? b.Data() : "", size_t(b.Length())); }

TEST(DsTextBuffer, AppendsAndCStr) {
  dsTEXT_BUFFER b;
  EXPECT_STREQ(b.CStr(), "");
  EXPECT_EQ(b.Length(), 0);
  b.Append("abc", -1);
  b.Append("xyz", 0);
  b.Append("defgh", 2);
  b.Append(dsSTRING("!"));
  b.Append(dsSTRING_REF("ref\0tail", 8));  // up to the zero; the length is not used
  b.AppendChars('-', 3);
  b.AppendChars('-', 0);
  b.Append(static_cast<const char *>(nullptr));
  EXPECT_EQ(Text(b), "abcde!ref---");
  EXPECT_STREQ(b.CStr(), "abcde!ref---");
  b.Append("+");  // overwrites the zero CStr left
  EXPECT_EQ(Text(b), "abcde!ref---+");
  b.Append(b.Data(), 3);  // from its own storage
  EXPECT_EQ(Text(b), "abcde!ref---+abc");

  dsTEXT_BUFFER start("init", 64);
  EXPECT_EQ(Text(start), "init");
}

// Through the va_list form, so the compiler's printf check does not see the
// Windows spelling the engine still reads.
void AppendUnchecked(dsTEXT_BUFFER &b, const char *format, ...) {
  va_list args;
  va_start(args, format);
  b.AppendFormatV(format, args);
  va_end(args);
}

TEST(DsTextBuffer, AppendFormatRetriesAndCuts) {
  dsTEXT_BUFFER b;
  std::string t300(300, 'q');
  b.AppendFormat("%s", t300.c_str());
  EXPECT_EQ(b.Length(), 300);
  EXPECT_EQ(Text(b), t300);
  AppendUnchecked(b, "[%d|%I64d]", 7, int64_t(1) << 40);
  EXPECT_EQ(Text(b), t300 + "[7|1099511627776]");

  dsTEXT_BUFFER big;
  std::string huge(600000, 'h');
  big.AppendFormat("%s", huge.c_str());
  EXPECT_EQ(big.Length(), 524287);  // what the 524,288-byte try held, without its zero
  EXPECT_EQ(big.Data()[524286], 'h');
}

}  // namespace
