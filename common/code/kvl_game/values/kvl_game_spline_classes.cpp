// Spline script classes: the native splines behind them, their binders, and
// the making and saving of description-backed spline objects.
#include "kvl_game/values/kvl_game_spline_classes.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_json.h"
#include "kvl_game/binding/kvl_game_object_types.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/binding/kvl_game_desc_holder.h"
#include "kvl_game/values/kvl_game_splines.h"

namespace {

using SPLINE_OBJ = kvlOBJ<kvlSPLINE_HOST>;

// The key array of a curve (empty for none).
kvlOBJ_REF KeyArray(const m3dCURVE *keys) {
  kvlCLASS *keyClass = kvlSPLINE_KEY::Class().Get();
  if (!keyClass) {
    kvlGAME_FAIL("Spline keys can't be listed: no module declares the class SplineKeyValue");
    return kvlOBJ_REF();
  }
  kvlTYPE_INFO elementType;
  elementType.InitClass(keyClass);
  kvlOBJ_REF ref = kvlArrayCreateOfType(elementType);
  kvlARRAY *array = kvlArrayFromRef(ref);
  if (!array) return kvlOBJ_REF();
  const int32_t n = keys ? keys->keyCount : 0;
  for (int32_t i = 0; i < n; ++i) {
    kvlOBJ<kvlSPLINE_KEY> key = kvlMakeObj(kvlSPLINE_KEY(keys->GetX(i), keys->GetScalar(i)));
    kvlVAL v;
    if (key.IsNull()) v.SetNullObj();
    else v.SetObjRef(key.ref);
    array->PushBack(v);
  }
  return ref;
}

// A spline over one kind of description. Without a description it answers
// as a description without a curve does.
class KEYED final : public kvlSPLINE_1D, public kvlDESC_HOLDER {
public:
  KEYED(const char *kindName, bool inverse) : kind(kindName), hasInverse(inverse) {}

  float GetValue(float x) override { return desc ? desc->GetValue(x) : 0.0f; }
  float GetArgument(float y) override {
    if (!hasInverse) return -1.0f;
    return desc ? desc->GetArgument(y) : 0.0f;
  }
  float GetMaxArgument() override { return desc ? desc->GetMaxArgument() : 0.0f; }
  float GetMinArgument() override { return desc ? desc->GetMinArgument() : 0.0f; }
  kvlOBJ_REF GetKeyPoints() override { return KeyArray(desc ? desc->Keys() : nullptr); }
  kvlDESC_HOLDER *AsDescHolder() override { return this; }
  const kvlSPLINE_DESC *GetDesc() const override { return desc; }

  // A description of another kind would be read through the wrong layout:
  // it is refused and its reference dropped.
  void AttachDescRef(dsDESC *d) override {
    if (d && std::strcmp(d->GetTypeName(), kind) != 0) {
      apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "A %s description can't back a %s spline", d->GetTypeName(), kind);
      d->Release();
      return;
    }
    if (desc) desc->Release();
    desc = static_cast<kvlSPLINE_DESC *>(d);
  }

private:
  ~KEYED() override {
    if (desc) desc->Release();
  }

  const char *kind;
  bool hasInverse;
  kvlSPLINE_DESC *desc = nullptr;
};

// Refuses a factor the spline would divide by or scale with into infinity
// or NaN.
bool FactorUsable(float f, const char *which, bool divides) {
  if (!std::isfinite(f)) {
    kvlGAME_FAIL("%s factor must be a finite number", which);
    return false;
  }
  if (divides && std::fabs(f) < 1e-6f) {
    kvlGAME_FAIL("%s factor can't be zero", which);
    return false;
  }
  return true;
}

}  // namespace

// Marks a scalable spline as being evaluated for the length of one call, so
// that a source chain leading back to it fails instead of recursing without
// end.
class kvlSPLINE_SCALABLE_SCOPE {
public:
  explicit kvlSPLINE_SCALABLE_SCOPE(kvlSPLINE_SCALABLE &s) : spline(s), entered(!s.busy) {
    if (entered) spline.busy = true;
    else kvlGAME_FAIL("Source spline leads back to itself");
  }
  ~kvlSPLINE_SCALABLE_SCOPE() {
    if (entered) spline.busy = false;
  }
  kvlSPLINE_SCALABLE_SCOPE(const kvlSPLINE_SCALABLE_SCOPE &) = delete;
  kvlSPLINE_SCALABLE_SCOPE &operator=(const kvlSPLINE_SCALABLE_SCOPE &) = delete;

  kvlSPLINE_SCALABLE &spline;
  const bool entered;
};

kvlOBJ_REF kvlSPLINE_1D::GetKeyPoints() { return KeyArray(nullptr); }

kvlSPLINE_1D *kvlSPLINE_SCALABLE::Source(bool report) {
  kvlSPLINE_1D *s = kvlGameSplineOf(source);
  if (!s && report) kvlGAME_FAIL("Source spline is not set");
  return s;
}

float kvlSPLINE_SCALABLE::GetValue(float x) {
  kvlSPLINE_SCALABLE_SCOPE scope(*this);
  if (!scope.entered) return 0.0f;
  kvlSPLINE_1D *src = Source(true);
  if (!src || !FactorUsable(argScale, "Argument", true) || !FactorUsable(valScale, "Value", false)) return 0.0f;
  return src->GetValue(x / argScale) * valScale;
}

float kvlSPLINE_SCALABLE::GetArgument(float y) {
  kvlSPLINE_SCALABLE_SCOPE scope(*this);
  if (!scope.entered) return 0.0f;
  kvlSPLINE_1D *src = Source(true);
  if (!src || !FactorUsable(valScale, "Value", true) || !FactorUsable(argScale, "Argument", false)) return 0.0f;
  return src->GetArgument(y / valScale) * argScale;
}

float kvlSPLINE_SCALABLE::GetMaxArgument() {
  kvlSPLINE_SCALABLE_SCOPE scope(*this);
  if (!scope.entered) return 0.0f;
  kvlSPLINE_1D *src = Source(true);
  if (!src || !FactorUsable(argScale, "Argument", false)) return 0.0f;
  return src->GetMaxArgument() * argScale;
}

float kvlSPLINE_SCALABLE::GetMinArgument() {
  kvlSPLINE_SCALABLE_SCOPE scope(*this);
  if (!scope.entered) return 0.0f;
  kvlSPLINE_1D *src = Source(true);
  if (!src || !FactorUsable(argScale, "Argument", false)) return 0.0f;
  return src->GetMinArgument() * argScale;
}

kvlOBJ_REF kvlSPLINE_SCALABLE::GetKeyPoints() {
  kvlSPLINE_SCALABLE_SCOPE scope(*this);
  if (!scope.entered) return kvlOBJ_REF();
  kvlSPLINE_1D *src = Source(false);
  return src ? src->GetKeyPoints() : kvlOBJ_REF();
}

dsWEAK_PTR<kvlCLASS> &kvlSPLINE_KEY::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

void kvlSPLINE_HOST::AttachDescRef(dsDESC *desc) {
  kvlDESC_HOLDER *holder = spline ? spline->AsDescHolder() : nullptr;
  if (holder) holder->AttachDescRef(desc);
  else if (desc) desc->Release();
}

dsWEAK_PTR<kvlCLASS> &kvlSPLINE_HOST::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

kvlSPLINE_1D *kvlGameSplineOf(const kvlOBJ_REF &object) {
  const kvlSPLINE_HOST *host = SPLINE_OBJ(object).Host();
  return host ? host->spline : nullptr;
}

namespace {

// ---------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------

float GetValue(kvlSPLINE_HOST &h, float x) { return h.spline->GetValue(x); }
float GetMaxArgument(kvlSPLINE_HOST &h) { return h.spline->GetMaxArgument(); }
float GetMinArgument(kvlSPLINE_HOST &h) { return h.spline->GetMinArgument(); }
kvlGAME_ARRAY GetKeyPoints(kvlSPLINE_HOST &h) { return {h.spline->GetKeyPoints()}; }

struct KEY_TABLE : kvlMEMBER_TABLE {
  int32_t key = -1, value = -1;
  KEY_TABLE() {
    AddVar(kvlGameKey("key", 0x3efbdc4cu), kvlGameGetFloat<kvlSPLINE_KEY, &kvlSPLINE_KEY::key>,
           kvlGameSetFloat<kvlSPLINE_KEY, &kvlSPLINE_KEY::key>, kvlGAME_VAR_FIELD, SlotOffset(key));
    AddVar(kvlGameKey("value", 0x4c124fc8u), kvlGameGetFloat<kvlSPLINE_KEY, &kvlSPLINE_KEY::value>,
           kvlGameSetFloat<kvlSPLINE_KEY, &kvlSPLINE_KEY::value>, kvlGAME_VAR_FIELD, SlotOffset(value));
  }
};

struct SPLINE_TABLE : kvlMEMBER_TABLE {
  int32_t getValue = -1, getMax = -1, getMin = -1, getKeys = -1;
  SPLINE_TABLE() {
    AddFunction(kvlGameKey("GetValue", 0x10c5ea72u), kvlGameThunk<GetValue>, kvlGameSigCheck<GetValue>,
                SlotOffset(getValue));
    AddFunction(kvlGameKey("GetMaxArgument", 0x3393b706u), kvlGameThunk<GetMaxArgument>,
                kvlGameSigCheck<GetMaxArgument>, SlotOffset(getMax));
    AddFunction(kvlGameKey("GetMinArgument", 0x7c330bc6u), kvlGameThunk<GetMinArgument>,
                kvlGameSigCheck<GetMinArgument>, SlotOffset(getMin));
    AddFunction(kvlGameKey("GetKeyPoints", 0x11dc0438u), kvlGameThunk<GetKeyPoints>, kvlGameSigCheck<GetKeyPoints>,
                SlotOffset(getKeys));
  }
};

// The vars of SplineScalable1d, on the scalable spline behind the host (a
// host of another kind reads as unset and ignores writes).
SPLINE_OBJ GetSource(kvlSPLINE_HOST &h) {
  kvlSPLINE_SCALABLE *s = h.spline->AsScalable();
  return s ? SPLINE_OBJ(s->source) : SPLINE_OBJ();
}
void SetSource(kvlSPLINE_HOST &h, SPLINE_OBJ v) {
  if (kvlSPLINE_SCALABLE *s = h.spline->AsScalable()) s->source = v.ref;
}
float GetArgScale(kvlSPLINE_HOST &h) {
  kvlSPLINE_SCALABLE *s = h.spline->AsScalable();
  return s ? s->argScale : 1.0f;
}
void SetArgScale(kvlSPLINE_HOST &h, float v) {
  if (kvlSPLINE_SCALABLE *s = h.spline->AsScalable()) s->argScale = v;
}
float GetValScale(kvlSPLINE_HOST &h) {
  kvlSPLINE_SCALABLE *s = h.spline->AsScalable();
  return s ? s->valScale : 1.0f;
}
void SetValScale(kvlSPLINE_HOST &h, float v) {
  if (kvlSPLINE_SCALABLE *s = h.spline->AsScalable()) s->valScale = v;
}

struct SCALABLE_TABLE : kvlMEMBER_TABLE {
  int32_t source = -1, argScale = -1, valScale = -1;
  SCALABLE_TABLE() {
    AddVar(kvlGameKey("source", 0x6ff00532u), kvlGameGetter<GetSource>, kvlGameSetter<SetSource, SPLINE_OBJ>,
           kvlGAME_VAR_FIELD, SlotOffset(source));
    AddVar(kvlGameKey("argScale", 0xff467cc5u), kvlGameGetter<GetArgScale>, kvlGameSetter<SetArgScale, float>,
           kvlGAME_VAR_FIELD, SlotOffset(argScale));
    AddVar(kvlGameKey("valScale", 0x3ab38b45u), kvlGameGetter<GetValScale>, kvlGameSetter<SetValScale, float>,
           kvlGAME_VAR_FIELD, SlotOffset(valScale));
  }
};

struct EMPTY_TABLE : kvlMEMBER_TABLE {};

// ---------------------------------------------------------------------------
// Classes
// ---------------------------------------------------------------------------

kvlSPLINE_1D *MakeBase() { return new kvlSPLINE_1D(); }
kvlSPLINE_1D *MakeLinear() { return new KEYED("SplineLinear1d", true); }
kvlSPLINE_1D *MakeCurve() { return new KEYED("SplineCurve1d", false); }
kvlSPLINE_1D *MakeBezier() { return new KEYED("SplineBezier1d", true); }
kvlSPLINE_1D *MakeScalable() { return new kvlSPLINE_SCALABLE(); }

template <kvlSPLINE_1D *(*MAKE)()>
bool ConstructSpline(kvlCONTEXT *, kvlOBJECT *object) {
  new (object->GetHostBlock()) kvlSPLINE_HOST(MAKE());
  object->ChangeFlags(kvlOBJ_HAS_HOST, true);
  return false;
}

// Lets the native spline know its script object.
bool SplineCreated(kvlOBJECT *object) {
  const kvlOBJ_REF hold = kvlObjRefMake(object);
  if (kvlSPLINE_HOST *host = kvlGetNative<kvlSPLINE_HOST>(object)) host->spline->owner.Set(object);
  return false;
}


template <class TABLE, kvlSPLINE_1D *(*MAKE)()>
void BindSpline(kvlCLASS &cls, dsWEAK_PTR<kvlCLASS> &slot) {
  slot.Set(&cls);
  cls.SetNativeHooks(ConstructSpline<MAKE>, kvlGameHostSize<kvlSPLINE_HOST>, kvlGameHostAlign);
  cls.SetCreateHook(SplineCreated);
  static TABLE table;
  kvlBindMemberTable(table, cls);
}

enum KIND { LINEAR, CURVE, BEZIER, SCALABLE, KIND_COUNT };
const char *const kKindNames[KIND_COUNT] = {"SplineLinear1d", "SplineCurve1d", "SplineBezier1d", "SplineScalable1d"};
const uint32_t kKindHashes[KIND_COUNT] = {
    kvlGameKey("SplineLinear1d", 0xc16e8787u), kvlGameKey("SplineCurve1d", 0x182c1772u),
    kvlGameKey("SplineBezier1d", 0x80d1c1f7u), kvlGameKey("SplineScalable1d", 0x7ca88ef7u)};

dsWEAK_PTR<kvlCLASS> &KindClass(int32_t kind) {
  static dsWEAK_PTR<kvlCLASS> classes[KIND_COUNT];
  return classes[kind];
}

static_assert(kvlSPLINE_KEY::CLASS_HASH == 0xf8958b0au && kvlSPLINE_HOST::CLASS_HASH == 0xa206d2aau,
              "published class keys");

}  // namespace

kvlOBJ_REF kvlGameSplineFromDesc(dsDESC *desc) {
  if (!desc) return kvlOBJ_REF();
  int32_t kind = 0;
  while (kind < SCALABLE && std::strcmp(kKindNames[kind], desc->GetTypeName()) != 0) ++kind;
  if (kind == SCALABLE) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "A %s description makes no spline object", desc->GetTypeName());
    return kvlOBJ_REF();
  }
  kvlSYSTEM *system = kvlGetSystem();
  kvlCLASS *cls = KindClass(kind).Get();
  if (!system || !cls) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s objects can't be made: no module declares the class",
          kKindNames[kind]);
    return kvlOBJ_REF();
  }
  kvlOBJ_REF out;
  if (system->MakeObj(system->GetCurrentContext(), cls, out)) return kvlOBJ_REF();
  kvlSPLINE_1D *spline = kvlGameSplineOf(out);
  kvlDESC_HOLDER *holder = spline ? spline->AsDescHolder() : nullptr;
  if (!holder) return kvlOBJ_REF();
  desc->AddRef();
  holder->AttachDescRef(desc);
  return out;
}

namespace {

const kvlSPLINE_DESC *SavedDesc(const kvlOBJ_REF &object) {
  kvlSPLINE_1D *spline = kvlGameSplineOf(object);
  const kvlSPLINE_DESC *desc = spline ? spline->GetDesc() : nullptr;
  if (!desc) apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "The spline has no description to save");
  return desc;
}

}  // namespace

bool kvlGameSaveSplinePs(const kvlOBJ_REF &object, psSECTION &out) {
  const kvlSPLINE_DESC *desc = SavedDesc(object);
  if (!desc) return false;
  desc->SavePs(out);
  return true;
}

bool kvlGameSaveSplineJson(const kvlOBJ_REF &object, dsJSON &out) {
  const kvlSPLINE_DESC *desc = SavedDesc(object);
  if (!desc) return false;
  desc->SaveJson(out);
  return true;
}

void kvlGameSplineClassesRegister(kvlSYSTEM *system) {
  system->AddClassLoadedCallback(kvlSPLINE_KEY::CLASS_HASH, kvlGameClassBinder<kvlSPLINE_KEY, KEY_TABLE>);
  system->AddClassLoadedCallback(kvlSPLINE_HOST::CLASS_HASH, [](kvlCLASS &cls) {
    BindSpline<SPLINE_TABLE, MakeBase>(cls, kvlSPLINE_HOST::Class());
  });
  system->AddClassLoadedCallback(kKindHashes[LINEAR], [](kvlCLASS &cls) {
    BindSpline<EMPTY_TABLE, MakeLinear>(cls, KindClass(LINEAR));
  });
  system->AddClassLoadedCallback(kKindHashes[CURVE], [](kvlCLASS &cls) {
    BindSpline<EMPTY_TABLE, MakeCurve>(cls, KindClass(CURVE));
  });
  system->AddClassLoadedCallback(kKindHashes[BEZIER], [](kvlCLASS &cls) {
    BindSpline<EMPTY_TABLE, MakeBezier>(cls, KindClass(BEZIER));
  });
  system->AddClassLoadedCallback(kKindHashes[SCALABLE], [](kvlCLASS &cls) {
    BindSpline<SCALABLE_TABLE, MakeScalable>(cls, KindClass(SCALABLE));
  });
}

void kvlGameSplineClassesUnregister() {
  for (int32_t kind = SCALABLE; kind >= LINEAR; --kind) kvlGameUnbindClass(kKindHashes[kind], KindClass(kind));
  kvlGameUnbindClass(kvlSPLINE_HOST::CLASS_HASH, kvlSPLINE_HOST::Class());
  kvlGameUnbindClass(kvlSPLINE_KEY::CLASS_HASH, kvlSPLINE_KEY::Class());
}
