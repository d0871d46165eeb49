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
  // Construction, assignment, comparison and concatenation are the core's
  // (ds_string_core.h), shared with dsSTRING.
  using dsSTRING_CORE::dsSTRING_CORE;
  using dsSTRING_CORE::operator=;
  dsWSTRING() = default;
  dsWSTRING(const dsWSTRING &) = default;
  dsWSTRING(dsWSTRING &&) noexcept = default;
  dsWSTRING &operator=(const dsWSTRING &) = default;
  dsWSTRING &operator=(dsWSTRING &&) noexcept = default;
  ~dsWSTRING() = default;

  // Formatting with Windows wide printf meanings: %s and %ls take char16_t
  // texts, %S and %hs narrow UTF-8 texts, %c a UTF-16 unit, %C and %hc a byte;
  // integer sizes as dsSTRING::Format reads them. Output is cut at 524,288 units.
  static dsWSTRING Format(const char16_t *format, ...);
  dsWSTRING &VPrintf(const char16_t *format, va_list args);
};
