// Wildcard filters: splitting a pattern into alternatives, compiling each
// alternative into a pooled record, and matching texts against them.
#include "common/ds/ds_wildcard.h"

#include <cstring>

#include "common/ap/log/ap_log.h"

namespace {

constexpr int32_t kMaxPieceLength = 32767;

}  // namespace

dsWILDCARD_BUILDER::dsWILDCARD_BUILDER() { NewAlternative(); }

void dsWILDCARD_BUILDER::NewAlternative() {
  dsARRAY<dsARRAY<dsSTRING>> &list = lists[currentList];
  list.Add(dsARRAY<dsSTRING>());
  // Adding may have moved the alternatives: point at the new last one.
  pieces = &list.Back();
}

int32_t dsWildcardDelimiter(dsWILDCARD_BUILDER &builder, char delimiter) {
  switch (delimiter) {
    case '*':
      builder.pieces->Add(dsSTRING());
      break;
    case '|':
      builder.NewAlternative();
      break;
    case '~':
      builder.currentList ^= 1;
      builder.NewAlternative();
      break;
    default:
      break;
  }
  return 0;
}

int32_t dsWILDCARD_BUILDER::OnDelimiter(char delimiter) { return dsWildcardDelimiter(*this, delimiter); }

void dsWILDCARD_FILTER::Clear() {
  pool_.Clear();
  include_.Clear();
  exclude_.Clear();
}

int32_t dsWILDCARD_FILTER::AddText(const char *text, int32_t length) {
  int32_t offset = pool_.Length();
  pool_.Resize(offset + length + 1);
  if (length > 0) memcpy(pool_.Begin() + offset, text, static_cast<size_t>(length));
  pool_[offset + length] = 0;
  return offset;
}

dsWILDCARD_PATTERN dsWILDCARD_FILTER::CompileAlternative(const dsARRAY<dsSTRING> &segments) {
  dsWILDCARD_PATTERN p;
  p.first = -1;
  p.last = -1;
  for (int32_t i = 0; i < 4; ++i) {
    p.middle[i] = -1;
    p.middleLength[i] = 0;
  }
  p.firstLength = p.lastLength = p.totalLength = 0;
  p.hasMiddle = p.exact = 0;

  int32_t n = segments.Length();
  bool anyText = false;
  for (const dsSTRING &s : segments) anyText = anyText || s.NotEmpty();
  if (!anyText) {
    // Stars only, or nothing: matches every text.
    p.first = AddText("", 0);
    return p;
  }
  if (segments[0].NotEmpty()) {
    p.first = AddText(segments[0].CStr(), segments[0].Length());
    p.firstLength = static_cast<int16_t>(segments[0].Length());
    if (n == 1) {
      p.exact = 1;
      p.totalLength = p.firstLength;
      return p;
    }
  }
  if (n >= 2 && segments[n - 1].NotEmpty()) {
    p.last = AddText(segments[n - 1].CStr(), segments[n - 1].Length());
    p.lastLength = static_cast<int16_t>(segments[n - 1].Length());
  }
  int32_t total = p.firstLength + p.lastLength;
  int32_t slot = 0;
  for (int32_t i = 1; i + 1 < n && slot < 4; ++i) {
    if (segments[i].IsEmpty()) continue;
    p.middle[slot] = AddText(segments[i].CStr(), segments[i].Length());
    p.middleLength[slot] = static_cast<int16_t>(segments[i].Length());
    total += segments[i].Length();
    ++slot;
  }
  p.hasMiddle = slot > 0 ? 1 : 0;
  // Three pieces of at most 32,767 and four middles can pass 16 bits; clamp
  // so a long pattern only loosens the length pre-check.
  p.totalLength = static_cast<int16_t>(total > kMaxPieceLength ? kMaxPieceLength : total);
  return p;
}

bool dsWILDCARD_FILTER::Compile(const dsSTRING_REF &pattern, bool caseSensitive) {
  Clear();
  caseSensitive_ = caseSensitive;
  if (!pattern.text || pattern.Length() == 0) return true;

  dsSTRING text(pattern);
  if (!caseSensitive) text.MakeLower();
  dsWILDCARD_BUILDER builder;
  text.GetRef().Split("*|~", builder);

  for (int32_t l = 0; l < 2; ++l)
    for (const dsARRAY<dsSTRING> &alt : builder.lists[l])
      for (const dsSTRING &piece : alt)
        if (piece.Length() > kMaxPieceLength) {
          apLOG(apLOG_LEVEL_ERROR, "engine/ds", "Wildcard pattern piece of %d characters is too long", piece.Length());
          return false;
        }

  for (int32_t l = 0; l < 2; ++l) {
    dsARRAY<dsWILDCARD_PATTERN> &out = l == 0 ? include_ : exclude_;
    for (const dsARRAY<dsSTRING> &alt : builder.lists[l]) {
      // An alternative with no pieces and no star exists only because a
      // "|" or "~" started it; it selects nothing of its own.
      if (alt.IsEmpty()) continue;
      out.Add(CompileAlternative(alt));
    }
  }
  return true;
}

bool dsWILDCARD_FILTER::MatchPattern(const dsWILDCARD_PATTERN &p, const char *text, int32_t length) const {
  if (p.exact) return length == p.firstLength && memcmp(text, PoolText(p.first), static_cast<size_t>(length)) == 0;
  if (length < p.totalLength) return false;
  int32_t start = 0;
  int32_t end = length;
  if (p.firstLength > 0) {
    if (memcmp(text, PoolText(p.first), static_cast<size_t>(p.firstLength)) != 0) return false;
    start = p.firstLength;
  }
  if (p.last >= 0) {
    if (length - p.lastLength < start) return false;
    if (memcmp(text + length - p.lastLength, PoolText(p.last), static_cast<size_t>(p.lastLength)) != 0) return false;
    end = length - p.lastLength;
  }
  for (int32_t i = 0; i < 4 && p.hasMiddle; ++i) {
    if (p.middle[i] < 0) break;
    const char *piece = PoolText(p.middle[i]);
    int32_t n = p.middleLength[i];
    int32_t at = -1;
    for (int32_t k = start; k + n <= end; ++k)
      if (memcmp(text + k, piece, static_cast<size_t>(n)) == 0) {
        at = k;
        break;
      }
    if (at < 0) return false;
    start = at + n;
  }
  return true;
}

bool dsWILDCARD_FILTER::Match(const dsSTRING_REF &text) const {
  if (IsEmpty()) return true;
  const char *t = text.text ? text.text : "";
  int32_t n = text.text ? text.Length() : 0;
  if (!caseSensitive_) {
    // The per-thread scratch string keeps matching free of allocation once warm.
    dsSTRING &lowered = dsGetThreadScratchString();
    lowered = dsSTRING_REF(t, n);
    lowered.MakeLower();
    t = lowered.CStr();
  }
  bool included = false;
  for (const dsWILDCARD_PATTERN &p : include_)
    if (MatchPattern(p, t, n)) {
      included = true;
      break;
    }
  if (!included) return false;
  for (const dsWILDCARD_PATTERN &p : exclude_)
    if (MatchPattern(p, t, n)) return false;
  return true;
}

bool dsWildcardListMatchAny(const dsWILDCARD_FILTER *filters, int32_t count, const dsSTRING_REF &text) {
  for (int32_t i = 0; i < count; ++i)
    if (filters[i].Match(text)) return true;
  return false;
}
