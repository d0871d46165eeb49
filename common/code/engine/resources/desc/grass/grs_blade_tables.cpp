// Positioned blade lists of grass records.
#include "engine/resources/desc/grass/grs_blade_tables.h"

#include "engine/resources/desc/convert/ds_desc_fields.h"

namespace {

bool Absent(const dsJSON &j) { return j.IsNull() || j.GetKind() == dsJSON_NULL; }

void ReadBladePs(grsPOSITIONED_BLADE &blade, const psVALUE &value) {
  psSECTION s;
  if (!value.GetSection(s)) return;
  psReadStrIdField(blade.source, s.Find("source"));
  psReadMatrixField(blade.matrix, s.Find("matrix"));
}

}  // namespace

void grsReadBladesPs(dsARRAY<grsPOSITIONED_BLADE> &list, const psVALUE &value) {
  psARRAY array;
  psSECTION section;
  if (value.GetKind() == psVALUE_KIND_ARRAY && value.GetArray(array)) {
    list.Resize(array.GetCount(), grsPOSITIONED_BLADE());
    for (int32_t i = 0; i < array.GetCount(); ++i) ReadBladePs(list[i], array.GetAt(i));
  } else if (value.GetSection(section)) {
    for (int32_t i = 0; i < section.GetCount(); ++i) {
      const psVALUE &child = section.RefValueAt(i);
      if (child.IsEmpty()) continue;
      ReadBladePs(list.Add(grsPOSITIONED_BLADE()), child);
    }
  }
}

void grsReadBladesJson(dsARRAY<grsPOSITIONED_BLADE> &list, const dsJSON &value) {
  if (Absent(value) || value.GetKind() != dsJSON_ARRAY) return;
  list.Resize(value.Size(), grsPOSITIONED_BLADE());
  for (int32_t i = 0; i < value.Size(); ++i) {
    dsJSON e = value.At(i);
    if (Absent(e)) continue;
    dsJSON source = e.Get("source");
    if (!Absent(source)) list[i].source = dsStrIdFromCStr(source.GetString().CStr());
    dsJsonToMatrix(e.Get("matrix"), list[i].matrix);
  }
}

void grsWriteBladesJson(const dsARRAY<grsPOSITIONED_BLADE> &list, dsJSON &out) {
  out = dsJSON::MakeArray();
  for (const grsPOSITIONED_BLADE &b : list) {
    dsJSON e = dsJSON::MakeObject();
    if (!b.source.IsEmpty()) e.Set("source", dsJSON::MakeString(b.source.CStr()));
    dsJSON m;
    dsJsonFromMatrix(b.matrix, m);
    e.Set("matrix", m);
    out.Append(e);
  }
}
