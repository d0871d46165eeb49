// The name filter: one compiled pattern per wildcard, and a bisection over
// the sorted names.
#include "engine/resources/loading/registry/res_name_filter.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"

namespace {

// The longest piece a pattern record can hold.
constexpr int32_t kMaxPieceLength = 32767;

dsSTRING Key(const dsSTRING_REF &path) {
  dsSTRING key = dsPathNormalize(path);
  key.MakeLower();
  return key;
}

}  // namespace

bool resNAME_FILTER::Compile(const dsSTRING_REF &pattern, dsARRAY<dsWILDCARD_PATTERN> &into) {
  // Split at every '*' into the wildcard's segments, an empty segment
  // standing for a star; '|' and '~' stay ordinary characters.
  dsARRAY<dsSTRING> segments;
  dsSTRING piece;
  const char *text = pattern.CStr();
  for (int32_t i = 0; i <= pattern.Length(); ++i) {
    bool star = i < pattern.Length() && text[i] == '*';
    if (i < pattern.Length() && !star) {
      piece += text[i];
      continue;
    }
    if (piece.Length() > kMaxPieceLength) {
      apLOG(apLOG_LEVEL_ERROR, "res/loading", "Name filter pattern piece of %d characters is too long",
            piece.Length());
      return false;
    }
    if (piece.NotEmpty()) segments.Add(piece);
    if (star) segments.Add(dsSTRING());
    piece.Clear();
  }
  into.Add(pool_.CompileAlternative(segments));
  return true;
}

bool resNAME_FILTER::MatchesAny(const dsARRAY<dsWILDCARD_PATTERN> &patterns, const dsSTRING_REF &name) const {
  for (const dsWILDCARD_PATTERN &p : patterns)
    if (pool_.MatchPattern(p, name.CStr(), name.Length())) return true;
  return false;
}

bool resNAME_FILTER::IsExcluded(const dsSTRING_REF &name) const {
  if (!include_.IsEmpty() && !MatchesAny(include_, name)) return true;
  return MatchesAny(exclude_, name);
}

int32_t resNAME_FILTER::Search(const dsSTRING &key, bool &found) const {
  int32_t lo = 0, hi = names_.Length();
  found = false;
  while (lo != hi) {
    int32_t mid = (lo + hi) / 2;
    if (names_[mid] < key.GetRef())
      lo = mid + 1;
    else if (key < names_[mid].GetRef())
      hi = mid;
    else {
      found = true;
      return mid;
    }
  }
  return lo;
}

void resNAME_FILTER::AddName(const dsSTRING_REF &path) {
  dsSTRING key = Key(path);
  bool found = false;
  int32_t at = Search(key, found);
  if (!found) names_.Insert(at, key);
}

bool resNAME_FILTER::IsListed(const dsSTRING_REF &path) const {
  if (names_.IsEmpty()) return false;
  bool found = false;
  Search(Key(path), found);
  return found;
}
