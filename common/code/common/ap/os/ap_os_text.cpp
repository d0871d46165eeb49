// UTF-8 / UTF-16 conversion and wide case mapping.
#include "common/ap/os/ap_os_text.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>

namespace {

// Decodes one code point; returns bytes used, 0 for an invalid sequence.
int32_t DecodeUtf8(const unsigned char *p, int32_t left, uint32_t *out) {
  unsigned char c = p[0];
  if (c < 0x80) {
    *out = c;
    return 1;
  }
  int32_t n;
  uint32_t cp, min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n > left) return 0;
  for (int32_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return n;
}

// Appends the UTF-16 form of cp; returns units written (0 when no room).
int32_t EncodeUtf16(uint32_t cp, char16_t *out, int32_t room) {
  if (cp < 0x10000) {
    if (room < 1) return 0;
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  if (room < 2) return 0;
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Converts UTF-8 to UTF-16 into out (may be null to measure); -1 when
// strict and invalid. Returns units.
int64_t Utf8To16(const char *text, int32_t length, char16_t *out, int64_t room, bool strict) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  int64_t units = 0;
  char16_t pair[2];
  for (int32_t i = 0; i < length;) {
    uint32_t cp = 0;
    int32_t used = DecodeUtf8(p + i, length - i, &cp);
    if (!used) {
      if (strict) return -1;
      cp = 0xFFFD;
      used = 1;
    }
    int32_t n = EncodeUtf16(cp, pair, 2);
    if (out) {
      if (units + n > room) return -2;
      for (int32_t k = 0; k < n; ++k) out[units + k] = pair[k];
    }
    units += n;
    i += used;
  }
  return units;
}

// UTF-16 to UTF-8 into out (null to measure); returns bytes, -2 when out of room.
int64_t Utf16To8(const char16_t *text, int32_t length, char *out, int64_t room) {
  int64_t bytes = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    char enc[4];
    int32_t n;
    if (cp < 0x80) {
      enc[0] = static_cast<char>(cp), n = 1;
    } else if (cp < 0x800) {
      enc[0] = static_cast<char>(0xC0 | (cp >> 6)), enc[1] = static_cast<char>(0x80 | (cp & 0x3F)), n = 2;
    } else if (cp < 0x10000) {
      enc[0] = static_cast<char>(0xE0 | (cp >> 12)), enc[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      enc[2] = static_cast<char>(0x80 | (cp & 0x3F)), n = 3;
    } else {
      enc[0] = static_cast<char>(0xF0 | (cp >> 18)), enc[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      enc[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), enc[3] = static_cast<char>(0x80 | (cp & 0x3F)), n = 4;
    }
    if (out) {
      if (bytes + n > room) return -2;
      std::memcpy(out + bytes, enc, static_cast<size_t>(n));
    }
    bytes += n;
  }
  return bytes;
}

int32_t WideLength(const char16_t *text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

dsWSTRING ToWide(const char *text, int32_t length, bool strict) {
  int64_t units = Utf8To16(text, length, nullptr, 0, strict);
  if (units <= 0 || units > 0x7FFFFFFE) return dsWSTRING();
  dsWSTRING out;
  char16_t *buffer = out.Lock(static_cast<int32_t>(units));
  Utf8To16(text, length, buffer, units, strict);
  buffer[units] = 0;
  out.Unlock();
  return out;
}

}  // namespace

dsSTRING dsWideToUtf8(const dsWSTRING_REF &text) {
  const char16_t *p = text.CStr();
  int32_t length = text.Length();
  int64_t bytes = Utf16To8(p, length, nullptr, 0);
  if (bytes <= 0 || bytes > 0x7FFFFFFE) return dsSTRING();
  dsSTRING out;
  char *buffer = out.Lock(static_cast<int32_t>(bytes));
  Utf16To8(p, length, buffer, bytes);
  buffer[bytes] = 0;
  out.Unlock();
  return out;
}

dsWSTRING dsUtf8ToWide(const dsSTRING_REF &text) { return ToWide(text.CStr(), text.Length(), true); }

bool osUtf8ToWideBuf(const char *text, char16_t *buffer, int32_t characters) {
  if (!text || !buffer || characters < 1) return false;
  int64_t units = Utf8To16(text, static_cast<int32_t>(std::strlen(text)), buffer, characters - 1, true);
  if (units < 0) {
    buffer[0] = 0;
    return false;
  }
  buffer[units] = 0;
  return true;
}

bool osWideToUtf8Buf(const char16_t *text, char *buffer, int32_t bytes) {
  if (!text || !buffer || bytes < 1) return false;
  int64_t n = Utf16To8(text, WideLength(text), buffer, bytes - 1);
  if (n < 0) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

dsWSTRING osAnsiToWide(const char *text) {
  if (!text) return dsWSTRING();
  return ToWide(text, static_cast<int32_t>(std::strlen(text)), false);
}

bool osAsciiToUnicode(const char *text, char16_t *buffer, int32_t characters) {
  if (!text || !buffer || characters < 1) return false;
  int64_t units = Utf8To16(text, static_cast<int32_t>(std::strlen(text)), buffer, characters - 1, false);
  if (units < 0) {
    buffer[0] = 0;
    return false;
  }
  buffer[units] = 0;
  return true;
}

int32_t osMapStringCase(const char16_t *source, int32_t length, char16_t *destination, int32_t destinationLength,
                        int32_t upper) {
  if (!source || !destination || destinationLength <= 0) return 0;
  if (length < 0) length = WideLength(source);
  // The same mapping whatever the process locale: a fixed UTF-8 locale.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  int32_t n = length < destinationLength ? length : destinationLength;
  for (int32_t i = 0; i < n; ++i) {
    wint_t c = source[i];
    // Surrogate halves are not characters; they pass through.
    if (c >= 0xD800 && c <= 0xDFFF) {
      destination[i] = source[i];
      continue;
    }
    wint_t mapped = utf8 ? (upper ? towupper_l(c, utf8) : towlower_l(c, utf8)) : (upper ? towupper(c) : towlower(c));
    // A mapping that leaves the 16-bit range (none in practice) keeps the unit.
    destination[i] = mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : source[i];
  }
  return n;
}
