// ScrambledInt and ScrambledFloat: one number each, kept in memory only in a
// scrambled form so that a memory scan for the plain value finds nothing.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
class kvlSYSTEM;

// The binding keys of the two classes: the keys script libraries already
// declare them by, and the hashes of the names scripts write.
constexpr uint32_t kvlGAME_SCRAMBLED_INT_KEY = 0xd990b02du;
constexpr uint32_t kvlGAME_SCRAMBLED_FLOAT_KEY = 0x11613656u;
constexpr uint32_t kvlGAME_SCRAMBLED_INT_NAME_KEY = kvlNameHash("ScrambledInt");
constexpr uint32_t kvlGAME_SCRAMBLED_FLOAT_NAME_KEY = kvlNameHash("ScrambledFloat");

/*
  kvlSCRAMBLED_INT: the value XORed with a constant of the program. The XOR is
  its own inverse, so reading and writing use the same step; every bit
  pattern goes through unchanged.
*/
class kvlSCRAMBLED_INT : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlGAME_SCRAMBLED_INT_KEY;
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlSCRAMBLED_INT>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  int32_t Get() const;
  void Set(int32_t value);
  uint32_t Stored() const { return word; }

private:
  uint32_t word = Scramble(0);
  static uint32_t Scramble(uint32_t bits);
};

/*
  kvlSCRAMBLED_FLOAT: each byte of the float's bit pattern XORed with the key
  byte of its position; NaNs and infinities round-trip bit for bit.
*/
class kvlSCRAMBLED_FLOAT : public kvlNATIVE_HOST {
public:
  static constexpr uint32_t CLASS_HASH = kvlGAME_SCRAMBLED_FLOAT_KEY;
  static constexpr const char *TYPE_NAME = "kvlOBJ<kvlSCRAMBLED_FLOAT>";
  static dsWEAK_PTR<kvlCLASS> &Class();

  float Get() const;
  void Set(float value);
  uint32_t Stored() const { return word; }

private:
  uint32_t word = Scramble(0);
  static uint32_t Scramble(uint32_t bits);
};

// The class binders (hooks, member table), for a class of any name.
void kvlGameScrambledIntBind(kvlCLASS &cls);
void kvlGameScrambledFloatBind(kvlCLASS &cls);

// Registers both binders (ScrambledInt first) under both their keys.
void kvlGameScrambledRegister(kvlSYSTEM *system);
void kvlGameScrambledUnregister();
