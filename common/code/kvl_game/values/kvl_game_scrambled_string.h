// ScrambledString: a script class holding one text whose plain form never
// sits in memory between reads, as a guard against memory scanners and
// tamper tools. Scripts read and write it through the native var `value`.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_object.h"

class kvlSYSTEM;

constexpr uint32_t kvlSCRAMBLED_STRING_CLASS_HASH = kvlNameHash("ScrambledString");
// The key script libraries already declare the class by, bound as well.
constexpr uint32_t kvlSCRAMBLED_STRING_LIBRARY_KEY = 0xca2be84cu;

/*
 * kvlSCRAMBLED_STRING: the native part; bytes holds the text XORed with a
 * key stream that depends on the position and on a per-object seed, so two
 * objects holding one text hold different bytes.
 */
class kvlSCRAMBLED_STRING : public kvlNATIVE_HOST {
public:
  kvlSCRAMBLED_STRING();
  void Set(const char *text, int32_t length);
  dsSTRING Get() const;
  const dsARRAY<char> &Stored() const { return bytes; }

private:
  // Scrambling is its own inverse.
  void Apply(char *data, int32_t length) const;
  dsARRAY<char> bytes;  // may hold zero bytes
  uint32_t seed;
};

void kvlScrambledStringRegister(kvlSYSTEM &system);
void kvlScrambledStringUnregister();
