// Spline descriptions: evaluation through the curve kinds, and binary forms
// that their readers take back.
#include "kvl_game/values/kvl_game_splines.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "kvl_game/desc/kvl_game_desc_values.h"
#include "kvl_game/values/kvl_game_spline_classes.h"

float kvlSplineLinearValue(const m3dCURVE_LINEAR &c, float x) {
  float out = 0.0f;
  c.Evaluate(x, &out);
  return out;
}

float kvlSplineSmoothValue(const m3dCURVE_BSPLINE &c, float x) {
  float out = 0.0f;
  c.Evaluate(x, &out);
  return out;
}

float kvlSplineLinearArgument(const m3dCURVE &c, float y) {
  int32_t n = c.keyCount;
  if (n <= 0) return 0.0f;
  if (n == 1) return c.GetX(0);
  float b = c.GetScalar(0), e = c.GetScalar(n - 1);
  bool rising = e > b;
  if (rising ? y <= b : y >= b) return c.GetX(0);
  if (rising ? y >= e : y <= e) return c.GetX(n - 1);
  int32_t lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    int32_t mid = (lo + hi) / 2;
    if (rising != (y > c.GetScalar(mid))) hi = mid;
    else lo = mid;
  }
  float v0 = c.GetScalar(lo), v1 = c.GetScalar(hi), a0 = c.GetX(lo), a1 = c.GetX(hi);
  if (v1 < v0) {
    std::swap(v0, v1);
    std::swap(a0, a1);
  }
  float w = v1 - v0;
  if (w < 1e-6f) return a0;
  return a0 + (y - v0) * (a1 - a0) / w;
}

bool kvlSPLINE_DESC::IsKindOf(const char *typeName) const {
  return gsDESC_OBJECT::IsKindOf(typeName) || (typeName && std::strcmp(typeName, GetTypeName()) == 0);
}

float kvlSPLINE_DESC::GetMaxArgument() const {
  const m3dCURVE *c = Keys();
  if (!c) return 0.0f;
  return (c->keyCount > 0 ? c->GetX(c->keyCount - 1) : 0.0f) * argumentScale;
}

float kvlSPLINE_DESC::GetMinArgument() const {
  const m3dCURVE *c = Keys();
  if (!c) return 0.0f;
  return (c->keyCount > 0 ? c->GetX(0) : 0.0f) * argumentScale;
}

bool kvlSPLINE_DESC::SetArgumentScale(float scale) {
  if (!std::isfinite(scale) || std::fabs(scale) < 1e-6f) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "%s: argument scale %g refused, it must be finite and not zero",
          GetTypeName(), static_cast<double>(scale));
    return false;
  }
  argumentScale = scale;
  return true;
}

void kvlSPLINE_DESC::SaveJson(dsJSON &j) const {
  if (j.IsNull()) j = dsJSON::MakeObject();
  dsDescWriteTypeTag(this, j);
  dsJSON keys = dsJSON::MakeArray();
  if (const m3dCURVE *c = Keys()) {
    for (int32_t i = 0; i < c->keyCount; ++i) {
      keys.Append(dsJSON::MakeFloat(c->GetX(i)));
      keys.Append(dsJSON::MakeFloat(c->GetScalar(i)));
    }
  }
  j.Set("spline", keys);
  j.Set("argumentScale", dsJSON::MakeFloat(argumentScale));
}

namespace {

// A tag that is not the kind's refuses the data before anything is read.
bool ReadTag(apSTREAM &s, uint32_t expected) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  return !s.HasError() && tag == expected;
}

// The base part between the tag and the curve: the class name and member
// block of the binding.
bool ReadBase(apSTREAM &s, kvlSPLINE_DESC &d) { return d.ResolveKvlClass(s); }

bool ReadScale(apSTREAM &s, kvlSPLINE_DESC &d) {
  float v = 0.0f;
  apStreamRead(v, &s);
  return !s.HasError() && d.SetArgumentScale(v);
}

bool Present(const dsJSON &v) { return !v.IsNull() && v.GetKind() != dsJSON_NULL; }

// The keys of a pair list [argument, value, ...] into curve c; false (c
// untouched) when the value is no such list.
bool PairsFromJson(const dsJSON &v, m3dCURVE &c) {
  if (!Present(v) || v.GetKind() != dsJSON_ARRAY) return false;
  int32_t n = v.Size();
  if (n == 0 || n % 2 != 0) return false;
  c.Resize(n / 2);
  for (int32_t i = 0; i < n / 2; ++i) c.SetKey(i, v.At(2 * i).GetFloat(), v.At(2 * i + 1).GetFloat());
  return true;
}

void ScaleFromJson(const dsJSON &j, kvlSPLINE_DESC &d) {
  float v = 0.0f;
  dsJSON scale = j.Get("argumentScale");
  if (Present(scale) && scale.TryGetFloat(v)) d.SetArgumentScale(v);
}

bool Absent(const dsJSON &j) { return !Present(j) || j.GetKind() != dsJSON_OBJECT; }

template <class CURVE>
void ReleaseCurve(CURVE *&c) {
  if (c) c->Release();
  c = nullptr;
}

}  // namespace

kvlSPLINE_LINEAR_DESC::~kvlSPLINE_LINEAR_DESC() { ReleaseCurve(spline); }

kvlSPLINE_LINEAR_DESC &kvlSPLINE_LINEAR_DESC::operator=(const kvlSPLINE_LINEAR_DESC &o) {
  gsDESC_OBJECT::operator=(o);
  argumentScale = o.argumentScale;
  if (o.spline) o.spline->AddRef();
  ReleaseCurve(spline);
  spline = o.spline;
  return *this;
}

float kvlSPLINE_LINEAR_DESC::GetValue(float x) const {
  return spline ? kvlSplineLinearValue(*spline, x / argumentScale) : 0.0f;
}

float kvlSPLINE_LINEAR_DESC::GetArgument(float y) const {
  return spline ? kvlSplineLinearArgument(*spline, y) * argumentScale : 0.0f;
}

void kvlSPLINE_LINEAR_DESC::WriteBin(apSTREAM &s) const {
  apStreamWrite(kvlSPLINE_LINEAR_TAG, &s);
  gsDESC_OBJECT::WriteBin(s);
  m3dWriteCurve(spline, s);
  apStreamWrite(argumentScale, &s);
}

bool kvlSPLINE_LINEAR_DESC::ReadBin(apSTREAM &s) {
  return ReadTag(s, kvlSPLINE_LINEAR_TAG) && ReadBase(s, *this) && m3dReadCurve(spline, s) && ReadScale(s, *this);
}

kvlSPLINE_CURVE_DESC::~kvlSPLINE_CURVE_DESC() { ReleaseCurve(spline); }

kvlSPLINE_CURVE_DESC &kvlSPLINE_CURVE_DESC::operator=(const kvlSPLINE_CURVE_DESC &o) {
  gsDESC_OBJECT::operator=(o);
  argumentScale = o.argumentScale;
  if (o.spline) o.spline->AddRef();
  ReleaseCurve(spline);
  spline = o.spline;
  return *this;
}

float kvlSPLINE_CURVE_DESC::GetValue(float x) const {
  return spline ? kvlSplineSmoothValue(*spline, x / argumentScale) : 0.0f;
}

void kvlSPLINE_CURVE_DESC::WriteBin(apSTREAM &s) const {
  apStreamWrite(kvlSPLINE_CURVE_TAG, &s);
  gsDESC_OBJECT::WriteBin(s);
  m3dWriteCubicCurve(spline, s);
  apStreamWrite(argumentScale, &s);
}

bool kvlSPLINE_CURVE_DESC::ReadBin(apSTREAM &s) {
  return ReadTag(s, kvlSPLINE_CURVE_TAG) && ReadBase(s, *this) && m3dReadCubicCurve(spline, s) && ReadScale(s, *this);
}

kvlSPLINE_BEZIER_DESC &kvlSPLINE_BEZIER_DESC::operator=(const kvlSPLINE_BEZIER_DESC &o) {
  gsDESC_OBJECT::operator=(o);
  argumentScale = o.argumentScale;
  if (this != &o) spline.CopyFrom(o.spline);
  return *this;
}

float kvlSPLINE_BEZIER_DESC::GetValue(float x) const { return kvlSplineLinearValue(spline, x / argumentScale); }

float kvlSPLINE_BEZIER_DESC::GetArgument(float y) const {
  return kvlSplineLinearArgument(spline, y) * argumentScale;
}

void kvlSPLINE_BEZIER_DESC::WriteBin(apSTREAM &s) const {
  apStreamWrite(kvlSPLINE_BEZIER_TAG, &s);
  gsDESC_OBJECT::WriteBin(s);
  // Each key becomes a knot whose handles lie a third of the way towards its
  // neighbours, so every segment is a straight line and flattens to its ends.
  int32_t n = spline.keyCount;
  std::vector<float> knots(static_cast<size_t>(n) * 6);
  for (int32_t i = 0; i < n; ++i) {
    float x = spline.GetX(i), v = spline.GetScalar(i);
    float px = i > 0 ? spline.GetX(i - 1) : x, pv = i > 0 ? spline.GetScalar(i - 1) : v;
    float nx = i + 1 < n ? spline.GetX(i + 1) : x, nv = i + 1 < n ? spline.GetScalar(i + 1) : v;
    float *k = &knots[static_cast<size_t>(i) * 6];
    k[0] = x;
    k[1] = v;
    k[2] = x + (px - x) / 3.0f;
    k[3] = v + (pv - v) / 3.0f;
    k[4] = x + (nx - x) / 3.0f;
    k[5] = v + (nv - v) / 3.0f;
  }
  int32_t count = n * 6;
  apStreamWrite(count, &s);
  if (count > 0) apStreamWriteArray(knots.data(), count, &s);
  apStreamWrite(argumentScale, &s);
}

bool kvlSPLINE_BEZIER_DESC::ReadBin(apSTREAM &s) {
  return ReadTag(s, kvlSPLINE_BEZIER_TAG) && ReadBase(s, *this) && m3dReadCurveListField(spline, s) && ReadScale(s, *this);
}

void kvlSPLINE_LINEAR_DESC::LoadJson(const dsJSON &j) {
  if (Absent(j)) return;
  // The curve may be shared with the description this one was copied from:
  // the reader makes a new one rather than refilling it.
  dsDESC_FLOAT_CURVE_PTR held = dsDESC_FLOAT_CURVE_PTR::Adopt(spline);
  dsJsonToCurve(j.Get("spline"), held);
  spline = held.Get();
  if (spline) spline->AddRef();
  ScaleFromJson(j, *this);
}

void kvlSPLINE_CURVE_DESC::LoadJson(const dsJSON &j) {
  if (Absent(j)) return;
  auto *fresh = new m3dSHARED_CUBIC_CURVE();
  if (PairsFromJson(j.Get("spline"), *fresh)) {
    ReleaseCurve(spline);
    spline = fresh;
  } else {
    fresh->Release();
  }
  ScaleFromJson(j, *this);
}

void kvlSPLINE_BEZIER_DESC::LoadJson(const dsJSON &j) {
  if (Absent(j)) return;
  PairsFromJson(j.Get("spline"), spline);
  ScaleFromJson(j, *this);
}

namespace {

const char *const kSplineKinds[] = {"SplineLinear1d", "SplineCurve1d", "SplineBezier1d"};

// The spline kind a field's value describes: the kind its "__type" names,
// else the field's own kind (none for the abstract Spline1d).
const char *SplineKind(const char *named, const char *fieldKind) {
  for (const char *kind : kSplineKinds)
    if (named && std::strcmp(named, kind) == 0) return kind;
  return named && *named ? nullptr : fieldKind;
}

dsDESC *SameKind(dsDESC *stored, const char *kind) {
  return stored && std::strcmp(stored->GetTypeName(), kind) == 0 ? stored : nullptr;
}

// A spline field of a script-bound description holds the spline description
// of its kind, read through the library, rather than a description of the
// script class of the same name (which has no curve to give the spline).
template <int KIND>
apREF_PTR<dsDESC> SplineFromPs(const psVALUE &value, dsDESC *stored) {
  const psSECTION section = value.AsSection();
  if (section.IsNull()) return apREF_PTR<dsDESC>();
  const dsSTRING named = section.GetString("__type", "");
  const char *kind = SplineKind(named.CStr(), KIND < 0 ? nullptr : kSplineKinds[KIND]);
  if (!kind) return apREF_PTR<dsDESC>();
  return resGetKvoDescLibrary()->ReadDescFromPs(section, kind, SameKind(stored, kind));
}

template <int KIND>
apREF_PTR<dsDESC> SplineFromJson(const dsJSON &value, dsDESC *stored) {
  if (!Present(value) || value.GetKind() != dsJSON_OBJECT) return apREF_PTR<dsDESC>();
  const dsJSON typeValue = value.Get("__type");
  const dsSTRING named = typeValue.GetKind() == dsJSON_STRING ? typeValue.GetString() : dsSTRING();
  const char *kind = SplineKind(named.CStr(), KIND < 0 ? nullptr : kSplineKinds[KIND]);
  if (!kind) return apREF_PTR<dsDESC>();
  psSECTION none;
  none.Create();
  apREF_PTR<dsDESC> made = resGetKvoDescLibrary()->ReadDescFromPs(none, kind, SameKind(stored, kind));
  if (made) made->LoadJson(value);
  return made;
}

template <int KIND>
void RegisterSplineField(const char *className) {
  gsKvlRegisterDescFromPs(kvlNameHash(className), SplineFromPs<KIND>);
  gsKvlRegisterDescFromJson(kvlNameHash(className), SplineFromJson<KIND>);
}

}  // namespace

bool kvlGameSplinesInit() {
  resDESC_LIBRARY *library = resGetKvoDescLibrary();
  if (!library) return false;
  // A second start-up finds the classes already declared: that is no failure.
  kvlGameDeclareDescClass(library, "SplineLinear1d", "object", dsDescFactoryOf<kvlSPLINE_LINEAR_DESC>,
                          dsDescCopyOf<kvlSPLINE_LINEAR_DESC>);
  kvlGameDeclareDescClass(library, "SplineCurve1d", "object", dsDescFactoryOf<kvlSPLINE_CURVE_DESC>,
                          dsDescCopyOf<kvlSPLINE_CURVE_DESC>);
  kvlGameDeclareDescClass(library, "SplineBezier1d", "object", dsDescFactoryOf<kvlSPLINE_BEZIER_DESC>,
                          dsDescCopyOf<kvlSPLINE_BEZIER_DESC>);
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) {
    apLOG(apLOG_LEVEL_ERROR, "kvl", "Spline classes can't be registered: the script system is not running");
    return false;
  }
  kvlGameSplineClassesRegister(system);
  RegisterSplineField<0>("SplineLinear1d");
  RegisterSplineField<1>("SplineCurve1d");
  RegisterSplineField<2>("SplineBezier1d");
  RegisterSplineField<-1>("Spline1d");
  return true;
}

void kvlGameSplinesDone() { kvlGameSplineClassesUnregister(); }

namespace {

template <class CURVE>
void CopyKeys(const m3dCURVE &from, CURVE &to) {
  to.Resize(from.keyCount);
  for (int32_t i = 0; i < from.keyCount; ++i) to.SetKey(i, from.GetX(i), from.GetScalar(i));
}

// The curve may be shared with the description this one was copied from, so
// new keys go into a new curve.
template <class CURVE>
void ReplaceShared(CURVE *&held, const m3dCURVE &keys) {
  auto *fresh = new CURVE();
  CopyKeys(keys, *fresh);
  ReleaseCurve(held);
  held = fresh;
}

}  // namespace

void kvlSPLINE_LINEAR_DESC::ReplaceKeys(const m3dCURVE &keys) { ReplaceShared(spline, keys); }
void kvlSPLINE_CURVE_DESC::ReplaceKeys(const m3dCURVE &keys) { ReplaceShared(spline, keys); }
void kvlSPLINE_BEZIER_DESC::ReplaceKeys(const m3dCURVE &keys) { CopyKeys(keys, spline); }

void kvlSPLINE_DESC::SavePs(psSECTION &out) const {
  if (out.IsNull()) out.Create();
  m3dCURVE_LINEAR keys;
  if (const m3dCURVE *c = Keys()) CopyKeys(*c, keys);
  out.SetKeyValue("spline", psMakeCurveValue(keys));
  out.SetKeyValue("argumentScale", psMakeFloatValue(argumentScale));
}

void kvlSPLINE_DESC::LoadPs(const psSECTION &s) {
  ReadKvlBinding(s);
  if (s.IsNull()) return;
  m3dCURVE_LINEAR keys;
  psReadPairCurveField(keys, s.Find("spline"));
  if (keys.keyCount > 0) ReplaceKeys(keys);
  const psVALUE scale = s.Find("argumentScale");
  if (!scale.IsEmpty()) {
    float v = argumentScale;
    psReadFloatField(v, scale);
    if (v != argumentScale) SetArgumentScale(v);
  }
}
