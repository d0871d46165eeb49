// Forms of the mesh element records.
#include "engine/resources/desc/mesh/gs_mesh_records.h"

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"

namespace {

bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }

bool ReadTag(uint32_t expected, apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  return !s.HasError() && tag == expected;
}

// Reads n plain values into a scratch copy first so a short stream leaves
// the element as it was.
template <class V>
bool ReadValues(V *values, int32_t n, apSTREAM &s) {
  V scratch[8];
  for (int32_t i = 0; i < n; ++i) apStreamRead(scratch[i], &s);
  if (s.HasError()) return false;
  for (int32_t i = 0; i < n; ++i) values[i] = scratch[i];
  return true;
}

void JsonInt(const dsJSON &object, const char *key, int32_t &field) {
  dsJSON v = object.Get(key);
  if (!Absent(v)) v.TryGetInt(field);
}

void PsInt(const psSECTION &section, const char *key, int32_t &field) {
  psReadIntField(field, section.Find(key));
}

}  // namespace

// ---------------------------------------------------------------------------
// gsMESH_VERTEX
// ---------------------------------------------------------------------------
void gsWriteBin(const gsMESH_VERTEX &e, apSTREAM &s) {
  apStreamWrite(gsMESH_VERTEX::TypeTag, &s);
  apStreamWrite(e.pos.x, &s);
  apStreamWrite(e.pos.y, &s);
  apStreamWrite(e.pos.z, &s);
}
bool gsReadBinFields(gsMESH_VERTEX &e, apSTREAM &s) { return ReadValues(&e.pos.x, 3, s); }
bool gsReadBin(gsMESH_VERTEX &e, apSTREAM &s) { return ReadTag(gsMESH_VERTEX::TypeTag, s) && gsReadBinFields(e, s); }
void gsSaveJson(const gsMESH_VERTEX &e, dsJSON &object) {
  dsJSON v;
  dsJsonFromVec3(e.pos, v);
  object.Set("pos", v);
}
void gsLoadJson(gsMESH_VERTEX &e, const dsJSON &value) {
  if (Absent(value)) return;
  dsJsonToVec3(value.Get("pos"), e.pos);
}
void gsSavePs(const gsMESH_VERTEX &e, psSECTION &out) { out.SetKeyValue("pos", psMakeVec3Value(e.pos)); }
void gsLoadPs(gsMESH_VERTEX &e, const psSECTION &section) { psReadTypedField(e.pos, section.Find("pos")); }

// ---------------------------------------------------------------------------
// gsPOLY_EDGE
// ---------------------------------------------------------------------------
void gsWriteBin(const gsPOLY_EDGE &e, apSTREAM &s) {
  apStreamWrite(gsPOLY_EDGE::TypeTag, &s);
  apStreamWrite(e.v1, &s);
  apStreamWrite(e.v2, &s);
}
bool gsReadBinFields(gsPOLY_EDGE &e, apSTREAM &s) { return ReadValues(&e.v1, 2, s); }
bool gsReadBin(gsPOLY_EDGE &e, apSTREAM &s) { return ReadTag(gsPOLY_EDGE::TypeTag, s) && gsReadBinFields(e, s); }
void gsSaveJson(const gsPOLY_EDGE &e, dsJSON &object) {
  object.Set("v1", dsJSON::MakeInt(e.v1));
  object.Set("v2", dsJSON::MakeInt(e.v2));
}
void gsLoadJson(gsPOLY_EDGE &e, const dsJSON &value) {
  if (Absent(value)) return;
  JsonInt(value, "v1", e.v1);
  JsonInt(value, "v2", e.v2);
}
void gsSavePs(const gsPOLY_EDGE &e, psSECTION &out) {
  out.SetKeyValue("v1", psMakeIntValue(e.v1));
  out.SetKeyValue("v2", psMakeIntValue(e.v2));
}
void gsLoadPs(gsPOLY_EDGE &e, const psSECTION &section) {
  PsInt(section, "v1", e.v1);
  PsInt(section, "v2", e.v2);
}

// ---------------------------------------------------------------------------
// gsMESH_FACE
// ---------------------------------------------------------------------------
static const char *const kFaceKeys[6] = {"e1", "e2", "e3", "uv1", "uv2", "uv3"};
static_assert(sizeof(gsMESH_FACE) == 6 * sizeof(int32_t), "face fields are read as six consecutive integers");

void gsWriteBin(const gsMESH_FACE &e, apSTREAM &s) {
  apStreamWrite(gsMESH_FACE::TypeTag, &s);
  const int32_t *f = &e.e1;
  for (int32_t i = 0; i < 6; ++i) apStreamWrite(f[i], &s);
}
bool gsReadBinFields(gsMESH_FACE &e, apSTREAM &s) { return ReadValues(&e.e1, 6, s); }
bool gsReadBin(gsMESH_FACE &e, apSTREAM &s) { return ReadTag(gsMESH_FACE::TypeTag, s) && gsReadBinFields(e, s); }
void gsSaveJson(const gsMESH_FACE &e, dsJSON &object) {
  const int32_t *f = &e.e1;
  for (int32_t i = 0; i < 6; ++i) object.Set(kFaceKeys[i], dsJSON::MakeInt(f[i]));
}
void gsLoadJson(gsMESH_FACE &e, const dsJSON &value) {
  if (Absent(value)) return;
  int32_t *f = &e.e1;
  for (int32_t i = 0; i < 6; ++i) JsonInt(value, kFaceKeys[i], f[i]);
}
void gsSavePs(const gsMESH_FACE &e, psSECTION &out) {
  const int32_t *f = &e.e1;
  for (int32_t i = 0; i < 6; ++i) out.SetKeyValue(kFaceKeys[i], psMakeIntValue(f[i]));
}
void gsLoadPs(gsMESH_FACE &e, const psSECTION &section) {
  int32_t *f = &e.e1;
  for (int32_t i = 0; i < 6; ++i) PsInt(section, kFaceKeys[i], f[i]);
}

// ---------------------------------------------------------------------------
// gsMESH_UV
// ---------------------------------------------------------------------------
void gsWriteBin(const gsMESH_UV &e, apSTREAM &s) {
  apStreamWrite(gsMESH_UV::TypeTag, &s);
  apStreamWrite(e.uv.x, &s);
  apStreamWrite(e.uv.y, &s);
}
bool gsReadBinFields(gsMESH_UV &e, apSTREAM &s) { return ReadValues(&e.uv.x, 2, s); }
bool gsReadBin(gsMESH_UV &e, apSTREAM &s) { return ReadTag(gsMESH_UV::TypeTag, s) && gsReadBinFields(e, s); }
void gsSaveJson(const gsMESH_UV &e, dsJSON &object) {
  dsJSON v;
  dsJsonFromVec2(e.uv, v);
  object.Set("uv", v);
}
void gsLoadJson(gsMESH_UV &e, const dsJSON &value) {
  if (Absent(value)) return;
  dsJsonToVec2(value.Get("uv"), e.uv);
}
void gsSavePs(const gsMESH_UV &e, psSECTION &out) { out.SetKeyValue("uv", psMakeVec2Value(e.uv)); }
void gsLoadPs(gsMESH_UV &e, const psSECTION &section) { psReadVec2Field(e.uv, section.Find("uv")); }

// ---------------------------------------------------------------------------
// gsPOLY_FACE
// ---------------------------------------------------------------------------
void gsWriteBin(const gsPOLY_FACE &e, apSTREAM &s) {
  apStreamWrite(gsPOLY_FACE::TypeTag, &s);
  apStreamWrite(static_cast<uint32_t>(e.edges.Length()), &s);
  for (int32_t v : e.edges) apStreamWrite(v, &s);
}
bool gsReadBinFields(gsPOLY_FACE &e, apSTREAM &s) {
  uint32_t n = 0;
  apStreamRead(n, &s);
  // The count comes from the file: never allocate past what the stream holds.
  if (s.HasError() || static_cast<int64_t>(n) * 4 > s.GetSize() - s.GetPosition()) {
    s.SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  dsARRAY<int32_t> edges;
  edges.Resize(static_cast<int32_t>(n));
  for (int32_t &v : edges) apStreamRead(v, &s);
  if (s.HasError()) return false;
  e.edges = static_cast<dsARRAY<int32_t> &&>(edges);
  return true;
}
bool gsReadBin(gsPOLY_FACE &e, apSTREAM &s) { return ReadTag(gsPOLY_FACE::TypeTag, s) && gsReadBinFields(e, s); }
void gsSaveJson(const gsPOLY_FACE &e, dsJSON &object) {
  dsJSON a = dsJSON::MakeArray();
  for (int32_t v : e.edges) a.Append(dsJSON::MakeInt(v));
  object.Set("edges", a);
}
void gsLoadJson(gsPOLY_FACE &e, const dsJSON &value) {
  if (Absent(value)) return;
  dsJSON a = value.Get("edges");
  if (a.IsNull() || a.GetKind() != dsJSON_ARRAY) return;
  e.edges.Resize(a.Size());
  for (int32_t i = 0; i < a.Size(); ++i) e.edges[i] = static_cast<int32_t>(static_cast<uint32_t>(a.At(i).GetInt()));
}
void gsSavePs(const gsPOLY_FACE &e, psSECTION &out) {
  psARRAY a;
  a.Create();
  for (int32_t v : e.edges) a.Append(psMakeIntValue(v));
  out.SetKeyValue("edges", psVALUE::FromArray(a));
}
void gsLoadPs(gsPOLY_FACE &e, const psSECTION &section) {
  psVALUE value = section.Find("edges");
  psARRAY array;
  psSECTION sub;
  if (value.GetKind() == psVALUE_KIND_ARRAY && value.GetArray(array)) {
    e.edges.Resize(array.GetCount(), 0);
    for (int32_t i = 0; i < array.GetCount(); ++i) psReadIntField(e.edges[i], array.GetAt(i));
  } else if (value.GetSection(sub)) {
    for (int32_t i = 0; i < sub.GetCount(); ++i) {
      int32_t v = 0;
      psReadIntField(v, sub.GetValueAt(i));
      e.edges.Add(v);
    }
  }
}

// ---------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------
template <class T>
void gsLoadListPs(dsARRAY<T> &list, const psVALUE &value) {
  psARRAY array;
  psSECTION sub;
  if (value.GetKind() == psVALUE_KIND_ARRAY && value.GetArray(array)) {
    list.Resize(array.GetCount(), T());
    for (int32_t i = 0; i < array.GetCount(); ++i) {
      psSECTION element;
      if (array.GetAt(i).GetSection(element)) gsLoadPs(list[i], element);
    }
  } else if (value.GetSection(sub)) {
    for (int32_t i = 0; i < sub.GetCount(); ++i) {
      const psVALUE &entry = sub.RefValueAt(i);
      if (entry.IsEmpty()) continue;
      T &added = list.Add(T());
      psSECTION element;
      if (entry.GetSection(element)) gsLoadPs(added, element);
    }
  }
}

template <class T>
void gsLoadListJson(dsARRAY<T> &list, const dsJSON &value) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  list.Resize(value.Size(), T());
  for (int32_t i = 0; i < value.Size(); ++i) gsLoadJson(list[i], value.At(i));
}

template void gsLoadListPs(dsARRAY<gsMESH_VERTEX> &, const psVALUE &);
template void gsLoadListPs(dsARRAY<gsPOLY_EDGE> &, const psVALUE &);
template void gsLoadListPs(dsARRAY<gsMESH_FACE> &, const psVALUE &);
template void gsLoadListPs(dsARRAY<gsMESH_UV> &, const psVALUE &);
template void gsLoadListPs(dsARRAY<gsPOLY_FACE> &, const psVALUE &);
template void gsLoadListJson(dsARRAY<gsMESH_VERTEX> &, const dsJSON &);
template void gsLoadListJson(dsARRAY<gsPOLY_EDGE> &, const dsJSON &);
template void gsLoadListJson(dsARRAY<gsMESH_FACE> &, const dsJSON &);
template void gsLoadListJson(dsARRAY<gsMESH_UV> &, const dsJSON &);
template void gsLoadListJson(dsARRAY<gsPOLY_FACE> &, const dsJSON &);
