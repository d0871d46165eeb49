// dsSTRING_REF::Split, numbers to text and CamelCase joining.
#include "common/ds/ds_string_split.h"

#include <cstdio>
#include <cstring>

int32_t dsSTRING_REF::Split(const char *delimiters, dsSTRING_SPLITTER &target) const {
  int32_t n = Length();
  const char *t = CStr();
  if (!delimiters) delimiters = "";
  int32_t at = 0;
  for (;;) {
    // Next delimiter within the reference (its text need not end at its length).
    int32_t d = at;
    while (d < n && t[d] && !strchr(delimiters, t[d])) ++d;
    if (d > at && target.pieces) target.pieces->Add(dsSTRING(t + at, d - at));
    if (d >= n || !t[d]) return 0;
    if (int32_t r = target.OnDelimiter(t[d])) return r;
    at = d + 1;
  }
}

void dsIntArrayToString(const dsARRAY<int32_t> &numbers, dsSTRING &out) {
  int32_t count = numbers.Length();
  int64_t total = count > 0 ? count - 1 : 0;
  char digits[16];
  for (int32_t v : numbers) total += snprintf(digits, sizeof digits, "%d", v);
  out.Clear();
  out.Reserve(int32_t(total));
  for (int32_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    snprintf(digits, sizeof digits, "%d", numbers[i]);
    out += digits;
  }
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void JoinRange(dsSTRING &out, const dsSTRING *words, int32_t count) {
  if (count <= 0) {
    out.Clear();
    return;
  }
  if (count == 1) {
    out = words[0];
    out.MakeLower();
    if (out.Length()) out[0] = dsSTRING::ToUpper(out[0]);
    return;
  }
  int32_t half = count / 2;
  dsSTRING right;
  JoinRange(out, words, half);
  JoinRange(right, words + half, count - half);
  if (out.Length() && right.Length() && IsDigit(out.Last()) && IsDigit(right[0])) out += '_';
  out += right;
}

}  // namespace

void dsJoinCamelCase(dsSTRING &out, const dsARRAY<dsSTRING> &words) { JoinRange(out, words.Begin(), words.Length()); }
