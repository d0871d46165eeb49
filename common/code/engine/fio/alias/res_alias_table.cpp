// The path alias table: expanding, resolving and unresolving aliased names,
// and the property-sheet form of the table.
#include "engine/fio/alias/res_alias_table.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_path_helpers.h"
#include "engine/fio/search/fnm_search.h"
#include "engine/fio/search/fnm_text.h"

namespace {

void LowerAscii(dsSTRING &text) {
  for (int32_t i = 0; i < text.Length(); ++i) text[i] = char(fnmFold(static_cast<unsigned char>(text[i])));
}

// True when the rest of an aliased name stays inside the alias's folder.
bool StaysInside(const char *rest, int32_t length, bool emptyFolder) {
  if (emptyFolder && length > 0 && fnmIsSeparator(rest[0])) return false;
  int32_t start = 0;
  for (int32_t i = 0; i <= length; ++i) {
    if (i < length && !fnmIsSeparator(rest[i])) {
      if (rest[i] == ':') return false;
      continue;
    }
    if (i - start == 2 && rest[start] == '.' && rest[start + 1] == '.') return false;
    start = i + 1;
  }
  return true;
}

void ReportEscape(const dsSTRING_REF &name) {
  apLOG(apLOG_LEVEL_ERROR, "engine/fileio", "Path '%s' leaves the folder of its alias", name.CStr());
}

}  // namespace

const fnmSEARCH *resALIAS_TABLE::Search() const { return search_ ? search_ : fnmGetSearch(); }

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

void resALIAS_TABLE::Add(const dsSTRING_REF &alias, const dsSTRING_REF &folder, bool searchable, bool everyPlugin) {
  dsSTRING key(alias);
  dsSTRING normal = dsPathNormalize(folder);
  LowerAscii(normal);
  lookup_.FindOrInsertNode(key, VALUE{normal, searchable, everyPlugin});
  for (const resALIAS_RECORD &r : records_)
    if (r.alias == key) return;
  resALIAS_RECORD &record = records_.Add(resALIAS_RECORD());
  record.alias = key;
  record.folder = normal;
  record.searchable = searchable;
  record.everyPlugin = everyPlugin;
}

int32_t resALIAS_TABLE::Remove(const dsSTRING_REF &alias) {
  dsSTRING key(alias);
  lookup_.Remove(key);
  for (int32_t i = 0; i < records_.Length(); ++i) {
    if (records_[i].alias != key) continue;
    records_.RemoveAt(i);
    return records_.Length();
  }
  return -1;
}

void resALIAS_TABLE::Clear() {
  records_.Clear();
  lookup_.Clear();
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

dsSTRING resALIAS_TABLE::GetFolder(const dsSTRING_REF &alias) const {
  const VALUE *v = lookup_.FindValue(dsSTRING(alias));
  return v ? v->folder : dsSTRING();
}

dsSTRING resALIAS_TABLE::Expand(const dsSTRING_REF &name, resALIAS_RECORD *outRecord) const {
  if (outRecord) *outRecord = resALIAS_RECORD();
  int32_t length = name.Length();
  const char *text = name.CStr();
  if (length == 0 || text[0] != '<') return dsSTRING(name);
  int32_t close = 1;
  while (close < length && text[close] != '>') ++close;
  if (close == length) return dsSTRING(name);
  dsSTRING alias(text + 1, close - 1);
  const VALUE *v = lookup_.FindValue(alias);
  if (!v) return dsSTRING(name);
  const char *rest = text + close + 1;
  int32_t restLength = length - close - 1;
  if (!StaysInside(rest, restLength, v->folder.IsEmpty())) {
    ReportEscape(name);
    return dsSTRING();
  }
  if (outRecord) {
    outRecord->alias = alias;
    outRecord->folder = v->folder;
    outRecord->searchable = v->searchable;
    outRecord->everyPlugin = v->everyPlugin;
  }
  dsSTRING out(v->folder);
  out += dsSTRING_REF(rest, restLength);
  return out;
}

dsSTRING resALIAS_TABLE::Resolve(const dsSTRING_REF &name, bool direct) const {
  int32_t length = name.Length();
  const char *text = name.CStr();
  int32_t colon = 0;
  while (colon < length && text[colon] != ':') ++colon;
  if (colon == length || colon == 0 || text[colon - 1] != '>') return Expand(name);

  resALIAS_RECORD record;
  dsSTRING base = Expand(dsSTRING_REF(text, colon), &record);
  if (colon + 1 == length) return base;
  const char *rest = text + colon + 1;
  int32_t restLength = length - colon - 1;
  if (!StaysInside(rest, restLength, base.IsEmpty())) {
    ReportEscape(name);
    return dsSTRING();
  }
  dsSTRING restText(rest, restLength);
  if (direct) return dsPathJoin4(base.CStr(), restText.CStr());
  dsSTRING found;
  if (record.everyPlugin) {
    if (Search()->FindFolderByName(restText, found)) return found;
    return dsSTRING();
  }
  if (Search()->FindFile(base, restText, found)) return found;
  return dsSTRING();
}

dsSTRING resALIAS_TABLE::Unresolve(const dsSTRING_REF &path, bool keepFolders) const {
  dsSTRING lower(path);
  LowerAscii(lower);
  for (int32_t i = records_.Length() - 1; i >= 0; --i) {
    const resALIAS_RECORD &r = records_[i];
    if (!fnmStartsWithNoCase(lower.CStr(), lower.Length(), r.folder.CStr(), r.folder.Length())) continue;
    dsSTRING out("<");
    out += r.alias;
    out += '>';
    if (!r.searchable || keepFolders) {
      out += dsSTRING_REF(lower.CStr() + r.folder.Length(), lower.Length() - r.folder.Length());
    } else {
      out += ':';
      int32_t start = fnmFileNameStart(lower.CStr(), lower.Length());
      out += dsSTRING_REF(lower.CStr() + start, lower.Length() - start);
    }
    return out;
  }
  return lower;
}

// ---------------------------------------------------------------------------
// Property-sheet form
// ---------------------------------------------------------------------------

void resALIAS_TABLE::SaveToSection(psSECTION &section) const {
  for (auto it = lookup_.begin(); it != lookup_.end(); ++it) {
    const VALUE &v = it.Value();
    dsSTRING text;
    if (v.searchable) {
      text += ':';
      if (v.everyPlugin) text += '/';
    }
    text += v.folder;
    section.SetKeyValue(it.Key().CStr(), psMakeStringValue(text), psSTORE_REPLACE);
  }
}

void resALIAS_TABLE::LoadFromSection(const psSECTION &section) {
  for (int32_t i = 0; i < section.GetCount(); ++i) {
    const psVALUE &value = section.RefValueAt(i);
    if (value.GetKind() != psVALUE_KIND_STRING) continue;
    dsSTRING text;
    if (!value.GetString(text)) continue;
    bool searchable = false, everyPlugin = false;
    int32_t skip = 0;
    if (text.Length() > 0 && text[0] == ':') {
      searchable = true;
      skip = 1;
      if (text.Length() > 1 && text[1] == '/') {
        everyPlugin = true;
        skip = 2;
      }
    }
    Add(section.GetKeyAt(i).CStr(), dsSTRING_REF(text.CStr() + skip, text.Length() - skip), searchable, everyPlugin);
  }
}
