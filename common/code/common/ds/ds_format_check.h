// Checking printf-style formats against the kinds of the arguments that go
// with them, before the format is ever used. The logger checks each call
// site's format when it registers; the script library checks script format
// calls the same way. Failures come back as message texts.
#pragma once

#include <cstdint>

class dsSTRING;

// Argument kinds, as callers describe the arguments they pass: floating point
// (float or double) 4, 64-bit integers 3, other integers 2, characters 1,
// texts 5, other pointers 6.
enum : int32_t {
  dsFORMAT_ARG_UNDEFINED = 0,
  dsFORMAT_ARG_CHAR = 1,
  dsFORMAT_ARG_INT = 2,
  dsFORMAT_ARG_INT64 = 3,
  dsFORMAT_ARG_FLOAT = 4,
  dsFORMAT_ARG_STRING = 5,
  dsFORMAT_ARG_POINTER = 6,
};

/*
  dsFORMAT_ARG_KINDS: the kinds of one format's conversions, at most 16. The
  caller empties it (count = 0) before parsing.
*/
struct dsFORMAT_ARG_KINDS {
  static constexpr int32_t kMax = 16;
  int32_t kinds[kMax];
  int32_t count = 0;
};

// True with one kind per conversion, in order; false with a message when the
// format has an unknown conversion character or more than 16 conversions.
// The Windows size prefixes are read with their meaning on this platform:
// %I64d, %Id and %Iu are 64-bit, %I32d is int.
bool dsCheckFormatString(const dsSTRING &format, dsFORMAT_ARG_KINDS &out, dsSTRING &message);
// True when the provided kinds equal the required ones; else a message naming
// the first difference (or the count mismatch).
bool dsCheckFormatArgs(const dsSTRING &format, const dsFORMAT_ARG_KINDS &required,
                       const dsFORMAT_ARG_KINDS &provided, dsSTRING &message);
const char *dsFormatArgKindName(int32_t kind);
