// Vector3d and Transform3d to and from JSON.
#include "kvl_game/call/kvl_game_json_math.h"

#include "common/m3d/m3d_matrix.h"
#include "kvl_game/call/kvl_game_json_call.h"
#include "kvl_game/values/kvl_game_quat_xform.h"
#include "kvl_game/values/kvl_game_vectors.h"

namespace {

constexpr int32_t kMatrixFloats = 16;

bool IsNumber(const dsJSON &v) { return v.GetKind() == dsJSON_INT || v.GetKind() == dsJSON_FLOAT; }

template <class HOST>
HOST *HostOf(const kvlVAL &value) {
  return value.GetTag() == kvlVAL_OBJECT ? kvlGetNative<HOST>(value.GetObjRef()) : nullptr;
}

bool Vector3ToJson(dsJSON &out, const kvlVAL &value) {
  const kvlVECTOR_3D *v = HostOf<kvlVECTOR_3D>(value);
  if (!v) return false;
  out = dsJSON::MakeArray();
  for (float f : {v->x, v->y, v->z}) out.Append(dsJSON::MakeFloat(f));
  return true;
}

bool Vector3FromJson(const dsJSON &json, kvlVAL &object) {
  kvlVECTOR_3D *v = HostOf<kvlVECTOR_3D>(object);
  if (!v) return false;
  if (json.IsNull() || json.GetKind() == dsJSON_NULL) return true;  // left as made
  if (json.GetKind() != dsJSON_ARRAY || json.Size() < 3) return false;
  float xyz[3];
  for (int32_t i = 0; i < 3; ++i) {
    const dsJSON item = json.At(i);
    if (!IsNumber(item)) return false;
    xyz[i] = item.GetFloat();
  }
  v->x = xyz[0];
  v->y = xyz[1];
  v->z = xyz[2];
  return true;
}

bool TransformToJson(dsJSON &out, const kvlVAL &value) {
  const kvlTRANSFORM *t = HostOf<kvlTRANSFORM>(value);
  if (!t) return false;
  const m3dMATRIX m = t->GetMatrix();
  out = dsJSON::MakeArray();
  for (int32_t i = 0; i < kMatrixFloats; ++i) out.Append(dsJSON::MakeFloat(m.Data()[i]));
  return true;
}

// The numbers fill a zeroed matrix in order. More than sixteen cannot be a
// transform, so such an array is refused rather than cut or written past
// the matrix.
bool TransformFromJson(const dsJSON &json, kvlVAL &object) {
  kvlTRANSFORM *t = HostOf<kvlTRANSFORM>(object);
  if (!t) return false;
  m3dMATRIX m{};
  if (!json.IsNull() && json.GetKind() != dsJSON_NULL) {
    if (json.GetKind() != dsJSON_ARRAY || json.Size() > kMatrixFloats) return false;
    for (int32_t i = 0; i < json.Size(); ++i) {
      const dsJSON item = json.At(i);
      if (!IsNumber(item)) return false;
      m.Data()[i] = item.GetFloat();
    }
  }
  t->SetMatrix(m);
  return true;
}

}  // namespace

void kvlGameJsonMathConvertersRegister() {
  kvlJsonConverterRegister(kvlVECTOR_3D::CLASS_HASH, Vector3ToJson, Vector3FromJson);
  kvlJsonConverterRegister(kvlTRANSFORM::CLASS_HASH, TransformToJson, TransformFromJson);
}
