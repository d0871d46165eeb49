// dsWSTRING: the UTF-16 twin of dsSTRING (char16_t units; wchar_t is 32 bits
// on Linux and never holds engine text). Texts of up to 11 units live inside
// the object, longer ones in a heap block of exactly length+1 units.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "common/ds/ds_string_core.h"
#include "common/ds/ds_string_ref.h"

class dsSTRING;

/*
  dsWSTRING: 32 bytes {int32 length; int32 isLocal; char16_t[12] | {char16_t*, int32 capacity}}.
  Case mapping uses the C library's wide mapping on every unit.
*/
class dsWSTRING : public dsSTRING_CORE<dsWSTRING, char16_t, 12, dsWSTRING_REF> {
public:
  // Construction
  dsWSTRING() = default;
  dsWSTRING(const dsWSTRING &other);
  dsWSTRING(dsWSTRING &&other) noexcept;
  explicit dsWSTRING(int32_t reserve);
  dsWSTRING(char16_t c, int32_t count);
  dsWSTRING(const char16_t *text);  // NOLINT: implicit by design; null is empty
  dsWSTRING(const char16_t *text, int32_t count);
  explicit dsWSTRING(const dsWSTRING_REF &ref);
  ~dsWSTRING() = default;

  // Assignment
  dsWSTRING &operator=(const dsWSTRING &other);
  dsWSTRING &operator=(dsWSTRING &&other) noexcept;
  dsWSTRING &operator=(const dsWSTRING_REF &ref);
  dsWSTRING &operator=(const char16_t *text);
  dsWSTRING &operator=(char16_t c);

  // Comparison: unsigned 16-bit units, up to the NUL
  bool operator==(const dsWSTRING &other) const;
  bool operator!=(const dsWSTRING &other) const { return !(*this == other); }
  bool operator==(const char16_t *text) const;
  bool operator!=(const char16_t *text) const { return !(*this == text); }
  bool operator==(const dsWSTRING_REF &ref) const { return *this == ref.text; }
  bool operator!=(const dsWSTRING_REF &ref) const { return !(*this == ref.text); }
  bool operator<(const dsWSTRING_REF &ref) const { return CompareText(CStr(), ref.text) < 0; }
  bool operator<=(const dsWSTRING_REF &ref) const { return CompareText(CStr(), ref.text) <= 0; }
  bool operator>(const dsWSTRING_REF &ref) const { return CompareText(CStr(), ref.text) > 0; }
  bool operator>=(const dsWSTRING_REF &ref) const { return CompareText(CStr(), ref.text) >= 0; }

  // Concatenation
  dsWSTRING operator+(const dsWSTRING &other) const;
  dsWSTRING operator+(const char16_t *text) const;
  dsWSTRING operator+(char16_t c) const;
  dsWSTRING &operator+=(const dsWSTRING &other);
  dsWSTRING &operator+=(const char16_t *text);
  dsWSTRING &operator+=(const dsWSTRING_REF &ref);
  dsWSTRING &operator+=(char16_t c);

  // Formatting with Windows wide printf meanings: %s and %ls take char16_t
  // texts, %S and %hs narrow UTF-8 texts, %c a UTF-16 unit, %C and %hc a byte;
  // integer sizes as dsSTRING::Format reads them. Output is cut at 524,288 units.
  static dsWSTRING Format(const char16_t *format, ...);
  dsWSTRING &VPrintf(const char16_t *format, va_list args);
};
