// dsSTRING's instance of the shared string core, its printf formatting,
// dsSTRING_REF's measuring helpers, the pair ordering, the per-thread scratch
// strings and the rewrite of Microsoft printf forms.
#include "common/ds/ds_string.h"

#include <cstdio>

#include "common/ds/ds_string_core_impl.h"
#include "common/ds/ds_wstring.h"

template class dsSTRING_CORE<dsSTRING, char, 16, dsSTRING_REF>;

namespace {
// Formatting attempts double from 256 characters while below this bound, so
// the longest attempt holds 524,288 characters.
constexpr int32_t kFormatLimit = 1048576;
}  // namespace

// ---------------------------------------------------------------------------
// dsSTRING_REF
// ---------------------------------------------------------------------------

dsSTRING_REF::dsSTRING_REF(const dsSTRING &s) : text(s.CStr()), length(s.Length()) {}

int32_t dsSTRING_REF::Length() const { return dsStringDetail::RefLength<dsSTRING>(*this); }

void dsSTRING_REF::SubStr(dsSTRING &out, int32_t pos, int32_t count) const {
  dsStringDetail::RefSubStr(*this, out, pos, count);
}

void dsSTRING_REF::GetUpper(dsSTRING &out) const {
  out = *this;
  out.MakeUpper();
}

bool dsSTRING_PAIR::operator<(const dsSTRING_PAIR &other) const {
  int c = dsSTRING::CompareText(first.CStr(), other.first.CStr());
  if (c != 0) return c < 0;
  if (first != other.first) return false;  // equal up to a NUL but not the same bytes
  return dsSTRING::CompareText(second.CStr(), other.second.CStr()) < 0;
}

// ---------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------

const char *dsTranslatePrintfFormat(const char *format, dsSTRING &out) {
  if (!format) return "";
  if (!strpbrk(format, "IL")) return format;
  out.Clear();
  const char *p = format;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    out += *p++;
    if (*p == '%') {
      out += *p++;
      continue;
    }
    while (*p && strchr("-+ #0123456789.*", *p)) out += *p++;
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
      out += "ll";
      p += 3;
    } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
    } else if (p[0] == 'I' && p[1] && strchr("diouxX", p[1])) {
      out += 'z';  // pointer-sized on Windows, size_t / ssize_t here
      p += 1;
    } else if (p[0] == 'L' && p[1] && strchr("aAeEfFgG", p[1])) {
      p += 1;  // long double is double on Windows: callers pass a double
    }
  }
  return out.CStr();
}

dsSTRING &dsSTRING::VPrintf(const char *format, va_list args) {
  dsSTRING translated;
  const char *fmt = dsTranslatePrintfFormat(format, translated);
  for (int32_t m = 256;; m *= 2) {
    Reserve(m);
    if (m_length > m) m_length = m;
    char *b = Buf();
    b[m_length] = 0;
    b[m] = 0;
    va_list copy;
    va_copy(copy, args);
    int r = vsnprintf(b, size_t(m) + 1, fmt, copy);
    va_end(copy);
    TakeLengthFromBuffer();
    if (r <= m || 2 * m >= kFormatLimit) break;
  }
  return *this;
}

dsSTRING &dsSTRING::Printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
  return *this;
}

dsSTRING dsSTRING::VFormat(const char *format, va_list args) {
  dsSTRING &scratch = dsGetThreadScratchString();
  scratch.VPrintf(format, args);
  return dsSTRING(scratch.CStr(), scratch.Length());
}

dsSTRING dsSTRING::Format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  dsSTRING out = VFormat(format, args);
  va_end(args);
  return out;
}

dsSTRING dsSTRING::FromInt(int32_t value) {
  dsSTRING out;
  out.Printf("%d", value);
  return out;
}

// ---------------------------------------------------------------------------
// Per-thread scratch strings
// ---------------------------------------------------------------------------

namespace {
thread_local dsSTRING t_scratch;
thread_local dsWSTRING t_scratchWide;
}  // namespace

dsSTRING &dsGetThreadScratchString() { return t_scratch; }
dsWSTRING &dsGetThreadScratchWString() { return t_scratchWide; }
