// kvlGameValueToJson.
#include "kvl_game/binding/kvl_game_json_convert.h"

#include "kvl_game/binding/kvl_game_binding.h"

namespace {

constexpr uint32_t kJsonClasses[] = {kvlGameKey("Json", 0xf396dbdcu), kvlGameKey("JsonArray", 0xacaf6b1bu),
                                     kvlGameKey("JsonObj", 0xa6a786cbu)};

}  // namespace

bool kvlGameIsJsonClass(const kvlCLASS *cls) {
  for (uint32_t hash : kJsonClasses)
    for (const kvlCLASS *c = cls; c; c = c->GetParent())
      if (c->GetNameHash() == hash) return true;
  return false;
}

bool kvlGameValueToJson(const kvlVAL &value, dsJSON &out) {
  switch (value.GetTag()) {
    case kvlVAL_INT: out = dsJSON::MakeInt(value.GetInt()); return true;
    case kvlVAL_BOOL: out = dsJSON::MakeBool(value.GetBool()); return true;
    case kvlVAL_FLOAT: out = dsJSON::MakeFloat(value.GetFloat()); return true;
    case kvlVAL_STRING: out = dsJSON::MakeString(value.GetString().CStr()); return true;
    case kvlVAL_OBJECT: {
      const kvlOBJ_REF ref = value.GetObjRef();  // held for the step
      if (ref.IsDead()) return false;
      if (!kvlGameIsJsonClass(ref->GetClass())) {
        kvlGAME_FAIL("Unsupported kvl class for Json construction : %s", ref->GetClass()->GetName());
        return false;
      }
      const kvlGAME_JSON_HOST *host = kvlGetNative<kvlGAME_JSON_HOST>(ref);
      if (!host) return false;
      out = host->json;
      return true;
    }
    default:
      kvlGAME_FAIL("Unsupported kvl type for Json construction: %s", kvlValTagName(value.GetTag()));
      return false;
  }
}
