// The typed formatter and the format check used at registration.
#include "common/ap/log/ap_log_format.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/ds/ds_format_check.h"
#include "common/ds/ds_string.h"

namespace {

// snprintf of one already-checked conversion spec into out. The spec comes
// from our own parser, never straight from the caller's text.
template <class T>
void AppendOne(std::string &out, const char *spec, T value) {
  char local[512];
  int n = snprintf(local, sizeof(local), spec, value);
  if (n < 0) return;
  size_t room = out.size() < apLOG_MAX_TEXT ? apLOG_MAX_TEXT - out.size() : 0;
  if (static_cast<size_t>(n) < sizeof(local)) {
    out.append(local, std::min(static_cast<size_t>(n), room));
    return;
  }
  size_t want = std::min(static_cast<size_t>(n), room);
  if (want == 0) return;
  std::string big(static_cast<size_t>(n) + 1, '\0');
  snprintf(big.data(), big.size(), spec, value);
  out.append(big.data(), want);
}

bool IsIntegral(int32_t t) {
  return t == apLOG_ARG_BOOL || t == apLOG_ARG_CHAR || t == apLOG_ARG_INT || t == apLOG_ARG_INT64 ||
         t == apLOG_ARG_POINTER;
}
bool IsWide(int32_t t) { return t == apLOG_ARG_INT64 || t == apLOG_ARG_POINTER; }

int32_t AsInt(const apLOG_ARG &a) {
  switch (a.type) {
    case apLOG_ARG_BOOL: return a.b ? 1 : 0;
    case apLOG_ARG_CHAR: return a.c;
    default: return a.i;
  }
}

// The value in its own type's plain form: used when a conversion letter does
// not fit the stored value (only reachable through the early queue, whose
// formats are not checked).
void AppendOwnForm(std::string &out, const apLOG_ARG &a) {
  switch (a.type) {
    case apLOG_ARG_BOOL:
    case apLOG_ARG_CHAR:
    case apLOG_ARG_INT: AppendOne(out, "%d", AsInt(a)); break;
    case apLOG_ARG_INT64: AppendOne(out, "%" PRId64, a.i64); break;
    case apLOG_ARG_FLOAT: AppendOne(out, "%f", static_cast<double>(a.f)); break;
    case apLOG_ARG_DOUBLE: AppendOne(out, "%f", a.d); break;
    case apLOG_ARG_STRING: AppendOne(out, "%s", a.s ? a.s : "(null)"); break;
    case apLOG_ARG_POINTER: AppendOne(out, "%p", a.p); break;
    default: break;
  }
}

void AppendConversion(std::string &out, std::string &spec, char conv, const apLOG_ARG &a) {
  if (strchr("diouxX", conv)) {
    if (!IsIntegral(a.type)) return AppendOwnForm(out, a);
    if (IsWide(a.type)) {
      spec += "ll";
      spec += conv;
      return AppendOne(out, spec.c_str(), static_cast<long long>(a.i64));
    }
    spec += conv;
    return AppendOne(out, spec.c_str(), AsInt(a));
  }
  if (conv == 'c') {
    if (!IsIntegral(a.type)) return AppendOwnForm(out, a);
    spec += conv;
    return AppendOne(out, spec.c_str(), IsWide(a.type) ? static_cast<int>(a.i64) : AsInt(a));
  }
  if (strchr("fFeEgGaA", conv)) {
    if (a.type != apLOG_ARG_FLOAT && a.type != apLOG_ARG_DOUBLE) return AppendOwnForm(out, a);
    spec += conv;
    return AppendOne(out, spec.c_str(), a.type == apLOG_ARG_FLOAT ? static_cast<double>(a.f) : a.d);
  }
  if (conv == 's') {
    if (a.type != apLOG_ARG_STRING) return AppendOwnForm(out, a);
    spec += conv;
    return AppendOne(out, spec.c_str(), a.s ? a.s : "(null)");
  }
  // 'p'
  if (a.type != apLOG_ARG_POINTER && a.type != apLOG_ARG_INT64) return AppendOwnForm(out, a);
  spec += conv;
  AppendOne(out, spec.c_str(), a.p);
}

// The common conversions without flags or width ("%d", "%s", "%f",
// "%.3f") are written directly: the same text as snprintf gives, without its
// cost. False leaves the conversion to the general path.
bool AppendPlain(std::string &out, const std::string &spec, char conv, const apLOG_ARG &a) {
  char buf[400];
  if (spec.size() == 1 && (conv == 'd' || conv == 'i') && IsIntegral(a.type)) {
    auto r = IsWide(a.type) ? std::to_chars(buf, buf + sizeof(buf), a.i64) : std::to_chars(buf, buf + sizeof(buf), AsInt(a));
    out.append(buf, r.ptr);
    return true;
  }
  if (spec.size() == 1 && conv == 's' && a.type == apLOG_ARG_STRING) {
    const char *t = a.s ? a.s : "(null)";
    out.append(t, std::min(strlen(t), apLOG_MAX_TEXT - std::min(out.size(), apLOG_MAX_TEXT)));
    return true;
  }
  if (conv == 'f' && (a.type == apLOG_ARG_DOUBLE || a.type == apLOG_ARG_FLOAT)) {
    int precision = 6;
    if (spec.size() > 1) {
      if (spec[1] != '.' || spec.size() > 4) return false;
      precision = 0;
      for (size_t i = 2; i < spec.size(); ++i) precision = precision * 10 + (spec[i] - '0');
    }
    double v = a.type == apLOG_ARG_FLOAT ? static_cast<double>(a.f) : a.d;
    auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return false;
    out.append(buf, r.ptr);
    return true;
  }
  return false;
}

// Widths and precisions are cut to this. No message of ours pads further,
// and formats also come back from binary log files: a width of two billion
// would have snprintf write gigabytes for one value.
constexpr uint32_t kMaxFieldNumber = 1024;

// Copies the digits at p into spec, a number above kMaxFieldNumber written as
// that bound; returns the first character after the digits.
const char *AppendFieldNumber(std::string &spec, const char *p) {
  const char *start = p;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = std::min<uint32_t>(value * 10 + uint32_t(*p - '0'), kMaxFieldNumber + 1);
  if (value > kMaxFieldNumber)
    spec += std::to_string(kMaxFieldNumber);
  else
    spec.append(start, static_cast<size_t>(p - start));
  return p;
}

bool IsLengthChar(char c) {
  switch (c) {
    case 'h': case 'l': case 'L': case 'q': case 'j': case 'z': case 't': case 'I': return true;
    default: return false;
  }
}

bool IsConversionChar(char c) {
  switch (c) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c': case 's': case 'p':
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': return true;
    default: return false;
  }
}

}  // namespace

void apLogFormatArgs(std::string &out, const char *fmt, const apLOG_ARG *args, int count) {
  if (!fmt) return;
  int next = 0;
  const char *p = fmt;
  std::string spec;
  while (*p) {
    if (out.size() >= apLOG_MAX_TEXT) return;
    const char *pct = strchr(p, '%');
    if (!pct) {
      out.append(p, std::min(strlen(p), apLOG_MAX_TEXT - out.size()));
      return;
    }
    out.append(p, pct - p);
    const char *q = pct + 1;
    if (*q == '%') {
      out += '%';
      p = q + 1;
      continue;
    }
    spec.clear();
    spec.push_back('%');
    while (*q == '-' || *q == '+' || *q == ' ' || *q == '#' || *q == '0') spec += *q++;
    q = AppendFieldNumber(spec, q);
    if (*q == '.') {
      spec += *q++;
      q = AppendFieldNumber(spec, q);
    }
    // Length modifiers say nothing here: the stored type decides the width.
    while (IsLengthChar(*q)) {
      if (q[0] == 'I' && ((q[1] == '6' && q[2] == '4') || (q[1] == '3' && q[2] == '2')))
        q += 3;
      else
        ++q;
    }
    char conv = *q;
    if (!conv) {
      out.append(pct);
      return;
    }
    if (!IsConversionChar(conv) || next >= count) {
      out.append(pct, q + 1 - pct);
      p = q + 1;
      continue;
    }
    const apLOG_ARG &a = args[next++];
    if (!AppendPlain(out, spec, conv, a)) AppendConversion(out, spec, conv, a);
    p = q + 1;
  }
}

// ---------------------------------------------------------------------------
// Format check
// ---------------------------------------------------------------------------

namespace {

int32_t KindOfType(int32_t code) {
  switch (code) {
    case apLOG_ARG_BOOL:
    case apLOG_ARG_INT: return dsFORMAT_ARG_INT;
    case apLOG_ARG_CHAR: return dsFORMAT_ARG_CHAR;
    case apLOG_ARG_INT64: return dsFORMAT_ARG_INT64;
    case apLOG_ARG_FLOAT:
    case apLOG_ARG_DOUBLE: return dsFORMAT_ARG_FLOAT;
    case apLOG_ARG_STRING: return dsFORMAT_ARG_STRING;
    case apLOG_ARG_POINTER: return dsFORMAT_ARG_POINTER;
    default: return dsFORMAT_ARG_UNDEFINED;
  }
}

// The checker reads a single l, z, j or t as the Windows int. Here long,
// size_t, intmax_t and ptrdiff_t are 64-bit and sites store them whole, so
// those integer conversions require a 64-bit argument.
void WidenLinuxLengths(const char *fmt, dsFORMAT_ARG_KINDS &kinds) {
  int index = 0;
  for (const char *p = strchr(fmt, '%'); p && index < kinds.count; p = strchr(p, '%')) {
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    const char *q = p + 1;
    bool wide = false;
    while (*q && strchr("0123456789.-+#lhjztLI", *q)) {
      if (*q == 'l' || *q == 'z' || *q == 'j' || *q == 't') wide = true;
      ++q;
    }
    if (wide && kinds.kinds[index] == dsFORMAT_ARG_INT && *q && strchr("diouxX", *q))
      kinds.kinds[index] = dsFORMAT_ARG_INT64;
    ++index;
    if (!*q) break;
    p = q + 1;
  }
}

}  // namespace

bool apLogCheckFormat(const char *fmt, const int32_t *types, int count, std::string &err) {
  dsSTRING format(fmt ? fmt : "");
  dsSTRING message;
  dsFORMAT_ARG_KINDS required;
  if (!dsCheckFormatString(format, required, message)) {
    err = message.CStr();
    return false;
  }
  WidenLinuxLengths(format.CStr(), required);
  dsFORMAT_ARG_KINDS provided;
  for (int i = 0; i < count && i < dsFORMAT_ARG_KINDS::kMax; ++i) provided.kinds[provided.count++] = KindOfType(types[i]);
  if (!dsCheckFormatArgs(format, required, provided, message)) {
    err = message.CStr();
    return false;
  }
  return true;
}
