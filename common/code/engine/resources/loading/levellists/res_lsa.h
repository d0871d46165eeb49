// Level resource lists ("lsa"): a level's list of every resource it needs,
// the loader that preloads a level from it, the registry of listed resources
// that later loads are checked against, and the preload of a list's entries.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"
#include "engine/resources/loading/res_resource_header.h"

class psSECTION;
class resLOADER;
class resSERVICE_SET;

// The kinds of a list's arrays, in the order every walk visits them, each
// with the header a file of that kind is loaded with when it carries none.
struct resRESOURCE_KIND {
  const char *name;
  resRESOURCE header;
};
constexpr int32_t resRESOURCE_KIND_COUNT = 6;
const resRESOURCE_KIND *resGetResourceKinds();

// The registry. No lock: the level loading thread and the loaders it runs
// change it, one at a time.
bool resLsaIsListed(const dsSTRING_REF &extension, const dsSTRING_REF &name);
void resLsaAddListed(const dsSTRING_REF &extension, const dsSTRING_REF &name);
// Reports "Unable to load resource '%s.%s'" once per resource that is not
// listed, while checking is on.
void resLsaCheck(const dsSTRING_REF &extension, const dsSTRING_REF &name);
void resLsaCheckPath(const dsSTRING_REF &path);
void resLsaStartChecking();
void resLsaSetLoading();
bool resLsaIsChecking();
// Forgets every listed and reported name (tests, and a full resource reset).
void resLsaReset();

void resLsaRegisterListed(const psSECTION &list);
void resLsaCollectNames(const psSECTION &list, dsARRAY<dsSTRING> &out);
// Loads every entry of the list through the loader registry, then runs the
// post-preload callbacks.
void resLsaPreloadList(const psSECTION &list, resSERVICE_SET *services, bool registerNames);

// Run after a list is preloaded, the first array before the second. Modules
// append at their start-up.
dsARRAY<dsCALLABLE<void()>> &resPostPreloadCallbacks();
dsARRAY<dsCALLABLE<void()>> &resPostPreloadLateCallbacks();

// The "lsa" loader (a new object for the loader registry).
resLOADER *resMakeLsaLoader();
