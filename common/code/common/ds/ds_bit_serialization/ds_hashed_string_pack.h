// The hashed string field: a name sent as its 32-bit hash, optionally followed
// by a debug text, as the network session layer and the game stream protocol
// carry names. Writers leave the debug text off; readers accept both forms.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"

/*
 * dsHASHED_STRING: a name held only as its kvlNameHash.
 */
class dsHASHED_STRING {
public:
  constexpr dsHASHED_STRING() : hash(0) {}
  constexpr explicit dsHASHED_STRING(uint32_t value) : hash(value) {}
  static constexpr dsHASHED_STRING FromName(const char *name) { return dsHASHED_STRING(kvlNameHash(name)); }

  constexpr uint32_t Value() const { return hash; }
  constexpr bool operator==(const dsHASHED_STRING &other) const { return hash == other.hash; }

private:
  uint32_t hash;
};

// On the wire: "use_dbg_strings" (1 bit), the caller's label, "hash" (32 bits),
// and with the debug switch on "len" (8 bits) and "str" (8 x len bits).
bool netGalvorPack(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const dsHASHED_STRING &value);
bool netGalvorUnpack(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, dsHASHED_STRING &out);

// Arrays: the element count as 16 raw bits under "size", then each element
// under the array's own label. An array longer than the count field holds is
// refused rather than sent with a cut-down count.
bool netGalvorPack(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const dsARRAY<dsHASHED_STRING> &values);
bool netGalvorUnpack(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, dsARRAY<dsHASHED_STRING> &out);

// The process-wide debug-text switch of writers; off, and nothing in the game
// turns it on. Tests use it to produce the other form readers must accept.
void netGalvorSetUseDebugStrings(bool on);
bool netGalvorUseDebugStrings();
