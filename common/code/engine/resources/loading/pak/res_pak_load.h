// Loading a mounted package as a resource of type "pak": its
// "pak.load_list" runs as a load command list. The "pak" and "desc_block"
// loaders live here; the command list runner and the list preload belong to
// the modules above, which install their hooks at start-up.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

class apSERVICE_REGISTRY;
class apSTREAM;
class fioZIP_PAK;
class psSECTION;
class resSERVICE_SET;
struct resLOAD_CONTEXT;

// Codes of the two loaders (the registry adds its own 1).
enum : int32_t {
  resPAK_LOAD_NO_PAK = 2,        // the path context carries no pak
  resPAK_LOAD_NO_LIST = 3,       // the pak has no "pak.load_list"
  resPAK_LOAD_NO_RUNNER = 4,     // nothing can run a load command list yet
  resPAK_LOAD_BAD_BLOCK = 5,     // a description block that does not parse
};

// Runs a package's load command list (the stream of "pak.load_list", the
// load's context and services). 0 or a code; on failure error gets the
// reason.
typedef int32_t (*resPAK_LOAD_LIST_RUNNER)(apSTREAM *list, const resLOAD_CONTEXT &context, resSERVICE_SET *services,
                                           dsSTRING &error);
// Takes the parsed section of a "desc_block" resource to the list preload.
typedef int32_t (*resDESC_BLOCK_HANDLER)(const psSECTION &block, const resLOAD_CONTEXT &context,
                                         resSERVICE_SET *services, dsSTRING &error);
void resSetPakLoadListRunner(resPAK_LOAD_LIST_RUNNER runner);
void resSetDescBlockHandler(resDESC_BLOCK_HANDLER handler);

// Loads a mounted pak: the services' path context (a default one when they
// hold none) gets the pak, name as its first text and the packed-loading
// flag, and the "pak" loader runs under the tag name. False, with
// "Can't load pak '%s': %s" logged, when the load fails or pak is null.
bool resPakLoad(fioZIP_PAK *pak, const dsSTRING_REF &name, resSERVICE_SET *services);

// The byte of the path context's flags that makes loaders read their files
// from the context's pak (packed loading).
constexpr int32_t resPATH_FLAG_PACKED = 2;

// Adds the standard mount and unmount listeners to the registry's pak
// manager (when it holds one) and registers the "pak" and "desc_block"
// loaders. The unregistering removes "desc_block", then "pak".
void resRegisterPakLoaders(apSERVICE_REGISTRY &registry);
void resUnregisterPakLoaders();
