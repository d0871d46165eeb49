// Script-local save files: small per-user data of a script class kept as a
// property-sheet text file in the profile folder.
#include <cstring>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_sandbox_settings.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_file_stream.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "kvl/pipeline/kvlp_module_image.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

gsKVL_LOCAL_DESCS *g_descs = nullptr;

// The brand each loaded name got: a repeated load of the name re-registers
// that brand from the file instead of adding brand after brand.
struct LOADED {
  dsSTRING module;
  dsSTRING brand;
};
dsARRAY<LOADED> &Loaded() {
  static dsARRAY<LOADED> loaded;
  return loaded;
}

const char *Text(const kvlVAL &v) { return v.GetTag() == kvlVAL_STRING ? v.GetString().CStr() : ""; }

#define gsKVL_THUNK_ARGS kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result

bool LoadKvoLocal(gsKVL_THUNK_ARGS) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  (void)self;
  kvlClearNativeError();
  result->SetObjRef(gsKvlLoadKvoLocal(Text(args[0])));
  return kvlGetNativeError().code != 0;
}

bool SaveKvoLocal(gsKVL_THUNK_ARGS) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  (void)self;
  (void)result;
  kvlClearNativeError();
  gsKvlSaveKvoLocal(args[0].GetTag() == kvlVAL_OBJECT ? kvlObjRefMake(args[0].GetObject()) : kvlOBJ_REF());
  return kvlGetNativeError().code != 0;
}

const gsKVL_NATIVE kNatives[] = {{0x1a9b06e6, LoadKvoLocal, 1, "o:s"}, {0xfa5f7a37, SaveKvoLocal, 1, "v:o"}};

}  // namespace

void gsKvlSetLocalDescs(gsKVL_LOCAL_DESCS *descs) {
  g_descs = descs;
  Loaded().Clear();
}

dsSTRING gsKvlProfileFolder() {
  const dsSTRING folder = apSandboxResolvePath(apCfgVars::Profile_Folder.Get());
  return dsSTRING::Format("%s/%s/", folder.CStr(), apCfgVars::Profile_Name.CStr());
}

kvlOBJ_REF gsKvlLoadKvoLocal(const char *name) {
  kvlOBJ_REF none;
  // The name becomes a file name in the profile folder: only a dotted name
  // of identifiers, which has no separators and cannot climb out.
  if (!name || !kvlIsValidModuleName(name)) {
    gsKvlFail("LoadKvoLocal: '%s' is not a valid local data name", name ? name : "");
    return none;
  }
  const dsSTRING path = dsSTRING::Format("%s%s_local.kvo", gsKvlProfileFolder().CStr(), name);
  const dsSTRING module = kvlMakeModuleName(dsSTRING(name));
  const dsSTRING localBrand = dsSTRING::Format("%sLocal", module.CStr());
  const bool hasClass = g_descs && g_descs->FindClass(module.CStr());

  dsSTRING text;
  if (!apFileReadAllText(path.CStr(), text)) {
    text = dsSTRING::Format("__type   =   \"%s\"", module.CStr());
    if (!apFileWriteAllText(path.CStr(), text))
      apLOG(apLOG_LEVEL_WARNING, "kvl/errors", "LoadKvoLocal: can't create '%s'", path.CStr());
  }
  if (g_descs && g_descs->HasBrand(localBrand.CStr())) g_descs->RemoveBrand(localBrand.CStr());

  psSECTION tree;
  dsSTRING parseError;
  if (!psParseAndReport(tree, text, &parseError, dsARRAY<dsSTRING>(), nullptr)) tree.Create();
  tree.SetName("root");

  // The brand of an earlier load of this name is registered again.
  dsSTRING brand;
  for (int32_t i = 0; i < Loaded().Length(); ++i)
    if (std::strcmp(Loaded()[i].module.CStr(), module.CStr()) == 0) brand = Loaded()[i].brand;
  if (brand.IsEmpty()) {
    for (int32_t n = 0;; ++n) {
      brand = dsSTRING::Format("%sLocal_%d", module.CStr(), n);
      if (!g_descs || !g_descs->HasBrand(brand.CStr())) break;
    }
  } else if (g_descs->HasBrand(brand.CStr())) {
    g_descs->RemoveBrand(brand.CStr());
  }

  if (!hasClass || !g_descs->RegisterBrand(brand.CStr(), module.CStr(), tree)) {
    gsKvlFail("Can't register brand '%s' with parent '%s'", brand.CStr(), module.CStr());
    return none;
  }
  bool known = false;
  for (const LOADED &l : Loaded()) known = known || std::strcmp(l.module.CStr(), module.CStr()) == 0;
  if (!known) Loaded().Add(LOADED{module, brand});

  bool hasDesc = false;
  kvlOBJ_REF object = g_descs->BrandObject(brand.CStr(), hasDesc);
  if (!hasDesc) {
    gsKvlFail("Brand '%s' has invalid desc", brand.CStr());
    return none;
  }
  if (object.IsDead()) gsKvlFail("LoadKvoLocal is failed: %s", name);
  return object;
}

void gsKvlSaveKvoLocal(const kvlOBJ_REF &object) {
  if (object.IsDead() || !g_descs) return;
  const kvlCLASS *cls = object->GetClass();
  const char *qualified = cls->GetName();
  const char *dot = std::strrchr(qualified, '.');
  dsSTRING shortName(dot ? dot + 1 : qualified);
  dsSTRING type(cls->GetModuleName().CStr());
  if (!std::strstr(shortName.CStr(), "local")) {
    type = shortName;
    shortName = dsSTRING::Format("%s_local", shortName.CStr());
  }
  psSECTION section;
  if (!g_descs->WriteObjectFields(object, section)) return;
  if (section.IsNull()) section.Create();
  section.Remove("__type");
  section.Remove("kvlModule");
  section.SetKeyValue("__type", psMakeStringValue(type));
  dsSTRING text;
  section.ToText(text, false);
  const dsSTRING path = dsSTRING::Format("%s%s.kvo", gsKvlProfileFolder().CStr(), shortName.CStr());
  apFileWriteAllText(path.CStr(), text);  // a file that cannot be written is skipped
}

bool gsKvlLocalSaveInit() {
  if (!kvlGetSystem()) return false;
  gsKvlBindGlobals(kNatives, 2);
  return true;
}

void gsKvlLocalSaveDone() {
  gsKvlUnbindGlobals(kNatives, 2);
  Loaded().Clear();
}
