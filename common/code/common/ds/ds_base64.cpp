// Base64 encoding and lenient decoding.
#include "common/ds/ds_base64.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of an alphabet character, or -1 (ASCII rules, whatever the locale).
int32_t Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

dsSTRING dsBase64Encode(const void *bytes, int32_t length) {
  if (!bytes || length <= 0) return dsSTRING();
  const uint8_t *b = static_cast<const uint8_t *>(bytes);
  int64_t outLength = (int64_t(length) + 2) / 3 * 4;
  dsSTRING out(static_cast<int32_t>(outLength));
  char *w = out.Lock(int32_t(outLength));
  int32_t i = 0;
  for (; i + 2 < length; i += 3) {
    uint32_t v = (uint32_t(b[i]) << 16) | (uint32_t(b[i + 1]) << 8) | b[i + 2];
    *w++ = kAlphabet[v >> 18];
    *w++ = kAlphabet[(v >> 12) & 63];
    *w++ = kAlphabet[(v >> 6) & 63];
    *w++ = kAlphabet[v & 63];
  }
  if (i < length) {
    uint32_t v = uint32_t(b[i]) << 16;
    if (i + 1 < length) v |= uint32_t(b[i + 1]) << 8;
    *w++ = kAlphabet[v >> 18];
    *w++ = kAlphabet[(v >> 12) & 63];
    *w++ = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
    *w++ = '=';
  }
  *w = 0;
  out.Unlock();
  return out;
}

dsARRAY<uint8_t> dsBase64Decode(const dsSTRING_REF &text) {
  dsARRAY<uint8_t> out;
  const char *p = text.CStr();
  int32_t n = text.Length();
  int32_t valid = 0;
  while (valid < n && Sextet(p[valid]) >= 0) ++valid;
  out.Reserve(valid / 4 * 3 + 2);
  uint32_t acc = 0;
  int32_t have = 0;
  for (int32_t i = 0; i < valid; ++i) {
    acc = (acc << 6) | uint32_t(Sextet(p[i]));
    if (++have == 4) {
      out.Add(uint8_t(acc >> 16));
      out.Add(uint8_t(acc >> 8));
      out.Add(uint8_t(acc));
      acc = 0;
      have = 0;
    }
  }
  if (have == 2) {
    out.Add(uint8_t(acc >> 4));
  } else if (have == 3) {
    out.Add(uint8_t(acc >> 10));
    out.Add(uint8_t(acc >> 2));
  }
  return out;
}
