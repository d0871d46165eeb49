// Turning a format text and typed argument values into text, one conversion
// at a time, and checking a format against declared argument types.
//
// The logger never builds a va_list: each conversion is rebuilt from its
// flags, width and precision with the length modifier that fits the stored
// value, and handed to snprintf with exactly that one value. MSVC forms
// (%I64d, %Iu) and Linux widths (%ld is 64-bit here) therefore always read
// the right number of bytes.
#pragma once

#include <cstdint>
#include <string>

#include "common/ap/log/ap_log_types.h"

// Longest message text the formatter produces; longer output is cut.
constexpr size_t apLOG_MAX_TEXT = 524288;

// Appends fmt applied to args to out. A conversion whose argument does not
// fit its letter prints the value in its own type's form; a conversion with
// no argument left is copied as written. Never reads past args[count - 1].
// Widths and precisions above 1024 are taken as 1024.
void apLogFormatArgs(std::string &out, const char *fmt, const apLOG_ARG *args, int count);

// Checks a format against declared argument type codes. On failure returns
// false and fills err with the checker's message.
bool apLogCheckFormat(const char *fmt, const int32_t *types, int count, std::string &err);
