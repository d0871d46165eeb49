// Game material of a collision hit. Part indices and material ids come from
// level data, so both are checked against their tables before use.
#include "gs/scene/cdt_game_material.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/services/ap_mtl_manager.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_user_props.h"
#include "gs/scene/cdt_info.h"
#include "gs/scene/scn_obj_geometry.h"

namespace {

// The material id of the shading record of table part index, -1 when the
// index leaves the part table.
int32_t PartMaterialId(const scnOBJ &obj, int32_t index) {
  if (!obj.parts || index < 0 || index >= obj.partTableCount) {
    apLOG(apLOG_LEVEL_ERROR, "scene", "Game material: part %d of a scene object outside its table of %d", index, obj.partTableCount);
    return -1;
  }
  if (obj.instParts && obj.instParts[index].materialOverride) return *obj.instParts[index].materialOverride;
  return obj.parts[index].materialId;
}

}  // namespace

dsSTRID &cdtGetGameMaterialName(dsSTRID &out, const cdtINFO &hit) {
  out = dsSTRID();
  const scnOBJ *obj = hit.GetSceneObj();
  if (!obj) return out;

  dsUSER_PROPS props(dsSTRING_REF(obj->userProps ? obj->userProps : ""));
  for (const char *key : {"game_material", "end_effect_type"}) {
    if (props.FindKey(key, false)) {
      dsSTRING type;
      props.GetValue("type", type);
      out = dsStrIdFromRef(type);
      return out;
    }
  }

  return cdtGetPartMaterialName(out, hit);
}

dsSTRID &cdtGetPartMaterialName(dsSTRID &out, const cdtINFO &hit) {
  out = dsSTRID();
  const scnOBJ *obj = hit.GetSceneObj();
  if (!obj) return out;
  if ((hit.GetHitCode() & 0xFF) == 0 || hit.GetFaceIndex() == -1 || !(hit.GetFlags() & cdtINFO_PART_MATERIAL)) return out;
  const int32_t firstPart = obj->geom ? obj->geom->firstPart : 0;
  const int32_t materialId = PartMaterialId(*obj, firstPart + int32_t(hit.GetMaterial()));
  if (materialId == -1) return out;
  const mtlENTRY *entry = mtlMTL_MNG::Get().GetEntry(materialId);
  if (!entry) {
    apLOG(apLOG_LEVEL_ERROR, "scene", "Game material: material %d is not in the material manager (%d entries)", materialId & 0xFFFFFF,
                 mtlMTL_MNG::Get().EntryCount());
    return out;
  }
  out = entry->material;
  return out;
}
