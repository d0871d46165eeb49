// Forming, splitting and checking tagged names.
#include "engine/resources/loading/names/res_tagged_name.h"

#include "common/ap/paths/ap_path.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

dsSTRID resMakeTaggedName(const dsSTRING_REF &token, int32_t kind, const dsSTRING_REF &path) {
  dsSTRING normal = dsPathNormalize(path);
  const char *p = normal.CStr();
  int32_t length = normal.Length();
  dsSTRING lowered;
  for (int32_t i = 0; i < length; ++i) {
    char c = p[i];
    if (c == '\\') c = '/';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    lowered += c;
  }
  if (lowered.Length() > 0 && lowered.CStr()[lowered.Length() - 1] == '/') lowered.Delete(lowered.Length() - 1, 1);

  // Leading '/' characters and "./" pairs go, in any mix.
  const char *start = lowered.CStr();
  for (;;) {
    if (*start == '/') ++start;
    else if (start[0] == '.' && start[1] == '/') start += 2;
    else break;
  }
  dsSTRING text(token.CStr(), token.Length());
  text += (kind == resTAGGED_FILE ? '/' : ':');
  text += start;
  return dsStrIdFromCStr(text.CStr());
}

bool resParseTaggedName(const dsSTRING_REF &name, resTAGGED_NAME *out) {
  const char *text = name.CStr();
  int32_t length = name.Length();
  if (length < 2 || text[0] != '<') return false;
  int32_t close = -1;
  for (int32_t i = 1; i < length; ++i) {
    if (text[i] == '>') {
      close = i;
      break;
    }
  }
  if (close < 0) return false;
  if (out) out->token = dsStrIdFromRef(dsSTRING_REF(text, close + 1));
  if (close + 1 >= length) return false;
  char mark = text[close + 1];
  int32_t restStart = close + 2;
  if (mark == '/') {
    if (out) out->kind = resTAGGED_FILE;
  } else if (mark == ':') {
    int32_t i = restStart;
    while (i < length && IsSeparator(text[i])) ++i;
    int32_t segStart = i;
    while (i < length && !IsSeparator(text[i])) ++i;
    int32_t segEnd = i;
    while (i < length && IsSeparator(text[i])) ++i;
    bool more = i < length;
    if (out) {
      out->segment = dsStrIdFromRef(dsSTRING_REF(text + segStart, segEnd - segStart));
      out->kind = more ? resTAGGED_CONTAINER : resTAGGED_CONTAINER_ONE;
    }
  } else {
    return false;
  }
  if (out) out->rest = dsSTRING(text + restStart, length - restStart);
  return true;
}

bool resIsPathToken(const dsSTRING_REF &text) {
  const char *p = text.CStr();
  int32_t length = text.Length();
  if (length < 3 || p[0] != '<' || p[length - 1] != '>') return false;
  if (p[1] < 'a' || p[1] > 'z') return false;
  for (int32_t i = 2; i < length; ++i) {
    char c = p[i];
    if (c == '>') return i == length - 1;
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return false;
}
