// scnSTREAM_NAME_MAP: the names of the object records of one scene-object
// stream, by 16-bit record index, collected while the stream is read and
// handed to the objects once every chunk is in.
#pragma once

#include <cstdint>

#include "common/ds/ds_hash_map.h"
#include "common/ds/ds_strid.h"
#include "engine/resources/desc/lifetime/ds_typed_object.h"

// A record index as a map key: negative indices hash by their sign-extended
// value like any other.
struct scnRECORD_INDEX {
  int16_t value;
  bool operator==(const scnRECORD_INDEX &o) const { return value == o.value; }
};

inline uint32_t dsHashKey(const scnRECORD_INDEX &key) {
  uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(key.value));
  uint32_t h = x ^ ((x ^ (x >> 8)) >> 12);
  return h ^ ((h ^ (h >> 3)) >> 4);
}

/*
  scnSTREAM_NAME_MAP: held in the typed reference table of one stream read
  and used on that read's thread only.
*/
class scnSTREAM_NAME_MAP final : public dsTYPED_OBJECT_OF<scnSTREAM_NAME_MAP> {
public:
  // An empty name (the empty id or an empty text) is ignored; a second name
  // for an index replaces the first.
  void Set(int16_t index, const dsSTRID &name);
  // The name of an index, the empty id when none was set.
  dsSTRID Get(int16_t index) const;
  int32_t Count() const { return names.Count(); }

  // Walked bucket by bucket, each chain from its head, by the stream reader.
  dsHASH_MAP<scnRECORD_INDEX, dsSTRID> names;
};
