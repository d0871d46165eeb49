// The value text forms: numbers, units, dumps and escaping.
#include "common/ds/ds_format_value.h"

#include <cstdio>

#include "common/ds/ds_wstring.h"

dsSTRING dsToStringHex64(uint64_t value) { return dsSTRING::Format("0x%016llx", (unsigned long long)value); }
dsSTRING dsToStringHexLong(uint64_t value) { return dsSTRING::Format("0x%08llx", (unsigned long long)value); }
dsSTRING dsToStringHex32(uint32_t value) { return dsSTRING::Format("0x%08x", value); }

dsSTRING dsToStringHexSplit(uint64_t value) {
  if (value < (uint64_t(1) << 32)) return dsSTRING::Format("0x%08x", uint32_t(value));
  return dsSTRING::Format("0x%08x%08x", uint32_t(value >> 32), uint32_t(value));
}

dsSTRING dsToStringFloat(double value) { return dsSTRING::Format("%f", value); }

dsSTRING dsFormatBytes(uint32_t bytes) {
  float x = float(bytes);
  if (x < 1024.0f) return dsSTRING::Format("%.0f bytes", double(x));
  // The megabyte threshold sits 98 bytes above 2^20, as the texts in logs always had it.
  if (x >= 1048674.0f) return dsSTRING::Format("%.1f Mb", double(x * 9.535852e-7f));
  return dsSTRING::Format("%.1f Kb", double(x / 1024.0f));
}

dsSTRING dsFormatByteSize(long double bytes) {
  static const char *const kUnits[5] = {"bytes", "Kb", "Mb", "Gb", "Tb"};
  int32_t unit = 0;
  for (; unit < 4; ++unit) {
    long double next = bytes / 1024.0L;
    if (next < 1.0L) break;
    bytes = next;
  }
  // Straight to the C library with a long double: dsSTRING::Format reads %Lf
  // with its Windows meaning (a double), and a double under a real %Lf prints
  // garbage.
  char text[80];
  std::snprintf(text, sizeof(text), "%Lf %s", bytes, kUnits[unit]);
  return dsSTRING(text);
}

dsSTRING dsFormatBitRate(float bytesPerSecond) {
  float x = bytesPerSecond * 8.0f;
  if (x < 1000.0f) return dsSTRING::Format("%.0f bps", double(x));
  if (x >= 1000000.0f) return dsSTRING::Format("%.1f Mbps", double(x * 1e-6f));
  return dsSTRING::Format("%.1f kbps", double(x * 0.001f));
}

// "0x.. " per unit, each unit printed by the given conversion.
template <class UNIT>
static dsSTRING HexDump(const UNIT *units, int32_t n, const char *conversion) {
  dsSTRING out(n > 0 ? 256 : 0);
  char piece[12];
  for (int32_t i = 0; i < n; ++i) {
    snprintf(piece, sizeof piece, conversion, units[i]);
    out += piece;
  }
  out.Compact();
  return out;
}

dsSTRING dsHexDumpBytes(const dsSTRING_REF &bytes) {
  int32_t n = bytes.Length();
  return HexDump(reinterpret_cast<const unsigned char *>(bytes.text), n, "0x%hhx ");
}

dsSTRING dsHexDumpWide(const dsWSTRING_REF &units) {
  int32_t n = units.Length();
  return HexDump(reinterpret_cast<const unsigned short *>(units.text), n, "0x%hx ");
}

dsSTRING dsEscapeText(const dsSTRING_REF &text) {
  int32_t n = text.Length();
  dsSTRING out(n);
  for (int32_t i = 0; i < n; ++i) {
    char c = text.text[i];
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c; break;
    }
  }
  return out;
}

dsSTRING dsUnescapeText(const dsSTRING_REF &text) {
  int32_t n = text.Length();
  dsSTRING out(n);
  for (int32_t i = 0; i < n; ++i) {
    char c = text.text[i];
    if (c != '\\' || i + 1 == n) {
      out += c;
      continue;
    }
    char next = text.text[++i];
    switch (next) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '"':
      case '\\': out += next; break;
      default:
        out += '\\';
        out += next;
        break;
    }
  }
  return out;
}

int32_t dsSnprintfTruncate(char *buffer, size_t n, const char *format, va_list args) {
  if (!buffer || n == 0) return -1;
  dsSTRING translated;
  va_list copy;
  va_copy(copy, args);
  int r = vsnprintf(buffer, n, dsTranslatePrintfFormat(format, translated), copy);
  va_end(copy);
  if (r < 0 || size_t(r) >= n) return -1;
  return r;
}
