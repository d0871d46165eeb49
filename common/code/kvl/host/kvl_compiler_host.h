// kvlCOMPILER_HOST: the game's compile entry. It maps dotted module names to
// source files under the source roots, finds the module name of a source
// file, turns requests to load a module into compile-and-link runs, and
// writes the compiler's diagnostics to the log.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "kvl/pipeline/kvlp_compiler.h"

// The source extensions of the game, in the order they are tried: a ".kvc"
// beside a ".kvl" of the same module wins.
extern const char *const kvlSourceExtensions[2];

/*
  kvlCOMPILER_HOST

  One per hosted system (kvlHostSystemInit). It is the source provider of its
  own module builder and of the compiled-module loader, and the sink of every
  diagnostic the builder reports.

  Source lookup: module "a.b" is "a/b" plus an extension under a root; roots
  are tried in the order they were added, and for each root the extensions
  in the order given. The file-name search answers first, ignoring case (the
  files of the game were named on a case-blind file system); a root that the
  search does not index is looked at on disk with the exact spelling.

  The compile operations return true on error (the pending native error
  holds the message), as every script-side operation does.
*/
class kvlCOMPILER_HOST : public kvlMODULE_LOADER, public kvlSOURCE_PROVIDER, public kvlDIAG_HANDLER {
public:
  explicit kvlCOMPILER_HOST(kvlSYSTEM *system);
  ~kvlCOMPILER_HOST() override;

  // Source roots
  // Normalised ('/' separators, no trailing separator); an empty or repeated
  // root is not added.
  void AddSourceRoot(const char *root);
  const dsARRAY<dsSTRING> &GetSourceRoots() const { return roots; }

  // The source interface
  // The path of the module's source, or false.
  bool FindSource(const char *moduleName, const char *const *extensions, int32_t count, dsSTRING *outPath) const;
  bool OpenModule(const char *moduleName, const char *const *extensions, int32_t count, dsSTRING &outText) override;
  bool ModuleExists(const char *moduleName, const char *const *extensions, int32_t count) override {
    return FindSource(moduleName, extensions, count, nullptr);
  }

  // Compiling
  // The module's source exists: compiled and linked now. False when there
  // is no source, and false (reported on "res/loading/kvl") when the compile
  // failed, so that the caller does not go on without the module.
  bool LoadModule(const char *moduleName);
  // Queues the module by name; when the request is taken, runs the queue and
  // links. A module already loaded or pending is no error and compiles
  // nothing. A module without a source leaves "can't load kvl script from
  // module %s" (code 6) pending.
  bool CompileByName(const char *moduleName);
  bool CompileFromPath(const char *moduleName, const char *sourcePath);
  bool CompileFromMemory(const char *moduleName, const char *text, int32_t length);
  // Runs the request queue, then links what it parsed. True on error.
  bool RunQueueAndLink();

  // The dotted module name of a source file known to the file-name search by
  // its name alone ("main" found as "<root>/main/main.kvc" is "main.main");
  // empty when the file lies in no root's sub-folder.
  dsSTRING ModuleNameFromFileName(const char *fileName) const;

  // The diagnostics sink
  kvlDIAG_HANDLER *GetHandler() override { return this; }
  void OnDiagnostic(const kvlDIAGNOSTICS_EVENT &event) override;

  kvlSYSTEM *GetSystem() const { return system; }

private:
  bool RunRequest(bool accepted);

  kvlSYSTEM *system;
  dsARRAY<dsSTRING> roots;
};
