// Loading script modules at run time: the game library's module loader over
// the script source folders ("Level.pathCommonKVL", then "Level.pathKVL"),
// and the calls that load one module at once.
#pragma once

#include "common/ds/ds_string.h"

class kvlSYSTEM;
class kvlMODULE_LOADER;

// Made by the library's start-up over the live system (search folders from
// the configuration); null outside it.
bool kvlModuleLoaderCreate(kvlSYSTEM *system);
void kvlModuleLoaderDestroy();
kvlMODULE_LOADER *kvlGetModuleLoader();
// A further folder searched for sources, after those of the configuration.
void kvlAddModuleSearchDir(const char *dir);

// Parses and compiles the named module with its imports into the live
// system. True when it is loaded afterwards; false (logged on "kvl/modules")
// when it can't be found, fails to parse, or fails to compile.
bool kvlLoadModuleNow(const char *moduleName);
// kvlLoadModuleNow when a ".kvc" or ".kvl" source of the name exists; false
// when none does.
bool kvlLoadModuleIfFound(const char *moduleName);
