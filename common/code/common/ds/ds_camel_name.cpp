// Camel-case names from underscore names.
#include "common/ds/ds_camel_name.h"

#include <cctype>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Splits at any of the delimiters; a piece empty before trimming is dropped,
// every other piece is trimmed and kept (even when it becomes empty).
void SplitTrimmed(const dsSTRING &text, char delimiter, dsARRAY<dsSTRING> &out) {
  out.Clear();
  const char *p = text.CStr();
  const char *end = p + text.Length();
  while (p <= end) {
    const char *q = p;
    while (q < end && *q != delimiter) ++q;
    if (q > p) {
      dsSTRING piece(p, static_cast<int32_t>(q - p));
      piece.Trim();
      out.Add(static_cast<dsSTRING &&>(piece));
    }
    p = q + 1;
  }
}

dsSTRING JoinRange(const dsARRAY<dsSTRING> &words, int32_t first, int32_t count) {
  if (count == 1) {
    dsSTRING w = words[first];
    w.MakeLower();
    if (w.Length() > 0) w[0] = static_cast<char>(toupper(static_cast<unsigned char>(w[0])));
    return w;
  }
  int32_t half = count / 2;
  dsSTRING left = JoinRange(words, first, half);
  dsSTRING right = JoinRange(words, first + half, count - half);
  if (left.Length() > 0 && right.Length() > 0 && IsDigit(left.Last()) && IsDigit(right[0])) left += "_";
  left += right;
  return left;
}

}  // namespace

dsSTRING &dsJoinCamelWords(dsSTRING &out, const dsARRAY<dsSTRING> &words) {
  out = words.Length() > 0 ? JoinRange(words, 0, words.Length()) : dsSTRING();
  return out;
}

void dsMakeCamelName(dsSTRING &out, const dsSTRING &in) {
  dsARRAY<dsSTRING> parts;
  SplitTrimmed(in, '|', parts);
  dsSTRING result;
  dsARRAY<dsSTRING> words;
  for (int32_t i = 0; i < parts.Length(); ++i) {
    SplitTrimmed(parts[i], '_', words);
    dsSTRING part;
    // A part with no word at all converts to nothing.
    if (words.Length() > 0) dsJoinCamelWords(part, words);
    if (i > 0) result += "_";
    result += part;
  }
  out = static_cast<dsSTRING &&>(result);
}
