// dsTEXT_BUFFER: the growable byte buffer in which log lines, reports,
// serialised texts and protocol bodies are assembled piece by piece and then
// handed on as bytes and a length, or as a zero-terminated text.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

/*
  dsTEXT_BUFFER: a dsARRAY of bytes whose count is the text length; no
  terminating zero is counted or kept, except the one CStr writes behind the
  text. Every append may move the storage: pointers taken before it go stale.
*/
class dsTEXT_BUFFER {
public:
  explicit dsTEXT_BUFFER(int32_t reserve = 0);
  dsTEXT_BUFFER(const char *text, int32_t reserve);

  // Access
  int32_t Length() const { return m_bytes.Length(); }
  const char *Data() const { return m_bytes.Begin(); }
  void Clear() { m_bytes.Clear(); }

  // Appending
  // length -1: up to the terminating zero; a null text appends nothing.
  void Append(const char *bytes, int32_t length = -1);
  void Append(const dsSTRING &text);      // up to its first zero byte
  void Append(const dsSTRING_REF &text);  // up to its zero; the length is not used
  void AppendChars(char c, int32_t n);
  // Formats straight into the free storage, retrying with double the room
  // (from 256, or all free capacity) while below 1 MiB; a longer text is cut
  // to what the last try wrote.
  void AppendFormat(const char *format, ...) DS_PRINTF_FORMAT(2, 3);
  void AppendFormatV(const char *format, va_list args);

  // A zero written behind the text (not counted); the pointer to the bytes.
  const char *CStr();

private:
  dsARRAY<char> m_bytes;
};
