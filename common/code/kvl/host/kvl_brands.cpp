// Script class brands: the pending list, the eager and on-demand passes and
// the ".kvo" description library.
#include "kvl/host/kvl_brands.h"

#include <string.h>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_array.h"
#include "engine/resources/desc/config/res_desc_cfg_vars.h"
#include "engine/resources/desc/core/res_manager_registry.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl/runtime/kvl_value.h"

namespace {

struct PENDING_BRAND {
  kvlCLASS *cls;  // counted
  dsSTRING args[3];
  int32_t count;
};

struct CLASS_BRAND {
  const kvlCLASS *cls;
  dsPROP_DESC *brand;
};

struct BRAND_STATE {
  dsARRAY<PENDING_BRAND> pending;
  int32_t current = -1;
  int32_t depth = 0;
  bool enabled = true;
  bool eagerOff = true;
  bool gameRunning = false;
  dsARRAY<CLASS_BRAND> classBrands;
  kvlCLASS_BRAND_HOOK classBrandHook = nullptr;
};

BRAND_STATE &State() {
  static BRAND_STATE *state = new BRAND_STATE;
  return *state;
}

void ReleaseEntry(PENDING_BRAND &entry) {
  if (entry.cls) entry.cls->Release();
  entry.cls = nullptr;
}

resDESC_LIBRARY *LibraryOf(const char *extension) {
  if (strcmp(extension, ".kvo") == 0) return resGetKvoDescLibrary();
  dsNAMED_ITEM *item = resFindManagerByExtension(resGetManagerRegistry(), extension);
  return item ? static_cast<resDESC_LIBRARY *>(item) : nullptr;
}

void SetClassBrand(const kvlCLASS *cls, dsPROP_DESC *brand) {
  if (!cls || !brand || kvlGetClassBrand(cls)) return;
  State().classBrands.Add(CLASS_BRAND{cls, brand});
  if (State().classBrandHook) State().classBrandHook(const_cast<kvlCLASS *>(cls), brand->name.CStr());
}

// Sets the keys that bind a description to its script class.
void BindToClass(psSECTION &data, const kvlCLASS &cls) {
  data.SetKeyValue("kvlClass", psMakeStringValue(dsSTRING(cls.GetName())));
  data.SetKeyValue("kvlModule", psMakeStringValue(dsSTRING(cls.GetModuleName().CStr() ? cls.GetModuleName().CStr() : "")));
}

// A brand named after the class from read data ("__type" names its class
// record in the library, "object" when absent).
dsPROP_DESC *BrandFromData(resDESC_LIBRARY &library, const kvlCLASS &cls, const resBRAND_SOURCE &source) {
  if (source.section.IsNull()) return nullptr;
  psSECTION data = source.section.Clone();
  BindToClass(data, cls);
  dsSTRING type = data.GetString("__type", "");
  dsPROP_DESC *classRecord = library.FindClassOrBrand(type.IsEmpty() ? "object" : type.CStr());
  return library.CreateBrandFromSection(cls.GetName(), classRecord, &data, dsJSON());
}

// Makes the brand of one entry (library found, extension as written).
dsPROP_DESC *CreateBrand(resDESC_LIBRARY &library, const PENDING_BRAND &entry, const char *name) {
  const kvlCLASS &cls = *entry.cls;
  const char *extension = entry.args[1].CStr();
  const char *desc = entry.args[0].CStr();
  dsPROP_DESC *brand = nullptr;
  if (strcmp(extension, ".cls") == 0 || strcmp(extension, ".prop") == 0) {
    brand = library.FindBrand(desc);
    if (!brand) brand = library.FindClassOrBrand(desc);
  } else {
    resBRAND_SOURCE source;
    const bool read = strcmp(extension, ".kvolib") == 0 ? library.LoadBrandFromLibrary(name, desc, source)
                                                        : library.LoadBrandSource(desc, source);
    if (read) brand = BrandFromData(library, cls, source);
  }
  SetClassBrand(entry.cls, brand);
  return brand;
}

// The extension an entry's library has (".kvolib" is the ".kvo" library),
// null for an inert entry.
const char *LibraryExtension(const PENDING_BRAND &entry) {
  if (entry.count < 2) return nullptr;
  const char *x = entry.args[1].CStr();
  if (strcmp(x, ".kvolib") == 0) return ".kvo";
  return kvlIsDescExtension(x) ? x : nullptr;
}

void ProcessEntry(const PENDING_BRAND &entry) {
  const char *extension = LibraryExtension(entry);
  if (!extension || !entry.cls) return;
  const bool fromLibraryFile = strcmp(entry.args[1].CStr(), ".kvolib") == 0;
  const char *name = fromLibraryFile ? entry.args[2].CStr() : entry.cls->GetName();
  resDESC_LIBRARY *library = LibraryOf(extension);
  if (!library) return;
  if (resCfgVars::Preload_useBinaryDesc.Get()) {
    // Binary descriptions arrive ready-made: a brand is only looked up.
    const bool kvo = strcmp(extension, ".kvo") == 0;
    dsPROP_DESC *brand = library->FindBrand(kvo ? entry.cls->GetName() : entry.args[0].CStr());
    if (!brand) apLOG(apLOG_LEVEL_ERROR, "engine/loading/desc", "Brand '%s' is not loaded", entry.cls->GetName());
    else SetClassBrand(entry.cls, brand);
    return;
  }
  CreateBrand(*library, entry, name);
}

}  // namespace

resDESC_LIBRARY *resGetKvoDescLibrary() {
  dsNAMED_ITEM *item = resFindManagerByExtension(resGetManagerRegistry(), ".kvo");
  if (item) return static_cast<resDESC_LIBRARY *>(item);
  // The library enters the manager registry itself, which owns it from then on.
  return new resDESC_LIBRARY("kvo", ".kvo", false, false);
}

bool kvlIsDescExtension(const char *extension) {
  return extension && (strcmp(extension, ".kvo") == 0 || strcmp(extension, ".cls") == 0 ||
                       strcmp(extension, ".prop") == 0);
}

void kvlOnClassCreated(kvlCLASS &cls) {
  BRAND_STATE &state = State();
  if (!state.enabled) return;
  for (const kvlATTRIBUTE &attribute : cls.GetAttributes()) {
    if (!attribute.name.CStr() || strcmp(attribute.name.CStr(), "brand") != 0) continue;
    PENDING_BRAND entry;
    entry.cls = &cls;
    cls.AddRef();
    entry.count = 0;
    const int32_t n = attribute.args.Length();
    if (n == 2 || n == 3) {
      for (int32_t i = 0; i < n; ++i) {
        dsSTRING text;
        if (attribute.args[i].GetTag() == kvlVAL_STRING) text = attribute.args[i].GetString();
        entry.args[i] = text;
      }
      entry.count = n;
    }
    state.pending.Add(entry);
    return;
  }
}

void kvlResetPendingBrands() {
  BRAND_STATE &state = State();
  for (PENDING_BRAND &entry : state.pending) ReleaseEntry(entry);
  state.pending.Clear();
  state.pending.Reserve(100);
  state.current = -1;
  state.depth = 0;
}

int32_t kvlPendingBrandCount() { return State().pending.Length(); }

void kvlRunPendingBrands() {
  BRAND_STATE &state = State();
  if (state.eagerOff || !state.gameRunning) return;
  if (state.depth++ == 0) {
    // The count is read again after every entry: processing may load
    // modules whose classes queue more entries.
    for (state.current = 0; state.current < state.pending.Length(); ++state.current) {
      const PENDING_BRAND entry = state.pending[state.current];
      ProcessEntry(entry);
    }
    for (PENDING_BRAND &entry : state.pending) ReleaseEntry(entry);
    state.pending.Clear();
    state.current = -1;
  }
  --state.depth;
}

dsPROP_DESC *kvlLoadPendingBrand(const char *className) {
  BRAND_STATE &state = State();
  if (!className) return nullptr;
  for (int32_t i = state.current + 1; i < state.pending.Length(); ++i) {
    PENDING_BRAND &entry = state.pending[i];
    if (!entry.cls || strcmp(entry.cls->GetName(), className) != 0) continue;
    const char *extension = LibraryExtension(entry);
    if (!extension) continue;
    resDESC_LIBRARY *library = LibraryOf(extension);
    if (!library) return nullptr;
    PENDING_BRAND taken = entry;
    state.pending[i] = state.pending[state.pending.Length() - 1];
    state.pending.RemoveAt(state.pending.Length() - 1);
    const bool fromLibraryFile = strcmp(taken.args[1].CStr(), ".kvolib") == 0;
    dsPROP_DESC *brand = CreateBrand(*library, taken, fromLibraryFile ? taken.args[2].CStr() : className);
    ReleaseEntry(taken);
    return brand;
  }
  return nullptr;
}

dsPROP_DESC *kvlFindKvoDesc(const char *name) {
  resDESC_LIBRARY *library = resGetKvoDescLibrary();
  if (dsPROP_DESC *found = library->FindBrand(name)) return found;
  if (State().enabled) {
    if (dsPROP_DESC *brand = kvlLoadPendingBrand(name)) return brand;
  }
  if (dsPROP_DESC *found = library->FindClassOrBrand(name)) return found;
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = system ? *system->FindClassByName(name) : nullptr;
  if (!cls) return nullptr;
  psSECTION data;
  data.Create();
  BindToClass(data, *cls);
  dsPROP_DESC *brand = library->CreateBrandFromSection(name, library->FindClassOrBrand("object"), &data, dsJSON());
  SetClassBrand(cls, brand);
  return brand;
}

void kvlSetBrandFlags(bool brandsEnabled, bool eagerLoadingOff) {
  State().enabled = brandsEnabled;
  State().eagerOff = eagerLoadingOff;
}

void kvlSetGameRunning(bool running) { State().gameRunning = running; }

dsPROP_DESC *kvlGetClassBrand(const kvlCLASS *cls) {
  for (const CLASS_BRAND &entry : State().classBrands)
    if (entry.cls == cls) return entry.brand;
  return nullptr;
}

void kvlForgetClassBrands() { State().classBrands.Clear(); }

void kvlSetClassBrandHook(kvlCLASS_BRAND_HOOK hook) { State().classBrandHook = hook; }
