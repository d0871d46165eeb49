// dsSTRING construction, assignment, comparison, concatenation and printf
// formatting, dsSTRING_REF's measuring helpers, the per-thread scratch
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

int32_t dsSTRING_REF::Length() const {
  if (length < 0) length = dsSTRING::TextLength(text);
  return length;
}

void dsSTRING_REF::SubStr(dsSTRING &out, int32_t pos, int32_t count) const {
  int32_t avail = Length() - pos;
  if (count < 0 || count > avail) count = avail;
  out = dsSTRING(CStr() + pos, count);
}

void dsSTRING_REF::GetUpper(dsSTRING &out) const {
  out = *this;
  out.MakeUpper();
}

// ---------------------------------------------------------------------------
// Construction and assignment
// ---------------------------------------------------------------------------

dsSTRING::dsSTRING(const dsSTRING &other) : dsSTRING_CORE() { InitText(other.CStr(), other.Length()); }

dsSTRING::dsSTRING(dsSTRING &&other) noexcept : dsSTRING_CORE() { MoveFrom(other); }

dsSTRING::dsSTRING(int32_t reserve) : dsSTRING_CORE() { InitStorage(0, reserve < 0 ? 0 : reserve); }

dsSTRING::dsSTRING(char c, int32_t count) : dsSTRING_CORE() {
  if (count < 0) count = 0;
  char *b = InitStorage(count, count);
  memset(b, c, size_t(count));
}

dsSTRING::dsSTRING(const char *text) : dsSTRING_CORE() { InitText(text, TextLength(text)); }

dsSTRING::dsSTRING(const char *text, int32_t count) : dsSTRING_CORE() {
  int32_t n = 0;
  if (text) {
    const void *nul = memchr(text, 0, size_t(count < 0 ? 0 : count));
    n = nul ? int32_t(static_cast<const char *>(nul) - text) : (count < 0 ? 0 : count);
  }
  InitText(text, n);
}

dsSTRING::dsSTRING(const dsSTRING_REF &ref) : dsSTRING_CORE() { InitText(ref.CStr(), ref.Length()); }

dsSTRING &dsSTRING::operator=(const dsSTRING &other) {
  if (this != &other) AssignText(other.CStr(), other.Length());
  return *this;
}

dsSTRING &dsSTRING::operator=(dsSTRING &&other) noexcept {
  if (this != &other) {
    FreeHeap();
    MoveFrom(other);
  }
  return *this;
}

dsSTRING &dsSTRING::operator=(const dsSTRING_REF &ref) {
  if (ref.text == Buf() && ref.text) return *this;
  AssignText(ref.CStr(), ref.Length());
  return *this;
}

dsSTRING &dsSTRING::operator=(char c) {
  if (!m_isLocal && !m_heap.text) FreeHeap();
  m_length = 0;
  Buf()[0] = 0;
  *this += c;
  return *this;
}

// ---------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------

bool dsSTRING::operator==(const dsSTRING &other) const {
  return m_length == other.m_length && memcmp(CStr(), other.CStr(), size_t(m_length)) == 0;
}

bool dsSTRING::operator==(const char *text) const { return CompareText(CStr(), text) == 0; }

bool dsSTRING_PAIR::operator<(const dsSTRING_PAIR &other) const {
  int c = dsSTRING::CompareText(first.CStr(), other.first.CStr());
  if (c != 0) return c < 0;
  if (first != other.first) return false;  // equal up to a NUL but not the same bytes
  return dsSTRING::CompareText(second.CStr(), other.second.CStr()) < 0;
}

// ---------------------------------------------------------------------------
// Concatenation
// ---------------------------------------------------------------------------

dsSTRING dsSTRING::operator+(const dsSTRING &other) const {
  dsSTRING out;
  char *b = out.InitStorage(m_length + other.m_length, m_length + other.m_length);
  memcpy(b, CStr(), size_t(m_length));
  memcpy(b + m_length, other.CStr(), size_t(other.m_length));
  return out;
}

dsSTRING dsSTRING::operator+(const char *text) const {
  int32_t n = TextLength(text);
  dsSTRING out;
  char *b = out.InitStorage(m_length + n, m_length + n);
  memcpy(b, CStr(), size_t(m_length));
  if (n) memcpy(b + m_length, text, size_t(n));
  return out;
}

dsSTRING dsSTRING::operator+(char c) const {
  // A quarter spare: a string built by repeated + of characters reallocates less.
  dsSTRING out;
  char *b = out.InitStorage(m_length + 1, m_length + m_length / 4 + 1);
  memcpy(b, CStr(), size_t(m_length));
  b[m_length] = c;
  return out;
}

dsSTRING &dsSTRING::operator+=(const dsSTRING &other) {
  InsertRaw(m_length, other.CStr(), other.m_length);
  return *this;
}

dsSTRING &dsSTRING::AppendTextSlow(const char *text) {
  InsertRaw(m_length, text, TextLength(text));
  return *this;
}

// A reference may carry a length that ends before its NUL, or name text that
// has none: append only what the length covers.
dsSTRING &dsSTRING::operator+=(const dsSTRING_REF &ref) {
  Insert(m_length, ref);
  return *this;
}

dsSTRING &dsSTRING::AppendCharSlow(char c) {
  MakeRoom(m_length, 1);
  Buf()[m_length - 1] = c;
  return *this;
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
