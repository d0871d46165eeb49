// Bit operations and the string CRC-32 for scripts.
#include "kvl_game/values/kvl_game_int_functions.h"

#include "kvl_game/binding/kvl_game_binding.h"

int32_t kvlGameBitAnd(int32_t a, int32_t b) { return a & b; }
int32_t kvlGameBitOr(int32_t a, int32_t b) { return a | b; }
int32_t kvlGameBitXor(int32_t a, int32_t b) { return a ^ b; }
int32_t kvlGameBitShiftLeft(int32_t a, int32_t count) { return int32_t(uint32_t(a) << (count & 31)); }
int32_t kvlGameBitShiftRight(int32_t a, int32_t count) { return a >> (count & 31); }
int32_t kvlGameBitNot(int32_t a) { return ~a; }

int32_t kvlGameStringCrc32(const dsSTRING &text, int32_t seed) {
  return int32_t(apLogCrc32(uint32_t(seed), text.CStr(), size_t(text.Length())));
}

void kvlGameIntFunctionsRegister(kvlSYSTEM *system) {
  kvlGameRegisterGlobal<kvlGameBitAnd>(system, kvlNameHash("BitAnd"));
  kvlGameRegisterGlobal<kvlGameBitOr>(system, kvlNameHash("BitOr"));
  kvlGameRegisterGlobal<kvlGameBitXor>(system, kvlNameHash("BitXor"));
  kvlGameRegisterGlobal<kvlGameBitShiftLeft>(system, kvlNameHash("BitShiftLeft"));
  kvlGameRegisterGlobal<kvlGameBitShiftRight>(system, kvlNameHash("BitShiftRight"));
  kvlGameRegisterGlobal<kvlGameBitNot>(system, kvlNameHash("BitNot"));
  // Published key; "StringCrc32" itself hashes elsewhere.
  constexpr uint32_t kStringCrc32Key = 0xd7ca23e5u;
  kvlGameRegisterGlobal<kvlGameStringCrc32>(system, kStringCrc32Key);
}
