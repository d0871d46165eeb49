// The light-zone prop: a level's one actor of the "light_zones" class, whose
// description names zones of objects that the lighting code switches on and
// off by name. Here: the description's zone table (reading and lookup), the
// prop object's life and the class's registration.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_desc.h"

class psSECTION;

// One zone: the names of the objects it covers.
struct gsLIGHT_ZONE {
  dsARRAY<dsSTRING> objects;
};

/*
 * gsLIGHT_ZONES_DESC
 *
 * The "light_zones" description: every member of its section that holds an
 * array is a zone, named by the member, listing object names. Reading again
 * replaces a zone's list (a shorter one shrinks it); zones that a later read
 * does not name are kept.
 */
class gsLIGHT_ZONES_DESC : public dsDESC {
public:
  const char *GetTypeName() const override { return "light_zones"; }
  bool IsKindOf(const char *name) const override;
  void LoadPs(const psSECTION &section) override;

  // Reading
  // The zone of that name, or null (also for an empty table).
  const gsLIGHT_ZONE *FindZone(const char *name) const;
  int32_t ZoneCount() const { return zones.Count(); }

private:
  dsHASH_MAP<dsSTRING, gsLIGHT_ZONE> zones;
};

/*
 * gsLIGHT_ZONES_PROP
 *
 * The prop itself. One per process at a time: the newest one is reachable
 * through gsGetLightZonesProp until it is destroyed. The fields belong to
 * the lighting code that switches the zones.
 */
class gsLIGHT_ZONES_PROP {
public:
  gsLIGHT_ZONES_PROP();
  ~gsLIGHT_ZONES_PROP();
  gsLIGHT_ZONES_PROP(const gsLIGHT_ZONES_PROP &) = delete;
  gsLIGHT_ZONES_PROP &operator=(const gsLIGHT_ZONES_PROP &) = delete;

  uint64_t state[2] = {0, 0};
  dsSTRING activeZone;
  int32_t pending = 0;
  dsARRAY<dsSTRING> entries;
};

gsLIGHT_ZONES_PROP *gsGetLightZonesProp();

namespace gsLIGHT_ZONES {
// Registers "light_zones" (parent "iactor") in the ".prop" library; a
// second registration is refused by the library. Always true.
bool Register();
}  // namespace gsLIGHT_ZONES
