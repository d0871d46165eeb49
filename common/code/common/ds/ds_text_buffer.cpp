// dsTEXT_BUFFER appends and formatting.
#include "common/ds/ds_text_buffer.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {
constexpr int32_t kFormatLimit = 1048576;
}

dsTEXT_BUFFER::dsTEXT_BUFFER(int32_t reserve) {
  if (reserve > 0) m_bytes.Reserve(reserve);
}

dsTEXT_BUFFER::dsTEXT_BUFFER(const char *text, int32_t reserve) : dsTEXT_BUFFER(reserve) { Append(text, -1); }

void dsTEXT_BUFFER::Append(const char *bytes, int32_t length) {
  if (!bytes) return;
  if (length < 0) length = dsSTRING::TextLength(bytes);
  if (length == 0) return;
  int32_t n = m_bytes.Length();
  // The source may lie in this buffer's own storage, which the resize can move.
  const char *base = m_bytes.Begin();
  bool inside = base && bytes >= base && bytes < base + m_bytes.Capacity();
  ptrdiff_t offset = inside ? bytes - base : 0;
  m_bytes.Resize(n + length);
  memmove(m_bytes.Begin() + n, inside ? m_bytes.Begin() + offset : bytes, size_t(length));
}

void dsTEXT_BUFFER::Append(const dsSTRING &text) { Append(text.CStr(), -1); }
void dsTEXT_BUFFER::Append(const dsSTRING_REF &text) { Append(text.text, -1); }

void dsTEXT_BUFFER::AppendChars(char c, int32_t n) {
  if (n <= 0) return;
  int32_t at = m_bytes.Length();
  m_bytes.Reserve(at + n);
  m_bytes.Resize(at + n);
  memset(m_bytes.Begin() + at, c, size_t(n));
}

void dsTEXT_BUFFER::AppendFormat(const char *format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

void dsTEXT_BUFFER::AppendFormatV(const char *format, va_list args) {
  dsSTRING translated;
  const char *fmt = dsTranslatePrintfFormat(format, translated);
  int32_t n = m_bytes.Length();
  int32_t free = m_bytes.Capacity() - n;
  int32_t size = free > 256 ? free : 256;
  // Tries double while below 1 MiB; at least one try is made even when the
  // free room alone is already that large.
  for (;;) {
    m_bytes.Resize(n + size);
    va_list copy;
    va_copy(copy, args);
    int r = vsnprintf(m_bytes.Begin() + n, size_t(size), fmt, copy);
    va_end(copy);
    if (r < 0) {  // encoding error: nothing is appended
      m_bytes.Resize(n);
      return;
    }
    if (r < size) {
      m_bytes.Resize(n + r);
      return;
    }
    if (int64_t(size) * 2 >= kFormatLimit) break;
    size *= 2;
  }
  // Too long even for the last try: keep the characters written, not the zero.
  m_bytes.Resize(n + size - 1);
}

const char *dsTEXT_BUFFER::CStr() {
  int32_t n = m_bytes.Length();
  m_bytes.Reserve(n + 1);
  m_bytes.Resize(n + 1);
  m_bytes[n] = 0;
  m_bytes.Resize(n);
  return m_bytes.Begin() ? m_bytes.Begin() : "";
}
