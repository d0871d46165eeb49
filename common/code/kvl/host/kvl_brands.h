// Script class brands and the ".kvo" description library. A script class
// names the description that supplies its objects' defaults with the
// attribute `brand` (desc name, library extension[, library file]); the
// class's entry waits in the pending list until the scripts are loaded (the
// eager pass) or until a description of the class is first asked for.
#pragma once

#include <cstdint>

class dsPROP_DESC;
class kvlCLASS;
class resDESC_LIBRARY;

// The ".kvo" description library (class name "kvo"): the one library of the
// descriptions of script classes. Made on first use; the manager registry
// owns it. The host registers no description class of its own in it: the
// game library declares "object" (the script-bound description every brand
// made here derives from) and its other classes at its start-up.
resDESC_LIBRARY *resGetKvoDescLibrary();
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

// How a class's brand reaches its new objects: the layer that applies
// descriptions to script objects installs this hook, and the host calls it
// with the class and the brand's name when a class first gets its brand.
typedef void (*kvlCLASS_BRAND_HOOK)(kvlCLASS *cls, const char *brandName);
void kvlSetClassBrandHook(kvlCLASS_BRAND_HOOK hook);
