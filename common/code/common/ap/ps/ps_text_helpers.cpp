// Escapes and bool words of property-sheet text.
#include "common/ap/ps/ps_text_helpers.h"

#include "common/ds/ds_format_value.h"

#include <cstring>
#include <strings.h>

dsSTRING psEscape(const char *text, int32_t length) {
  // The same five escapes as every other engine text; a negative length
  // escapes nothing rather than meaning "up to the terminator".
  if (!text || length <= 0) return dsSTRING();
  return dsEscapeText(dsSTRING_REF(text, length));
}

dsSTRING psEscape(const char *text) {
  return psEscape(text, text ? static_cast<int32_t>(strlen(text)) : 0);
}

dsSTRING psUnescape(const char *text, int32_t length) {
  dsSTRING out;
  if (!text) return out;
  out.Reserve(length);
  for (int32_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < length) {
      char n = text[i + 1];
      char mapped = 0;
      switch (n) {
        case '"': mapped = '"'; break;
        case '\\': mapped = '\\'; break;
        case 'n': mapped = '\n'; break;
        case 'r': mapped = '\r'; break;
        case 't': mapped = '\t'; break;
        default: break;
      }
      if (mapped) {
        out += mapped;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

dsSTRING psUnescape(const char *text) {
  return psUnescape(text, text ? static_cast<int32_t>(strlen(text)) : 0);
}

dsSTRING dsStrUnquote(const char *text) {
  if (!text) return dsSTRING();
  int32_t len = static_cast<int32_t>(strlen(text));
  int32_t start = 0;
  if (len > 0 && text[0] == '"') start = 1;
  int32_t end = len;
  if (end > start && text[end - 1] == '"') --end;
  return dsSTRING(text + start, end - start);
}

bool psParseBoolWord(const char *word, int32_t length, bool &value, uint8_t &style) {
  if (!word) return false;
  switch (length) {
    case 2:
      if (strncasecmp(word, "no", 2) == 0) { value = false; style = psBOOL_STYLE_YES_NO; return true; }
      if (strncasecmp(word, "on", 2) == 0) { value = true; style = psBOOL_STYLE_ON_OFF; return true; }
      return false;
    case 3:
      if (strncasecmp(word, "yes", 3) == 0) { value = true; style = psBOOL_STYLE_YES_NO; return true; }
      if (strncasecmp(word, "off", 3) == 0) { value = false; style = psBOOL_STYLE_ON_OFF; return true; }
      return false;
    case 4:
      if (strncasecmp(word, "true", 4) == 0) { value = true; style = psBOOL_STYLE_TRUE_FALSE; return true; }
      return false;
    case 5:
      if (strncasecmp(word, "false", 5) == 0) { value = false; style = psBOOL_STYLE_TRUE_FALSE; return true; }
      return false;
    default:
      return false;
  }
}

const char *psBoolToText(bool value, uint8_t style) {
  switch (style) {
    case psBOOL_STYLE_YES_NO: return value ? "Yes" : "No";
    case psBOOL_STYLE_ON_OFF: return value ? "On" : "Off";
    default: return value ? "true" : "false";
  }
}
