// The affix alias table, its loading from a property sheet and the in-place
// expansion of references.
#include "common/ds/ds_affix.h"

#include <cstring>

#include "common/ap/ps/ps_section.h"
#include "common/ap/log/ap_log.h"

namespace {

dsARRAY<dsAFFIX_ALIAS> &Table() {
  // Lives for the whole process; never destroyed so late users stay safe.
  static dsARRAY<dsAFFIX_ALIAS> *table = new dsARRAY<dsAFFIX_ALIAS>();
  return *table;
}

int CompareName(const dsSTRING &a, const char *b, int32_t bLength) {
  int32_t n = a.Length() < bLength ? a.Length() : bLength;
  int c = memcmp(a.CStr(), b, static_cast<size_t>(n));
  if (c != 0) return c;
  return a.Length() < bLength ? -1 : (a.Length() > bLength ? 1 : 0);
}

// Index of the first alias not below the name; found tells an exact match.
int32_t LowerBound(const dsARRAY<dsAFFIX_ALIAS> &t, const char *name, int32_t length, bool &found) {
  int32_t lo = 0, hi = t.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (CompareName(t[mid].name, name, length) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  found = lo < t.Length() && CompareName(t[lo].name, name, length) == 0;
  return lo;
}

const dsAFFIX_ALIAS *Lookup(const char *name, int32_t length) {
  bool found = false;
  int32_t i = LowerBound(Table(), name, length, found);
  return found ? &Table()[i] : nullptr;
}

}  // namespace

const dsARRAY<dsAFFIX_ALIAS> &dsGetAffixAliases() { return Table(); }

void dsLoadAffixAliases(const psSECTION &root) {
  dsARRAY<dsAFFIX_ALIAS> &t = Table();
  t.Clear();
  psSECTION aliases = root.GetSection("aliases", psLOOKUP_NO_INHERIT);
  int32_t n = aliases.GetCount();
  for (int32_t i = 0; i < n; ++i) {
    dsAFFIX_ALIAS alias;
    alias.name = aliases.GetKeyAt(i).CStr();
    psSECTION entry = aliases.RefValueAt(i).AsSection();
    // Only the entry's own key counts: an inherited "value" would give an
    // alias a text its definition never had.
    if (!entry.IsNull()) entry.ReadString("value", alias.value, psLOOKUP_NO_INHERIT);
    bool found = false;
    int32_t at = LowerBound(t, alias.name.CStr(), alias.name.Length(), found);
    if (!found) t.Insert(at, alias);
  }
}

void dsExpandAffixAliases(dsSTRING &text) {
  const dsARRAY<dsAFFIX_ALIAS> &t = Table();
  if (t.IsEmpty() || text.IsEmpty()) return;
  const char *s = text.CStr();
  int32_t n = text.Length();
  int32_t k = text.Find("&x", 0);
  if (k < 0) return;

  dsSTRING result;
  int32_t copied = 0;
  bool replaced = false;
  while (k >= 0) {
    result += dsSTRING(s + copied, k - copied);
    int32_t e = k + 2;
    while (e < n && s[e] != '&') ++e;
    // Data may name an alias with its "x" (the name after the ampersand) or
    // without it (the name after "&x"); the full form is tried first.
    const char *full = s + k + 1;
    int32_t fullLength = e - (k + 1);
    const dsAFFIX_ALIAS *alias = Lookup(full, fullLength);
    if (!alias) alias = Lookup(full + 1, fullLength - 1);
    if (alias) {
      result += alias->value;
      copied = e;
      replaced = true;
    } else {
      copied = k;
      if (fullLength > 1 && full[1] >= 'A' && full[1] <= 'Z') {
        dsSTRING name(full + 1, fullLength - 1);
        apLOG(apLOG_LEVEL_ERROR, "engine/scene", "Undefined affix alias '%s'", name.CStr());
      }
    }
    k = text.Find("&x", k + 2);
  }
  if (!replaced) return;
  result += dsSTRING(s + copied, n - copied);
  text = static_cast<dsSTRING &&>(result);
  text.Compact();
}
