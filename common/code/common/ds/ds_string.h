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
  // Construction, assignment, comparison and concatenation are the core's
  // (ds_string_core.h), shared with dsWSTRING.
  using dsSTRING_CORE::dsSTRING_CORE;
  using dsSTRING_CORE::operator=;
  dsSTRING() = default;
  dsSTRING(const dsSTRING &) = default;
  dsSTRING(dsSTRING &&) noexcept = default;
  dsSTRING &operator=(const dsSTRING &) = default;
  dsSTRING &operator=(dsSTRING &&) noexcept = default;
  ~dsSTRING() = default;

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
