// The collision script classes (CdtInfo, CdtLayers, CdtRefine) and the
// collision queries scripts call: ray, swept, parabolic and all-hits casts,
// their asynchronous forms, and the box, actor and sweep queries.
#include <algorithm>
#include <cmath>
#include <new>

#include "common/ap/log/ap_log.h"
#include "gs/kvl/gs_kvl_lib.h"

#include "common/ap/services/ap_mtl_manager.h"
#include "common/ds/ds_user_props.h"
#include "gs/scene/cdt_game_material.h"
#include "gs/scene/scn_obj_geometry.h"
#include "gs/kvl/gs_kvl_lib_async.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl/runtime/memory/kvl_object_pool.h"
#include "kvl_game/binding/kvl_game_binding.h"

dsWEAK_PTR<kvlCLASS> &gsKvlCdtInfoClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &gsKvlCdtLayersClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &gsKvlCdtRefineClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

void cdtRayQueryInit(kvlCDT_INFO &record, const cdtINFO &info) {
  record.info = info;
  if (info.IsHit()) {
    record.position = info.GetPoint();
    record.positionUnset = 0;
    record.normal = info.GetNormal();
    record.normalUnset = 0;
  }
}

void cdtRayQueryInitDir(kvlCDT_INFO &record, const cdtINFO &info, const m3dV &direction) {
  cdtRayQueryInit(record, info);
  record.direction = direction;
  if (!m3dVecNormalizeSafe(record.direction)) record.direction = m3dV{0, 1, 0};
  record.directionUnset = 0;
}

namespace {

// ---------------------------------------------------------------------------
// Thunk helpers
// ---------------------------------------------------------------------------

template <typename HOST>
HOST *Host(kvlOBJECT *object) {
  return object && !object->IsDisposed() ? kvlGetNative<HOST>(object) : nullptr;
}

kvlOBJ_REF ObjArg(const kvlVAL &value) {
  return value.GetTag() == kvlVAL_OBJECT ? kvlObjRefMake(value.GetObject()) : kvlOBJ_REF();
}
float FloatArg(const kvlVAL &value) {
  return value.GetTag() == kvlVAL_INT ? float(value.GetInt()) : value.GetFloat();
}
int32_t IntArg(const kvlVAL &value) {
  return value.GetTag() == kvlVAL_FLOAT ? int32_t(value.GetFloat()) : value.GetInt();
}
bool Done() { return kvlGetNativeError().code != 0; }

#define gsKVL_THUNK_ARGS kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result
#define gsKVL_CHECK_ARGS(n)                                                    \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n));          \
  kvlClearNativeError();                                                       \
  (void)self;                                                                  \
  (void)args;                                                                  \
  (void)result
#define gsKVL_MEMBER(HOST, n)                                                  \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n));          \
  HOST *host = Host<HOST>(self);                                               \
  if (!host) return kvlReportNullHost(context, self);                          \
  kvlClearNativeError();                                                       \
  (void)args;                                                                  \
  (void)result

void SetVector(kvlVAL *out, const m3dV &v) { out->SetObjRef(gsKvlMakeVector3d(v)); }

// ---------------------------------------------------------------------------
// CdtInfo
// ---------------------------------------------------------------------------

using INFO = gsKVL_CDT_INFO_HOST;

bool InfoGetInstObj(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  kvlOBJ_REF object;
  const cdtINFO &info = host->record.info;
  if (info.IsHit() && info.instIndex >= 0 && cdtGetScene()) object = cdtGetScene()->GetInstObject(info.instIndex);
  result->SetObjRef(object);
  return Done();
}

template <int kWhich>
bool InfoGetVector(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  const kvlCDT_INFO &r = host->record;
  const uint8_t unset = kWhich == 0 ? r.positionUnset : kWhich == 1 ? r.normalUnset : r.directionUnset;
  const m3dV &v = kWhich == 0 ? r.position : kWhich == 1 ? r.normal : r.direction;
  if (unset)
    result->SetObjRef(kvlOBJ_REF());
  else
    SetVector(result, v);
  return Done();
}

bool InfoEmptyText(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  result->SetString("");  // the stand-in scene keeps no element records or names
  return Done();
}

bool InfoObjTypeName(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  result->SetString(host->record.info.IsHit() && host->record.info.objIndex >= 0 ? "<unknown>" : "");
  return Done();
}

bool InfoMaterialName(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  result->SetString("");
  if (mtlMTL_MNG::Get().EntryCount() == 0) {
    gsKvlFail("Material database is empty. Failed to retrieve material");
    return true;
  }
  // The scene keeps no face descriptions, so the object's own game material
  // comes first, then its part's entry in the material database.
  const cdtINFO &info = host->record.info;
  if (const scnOBJ *obj = info.IsHit() ? info.GetSceneObj() : nullptr) {
    dsUSER_PROPS props(dsSTRING_REF(obj->userProps ? obj->userProps : ""));
    dsSTRING type;
    if (props.FindKey("game_material", false) && props.GetValue("type", type)) {
      result->SetString(type.CStr());
      return Done();
    }
  }
  dsSTRID name;
  result->SetString(cdtGetPartMaterialName(name, info).CStr());
  return Done();
}

bool InfoObjIndex(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  const cdtINFO &info = host->record.info;
  result->SetInt(info.IsHit() ? info.objIndex : -1);
  return Done();
}

bool InfoElemLayers(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  result->SetObjRef(gsKvlMakeIntArray(nullptr, 0));
  return Done();
}

bool InfoIsValid(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  result->SetBool(host->record.info.IsHit());
  return Done();
}

template <int kBit>
bool InfoIsOn(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 0);
  const uint32_t bit = kBit >= 0 ? (1u << kBit) : cdtCategoryOnAbilityProjectile();
  result->SetBool(host->record.info.IsHit() && (host->record.info.categories & bit) != 0);
  return Done();
}

// Writes one of the three vectors; a null or detached value changes nothing.
template <int kWhich>
void InfoStore(kvlCDT_INFO &r, const kvlVAL &value) {
  m3dV v;
  if (!gsKvlReadVector3d(value, v)) return;
  if (kWhich == 0) {
    r.info.SetPoint(v);
    r.position = v;
    r.positionUnset = 0;
  } else if (kWhich == 1) {
    r.info.SetNormal(v);
    r.normal = v;
    r.normalUnset = 0;
  } else {
    m3dVecNormalizeSafe(v);
    r.direction = v;
    r.directionUnset = 0;
  }
}

bool InfoSetOrigin(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(INFO, 1);
  InfoStore<0>(host->record, args[0]);
  return Done();
}

template <int kWhich>
bool InfoVarGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  kvlVAL none;
  return InfoGetVector<kWhich>(context, self, 0, &none, out);
}

template <int kWhich>
bool InfoVarSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  INFO *host = Host<INFO>(self);
  if (!host) return kvlReportNullHost(context, self);
  InfoStore<kWhich>(host->record, *value);
  return false;
}

const gsKVL_NATIVE kInfoMembers[] = {
    {0x22b7e8af, InfoGetInstObj, 0, "o"},        {0xb25d2b00, InfoGetVector<0>, 0, gsKVL_SIG_VECTOR_3D},
    {0xaefd86a3, InfoGetVector<1>, 0, gsKVL_SIG_VECTOR_3D},      {0x88d07280, InfoGetVector<2>, 0, gsKVL_SIG_VECTOR_3D},
    {0x9c1480a9, InfoEmptyText, 0, "s"},         {0x12758d08, InfoEmptyText, 0, "s"},
    {0xf6146bb5, InfoEmptyText, 0, "s"},         {0x7f4ef3f9, InfoEmptyText, 0, "s"},
    {0xd71da89a, InfoObjTypeName, 0, "s"},       {0xc8d04505, InfoMaterialName, 0, "s"},
    {0x779e7738, InfoObjIndex, 0, "i"},          {0xc716fb84, InfoElemLayers, 0, gsKVL_SIG_ARRAY},
    {0x52ddb65f, InfoIsValid, 0, "b"},           {0x3e7cb5c8, InfoIsOn<11>, 0, "b"},
    {0xa5e884d0, InfoIsOn<5>, 0, "b"},           {0x1fc7fb47, InfoIsOn<-1>, 0, "b"},
    {0x1b85b074, InfoSetOrigin, 1, "v:" gsKVL_SIG_VECTOR_3D},
};

// ---------------------------------------------------------------------------
// CdtLayers
// ---------------------------------------------------------------------------

using LAYERS = gsKVL_CDT_LAYERS_HOST;

// A layer set names up to 64 layers: a number picks its bit modulo 64, so
// every bit of the mask is reachable and no shift is ever out of range.
uint64_t LayerBit(int32_t layer) { return uint64_t(1) << (uint32_t(layer) & 63u); }

// The OR of the layer bits of the array's integers; false when the array is
// missing or empty.
bool MaskOfList(const kvlOBJ_REF &list, uint64_t &mask) {
  kvlARRAY *array = kvlArrayFromRef(list);
  if (!array || array->Count() == 0) return false;
  mask = 0;
  for (int32_t i = 0; i < array->Count(); ++i) mask |= LayerBit(IntArg(*array->At(i)));
  return true;
}

kvlOBJ_REF CopyList(const kvlOBJ_REF &list) {
  kvlARRAY *array = kvlArrayFromRef(list);
  return array ? array->Clone() : kvlOBJ_REF();
}

bool LayersGetLayers(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(LAYERS, 0);
  int32_t values[64];
  int32_t n = 0;
  for (int32_t bit = 0; bit < 64; ++bit)
    if (host->layers.set->mask & (uint64_t(1) << bit)) values[n++] = bit;
  result->SetObjRef(gsKvlMakeIntArray(values, n));
  return Done();
}

bool LayersAddLayer(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(LAYERS, 1);
  host->layers.set->mask |= LayerBit(IntArg(args[0]));
  return Done();
}

bool LayersClone(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(LAYERS, 0);
  const uint64_t mask = host->layers.set->mask;
  const kvlOBJ_REF list = CopyList(host->layers.list);
  result->SetObjRef(gsKvlMakeHosted(gsKvlCdtLayersClass(), [mask, list](kvlCONTEXT *, kvlOBJECT *object) {
    LAYERS *made = new (object->GetHostBlock()) LAYERS();
    made->layers.set->mask = mask;
    made->layers.list = list;
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  }));
  return Done();
}

bool LayersListGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  LAYERS *host = Host<LAYERS>(self);
  if (!host) return kvlReportNullHost(context, self);
  out->SetObjRef(host->layers.list);
  return false;
}

bool LayersListSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  LAYERS *host = Host<LAYERS>(self);
  if (!host) return kvlReportNullHost(context, self);
  host->layers.list = ObjArg(*value);
  uint64_t mask;
  if (MaskOfList(host->layers.list, mask)) host->layers.set->mask = mask;  // an empty list keeps the mask
  return false;
}

const gsKVL_NATIVE kLayersMembers[] = {
    {0xcb7d9037, LayersGetLayers, 0, gsKVL_SIG_ARRAY},
    {0x84c87a49, LayersAddLayer, 1, "v:i"},
    {0x996d0f52, LayersClone, 0, gsKVL_SIG_CDT_LAYERS},
};

// ---------------------------------------------------------------------------
// CdtRefine
// ---------------------------------------------------------------------------

using REFINE = gsKVL_CDT_REFINE_HOST;

bool RefineSetAllLayers(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(REFINE, 0);
  host->refine.layerBits = 0xffffff;
  return Done();
}

bool RefineClear(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(REFINE, 0);
  // The script's Clear forgets what the filter tests, not which layers it
  // takes: the layer mask and the shared layer block survive the reset.
  kvlCDT_REFINE &refine = host->refine;
  const uint32_t layerBits = refine.layerBits;
  cdtLAYER_SET *layerSet = refine.GetLayerSet();
  if (layerSet) layerSet->AddRef();
  refine.Reset();
  refine.layerBits = layerBits;
  refine.SetLayerSet(layerSet);
  if (layerSet) layerSet->Release();
  return Done();
}

bool RefineClone(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(REFINE, 0);
  result->SetObjRef(host->refine.Clone());
  return Done();
}

// The instance of a geometry argument; -1 (after the refusal) for none.
int32_t GeomInst(const kvlVAL &value) {
  const kvlOBJ_REF geom = ObjArg(value);
  if (geom.IsDead()) {
    gsKvlFail("Geom is null reference. Check method argument");
    return -1;
  }
  return cdtGetScene() ? cdtGetScene()->FindInstOfObject(geom.Get()) : -1;
}

bool RefineAddIgnoreGeom(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(REFINE, 1);
  const int32_t inst = GeomInst(args[0]);
  if (inst >= 0) host->refine.ignore.Add(inst);
  return Done();
}

bool RefineRemoveIgnoreGeom(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(REFINE, 1);
  const int32_t inst = GeomInst(args[0]);
  dsARRAY<int32_t> &ignore = host->refine.ignore;
  for (int32_t i = 0; inst >= 0 && i < ignore.Length(); ++i)
    if (ignore[i] == inst) {
      ignore.RemoveAtFast(i);  // the last entry takes its place
      break;
    }
  return Done();
}

bool RefineClearIgnoreGeoms(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(REFINE, 0);
  host->refine.ignore.Clear();
  return Done();
}

bool RefineApplyLayerList(gsKVL_THUNK_ARGS) {
  gsKVL_MEMBER(REFINE, 0);
  uint64_t mask;
  host->refine.layerIndexMask = MaskOfList(host->refine.layerList, mask) ? uint32_t(mask) : 0xffffffffu;
  return Done();
}

template <int kWhich>
bool RefineObjGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  REFINE *host = Host<REFINE>(self);
  if (!host) return kvlReportNullHost(context, self);
  out->SetObjRef(kWhich == 0 ? host->refine.layersObj : host->refine.layerList);
  return false;
}

template <int kWhich>
bool RefineObjSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  REFINE *host = Host<REFINE>(self);
  if (!host) return kvlReportNullHost(context, self);
  const kvlOBJ_REF object = ObjArg(*value);
  if (kWhich == 1) {
    host->refine.layerList = object;
    return false;
  }
  host->refine.layersObj = object;
  LAYERS *layers = Host<LAYERS>(object.Get());
  host->refine.SetLayerSet(layers && object->GetClass() == gsKvlCdtLayersClass().Get() ? layers->layers.set
                                                                                        : nullptr);
  return false;
}

// Bool vars over one bit of a word of the filter: 0 categories, 1 layers, 2 flags.
uint32_t &RefineWord(kvlCDT_REFINE &r, int kWord) {
  return kWord == 0 ? r.stateObjUsrIncl : kWord == 1 ? r.layerBits : r.flags;
}
uint32_t RefineBit(int kBit) {
  return kBit == -1 ? cdtCategoryOnCamera() : kBit == -2 ? cdtCategoryOnAbilityProjectile() : (1u << kBit);
}

template <int kWord, int kBit>
bool RefineBitGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  REFINE *host = Host<REFINE>(self);
  if (!host) return kvlReportNullHost(context, self);
  out->SetBool((RefineWord(host->refine, kWord) & RefineBit(kBit)) != 0);
  return false;
}

template <int kWord, int kBit>
bool RefineBitSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  REFINE *host = Host<REFINE>(self);
  if (!host) return kvlReportNullHost(context, self);
  const bool on = value->GetTag() == kvlVAL_BOOL ? value->GetBool() : value->GetInt() != 0;
  uint32_t &word = RefineWord(host->refine, kWord);
  word = on ? (word | RefineBit(kBit)) : (word & ~RefineBit(kBit));
  return false;
}

const gsKVL_NATIVE kRefineMembers[] = {
    {0xe4278625, RefineSetAllLayers, 0, "v"},       {0xd73ff5be, RefineClear, 0, "v"},
    {0x996d0f52, RefineClone, 0, "o"},              {0x36d2b17f, RefineAddIgnoreGeom, 1, "v:o"},
    {0x72617911, RefineRemoveIgnoreGeom, 1, "v:o"}, {0x9685bfd2, RefineClearIgnoreGeoms, 0, "v"},
    {0x64d665c5, RefineApplyLayerList, 0, "v"},
};

struct BIT_VAR {
  uint32_t hash;
  kvlNATIVE_GETTER get;
  kvlNATIVE_SETTER set;
};
#define gsKVL_BIT_VAR(hash, word, bit) {hash, RefineBitGet<word, bit>, RefineBitSet<word, bit>}
const BIT_VAR kRefineBitVars[] = {
    gsKVL_BIT_VAR(0x423206d4, 0, 0),  gsKVL_BIT_VAR(0x9eceac76, 0, 1),  gsKVL_BIT_VAR(0x0df27094, 0, 2),
    gsKVL_BIT_VAR(0x729160cf, 0, 3),  gsKVL_BIT_VAR(0xca4b48b6, 0, 4),  gsKVL_BIT_VAR(0x9fe311be, 0, 5),
    gsKVL_BIT_VAR(0xeebf3c3a, 0, 6),  gsKVL_BIT_VAR(0x3fbf6ee2, 0, 7),  gsKVL_BIT_VAR(0xda8b0367, 0, 9),
    gsKVL_BIT_VAR(0xfa3e3df4, 0, 10), gsKVL_BIT_VAR(0x8cff024d, 0, 11), gsKVL_BIT_VAR(0x27ce7801, 0, 12),
    gsKVL_BIT_VAR(0x88c51fe8, 0, -1), gsKVL_BIT_VAR(0x6904b9eb, 0, -2), gsKVL_BIT_VAR(0x5f30036e, 1, 0),
    gsKVL_BIT_VAR(0x53de705e, 1, 1),  gsKVL_BIT_VAR(0x33cec7c8, 1, 2),  gsKVL_BIT_VAR(0x6fffb6d9, 1, 3),
    gsKVL_BIT_VAR(0x083d47a6, 1, 4),  gsKVL_BIT_VAR(0x14f68b3d, 1, 5),  gsKVL_BIT_VAR(0xa1672491, 1, 6),
    gsKVL_BIT_VAR(0x79767742, 1, 7),  gsKVL_BIT_VAR(0xfa3392c1, 1, 8),  gsKVL_BIT_VAR(0xe8678a00, 1, 9),
    gsKVL_BIT_VAR(0x22bca48b, 2, 0),  gsKVL_BIT_VAR(0x1db14d16, 2, 1),  gsKVL_BIT_VAR(0x3efbc1ca, 2, 4),
    gsKVL_BIT_VAR(0xd469b8bc, 2, 7),  gsKVL_BIT_VAR(0xb40209ee, 2, 8),  gsKVL_BIT_VAR(0x4449fea0, 2, 12),
    gsKVL_BIT_VAR(0x2eecc72e, 2, 16),
};

// ---------------------------------------------------------------------------
// Binders
// ---------------------------------------------------------------------------


void BindInfo(kvlCLASS &cls) {
  gsKvlCdtInfoClass().Set(&cls);
  kvlGameSetHostHooks<INFO>(cls);
  gsKvlBindMembers(cls, kInfoMembers, int32_t(std::size(kInfoMembers)));
  cls.BindVar(0xf48a3982, InfoVarGet<0>, InfoVarSet<0>, 0, nullptr);
  cls.BindVar(0x03d487ad, InfoVarGet<1>, InfoVarSet<1>, 0, nullptr);
  cls.BindVar(0x78a7c8ac, InfoVarGet<2>, InfoVarSet<2>, 0, nullptr);
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

void BindLayers(kvlCLASS &cls) {
  gsKvlCdtLayersClass().Set(&cls);
  kvlGameSetHostHooks<LAYERS>(cls);
  gsKvlBindMembers(cls, kLayersMembers, int32_t(std::size(kLayersMembers)));
  cls.BindVar(0x7e81ed59, LayersListGet, LayersListSet, 1, nullptr);
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

void BindRefine(kvlCLASS &cls) {
  gsKvlCdtRefineClass().Set(&cls);
  kvlGameSetHostHooks<REFINE>(cls);
  gsKvlBindMembers(cls, kRefineMembers, int32_t(std::size(kRefineMembers)));
  cls.BindVar(0x09c4316f, RefineObjGet<0>, RefineObjSet<0>, 1, nullptr);
  cls.BindVar(0xf8d552df, RefineObjGet<1>, RefineObjSet<1>, 1, nullptr);
  for (const BIT_VAR &v : kRefineBitVars) cls.BindVar(v.hash, v.get, v.set, 1, nullptr);
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

bool NonFinite(const m3dV &v) { return !std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z); }

// A live Vector3d argument: 0 read, 1 null or detached, 2 not finite.
int VectorArg(const kvlOBJ_REF &object, m3dV &out) {
  if (!gsKvlReadVector3d(object, out)) return 1;
  return NonFinite(out) ? 2 : 0;
}

bool CheckGravity(const kvlVAL &value, m3dV &out) {
  const int state = VectorArg(ObjArg(value), out);
  if (state == 1) return !gsKvlFail("Argument 'gravity' must be non null");
  if (state == 2) return !gsKvlFail("Argument 'gravity' is invalid");
  return true;
}

kvlOBJ_REF MakeInfoArray(const dsARRAY<kvlCDT_INFO> &records) {
  kvlTYPE_INFO type;
  if (kvlCLASS *cls = gsKvlCdtInfoClass().Get())
    type.InitClass(cls);
  else
    type.InitClass(kvlGetSystem()->GetObjectClass());
  kvlOBJ_REF array = kvlArrayCreateOfType(type);
  kvlARRAY *items = kvlArrayFromRef(array);
  if (!items) return kvlOBJ_REF();
  items->Reserve(records.Length());
  for (const kvlCDT_INFO &record : records) {
    kvlVAL v;
    v.SetObjRef(gsKvlMakeCdtInfo(record));
    items->Append(v);
  }
  return array;
}

// The filter that collects every instance hit, up to a limit.
class COLLECTING_REFINE : public cdtREFINE {
public:
  explicit COLLECTING_REFINE(const cdtREFINE &from, int32_t maxHits) : cdtREFINE(from) {
    flags |= cdtREFINE_COLLECT;
    SetHitLimit(maxHits);
  }
  bool AcceptAny(const cdtINFO &info) override {
    hits.Add(info);
    return hitLimit < 0 || hits.Length() < hitLimit;
  }
  dsARRAY<cdtINFO> hits;
};

// The filter of the static pass: no instance passes.
class STATIC_ONLY_REFINE : public cdtREFINE {
public:
  explicit STATIC_ONLY_REFINE(const cdtREFINE &from) : cdtREFINE(from) { flags |= cdtREFINE_NO_INSTANCES; }
  bool AcceptInst(const cdtSCENE &, int32_t) const override { return false; }
};

// ---------------------------------------------------------------------------
// Asynchronous query requests
// ---------------------------------------------------------------------------

struct QUERY_PARAMS {
  int kind;  // 0 ray, 1 sphere, 2 parabola, 3 all hits
  m3dV from, dir, acceleration;
  float distance, radius, step;
  int32_t maxHits;
};

class CDT_QUERY_REQUEST : public gsKvlAsyncRequest {
public:
  CDT_QUERY_REQUEST(const QUERY_PARAMS &params, const kvlOBJ_REF &refineObject, const cdtREFINE &filter)
      : params(params), refineObject(refineObject), refine(filter) {}
  void Run(int32_t) override {
    switch (params.kind) {
      case 0: gsKvlCdtCastRay(params.from, params.dir, params.distance, refine, record); break;
      case 1: gsKvlCdtCastSphere(params.from, params.dir, params.distance, params.radius, refine, record); break;
      case 2:
        ShootParabolicRay(params.from, params.dir, params.acceleration, params.step, params.distance, refine, record);
        break;
      default: gsKvlCdtCastRayAll(params.from, params.dir, params.distance, refine, params.maxHits, hits); break;
    }
  }
  void Complete(kvlVAL &out) override {
    out.SetObjRef(params.kind == 3 ? MakeInfoArray(hits) : gsKvlMakeCdtInfo(record));
  }

  QUERY_PARAMS params;
  kvlOBJ_REF refineObject;  // the script's filter stays alive with the request
  cdtREFINE refine;         // the copy the workers read
  kvlCDT_INFO record;
  dsARRAY<kvlCDT_INFO> hits;
};

// Runs the query now or queues it; the result value is the CdtInfo, the
// array or the future.
void RunQuery(const QUERY_PARAMS &p, const kvlOBJ_REF &refineObject, bool async, kvlVAL *result) {
  kvlCDT_REFINE *filter = gsKvlCdtRefineOf(refineObject);
  if (async) {
    CDT_QUERY_REQUEST *request = new CDT_QUERY_REQUEST(p, refineObject, *filter);
    const kvlOBJ_REF future = gsKvlAsyncRequestFuture(request);
    gsKvlAsyncRequestInit(request);
    result->SetObjRef(future);
    return;
  }
  if (p.kind == 3) {
    dsARRAY<kvlCDT_INFO> hits;
    gsKvlCdtCastRayAll(p.from, p.dir, p.distance, *filter, p.maxHits, hits);
    result->SetObjRef(MakeInfoArray(hits));
    return;
  }
  kvlCDT_INFO record;
  if (p.kind == 0) gsKvlCdtCastRay(p.from, p.dir, p.distance, *filter, record);
  if (p.kind == 1) gsKvlCdtCastSphere(p.from, p.dir, p.distance, p.radius, *filter, record);
  if (p.kind == 2) ShootParabolicRay(p.from, p.dir, p.acceleration, p.step, p.distance, *filter, record);
  result->SetObjRef(gsKvlMakeCdtInfo(record));
}

// (from, dir, distance, refine)
template <bool kAsync>
bool CastRayNative(gsKVL_THUNK_ARGS) {
  gsKVL_CHECK_ARGS(4);
  result->SetObjRef(kvlOBJ_REF());
  QUERY_PARAMS p{0, {}, {}, {}, FloatArg(args[2]), 0.0f, 0.0f, -1};
  const kvlOBJ_REF refine = ObjArg(args[3]);
  if (!gsKvlCdtCheckQueryArgs(refine, ObjArg(args[0]), ObjArg(args[1]), p.distance, p.from, p.dir)) return true;
  RunQuery(p, refine, kAsync, result);
  return Done();
}

// (from, dir, distance, radius, refine)
template <bool kAsync>
bool CastSphereNative(gsKVL_THUNK_ARGS) {
  gsKVL_CHECK_ARGS(5);
  result->SetObjRef(kvlOBJ_REF());
  QUERY_PARAMS p{1, {}, {}, {}, FloatArg(args[2]), FloatArg(args[3]), 0.0f, -1};
  const kvlOBJ_REF refine = ObjArg(args[4]);
  if (!gsKvlCdtCheckQueryArgs(refine, ObjArg(args[0]), ObjArg(args[1]), p.distance, p.from, p.dir)) return true;
  RunQuery(p, refine, kAsync, result);
  return Done();
}

// (from, velocity, acceleration, step, distance, refine)
template <bool kAsync>
bool ParabolaNative(gsKVL_THUNK_ARGS) {
  gsKVL_CHECK_ARGS(6);
  result->SetObjRef(kvlOBJ_REF());
  QUERY_PARAMS p{2, {}, {}, {}, FloatArg(args[4]), 0.0f, FloatArg(args[3]), -1};
  const kvlOBJ_REF refine = ObjArg(args[5]);
  // The asynchronous form does not test its distance.
  const float checked = kAsync ? 1.0f : p.distance;
  if (!gsKvlCdtCheckQueryArgs(refine, ObjArg(args[0]), ObjArg(args[1]), checked, p.from, p.dir)) return true;
  if (!CheckGravity(args[2], p.acceleration)) return true;
  RunQuery(p, refine, kAsync, result);
  return Done();
}

// (from, dir, distance, refine, maxHits)
template <bool kAsync>
bool CastRayAllNative(gsKVL_THUNK_ARGS) {
  gsKVL_CHECK_ARGS(5);
  result->SetObjRef(kvlOBJ_REF());
  QUERY_PARAMS p{3, {}, {}, {}, FloatArg(args[2]), 0.0f, 0.0f, IntArg(args[4])};
  const kvlOBJ_REF refine = ObjArg(args[3]);
  if (!gsKvlCdtCheckQueryArgs(refine, ObjArg(args[0]), ObjArg(args[1]), p.distance, p.from, p.dir)) return true;
  RunQuery(p, refine, kAsync, result);
  return Done();
}

// CdtSweepSphereObb (from, radius, dir, distance, obbTransform, size)
bool SweepSphereObbNative(gsKVL_THUNK_ARGS) {
  gsKVL_CHECK_ARGS(6);
  result->SetFloat(-1.0f);
  const float distance = FloatArg(args[3]);
  if (std::fabs(distance) < 1e-6f || distance < 0.0f) return gsKvlFail("Argument 'distance' greater than zero");
  m3dV from, dir, size, axes[3], position;
  int state = VectorArg(ObjArg(args[0]), from);
  if (state == 1) return gsKvlFail("Argument 'from' must be non null");
  if (state == 2) return gsKvlFail("Argument 'from' is invalid");
  state = VectorArg(ObjArg(args[2]), dir);
  if (state == 1) return gsKvlFail("Argument 'dir' must be non null");
  if (state == 2) return gsKvlFail("Argument 'dir' is invalid");
  if (!m3dVecNormalizeSafe(dir)) return gsKvlFail("Argument 'dir' must be non zero");
  state = VectorArg(ObjArg(args[5]), size);
  if (state == 1) return gsKvlFail("Argument 'size' must be non null");
  if (state == 2) return gsKvlFail("Argument 'size' is not valid");
  const kvlOBJ_REF transform = ObjArg(args[4]);
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  if (transform.IsDead() || !hooks.readTransform || !hooks.readTransform(transform, axes, position))
    return gsKvlFail("Argument 'obbTransform' must be non null");
  bool valid = !NonFinite(position);
  for (const m3dV &axis : axes) valid = valid && !NonFinite(axis) && m3dLengthSq(axis) >= 1e-12f;
  if (!valid) return gsKvlFail("Argument 'obbTransform' is not valid");
  float hit;
  if (cdtSweepSphereObb(from, FloatArg(args[1]), dir, distance, axes, position, size, hit)) result->SetFloat(hit);
  return Done();
}

// CdtGetActorsInBox (aabb, refine, maxCount)
bool ActorsInBoxNative(gsKVL_THUNK_ARGS) {
  gsKVL_CHECK_ARGS(3);
  result->SetObjRef(kvlOBJ_REF());
  const int32_t maxCount = IntArg(args[2]);
  if (maxCount <= 0) return gsKvlFail("Argument 'maxCount' should be positive but get: %d", maxCount);
  m3dV lo, hi;
  const kvlOBJ_REF box = ObjArg(args[0]);
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  if (box.IsDead() || !hooks.readAabb || !hooks.readAabb(box, lo, hi)) return gsKvlFail("Argument 'aabb' is null");
  const kvlCDT_REFINE *refine = gsKvlCdtRefineOf(ObjArg(args[1]));
  if (!refine) return gsKvlFail("Argument 'refine' is null");
  const cdtSCENE *scene = cdtGetScene();
  if (!scene) return gsKvlFail("Trying to get actors while no scene present");
  // The per-thread buffer: the scene writes no more indices than it holds.
  thread_local uint16_t found[gsKVL_BOX_QUERY_CAPACITY];
  const int32_t count = scene->QueryBox(lo, hi, *refine, found, gsKVL_BOX_QUERY_CAPACITY);
  kvlTYPE_INFO type;
  type.InitClass(kvlGetSystem()->GetObjectClass());
  kvlOBJ_REF array = kvlArrayCreateOfType(type);
  kvlARRAY *items = kvlArrayFromRef(array);
  if (!items) return true;
  items->Reserve(std::min(count, maxCount));
  for (int32_t i = 0; i < count && items->Count() < maxCount; ++i) {
    const int32_t inst = found[i];
    if (scene->GetInstFlags(inst) & 0x18) continue;
    if (!refine->AcceptInst(*scene, inst)) continue;
    m3dV a, b;
    scene->GetInstBounds(inst, a, b);
    if (a.x > hi.x || b.x < lo.x || a.y > hi.y || b.y < lo.y || a.z > hi.z || b.z < lo.z) continue;
    const kvlOBJ_REF actor = scene->GetInstObject(inst);
    if (actor.IsDead()) continue;
    kvlVAL v;
    v.SetObjRef(actor);
    items->Append(v);
  }
  result->SetObjRef(array);
  return Done();
}

// CdtQueryActorSphere (actor, refine, point, radius)
bool QueryActorSphereNative(gsKVL_THUNK_ARGS) {
  gsKVL_CHECK_ARGS(4);
  result->SetObjRef(kvlOBJ_REF());
  const float radius = FloatArg(args[3]);
  if (!(radius >= 1e-6f)) return gsKvlFail("Argument 'radius' should be positive but get: %f", double(radius));
  const kvlOBJ_REF actor = ObjArg(args[0]);
  if (actor.IsDead()) return gsKvlFail("Argument 'actor' is null");
  const kvlCDT_REFINE *refine = gsKvlCdtRefineOf(ObjArg(args[1]));
  if (!refine) return gsKvlFail("Argument 'refine' is null");
  m3dV point;
  if (!gsKvlReadVector3d(ObjArg(args[2]), point)) return gsKvlFail("Argument 'point' is null");
  const cdtSCENE *scene = cdtGetScene();
  const int32_t inst = scene ? scene->FindInstOfObject(actor.Get()) : -1;
  cdtINFO info;
  if (inst < 0 || !scene->QuerySphere(inst, point, radius, *refine, info)) return Done();
  kvlCDT_INFO record;
  cdtRayQueryInit(record, info);
  result->SetObjRef(gsKvlMakeCdtInfo(record));
  return Done();
}

// GetSceneCdtBounds (): [min, max]; null without a scene.
bool SceneBoundsNative(gsKVL_THUNK_ARGS) {
  gsKVL_CHECK_ARGS(0);
  result->SetObjRef(kvlOBJ_REF());
  const cdtSCENE *scene = cdtGetScene();
  if (!scene) return Done();
  m3dV lo, hi;
  scene->GetCollisionBox(lo, hi);
  kvlTYPE_INFO type;
  type.InitClass(kvlGetSystem()->GetObjectClass());
  kvlOBJ_REF array = kvlArrayCreateOfType(type);
  kvlARRAY *items = kvlArrayFromRef(array);
  if (!items) return true;
  for (const m3dV &corner : {lo, hi}) {
    kvlVAL v;
    v.SetObjRef(gsKvlMakeVector3d(corner));
    items->Append(v);
  }
  result->SetObjRef(array);
  return Done();
}

// Futures and actors are accepted as any object: their declared types are
// the game library's generic future and the actor class, whose names this
// library does not fix.
const gsKVL_NATIVE kQueries[] = {
    {0xa05a9d9e, CastRayNative<false>, 4, gsKVL_SIG_CDT_INFO ":" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "f" gsKVL_SIG_CDT_REFINE},
    {0xa2a8c182, CastSphereNative<false>, 5, gsKVL_SIG_CDT_INFO ":" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "ff" gsKVL_SIG_CDT_REFINE},
    {0x94f995d3, ParabolaNative<false>, 6, gsKVL_SIG_CDT_INFO ":" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "ff" gsKVL_SIG_CDT_REFINE},
    {0x67da7169, CastRayAllNative<false>, 5, gsKVL_SIG_ARRAY ":" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "f" gsKVL_SIG_CDT_REFINE "i"},
    {0x380602c0, SweepSphereObbNative, 6, "f:" gsKVL_SIG_VECTOR_3D "f" gsKVL_SIG_VECTOR_3D "f" gsKVL_SIG_TRANSFORM gsKVL_SIG_VECTOR_3D},
    {0x5f0ceb87, SceneBoundsNative, 0, gsKVL_SIG_ARRAY},
    {0xf973bbbb, ActorsInBoxNative, 3, gsKVL_SIG_ARRAY ":" gsKVL_SIG_AABB gsKVL_SIG_CDT_REFINE "i"},
    {0x0a383ef4, QueryActorSphereNative, 4, gsKVL_SIG_CDT_INFO ":o" gsKVL_SIG_CDT_REFINE gsKVL_SIG_VECTOR_3D "f"},
    {0x290d81b4, CastRayNative<true>, 4, "o:" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "f" gsKVL_SIG_CDT_REFINE},
    {0xebaa140b, CastSphereNative<true>, 5, "o:" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "ff" gsKVL_SIG_CDT_REFINE},
    {0x2ea98898, ParabolaNative<true>, 6, "o:" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "ff" gsKVL_SIG_CDT_REFINE},
    {0x66ca1330, CastRayAllNative<true>, 5, "o:" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "f" gsKVL_SIG_CDT_REFINE "i"},
};

}  // namespace

kvlCDT_REFINE *gsKvlCdtRefineOf(const kvlOBJ_REF &object) {
  if (object.IsDead() || object->GetClass() != gsKvlCdtRefineClass().Get()) return nullptr;
  REFINE *host = kvlGetNative<REFINE>(object);
  return host ? &host->refine : nullptr;
}

kvlOBJ_REF kvlCDT_REFINE::Clone() const {
  const cdtREFINE copy(*this);
  const kvlOBJ_REF list = CopyList(layerList);
  return gsKvlMakeHosted(gsKvlCdtRefineClass(), [copy, list](kvlCONTEXT *, kvlOBJECT *object) {
    REFINE *made = new (object->GetHostBlock()) REFINE();
    static_cast<cdtREFINE &>(made->refine) = copy;  // the shared layer set is counted again
    made->refine.layerList = list;
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  });
}

kvlOBJ_REF gsKvlMakeCdtInfo(const kvlCDT_INFO &record) {
  return gsKvlMakeHosted(gsKvlCdtInfoClass(), [record](kvlCONTEXT *, kvlOBJECT *object) {
    INFO *made = new (object->GetHostBlock()) INFO();
    made->record = record;
    object->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  });
}

bool gsKvlCdtCheckQueryArgs(const kvlOBJ_REF &refine, const kvlOBJ_REF &from, const kvlOBJ_REF &dir, float distance,
                            m3dV &outFrom, m3dV &outDir) {
  const kvlCDT_REFINE *filter = gsKvlCdtRefineOf(refine);
  if (!filter) return !gsKvlFail("Null refine is given");
  if (const char *error = filter->Validate()) return !gsKvlFail("Given refine is invalid, error = <%s>", error);
  if (std::fabs(distance) < 1e-6f || distance < 0.0f || std::isnan(distance))
    return !gsKvlFail("Argument 'distance' greater than zero");
  m3dV f, d;
  int state = VectorArg(from, f);
  if (state == 1) return !gsKvlFail("Argument 'from' must be non null");
  if (state == 2) return !gsKvlFail("Argument 'from' is invalid");
  state = VectorArg(dir, d);
  if (state == 1) return !gsKvlFail("Argument 'dir' must be non null");
  if (state == 2) return !gsKvlFail("Argument 'dir' is invalid");
  if (!m3dVecNormalizeSafe(d)) return !gsKvlFail("Argument 'dir' must be non zero");
  outFrom = f;
  outDir = d;
  return true;
}

void gsKvlCdtCastRay(const m3dV &from, const m3dV &dir, float distance, cdtREFINE &refine, kvlCDT_INFO &out) {
  cdtINFO info;
  if (const cdtSCENE *scene = cdtGetScene()) scene->CastSegment(from, from + dir * distance, refine, info);
  cdtRayQueryInitDir(out, info, dir);
}

void gsKvlCdtCastSphere(const m3dV &from, const m3dV &dir, float distance, float radius, cdtREFINE &refine,
                        kvlCDT_INFO &out) {
  cdtINFO info;
  if (const cdtSCENE *scene = cdtGetScene()) scene->CastSweep(from, from + dir * distance, radius, refine, info);
  cdtRayQueryInitDir(out, info, dir);
}

void ShootParabolicRay(const m3dV &from, const m3dV &velocity, const m3dV &acceleration, float step, float distance,
                       cdtREFINE &refine, kvlCDT_INFO &out) {
  constexpr int32_t kMaxSegments = 100;
  const cdtSCENE *scene = cdtGetScene();
  const float dt = step < 1e-6f ? 1.0f : step;
  float t = dt, travelled = 0.0f;
  m3dV previous = from;
  int32_t segments = 0;
  while (!(travelled > distance)) {
    const m3dV point = from + velocity * t + acceleration * (0.5f * t * t);
    const m3dV d = point - previous;
    if (m3dLengthSq(d) >= 1e-12f && scene) {
      cdtINFO info;
      if (scene->CastSegment(previous, point, refine, info) && info.GetHitCode() != 0) {
        cdtRayQueryInitDir(out, info, d);
        return;
      }
    }
    previous = point;
    ++segments;
    travelled += m3dLength(d);
    t += dt;
    if (segments >= kMaxSegments) {
      apLOG(apLOG_LEVEL_WARNING, "engine/cdt", "ShootParabolicRay: 'shootrays per query' limit reached (%d)",
            kMaxSegments);
      return;
    }
  }
}

void gsKvlCdtCastRayAll(const m3dV &from, const m3dV &dir, float distance, const cdtREFINE &refine, int32_t maxHits,
                        dsARRAY<kvlCDT_INFO> &out) {
  out.Clear();
  const cdtSCENE *scene = cdtGetScene();
  if (!scene) return;
  COLLECTING_REFINE collecting(refine, maxHits);
  cdtINFO ignored;
  scene->CastRay(from, dir, distance, collecting, ignored);
  std::stable_sort(collecting.hits.begin(), collecting.hits.end(),
                   [](const cdtINFO &a, const cdtINFO &b) { return a.distance < b.distance; });
  out.Reserve(collecting.hits.Length() + 1);
  for (const cdtINFO &info : collecting.hits) {
    kvlCDT_INFO record;
    cdtRayQueryInitDir(record, info, dir);
    out.Add(record);
  }
  // The nearest static hit always comes last.
  STATIC_ONLY_REFINE statics(refine);
  cdtINFO hit;
  if (scene->CastRay(from, dir, distance, statics, hit) && hit.IsHit()) {
    kvlCDT_INFO record;
    cdtRayQueryInitDir(record, hit, dir);
    out.Add(record);
  }
}

bool gsKvlLibEngineInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "%s", "collision classes: the script system is not started");
    return false;
  }
  system->AddClassLoadedCallback(gsKVL_CDT_INFO_HASH, BindInfo);
  system->AddClassLoadedCallback(gsKVL_CDT_LAYERS_HASH, BindLayers);
  system->AddClassLoadedCallback(gsKVL_CDT_REFINE_HASH, BindRefine);
  // Scripts make filters for nearly every query: their objects come from a
  // pool (when pools are enabled), a thousand a chunk.
  system->AddClassLoadedCallback(gsKVL_CDT_REFINE_HASH, [](kvlCLASS &cls) { kvlClassCreatePool(&cls, 1000); });
  gsKvlBindGlobals(kQueries, int32_t(std::size(kQueries)));
  return true;
}

void gsKvlLibEngineDone() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  gsKvlUnbindGlobals(kQueries, int32_t(std::size(kQueries)));
  for (uint32_t hash : {gsKVL_CDT_REFINE_HASH, gsKVL_CDT_LAYERS_HASH, gsKVL_CDT_INFO_HASH})
    system->RemoveClassLoadedCallback(hash);
  gsKvlCdtRefineClass().Reset();
  gsKvlCdtLayersClass().Reset();
  gsKvlCdtInfoClass().Reset();
}
