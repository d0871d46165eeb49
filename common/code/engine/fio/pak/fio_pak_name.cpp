// The pak entry-name mapping, one pass over the bytes each way.
#include "engine/fio/pak/fio_pak_name.h"

dsSTRING fioPakNameMap(const dsSTRING_REF &text, bool encode) {
  const char *s = text.CStr();
  const int32_t n = text.Length();
  dsSTRING out;
  for (int32_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (encode) {
      if (c == ':') out += "\\_\\";
      else if (c == '<') out += '[';
      else if (c == '>') out += ']';
      else out += c;
    } else {
      if (c == '[') out += '<';
      else if (c == ']') out += '>';
      else if (c == '\\' && i + 2 < n && s[i + 1] == '_' && s[i + 2] == '\\') {
        out += ':';
        i += 2;
      } else out += c;
    }
  }
  return out;
}
