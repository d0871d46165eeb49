// The light-zone description, prop and registration.
#include "qdm_game/props/qdm_light_zones.h"

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "qdm_game/props/qdm_prop_library.h"

static gsLIGHT_ZONES_PROP *g_lightZonesProp = nullptr;

bool gsLIGHT_ZONES_DESC::IsKindOf(const char *name) const {
  return name && (std::strcmp(name, "light_zones") == 0 || std::strcmp(name, "iactor") == 0 ||
                  std::strcmp(name, "object") == 0);
}

void gsLIGHT_ZONES_DESC::LoadPs(const psSECTION &section) {
  // The actor part of the description (brand properties, script class)
  // belongs to the actor base, which reads the same section.
  dsDESC::LoadPs(section);
  const int32_t count = section.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    // Only real arrays: a single value would read as a one-entry array.
    const psVALUE &value = section.RefValueAt(i);
    psARRAY names;
    if (value.GetKind() != psVALUE_KIND_ARRAY || !value.GetArray(names)) continue;
    const dsSTRING zoneName(section.GetKeyAt(i).CStr());
    gsLIGHT_ZONE *zone = zones.FindValue(zoneName);
    if (!zone) zone = &zones.FindOrInsertNode(zoneName, gsLIGHT_ZONE()).pos.Value();
    const int32_t n = names.GetCount();
    zone->objects.Resize(n);
    for (int32_t k = 0; k < n; ++k) zone->objects[k] = names.GetString(k, "");
  }
}

const gsLIGHT_ZONE *gsLIGHT_ZONES_DESC::FindZone(const char *name) const {
  if (!name || zones.Count() == 0) return nullptr;
  return zones.FindValue(dsSTRING(name));
}

gsLIGHT_ZONES_PROP::gsLIGHT_ZONES_PROP() { g_lightZonesProp = this; }

gsLIGHT_ZONES_PROP::~gsLIGHT_ZONES_PROP() {
  // Only the prop that is registered clears the pointer: an older one going
  // after a newer was made must not leave the newer unreachable.
  if (g_lightZonesProp == this) g_lightZonesProp = nullptr;
}

gsLIGHT_ZONES_PROP *gsGetLightZonesProp() { return g_lightZonesProp; }

bool gsLIGHT_ZONES::Register() {
  propGetDescLibrary()->RegisterClassOf<gsLIGHT_ZONES_DESC>("light_zones", "iactor");
  return true;
}
