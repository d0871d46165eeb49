// The scrambled value classes: hosts, member tables and registration.
#include "kvl_game/values/kvl_game_scrambled.h"

#include <cstring>

#include "kvl_game/binding/kvl_game_binding.h"

static_assert(sizeof(kvlSCRAMBLED_INT) == 16 && sizeof(kvlSCRAMBLED_FLOAT) == 16,
              "a scrambled host is its table pointer and one word");

namespace {

// Any fixed values do; the hook, the getter and the setter share them.
constexpr uint32_t kIntScramble = 0x5A3C96E1u;
constexpr uint8_t kFloatKey[4] = {0xA7, 0x1D, 0x6B, 0xC3};

constexpr uint32_t kValueHash = kvlNameHash("value");

int32_t GetInt(kvlSCRAMBLED_INT &host) { return host.Get(); }
void SetInt(kvlSCRAMBLED_INT &host, int32_t value) { host.Set(value); }
float GetFloat(kvlSCRAMBLED_FLOAT &host) { return host.Get(); }
void SetFloat(kvlSCRAMBLED_FLOAT &host, float value) { host.Set(value); }

struct INT_TABLE : kvlMEMBER_TABLE {
  int32_t value = -1;
  INT_TABLE() {
    AddVar(kValueHash, kvlGameGetter<GetInt>, kvlGameSetter<SetInt, int32_t>, kvlGAME_VAR_COMPUTED, SlotOffset(value));
  }
};
struct FLOAT_TABLE : kvlMEMBER_TABLE {
  int32_t value = -1;
  FLOAT_TABLE() {
    AddVar(kValueHash, kvlGameGetter<GetFloat>, kvlGameSetter<SetFloat, float>, kvlGAME_VAR_COMPUTED,
           SlotOffset(value));
  }
};

}  // namespace

uint32_t kvlSCRAMBLED_INT::Scramble(uint32_t bits) { return bits ^ kIntScramble; }
int32_t kvlSCRAMBLED_INT::Get() const { return int32_t(Scramble(word)); }
void kvlSCRAMBLED_INT::Set(int32_t value) { word = Scramble(uint32_t(value)); }

uint32_t kvlSCRAMBLED_FLOAT::Scramble(uint32_t bits) {
  uint8_t bytes[4];
  std::memcpy(bytes, &bits, 4);
  for (int i = 0; i < 4; ++i) bytes[i] ^= kFloatKey[i];
  std::memcpy(&bits, bytes, 4);
  return bits;
}
float kvlSCRAMBLED_FLOAT::Get() const {
  const uint32_t bits = Scramble(word);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}
void kvlSCRAMBLED_FLOAT::Set(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  word = Scramble(bits);
}

dsWEAK_PTR<kvlCLASS> &kvlSCRAMBLED_INT::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &kvlSCRAMBLED_FLOAT::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

void kvlGameScrambledIntBind(kvlCLASS &cls) { kvlGameBindClass<kvlSCRAMBLED_INT, INT_TABLE>(cls); }
void kvlGameScrambledFloatBind(kvlCLASS &cls) { kvlGameBindClass<kvlSCRAMBLED_FLOAT, FLOAT_TABLE>(cls); }

void kvlGameScrambledRegister(kvlSYSTEM *system) {
  system->AddClassLoadedCallback(kvlGAME_SCRAMBLED_INT_KEY, kvlGameScrambledIntBind);
  system->AddClassLoadedCallback(kvlGAME_SCRAMBLED_INT_NAME_KEY, kvlGameScrambledIntBind);
  system->AddClassLoadedCallback(kvlGAME_SCRAMBLED_FLOAT_KEY, kvlGameScrambledFloatBind);
  system->AddClassLoadedCallback(kvlGAME_SCRAMBLED_FLOAT_NAME_KEY, kvlGameScrambledFloatBind);
}

void kvlGameScrambledUnregister() {
  kvlGameUnbindClass(kvlGAME_SCRAMBLED_INT_KEY, kvlSCRAMBLED_INT::Class());
  kvlGameUnbindClass(kvlGAME_SCRAMBLED_INT_NAME_KEY, kvlSCRAMBLED_INT::Class());
  kvlGameUnbindClass(kvlGAME_SCRAMBLED_FLOAT_KEY, kvlSCRAMBLED_FLOAT::Class());
  kvlGameUnbindClass(kvlGAME_SCRAMBLED_FLOAT_NAME_KEY, kvlSCRAMBLED_FLOAT::Class());
}
