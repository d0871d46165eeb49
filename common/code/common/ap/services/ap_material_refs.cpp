// Stream forms and variant refresh of material layer references.
#include "common/ap/services/ap_material_refs.h"

#include "common/ap/streams/ap_stream.h"
#include "common/ds/ds_strid_stream.h"
#include "common/ap/log/ap_log.h"

bool mtlWriteLayerRef(int32_t reference, apSTREAM &stream) {
  if (reference == -1) return true;
  const mtlENTRY *e = mtlMTL_MNG::Get().GetEntry(reference);
  if (!e) {
    apLOG(apLOG_LEVEL_ERROR, "engine/materials", "Material reference %d names no entry", reference);
    for (int i = 0; i < 4; ++i) dsWriteCStr(stream, "");
    return false;
  }
  dsWriteCStr(stream, e->material.CStr());
  dsWriteCStr(stream, e->variant.CStr());
  dsWriteCStr(stream, e->third.CStr());
  dsWriteCStr(stream, e->fourth.CStr());
  return !stream.HasError();
}

bool mtlReadLayerRef(int32_t &reference, apSTREAM &stream) {
  if (reference == -1) return true;
  const dsSTRID material = dsReadStrId(stream);
  const dsSTRID variant = dsReadStrId(stream);
  const dsSTRID third = dsReadStrId(stream);
  const dsSTRID fourth = dsReadStrId(stream);
  if (stream.HasError()) {
    apLOG(apLOG_LEVEL_ERROR, "engine/materials", "Material reference texts are cut short");
    reference = -1;
    return false;
  }
  reference = mtlMTL_MNG::Get().FindOrAddByName(material.CStr(), variant.CStr(), third.CStr(), fourth.CStr());
  return true;
}

bool mtlWriteMaterialRefs(const mtlMATERIAL_REFS &m, apSTREAM &stream) {
  bool ok = mtlWriteLayerRef(m.mainRef, stream);
  for (int32_t ref : m.layerRefs) ok = mtlWriteLayerRef(ref, stream) && ok;
  return ok;
}

bool mtlReadMaterialRefs(mtlMATERIAL_REFS &m, apSTREAM &stream) {
  if (!mtlReadLayerRef(m.mainRef, stream)) return false;
  for (int32_t &ref : m.layerRefs)
    if (!mtlReadLayerRef(ref, stream)) return false;
  return true;
}

void mtlRefreshLayerRefs(mtlMATERIAL_REFS &m, uint32_t hash, const char *variant, const char *fourth) {
  mtlMTL_MNG &mng = mtlMTL_MNG::Get();
  auto resolve = [&](int32_t &ref) {
    const mtlENTRY *e = mng.GetEntry(ref);
    if (!e) return;
    ref = mng.FindOrAdd(e->material.CStr(), variant, e->third.CStr(), hash, fourth);
  };
  resolve(m.mainRef);
  for (int32_t &ref : m.layerRefs) {
    if (ref == -1) break;
    resolve(ref);
  }
  for (int32_t i = 0; i < 4 && m.layerRefs[i] != -1; ++i) {
    const mtlENTRY *e = mng.GetEntry(m.layerRefs[i]);
    const mtlPARAM_RECORD *record = e ? mng.GetParamRecord(e->paramIndex) : nullptr;
    if (record) mtlFillLayerBlock(m.layers[i], *record);
  }
}
