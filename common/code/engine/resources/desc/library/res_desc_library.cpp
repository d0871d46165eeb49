// Description libraries: lookup, lazy binding of classes, brand loading from
// brand files and class libraries, reload in place and level purges.
#include "engine/resources/desc/library/res_desc_library.h"

#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/services/ap_name_context.h"
#include "common/ds/ds_json_file.h"

namespace {

// Binary search over records sorted by name; found says equal.
int32_t LowerBound(const dsARRAY<dsPROP_DESC *> &list, const char *name, bool &found) {
  int32_t lo = 0, hi = list.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (std::strcmp(list[mid]->name.CStr(), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  found = lo < list.Length() && list[lo]->name == name;
  return lo;
}

template <class ENTRY>
int32_t CacheLowerBound(const dsARRAY<ENTRY> &list, const char *name, bool &found) {
  int32_t lo = 0, hi = list.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (std::strcmp(list[mid].name.CStr(), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  found = lo < list.Length() && list[lo].name == name;
  return lo;
}

// A name context frame for the duration of one brand's loading.
struct NAME_CONTEXT_SCOPE {
  explicit NAME_CONTEXT_SCOPE(const dsSTRING &name) { apPushNameContext(dsSTRING_REF(name)); }
  ~NAME_CONTEXT_SCOPE() { apPopGlobalStack(); }
};

}  // namespace

dsJSON resDescLoadJsonFile(const char *fileName) {
  psLOADER *loader = psGetLoader();
  psSEARCH_PATH_SOURCE *source = loader ? loader->GetSource() : psGetDefaultSource();
  psSEARCH_PATH_SOURCE fallback;
  if (!source) source = &fallback;
  dsSTRING text;
  if (!source->Open(fileName, text)) {
    apLOG(apLOG_LEVEL_WARNING, "game/desc", "can't read file %s", fileName);
    return dsJSON();
  }
  dsSTRING error;
  dsJSON json = dsJsonParseText(text.CStr(), &error);
  if (json.IsNull()) apLOG(apLOG_LEVEL_ERROR, "game/desc", "%s: %s", fileName, error.CStr());
  return json;
}

resDESC_LIBRARY::resDESC_LIBRARY(const char *name, const char *ext, bool runtime, bool classIds)
    : dsNAMED_ITEM(name), extension(ext), runtimeRecords(runtime), hasClassIds(classIds) {
  if (!dsNameSortedInsert(resGetManagerRegistry(), this))
    apLOG(apLOG_LEVEL_ERROR, "game/desc", "A resource manager named '%s' is registered already", name);
}

resDESC_LIBRARY::~resDESC_LIBRARY() {
  Clear();
  dsNameSortedRemove(resGetManagerRegistry(), this);
}

void resDESC_LIBRARY::Clear() {
  hashIndex.Clear();
  for (dsPROP_DESC *r : resolved) delete r;
  for (dsPROP_DESC *r : registered) delete r;
  for (dsPROP_DESC *r : retired) delete r;
  retired.Clear();
  resolved.Clear();
  registered.Clear();
  names.Clear();
  librarySections.Clear();
  libraryJson.Clear();
  defaultRecord = nullptr;
}

bool resDESC_LIBRARY::UseJson() const { return apCfgVars::CONFIG_useJsonBrands.Get(); }

dsPROP_DESC *resDESC_LIBRARY::NewRecord(const char *name) const {
  if (runtimeRecords) return new dsPROP_DESC_RT(name);
  return new dsPROP_DESC(name);
}

dsSTRING resDESC_LIBRARY::TypeOf(const psSECTION *section, const dsJSON &json) {
  if (!json.IsNull() && json.GetKind() != dsJSON_NULL) return json.Get("__type").GetString();
  if (section && !section->IsNull()) return section->GetString("__type", "");
  return dsSTRING();
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

bool resDESC_LIBRARY::RegisterClass(const char *className, const char *parentName, dsDESC_FACTORY factory,
                                    dsDESC_COPY copy, dsDESC_RUNTIME_FACTORY runtimeFactory, dsCLASS_ID *classId,
                                    const dsCLASS_ID *parentClassId) {
  bool found = false;
  int32_t at = LowerBound(registered, className, found);
  if (found) return false;
  dsPROP_DESC *record = NewRecord(className);
  record->factory = factory;
  record->copy = copy;
  record->lazyDefault = 1;
  record->parentName = parentName ? parentName : "";
  record->resolved = 0;
  registered.Insert(at, record);
  if (hasClassIds) {
    if (auto *rt = dynamic_cast<dsPROP_DESC_RT *>(record)) rt->runtimeFactory = runtimeFactory;
    if (classId && !classId->IsRegistered())
      classIdRegistry.Register(*classId, parentClassId && parentClassId->IsRegistered() ? parentClassId : nullptr);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Lookup
// ---------------------------------------------------------------------------

dsPROP_DESC *resDESC_LIBRARY::FindBrand(const char *name) const {
  bool found = false;
  int32_t at = LowerBound(resolved, name, found);
  return found ? resolved[at] : nullptr;
}

dsPROP_DESC *resDESC_LIBRARY::FindByHash(uint32_t hash) const {
  int32_t lo = 0, hi = hashIndex.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (hashIndex[mid].hash < hash)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < hashIndex.Length() && hashIndex[lo].hash == hash ? hashIndex[lo].record : nullptr;
}

dsPROP_DESC *resDESC_LIBRARY::FindClassOrBrand(const char *name) {
  if (!name) return nullptr;
  if (dsPROP_DESC *r = FindBrand(name)) return r;
  if (dsPROP_DESC *r = ResolveRegistered(name, true)) return r;
  resBRAND_SOURCE source;
  if (LoadBrandSource(name, source)) {
    dsSTRING type = TypeOf(&source.section, source.json);
    dsPROP_DESC *classRecord = nullptr;
    // A brand naming itself as its type would recurse for ever.
    if (!type.IsEmpty() && type != name) classRecord = FindClassOrBrand(type.CStr());
    if (classRecord) return CreateBrandFromSection(name, classRecord, &source.section, source.json);
    apLOG(apLOG_LEVEL_ERROR, "game/desc", "Brand '%s' (%s): type '%s' names no class", name, source.path.CStr(),
          type.CStr());
  }
  if (defaultRecord && !defaultRecord->resolved) ResolveRegistered(defaultRecord->name.CStr(), true);
  return defaultRecord;
}

dsPROP_DESC *resDESC_LIBRARY::ResolveRegistered(const char *name, bool load) {
  bool found = false;
  int32_t at = LowerBound(registered, name, found);
  if (!found) return nullptr;
  dsPROP_DESC *record = registered[at];
  registered.RemoveAt(at);
  dsPROP_DESC *parent = nullptr;
  if (!record->parentName.IsEmpty() && record->parentName != "null") {
    if (load) {
      parent = FindClassOrBrand(record->parentName.CStr());
    } else {
      parent = FindBrand(record->parentName.CStr());
      if (!parent) parent = ResolveRegistered(record->parentName.CStr(), false);
    }
  }
  if (load) {
    // A class may have a data file of its own name over its parent's defaults.
    resBRAND_SOURCE source;
    LoadBrandSource(name, source);
    record->BindAndLoad(parent, &source.section, source.json);
  } else {
    record->Bind(parent);
  }
  AddResolved(record);
  return record;
}

// ---------------------------------------------------------------------------
// Brands
// ---------------------------------------------------------------------------

dsPROP_DESC *resDESC_LIBRARY::CreateBrand(const char *name, dsPROP_DESC *parent) {
  dsPROP_DESC *record = NewRecord(name);
  record->lazyDefault = 0;
  record->Rebase(parent);
  record->Inherit(parent);
  record->loading = 0;
  return record;
}

dsPROP_DESC *resDESC_LIBRARY::CreateBrandFromSection(const char *name, dsPROP_DESC *classRecord,
                                                     const psSECTION *section, const dsJSON &json) {
  if (!classRecord) return nullptr;
  dsSTRING contextName(name);
  NAME_CONTEXT_SCOPE scope(contextName);
  bool found = false;
  LowerBound(registered, name, found);
  if (found) {
    dsPROP_DESC *record = ResolveRegistered(name, true);
    record->LoadDefault(section, json);
    return record;
  }
  dsPROP_DESC *record = NewRecord(name);
  record->lazyDefault = 0;
  record->Rebase(classRecord);
  AddResolved(record);
  // AddResolved keeps an earlier record of the same name; this one is then
  // not the library's and must not leak.
  dsPROP_DESC *kept = FindBrand(name);
  if (kept != record) {
    delete record;
    return kept;
  }
  record->Inherit(classRecord);
  record->LoadDefault(section, json);
  record->loading = 0;
  return record;
}

dsPROP_DESC *resDESC_LIBRARY::CreateBrandOfType(const char *name, const char *typeName) {
  dsPROP_DESC *classRecord = FindClassOrBrand(typeName);
  if (!classRecord) return nullptr;
  psSECTION empty;
  return CreateBrandFromSection(name, classRecord, &empty, dsJSON());
}

dsPROP_DESC *resDESC_LIBRARY::CreateBrandFromSource(const char *name, const psSECTION *section, const dsJSON &json) {
  dsSTRING type = TypeOf(section, json);
  dsPROP_DESC *classRecord = FindClass(type.CStr());
  if (!classRecord) {
    apLOG(apLOG_LEVEL_ERROR, "game/desc", "Brand '%s': type '%s' names no class", name, type.CStr());
    return nullptr;
  }
  return CreateBrandFromSection(name, classRecord, section, json);
}

bool resDESC_LIBRARY::ReloadBrand(const char *name, const psSECTION *section) {
  dsPROP_DESC *brand = FindBrand(name);
  if (!brand) return false;
  resBRAND_SOURCE source;
  if (section) {
    source.section = *section;
  } else if (!LoadBrandSource(name, source)) {
    return false;
  }
  dsSTRING contextName(name);
  NAME_CONTEXT_SCOPE scope(contextName);
  dsSTRING type = TypeOf(&source.section, source.json);
  dsPROP_DESC *classRecord = type.IsEmpty() || type == name ? nullptr : FindClassOrBrand(type.CStr());
  if (!classRecord) {
    apLOG(apLOG_LEVEL_ERROR, "game/desc", "Can't reload brand '%s': type '%s' names no class", name, type.CStr());
    return false;
  }
  dsPROP_DESC *temporary = NewRecord(name);
  temporary->lazyDefault = 0;
  temporary->Rebase(classRecord);
  temporary->Inherit(classRecord);
  temporary->LoadDefault(&source.section, source.json);
  temporary->loading = 0;
  brand->Adopt(temporary);
  delete temporary;
  return true;
}

apREF_PTR<dsDESC> resDESC_LIBRARY::ReadDescFromJson(const dsJSON &json) {
  dsSTRING type = json.Get("__type").GetString();
  dsPROP_DESC *classRecord = type.IsEmpty() ? nullptr : FindClass(type.CStr());
  if (!classRecord) return apREF_PTR<dsDESC>();
  return dsDescCreateFromJson(classRecord, json, nullptr);
}

// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------

bool resDESC_LIBRARY::LoadBrandSource(const char *name, resBRAND_SOURCE &out) {
  const char *sep = std::strstr(name, "::");
  if (sep) {
    dsSTRING library(name, static_cast<int32_t>(sep - name));
    return LoadBrandFromLibrary(library.CStr(), sep + 2, out);
  }
  return LoadBrandFile(name, out);
}

bool resDESC_LIBRARY::LoadBrandFromLibrary(const char *libraryName, const char *brandName, resBRAND_SOURCE &out) {
  resBRAND_SOURCE classes;
  if (!LoadLibraryOfClasses(libraryName, classes)) return false;
  out.path = classes.path;
  if (UseJson()) {
    out.json = classes.json.Get(brandName);
    return !out.json.IsNull() && out.json.GetKind() != dsJSON_NULL;
  }
  out.section = classes.section.GetSection(brandName);
  return !out.section.IsNull();
}

bool resDESC_LIBRARY::LoadLibraryOfClasses(const char *libraryName, resBRAND_SOURCE &out) {
  out.path = std::strchr(libraryName, '.') ? dsSTRING(libraryName) : dsSTRING(libraryName) + extension + "lib";
  bool found = false;
  if (UseJson()) {
    int32_t at = CacheLowerBound(libraryJson, libraryName, found);
    if (!found) {
      CACHED_JSON entry{dsSTRING(libraryName), resDescLoadJsonFile(out.path.CStr()).Get("classes")};
      libraryJson.Insert(at, entry);
    }
    out.json = libraryJson[at].json;
    return !out.json.IsNull() && out.json.GetKind() != dsJSON_NULL;
  }
  int32_t at = CacheLowerBound(librarySections, libraryName, found);
  if (!found) {
    psSECTION classes;
    if (psLOADER *loader = psGetLoader()) {
      dsSTRING hint = dsSTRING("while loading class library ") + libraryName;
      psSECTION root = loader->LoadPakRecord(out.path.CStr(), "root", hint.CStr());
      if (!root.IsNull()) classes = root.GetSection("classes");
      else apLOG(apLOG_LEVEL_ERROR, "game/desc", "%s", loader->GetError().CStr());
    }
    CACHED_SECTION entry{dsSTRING(libraryName), classes};
    librarySections.Insert(at, entry);
  }
  out.section = librarySections[at].section;
  return !out.section.IsNull() && !out.section.IsEmpty();
}

bool resDESC_LIBRARY::LoadBrandFile(const char *name, resBRAND_SOURCE &out) {
  out.path = dsSTRING(name) + extension;
  if (UseJson()) {
    out.json = resDescLoadJsonFile(out.path.CStr());
    return !out.json.IsNull();
  }
  psLOADER *loader = psGetLoader();
  if (!loader) return false;
  dsSTRING hint = dsSTRING("while loading class description for ") + name;
  out.section = loader->LoadPakRecord(out.path.CStr(), "root", hint.CStr());
  return !out.section.IsNull() && !out.section.IsEmpty();
}

// ---------------------------------------------------------------------------
// The resolved records
// ---------------------------------------------------------------------------

void resDESC_LIBRARY::InsertHash(dsPROP_DESC *record) {
  int32_t lo = 0, hi = hashIndex.Length();
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (hashIndex[mid].hash < record->nameHash)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < hashIndex.Length() && hashIndex[lo].hash == record->nameHash) {
    if (hashIndex[lo].record == nullptr) hashIndex[lo].record = record;
    return;
  }
  hashIndex.Insert(lo, HASH_ENTRY{record->nameHash, record});
}

void resDESC_LIBRARY::RemoveHash(dsPROP_DESC *record) {
  for (int32_t i = 0; i < hashIndex.Length(); ++i)
    if (hashIndex[i].record == record) {
      hashIndex.RemoveAt(i);
      return;
    }
}

void resDESC_LIBRARY::AddResolved(dsPROP_DESC *record) {
  bool found = false;
  int32_t at = LowerBound(resolved, record->name.CStr(), found);
  if (!replaceMode) {
    if (found) return;
    resolved.Insert(at, record);
    names.Add(record->name);
    InsertHash(record);
    return;
  }
  if (found && resolved[at] == record) return;
  names.Add(record->name);
  if (found) {
    dsPROP_DESC *old = resolved[at];
    resolved[at] = record;
    for (HASH_ENTRY &e : hashIndex)
      if (e.record == old) e.record = record;
    delete old;
  } else {
    resolved.Insert(at, record);
    InsertHash(record);
  }
}

void resDESC_LIBRARY::RemoveRecord(dsPROP_DESC *record, int32_t position) {
  for (int32_t i = 0; i < names.Length(); ++i)
    if (names[i] == record->name) {
      names.RemoveAt(i);
      break;
    }
  RemoveHash(record);
  if (position < 0 || position >= resolved.Length() || resolved[position] != record) {
    bool found = false;
    position = LowerBound(resolved, record->name.CStr(), found);
    if (!found || resolved[position] != record) position = -1;
  }
  if (position >= 0) resolved.RemoveAt(position);
  delete record;
}

void resDESC_LIBRARY::SetResolved(const dsARRAY<dsPROP_DESC *> &list) {
  dsARRAY<dsPROP_DESC *> sorted;
  for (dsPROP_DESC *r : list) {
    bool found = false;
    int32_t at = LowerBound(sorted, r->name.CStr(), found);
    if (!found) sorted.Insert(at, r);
  }
  // Records that drop out may still be parents of listed ones or be held by
  // descriptions: they stay alive, owned by the library, until it is cleared.
  for (dsPROP_DESC *r : resolved) {
    bool kept = false;
    for (dsPROP_DESC *s : sorted) kept = kept || s == r;
    if (!kept) retired.Add(r);
  }
  resolved = sorted;
  names.Clear();
  hashIndex.Clear();
  for (dsPROP_DESC *r : resolved) {
    names.Add(r->name);
    InsertHash(r);
  }
}

bool resDESC_LIBRARY::RadizLevelBrands() {
  for (int32_t i = resolved.Length() - 1; i >= 0; --i) {
    dsPROP_DESC *r = resolved[i];
    if (r->origin != 1) continue;
    apLOG(apLOG_LEVEL_MESSAGE, "game/desc", "Brand '%s' needs to be deleted", r->name.CStr());
    RemoveRecord(r, i);
  }
  return true;
}
