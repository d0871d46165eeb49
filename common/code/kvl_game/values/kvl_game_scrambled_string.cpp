// The scrambled text class.
#include "kvl_game/values/kvl_game_scrambled_string.h"

#include <cstdint>

#include "kvl/runtime/kvl_error.h"
#include "kvl_game/startup/kvl_game_bind_util.h"

namespace {

dsWEAK_PTR<kvlCLASS> g_class;
uint32_t g_nextSeed = 0x9E3779B9u;

bool GetValue(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *out) {
  kvlSCRAMBLED_STRING *s = kvlGetNative<kvlSCRAMBLED_STRING>(object);
  if (!s) return kvlReportNullHost(context, object);
  out->SetString(s->Get());
  return false;
}

bool SetValue(kvlCONTEXT *context, kvlOBJECT *object, int32_t, kvlVAL *value) {
  kvlSCRAMBLED_STRING *s = kvlGetNative<kvlSCRAMBLED_STRING>(object);
  if (!s) return kvlReportNullHost(context, object);
  if (value->GetTag() != kvlVAL_STRING) return kvlReportRuntimeError("ScrambledString.value takes a string");
  s->Set(value->GetString().CStr(), value->GetString().Length());
  return false;
}

}  // namespace

kvlSCRAMBLED_STRING::kvlSCRAMBLED_STRING() {
  // A different seed per object; main thread only, like every script object.
  g_nextSeed = g_nextSeed * 1664525u + 1013904223u;
  seed = g_nextSeed | 1u;
}

void kvlSCRAMBLED_STRING::Apply(char *data, int32_t length) const {
  uint32_t x = seed;
  for (int32_t i = 0; i < length; ++i) {
    // xorshift32: a fresh key byte per position.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // A zero key byte would leave that character in the clear (a one-letter
    // text whole): such positions use a fixed non-zero byte instead.
    const uint8_t key = uint8_t(x) ? uint8_t(x) : uint8_t(0xA5);
    data[i] = char(uint8_t(data[i]) ^ key);
  }
}

void kvlSCRAMBLED_STRING::Set(const char *text, int32_t length) {
  bytes.Resize(length);
  for (int32_t i = 0; i < length; ++i) bytes[i] = text[i];
  Apply(bytes.Begin(), length);
}

dsSTRING kvlSCRAMBLED_STRING::Get() const {
  dsARRAY<char> plain(bytes);
  Apply(plain.Begin(), plain.Length());
  return dsSTRING(plain.Begin(), plain.Length());
}

void kvlScrambledStringRegister(kvlSYSTEM &system) {
  for (uint32_t key : {kvlSCRAMBLED_STRING_CLASS_HASH, kvlSCRAMBLED_STRING_LIBRARY_KEY})
    system.AddClassLoadedCallback(key, [](kvlCLASS &cls) {
      kvlGameInstallHost<kvlSCRAMBLED_STRING>(cls, g_class);
      cls.BindVar(kvlNameHash("value"), &GetValue, &SetValue, 1, nullptr);
    });
}

void kvlScrambledStringUnregister() {
  kvlGameForgetClass(kvlSCRAMBLED_STRING_LIBRARY_KEY, g_class);
  kvlGameForgetClass(kvlSCRAMBLED_STRING_CLASS_HASH, g_class);
}
