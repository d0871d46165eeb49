// Mesh in its three forms: lists in the order vertices, edges, faces, uvs,
// then the texture name.
#include "engine/resources/desc/mesh/gs_mesh_desc.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/core/ds_prop_desc.h"

namespace {

bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }

template <class T>
void WriteList(const dsARRAY<T> &list, apSTREAM &s) {
  apStreamWrite(static_cast<uint32_t>(list.Length()), &s);
  for (const T &e : list) gsWriteBin(e, s);
}

// The list takes the count read (new elements at their defaults), then each
// element must open with its tag. Every element needs at least its tag's 4
// bytes: a count the stream cannot hold is refused before anything grows.
template <class T>
bool ReadList(dsARRAY<T> &list, apSTREAM &s) {
  uint32_t n = 0;
  apStreamRead(n, &s);
  if (s.HasError() || static_cast<int64_t>(n) * 4 > s.GetSize() - s.GetPosition()) {
    s.SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  list.Resize(static_cast<int32_t>(n), T());
  for (T &e : list)
    if (!gsReadBin(e, s)) return false;
  return true;
}

template <class T>
void SaveListPs(const dsARRAY<T> &list, const char *key, psSECTION &out) {
  psARRAY a;
  a.Create();
  for (const T &e : list) {
    psSECTION element;
    element.Create();
    gsSavePs(e, element);
    a.Append(psVALUE::FromSection(element));
  }
  out.SetKeyValue(key, psVALUE::FromArray(a));
}

template <class T>
void SaveListJson(const dsARRAY<T> &list, const char *key, dsJSON &out) {
  dsJSON a = dsJSON::MakeArray();
  for (const T &e : list) {
    dsJSON element = dsJSON::MakeObject();
    gsSaveJson(e, element);
    a.Append(element);
  }
  out.Set(key, a);
}

}  // namespace

bool Mesh::IsKindOf(const char *name) const { return std::strcmp(name, "Mesh") == 0 || std::strcmp(name, "object") == 0; }

void Mesh::WriteBin(apSTREAM &s) const {
  apStreamWrite(TypeTag, &s);
  WriteList(vertices, s);
  WriteList(edges, s);
  WriteList(faces, s);
  WriteList(uvs, s);
  texture.Write(s);
}

bool Mesh::ReadBin(apSTREAM &s) {
  uint32_t tag = 0;
  apStreamRead(tag, &s);
  if (s.HasError() || tag != TypeTag) return false;
  return ReadList(vertices, s) && ReadList(edges, s) && ReadList(faces, s) && ReadList(uvs, s) && texture.Read(s);
}

void Mesh::LoadPs(const psSECTION &section) {
  if (section.IsNull()) return;
  gsLoadListPs(vertices, section.Find("vertices"));
  gsLoadListPs(edges, section.Find("edges"));
  gsLoadListPs(faces, section.Find("faces"));
  gsLoadListPs(uvs, section.Find("uvs"));
  psVALUE name = section.Find("texture");
  if (!name.IsEmpty()) name.GetString(texture);
}

void Mesh::SavePs(psSECTION &out) const {
  psSECTION own;
  own.Create();
  SaveListPs(vertices, "vertices", own);
  SaveListPs(edges, "edges", own);
  SaveListPs(faces, "faces", own);
  SaveListPs(uvs, "uvs", own);
  own.SetKeyValue("texture", psMakeStringValue(texture));
  out = own;
}

void Mesh::LoadJson(const dsJSON &v) {
  if (Absent(v)) return;
  gsLoadListJson(vertices, v.Get("vertices"));
  gsLoadListJson(edges, v.Get("edges"));
  gsLoadListJson(faces, v.Get("faces"));
  gsLoadListJson(uvs, v.Get("uvs"));
  dsJSON name = v.Get("texture");
  if (!Absent(name)) name.GetString(texture);
}

void Mesh::SaveJson(dsJSON &v) const {
  if (Absent(v)) v = dsJSON::MakeObject();
  dsDescWriteTypeTag(this, v);
  SaveListJson(vertices, "vertices", v);
  SaveListJson(edges, "edges", v);
  SaveListJson(faces, "faces", v);
  SaveListJson(uvs, "uvs", v);
  v.Set("texture", dsJSON::MakeString(texture.CStr()));
}
