// The tokenizer of short property-sheet texts (conditions).
#include "common/ds/ds_ps_tokenize.h"

#include <cstring>

#include "common/ds/ds_string.h"

namespace {

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsPunct(unsigned char c) { return c != 0 && strchr("!%&()*+,-./<=>[]^|~", c) != nullptr; }

}  // namespace

void psTokenize(const dsSTRING &text, dsARRAY<psTOKEN_ENTRY> &out) {
  out.Clear();
  const char *s = text.CStr();
  int32_t n = text.Length();
  int32_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsLetter(c)) {
      int32_t start = i;
      while (i < n && (IsLetter(static_cast<unsigned char>(s[i])) || IsDigit(static_cast<unsigned char>(s[i])))) ++i;
      out.Add(psTOKEN_ENTRY{psTOKEN_ENTRY_WORD, 0, dsStrIdFromRef(dsSTRING_REF(s + start, i - start))});
      continue;
    }
    if (IsPunct(c)) {
      char one[2] = {static_cast<char>(c), 0};
      out.Add(psTOKEN_ENTRY{psTOKEN_ENTRY_PUNCT, 0, dsStrIdFromCStr(one)});
    }
    ++i;
  }
}
