// NamedTimer and ObjectConstructor: member tables and binders.
#include "kvl_game/binding/kvl_game_small_classes.h"

#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/binding/kvl_game_object_types.h"

dsWEAK_PTR<kvlCLASS> &kvlNAMED_TIMER::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

dsWEAK_PTR<kvlCLASS> &kvlOBJECT_CONSTRUCTOR_HOST::Class() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

namespace {

void Start(kvlNAMED_TIMER &) {}
float Stop(kvlNAMED_TIMER &) { return 0.0f; }
dsSTRING GetName(kvlNAMED_TIMER &t) { return t.name; }
void SetName(kvlNAMED_TIMER &t, const dsSTRING &name) {
  if (!(t.name == name)) t.name = name;  // an equal text keeps its storage
}

struct TIMER_TABLE : kvlMEMBER_TABLE {
  int32_t start = -1, stop = -1, name = -1;
  TIMER_TABLE() {
    AddFunction(kvlGameKey("Start", 0x2670932fu), kvlGameThunk<Start>, kvlGameSigCheck<Start>, SlotOffset(start));
    AddFunction(kvlGameKey("Stop", 0xee01a807u), kvlGameThunk<Stop>, kvlGameSigCheck<Stop>, SlotOffset(stop));
    AddVar(kvlGameKey("name", 0xc3634219u), kvlGameGetter<GetName>, kvlGameSetter<SetName, dsSTRING>,
           kvlGAME_VAR_FIELD, SlotOffset(name));
  }
};

// The constructor is held for the call: a derived one may run script code
// that drops the object this host belongs to.
kvlGAME_ANY_OBJ Construct(kvlOBJECT_CONSTRUCTOR_HOST &host) {
  kvlOBJECT_CONSTRUCTOR *c = host.GetConstructor();
  c->AddRef();
  kvlGAME_ANY_OBJ out{c->Construct()};
  c->Release();
  return out;
}

struct CONSTRUCTOR_TABLE : kvlMEMBER_TABLE {
  int32_t construct = -1;
  CONSTRUCTOR_TABLE() {
    AddFunction(kvlGameKey("Construct", 0xd54f0774u), kvlGameThunk<Construct>, kvlGameSigCheck<Construct>,
                SlotOffset(construct));
  }
};

}  // namespace

void kvlGameSmallClassesRegister(kvlSYSTEM *system) {
  system->AddClassLoadedCallback(kvlNAMED_TIMER::CLASS_HASH, kvlGameClassBinder<kvlNAMED_TIMER, TIMER_TABLE>);
  system->AddClassLoadedCallback(kvlOBJECT_CONSTRUCTOR_HOST::CLASS_HASH,
                                 kvlGameClassBinder<kvlOBJECT_CONSTRUCTOR_HOST, CONSTRUCTOR_TABLE>);
}

void kvlGameSmallClassesUnregister() {
  kvlGameUnbindClass(kvlNAMED_TIMER::CLASS_HASH, kvlNAMED_TIMER::Class());
  kvlGameUnbindClass(kvlOBJECT_CONSTRUCTOR_HOST::CLASS_HASH, kvlOBJECT_CONSTRUCTOR_HOST::Class());
}
