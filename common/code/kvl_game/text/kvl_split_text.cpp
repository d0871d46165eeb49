// The bounded text splitter.
#include "kvl_game/text/kvl_split_text.h"

#include <cstring>

int32_t kvlSplitText(const dsSTRING_REF &text, const char *delimiters, kvlSPLIT_RESULT &out) {
  out.count = 0;
  const int32_t length = text.Length();  // measures a -1 length once and stores it back
  const char *t = text.CStr();
  if (!delimiters) delimiters = "";
  int32_t dropped = 0;
  int32_t at = 0;
  while (at < length) {
    // The search stays inside the view: a view shorter than its zero-ended
    // text must not hand out characters beyond its length.
    int32_t end = at;
    while (end < length && t[end] && !std::strchr(delimiters, t[end])) ++end;
    if (end > at) {
      if (out.count < kvlSPLIT_RESULT::CAPACITY) {
        dsSTRING &piece = out.pieces[out.count++];
        piece = dsSTRING(t + at, end - at);
        piece.Trim();
      } else {
        ++dropped;
      }
    }
    if (end < length && !t[end]) break;  // the text ended before its stated length
    at = end + 1;
  }
  return dropped;
}
