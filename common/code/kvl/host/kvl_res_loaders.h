// The script side's resource loaders: compiled bundles and modules, script
// sources compiled in the running program, debug databases, and the
// description loaders of pack builds; the build kind that bundles and debug
// databases must match; and the compile step that links the sources loaded
// in one pass.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"
#include "engine/resources/loading/registry/res_loader.h"

// The base name (file name without extension) of path ends with the build
// kind of mode: "debug", "profile", or "release" for retail; ASCII letters
// compared without regard to case.
bool kvlMatchesBuildKind(const char *path, int32_t mode);

// The kinds registered by kvlRegisterResourceLoaders, in registration order.
extern const char *const kvlResourceLoaderKinds[9];
// Registers the nine loaders with the process-wide loader registry:
// "desc", "bindsc", "kvl_data", "kvlbundle", "kvl_parse", "kvl", "kvl_vars",
// "spdb", "kvlbin". The source loader resolves module names against the
// project roots (Level.pathPS, then Level.pathCommonPS).
void kvlRegisterResourceLoaders();
// Takes them out again: "spdb", "kvlbin", "kvl_vars", "kvl", "kvl_parse",
// "kvlbundle", "kvl_data", "bindsc", "desc".
void kvlUnregisterResourceLoaders();

// The compile step, run by the resource manager after a loading pass: in
// source mode, links what the "kvl_parse" loads parsed. False (logged
// "Compilation failed: %s" at level critical) when the link failed.
bool kvlRunCompileStep();

// Compiled modules arrive as bytes; the compiled-module reader and linker
// take them through this sink. Without one, "kvlbin" and "kvlbundle" loads
// fail with a message saying so.
struct kvlCOMPILED_MODULE_SINK {
  // Queues one module image ("kvlbin" and each entry of a bundle).
  dsCALLABLE<bool(const char *name, const uint8_t *bytes, int32_t size)> addImage;
  // Reads the entries of a bundle, handing each to addImage.
  dsCALLABLE<bool(const char *path, const uint8_t *bytes, int32_t size)> readBundle;
  // Links the queued images into the system.
  dsCALLABLE<bool()> link;
};
void kvlSetCompiledModuleSink(const kvlCOMPILED_MODULE_SINK &sink);

// The debug databases registered by "spdb" loads (their paths).
const dsARRAY<dsSTRING> &kvlGetDebugDbSources();
void kvlClearDebugDbSources();

class kvlSYSTEM;

/*
  kvlPDB_LOAD_HANDLER: "spdb". Records a debug database of the build kind
  (kvlMatchesBuildKind) for the debug information to open when it needs one;
  only in bundle mode and while the system it was made for runs with debug
  information. The loading task reads no bytes for it.
*/
class kvlPDB_LOAD_HANDLER : public resLOADER {
public:
  kvlPDB_LOAD_HANDLER(int32_t buildKind, kvlSYSTEM *system);
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override;
  resREAD_RANGE GetReadRange(resSERVICE_SET *services) override;

  int32_t buildKind;  // 0 debug, 1 profile, 2 release
  kvlSYSTEM *system;
};

/*
  kvlSOURCE_LOADER: "kvl_parse". Resolves the module name from the resource
  path against two project roots, queues the text and parses it; linking is
  the compile step's. Public so that tests and tools can make one over roots
  of their own.
*/
class kvlSOURCE_LOADER : public resLOADER {
public:
  kvlSOURCE_LOADER(const char *firstRoot, const char *secondRoot);
  int32_t Load(const resLOAD_CONTEXT &context, apSTREAM *stream, resSERVICE_SET *services) override;
  // The dotted module name of a path under one of the roots, else empty.
  dsSTRING ResolveModuleName(const char *path) const;

private:
  dsSTRING roots[2];
};
