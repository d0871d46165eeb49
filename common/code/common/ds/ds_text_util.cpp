// Column fitting, common prefixes, four-character codes, positional
// placeholders, interval halving, integer lists as text, delimiter splits and
// the sorted string-pair find.
#include "common/ds/ds_text_util.h"

#include <cstdio>
#include <cstring>

#include "common/ds/ds_search.h"

namespace {

dsSTRING Pad(const dsSTRING_REF &text, uint32_t width, bool cut, bool left) {
  int32_t n = text.Length();
  if (width > uint32_t(n)) {
    dsSTRING out(text);
    out.Insert(left ? 0 : n, ' ', int32_t(width - uint32_t(n)));
    return out;
  }
  if (!cut || n < 3) return dsSTRING(text);
  dsSTRING out(text.text, int32_t(width));
  // Two dots mark the cut; a column narrower than two shows only dots.
  for (int32_t i = out.Length() - 1; i >= 0 && i >= out.Length() - 2; --i) out[i] = '.';
  return out;
}

}  // namespace

dsSTRING dsPadRight(const dsSTRING_REF &text, uint32_t width, bool cut) { return Pad(text, width, cut, false); }
dsSTRING dsPadLeft(const dsSTRING_REF &text, uint32_t width, bool cut) { return Pad(text, width, cut, true); }

dsSTRING dsCommonPrefix(dsSTRING_LIST_REF &list) {
  dsSTRING prefix;
  if (list.count > 0 && list.data) {
    prefix = list.data[0];
    for (int32_t i = 1; i < list.count; ++i) {
      const char *t = list.data[i].CStr();
      int32_t k = 0;
      while (k < prefix.Length() && t[k] == prefix[k]) ++k;
      if (k < prefix.Length()) prefix.SetLength(k, ' ');
    }
  }
  list.data = nullptr;
  list.count = 0;
  return prefix;
}

int32_t dsFourCC(const char *text) {
  uint32_t r = 0;
  for (int i = 0; text && i < 4 && text[i]; ++i) r = r * 256 + static_cast<unsigned char>(text[i]);
  return int32_t(r);
}

dsSTRING dsFourCCText(int32_t code) {
  dsSTRING &scratch = dsGetThreadScratchString();
  scratch.Clear();
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char((uint32_t(code) >> shift) & 0xFF);
    if (!c) break;
    scratch += c;
  }
  return dsSTRING(scratch.CStr(), scratch.Length());
}

namespace {

// Reads a placeholder at text[i] ('%' followed by one or two digits); returns
// its length (0 when none) and number.
int32_t Placeholder(const char *text, int32_t n, int32_t i, int32_t &number) {
  if (text[i] != '%' || i + 1 >= n || text[i + 1] < '0' || text[i + 1] > '9') return 0;
  number = text[i + 1] - '0';
  if (i + 2 < n && text[i + 2] >= '0' && text[i + 2] <= '9') {
    number = number * 10 + (text[i + 2] - '0');
    return 3;
  }
  return 2;
}

}  // namespace

dsSTR_ARG_SCAN dsStrArgScan(const dsSTRING_REF &text) {
  dsSTR_ARG_SCAN scan;
  int32_t n = text.Length();
  for (int32_t i = 0; i < n; ++i) {
    if (text.text[i] != '%') continue;
    if (i + 1 >= n) break;  // a percent sign as the last character ends the scan
    int32_t number = 0;
    int32_t len = Placeholder(text.text, n, i, number);
    if (!len) continue;
    if (number < scan.lowest) {
      scan.lowest = number;
      scan.occurrences = 1;
      scan.characters = len;
    } else if (number == scan.lowest) {
      ++scan.occurrences;
      scan.characters += len;
    }
    i += len - 1;
  }
  return scan;
}

dsSTRING dsStrArg(const dsSTRING_REF &format, const dsSTR_ARG_SCAN &scan, int32_t width, const dsSTRING_REF &arg,
                  char fill) {
  int32_t n = format.Length();
  if (n == 0) return dsSTRING();
  int32_t m = width < 0 ? -width : width;
  int32_t alen = arg.Length();
  int32_t piece = alen > m ? alen : m;
  int64_t size = int64_t(piece) * scan.occurrences + n - scan.characters;
  dsSTRING out(int32_t(size > 0 && size < INT32_MAX ? size : 0));
  for (int32_t i = 0; i < n; ++i) {
    int32_t number = 0;
    int32_t len = Placeholder(format.text, n, i, number);
    if (len && number == scan.lowest) {
      if (width > 0 && alen < m) out.Insert(out.Length(), fill, m - alen);
      out += arg;
      if (width < 0 && alen < m) out.Insert(out.Length(), fill, m - alen);
      i += len - 1;
    } else {
      out += format.text[i];
    }
  }
  return out;
}

void dsHALVER::Step(bool answer) {
  if (lo + 1 < hi) {
    if (answer) {
      hi = mid;
      mid = (lo + mid) / 2;
    } else {
      lo = mid + 1;
      mid = (mid + hi + 1) / 2;
    }
  } else if (lo + 1 == hi) {
    if (answer) {
      hi = lo;
      mid = lo;
    } else {
      mid = hi;
      lo = hi;
    }
  }
}

void dsIntListJoin(dsSTRING &out, const dsSTRING_REF &separator, const dsARRAY<int32_t> &list, int32_t limit) {
  int32_t count = list.Length();
  int32_t shown = limit < 0 || limit > count ? count : limit;
  out.Clear();
  char digits[16];
  for (int32_t i = 0; i < shown; ++i) {
    if (i) out += separator;
    snprintf(digits, sizeof digits, "%d", list[i]);
    out += digits;
  }
  if (shown < count) {
    out += separator;
    out += "...";
  }
}

void dsIntListToText(dsSTRING &out, const dsARRAY<int32_t> &list) {
  dsSTRING inner;
  dsIntListJoin(inner, ", ", list, 10);
  out = "[";
  out += inner;
  out += "]";
}

void dsLowerCopy(dsSTRING &out, const dsSTRING_REF &text) {
  out = text;
  for (int32_t i = 0; i < out.Length(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = char(out[i] - 'A' + 'a');
}

dsSTRING dsPrependChar(char c, const dsSTRING &text) {
  dsSTRING out(int32_t(text.Length() + 1));
  out += c;
  out += text;
  return out;
}

void dsSplitText(const dsSTRING_REF &text, const char *delimiters, dsARRAY<dsSTRING> &out) {
  const char *t = text.CStr();
  int32_t n = text.Length();
  if (!delimiters) delimiters = "";
  int32_t at = 0;
  while (at <= n) {
    int32_t d = at;
    while (d < n && !strchr(delimiters, t[d])) ++d;
    if (d > at) {
      dsSTRING piece(t + at, d - at);
      piece.Trim();
      out.Add(static_cast<dsSTRING &&>(piece));
    }
    at = d + 1;
  }
}

int32_t dsSortedStringPairsFind(const dsARRAY<dsSTRING_PAIR> &pairs, const char *text) {
  return dsBinarySearch(pairs, text, [](const dsSTRING_PAIR &p, const char *key) {
    return dsCompareText(p.first.CStr(), key);
  });
}
