// dsSTRING: the engine's one narrow text type, and dsSTRING_PAIR. Texts of up
// to 15 bytes live inside the object; longer ones in a heap block of exactly
// length+1 owned by the string alone (copies copy, moves hand the block over).
// Appends grow by about half the length. printf-style formatting goes through
// a per-thread scratch string, so it needs no lock on any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/ds/ds_string_core.h"
#include "common/ds/ds_string_ref.h"

#if defined(__GNUC__)
#define DS_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define DS_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

/*
  dsSTRING: 24 bytes {int32 length; int32 isLocal; char[16] | {char*, int32 capacity}}.
  Elements of dsARRAY and hash-map values are moved as raw bytes: a heap
  string's block pointer survives that, and an inline one carries its text.
*/
class dsSTRING : public dsSTRING_CORE<dsSTRING, char, 16, dsSTRING_REF> {
public:
  // Construction
  dsSTRING() = default;
  dsSTRING(const dsSTRING &other);
  dsSTRING(dsSTRING &&other) noexcept;
  explicit dsSTRING(int32_t reserve);
  dsSTRING(char c, int32_t count);
  dsSTRING(const char *text);  // NOLINT: implicit by design; null is empty
  dsSTRING(const char *text, int32_t count);
  explicit dsSTRING(const dsSTRING_REF &ref);
  ~dsSTRING() = default;

  // Assignment
  dsSTRING &operator=(const dsSTRING &other);
  dsSTRING &operator=(dsSTRING &&other) noexcept;
  dsSTRING &operator=(const dsSTRING_REF &ref);
  dsSTRING &operator=(const char *text) { return *this = dsSTRING_REF(text); }
  dsSTRING &operator=(char c);

  // Comparison: byte order, unsigned, up to the NUL
  bool operator==(const dsSTRING &other) const;
  bool operator!=(const dsSTRING &other) const { return !(*this == other); }
  bool operator==(const char *text) const;
  bool operator!=(const char *text) const { return !(*this == text); }
  bool operator==(const dsSTRING_REF &ref) const { return *this == ref.text; }
  bool operator!=(const dsSTRING_REF &ref) const { return !(*this == ref.text); }
  bool operator<(const dsSTRING_REF &ref) const { return CompareText(CStr(), ref.text) < 0; }
  bool operator<=(const dsSTRING_REF &ref) const { return CompareText(CStr(), ref.text) <= 0; }
  bool operator>(const dsSTRING_REF &ref) const { return CompareText(CStr(), ref.text) > 0; }
  bool operator>=(const dsSTRING_REF &ref) const { return CompareText(CStr(), ref.text) >= 0; }

  // Concatenation
  dsSTRING operator+(const dsSTRING &other) const;
  dsSTRING operator+(const char *text) const;
  dsSTRING operator+(char c) const;
  dsSTRING &operator+=(const dsSTRING &other);
  dsSTRING &operator+=(const char *text) {
    // Room left: no block moves, so even a source inside this string stays
    // valid (it ends at the NUL, where the copy begins).
    if (text && (m_isLocal || m_heap.text)) {
      size_t n = __builtin_strlen(text);
      if (int64_t(m_length) + int64_t(n) + 1 <= Capacity()) {
        char *b = Buf();
        __builtin_memmove(b + m_length, text, n);
        m_length += int32_t(n);
        b[m_length] = 0;
        return *this;
      }
    }
    return AppendTextSlow(text);
  }
  dsSTRING &operator+=(const dsSTRING_REF &ref);
  dsSTRING &operator+=(char c) {
    // The common case, room left in the buffer, stays inline at the call site.
    if (m_length + 2 <= Capacity() && (m_isLocal || m_heap.text)) {
      char *b = Buf();
      b[m_length++] = c;
      b[m_length] = 0;
      return *this;
    }
    return AppendCharSlow(c);
  }

  // Formatting. Microsoft forms (%I64d, %Iu, %Id, %Lf) are read with their
  // Windows meaning; output beyond 524,288 characters is cut.
  static dsSTRING Format(const char *format, ...) DS_PRINTF_FORMAT(1, 2);
  static dsSTRING VFormat(const char *format, va_list args);
  dsSTRING &Printf(const char *format, ...) DS_PRINTF_FORMAT(2, 3);
  dsSTRING &VPrintf(const char *format, va_list args);
  static dsSTRING FromInt(int32_t value);

  // Stream forms (ds_string_stream.cpp): an int32 length, then the
  // characters without a NUL. Read refuses a negative length or one longer
  // than the stream still holds (the string is left empty, the stream gets
  // apSTREAM_ERR_EOF) and returns false.
  void Write(apSTREAM &stream) const;
  bool Read(apSTREAM &stream);

private:
  dsSTRING &AppendCharSlow(char c);
  dsSTRING &AppendTextSlow(const char *text);
};

/*
  dsSTRING_PAIR: two strings, the element of sorted string tables; ordered by
  first, then (for equal firsts) by second, both in byte order.
*/
struct dsSTRING_PAIR {
  dsSTRING first;
  dsSTRING second;

  bool operator<(const dsSTRING_PAIR &other) const;
};

// The calling thread's scratch strings, created on first use and kept for the
// life of the thread. Formatting runs through them.
dsSTRING &dsGetThreadScratchString();
dsWSTRING &dsGetThreadScratchWString();

// Rewrites the Microsoft printf forms into their glibc spelling: I64 -> ll,
// I32 -> (none), I -> z before an integer conversion, L before a floating
// conversion dropped (a double on Windows). Returns format itself when
// nothing needs rewriting, else out's text.
const char *dsTranslatePrintfFormat(const char *format, dsSTRING &out);
