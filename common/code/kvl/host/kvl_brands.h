// Script class brands and the ".kvo" description library. A script class
// names the description that supplies its objects' defaults with the
// attribute `brand` (desc name, library extension[, library file]); the
// class's entry waits in the pending list until the scripts are loaded (the
// eager pass) or until a description of the class is first asked for.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_desc.h"

class dsPROP_DESC;
class kvlCLASS;
class psSECTION;
class resDESC_LIBRARY;

/*
  kvlSCRIPT_DESC: the description class of script-bound descriptions (the
  ".kvo" class "object" and every class derived from it): it records the
  script class and module that a brand belongs to.
*/
class kvlSCRIPT_DESC : public dsDESC {
public:
  kvlSCRIPT_DESC() = default;
  kvlSCRIPT_DESC(const kvlSCRIPT_DESC &other) : dsDESC(other), kvlClass(other.kvlClass), kvlModule(other.kvlModule) {}
  kvlSCRIPT_DESC &operator=(const kvlSCRIPT_DESC &other) {
    kvlClass = other.kvlClass;
    kvlModule = other.kvlModule;
    return *this;
  }
  const char *GetTypeName() const override { return "object"; }
  void LoadPs(const psSECTION &section) override;

  dsSTRING kvlClass;
  dsSTRING kvlModule;
};

// The ".kvo" description library (class name "kvo"), made on first use.
resDESC_LIBRARY *kvlGetKvoDescLibrary();
// Registers the ".kvo" class "object" (parent "null") unless present.
void kvlRegisterKvoObjectClass();
// ".kvo", ".cls" and ".prop", compared exactly.
bool kvlIsDescExtension(const char *extension);

// The class-created hook: queues the class's brand entry (when brands are
// enabled and it has a `brand` attribute).
void kvlOnClassCreated(kvlCLASS &cls);
// Empties the pending list (its class references released).
void kvlResetPendingBrands();
int32_t kvlPendingBrandCount();
// The eager pass: nothing while eager loading is off or the game is not
// running yet; entries queued during the pass are processed in it.
void kvlRunPendingBrands();
// The on-demand path: the entry of the class (taken out of the list) turned
// into its brand; null when there is none or no brand was made.
dsPROP_DESC *kvlLoadPendingBrand(const char *className);
// The ".kvo" lookup of a description by name: the library's own, then a
// pending brand, then a brand made for a loaded script class of that name.
dsPROP_DESC *kvlFindKvoDesc(const char *name);

// Flags set by the engine script library's start and the driver.
void kvlSetBrandFlags(bool brandsEnabled, bool eagerLoadingOff);
void kvlSetGameRunning(bool running);

// The brand whose description initialises new objects of the class, or
// null; set once, later brands leave it alone.
dsPROP_DESC *kvlGetClassBrand(const kvlCLASS *cls);
void kvlForgetClassBrands();
