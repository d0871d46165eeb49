// Text conversions of the OS layer: UTF-8 and UTF-16, the system code page
// (UTF-8 here) and locale-independent case mapping of wide text.
#pragma once

#include "common/ds/ds_string.h"
#include "common/ds/ds_wstring.h"

#include <cstdint>

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
dsSTRING dsWideToUtf8(const dsWSTRING_REF &text);
// Strict UTF-8 to UTF-16: any invalid sequence (overlong forms, surrogates,
// values past U+10FFFF, cut sequences) gives the empty string.
dsWSTRING dsUtf8ToWide(const dsSTRING_REF &text);
// The buffer forms write a terminated text and return false when the buffer
// is too small or the text does not convert.
bool osUtf8ToWideBuf(const char *text, char16_t *buffer, int32_t characters);
bool osWideToUtf8Buf(const char16_t *text, char *buffer, int32_t bytes);
// The system code page is UTF-8; these are lenient: an invalid byte becomes U+FFFD.
dsWSTRING osAnsiToWide(const char *text);
bool osAsciiToUnicode(const char *text, char16_t *buffer, int32_t characters);
// Lower (upper = 0) or upper (upper = 1) case of every UTF-16 unit; returns
// the units written (at most destinationLength).
int32_t osMapStringCase(const char16_t *source, int32_t length, char16_t *destination, int32_t destinationLength,
                        int32_t upper);
