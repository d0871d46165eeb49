// The value text forms: numbers, vectors, matrices, units, dumps and escaping.
#include "common/ds/ds_format_value.h"

#include <cstdio>

#include "common/ds/ds_wstring.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_v.h"

dsSTRING dsToStringHex64(uint64_t value) { return dsSTRING::Format("0x%016llx", (unsigned long long)value); }
dsSTRING dsToStringHexLong(uint64_t value) { return dsSTRING::Format("0x%08llx", (unsigned long long)value); }
dsSTRING dsToStringHex32(uint32_t value) { return dsSTRING::Format("0x%08x", value); }

dsSTRING dsToStringHexSplit(uint64_t value) {
  if (value < (uint64_t(1) << 32)) return dsSTRING::Format("0x%08x", uint32_t(value));
  return dsSTRING::Format("0x%08x%08x", uint32_t(value >> 32), uint32_t(value));
}

dsSTRING dsToStringFloat(double value) { return dsSTRING::Format("%f", value); }

dsSTRING dsToStringVec2(const m3dV2 &v) { return dsSTRING::Format("(%.3f, %.3f)", double(v.x), double(v.y)); }

dsSTRING dsToStringVec3(const m3dV &v) {
  return dsSTRING::Format("(%.3f, %.3f, %.3f)", double(v.x), double(v.y), double(v.z));
}

dsSTRING dsToStringVec4(const m3dV4 &v) {
  return dsSTRING::Format("(%.3f, %.3f, %.3f, %.3f)", double(v.x), double(v.y), double(v.z), double(v.w));
}

dsSTRING dsToStringVec4(const m3dQUAT &q) {
  return dsSTRING::Format("(%.3f, %.3f, %.3f, %.3f)", double(q.w), double(q.x), double(q.y), double(q.z));
}

dsSTRING dsToStringMatrix(const m3dMATRIX &m) {
  dsSTRING out;
  for (int r = 0; r < 4; ++r)
    out += dsSTRING::Format("[%d] = { %7.2f; %7.2f; %7.2f; %7.2f; }\n", r, double(m.m[r][0]), double(m.m[r][1]),
                            double(m.m[r][2]), double(m.m[r][3]));
  return out;
}

dsSTRING dsToStringBox(const m3dV &bll, const m3dV &fur) {
  dsSTRING a = dsToStringVec3(bll), b = dsToStringVec3(fur);
  return dsSTRING::Format("{ bll = %s, fur = %s }", a.CStr(), b.CStr());
}

dsSTRING dsToStringFrame(const m3dV &org, const m3dV &vx, const m3dV &vy, const m3dV &vz, const m3dV &size) {
  const m3dV *rows[5] = {&org, &vx, &vy, &vz, &size};
  const char *names[5] = {"org", "vx", "vy", "vz", "size"};
  dsSTRING out;
  for (int i = 0; i < 5; ++i)
    out += dsSTRING::Format("%s = %f; %f; %f;\n", names[i], double(rows[i]->x), double(rows[i]->y),
                            double(rows[i]->z));
  return out;
}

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
