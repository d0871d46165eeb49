// dsWSTRING's instance of the shared string core and its wide printf
// formatting. glibc's wide printf works on 32-bit wchar_t and reads
// %s as a narrow text, so wide formats are walked here: each numeric
// conversion is formatted by the narrow formatter and widened, and texts are
// copied unit by unit with their width and precision.
#include "common/ds/ds_wstring.h"

#include <cstdio>

#include "common/ds/ds_string.h"
#include "common/ds/ds_string_core_impl.h"

template class dsSTRING_CORE<dsWSTRING, char16_t, 12, dsWSTRING_REF>;

// ---------------------------------------------------------------------------
// dsWSTRING_REF
// ---------------------------------------------------------------------------

dsWSTRING_REF::dsWSTRING_REF(const dsWSTRING &s) : text(s.CStr()), length(s.Length()) {}

int32_t dsWSTRING_REF::Length() const { return dsStringDetail::RefLength<dsWSTRING>(*this); }

void dsWSTRING_REF::SubStr(dsWSTRING &out, int32_t pos, int32_t count) const {
  dsStringDetail::RefSubStr(*this, out, pos, count);
}

void dsWSTRING_REF::GetLower(dsWSTRING &out) const {
  out = *this;
  out.MakeLower();
}

void dsWSTRING_REF::GetUpper(dsWSTRING &out) const {
  out = *this;
  out.MakeUpper();
}

bool dsWSTRING_REF::EndsWith(const dsWSTRING_REF &pattern, bool caseInsensitive) const {
  int32_t n = pattern.Length();
  int32_t len = Length();
  if (n == 0) return true;
  if (n > len) return false;
  const char16_t *b = CStr() + (len - n);
  for (int32_t i = 0; i < n; ++i) {
    char16_t a = b[i], p = pattern.text[i];
    if (caseInsensitive ? dsWSTRING::ToLower(a) != dsWSTRING::ToLower(p) : a != p) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Wide formatting
// ---------------------------------------------------------------------------

namespace {

constexpr int32_t kWideFormatLimit = 524288;

// Output collector that stops at the unit limit.
struct WIDE_OUT {
  dsWSTRING &out;
  bool full = false;

  void Put(char16_t c) {
    if (out.Length() >= kWideFormatLimit) {
      full = true;
      return;
    }
    out += c;
  }
  void PutRepeat(char16_t c, int32_t n) {
    for (int32_t i = 0; i < n && !full; ++i) Put(c);
  }
};

// Decodes one UTF-8 sequence; invalid bytes come out as U+FFFD, one per byte.
uint32_t DecodeUtf8(const unsigned char *&p) {
  unsigned char c = *p++;
  if (c < 0x80) return c;
  int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  uint32_t cp = c & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  p += extra;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0xFFFD;
  return cp;
}

int32_t Utf16Units(uint32_t cp) { return cp >= 0x10000 ? 2 : 1; }

void PutCodePoint(WIDE_OUT &w, uint32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    w.Put(char16_t(0xD800 + (cp >> 10)));
    w.Put(char16_t(0xDC00 + (cp & 0x3FF)));
  } else {
    w.Put(char16_t(cp));
  }
}

// Pads a text of n units to the width; precision limits n before padding.
template <typename EMIT>
void PutPadded(WIDE_OUT &w, int32_t n, int32_t width, bool left, EMIT emit) {
  if (!left && width > n) w.PutRepeat(u' ', width - n);
  emit();
  if (left && width > n) w.PutRepeat(u' ', width - n);
}

}  // namespace

dsWSTRING &dsWSTRING::VPrintf(const char16_t *format, va_list args) {
  dsWSTRING out;
  WIDE_OUT w{out};
  va_list ap;
  va_copy(ap, args);
  const char16_t *p = format ? format : u"";
  dsSTRING spec;
  dsSTRING piece;
  while (*p && !w.full) {
    if (*p != u'%') {
      w.Put(*p++);
      continue;
    }
    const char16_t *start = p++;
    if (*p == u'%') {
      w.Put(u'%');
      ++p;
      continue;
    }
    // Flags, width and precision are kept as narrow text for the numeric
    // conversions; '*' is resolved here so the narrow spec carries numbers.
    spec = "%";
    bool left = false;
    while (*p && (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')) {
      if (*p == u'-') left = true;
      spec += char(*p++);
    }
    int32_t width = -1;
    if (*p == u'*') {
      width = va_arg(ap, int);
      if (width < 0) {
        left = true;
        spec += '-';
        width = -width;
      }
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      width = 0;
      while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
    }
    if (width >= 0) spec += dsSTRING::FromInt(width);
    int32_t precision = -1;
    if (*p == u'.') {
      ++p;
      precision = 0;
      if (*p == u'*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') precision = precision * 10 + (*p++ - u'0');
      }
      if (precision >= 0) {
        spec += '.';
        spec += dsSTRING::FromInt(precision);
      }
    }
    // Size prefixes with their Windows meanings.
    enum { SIZE_DEFAULT, SIZE_HH, SIZE_H, SIZE_L, SIZE_LL, SIZE_PTR, SIZE_INT } size = SIZE_DEFAULT;
    bool narrowText = false, wideText = false;
    if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
      size = SIZE_LL;
      p += 3;
    } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
      size = SIZE_INT;
      p += 3;
    } else if (p[0] == u'I') {
      size = SIZE_PTR;
      p += 1;
    } else if (p[0] == u'h' && p[1] == u'h') {
      size = SIZE_HH;
      p += 2;
    } else if (p[0] == u'h') {
      size = SIZE_H;
      narrowText = true;
      p += 1;
    } else if (p[0] == u'l' && p[1] == u'l') {
      size = SIZE_LL;
      p += 2;
    } else if (p[0] == u'l' || p[0] == u'w') {
      size = SIZE_L;
      wideText = true;
      p += 1;
    } else if (p[0] == u'z' || p[0] == u't') {
      size = SIZE_PTR;
      p += 1;
    } else if (p[0] == u'j') {
      size = SIZE_LL;
      p += 1;
    } else if (p[0] == u'L') {
      p += 1;
    }
    char16_t conv = *p;
    if (conv == 0) {  // a cut-off conversion is copied as it stands
      for (const char16_t *q = start; q < p; ++q) w.Put(*q);
      break;
    }
    ++p;
    switch (conv) {
      case u'd':
      case u'i': {
        long long v;
        if (size == SIZE_LL) v = va_arg(ap, long long);
        else if (size == SIZE_PTR) v = va_arg(ap, ptrdiff_t);
        else if (size == SIZE_L) v = va_arg(ap, long);
        else v = va_arg(ap, int);
        if (size == SIZE_HH) v = static_cast<signed char>(v);
        if (size == SIZE_H) v = static_cast<short>(v);
        spec += "lld";
        piece.Printf(spec.CStr(), v);
        for (int32_t i = 0; i < piece.Length(); ++i) w.Put(char16_t(piece[i]));
        break;
      }
      case u'u':
      case u'o':
      case u'x':
      case u'X': {
        unsigned long long v;
        if (size == SIZE_LL) v = va_arg(ap, unsigned long long);
        else if (size == SIZE_PTR) v = va_arg(ap, size_t);
        else if (size == SIZE_L) v = va_arg(ap, unsigned long);
        else v = va_arg(ap, unsigned int);
        if (size == SIZE_HH) v = static_cast<unsigned char>(v);
        if (size == SIZE_H) v = static_cast<unsigned short>(v);
        spec += "ll";
        spec += char(conv);
        piece.Printf(spec.CStr(), v);
        for (int32_t i = 0; i < piece.Length(); ++i) w.Put(char16_t(piece[i]));
        break;
      }
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        double v = va_arg(ap, double);
        spec += char(conv);
        piece.Printf(spec.CStr(), v);
        for (int32_t i = 0; i < piece.Length(); ++i) w.Put(char16_t(piece[i]));
        break;
      }
      case u'p': {
        void *v = va_arg(ap, void *);
        spec += 'p';
        piece.Printf(spec.CStr(), v);
        for (int32_t i = 0; i < piece.Length(); ++i) w.Put(char16_t(piece[i]));
        break;
      }
      case u'c':
      case u'C': {
        int v = va_arg(ap, int);
        bool narrow = conv == u'C' ? !wideText : narrowText;
        char16_t unit = narrow ? char16_t(static_cast<unsigned char>(v)) : char16_t(v);
        PutPadded(w, 1, width, left, [&] { w.Put(unit); });
        break;
      }
      case u's':
      case u'S': {
        bool narrow = conv == u'S' ? !wideText : narrowText;
        if (narrow) {
          const char *s = va_arg(ap, const char *);
          if (!s) s = "(null)";
          // Count the units first so padding can go in front.
          int32_t units = 0;
          const unsigned char *q = reinterpret_cast<const unsigned char *>(s);
          while (*q) {
            uint32_t cp = DecodeUtf8(q);
            int32_t u = Utf16Units(cp);
            if (precision >= 0 && units + u > precision) break;
            units += u;
          }
          PutPadded(w, units, width, left, [&] {
            const unsigned char *r = reinterpret_cast<const unsigned char *>(s);
            int32_t done = 0;
            while (done < units && *r) {
              uint32_t cp = DecodeUtf8(r);
              PutCodePoint(w, cp);
              done += Utf16Units(cp);
            }
          });
        } else {
          const char16_t *s = va_arg(ap, const char16_t *);
          if (!s) s = u"(null)";
          int32_t n = 0;
          while (s[n] && (precision < 0 || n < precision)) ++n;
          PutPadded(w, n, width, left, [&] {
            for (int32_t i = 0; i < n; ++i) w.Put(s[i]);
          });
        }
        break;
      }
      case u'n':
        // Writing the count through a pointer is never honoured: the pointer is
        // consumed so the later arguments stay in step.
        (void)va_arg(ap, void *);
        break;
      default:
        for (const char16_t *q = start; q < p; ++q) w.Put(*q);
        break;
    }
  }
  va_end(ap);
  *this = static_cast<dsWSTRING &&>(out);
  return *this;
}

dsWSTRING dsWSTRING::Format(const char16_t *format, ...) {
  va_list args;
  va_start(args, format);
  dsWSTRING &scratch = dsGetThreadScratchWString();
  scratch.VPrintf(format, args);
  va_end(args);
  return dsWSTRING(scratch.CStr(), scratch.Length());
}
