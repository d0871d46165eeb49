// The typed formatter and the format check used at registration.
#include "common/ap/log/ap_log_format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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
    while (*q && strchr("-+ #0", *q)) spec += *q++;
    while (*q >= '0' && *q <= '9') spec += *q++;
    if (*q == '.') {
      spec += *q++;
      while (*q >= '0' && *q <= '9') spec += *q++;
    }
    // Length modifiers say nothing here: the stored type decides the width.
    while (*q && strchr("hlLqjztI", *q)) {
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
    if (!strchr("diouxXcsfFeEgGaAp", conv) || next >= count) {
      out.append(pct, q + 1 - pct);
      p = q + 1;
      continue;
    }
    AppendConversion(out, spec, conv, args[next++]);
    p = q + 1;
  }
}

// ---------------------------------------------------------------------------
// Format check
// ---------------------------------------------------------------------------

namespace {

enum { kUndefined = 0, kChar = 1, kInt = 2, kInt64 = 3, kFloat = 4, kText = 5, kPointer = 6 };

const char *KindName(int k) {
  static const char *names[] = {"undefined", "char", "int", "int64", "float", "char*", "pointer"};
  return (k >= 0 && k <= 6) ? names[k] : "undefined";
}

int KindOfType(int32_t code) {
  switch (code) {
    case apLOG_ARG_BOOL:
    case apLOG_ARG_INT: return kInt;
    case apLOG_ARG_CHAR: return kChar;
    case apLOG_ARG_INT64: return kInt64;
    case apLOG_ARG_FLOAT:
    case apLOG_ARG_DOUBLE: return kFloat;
    case apLOG_ARG_STRING: return kText;
    case apLOG_ARG_POINTER: return kPointer;
    default: return kUndefined;
  }
}

std::string Printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  return buf;
}

bool IsIntConv(char c) { return c && strchr("diouxX", c); }

// Parses fmt into kinds. Length prefixes take their Linux meaning: l, ll, j,
// z, t, q and the MSVC I and I64 make an integer 64-bit; h, hh and I32 leave
// it 32-bit.
bool ParseKinds(const char *fmt, int *kinds, int &n, std::string &err) {
  n = 0;
  const char *p = fmt;
  while ((p = strchr(p, '%')) != nullptr) {
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    if (n == apLOG_MAX_ARGS) {
      err = Printf("Format string [%s] has too many arguments", fmt);
      return false;
    }
    const char *q = p + 1;
    bool wide = false;
    int kind = kUndefined;
    for (;; ++q) {
      char c = *q;
      if (!c) break;
      if (strchr("AEFGaefg", c)) { kind = kFloat; break; }
      if (IsIntConv(c)) { kind = wide ? kInt64 : kInt; break; }
      if (c == 'c') { kind = kChar; break; }
      if (c == 'p') { kind = kPointer; break; }
      if (c == 's') { kind = kText; break; }
      if (strchr("0123456789.-+#lhjztLIq", c)) {
        if (c == 'I' && q[1] == '6' && q[2] == '4') { wide = true; q += 2; continue; }
        if (c == 'I' && q[1] == '3' && q[2] == '2') { q += 2; continue; }
        if (c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'q' || c == 'I') wide = true;
        continue;
      }
      err = Printf("Undefined symbol '%c' after '%%', while parsing format string '%s'", c, fmt);
      return false;
    }
    kinds[n++] = kind;
    if (!*q) break;
    p = q + 1;
  }
  return true;
}

}  // namespace

bool apLogCheckFormat(const char *fmt, const int32_t *types, int count, std::string &err) {
  if (!fmt) fmt = "";
  int required[apLOG_MAX_ARGS];
  int n = 0;
  if (!ParseKinds(fmt, required, n, err)) return false;
  if (n != count) {
    err = Printf("Wrong count provided for format string [%s]: required %d, got %d", fmt, n, count);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    int got = KindOfType(types[i]);
    if (got != required[i]) {
      err = Printf("Argument type mismatch: expected = '%s', got = '%s' (argument %d of format string '%s')",
                   KindName(required[i]), KindName(got), i + 1, fmt);
      return false;
    }
  }
  return true;
}
