// dsSTRING_REF and dsWSTRING_REF: the non-owning text arguments of the engine.
// A reference is {text, length}; a length of -1 means "not measured yet", and
// the operations that need the length measure once and store it back into the
// caller's reference, so a chain of calls measures a text at most once.
#pragma once

#include <cstdint>

class apSTREAM;
class dsSTRING;
class dsWSTRING;

/*
  dsSTRING_REF: a narrow (UTF-8 / byte) text seen without ownership. The text
  must outlive the reference; a reference taken from a dsSTRING is invalidated
  by any change of that string. The length is mutable because measuring a
  reference stores the result back even through a const reference.
*/
struct dsSTRING_REF {
  const char *text;
  mutable int32_t length;

  dsSTRING_REF() : text(""), length(0) {}
  dsSTRING_REF(const char *t) : text(t), length(-1) {}  // NOLINT: implicit by design
  dsSTRING_REF(const char *t, int32_t n) : text(t), length(n) {}
  dsSTRING_REF(const dsSTRING &s);  // NOLINT: implicit by design, carries the length

  // Measures a -1 length (up to the NUL; a null text is empty) and stores it back.
  int32_t Length() const;
  const char *CStr() const { return text ? text : ""; }
  // The length-prefixed stream form, as dsSTRING::Write (measures a -1 length).
  void Write(apSTREAM &stream) const;

  // Copies
  // count -1: to the end; stops early at a NUL.
  void SubStr(dsSTRING &out, int32_t pos, int32_t count) const;
  void GetUpper(dsSTRING &out) const;

  // Splitting (ds_string_split.h): walks the text, handing non-empty pieces
  // and every delimiter to the target; returns 0, or the first non-zero
  // result of the target's delimiter hook.
  int32_t Split(const char *delimiters, class dsSTRING_SPLITTER &target) const;
};

/*
  dsWSTRING_REF: the UTF-16 counterpart, lengths in 16-bit units.
*/
struct dsWSTRING_REF {
  const char16_t *text;
  mutable int32_t length;

  dsWSTRING_REF() : text(u""), length(0) {}
  dsWSTRING_REF(const char16_t *t) : text(t), length(-1) {}  // NOLINT: implicit by design
  dsWSTRING_REF(const char16_t *t, int32_t n) : text(t), length(n) {}
  dsWSTRING_REF(const dsWSTRING &s);  // NOLINT: implicit by design

  int32_t Length() const;
  const char16_t *CStr() const { return text ? text : u""; }

  void SubStr(dsWSTRING &out, int32_t pos, int32_t count) const;
  void GetLower(dsWSTRING &out) const;
  void GetUpper(dsWSTRING &out) const;
  bool EndsWith(const dsWSTRING_REF &pattern, bool caseInsensitive = false) const;
};
