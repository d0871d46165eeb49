// dsWILDCARD_FILTER: include/exclude selection of names and paths by
// patterns such as "*.ps|*.json~temp*".
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_string_split.h"

// One compiled alternative: a prefix, up to four middle pieces found in
// order, and a suffix, each as an offset into the filter's text pool (-1
// when absent). The total length is the shortest text that can match.
struct dsWILDCARD_PATTERN {
  int32_t first;
  int32_t middle[4];
  int32_t last;
  int16_t firstLength;
  int16_t lastLength;
  int16_t middleLength[4];
  int16_t totalLength;
  uint8_t hasMiddle;
  uint8_t exact;
};

// The state of splitting one pattern: the include and exclude lists of
// alternatives, each alternative a list of segments where an empty segment
// stands for a "*".
struct dsWILDCARD_BUILDER : public dsSTRING_SPLITTER {
  dsARRAY<dsARRAY<dsSTRING>> lists[2];
  int32_t currentList = 0;

  dsWILDCARD_BUILDER();
  int32_t OnDelimiter(char delimiter) override;
  // Starts a new, empty alternative in the current list.
  void NewAlternative();
};

// The delimiter hook of the pattern split: "*" adds an empty segment, "|"
// starts a new alternative, "~" switches between the include and exclude
// lists and starts an alternative there. Always 0: the split goes on.
int32_t dsWildcardDelimiter(dsWILDCARD_BUILDER &builder, char delimiter);

/*
  dsWILDCARD_FILTER: a text is selected when the filter is empty, or when it
  matches an include alternative and no exclude alternative. Pieces live
  NUL-terminated in one byte pool and patterns address them by offset, so a
  filter is a few flat arrays. Case-insensitive filters lower-case the
  pattern and every tested text (bytes below 0x80).
*/
class dsWILDCARD_FILTER {
public:
  // Compiling
  // Empties the filter and compiles the pattern; an empty pattern leaves it
  // empty. A piece longer than 32,767 characters does not fit a pattern
  // record: the pattern is refused (false, logged) and the filter stays
  // empty.
  bool Compile(const dsSTRING_REF &pattern, bool caseSensitive);
  dsWILDCARD_PATTERN CompileAlternative(const dsARRAY<dsSTRING> &segments);
  // Appends the text and its NUL to the pool; the offset of its first byte.
  int32_t AddText(const char *text, int32_t length);
  void Clear();

  // Matching
  bool Match(const dsSTRING_REF &text) const;
  bool MatchPattern(const dsWILDCARD_PATTERN &pattern, const char *text, int32_t length) const;

  // Inspection
  bool IsEmpty() const { return include_.IsEmpty() && exclude_.IsEmpty(); }
  const dsARRAY<dsWILDCARD_PATTERN> &Includes() const { return include_; }
  const dsARRAY<dsWILDCARD_PATTERN> &Excludes() const { return exclude_; }
  const char *PoolText(int32_t offset) const {
    return offset < 0 ? nullptr : reinterpret_cast<const char *>(pool_.Begin()) + offset;
  }

private:
  dsARRAY<uint8_t> pool_;
  dsARRAY<dsWILDCARD_PATTERN> include_;
  dsARRAY<dsWILDCARD_PATTERN> exclude_;
  bool caseSensitive_ = false;
};

// True when any filter of the list selects text, tried in list order.
bool dsWildcardListMatchAny(const dsWILDCARD_FILTER *filters, int32_t count, const dsSTRING_REF &text);
inline bool dsWildcardListMatchAny(const dsARRAY<dsWILDCARD_FILTER> &filters, const dsSTRING_REF &text) {
  return dsWildcardListMatchAny(filters.Begin(), filters.Length(), text);
}
