// Compact vector readers.
#include "kvl_game/values/kvl_game_vector_readers.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "kvl_game/desc/kvl_game_desc_object.h"

namespace {

const char *const kAxes[3] = {"x", "y", "z"};

int32_t Leading(int32_t count, int32_t axes) { return count < axes ? count : axes; }

// A library that declares no description class of the vector's name (game
// data may carry one) leaves the field to the script class itself: a
// description bound to that class, as a section naming it would make.
apREF_PTR<dsDESC> MakeBound(const char *className, const psSECTION *fields, const dsJSON *json) {
  apREF_PTR<gsDESC_OBJECT> d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  d->className = className;
  d->bound = d->FindClass(className, true);
  if (d->bound && fields) d->ReadMembersPs(*fields);
  if (d->bound && json) d->LoadJson(*json);
  if (d->bound) return apREF_PTR<dsDESC>(d.Get());
  apLOG(apLOG_LEVEL_ERROR, "kvl/errors", "A compact %s value can't be read: the description class is unknown",
        className);
  return apREF_PTR<dsDESC>();
}

// A new description of the class from its defaults and the given fields.
apREF_PTR<dsDESC> MakeDefault(resDESC_LIBRARY *library, const char *className, const psSECTION &fields) {
  if (library && library->FindClassOrBrand(className)) return library->ReadDescFromPs(fields, className, nullptr);
  return MakeBound(className, &fields, nullptr);
}

}  // namespace

apREF_PTR<dsDESC> kvlGameVectorDescFromPs(resDESC_LIBRARY *library, const char *className, int32_t axes,
                                          const psVALUE &value, dsDESC *current) {
  if (value.GetKind() != psVALUE_KIND_ARRAY) return apREF_PTR<dsDESC>();
  psARRAY array;
  value.GetArray(array);
  if (array.GetCount() == 0) return apREF_PTR<dsDESC>(current);
  psSECTION fields;
  fields.Create();
  for (int32_t i = 0; i < Leading(array.GetCount(), axes); ++i) fields.SetKeyValue(kAxes[i], array.GetAt(i));
  return MakeDefault(library, className, fields);
}

apREF_PTR<dsDESC> kvlGameVectorDescFromJson(resDESC_LIBRARY *library, const char *className, int32_t axes,
                                            const dsJSON &value, dsDESC *current) {
  if (value.IsNull() || value.GetKind() != dsJSON_ARRAY) return apREF_PTR<dsDESC>();
  if (value.Size() == 0) return apREF_PTR<dsDESC>(current);
  dsJSON fields = dsJSON::MakeObject();
  for (int32_t i = 0; i < Leading(value.Size(), axes); ++i) fields.Set(kAxes[i], value.At(i));
  if (!library || !library->FindClassOrBrand(className)) return MakeBound(className, nullptr, &fields);
  psSECTION none;
  none.Create();
  apREF_PTR<dsDESC> made = library->ReadDescFromPs(none, className, nullptr);
  if (made) made->LoadJson(fields);
  return made;
}

apREF_PTR<dsDESC> kvlGameVector3DescFromPs(const psVALUE &value, dsDESC *current) {
  return kvlGameVectorDescFromPs(resGetKvoDescLibrary(), "Vector3d", 3, value, current);
}
apREF_PTR<dsDESC> kvlGameVector2DescFromPs(const psVALUE &value, dsDESC *current) {
  return kvlGameVectorDescFromPs(resGetKvoDescLibrary(), "Vector2d", 2, value, current);
}
apREF_PTR<dsDESC> kvlGameVector3DescFromJson(const dsJSON &value, dsDESC *current) {
  return kvlGameVectorDescFromJson(resGetKvoDescLibrary(), "Vector3d", 3, value, current);
}
apREF_PTR<dsDESC> kvlGameVector2DescFromJson(const dsJSON &value, dsDESC *current) {
  return kvlGameVectorDescFromJson(resGetKvoDescLibrary(), "Vector2d", 2, value, current);
}
