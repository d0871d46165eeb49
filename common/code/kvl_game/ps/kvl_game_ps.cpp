// PsSection and PsArray: hosts, the value conversion of their stores, member
// tables and registration.
#include "kvl_game/ps/kvl_game_ps.h"

#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_type_info.h"
#include "common/ap/ps/ps_value.h"
#include "kvl_game/binding/kvl_game_binding.h"

namespace {

using PSARR = kvlOBJ<kvlPS_ARRAY>;
using PSSEC = kvlOBJ<kvlPS_SECTION>;

// The script value as a property-sheet value; false (after the refusal is
// reported with `what`, the member's name) for an object of another class.
bool ToPs(const kvlVAL &value, psVALUE &out, const char *what) {
  switch (value.GetTag()) {
    case kvlVAL_INT: out.SetAs<int32_t>(value.GetInt()); return true;
    case kvlVAL_BOOL: out.SetAs<bool>(value.GetBool()); return true;
    case kvlVAL_FLOAT: out.SetAs<float>(value.GetFloat()); return true;
    case kvlVAL_STRING: out.SetAs<dsSTRING>(value.GetString()); return true;
    case kvlVAL_OBJECT: break;
    default: return true;  // invalid values and type references store an empty value
  }
  const kvlOBJ_REF ref = value.GetObjRef();
  if (ref.IsDead() || !kvlObjRefNativePart(ref)) {
    if (const psTYPE_INFO *null = psGetKindType(psKIND_NULL)) out = psVALUE(null);
    return true;
  }
  const kvlCLASS *cls = ref->GetClass();
  if (cls == kvlPS_SECTION::Class().Get()) {
    out = psVALUE::FromSection(kvlGetNative<kvlPS_SECTION>(ref)->section);
    return true;
  }
  if (cls == kvlPS_ARRAY::Class().Get()) {
    out = psVALUE::FromArray(kvlGetNative<kvlPS_ARRAY>(ref)->array);
    return true;
  }
  kvlGAME_FAIL("Value of unsupported type '%s' passed to %s", cls->GetName(), what);
  return false;
}

PSARR WrapArray(const psARRAY &array) {
  PSARR out = kvlMakeObj<kvlPS_ARRAY>();
  if (kvlPS_ARRAY *host = out.Host()) host->array = array;
  return out;
}
PSSEC WrapSection(const psSECTION &section) {
  PSSEC out = kvlMakeObj<kvlPS_SECTION>();
  if (kvlPS_SECTION *host = out.Host()) host->section = section;
  return out;
}
bool InRange(const psARRAY &a, int32_t index) { return index >= 0 && index < a.GetCount(); }

// PsArray members
void ACreateEmpty(kvlPS_ARRAY &h) {
  h.array.Release();
  h.array.Create();
}
void ASet(kvlPS_ARRAY &h, int32_t index, kvlVAL value) { h.Set(index, value); }
void AAdd(kvlPS_ARRAY &h, kvlVAL value) { h.Add(value); }
int32_t ALength(kvlPS_ARRAY &h) { return h.array.GetCount(); }
int32_t AGetInt(kvlPS_ARRAY &h, int32_t i) { return InRange(h.array, i) ? h.array.GetInt(i, 0) : 0; }
bool AGetBool(kvlPS_ARRAY &h, int32_t i) { return InRange(h.array, i) && h.array.GetBool(i, false); }
float AGetFloat(kvlPS_ARRAY &h, int32_t i) { return InRange(h.array, i) ? h.array.GetFloat(i, 0.0f) : 0.0f; }
dsSTRING AGetString(kvlPS_ARRAY &h, int32_t i) { return InRange(h.array, i) ? h.array.GetString(i, "") : dsSTRING(); }
PSARR AGetArray(kvlPS_ARRAY &h, int32_t i) { return WrapArray(InRange(h.array, i) ? h.array.GetArray(i) : psARRAY()); }
PSSEC AGetSection(kvlPS_ARRAY &h, int32_t i) {
  return WrapSection(InRange(h.array, i) ? h.array.GetSection(i) : psSECTION());
}

// PsSection members
dsSTRING SToText(kvlPS_SECTION &h) {
  dsSTRING text;
  if (!h.section.IsNull()) h.section.ToText(text, false);
  return text;
}
dsSTRING SToTextCompact(kvlPS_SECTION &h) {
  dsSTRING text;
  if (!h.section.IsNull()) h.section.ToText(text, true);
  return text;
}
void SSet(kvlPS_SECTION &h, dsSTRING path, kvlVAL value) { h.Set(path.CStr(), value); }
int32_t SGetInt(kvlPS_SECTION &h, dsSTRING path) { return h.section.IsNull() ? 0 : h.section.GetInt(path.CStr(), 0); }
dsSTRING SGetString(kvlPS_SECTION &h, dsSTRING path) {
  dsSTRING out;
  if (!h.section.IsNull()) h.section.ReadString(path.CStr(), out);
  return out;
}
float SGetFloat(kvlPS_SECTION &h, dsSTRING path) {
  return h.section.IsNull() ? 0.0f : h.section.GetFloat(path.CStr(), 0.0f);
}
bool SGetBool(kvlPS_SECTION &h, dsSTRING path) { return !h.section.IsNull() && h.section.GetBool(path.CStr(), false); }
PSARR SGetArray(kvlPS_SECTION &h, dsSTRING path) {
  return WrapArray(h.section.IsNull() ? psARRAY() : h.section.GetArray(path.CStr()));
}
PSSEC SGetSection(kvlPS_SECTION &h, dsSTRING path) {
  if (path.IsEmpty()) return WrapSection(h.section);
  return WrapSection(h.section.IsNull() ? psSECTION() : h.section.GetSection(path.CStr()));
}
bool SHasValueAt(kvlPS_SECTION &h, dsSTRING path) { return !h.section.IsNull() && h.section.Has(path.CStr()); }
int32_t SChildCount(kvlPS_SECTION &h) { return h.section.IsNull() ? 0 : h.section.GetCount(); }
dsSTRING SGetKeyAt(kvlPS_SECTION &h, int32_t index) {
  if (h.section.IsNull() || index < 0 || index >= h.section.GetCount()) return dsSTRING();
  return dsSTRING(h.section.GetKeyAt(index).CStr());
}

// Global LoadPsFile: a new PsSection holding the file's root section; a
// file that cannot be read or parsed (the loader logs why) gives an object
// holding a null section, which reads as empty.
PSSEC LoadPsFile(dsSTRING path) {
  psSECTION loaded;
  if (psLOADER *loader = psGetLoader()) loaded = loader->LoadFile(path.CStr(), "", "");
  return WrapSection(loaded);
}

#define kvlGAME_FN(fn, hash, slot) AddFunction(hash, kvlGameThunk<fn>, kvlGameSigCheck<fn>, SlotOffset(slot))

constexpr uint32_t kSet = kvlGameKey("Set", 0x5d0276e9u);
constexpr uint32_t kGetInt = kvlGameKey("GetInt", 0x486f0302u);
constexpr uint32_t kGetString = kvlGameKey("GetString", 0x0967dd69u);
constexpr uint32_t kGetFloat = kvlGameKey("GetFloat", 0x3f410db7u);
constexpr uint32_t kGetBool = kvlGameKey("GetBool", 0x5410b45eu);
constexpr uint32_t kGetArray = kvlGameKey("GetArray", 0xcd441fdcu);
constexpr uint32_t kLoadPsSection = 0xa4fea702u;
constexpr uint32_t kGetSection = kvlGameKey("GetSection", 0xe982b664u);

struct ARRAY_TABLE : kvlMEMBER_TABLE {
  int32_t s[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  ARRAY_TABLE() {
    kvlGAME_FN(ACreateEmpty, kvlGameKey("CreateEmpty", 0xd4b605c2u), s[0]);
    kvlGAME_FN(ASet, kSet, s[1]);
    kvlGAME_FN(AAdd, kvlGameKey("Add", 0x97e85999u), s[2]);
    kvlGAME_FN(ALength, kvlGameKey("Length", 0xd2b6e05eu), s[3]);
    kvlGAME_FN(AGetInt, kGetInt, s[4]);
    kvlGAME_FN(AGetBool, kGetBool, s[5]);
    kvlGAME_FN(AGetFloat, kGetFloat, s[6]);
    kvlGAME_FN(AGetString, kGetString, s[7]);
    kvlGAME_FN(AGetArray, kGetArray, s[8]);
    kvlGAME_FN(AGetSection, kGetSection, s[9]);
    kvlGAME_FN(ALength, kvlGameKey("Count", 0x2c10ba05u), s[10]);
  }
};

struct SECTION_TABLE : kvlMEMBER_TABLE {
  int32_t s[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  SECTION_TABLE() {
    // The published keys of these five are not the hashes of the names
    // scripts know them by; they bind under the keys.
    kvlGAME_FN(SToText, 0x490817cbu, s[0]);
    kvlGAME_FN(SToTextCompact, 0x67eea144u, s[1]);
    kvlGAME_FN(SSet, kSet, s[2]);
    kvlGAME_FN(SGetInt, kGetInt, s[3]);
    kvlGAME_FN(SGetString, kGetString, s[4]);
    kvlGAME_FN(SGetFloat, kGetFloat, s[5]);
    kvlGAME_FN(SGetBool, kGetBool, s[6]);
    kvlGAME_FN(SGetArray, kGetArray, s[7]);
    kvlGAME_FN(SGetSection, kGetSection, s[8]);
    kvlGAME_FN(SHasValueAt, 0xbeae998au, s[9]);
    kvlGAME_FN(SChildCount, 0x5253b3c4u, s[10]);
    kvlGAME_FN(SGetKeyAt, 0x37cb157au, s[11]);
  }
};

#undef kvlGAME_FN

static_assert(kvlPS_ARRAY::CLASS_HASH == kvlNameHash("PsArray") && kvlPS_SECTION::CLASS_HASH == kvlNameHash("PsSection"),
              "the class keys are the hashes of the class names");

}  // namespace

void kvlPS_ARRAY::Set(int32_t index, const kvlVAL &value) {
  if (!InRange(array, index)) {
    kvlGAME_FAIL("PsArray.Set index %d outside the array of %d elements", index, array.GetCount());
    return;
  }
  psVALUE converted;
  if (ToPs(value, converted, "PsArray.Set")) array.SetAt(index, converted);
}

void kvlPS_ARRAY::Add(const kvlVAL &value) {
  psVALUE converted;
  if (ToPs(value, converted, "PsArray.Add")) array.Append(converted);
}

void kvlPS_SECTION::Set(const char *path, const kvlVAL &value) {
  psVALUE converted;
  if (!ToPs(value, converted, "PsSection.Set")) return;
  if (section.IsNull()) section.Create();
  // Without the replace flag a key already set would keep its old value and
  // the script would never know: a second Set of a key overwrites it.
  if (!section.SetValue(path, converted, psSTORE_REPLACE))
    kvlGAME_FAIL("PsSection.Set could not store the value at '%s'", path);
}

dsWEAK_PTR<kvlCLASS> &kvlPS_ARRAY::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &kvlPS_SECTION::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

bool kvlPsInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return true;
  system->AddClassLoadedCallback(kvlPS_SECTION::CLASS_HASH, kvlGameClassBinder<kvlPS_SECTION, SECTION_TABLE>);
  system->AddClassLoadedCallback(kvlPS_ARRAY::CLASS_HASH, kvlGameClassBinder<kvlPS_ARRAY, ARRAY_TABLE>);
  // Scripts reach the loader by either name: "LoadPsFile" and the file
  // functions' published key of LoadPsSection.
  kvlGameRegisterGlobal<LoadPsFile>(system, kvlNameHash("LoadPsFile"));
  kvlGameRegisterGlobal<LoadPsFile>(system, kLoadPsSection);
  return true;
}

void kvlPsDone() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  system->RemoveGlobalObjectCallback(kvlNameHash("LoadPsFile"));
  system->RemoveGlobalObjectCallback(kLoadPsSection);
  kvlGameUnbindClass(kvlPS_SECTION::CLASS_HASH, kvlPS_SECTION::Class());
  kvlGameUnbindClass(kvlPS_ARRAY::CLASS_HASH, kvlPS_ARRAY::Class());
}
