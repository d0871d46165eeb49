// The records of the material cache database, as the material manager saves
// them: fixed sequences of 4-byte numbers, bytes and texture references.
// A texture travels as a presence byte and, when present, its name (u32
// length and bytes); reading looks the name up in the texture manager. What
// each field means is the material manager's; the records only carry them.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;

enum resMTL_RECORD_KIND : int32_t {
  resMTL_RECORD_PARAMS = 0,    // the material parameters the database stores
  resMTL_RECORD_PAIR,
  resMTL_RECORD_FIVE_TWO_TEXTURES,
  resMTL_RECORD_TWO_ONE_TEXTURE,
  resMTL_RECORD_ONE_AND_FOUR,
  resMTL_RECORD_BYTE_AND_FIVE,
  resMTL_RECORD_FLAGS,         // written only
  resMTL_RECORD_KIND_COUNT
};

struct resMTL_TEXTURE_REF {
  dsSTRING name;             // empty: no texture
  void *texture = nullptr;   // the texture manager's handle, when it has one
};

// One record's values in field order, by field type.
struct resMTL_RECORD {
  dsARRAY<uint32_t> numbers;
  dsARRAY<uint8_t> bytes;
  dsARRAY<resMTL_TEXTURE_REF> textures;
};

// The field layout of a kind: 'u' a 4-byte number, 'b' a byte, 't' a texture.
const char *resMtlRecordLayout(resMTL_RECORD_KIND kind);
// A record sized for its kind, every value zero and no texture set.
resMTL_RECORD resMtlMakeRecord(resMTL_RECORD_KIND kind);
// False for a record whose value counts do not fit its kind.
bool resMtlWriteRecord(resMTL_RECORD_KIND kind, const resMTL_RECORD &record, apSTREAM &stream);
// False (record unchanged) for a stream that ends early, a presence byte
// other than 0 or 1, or a name that does not fit the bytes left; the flags
// block is never read.
bool resMtlReadRecord(resMTL_RECORD_KIND kind, resMTL_RECORD &record, apSTREAM &stream);
